/*
 * Turns the Ui's current visuals into a dock style, range-checks such a style, collects
 * interaction ids without repeats, and builds resize handles and centred text for the dock.
 */
#include "ui/dock.h"

#include <algorithm>
#include <cmath>

namespace tavrel::ui::docking {

DockStyle DockStyle::from_ui(Ui& ui) {
  const Visuals& v = ui.ctx().style().visuals;
  DockStyle s;
  s.font = FontId{"proportional", 12};
  s.stroke = v.widgets.noninteractive.bg_stroke;
  s.body_fill = v.panel_fill;
  s.header_fill = v.text_field_fill;
  s.tab_fill = v.widgets.active.weak_bg_fill;
  s.text_color = v.text_color();
  // Needs text_color set above: without an override, weak text is that colour scaled by the
  // factor.
  s.weak_text_color = v.weak_text_override.value_or(detail::multiplied(s.text_color, v.weak_text_factor));
  s.accent_color = v.selection_stroke.color;
  return s;
}

bool DockStyle::valid() const {
  auto size_ok = [](float v) { return std::isfinite(v) && v >= 0 && v <= 4096; };
  // Gap, minimum panel size and stroke may be 0; header height and font size may not.
  return size_ok(header_height) && size_ok(split_gap) && size_ok(min_panel_size) && size_ok(stroke.width) &&
         size_ok(font.size) && header_height > 0 && font.size > 0;
}

void OwnedInteractions::add(Id id) {
  // The cap is tested first, so an id turned away when full is not marked as seen.
  if (ids.size() < kMaxOwnedInteractions && seen.insert(id.value).second) ids.push_back(id);
}

namespace detail {

Color32 multiplied(Color32 c, float factor) {
  auto ch = [&](std::uint8_t v) {
    const float x = std::round(static_cast<float>(v) * factor);
    // Clamped before the cast, as an out-of-range float has no defined byte value: 200 × 1.5 gives
    // 255, but an infinite or NaN product gives 0.
    return static_cast<std::uint8_t>(std::isfinite(x) ? std::clamp(x, 0.0f, 255.0f) : 0.0f);
  };
  return {ch(c.r), ch(c.g), ch(c.b), ch(c.a)};
}

resize::ResizeHandle handle(const DockStyle& style, Id id, Rect rect, float value, quarn_ui::ExtentRange range,
                            SplitAxis axis) {
  resize::ResizeHandle h;
  h.value = value;
  h.range = {range.min, range.max};
  h.id = id;
  h.label = style.resize_label;
  h.rect = rect;
  h.hover_color = h.drag_color = h.focus_color = style.accent_color;
  h.grab_margin = 3;
  h.step = 8;
  h.axis = axis;
  return h;
}

void centred_text(Ui& ui, Rect rect, const FontId& font, std::string_view text, Color32 color) {
  const Vec2 size = ui.ctx().text_size(font, text);
  const Vec2 c = rect.center();
  Painter painter = ui.painter();
  // Text larger than the rectangle overhangs both sides equally and is cut there.
  painter.clipped(rect, [&] { painter.text({c.x - size.x / 2, c.y - size.y / 2}, font, text, color); });
}

}  // namespace detail
}  // namespace tavrel::ui::docking
