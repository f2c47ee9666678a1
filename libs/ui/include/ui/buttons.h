// A fixed-size button that shows an icon painted by the caller, with a look
// per interaction state and a keyboard-focus ring.
#pragma once

#include <functional>
#include <string>

#include "ui/context.h"
#include "ui/types.h"

namespace tavrel::ui::buttons {

struct IconButtonVisuals {
  float stroke_width = 0;
  Color32 stroke_color;
  Color32 fill;
  Color32 icon_color;
};

struct IconButtonStyle {
  bool press_feedback = true;
  IconButtonVisuals pressed;
  IconButtonVisuals idle;
  IconButtonVisuals hovered;
  IconButtonVisuals selected;
  CornerRadius corner_radius;
  float focus_width = 1;
  Color32 focus_color;

  // The look for the state: selected first, then pressed (with press
  // feedback), then hovered, else idle.
  const IconButtonVisuals& visuals(bool selected, bool hovered, bool pressed) const;
};

// Paints the icon: the region, the button's rectangle and the icon colour.
using IconPainter = std::function<void(Ui&, Rect, Color32)>;

struct IconButton {
  // The accessible name.
  std::string label;
  Vec2 size;
  const IconButtonStyle* style = nullptr;
  bool selected = false;

  // A valid size (both sides finite, above 0, at most 4096) takes exactly the
  // size and senses clicks and focus; any other takes no space, senses hover
  // only, paints nothing and is reported disabled.
  Response show(Ui& ui, const IconPainter& paint_icon) const;
};

inline constexpr float kMaxButtonSide = 4096;

}  // namespace tavrel::ui::buttons
