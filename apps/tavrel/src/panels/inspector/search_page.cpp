// The inspector's Search page: the query field, the two options, the status
// line and every match of the tab's find grouped by page, each with a little
// text around it. The search itself is the view's; this page edits the query
// and moves the view to a chosen match.
#include <algorithm>
#include <string>
#include <utility>

#include "canvas/area/canvas.h"
#include "panels/inspector/inspector.h"
#include "platform/text.h"
#include "ui/i18n.h"

namespace tavrel::desktop::search_ui {
namespace {

namespace i18n = ui::i18n;

constexpr float kSnippetSize = 12.5f;
// The match's background: a translucent gold, premultiplied (90, 76, 0, 90).
constexpr ui::Color32 kMatchFill{255, 215, 0, 90};
const ui::Id kSearchField = ui::Id::from("tavrel-inspector-search");

// A run of text in one look.
struct Piece {
  std::string text;
  ui::FontId font;
  ui::Color32 color;
  // A fill with zero alpha means no background.
  ui::Color32 fill;
};

// One word placed at `at` (relative to the text's top left).
struct Placed {
  std::string word;
  // Points into the vector of pieces given to `lay_out`, which must outlive the placed words and
  // stay unchanged.
  const Piece* piece = nullptr;
  ui::Vec2 at;
  float width = 0;
};

// The pieces broken into lines at spaces to fit `width`; their height.
float lay_out(ui::Context& ctx, const std::vector<Piece>& pieces, float width, std::vector<Placed>& out) {
  // x and y are the pen position, `line` the height of the tallest font met so far. `space`
  // remembers a space since the last word, even across pieces, so a run of spaces counts as one.
  float x = 0;
  float y = 0;
  float line = 0;
  bool space = false;
  for (const Piece& piece : pieces) {
    const float space_w = ctx.text_width(piece.font, " ");
    line = std::max(line, piece.font.size * 1.25f);
    std::size_t i = 0;
    while (i < piece.text.size()) {
      if (piece.text[i] == ' ') {
        space = true;
        ++i;
        continue;
      }
      const std::size_t end = std::min(piece.text.find(' ', i), piece.text.size());
      std::string word = piece.text.substr(i, end - i);
      const float w = ctx.text_width(piece.font, word);
      // No space is put at the start of a line. With width 100, x = 70, a space of 4 and a word of
      // 30, the sum 104 does not fit, so the word starts the next line at x = 0. A word wider than
      // the line is placed whole and runs over.
      float lead = space && x > 0 ? space_w : 0;
      if (x > 0 && x + lead + w > width) {
        x = 0;
        y += line;
        lead = 0;
      }
      out.push_back({std::move(word), &piece, {x + lead, y}, w});
      x += lead + w;
      space = false;
      i = end;
    }
  }
  return out.empty() ? line : y + line;
}

// The snippet as a button; true when it was clicked.
bool snippet_button(ui::Ui& ui, const ui::Tokens& t, const std::array<std::string, 3>& parts, bool selected,
                    std::size_t index) {
  ui::Context& ctx = ui.ctx();
  const ui::FontId plain{"proportional", kSnippetSize};
  const std::vector<Piece> pieces{
      {"…" + parts[0] + " ", plain, t.text_muted, {}},
      {parts[1], ui::theme::semibold(kSnippetSize), t.text, kMatchFill},
      {" " + parts[2] + "…", plain, t.text_muted, {}},
  };
  const ui::Vec2 pad{6, 4};
  const float width = std::max(0.0f, ui.available_rect().width());
  std::vector<Placed> words;
  // The text is laid out before the row is made because the row needs its height; the words are
  // painted afterwards, once the row's rectangle is known.
  const float height = lay_out(ctx, pieces, std::max(1.0f, width - 2 * pad.x), words);
  const ui::Response r = panels::list_row(ui, t, ui.make_id("tavrel-search-result").with(index), height + 2 * pad.y,
                                          pieces[0].text + pieces[1].text + pieces[2].text, selected);
  const ui::Rect rect = r.rect;
  ui::Painter paint = ui.painter();
  const ui::Vec2 origin = rect.min + pad;
  // Clipping cuts off a single word too long for the row. The match's background is painted word
  // by word, so the gaps between its words stay unfilled.
  paint.clipped(rect, [&] {
    for (const Placed& w : words) {
      const ui::Vec2 at = origin + w.at;
      if (w.piece->fill.a != 0) {
        paint.rect_filled(ui::Rect::from_min_size(at, {w.width, w.piece->font.size * 1.25f}), ui::CornerRadius{},
                          w.piece->fill);
      }
      paint.text(at, w.piece->font, w.word, w.piece->color);
    }
  });
  ui.hover_text(r, i18n::t("Go to this result"));
  return r.clicked;
}

}  // namespace

std::string status_line(std::string_view query, std::size_t n, std::size_t s, std::size_t p) {
  if (platform::trim_white_space(query).empty()) return {};
  const std::string progress =
      s < p ? i18n::fmt(i18n::t("Searching… {s} of {p} pages"), {{"s", std::to_string(s)}, {"p", std::to_string(p)}})
            : std::string();
  // Without a match yet, only the progress is shown; "0 instances" waits until all pages are
  // searched.
  if (n == 0 && s < p) return progress;
  std::string line =
      n == 1 ? std::string(i18n::t("1 instance")) : i18n::fmt(i18n::t("{n} instances"), {{"n", std::to_string(n)}});
  if (s < p) {
    line += i18n::fmt(i18n::t(" (searching… {s} of {p} pages)"), {{"s", std::to_string(s)}, {"p", std::to_string(p)}});
  }
  return line;
}

std::array<std::string, 3> snippet(const render::PageText& text, const FindMatch& match) {
  const std::size_t length = text.size();
  // Both ends are clamped to the text, so a match reaching past it gives shortened or empty parts.
  // For a match 50 to 55 in 100 glyphs the three ranges are 14 to 50, 50 to 55 and 55 to 91.
  const std::size_t a = std::min(match.start, length);
  const std::size_t b = std::min(match.end, length);
  const std::size_t from = match.start > kContextGlyphs ? match.start - kContextGlyphs : 0;
  // The end is compared with the length before the context is added, and the min and max below
  // keep each range's start at or before its end.
  const std::size_t to = std::min(match.end > length ? length : match.end + kContextGlyphs, length);
  return {canvas::normalize_query(text.text_of(std::min(from, a), a)), canvas::normalize_query(text.text_of(a, b)),
          canvas::normalize_query(text.text_of(b, std::max(b, to)))};
}

void panel(ui::Ui& ui, const ui::Tokens& t, const inspect::DocInfo& overview, DocView& view) {
  if (!view.find) return;
  view.find->shown_in_panel = true;
  ui::Context& ctx = ui.ctx();
  const std::string_view question = i18n::t("What word or phrase would you like to search for?");
  ui.label_in(question, ctx.style().text_style(ui::TextStyle::Body), t.text_muted);
  {
    Find& find = *view.find;
    // Reading the focus request also clears it, so the field takes the focus once and not on every
    // frame.
    const bool focus = std::exchange(find.focus_query, false);
    std::string query = find.query;
    ui.text_field_with_id(kSearchField, query, i18n::t("Search"), std::max(0.0f, ui.available_rect().width()),
                          ctx.style().text_style(ui::TextStyle::Body), focus);
    if (ui::AccessNode* node = ctx.find_access_node(kSearchField)) node->label = std::string(question);
    find.query = std::move(query);
    ui.horizontal([&](ui::Ui& row) { canvas::find_options(row, find.searched, find.match_case, find.whole_word); });
  }
  // `searched` is compared with the query so that a frame without changes starts no new search.
  // `find_options` is handed `searched` too, so a change it makes there also leads here. The find
  // is checked and looked up afresh afterwards instead of keeping the reference from the block
  // above.
  if (view.find->query != view.find->searched) view.rerun_find();
  if (!view.find) return;
  ui.add_space(6);
  // Pages without text count as searched too; otherwise a document containing some would never
  // reach its page total.
  const std::size_t searched = view.text_layers.size() + view.no_text_pages.size();
  ui.label_in(status_line(view.find->query, view.find->matches.size(), searched, overview.pages.size()),
              ui::theme::semibold(12.5f));
  ui.add_space(4);

  std::optional<std::size_t> clicked;
  std::optional<std::size_t> heading;
  const std::vector<FindMatch>& matches = view.find->matches;
  // Only the list is capped; the status line above counts every match.
  const std::size_t shown = std::min(matches.size(), kMaxResults);
  for (std::size_t i = 0; i < shown; ++i) {
    const FindMatch& m = matches[i];
    // An empty heading differs from any page, so the first match always gets one. Matches of one
    // page must be adjacent, or its heading would repeat.
    if (heading != m.page) {
      ui.add_space(4);
      ui.label_in(i18n::fmt(i18n::t("Page {label}"), {{"label", std::to_string(m.page + 1)}}),
                  ctx.style().text_style(ui::TextStyle::Body), t.text_faint);
      heading = m.page;
    }
    const auto layer = view.text_layers.find(m.page);
    // A match whose text is not at hand is skipped, but i stays its index in the full list, so row
    // ids and the current match still agree.
    if (layer == view.text_layers.end() || !layer->second) continue;
    if (snippet_button(ui, t, snippet(*layer->second, m), view.find->current == i, i)) clicked = i;
  }
  // The click is acted on after the loop, when the list is no longer being walked, and `current`
  // is set before the view is told to flash the match.
  if (clicked && view.find && *clicked < view.find->matches.size()) {
    view.find->current = *clicked;
    view.flash_match(view.find->matches[*clicked].page);
  }
}

}  // namespace tavrel::desktop::search_ui
