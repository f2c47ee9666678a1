// The find bar at the canvas's top right corner: the query, the counter of
// hits, Previous and Next, the two find options and Close. The bar only
// edits the tab's find and says what was asked; `run_find_bar` carries it
// out once the bar is drawn.
#include <string>
#include <utility>

#include "canvas/area/canvas.h"
#include "dialogs/command_labels.h"
#include "platform/text.h"
#include "ui/i18n.h"
#include "ui/icons.h"
#include "ui/theme.h"

namespace tavrel::desktop::canvas {
namespace {

namespace i18n = ui::i18n;

// The bar's top right corner from the canvas's.
constexpr ui::Vec2 kBarCorner{-18, 12};
constexpr float kQueryWidth = 220;
constexpr float kIconButton = 26;

std::string key_of(bool shift) {
  return commands::shortcut_label(engine::commands::Shortcut{.key = "G", .command = true, .shift = shift});
}

// An Enter press of the frame with Shift held.
bool shift_enter(const ui::InputState& in) {
  // Each key event carries the modifiers of its own moment, so Shift still counts when it was let
  // go before the end of the frame.
  for (const ui::Event& e : in.events()) {
    const auto* key = std::get_if<ui::event::Key>(&e);
    if (key != nullptr && key->pressed && key->key == ui::Key::Enter && key->modifiers.shift) return true;
  }
  return false;
}

}  // namespace

// Rejoins the pieces of the text with one space between them and none before the first: the pieces
// "two" and "words" give "two words", and no pieces give an empty string.
std::string normalize_query(std::string text) {
  std::string out;
  for (std::string_view piece : platform::split_white_space(text)) {
    if (!out.empty()) out += ' ';
    out += piece;
  }
  return out;
}

// A blank query shows nothing, and hits are shown even while pages remain. Only without hits does
// the page count decide: 3 of 10 pages searched reads "Searching… 3/10", all 10 "No matches".
std::string find_counter(const Find& find, std::size_t pages_searched, std::size_t page_total) {
  if (platform::trim_white_space(find.query).empty()) return {};
  if (!find.matches.empty()) {
    // Hits are counted from 1 for the reader: index 4 of 12 shows as "5 of 12", and 0 stands for
    // no current hit. A plus follows while the total may still grow.
    const std::size_t c = find.current ? *find.current + 1 : 0;
    return i18n::fmt(i18n::t("{c} of {n}{more}"), {{"c", std::to_string(c)},
                                                   {"n", std::to_string(find.matches.size())},
                                                   {"more", pages_searched < page_total ? "+" : ""}});
  }
  if (pages_searched >= page_total) return std::string(i18n::t("No matches"));
  return i18n::fmt(i18n::t("Searching… {s}/{p}"),
                   {{"s", std::to_string(pages_searched)}, {"p", std::to_string(page_total)}});
}

// A toggle leaves the query as it is, so `run_find_bar` would see no change; clearing `searched`
// makes the two differ. With an empty query they stay equal and nothing is searched again.
void find_options(ui::Ui& ui, std::string& searched, bool& match_case, bool& whole_word) {
  bool changed = false;
  if (ui.checkbox(whole_word, i18n::t("Whole words only")).clicked) {
    whole_word = !whole_word;
    changed = true;
  }
  if (ui.checkbox(match_case, i18n::t("Case-sensitive")).clicked) {
    match_case = !match_case;
    changed = true;
  }
  // The next comparison of the query with what was searched starts anew.
  if (changed) searched.clear();
}

// `step` and `close` are written only when something was asked, so the caller passes them in as
// None and false.
void find_bar(ui::Ui& ui, const ui::Tokens& tokens, Find& find, FindStep& step, bool& close, std::size_t pages_searched,
              std::size_t page_total) {
  ui::Context& ctx = ui.ctx();
  ui.horizontal([&](ui::Ui& row) {
    ui::icons::paint(row, row.allocate_exact_size({16, 16}), "search", 16, tokens.text_muted);
    // The request for the focus is taken and cleared at once, so it holds for one frame and the
    // field doesn't pull the focus back later.
    const bool focus = std::exchange(find.focus_query, false);
    row.set_max_width(kQueryWidth);
    std::string query = find.query;
    const ui::Response field = row.text_field(query, i18n::t("Find text"), focus);
    find.query = std::move(query);
    const ui::InputState& in = ctx.input();
    // Enter can arrive as a submission or as a loss of focus in the frame of the key press; either
    // one steps.
    if (field.submitted || (field.lost_focus && in.key_pressed(ui::Key::Enter))) {
      // Enter walks through the hits without leaving the field.
      step = in.modifiers.shift || shift_enter(in) ? FindStep::Previous : FindStep::Next;
      // This frame's request was used up above, so this one brings the focus back on the next
      // frame.
      find.focus_query = true;
    } else if ((field.has_focus || field.lost_focus) && in.key_pressed(ui::Key::Escape)) {
      close = true;
    }
    const std::string counter = find_counter(find, pages_searched, page_total);
    row.label_in(counter, ui::FontId{"proportional", 12}, tokens.text_muted);
    const std::string previous = i18n::fmt(i18n::t("Previous ({key})"), {{"key", key_of(true)}});
    if (ui::icons::button(row, "chevron-up", kIconButton, false, previous).clicked) step = FindStep::Previous;
    const std::string next = i18n::fmt(i18n::t("Next ({key})"), {{"key", key_of(false)}});
    if (ui::icons::button(row, "chevron-down", kIconButton, false, next).clicked) step = FindStep::Next;
    const ui::Response options =
        ui::icons::button(row, "settings-2", kIconButton, find.match_case || find.whole_word, i18n::t("Find options"));
    row.menu_below(options, [&](ui::Ui& menu) { find_options(menu, find.searched, find.match_case, find.whole_word); });
    if (ui::icons::button(row, "x", kIconButton, false, i18n::t("Close (Esc)")).clicked) close = true;
  });
}

// The order after drawing matters: closing comes first because it destroys the find, then a
// changed query is searched again, and the step comes last so that it uses the matches as that
// search left them.
void run_find_bar(ui::Ui& ui, DocView& view, std::size_t page_total) {
  if (!view.find || view.find->shown_in_panel) return;
  const ui::Tokens tokens = ui::Tokens::get(ui.ctx());
  FindStep step = FindStep::None;
  bool close = false;
  // A page listed in either container counts as searched: 7 text layers and 2 pages without text
  // make 9.
  const std::size_t searched = view.text_layers.size() + view.no_text_pages.size();
  const ui::Vec2 corner{view.viewport.max.x + kBarCorner.x, view.viewport.min.y + kBarCorner.y};
  ui.ctx().top_layer_area(ui::Id::from("tavrel-find-bar"), corner, {1, 0}, [&](ui::Ui& area) {
    ui::FrameStyle style;
    style.inner_margin = ui::Margin::symmetric(10, 6);
    style.fill = tokens.panel;
    style.stroke = ui::Stroke{1, tokens.border};
    style.corner_radius = ui::CornerRadius::same(10);
    style.shadow = ui::Shadow{{0, 4}, 16, 0, ui::Color32{0, 0, 0, static_cast<std::uint8_t>(tokens.dark ? 90 : 30)}};
    area.frame(style, std::nullopt,
               [&](ui::Ui& inner) { find_bar(inner, tokens, *view.find, step, close, searched, page_total); });
  });
  if (close) {
    view.find.reset();
    return;
  }
  if (view.find->query != view.find->searched) view.rerun_find();
  // Stepping wraps at both ends; without a current hit it starts from the
  // first.
  const std::size_t n = view.find->matches.size();
  if (step == FindStep::None || n == 0) return;
  // An index beyond the last hit, as a longer list can leave behind, is treated as the first hit.
  const std::size_t base = view.find->current && *view.find->current < n ? *view.find->current : 0;
  // Adding n before taking 1 away keeps the unsigned value from running below zero. With 5 hits,
  // Next from index 4 gives 5 % 5 = 0 and Previous from index 0 gives 4 % 5 = 4.
  const std::size_t next = step == FindStep::Next ? (base + 1) % n : (base + n - 1) % n;
  view.find->current = next;
  view.flash_match(view.find->matches[next].page);
}

}  // namespace tavrel::desktop::canvas
