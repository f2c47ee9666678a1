// The comparison run on the UI thread, the marks it leaves on the newer
// document's view, and the Compare page's actions.
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "app/room_context.h"
#include "canvas/view/doc_view.h"
#include "compare/compare_state.h"
#include "panels/workspace/panel_choice.h"
#include "ui/i18n.h"

namespace tavrel::desktop::compare_ui {
namespace {

namespace i18n = ui::i18n;

// Keeps the order of the corners, so a rectangle given upside down stays so; overlaps() copes with
// that.
std::array<float, 4> rect_of(const compare::Rect& r) {
  return {static_cast<float>(r[0]), static_cast<float>(r[1]), static_cast<float>(r[2]), static_cast<float>(r[3])};
}

// Edges that touch count as overlapping.
bool overlaps(const std::array<float, 4>& a, const std::array<double, 4>& b) {
  // Corners may come in either order, so each axis is sorted first. Widening to double lets the
  // float and double rectangles be compared.
  const auto lo = [](auto x, auto y) { return static_cast<double>(std::min(x, y)); };
  const auto hi = [](auto x, auto y) { return static_cast<double>(std::max(x, y)); };
  // Both axes must overlap. Spans 0 to 10 and 10 to 20 pass on theirs, since 0 <= 20 and 10 <= 10.
  return lo(a[0], a[2]) <= hi(b[0], b[2]) && lo(b[0], b[2]) <= hi(a[0], a[2]) && lo(a[1], a[3]) <= hi(b[1], b[3]) &&
         lo(b[1], b[3]) <= hi(a[1], a[3]);
}

bool no_text(const compare::Comparison& c) { return c.changes.empty() && c.old_words == 0 && c.new_words == 0; }

}  // namespace

// Each function works on the session passed with the call, so the room keeps none itself. Only
// `mark` takes it as mutable, because it adds comments.
CompareRoom::CompareRoom()
    : engine{[](const engine::Session& s, engine::DocId a, engine::DocId b) { return s.compare(a, b); },
             // The visual pass looks at the pages as drawn at 72 dots per inch.
             [](const engine::Session& s, engine::DocId a, engine::DocId b) { return s.compare_visual(a, b, 72); },
             [](engine::Session& s, engine::DocId a, engine::DocId b) { return s.mark_differences(a, b); },
             [](const engine::Session& s, engine::DocId a, engine::DocId b) { return s.compare_report(a, b); }} {}

std::vector<Candidate> candidates(RoomContext cx) {
  std::vector<Candidate> out;
  const std::optional<engine::DocId> active = cx.active_doc();
  if (!active) return out;
  for (const DocView& tab : cx.tabs) {
    // Compared by document, not by tab, so a second tab of the active document isn't offered
    // either.
    if (tab.doc_id == *active) continue;
    const engine::Document* doc = cx.session.get(tab.doc_id);
    if (doc == nullptr) continue;
    // Two tabs of one document offer it once.
    if (std::ranges::any_of(out, [&](const Candidate& c) { return c.id == tab.doc_id; })) continue;
    out.push_back({tab.doc_id, doc->name});
  }
  return out;
}

void keep_choice_valid(CompareRoom& room, const std::vector<Candidate>& others) {
  // The older choice may since have been closed or become the active document; in both cases it is
  // missing from `others`.
  if (room.old && std::ranges::any_of(others, [&](const Candidate& c) { return c.id == *room.old; })) return;
  room.old = others.empty() ? std::nullopt : std::optional(others.front().id);
}

std::string_view kind_label(compare::Kind kind) {
  switch (kind) {
    case compare::Kind::Inserted: return i18n::t("Inserted");
    case compare::Kind::Deleted: return i18n::t("Deleted");
    case compare::Kind::Replaced: break;
  }
  return i18n::t("Replaced");
}

Color color_of(compare::Kind kind) {
  switch (kind) {
    case compare::Kind::Inserted: return kInsertedColor;
    case compare::Kind::Deleted: return kDeletedColor;
    case compare::Kind::Replaced: break;
  }
  return kReplacedColor;
}

std::string change_text(const compare::Change& change) {
  switch (change.kind) {
    case compare::Kind::Inserted: return fmt::format("+ \"{}\"", change.newer.text);
    case compare::Kind::Deleted: return fmt::format("\u2212 \"{}\"", change.older.text);
    case compare::Kind::Replaced: break;
  }
  return fmt::format("\"{}\" \u2192 \"{}\"", change.older.text, change.newer.text);
}

std::vector<CompareMark> marks_of(const compare::Comparison& comparison,
                                  const std::vector<engine::VisualDifference>& regions) {
  std::vector<CompareMark> marks;
  // Only the newer side's rectangles are used, as the marks are drawn on the newer document. A
  // change without any there leaves no mark.
  for (const compare::Change& change : comparison.changes) {
    for (const compare::Rect& r : change.newer.rects)
      marks.push_back({rect_of(r), change.newer.page, color_of(change.kind)});
  }
  // Fixes where the text marks end. Without it, a region added below could hide a later region
  // that touches it.
  const std::size_t text_marks = marks.size();
  for (const engine::VisualDifference& region : regions) {
    // The iterators are taken afresh for each region, since the push_back below may move the
    // vector's storage.
    const auto covered =
        std::any_of(marks.begin(), marks.begin() + static_cast<std::ptrdiff_t>(text_marks),
                    [&](const CompareMark& m) { return m.page == region.page && overlaps(m.rect, region.rect); });
    if (!covered) marks.push_back({rect_of(region.rect), region.page, kVisualColor});
  }
  return marks;
}

std::string summary_of(const compare::Comparison& comparison) {
  // Two files without words have nothing whose sameness could be claimed.
  if (no_text(comparison)) return std::string(i18n::t("Neither file has text to compare"));
  const std::size_t n = comparison.changes.size();
  if (n == 0) return std::string(i18n::t("The text is the same"));
  if (n == 1) return std::string(i18n::t("1 difference found"));
  return i18n::fmt(i18n::t("{n} differences found"), {{"n", std::to_string(n)}});
}

void run_compare(RoomContext cx) {
  CompareRoom& room = cx.state<CompareRoom>();
  const std::optional<engine::DocId> newer = cx.active_doc();
  if (!newer || !room.old || !cx.active || *cx.active >= cx.tabs.size()) return;
  const engine::DocId older = *room.old;
  auto text = room.engine.text(cx.session, older, *newer);
  // Nothing has been changed yet, so after a failure the previous comparison and its marks stay.
  if (!text) {
    cx.notify(std::string(text.error().display()));
    return;
  }
  auto visual = room.engine.visual(cx.session, older, *newer);
  // A failed visual pass isn't reported: it counts as no regions, and the text comparison stands
  // by itself.
  std::vector<engine::VisualDifference> regions = visual ? std::move(*visual) : std::vector<engine::VisualDifference>{};
  std::vector<CompareMark> marks = marks_of(*text, regions);
  // Telling regions by colour works only while kVisualColor differs from the three colours of
  // color_of. The count has to be taken before `marks` is moved away.
  const auto drawn = static_cast<std::size_t>(
      std::ranges::count_if(marks, [](const CompareMark& m) { return m.color == kVisualColor; }));
  cx.tabs[*cx.active].compare_marks = std::move(marks);
  // Reads the comparison, so it must precede the move into room.state.
  cx.notify(summary_of(*text));
  // The values follow the field order of CompareState. `older` and `newer` have the same type, so
  // swapping them would still compile.
  room.state = CompareState{std::nullopt, std::move(*text), std::move(regions), older, *newer, drawn};
  cx.host.choose_right_panel(RightPanel::Compare);
}

void act(RoomContext cx, CompareAction action) {
  CompareRoom& room = cx.state<CompareRoom>();
  // The action runs after drawing, so the comparison and the active tab are checked again here.
  if (!room.state || !cx.active || *cx.active >= cx.tabs.size()) return;
  CompareState& state = *room.state;
  DocView& view = cx.tabs[*cx.active];
  switch (action.kind) {
    case CompareAction::Kind::Select: {
      state.selected = action.index;
      if (action.index >= state.comparison.changes.size()) break;
      const compare::Side& side = state.comparison.changes[action.index].newer;
      // Prefers the first rectangle on the newer side, then the side's `at` position. With
      // neither, the rectangle is all zeros and only the page is known.
      const std::array<float, 4> rect = !side.rects.empty() ? rect_of(side.rects.front())
                                        : side.at           ? rect_of(*side.at)
                                                            : std::array<float, 4>{};
      view.go_to_page(side.page);
      // The start of 0 leaves it to marks_step to set the clock when the page is first drawn.
      view.flash = Flash{rect, side.page, 0};
      break;
    }
    case CompareAction::Kind::Mark: {
      auto added = room.engine.mark(cx.session, state.older, state.newer);
      if (!added) {
        cx.notify(std::string(added.error().display()));
        break;
      }
      // The comments were added through the session, so the view has to be told that its document
      // changed.
      if (const engine::Document* doc = cx.session.get(view.doc_id)) view.document_changed(doc->info.pages);
      // Only exactly one takes the singular; none reads "Added 0 comments".
      if (*added == 1) {
        cx.notify_tr("Added 1 comment");
      } else {
        cx.notify_fmt("Added {n} comments", {{"n", std::to_string(*added)}});
      }
      break;
    }
    case CompareAction::Kind::Report: {
      auto bytes = room.engine.report(cx.session, state.older, state.newer);
      if (!bytes) {
        cx.notify(std::string(bytes.error().display()));
        break;
      }
      // Opening can fail even though the report was made, hence a second error path.
      if (auto opened = cx.host.open_created("Compare Report.pdf", std::move(*bytes)); !opened) {
        cx.notify(std::move(opened.error()));
      }
      break;
    }
    case CompareAction::Kind::Clear:
      // `state` refers into this optional and must not be used after the reset.
      room.state.reset();
      // The marks are a separate copy on the view and would stay on the pages if only the state
      // were reset.
      view.compare_marks.clear();
      cx.host.choose_right_panel(std::nullopt);
      break;
  }
}

Color tint_of(Color color) {
  Color out{};
  for (std::size_t i = 0; i < 4; ++i) {
    // Alpha is scaled with the rest, which makes the result premultiplied: {240, 140, 26, 255}
    // becomes {67, 39, 7, 71}.
    out[i] = static_cast<std::uint8_t>(std::clamp(std::lround(color[i] * 0.28), 0L, 255L));
  }
  return out;
}

std::optional<std::uint8_t> flash_alpha(double elapsed) {
  constexpr double kFade = 1.6;
  // Written as a negation so that a NaN also counts as faded and doesn't reach the cast.
  if (!(elapsed < kFade)) return std::nullopt;
  // Falls in a straight line: 0.4 seconds in, 1.2 / 1.6 * 255 is 191.25, stored as 191. A negative
  // `elapsed` is held at 255.
  return static_cast<std::uint8_t>(std::clamp((kFade - elapsed) / kFade * 255, 0.0, 255.0));
}

}  // namespace tavrel::desktop::compare_ui
