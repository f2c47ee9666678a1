// The combine page's frame on the headless harness: why Combine is off, the
// keys it reads and when it leaves them alone, the zoom keys, one undo step
// per range edit, and the toolbar, status line, empty state and the prompt
// that asks before the tab closes with files listed.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "combine/list/list.h"
#include "combine/page/look.h"
#include "combine/page/page.h"
#include "combine/plug_in.h"
#include "combine_entries.h"
#include "engine_fixture.h"
#include "recording_app.h"
#include "ui/harness.h"
#include "updates/updates.h"

namespace tavrel::desktop {
namespace {

using namespace combine_ui;
using testing::entry;
using testing::RecordingApp;
using ui::Key;

// Holds an app and a harness for one test and puts the combine page on show. Declared in this
// namespace, the name hides combine_ui's own Page, which the using directive would otherwise make
// visible.
struct Page {
  RecordingApp app;
  ui::Harness h{{1100, 800}};

  Page() { combine_ui::show_page(app.room()); }
  // Queued input reaches the page only when a frame runs, and a change a test makes to the model
  // shows in the widgets only after the next one.
  void frame() {
    h.frame([&](ui::Ui& ui) { page(app.room(), ui); });
  }
  // A key pressed in the next frame, then that frame.
  void key(Key k, ui::Modifiers m = {}) {
    h.key(k, m);
    frame();
  }
  // A primary click on the widget labelled `label`, each step a frame of
  // `step` (the page alone when none).
  void click(std::string_view label, const std::function<void()>& step = {}) {
    // The rectangle comes from what has been drawn, so a frame showing the widget must have run
    // before the click.
    const auto r = h.rect_of(label);
    ASSERT_TRUE(r) << label;
    // A widget that the page itself doesn't draw, such as a button of the close prompt, needs a
    // `step` that draws it as well; otherwise it would be gone before the release.
    const auto next = [&] { step ? step() : frame(); };
    h.move_pointer(r->center());
    next();
    h.press();
    next();
    h.release();
    next();
  }
  const ui::AccessNode* node(std::string_view label) const { return h.node(label); }
  // A missing widget counts as not enabled, so a false answer alone doesn't prove that the widget
  // is shown greyed out.
  bool enabled(std::string_view label) const {
    const ui::AccessNode* n = node(label);
    return n != nullptr && !n->disabled;
  }
};

// Both flags are set, so the shortcuts match whether ctrl or command is tested.
constexpr ui::Modifiers kCtrl{.ctrl = true, .command = true};

TEST(CombineFrame, TheBlockerSaysWhyCombineIsOff) {
  std::vector<CombineFile> files = {entry(0, "a.pdf"), entry(1, "b.pdf"), entry(2, "c.pdf")};
  // Takes the list by non-const reference because checked_range stores its outcome in the file.
  const auto ranges_of = [](std::vector<CombineFile>& list) {
    std::vector<RangeOutcome> out;
    for (CombineFile& f : list) out.push_back(f.checked_range());
    return out;
  };
  struct Case {
    std::string what;
    std::function<void(std::vector<CombineFile>&)> change;
    std::optional<std::string> blocker;
  };
  // Files are counted by origin, so two rows of one origin are still one file. An unreadable file
  // blocks only when fewer than two others remain: it does in a list of two, not in a list of
  // three. A locked or restricted file blocks even then. Of several obstacles, the first in list
  // order is named.
  const Case cases[] = {
      {"none", [](auto& l) { l.clear(); }, "Add at least two files"},
      {"one origin", [](auto& l) { l.resize(2), l[1].origin = 0; }, "Add at least two files"},
      {"an unreadable one of two",
       [](auto& l) {
         l.resize(2);
         l[1].problem = "Can't be read: junk";
       },
       "b.pdf can't be combined: Can't be read: junk"},
      {"the earlier file wins",
       [](auto& l) {
         // The files have one page each, so "9" is out of range; c.pdf is locked as well, but
         // a.pdf stands before it.
         l[0].range = "9";
         l[2].lock = LockState::Locked;
         l[2].problem = "Password-protected";
       },
       "Check the pages of a.pdf: page 9 is out of range (1–1)"},
      {"locked", [](auto& l) { l[2].lock = LockState::Restricted, l[2].problem = "no copying"; },
       "c.pdf can't be combined: no copying"},
      {"one unreadable of three", [](auto& l) { l[1].problem = "Can't be read: junk"; }, std::nullopt},
  };
  for (const Case& c : cases) {
    std::vector<CombineFile> list = files;
    c.change(list);
    // The ranges are worked out after the change, since blocker takes them alongside the list and
    // one row edits a range.
    const std::vector<RangeOutcome> ranges = ranges_of(list);
    EXPECT_EQ(blocker(list, ranges), c.blocker) << c.what;
  }

  // On the page: Combine is disabled and says why.
  Page p;
  p.frame();
  const ui::AccessNode* combine = p.node("Combine");
  ASSERT_NE(combine, nullptr);
  EXPECT_TRUE(combine->disabled);
  // The description is the blocker's own text, so a user of assistive technology hears the reason
  // too.
  EXPECT_EQ(combine->description, "Add at least two files");
  EXPECT_NE(p.node("Add the files to combine"), nullptr) << "the empty state";
}

TEST(CombineFrame, KeysActOnTheListOnlyWhenNothingElseHasThem) {
  Page p;
  p.app.combine->files = {entry(0, "a"), entry(1, "b"), entry(2, "c")};
  p.app.combine_look->view = 1;
  // Nothing selected: Delete, Space and Alt+Down do nothing; Down steps.
  p.key(Key::Delete);
  p.key(Key::ArrowDown, {.alt = true});
  EXPECT_EQ(p.app.combine->files.size(), 3u);
  EXPECT_TRUE(p.app.combine->selected.empty());
  // With nothing selected, Down starts at the first file, id 0.
  p.key(Key::ArrowDown);
  EXPECT_EQ(p.app.combine->selected, std::set<std::uint64_t>{0});
  // Alt+Down moves the selected file instead of the selection: id 0 goes from index 0 to 1, below
  // b.
  p.key(Key::ArrowDown, {.alt = true});
  EXPECT_EQ(p.app.combine->files[1].id, 0u);
  p.key(Key::A, kCtrl);
  EXPECT_EQ(p.app.combine->selected.size(), 3u);
  // In list view Right is not read.
  p.key(Key::ArrowRight);
  EXPECT_EQ(p.app.combine->selected.size(), 3u);

  // A prompt, a window dialog or a focused text field keeps them.
  p.app.combine->selected = {1};
  // Each row switches one holder on and off again, so a key that gets through points to that
  // holder alone.
  struct Hold {
    std::string what;
    std::function<void(bool)> set;
  };
  const Hold holds[] = {
      {"unlock prompt",
       [&](bool on) { p.app.combine->unlock = on ? std::optional<UnlockPrompt>(UnlockPrompt{}) : std::nullopt; }},
      {"leave-out prompt", [&](bool on) { p.app.combine->skip_prompt = on; }},
      {"close prompt", [&](bool on) { p.app.combine->close_prompt = on; }},
      {"window dialog", [&](bool on) { p.app.updates->window_open = on; }},
  };
  for (const Hold& hold : holds) {
    hold.set(true);
    // File 1 is selected, so a Delete that got through would leave two files, and Ctrl+A would
    // select all three. Unchanged counts show that neither was read.
    p.key(Key::Delete);
    p.key(Key::A, kCtrl);
    EXPECT_EQ(p.app.combine->files.size(), 3u) << hold.what;
    EXPECT_EQ(p.app.combine->selected, std::set<std::uint64_t>{1}) << hold.what;
    hold.set(false);
  }
  p.h.frame([&](ui::Ui& ui) {
    std::string text;
    const ui::Response field = ui.text_field(text, "", true);
    // The field's id is known only once it has been drawn, so focus is requested here and Delete
    // is queued for the following frame.
    ui.ctx().request_focus(field.id);
    page(p.app.room(), ui);
  });
  p.h.key(Key::Delete);
  // The field is drawn again in the same place, before the page, so that it still exists as the
  // focused widget when the page decides about Delete.
  p.h.frame([&](ui::Ui& ui) {
    std::string text;
    (void)ui.text_field(text, "", true);
    page(p.app.room(), ui);
  });
  EXPECT_EQ(p.app.combine->files.size(), 3u) << "text field";

  // An open menu keeps them too.
  p.frame();
  p.click("More ways to add files");
  p.frame();
  ASSERT_NE(p.node("Add folder…"), nullptr) << "the menu is open";
  p.key(Key::Delete);
  EXPECT_EQ(p.app.combine->files.size(), 3u) << "menu";
  // Escape closes the menu, and the frames after it let it disappear before Delete is pressed
  // again.
  p.h.key(Key::Escape);
  p.frame();
  p.frame();
  p.key(Key::Delete);
  // File 1 was selected all along, so this Delete working shows that the earlier ones were held
  // back and not merely without a target.
  EXPECT_EQ(p.app.combine->files.size(), 2u);

  // In the grid the page-size slider keeps its own keys while it has focus.
  p.app.combine_look->view = 0;
  p.app.combine->selected = {0};
  p.frame();
  const ui::AccessNode* slider = p.node("Page size");
  ASSERT_NE(slider, nullptr);
  // Focus is given by an accessibility request to the slider's node, without a click that could
  // also change its value. The request is handled in the next frame.
  p.h.access_request(ui::Id{slider->id}, ui::AccessAction::Focus);
  p.frame();
  p.key(Key::Delete);
  EXPECT_EQ(p.app.combine->files.size(), 2u) << "slider";
}

TEST(CombineFrame, GridKeysStepByRowsAndZoom) {
  Page p;
  // Ids equal positions here, so the numbers below can be read as either.
  for (std::uint64_t i = 0; i < 10; ++i) p.app.combine->files.push_back(entry(i, "f" + std::to_string(i)));
  // The grid writes its column count as it lays the cards out.
  p.frame();
  // Read after a frame, because up and down steps depend on a column count that layout decides.
  const std::size_t columns = p.app.combine->grid_columns;
  ASSERT_GE(columns, 2u);
  ASSERT_LE(columns, 8u);
  p.app.combine->current = 1;
  p.key(Key::ArrowDown);
  EXPECT_EQ(p.app.combine->current, 1 + columns);
  p.key(Key::ArrowRight);
  EXPECT_EQ(p.app.combine->current, 2 + columns);
  // With four columns, Down goes from 1 to 5, Right to 6, and Shift+Up back to 2 while selecting
  // everything between, 2 to 6. That is one card more than a row holds.
  p.key(Key::ArrowUp, {.shift = true});
  std::set<std::uint64_t> run;
  for (std::uint64_t i = 2; i <= 2 + columns; ++i) run.insert(i);
  EXPECT_EQ(p.app.combine->selected, run);

  struct Case {
    float zoom;
    std::vector<std::pair<Key, ui::Modifiers>> keys;
    std::optional<float> request;
  };
  // From 1.0 the keys lead to 1.25 or 0.8; near the ends they stop at 2.0 and 0.6, and at 2.0 Plus
  // changes nothing. Plus and Minus in one frame cancel out, so no request is expected and the
  // zoom stays as it was.
  const Case cases[] = {
      {1.0f, {{Key::Plus, kCtrl}}, 1.25f},  {1.0f, {{Key::Minus, kCtrl}}, 0.8f},
      {1.9f, {{Key::Equals, kCtrl}}, 2.0f}, {2.0f, {{Key::Plus, kCtrl}}, 2.0f},
      {0.7f, {{Key::Minus, kCtrl}}, 0.6f},  {1.0f, {{Key::Plus, kCtrl}, {Key::Minus, kCtrl}}, std::nullopt},
      {1.75f, {{Key::Num0, kCtrl}}, 1.0f},
  };
  for (const Case& c : cases) {
    p.app.combine_look->zoom = c.zoom;
    p.app.combine->zoom_request.reset();
    // The keys are queued directly on the harness, because key() would run a frame after each and
    // Plus and Minus would never meet in one.
    for (const auto& [k, m] : c.keys) p.h.key(k, m);
    p.frame();
    // The grid takes the request in the same frame.
    EXPECT_FALSE(p.app.combine->zoom_request) << c.zoom;
    EXPECT_FLOAT_EQ(p.app.combine_look->zoom, c.request.value_or(c.zoom)) << c.zoom;
  }
  // None in list view, where the request is dropped.
  p.app.combine_look->view = 1;
  // No grid is drawn to take this request in list view; if it were kept, it would change the zoom
  // later, when the grid came back.
  p.app.combine->zoom_request = 1.5f;
  p.key(Key::Plus, kCtrl);
  EXPECT_FALSE(p.app.combine->zoom_request);
}

TEST(CombineFrame, ARangeFocusedAndEditedInOneFrameIsOneStep) {
  RecordingApp app;
  app.combine->files = {entry(0, "a", 5), entry(1, "b")};
  // begin_frame has to run before the range changes: finish_frame sees "2" already, yet the undo
  // step must hold the empty range from before the edit.
  Frame frame = begin_frame(app.room(), false);
  frame.range_focused = true;
  frame.range_edited = true;
  app.combine->files[0].range = "2";
  finish_frame(app.room(), frame);
  ASSERT_EQ(app.combine->undo.size(), 1u);
  EXPECT_EQ(app.combine->undo.back().files[0]->range, "");
  // The pending state has become the undo step, so it must not be left to be recorded a second
  // time.
  EXPECT_FALSE(app.combine->pending);
  // Later keystrokes of the same edit record nothing more.
  Frame next = begin_frame(app.room(), false);
  next.range_edited = true;
  finish_frame(app.room(), next);
  EXPECT_EQ(app.combine->undo.size(), 1u);
}

TEST(CombineFrame, StalePicksAndExpansionsArePrunedFirst) {
  RecordingApp app;
  app.combine->files = {entry(0, "a", 4), entry(1, "b", 3)};
  app.combine->expanded = {0, 1, 7};
  app.combine->selected = {1, 7};
  // Each pick is a file id and a page index. {0, 1} is valid, {0, 9} lies beyond the four pages of
  // file 0, and no file has id 7.
  app.combine->picked = {{0, 1}, {0, 9}, {7, 0}};
  // A file with a problem can't stay expanded, but it can stay selected, so that it can still be
  // removed.
  app.combine->files[1].problem = "Can't be read: junk";
  const Frame frame = begin_frame(app.room(), false);
  EXPECT_EQ(app.combine->expanded, std::set<std::uint64_t>{0});
  EXPECT_EQ(app.combine->selected, std::set<std::uint64_t>{1});
  EXPECT_EQ(app.combine->picked, (std::set<std::pair<std::uint64_t, std::size_t>>{{0, 1}}));
  // Only file 0 is still expanded, so only its pages are listed.
  EXPECT_EQ(app.combine->page_lists.size(), 1u);
  // The flags follow list positions, not ids: the second file is the selected one.
  EXPECT_EQ(frame.selected_flags, (std::vector<bool>{false, true}));
  // Picks belong to the grid, so the next begin_frame in list view drops even {0, 1}, which was
  // valid until now, along with the anchor.
  app.combine_look->view = 1;
  (void)begin_frame(app.room(), false);
  EXPECT_TRUE(app.combine->picked.empty());
  EXPECT_FALSE(app.combine->page_anchor);
}

TEST(CombineToolbar, ToolsFollowTheSelection) {
  Page p;
  p.app.combine->files = {entry(0, "a.pdf", 3), entry(1, "b.pdf"), entry(2, "c.pdf")};
  struct Case {
    std::set<std::uint64_t> selected;
    bool up;
    bool down;
    std::string remove;
  };
  // Moving needs room beyond the selection: {0, 1} can go down past c.pdf but not up, and a
  // selection of all three files can go nowhere. The remove tool's label names what would go, or
  // says why nothing can.
  const Case cases[] = {
      {{0}, false, true, "Remove a.pdf"},        {{0, 1}, false, true, "Remove 2 files"},
      {{2}, true, false, "Remove c.pdf"},        {{0, 1, 2}, false, false, "Remove 3 files"},
      {{}, false, false, "Select a file first"},
  };
  for (const Case& c : cases) {
    p.app.combine->selected = c.selected;
    p.frame();
    EXPECT_EQ(p.enabled("Move up"), c.up) << c.remove;
    EXPECT_EQ(p.enabled("Move down"), c.down) << c.remove;
    EXPECT_NE(p.node(c.remove), nullptr) << c.remove;
  }
  p.app.combine->selected.clear();
  p.app.combine->expanded = {0};
  // With no file selected, picked pages are what the remove tool acts on.
  p.app.combine->picked = {{0, 0}};
  p.frame();
  EXPECT_TRUE(p.enabled("Remove page"));
  p.app.combine->picked = {{0, 0}, {0, 2}};
  p.frame();
  EXPECT_TRUE(p.enabled("Remove 2 pages"));
  // These are all the pages of a.pdf, yet the label still speaks of pages and not of the file.
  p.app.combine->picked = {{0, 0}, {0, 1}, {0, 2}};
  p.frame();
  EXPECT_TRUE(p.enabled("Remove 3 pages"));
  // The tests above wrote to the model directly, which records no undo step.
  EXPECT_NE(p.node("Nothing to undo"), nullptr);
  EXPECT_NE(p.node("Select a password-protected file first"), nullptr);

  // A click asks through the action.
  p.app.combine->picked.clear();
  p.app.combine->selected = {2};
  p.frame();
  p.click("Move up");
  // One step up takes c.pdf from index 2 to 1, above b.pdf.
  EXPECT_EQ(p.app.combine->files[1].name, "c.pdf");
}

TEST(CombineToolbar, ZoomStepsAndSizes) {
  // 1.2495 is close enough to 1.25 to count as being on that step, so larger goes on to 1.5 and
  // smaller to 1.0. At either end the zoom stays put.
  const std::tuple<float, float, float> zooms[] = {
      {1.1f, 1.25f, 1.0f}, {1.2495f, 1.5f, 1.0f}, {0.6f, 0.8f, 0.6f}, {2.0f, 2.0f, 1.75f}};
  for (const auto& [z, larger, smaller] : zooms) {
    EXPECT_FLOAT_EQ(zoom_larger(z), larger) << z;
    EXPECT_FLOAT_EQ(zoom_smaller(z), smaller) << z;
  }
  // The unit changes at exactly 1024 and 1048576 bytes, before rounding, so one byte less than a
  // megabyte reads "1024.0 KB".
  const std::pair<std::uint64_t, std::string_view> sizes[] = {
      {1023, "1023 bytes"}, {1024, "1.0 KB"}, {1048575, "1024.0 KB"}, {1048576, "1.0 MB"}};
  for (const auto& [bytes, text] : sizes) EXPECT_EQ(files::size_text(bytes), text);

  Page p;
  p.app.combine->files = {entry(0, "a.pdf")};
  p.app.combine_look->zoom = 1.1f;
  p.frame();
  const ui::AccessNode* reset = p.node("Reset page size");
  ASSERT_NE(reset, nullptr);
  EXPECT_EQ(reset->value, "110%");
  const ui::AccessNode* slider = p.node("Page size");
  ASSERT_NE(slider, nullptr);
  EXPECT_EQ(slider->value, "110");
  EXPECT_NE(p.node("Larger pages"), nullptr);
  p.app.combine_look->zoom = 2.0f;
  p.frame();
  // 2.0 is the largest zoom, so there is no step left to offer.
  EXPECT_FALSE(p.enabled("Larger pages"));
  // None of the grid's tools in the list view.
  p.app.combine_look->view = 1;
  p.frame();
  EXPECT_EQ(p.node("Page size"), nullptr);
  EXPECT_EQ(p.node("Expand all"), nullptr);
}

TEST(CombineToolbar, TheStatusLineCountsAddedFiles) {
  CombineFile a = entry(0, "a.pdf", 4);
  a.bytes = engine::testing::bytes_of(std::string(1000, 'x'));
  // The copy keeps the origin and the bytes and differs in id and range, as two pieces of one
  // split file do.
  CombineFile piece = a;
  piece.id = 5;
  piece.range = "2-3";
  a.range = "1";
  std::vector<CombineFile> split = {a, piece};
  std::vector<RangeOutcome> ranges;
  for (CombineFile& f : split) ranges.push_back(f.checked_range());
  // The pieces share one origin, so the file and its 1000 bytes count once, while their pages add
  // up: one from "1" and two from "2-3".
  EXPECT_EQ(status_text(split, ranges), "1 file · 3 pages · 1000 bytes");
  EXPECT_EQ(needing_attention(split, ranges), 0u);
  split[1].range = "9";
  // The outcomes are kept apart from the files, so this one must be renewed by hand after its
  // range changes. Page 9 of 4 fails: the piece adds no pages but needs attention.
  ranges[1] = split[1].checked_range();
  EXPECT_EQ(status_text(split, ranges), "1 file · 1 page · 1000 bytes");
  EXPECT_EQ(needing_attention(split, ranges), 1u);

  Page p;
  p.app.combine->files = split;
  p.app.combine->files.push_back(entry(1, "b.pdf"));
  p.app.combine->files.back().problem = "Can't be read: junk";
  p.frame();
  // The two counts differ in kind: attention counts rows, here the piece with the bad range and
  // b.pdf, while the status line counts the files a.pdf and b.pdf. The one page of b.pdf is
  // included despite its problem.
  EXPECT_NE(p.node("2 files need attention"), nullptr);
  EXPECT_NE(p.node("2 files · 2 pages · 1000 bytes"), nullptr);
}

TEST(CombineToolbar, OpenDocumentsAndTheNarrowRow) {
  Page p;
  p.frame();
  EXPECT_FALSE(p.enabled("Add open documents"));
  // Its hover text says why.
  const auto pill = p.h.rect_of("Add open documents");
  ASSERT_TRUE(pill);
  p.h.move_pointer(pill->center());
  p.frame();
  // Hover text appears only after the pointer has rested, so the clock is moved on before the next
  // frame.
  p.h.advance_time(2);
  p.frame();
  EXPECT_TRUE(std::ranges::any_of(p.h.shapes(), [](const ui::PaintedShape& s) {
    return s.kind == ui::PaintedShape::Kind::Text && s.text == "No documents are open";
  }));
  // Moves the pointer off the button so that its hover text doesn't linger over the checks that
  // follow.
  p.h.move_pointer({0, 0});
  p.frame();
  EXPECT_NE(p.node("Add files…"), nullptr);
  EXPECT_NE(p.node("More ways to add files"), nullptr);
  testing::open_tab(p.app, "one.pdf");
  p.app.active.reset();
  p.frame();
  EXPECT_TRUE(p.enabled("Add open documents"));
  p.click("Add open documents");
  p.frame();
  EXPECT_NE(p.node("one.pdf"), nullptr);
  EXPECT_EQ(p.node("All open documents"), nullptr) << "one document only";
  // Closes the menu before the same app is drawn in the narrow harness.
  p.h.key(Key::Escape);
  p.frame();

  // A narrow page: the history tools would start with too little room, so
  // they begin the next row, with no divider before them.
  ui::Harness narrow({500, 800});
  narrow.frame([&](ui::Ui& ui) { page(p.app.room(), ui); });
  const auto add = narrow.rect_of("Add files…");
  const auto undo = narrow.rect_of("Nothing to undo");
  ASSERT_TRUE(add && undo);
  EXPECT_GT(undo->min.y, add->max.y);
  // Sharing the left edge with the first tool shows that no divider was put before the undo tool;
  // one would push it to the right.
  EXPECT_EQ(undo->min.x, add->min.x);
}

TEST(CombineToolbar, ClosingWithFilesAsksAndCancelKeepsThem) {
  Page p;
  combine_ui::stage(p.app.room(),
                    {{"one.pdf", std::nullopt, engine::testing::make_pdf(1), std::nullopt, std::nullopt}});
  combine_ui::ask_close(p.app.room());
  // The page doesn't draw the close prompt itself, so both are drawn in one frame here.
  const auto prompt = [&] {
    p.h.frame([&](ui::Ui& ui) {
      page(p.app.room(), ui);
      close_prompt(p.app.room(), ui.ctx());
    });
  };
  prompt();
  prompt();
  ASSERT_NE(p.node("Close Combine files?"), nullptr);
  EXPECT_NE(p.node("The files and their order will be lost."), nullptr);
  p.h.key(Key::Escape);
  prompt();
  // Escape only withdraws the question; the tab and the staged file remain.
  EXPECT_FALSE(p.app.combine->close_prompt);
  EXPECT_EQ(p.app.combine->files.size(), 1u);

  combine_ui::ask_close(p.app.room());
  prompt();
  prompt();
  // The prompt is passed as the step so that its Close button is drawn in every frame of the
  // click.
  p.click("Close", prompt);
  // Confirming closes the tab and empties the list, so nothing is left when Combine is opened
  // again.
  EXPECT_FALSE(p.app.combine->open);
  EXPECT_TRUE(p.app.combine->files.empty());
}

}  // namespace
}  // namespace tavrel::desktop
