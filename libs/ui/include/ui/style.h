// The look of the framework's own widgets: colours and strokes per widget
// state, corner radii, shadows, spacing, scroll bars and text styles. The
// context holds one Style; the theme replaces it as a whole.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "ui/fonts.h"
#include "ui/types.h"

namespace tavrel::ui {

struct Stroke {
  float width = 0;
  Color32 color;
  friend bool operator==(const Stroke&, const Stroke&) = default;
};

// A soft shadow: the shape moved by `offset`, grown by `spread` and blurred
// over `blur` points.
struct Shadow {
  Vec2 offset;
  float blur = 0;
  float spread = 0;
  Color32 color;
  bool is_none() const { return color.a == 0; }
  friend bool operator==(const Shadow&, const Shadow&) = default;
};

// Space inside a frame, in points.
struct Margin {
  float left = 0;
  float right = 0;
  float top = 0;
  float bottom = 0;
  static constexpr Margin same(float v) { return {v, v, v, v}; }
  static constexpr Margin symmetric(float x, float y) { return {x, x, y, y}; }
  friend bool operator==(const Margin&, const Margin&) = default;
};

// How a widget looks in one state.
struct WidgetVisuals {
  // Fill of boxes (check boxes, radio buttons, slider rails).
  Color32 bg_fill;
  // Fill of buttons.
  Color32 weak_bg_fill;
  Stroke bg_stroke;
  CornerRadius corner_radius;
  // Text and icons.
  Stroke fg_stroke;
};

struct WidgetStates {
  WidgetVisuals noninteractive;  // labels, frames, separators
  WidgetVisuals inactive;        // interactive, at rest
  WidgetVisuals hovered;
  WidgetVisuals active;  // pressed
  WidgetVisuals open;    // a menu button whose menu is open
};

struct Visuals {
  bool dark_mode = false;
  // When set, every text is drawn in it.
  std::optional<Color32> override_text_color;
  WidgetStates widgets;
  // Selected text: fill and outline.
  Color32 selection_fill;
  Stroke selection_stroke;
  Color32 hyperlink_color;
  // Striped rows.
  Color32 faint_bg_color;
  // Text fields.
  Color32 text_field_fill;
  Color32 panel_fill;
  Color32 window_fill;
  Stroke window_stroke;
  CornerRadius window_corner_radius;
  Shadow window_shadow;
  CornerRadius menu_corner_radius;
  Shadow popup_shadow;
  // Weak text of the surfaces that dim text as a whole (the docking
  // surface's inactive tabs): this colour when set, else the text colour with
  // all four channels multiplied by `weak_text_factor`.
  std::optional<Color32> weak_text_override;
  float weak_text_factor = 0.6f;
  // Glyph coverage becomes alpha as coverage^gamma (below 1: heavier text).
  float text_gamma = 1;

  // The colour of ordinary text.
  Color32 text_color() const;
  // Dimmed text (shortcuts beside menu rows).
  Color32 weak_text_color() const;
};

struct Spacing {
  Vec2 item_spacing{8, 4};
  // Inside buttons.
  Vec2 button_padding{4, 3};
  // Inside menus and pop-ups.
  Margin menu_margin = Margin::same(8);
  float scroll_bar_width = 14;
  // Scroll bars drawn over the content instead of beside it.
  bool floating_scroll_bars = false;
};

// A framed group: a rounded background with an outline and a shadow, and the
// margin between it and the group's widgets.
struct FrameStyle {
  Margin inner_margin;
  Color32 fill;
  Stroke stroke;
  CornerRadius corner_radius;
  Shadow shadow;
};

enum class TextStyle : std::uint8_t { Small, Body, Button, Heading, Monospace };
inline constexpr int kTextStyleCount = 5;

struct Style {
  Visuals visuals;
  Spacing spacing;
  // Seconds the pointer rests on a widget before its hover text shows.
  double tooltip_delay = 0;
  std::array<FontId, kTextStyleCount> text_styles = {
      FontId{"proportional", 12}, FontId{"proportional", 14}, FontId{"proportional", 14},
      FontId{"proportional", 20}, FontId{"monospace", 14},
  };

  const FontId& text_style(TextStyle s) const { return text_styles[static_cast<int>(s)]; }
  FontId& text_style(TextStyle s) { return text_styles[static_cast<int>(s)]; }
  // The framework's own light and dark looks.
  static Style light();
  static Style dark();
};

// `c` with all four channels multiplied by `factor` and rounded.
Color32 scaled(Color32 c, float factor);

}  // namespace tavrel::ui
