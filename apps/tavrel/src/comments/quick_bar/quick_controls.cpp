/*
 * Draws the buttons and popups that edit the saved look of one comment tool, and holds the limits
 * for each value they set. quick_bar_controls runs once per frame: it copies the tool's style,
 * paints from that copy, and calls style_slot only when a popup reports a change, so merely
 * showing the bar adds no saved style. Slider positions pass through opacity_at or width_at on
 * their way into the style, and fill answers pass through apply_fill.
 */
#include "comments/quick_bar/quick_controls.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

#include "comments/comment_prefs.h"
#include "comments/tools/comment_tools.h"
#include "ui/i18n.h"
#include "ui/icons.h"
#include "ui/theme.h"

namespace tavrel::desktop::comments {
namespace {

namespace i18n = ui::i18n;

constexpr float kButton = 32;
constexpr float kDot = 9;
constexpr float kSliderWidth = 160;
// The height that takes the pointer; the painted track is only 4 high.
constexpr float kSliderHeight = 20;
constexpr ui::Color32 kAccent{20, 115, 230, 255};
constexpr ui::Color32 kSlash{211, 47, 47, 255};

// A 32 by 32 button the caller paints, named and hinted by `label`.
ui::Response painted_button(ui::Ui& ui, std::string_view label,
                            const std::function<void(ui::Painter&, const ui::Rect&, bool)>& paint) {
  // The id is built from the label, so two buttons in the same ui need different labels.
  const ui::Id id = ui.make_id(label).with("quick-control");
  const ui::Rect r = ui.allocate_exact_size({kButton, kButton});
  const ui::Response response = ui.interact(r, id, ui::Sense::clickable());
  ui::Painter p = ui.painter();
  // `paint` is called before this returns and is not kept, so callers may capture their locals by
  // reference.
  paint(p, r, response.hovered);
  ui.hover_text(response, label);
  record_clickable(ui, response, ui::Role::Button, label);
  return response;
}

// Takes the English text and translates it here; unlike the labels given to painted_button and
// slider, it must not be translated already.
void popup_title(ui::Ui& ui, std::string_view english) { ui.label_in(i18n::t(english), ui::theme::semibold(12)); }

}  // namespace

ToolControls controls_of(CommentTool tool) {
  using T = CommentTool;
  const bool fills = tool == T::Square || tool == T::Circle || tool == T::Polygon || tool == T::Cloud;
  // Each tool that fills also has a line thickness: Square gives {true, true}, Ink gives {false,
  // true}, and a tool in neither list gives {false, false}.
  const bool strokes = fills || tool == T::Ink || tool == T::Line || tool == T::Arrow || tool == T::PolyLine;
  return {fills, strokes};
}

// The result refers into `prefs.styles`, so use it at once rather than holding it while another
// style may be appended. The search goes by the style's own `tool`, so an appended style must
// carry it to be found again.
CommentStyle& style_slot(CommentPrefs& prefs, CommentTool tool) {
  const auto saved = std::ranges::find_if(prefs.styles, [&](const CommentStyle& s) { return s.tool == tool; });
  if (saved != prefs.styles.end()) return *saved;
  return prefs.styles.emplace_back(style_of(prefs, tool));
}

int opacity_percent(double opacity) {
  // Infinity and NaN are caught first because std::lround has no useful result for them. 0.456
  // becomes 46; 0.04 becomes 4, which lies below the slider's range and is only drawn at 10.
  return std::isfinite(opacity) ? static_cast<int>(std::lround(std::clamp(opacity, 0.0, 1.0) * 100)) : 100;
}

// The floor of 0.1 matches the slider's minimum of 10: 45 gives 0.45, and 5 would give 0.1.
double opacity_at(double percent) { return std::isfinite(percent) ? std::clamp(percent / 100, 0.1, 1.0) : 1.0; }

std::optional<double> width_at(double points) {
  if (!std::isfinite(points)) return std::nullopt;
  // The same range as the thickness slider; change both together.
  return std::clamp(points, 0.5, 12.0);
}

void apply_fill(CommentStyle& style, const FillChoice& choice) {
  // No answer must leave before the reset below, or a frame without a click would remove the fill.
  if (std::holds_alternative<std::monostate>(choice)) return;
  // Null for NoFill, so that answer and a colour with a NaN part both reach the reset.
  const Rgb* colour = std::get_if<Rgb>(&choice);
  const bool finite = colour != nullptr && std::ranges::all_of(*colour, [](double c) { return std::isfinite(c); });
  if (!finite || !controls_of(style.tool).fill) {
    style.fill.reset();
    return;
  }
  style.fill =
      Rgb{std::clamp((*colour)[0], 0.0, 1.0), std::clamp((*colour)[1], 0.0, 1.0), std::clamp((*colour)[2], 0.0, 1.0)};
}

// Input is handled before painting, so the knob and the number show the new value in the same
// frame. The caller owns the value and must store it when this returns true.
bool slider(ui::Ui& ui, std::string_view label, double& value, double min, double max, double step,
            std::string_view suffix) {
  const ui::Id id = ui.make_id(label).with("slider");
  // Steps are counted from `min`, not from zero: with 10 to 100 by 5, 43 is 6.6 steps up, rounds
  // to 7 and gives 45. The outer clamp matters when `max` is not a whole number of steps from
  // `min`.
  const auto snapped = [&](double v) { return std::clamp(min + std::round((v - min) / step) * step, min, max); };
  bool changed = false;
  const auto set = [&](double v) {
    // An unchanged value is not reported, so holding a drag within one step does not make the
    // caller save again.
    if (!std::isfinite(v) || v == value) return;
    value = v;
    changed = true;
  };
  for (const ui::event::AccessRequest& request :
       ui.ctx().input_mut().consume_access_requests(id.value, ui::AccessAction::SetValue)) {
    if (request.value && std::isfinite(*request.value)) set(snapped(*request.value));
  }
  const ui::Rect r = ui.allocate_exact_size({kSliderWidth, kSliderHeight});
  const ui::Response response = ui.interact(r, id, ui::Sense{true, true, true});
  const auto pointer = ui.ctx().input().pointer_pos;
  // A press or a click moves the knob without a drag; the width test keeps the division below from
  // dividing by zero.
  if ((response.dragged || response.clicked || response.drag_started) && pointer && r.width() > 0) {
    // A pointer beyond the track counts as its end. At 40 of 160 on a 10 to 100 slider, t is 0.25,
    // the raw value 32.5, and the snap by 5 gives 35.
    const double t = std::clamp((pointer->x - r.min.x) / r.width(), 0.0f, 1.0f);
    set(snapped(min + t * (max - min)));
  }
  if (response.has_focus) {
    ui::InputState& in = ui.ctx().input_mut();
    // However many presses the frame holds, the value moves one step per key.
    if (in.consume_key_any(ui::Key::ArrowRight) > 0) set(snapped(value + step));
    if (in.consume_key_any(ui::Key::ArrowLeft) > 0) set(snapped(value - step));
  }

  const ui::Tokens tokens = ui::Tokens::get(ui.ctx());
  ui::Painter p = ui.painter();
  const float mid = r.center().y;
  // A value outside the range is only drawn at the nearer end; `value` itself stays as it is until
  // there is input.
  const double shown = std::isfinite(value) ? std::clamp(value, min, max) : min;
  // The lower bound on the divisor covers `min` equal to `max`, which puts the knob at the left
  // end.
  const float x = r.min.x + static_cast<float>((shown - min) / std::max(max - min, 1e-9)) * r.width();
  p.rect_filled({{r.min.x, mid - 2}, {r.max.x, mid + 2}}, ui::CornerRadius::same(2), tokens.border);
  p.rect_filled({{r.min.x, mid - 2}, {x, mid + 2}}, ui::CornerRadius::same(2), kAccent);
  p.circle_filled({x, mid}, 7, kAccent);
  p.circle_filled({x, mid}, 5, ui::Color32::white());

  char number[32];
  // %g drops trailing zeros, so 1.5 shows as "1.5" and 12 as "12".
  std::snprintf(number, sizeof number, "%g", shown);
  const std::string text = std::string(number) + std::string(suffix);
  ui.label(text);
  ui::AccessNode& node = ui.ctx().access_node(id, ui::Role::Slider);
  node.label = std::string(label);
  node.value = text;
  node.numeric_value = shown;
  node.min_value = min;
  node.max_value = max;
  node.step = step;
  node.bounds = r;
  node.disabled = !response.enabled;
  if (response.enabled) node.actions = {ui::AccessAction::SetValue, ui::AccessAction::Focus};
  return changed;
}

void quick_bar_controls(ui::Ui& ui, CommentTool tool, CommentPrefs& prefs, bool& keep_tool) {
  // A copy, so what is painted this frame does not depend on `prefs.styles` staying in place when
  // style_slot appends to it.
  const CommentStyle style = style_of(prefs, tool);
  const ToolControls more = controls_of(tool);

  // The pin.
  const std::string_view pin = keep_tool ? i18n::t("Keep tool selected: on") : i18n::t("Keep tool selected");
  if (ui::icons::button(ui, "pin", kButton, keep_tool, pin).clicked) keep_tool = !keep_tool;

  // The colour.
  const ui::Response colour = painted_button(ui, i18n::t("Colour"), [&](ui::Painter& p, const ui::Rect& r, bool) {
    p.circle_filled(r.center(), kDot, screen_color(style.color));
    paint_ring(p, r.center(), kDot, 1, {0, 0, 0, 50});
  });
  ui.menu_below(colour, [&](ui::Ui& menu) {
    if (auto picked = swatch_grid(menu, style.color)) {
      style_slot(prefs, tool).color = *picked;
      menu.close_menu();
    }
  });

  // The fill.
  if (more.fill) {
    const std::string_view name = style.fill ? i18n::t("Fill colour") : i18n::t("Fill colour: none");
    const ui::Response fill = painted_button(ui, name, [&](ui::Painter& p, const ui::Rect& r, bool hovered) {
      const ui::Rect square = ui::Rect::from_center_size(r.center(), {16, 16});
      if (style.fill) {
        p.rect_filled(square, ui::CornerRadius::same(2), screen_color(*style.fill));
      } else {
        // A slash from the lower left to the upper right stands for no fill.
        p.line({square.min.x, square.max.y}, {square.max.x, square.min.y}, 1.5f, kSlash);
      }
      p.rect_stroke_inside(square, ui::CornerRadius::same(2), 1, {0, 0, 0, 90});
      if (hovered) p.rect_stroke_inside(r.shrink(2), ui::CornerRadius::same(6), 1, {0, 0, 0, 40});
    });
    ui.menu_below(fill, [&](ui::Ui& menu) {
      popup_title(menu, "Fill colour");
      const FillChoice choice = fill_picker(menu, style.fill);
      // Without this test the popup would close in the first frame it was shown, and style_slot
      // would save a style nobody chose.
      if (!std::holds_alternative<std::monostate>(choice)) {
        apply_fill(style_slot(prefs, tool), choice);
        menu.close_menu();
      }
    });
  }

  // The opacity.
  const ui::Response opacity = ui::icons::button(ui, "blend", kButton, false, i18n::t("Opacity"));
  ui.menu_below(opacity, [&](ui::Ui& menu) {
    popup_title(menu, "Opacity");
    double percent = opacity_percent(style.opacity);
    // Unlike the swatch popups, this one is not closed on a change, so a drag can go on over many
    // frames.
    if (slider(menu, i18n::t("Opacity"), percent, 10, 100, 5, " %"))
      style_slot(prefs, tool).opacity = opacity_at(percent);
  });

  // The line thickness.
  if (more.thickness) {
    const ui::Response thickness =
        ui::icons::button(ui, "sliders-horizontal", kButton, false, i18n::t("Line thickness"));
    ui.menu_below(thickness, [&](ui::Ui& menu) {
      popup_title(menu, "Line thickness");
      double width = style.width;
      if (slider(menu, i18n::t("Line thickness"), width, 0.5, 12, 0.5, " pt")) {
        if (const auto w = width_at(width)) style_slot(prefs, tool).width = *w;
      }
    });
  }
}

}  // namespace tavrel::desktop::comments
