/*
 * Draws the title row and the empty-list block by reserving a row, computing rectangles inside it
 * and placing each piece as a child region there. Clicks are returned for the caller to act on;
 * nothing is kept between frames.
 */
#include "panels/workspace/panel_widgets.h"

#include <algorithm>

#include "ui/i18n.h"
#include "ui/icons.h"

namespace tavrel::desktop::panels {
namespace {

namespace i18n = ui::i18n;

constexpr float kButton = 26;

// A child region over `rect`, when it has room.
void place(ui::Ui& ui, std::string_view id, ui::Rect rect, const std::function<void(ui::Ui&)>& add) {
  if (!(rect.width() > 0) || !(rect.height() > 0)) return;
  ui.child(ui.make_id(id), rect, add);
}

}  // namespace

// The pieces are placed by their distance from the leading edge, so one computation serves both
// reading directions.
HeaderClicks panel_header(ui::Ui& ui, const ui::Tokens& t, std::string_view title, bool back_button) {
  HeaderClicks clicks;
  const bool rtl = ui.layout_right_to_left();
  const ui::Rect row = ui.allocate_exact_size({std::max(0.0f, ui.available_rect().width()), kButton});
  const float spacing = ui.ctx().style().spacing.item_spacing.x;
  // Positions along the row from its leading edge.
  const auto span = [&](float from, float width) {
    // On a row from 0 to 300, span(0, 26) covers 0 to 26, or 274 to 300 in a right-to-left layout.
    return rtl ? ui::Rect{{row.max.x - from - width, row.min.y}, {row.max.x - from, row.max.y}}
               : ui::Rect{{row.min.x + from, row.min.y}, {row.min.x + from + width, row.max.y}};
  };
  float lead = 0;
  if (back_button) {
    place(ui, "panel-header-back", span(0, kButton), [&](ui::Ui& u) {
      clicks.back = ui::icons::button(u, "chevron-left", kButton, false, i18n::t("Back to all tools")).clicked;
    });
    lead = kButton + spacing;
  }
  const ui::FontId font = ui::theme::semibold(15.5f);
  const std::string_view text = i18n::t(title);
  const ui::Vec2 size = ui.ctx().text_size(font, text);
  // The title gets what the buttons leave: on a 300 wide row with spacing 8 and a back button,
  // lead is 34 and room is 300 - 34 - 26 - 8 = 232.
  const float room = std::max(0.0f, row.width() - lead - kButton - spacing);
  ui::Rect label = span(lead, std::min(size.x + 1, room));
  const float top = row.center().y - size.y / 2;
  // The label is cut to the text's own height around the row's middle, which centres it beside the
  // taller buttons.
  label = {{label.min.x, top}, {label.max.x, top + size.y}};
  place(ui, "panel-header-title", label, [&](ui::Ui& u) { u.label_in(text, font, t.text); });
  place(ui, "panel-header-close", span(row.width() - kButton, kButton),
        [&](ui::Ui& u) { clicks.close = ui::icons::button(u, "x", kButton, false, i18n::t("Close panel")).clicked; });
  ui.add_space(6);
  return clicks;
}

void empty(ui::Ui& ui, const ui::Tokens& t, std::string_view icon, std::string_view message) {
  constexpr float kIcon = 36;
  ui.add_space(40);
  const float width = std::max(0.0f, ui.available_rect().width());
  const ui::Rect row = ui.allocate_exact_size({width, kIcon});
  ui::icons::paint(ui, row, icon, kIcon, t.text_faint);
  ui.add_space(8);
  const std::string_view text = i18n::t(message);
  const ui::FontId font = ui.ctx().style().text_style(ui::TextStyle::Body);
  const ui::Vec2 size = ui.ctx().text_size(font, text);
  // A message that does not fit on one line is wrapped by the layout from the current position;
  // only a single line is centred by hand below.
  if (size.x + 1 > width) {
    ui.label_wrapped(text, font, t.text_muted);
    return;
  }
  const ui::Rect line = ui.allocate_exact_size({width, size.y});
  const float left = line.center().x - size.x / 2;
  place(ui, "panel-empty-message", {{left, line.min.y}, {left + size.x + 1, line.max.y}},
        [&](ui::Ui& u) { u.label_in(text, font, t.text_muted); });
}

}  // namespace tavrel::desktop::panels
