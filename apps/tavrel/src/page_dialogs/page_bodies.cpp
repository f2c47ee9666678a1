// The page dialogs' bodies. Dialogs are immediate: each frame clamps the
// draft to the document as it is now before drawing it.
#include "page_dialogs/page_bodies.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string_view>
#include <utility>

#include "app/room_context.h"
#include "canvas/view/doc_view.h"
#include "organize/extract.h"
#include "organize/labels.h"
#include "page_dialogs/page_drafts.h"
#include "ui/i18n.h"
#include "ui/widgets.h"

namespace tavrel::desktop::page_dialogs {
namespace {

namespace i18n = ui::i18n;
using Kind = Dialog::Kind;

// The label column of the dialogs' two-column grids.
constexpr float kLabelColumn = 110;
constexpr float kColumnGap = 12;
constexpr float kRowGap = 8;

const engine::Document* active_document(RoomContext app) { return app.document(); }

// The active document's page count; 0 without one.
std::size_t page_count(RoomContext app) {
  // Zero covers both no document and a document without pages, so bodies that use the count as a
  // field's upper bound raise it to at least 1 first.
  const engine::Document* doc = active_document(app);
  return doc ? doc->info.pages.size() : 0;
}

// The tab is looked up once active_doc() has an answer, as app.active is dereferenced unchecked
// here. The null result is what split_body tests before it reads the selection.
const DocView* active_view(RoomContext app) {
  if (!app.active_doc()) return nullptr;
  return &app.tabs[*app.active];
}

// Takes a plain count; the placeholder is called {name} although a number fills it, and it has to
// match the translated text's key.
std::string of_pages(std::size_t n) { return i18n::fmt(i18n::t("of {name}"), {{"name", std::to_string(n)}}); }

// A number field on a whole number from `lo` to `hi`; true when it changed.
bool whole_field(ui::Ui& row, std::size_t& value, std::size_t lo, std::size_t hi, std::string_view label) {
  // The widget works on doubles, so the value makes a round trip. Typing 2.6 in a 1 to 10 field
  // stores 3, and the clamp after rounding keeps the result within the bounds. An untouched value
  // is not written back, even when it lies outside them, so a caller whose document may have
  // shrunk clamps its draft itself.
  double shown = static_cast<double>(value);
  if (!row.number_field(shown, static_cast<double>(lo), static_cast<double>(hi), "", label, 56).changed) return false;
  value = static_cast<std::size_t>(std::clamp(std::round(shown), static_cast<double>(lo), static_cast<double>(hi)));
  return true;
}

// One row of a two-column grid: the label, then the value's widgets.
void grid_row(ui::Ui& ui, std::string_view label, const std::function<void(ui::Ui&)>& value) {
  // Values line up because a filler follows the label: one 70 wide gets 40 + 12, so label and
  // filler together take 122. An empty label gets the full 122, which puts a continuation row
  // under the value above, and a label wider than the column still keeps the 12 gap.
  ui.horizontal([&](ui::Ui& row) {
    const ui::FontId font = row.ctx().style().text_style(ui::TextStyle::Body);
    const float width = label.empty() ? 0 : row.label_in(label, font).rect.width();
    row.allocate_exact_size({std::max(0.0f, kLabelColumn - width) + kColumnGap, 1});
    value(row);
  });
  ui.add_space(kRowGap);
}

// A drop-down of `items` (English keys) whose entries set `value` to their
// codes, named `label` (translated) as the dialog shows it.
template <class T, std::size_t N>
void choice_list(ui::Ui& row, std::string_view id, std::string_view label,
                 const std::array<std::pair<std::string_view, T>, N>& items, T& value, bool translate = true) {
  // A code that matches no entry shows the first entry's text but leaves the value as it is until
  // the user picks something. The entries stay English keys up to show(), so the tables can be
  // constexpr and the language is looked up on each draw.
  std::string_view shown = items.front().first;
  for (const auto& [text, code] : items)
    if (code == value) shown = text;
  const auto show = [&](std::string_view text) { return translate ? i18n::t(text) : text; };
  row.combo(id, label, show(shown), [&](ui::Ui& list) {
    for (const auto& [text, code] : items) {
      if (list.selectable(code == value, show(text)).clicked) {
        value = code;
        list.close_popup();
      }
    }
  });
}

// The main button (primary, drawn first from the right) and "Cancel"; true
// when the main button was pressed. Either closes the dialog.
bool buttons(ui::Ui& ui, std::string_view main, bool enabled, DialogOutcome& outcome, float gap = 12) {
  // Only the main button is subject to `enabled`; Cancel can be pressed either way. The caller
  // turns a true result into its own outcome flag, since closing alone looks the same for both
  // buttons.
  bool pressed = false;
  ui.add_space(gap);
  ui.horizontal_right_to_left([&](ui::Ui& row) {
    row.add_enabled(enabled, [&](ui::Ui& r) { pressed = ui::widgets::pill_button(r, i18n::t(main), true).clicked; });
    if (ui::widgets::pill_button(row, i18n::t("Cancel"), false).clicked) outcome.close = true;
  });
  if (pressed) outcome.close = true;
  return pressed;
}

// "From" [from] "to" [to] "of {n}", the fields enabled with `enabled`.
void range_fields(ui::Ui& row, std::size_t& from, std::size_t& to, std::size_t n, bool enabled) {
  // The two fields are bounded by the document but not by each other, so the caller has to put
  // them in order after the call by raising `to` to `from`. The "of {n}" text stays outside the
  // enabled scope and is not greyed with the fields.
  row.add_enabled(enabled, [&](ui::Ui& r) {
    whole_field(r, from, 1, n, i18n::t("First page"));
    r.label(i18n::t("to"));
    whole_field(r, to, 1, n, i18n::t("Last page"));
  });
  row.label(of_pages(n));
}

// The plan is built anew from the draft on each frame and handed to the footer, with nullopt
// standing for a split that cannot be confirmed. The draft itself keeps just the mode and the two
// numbers; selection and bookmarks are read live from the tab and the session.
void split_body(ui::Ui& ui, RoomContext app, const ui::Tokens& colours, DialogOutcome& outcome) {
  const std::optional<engine::DocId> id = app.active_doc();
  const DocView* view = active_view(app);
  if (!id || view == nullptr) {
    dialogs::footer(ui, Kind::Split, std::nullopt, false, outcome);
    return;
  }
  SplitDraft& d = app.state<Drafts>().split;
  const std::size_t n = page_count(app);
  // A split before the first page means nothing.
  std::vector<std::size_t> points;
  // Page numbers are 0-based here: a selection of pages 1, 4 and 8 is held as 0, 3, 7 and gives
  // the split points 3 and 7.
  for (const std::size_t p : view->selected_pages)
    if (p > 0) points.push_back(p);
  // Several bookmarks may point at one page, which can start just one file. Only neighbouring
  // repeats are dropped, so 0, 4, 4, 9 becomes 0, 4, 9; a repeat further along would stay in the
  // list.
  std::vector<std::size_t> marks;
  for (const engine::BookmarkSplit& mark : app.session.bookmark_splits(*id))
    if (marks.empty() || marks.back() != mark.page) marks.push_back(mark.page);
  // The selection can vanish after this mode was picked, which would leave a disabled radio button
  // chosen with no points behind it. Falling back to a page count happens before the radios are
  // drawn, so they already show the new mode.
  if (points.empty() && d.mode == SplitMode::BeforeSelected) d.mode = SplitMode::PagesPerFile;

  const auto radio = [&](ui::Ui& area, SplitMode mode, std::string_view text) {
    if (area.radio(d.mode == mode, text).clicked) d.mode = mode;
  };
  radio(ui, SplitMode::PagesPerFile, i18n::t("Number of pages"));
  ui.add_enabled(d.mode == SplitMode::PagesPerFile, [&](ui::Ui& area) {
    area.horizontal([&](ui::Ui& row) {
      row.add_space(24);
      row.label(i18n::t("Pages per file"));
      // At least 1 is vital: the loop that builds the starts advances by this number and would not
      // end with 0. The inner max keeps the clamp's bounds in order for a document without pages.
      d.pages_per_file = std::clamp<std::size_t>(d.pages_per_file, 1, std::max<std::size_t>(n, 1));
      whole_field(row, d.pages_per_file, 1, std::max<std::size_t>(n, 1), i18n::t("Pages per file"));
    });
  });
  radio(ui, SplitMode::FileSize, i18n::t("File size"));
  ui.add_enabled(d.mode == SplitMode::FileSize, [&](ui::Ui& area) {
    area.horizontal([&](ui::Ui& row) {
      row.add_space(24);
      row.label(i18n::t("At most"));
      // Kept in bounds before size_limit() converts it, so the smallest choice, 0.05 MB, still
      // gives 52428 bytes and not a zero limit.
      d.max_mb = std::clamp(d.max_mb, 0.05, 2000.0);
      row.number_field(d.max_mb, 0.05, 2000, " MB", i18n::t("At most"));
    });
  });
  ui.add_enabled(!marks.empty(), [&](ui::Ui& area) {
    radio(area, SplitMode::TopBookmarks,
          i18n::fmt(i18n::t("Top-level bookmarks ({n})"), {{"n", std::to_string(marks.size())}}));
  });
  ui.add_enabled(!points.empty(), [&](ui::Ui& area) {
    radio(area, SplitMode::BeforeSelected, i18n::t("Before each selected page (select pages in Organize)"));
  });

  // Each mode fills a different member of the plan: split points, a byte limit or the bookmark
  // flag. The others keep their defaults, so the mode itself need not travel with the plan.
  files::SplitPlan plan;
  switch (d.mode) {
    case SplitMode::PagesPerFile:
      // Each start is the 0-based first page of a file after the first, which begins at 0 without
      // being listed. Ten pages at 4 per file give 4 and 8, so files of 4, 4 and 2 pages; with 10
      // per file the list stays empty.
      for (std::size_t p = d.pages_per_file; p < n; p += d.pages_per_file) plan.starts.push_back(p);
      break;
    case SplitMode::BeforeSelected: plan.starts = points; break;
    case SplitMode::FileSize: plan.size_limit = size_limit(d.max_mb); break;
    case SplitMode::TopBookmarks: plan.bookmarks = true; break;
  }
  ui.add_space(8);
  const ui::FontId body = ui.ctx().style().text_style(ui::TextStyle::Body);
  // Stays true for a size split, whose number of files is not worked out here; the other modes
  // settle it from their count below.
  bool offered = true;
  if (d.mode == SplitMode::FileSize) {
    ui.label_in(i18n::fmt(i18n::t("Each file holds as many of the {n} pages as fit."), {{"n", std::to_string(n)}}),
                body, colours.text_muted);
  } else {
    // In bookmark mode plan.starts is empty because the plan carries just the flag, so the count
    // has to come from the marks collected above.
    const std::vector<std::size_t>& at = d.mode == SplitMode::TopBookmarks ? marks : plan.starts;
    const std::size_t files = organize::import::split_ranges(n, {organize::import::SplitRule::At{at}}).size();
    const std::string summary = files == 1
                                    ? i18n::fmt(i18n::t("Creates 1 file from {n} pages."), {{"n", std::to_string(n)}})
                                    : i18n::fmt(i18n::t("Creates {f} files from {n} pages."),
                                                {{"f", std::to_string(files)}, {"n", std::to_string(n)}});
    ui.label_in(summary, body, colours.text_muted);
    // A split that leaves one file would merely repeat the document, so it is not offered: the
    // footer then gets nullopt in place of the plan.
    offered = files >= 2;
  }
  // The plan is moved out here, after the summary has read its starts; anything that needs the
  // plan has to come before this call.
  dialogs::footer(ui, Kind::Split, offered ? std::optional(std::move(plan)) : std::nullopt, false, outcome);
}

void extract_body(ui::Ui& ui, RoomContext app, DialogOutcome& outcome) {
  // An empty selection counts as one page, so the text says "1 page selected." rather than zero.
  // Zero is left for the case without a valid active tab, hence the index check before the tab is
  // read.
  std::size_t n = 0;
  if (app.active && *app.active < app.tabs.size()) {
    const std::size_t selected = app.tabs[*app.active].selected_pages.size();
    n = selected == 0 ? 1 : selected;
  }
  ui.label(n == 1 ? std::string(i18n::t("1 page selected."))
                  : i18n::fmt(i18n::t("{n} pages selected."), {{"n", std::to_string(n)}}));
  ui.add_space(4);
  ui.horizontal([&](ui::Ui& row) {
    row.label(i18n::t("File name"));
    row.text_field_with_id(row.make_id("extract-name"), app.state<Drafts>().extract.name, i18n::t("File name"), 240,
                           row.ctx().style().text_style(ui::TextStyle::Body), false);
  });
  // The click flips the draft, and the widget shows the new state when it is next drawn; the
  // checkbox below works the same way.
  if (ui.checkbox(app.state<Drafts>().extract.delete_after, i18n::t("Delete pages after extracting")).clicked)
    app.state<Drafts>().extract.delete_after = !app.state<Drafts>().extract.delete_after;
  if (ui.checkbox(app.state<Drafts>().extract.separate, i18n::t("Extract pages as separate files")).clicked)
    app.state<Drafts>().extract.separate = !app.state<Drafts>().extract.separate;
  if (buttons(ui, "Extract", true, outcome)) outcome.extract = true;
}

void rotate_body(ui::Ui& ui, RoomContext app, DialogOutcome& outcome) {
  RotateDraft& d = app.state<Drafts>().rotate;
  // The range fields run from 1 to n, so n is held at 1 or more to keep their bounds in order when
  // no pages are there.
  const std::size_t n = std::max<std::size_t>(page_count(app), 1);
  using Range = RotateDraft::Range;
  grid_row(ui, i18n::t("Direction:"), [&](ui::Ui& row) {
    // All three choices are stored as clockwise angles, which is why the counterclockwise quarter
    // turn is 270.
    constexpr std::array<std::pair<std::string_view, std::int64_t>, 3> kAngles{
        {{"Clockwise 90 degrees", 90}, {"Counterclockwise 90 degrees", 270}, {"180 degrees", 180}}};
    choice_list(row, "rotate-direction", i18n::t("Direction"), kAngles, d.angle);
  });
  grid_row(ui, i18n::t("Pages:"), [&](ui::Ui& cell) {
    cell.frame(ui::FrameStyle{}, std::nullopt, [&](ui::Ui& column) {
      if (column.radio(d.range == Range::All, i18n::t("All")).clicked) d.range = Range::All;
      if (column.radio(d.range == Range::Selection, i18n::t("Selection")).clicked) d.range = Range::Selection;
      // The "From" radio shares its row with the fields, and these are enabled by comparing the
      // range after the click was handled, so picking it opens them in the same frame.
      column.horizontal([&](ui::Ui& row) {
        if (row.radio(d.range == Range::FromTo, i18n::t("From")).clicked) d.range = Range::FromTo;
        range_fields(row, d.from, d.to, n, d.range == Range::FromTo);
      });
    });
  });
  grid_row(ui, i18n::t("Rotate:"), [&](ui::Ui& row) {
    // Zero means no restriction, here and in the orientation list below. The two filters are kept
    // apart from the range, so they can narrow any of its three choices.
    constexpr std::array<std::pair<std::string_view, std::uint8_t>, 3> kParity{
        {{"Even and Odd Pages", 0}, {"Even Pages Only", 1}, {"Odd Pages Only", 2}}};
    choice_list(row, "rotate-parity", i18n::t("Rotate"), kParity, d.parity);
  });
  grid_row(ui, "", [&](ui::Ui& row) {
    constexpr std::array<std::pair<std::string_view, std::uint8_t>, 3> kOrientation{
        {{"Landscape and Portrait Pages", 0}, {"Landscape Pages", 1}, {"Portrait Pages", 2}}};
    choice_list(row, "rotate-orientation", i18n::t("Orientation"), kOrientation, d.orientation);
  });
  // The order is restored after both fields were drawn: from 5 to 3 becomes 5 to 5. Raising the
  // end keeps the start the user typed.
  d.to = std::max(d.to, d.from);
  if (buttons(ui, "OK", true, outcome)) outcome.rotate = true;
}

void replace_body(ui::Ui& ui, RoomContext app, const ui::Tokens& colours, DialogOutcome& outcome) {
  // The draft is optional and holds what is known of the chosen file, so without it there is
  // nothing to draw or confirm and the dialog closes itself.
  if (!app.state<Drafts>().replace) {
    outcome.close = true;
    return;
  }
  ReplaceDraft& d = *app.state<Drafts>().replace;
  const std::size_t n = std::max<std::size_t>(page_count(app), 1);
  // The end is clamped first because the start is then clamped against it. With 10 pages, a range
  // of 12 to 15 becomes 10 to 10, and 8 to 15 becomes 8 to 10. Swapping the two lines could leave
  // the start past the end.
  d.last = std::clamp<std::size_t>(d.last, 1, n);
  d.first = std::clamp<std::size_t>(d.first, 1, d.last);
  // Both ends are inclusive, so 3 to 5 is three pages. The clamps above make this at least 1 and
  // keep the unsigned subtraction from wrapping.
  const std::size_t count = d.last - d.first + 1;
  const ui::FontId body = ui.ctx().style().text_style(ui::TextStyle::Body);
  ui.horizontal_wrapped({6, 4}, false, [&](ui::Ui& row) {
    row.label_in(i18n::t("Original: replace pages"), body, colours.text_muted);
    whole_field(row, d.first, 1, n, i18n::t("First page to replace"));
    row.label_in(i18n::t("to"), body, colours.text_muted);
    whole_field(row, d.last, 1, n, i18n::t("Last page to replace"));
    row.label_in(of_pages(n), body, colours.text_muted);
  });
  const std::size_t length = count;
  // The last source page from which a run of this length still fits: with 10 source pages and 3 to
  // replace it is 8, for pages 8 to 10. A source that is too short would wrap the subtraction, so
  // the bound is 1 then and OK is switched off below.
  const std::size_t bound = d.source_pages >= length ? d.source_pages - length + 1 : 1;
  d.source_first = std::clamp<std::size_t>(d.source_first, 1, bound);
  ui.horizontal_wrapped({6, 4}, false, [&](ui::Ui& row) {
    row.label_in(i18n::fmt(i18n::t("Replacement: pages of {name}"), {{"name", d.name}}), body, colours.text_muted);
    whole_field(row, d.source_first, 1, bound, i18n::t("First replacement page"));
    // The end of the source run is text, not a field, because it follows from its start and the
    // length of the original range: start 4 with three pages shows "to 6".
    row.label_in(i18n::fmt(i18n::t("to {n}"), {{"n", std::to_string(d.source_first + length - 1)}}), body,
                 colours.text_muted);
    row.label_in(of_pages(d.source_pages), body, colours.text_muted);
  });
  // The same test picks the note's wording and enables OK, so the reason is on screen whenever the
  // button is off.
  const bool ok = d.source_pages >= length;
  ui.add_space(6);
  ui.label_in(ok ? i18n::t("Only the page content changes: links, comments, form fields and bookmarks on the "
                           "original pages stay.")
                 : i18n::t("The replacement file doesn't have that many pages."),
              ui.ctx().style().text_style(ui::TextStyle::Small), colours.text_faint);
  if (buttons(ui, "OK", ok, outcome, 10)) outcome.replace_pages = true;
}

void summary_body(ui::Ui& ui, RoomContext app, DialogOutcome& outcome) {
  // The one layout is drawn as a radio that is always on, and its click is ignored, so no draft
  // field stands behind it.
  ui.label(i18n::t("Choose a layout:"));
  (void)ui.radio(true, i18n::t("Comments only"));
  ui.add_space(6);
  ui.horizontal([&](ui::Ui& row) {
    row.label(i18n::t("Sort comments by:"));
    using S = engine::SummarySort;
    constexpr std::array<std::pair<std::string_view, S::Value>, 4> kSorts{
        {{"Page", S::Page}, {"Author", S::Author}, {"Date", S::Date}, {"Type", S::Type}}};
    // choice_list compares and assigns plain codes, so the sort is copied out as its enum value
    // and stored back after the list was drawn, changed or not.
    S::Value value = app.state<Drafts>().summary_sort.value();
    choice_list(row, "summary-sort", i18n::t("Sort comments by"), kSorts, value);
    app.state<Drafts>().summary_sort = value;
  });
  if (buttons(ui, "Create PDF Comment Summary", true, outcome)) outcome.summarize = true;
}

void number_body(ui::Ui& ui, RoomContext app, const ui::Tokens& colours, DialogOutcome& outcome) {
  if (!active_document(app)) {
    dialogs::footer(ui, Kind::NumberPages, std::nullopt, false, outcome);
    return;
  }
  LabelsDraft& d = app.state<Drafts>().labels;
  const std::size_t n = std::max<std::size_t>(page_count(app), 1);
  // Same order as in Replace Pages: the end against the document, then the start against the end.
  // Since both are at least 1 afterwards, the 0-based edit below can subtract 1 without wrapping.
  d.last = std::clamp<std::size_t>(d.last, 1, n);
  d.first = std::clamp<std::size_t>(d.first, 1, d.last);
  grid_row(ui, i18n::t("Pages"), [&](ui::Ui& row) {
    whole_field(row, d.first, 1, n, i18n::t("First page"));
    row.label(i18n::t("to"));
    whole_field(row, d.last, 1, n, i18n::t("Last page"));
    row.label_in(of_pages(n), row.ctx().style().text_style(ui::TextStyle::Body), colours.text_muted);
  });
  grid_row(ui, i18n::t("Style"), [&](ui::Ui& row) {
    // Listed as people count, not in the order of the style codes.
    constexpr std::array<std::pair<std::string_view, std::uint8_t>, 5> kStyles{
        {{"1, 2, 3", 0}, {"i, ii, iii", 2}, {"I, II, III", 1}, {"a, b, c", 4}, {"A, B, C", 3}}};
    // Doubles as the fallback, so style 5 and any code missing from the table show as prefix only.
    // This entry is kept out of kStyles because it has to be translated, while the samples such as
    // "i, ii, iii" are shown as they are.
    std::string_view shown = i18n::t("None (prefix only)");
    for (const auto& [text, code] : kStyles)
      if (code == d.style) shown = text;
    row.combo("number-style", i18n::t("Style"), shown, [&](ui::Ui& list) {
      for (const auto& [text, code] : kStyles) {
        if (list.selectable(code == d.style, text).clicked) {
          d.style = code;
          list.close_popup();
        }
      }
      if (list.selectable(d.style == 5, i18n::t("None (prefix only)")).clicked) {
        d.style = 5;
        list.close_popup();
      }
    });
  });
  grid_row(ui, i18n::t("Prefix"), [&](ui::Ui& row) {
    ui::FrameStyle framed;
    framed.stroke = {1, colours.border};
    row.frame(framed, std::nullopt, [&](ui::Ui& box) {
      box.text_field_with_id(box.make_id("number-prefix"), d.prefix, i18n::t("Prefix"), 160,
                             box.ctx().style().text_style(ui::TextStyle::Body), false);
    });
  });
  grid_row(ui, i18n::t("Start"), [&](ui::Ui& row) {
    // whole_field works on a size_t while the draft holds 32 bits, so a copy is edited; the upper
    // bound of 99999 makes the narrowing lossless.
    std::size_t start = d.start;
    if (whole_field(row, start, 1, 99999, i18n::t("Start"))) d.start = static_cast<std::uint32_t>(start);
  });
  // Has to come before the preview and the edit, which both read the range: first 8 with last 5
  // becomes 8 to 8, so neither sees a reversed one.
  d.last = std::max(d.last, d.first);
  ui.add_space(8);
  ui.label_in(i18n::fmt(i18n::t("Labels: {preview}. Later pages keep their labels."), {{"preview", labels_preview(d)}}),
              ui.ctx().style().text_style(ui::TextStyle::Body), colours.text_muted);
  // The edit is put into the outcome on each frame, pressed or not, and before the footer is
  // drawn. Pages turn 0-based here with both ends still inclusive: 3 to 7 is sent as 2 and 6.
  outcome.page_labels_edit = engine::Edit::NumberPages{d.prefix, d.first - 1, d.last - 1, d.start, d.style};
  dialogs::footer(ui, Kind::NumberPages, std::nullopt, false, outcome);
}

void duplicate_body(ui::Ui& ui, RoomContext app, DialogOutcome& outcome) {
  DuplicateDraft& d = app.state<Drafts>().duplicate;
  // The field's name is the draft's one required part; without it the dialog closes before it
  // draws anything.
  if (!d.field) {
    outcome.close = true;
    return;
  }
  const std::size_t n = std::max<std::size_t>(page_count(app), 1);
  ui.label(i18n::fmt(i18n::t("Duplicate \"{name}\" onto:"), {{"name", *d.field}}));
  if (ui.radio(d.all_pages, i18n::t("All pages")).clicked) d.all_pages = true;
  ui.horizontal([&](ui::Ui& row) {
    if (row.radio(!d.all_pages, i18n::t("From")).clicked) d.all_pages = false;
    range_fields(row, d.from, d.to, n, !d.all_pages);
  });
  d.to = std::max(d.to, d.from);
  // The page list is built just in the frame where OK was pressed; until then the outcome carries
  // no edit.
  if (!buttons(ui, "OK", true, outcome)) return;
  engine::Pages pages;
  // Turns the 1-based inclusive range into a 0-based half-open one: 2 to 4 gives first 1 and end
  // 4, so pages 1, 2 and 3. The max keeps a zero from wrapping, and the min stops at the
  // document's last page.
  const std::size_t first = d.all_pages ? 0 : std::max<std::size_t>(d.from, 1) - 1;
  const std::size_t end = d.all_pages ? n : std::min(d.to, n);
  for (std::size_t p = first; p < end; ++p) pages.push_back(p);
  outcome.duplicate_edit = engine::Edit::DuplicateField{*d.field, std::move(pages)};
}

}  // namespace

std::uint64_t size_limit(double mb) {
  const double bytes = std::floor(mb * 1048576.0);
  // Written as a negated comparison so that NaN, for which any ordering test is false, ends up
  // here as well and does not reach the cast.
  if (!(bytes > 0)) return 0;
  // The constant is 2^64, the first double that no longer fits. Casting such a value to uint64_t
  // is undefined, so it is caught before the cast; the integer maximum itself has no exact double
  // to compare with.
  if (bytes >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(bytes);
}

std::string labels_preview(const LabelsDraft& draft) {
  // Codes above 5 are held at 5, the prefix-only entry of the Style list, before they become an
  // enum value.
  const organize::labels::LabelStyle style(
      static_cast<organize::labels::LabelStyle::Value>(std::min<std::uint8_t>(draft.style, 5)));
  const auto label = [&](std::uint64_t k) {
    // Numbers are added up in 64 bits and capped here, so a start near the 32-bit limit shows the
    // largest number instead of wrapping round to small ones.
    const auto number = static_cast<std::uint32_t>(std::min<std::uint64_t>(k, 0xFFFFFFFFu));
    return style == organize::labels::LabelStyle::None ? draft.prefix : draft.prefix + style.format(number);
  };
  if (draft.first >= draft.last) return label(draft.start);
  // Shows the first two labels and the last. With prefix "A-", decimal style, pages 3 to 7 and
  // start 5, this reads A-5, A-6 … A-9, the last number being 5 + (7 - 3).
  return label(draft.start) + ", " + label(std::uint64_t{draft.start} + 1) + " \u2026 " +
         label(std::uint64_t{draft.start} + (draft.last - draft.first));
}

// True says that the kind belongs here, not that anything was confirmed: a body that merely closes
// its dialog returns true too. A new page dialog needs its case in this switch, or the caller is
// told that nothing was drawn.
bool body(ui::Ui& ui, Dialog dialog, const ui::Tokens& colours, RoomContext app, DialogOutcome& outcome) {
  switch (dialog.kind) {
    case Kind::Split: split_body(ui, app, colours, outcome); return true;
    case Kind::Extract: extract_body(ui, app, outcome); return true;
    case Kind::RotatePages: rotate_body(ui, app, outcome); return true;
    case Kind::ReplacePages: replace_body(ui, app, colours, outcome); return true;
    case Kind::SummarizeComments: summary_body(ui, app, outcome); return true;
    case Kind::NumberPages: number_body(ui, app, colours, outcome); return true;
    case Kind::DuplicateField: duplicate_body(ui, app, outcome); return true;
    case Kind::PageBoxes: boxes_body(ui, app, colours, outcome); return true;
    default: return false;
  }
}

}  // namespace tavrel::desktop::page_dialogs
