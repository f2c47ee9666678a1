/*
 * Builds the small clickable pieces of the home page on one pattern: allocate a rectangle,
 * interact with it, record it as a labelled button, then paint according to the response. The
 * response goes back to the caller, which paints its own content on top and acts on the click.
 * Text wrapping stands apart, as it only paints and reports whether anything was cut.
 */
#include "home/home_widgets.h"

#include <algorithm>
#include <string>
#include <vector>

#include "ui/widgets.h"

namespace tavrel::desktop::home {

void label_button(ui::Context& ctx, const ui::Response& r, std::string_view label) {
  ui::AccessNode& node = ctx.access_node(r.id, ui::Role::Button);
  node.label = std::string(label);
  node.bounds = r.rect;
  node.disabled = !r.enabled;
  // A disabled widget stays in the accessibility tree, marked as disabled, but is given no
  // actions.
  if (r.enabled) node.actions = {ui::AccessAction::Click, ui::AccessAction::Focus};
}

ui::Response tile_button(ui::Ui& ui, ui::Id id, ui::Vec2 size, std::string_view label, const ui::Tokens& t) {
  const ui::Rect rect = ui.allocate_exact_size(size);
  const ui::Response r = ui.interact(rect, id, ui::Sense::clickable());
  label_button(ui.ctx(), r, label);
  ui::Painter p = ui.painter();
  const ui::CornerRadius round = ui::CornerRadius::same(10);
  // The fill comes before the outline and both before the caller's content; painted later, the
  // fill would cover them.
  p.rect_filled(rect, round, r.hovered ? t.hover : t.card);
  p.rect_stroke_inside(rect, round, 1, t.divider);
  return r;
}

bool paint_wrapped(ui::Ui& ui, ui::Vec2 top_left, std::string_view text, const ui::FontId& font, ui::Color32 color,
                   float width, std::size_t max_lines) {
  if (text.empty() || max_lines == 0) return false;
  ui::Context& ctx = ui.ctx();
  // The width is kept at 1 or more, so a tile squeezed to nothing still gives the wrapper a usable
  // width.
  const std::string wrapped = ctx.wrap_text(font, text, std::max(1.0f, width));
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = wrapped.find('\n', start);
    lines.emplace_back(wrapped.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  const bool cut = lines.size() > max_lines;
  // All the overflow is joined to the last visible line before it is shortened, so the ellipsis
  // falls where the width ends and not at the earlier line break. With a limit of 2, the lines
  // "a", "b", "c" become "a" and the shortened form of "b c".
  if (cut) {
    std::string last = lines[max_lines - 1];
    for (std::size_t i = max_lines; i < lines.size(); ++i) last += " " + lines[i];
    lines.resize(max_lines);
    lines.back() = ctx.elided(font, last, std::max(1.0f, width));
  }
  // One fixed sample with a capital and a descender sets the height, so the line spacing does not
  // depend on the letters in each line.
  const float line_height = ctx.text_size(font, "Ag").y;
  ui::Painter p = ui.painter();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    p.text({top_left.x, top_left.y + static_cast<float>(i) * line_height}, font, lines[i], color);
  }
  return cut;
}

ui::Response text_link(ui::Ui& ui, ui::Id id, std::string_view text, const ui::Tokens& t) {
  const ui::FontId font = ui.ctx().style().text_style(ui::TextStyle::Body);
  const ui::Vec2 size = ui.ctx().text_size(font, text);
  // One point wider than the measured text; the underline drawn on hover runs along the bottom of
  // this same rectangle.
  const ui::Rect rect = ui.allocate_exact_size({size.x + 1, size.y});
  const ui::Response r = ui.interact(rect, id, ui::Sense::clickable());
  label_button(ui.ctx(), r, text);
  ui::Painter p = ui.painter();
  p.text(rect.min, font, text, t.accent_strong);
  if (r.hovered) p.line({rect.min.x, rect.max.y}, rect.max, 1, t.accent_strong);
  return r;
}

ui::Response clickable_row(ui::Ui& ui, ui::Id id, float height, std::string_view label, const ui::Tokens& t) {
  const ui::Rect rect = ui.allocate_exact_size({std::max(0.0f, ui.available_rect().width()), height});
  const ui::Response r = ui.interact(rect, id, ui::Sense::clickable());
  label_button(ui.ctx(), r, label);
  if (r.hovered) ui.painter().rect_filled(rect, ui::CornerRadius::same(8), t.hover);
  return r;
}

ui::Response right_ghost_button(ui::Ui& ui, ui::Rect row, std::string_view icon, std::string_view label,
                                std::string_view access_label) {
  // The button's own width: its label, the icon and their margins.
  const float width = ui.ctx().text_width(ui::theme::medium(13), label) + 38;
  // The box is 30 high around the row's centre, matching the height passed to the ghost button
  // below.
  const ui::Rect box{{row.max.x - width, row.center().y - 15}, {row.max.x, row.center().y + 15}};
  ui::Response r;
  ui.child(ui.make_id("right-button").with(access_label), box, [&](ui::Ui& inner) {
    r = ui::widgets::ghost_button_sized(inner, icon, label, 30);
    // Replaces the label the ghost button recorded for itself, so a short visible text such as
    // "Clear" can be announced in full. It has to follow the button call, which creates the node.
    if (ui::AccessNode* node = inner.ctx().find_access_node(r.id)) node->label = std::string(access_label);
  });
  return r;
}

}  // namespace tavrel::desktop::home
