// The combine list's own history and operations: the 100-step undo stack,
// undo and redo of a removal, the unlock prompt's hold, moving to a gap,
// sorting, the page-level round trip and closing the tab.
#include <gtest/gtest.h>

#include <chrono>

#include "combine/list/list.h"
#include "combine/list/model.h"
#include "combine_entries.h"
#include "engine_fixture.h"
#include "recording_app.h"

namespace tavrel::desktop {
namespace {

using combine_ui::SortKey;
using testing::entry;
using testing::names;
using testing::RecordingApp;

// Runs the combine list's operations straight on the app's tab, without drawing a frame. Recording
// saves the state before a change on the undo stack, raises the edit count and empties redo; a
// history step swaps the live state with one from a stack, undo for true and redo for false. The
// other tests cover the operations that rearrange the list, the page parts that are turned back
// into ranges, and the closing of the tab.
TEST(CombineHistory, UndoKeepsTheNewestHundredStepsAndAChangeEmptiesRedo) {
  RecordingApp app;
  for (int i = 0; i < 101; ++i) {
    combine_ui::record(*app.combine);
    app.combine->files.push_back(entry(i, "f" + std::to_string(i)));
  }
  ASSERT_EQ(app.combine->undo.size(), 100u);
  EXPECT_EQ(app.combine->edits, 101u);
  // The oldest step (the empty list) is gone: the oldest left holds one file.
  EXPECT_EQ(app.combine->undo.front().files.size(), 1u);

  // The list goes from 101 files to 100 and then 99, and the redo step brings back 100. Each of
  // the three steps counts as an edit, so 101 becomes 104.
  combine_ui::history_step(app.room(), true);
  combine_ui::history_step(app.room(), true);
  EXPECT_EQ(app.combine->files.size(), 99u);
  EXPECT_EQ(app.combine->redo.size(), 2u);
  combine_ui::history_step(app.room(), false);
  EXPECT_EQ(app.combine->files.size(), 100u);
  EXPECT_EQ(app.combine->edits, 104u);

  app.combine->pending = combine_ui::Snapshot{};
  combine_ui::record(*app.combine);
  EXPECT_TRUE(app.combine->redo.empty());
  EXPECT_FALSE(app.combine->pending);
  // Empty stacks do nothing.
  app.combine->undo.clear();
  const std::uint64_t edits = app.combine->edits;
  combine_ui::history_step(app.room(), true);
  combine_ui::history_step(app.room(), false);
  EXPECT_EQ(app.combine->edits, edits);
}

TEST(CombineHistory, StepsShareTheEntriesAChangeLeftAlone) {
  RecordingApp app;
  app.combine->files = {entry(0, "a"), entry(1, "b"), entry(2, "c")};
  combine_ui::record(*app.combine);
  app.combine->files[1].range = "1";
  combine_ui::record(*app.combine);
  // Reordered: found by id, not by place.
  std::swap(app.combine->files[0], app.combine->files[2]);
  combine_ui::record(*app.combine);
  ASSERT_EQ(app.combine->undo.size(), 3u);
  // The entries of a step are held by pointer, so these comparisons ask whether two steps share
  // the same entry, not whether the contents are alike. An edit of the live list must never reach
  // an entry that an older step holds.
  const auto& first = app.combine->undo[0].files;
  const auto& second = app.combine->undo[1].files;
  const auto& third = app.combine->undo[2].files;
  EXPECT_EQ(second[0], first[0]);
  EXPECT_NE(second[1], first[1]) << "the edited entry is a copy of its own";
  EXPECT_EQ(second[1]->range, "1");
  EXPECT_EQ(first[1]->range, "");
  EXPECT_EQ(third[0], second[2]);
  EXPECT_EQ(third[2], second[0]);

  // Each step gives back its own state; the step that undo leaves on redo
  // shares what it can with the state restored.
  combine_ui::history_step(app.room(), true);
  combine_ui::history_step(app.room(), true);
  EXPECT_EQ(names(app), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(app.combine->files[1].range, "1");
  ASSERT_EQ(app.combine->redo.size(), 2u);
  EXPECT_EQ(app.combine->redo.back().files[2], app.combine->undo.back().files[0]) << "a, unchanged throughout";
  combine_ui::history_step(app.room(), false);
  combine_ui::history_step(app.room(), false);
  EXPECT_EQ(names(app), (std::vector<std::string>{"c", "b", "a"}));
}

TEST(CombineHistory, UndoOfARemovalRestoresEntriesSelectionAndSort) {
  RecordingApp app;
  app.combine->files = {entry(0, "a"), entry(1, "b"), entry(2, "c")};
  app.combine->selected = {1, 2};
  app.combine->sort = std::pair{SortKey::Name, true};
  app.combine->picked = {{1, 0}};
  app.combine->page_anchor = std::pair<std::uint64_t, std::size_t>{1, 0};

  // Removing the selected files, as the page's Remove does.
  combine_ui::record(*app.combine);
  // The selection decides what is erased, so it may be cleared only after this line.
  std::erase_if(app.combine->files, [&](const CombineFile& f) { return app.combine->selected.contains(f.id); });
  app.combine->selected.clear();
  app.combine->sort.reset();
  ASSERT_EQ(names(app), std::vector<std::string>{"a"});

  // With the unlock prompt open nothing is undone.
  app.combine->unlock = combine_ui::UnlockPrompt{{0}, "typed"};
  combine_ui::history_step(app.room(), true);
  EXPECT_EQ(names(app), std::vector<std::string>{"a"});
  app.combine->unlock.reset();

  combine_ui::history_step(app.room(), true);
  EXPECT_EQ(names(app), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(app.combine->selected, (std::set<std::uint64_t>{1, 2}));
  EXPECT_EQ(app.combine->sort, (std::optional<std::pair<SortKey, bool>>{{SortKey::Name, true}}));
  // Picked pages and their anchor aren't brought back with the step, unlike the selection and the
  // sort.
  EXPECT_TRUE(app.combine->picked.empty());
  EXPECT_FALSE(app.combine->page_anchor);
  EXPECT_EQ(combine_ui::selection(*app.combine), (std::vector<std::size_t>{1, 2}));

  combine_ui::history_step(app.room(), false);
  EXPECT_EQ(names(app), std::vector<std::string>{"a"});
  EXPECT_TRUE(app.combine->selected.empty());
  EXPECT_FALSE(app.combine->sort);
}

TEST(CombineHistory, MovingToAGapRecordsOnlyAChange) {
  RecordingApp app;
  app.combine->files = {entry(0, "a"), entry(1, "b"), entry(2, "c"), entry(3, "d")};
  app.combine->sort = std::pair{SortKey::Name, true};
  struct Case {
    std::set<std::uint64_t> files;
    std::size_t gap;
    std::vector<std::string> order;
  };
  // Moves that leave the order as it is: a file to the gap before itself, two neighbours to the
  // gap between them, the last file to the end, and an id not in the list. None may leave an undo
  // step, or undo would seem to do nothing.
  const Case unchanged[] = {{{0}, 0, {}}, {{0, 1}, 1, {}}, {{3}, 4, {}}, {{9}, 0, {}}};
  for (const Case& c : unchanged) {
    combine_ui::move_to_gap(*app.combine, c.files, c.gap);
    EXPECT_TRUE(app.combine->undo.empty()) << c.gap;
    EXPECT_EQ(names(app), (std::vector<std::string>{"a", "b", "c", "d"}));
  }
  // Gaps are counted in the list before the move, so 4 is the end of four files. With a and c
  // taken out, b and d remain and the two follow. A real move also selects what it moved and drops
  // the sort, which no longer describes the order.
  combine_ui::move_to_gap(*app.combine, {0, 2}, 4);
  EXPECT_EQ(names(app), (std::vector<std::string>{"b", "d", "a", "c"}));
  EXPECT_EQ(app.combine->selected, (std::set<std::uint64_t>{0, 2}));
  EXPECT_FALSE(app.combine->sort);
  EXPECT_EQ(app.combine->undo.size(), 1u);
  // d already stands before the gap at a.
  combine_ui::move_to_gap(*app.combine, {3}, 2);
  EXPECT_EQ(names(app), (std::vector<std::string>{"b", "d", "a", "c"}));
  // Moving files keep their list order, not the order they were named in.
  combine_ui::move_to_gap(*app.combine, {0, 1}, 0);
  EXPECT_EQ(names(app), (std::vector<std::string>{"b", "a", "d", "c"}));
  EXPECT_EQ(app.combine->undo.size(), 2u);
}

TEST(CombineHistory, SortingKeepsTimelessFilesLastAndOrdersWarnings) {
  RecordingApp app;
  using namespace std::chrono;
  const auto at = [](int day) { return std::filesystem::file_time_type(hours(24 * day)); };
  CombineFile problem = entry(0, "p");
  problem.problem = "Password-protected";
  CombineFile noted = entry(1, "n");
  noted.notes = {"a warning"};
  noted.modified = at(3);
  CombineFile clean = entry(2, "c10");
  clean.modified = at(1);
  CombineFile clean2 = entry(3, "c9");
  CombineFile bad_range = entry(4, "r");
  bad_range.range = "7";
  bad_range.modified = at(2);
  app.combine->files = {problem, noted, clean, clean2, bad_range};

  struct Case {
    SortKey key;
    bool ascending;
    std::vector<std::string> order;
  };
  // Files without a time, c9 and p, stay last in both directions, in name order. By warnings, p
  // and r rank the same, as a problem and a bad range are both errors, so p stands before r even
  // when descending. Names compare their numbers by value, which puts c9 before c10.
  const Case cases[] = {
      {SortKey::Modified, true, {"c10", "r", "n", "c9", "p"}}, {SortKey::Modified, false, {"n", "r", "c10", "c9", "p"}},
      {SortKey::Warnings, true, {"p", "r", "n", "c9", "c10"}}, {SortKey::Warnings, false, {"c9", "c10", "n", "p", "r"}},
      {SortKey::Name, true, {"c9", "c10", "n", "p", "r"}},     {SortKey::Name, false, {"r", "p", "n", "c10", "c9"}},
  };
  for (const Case& c : cases) {
    combine_ui::sort(*app.combine, c.key, c.ascending);
    EXPECT_EQ(names(app), c.order) << static_cast<int>(c.key) << c.ascending;
    EXPECT_EQ(app.combine->sort, (std::optional<std::pair<SortKey, bool>>{{c.key, c.ascending}}));
  }
  // A caller that wants the sort to be undone has to record before calling it.
  EXPECT_TRUE(app.combine->undo.empty()) << "sorting records nothing itself";
}

TEST(CombineHistory, PartsComeBackAsRanges) {
  RecordingApp app;
  CombineFile ten = entry(0, "ten", 10);
  CombineFile six = entry(1, "six", 6);
  six.range = "2-4";
  app.combine->files = {ten, six};
  app.combine->expanded = {1};
  app.combine->selected = {0, 1};
  const std::vector<combine_ui::Part> parts = combine_ui::parts(app.combine->files);
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_EQ(parts[1].pages, (std::vector<std::size_t>{1, 2, 3}));

  struct Case {
    std::vector<std::size_t> pages;
    std::string range;
  };
  // Rising and falling neighbours are joined into runs: 0, 1, 2 gives 1-3, the lone 6 gives 7, and
  // 9, 8, 7 gives 10-8. All ten pages in order give the empty range, which stands for the whole
  // file.
  const Case cases[] = {
      {{0, 1, 2, 6, 9, 8, 7}, "1-3, 7, 10-8"},
      {{4, 5}, "5-6"},
      {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, ""},
  };
  for (const Case& c : cases) {
    // The list is set up afresh for each case, because putting the parts replaces the entries and
    // the second comes back under id 7 instead of 1.
    app.combine->files = {ten, six};
    app.combine->expanded = {1};
    combine_ui::put_parts(*app.combine,
                          std::vector<combine_ui::Part>{{c.pages, 0, 0}, {std::vector<std::size_t>{1, 2, 3}, 7, 1}});
    ASSERT_EQ(app.combine->files.size(), 2u);
    EXPECT_EQ(app.combine->files[0].range, c.range);
    // The piece of the expanded file keeps its range and shows expanded.
    EXPECT_EQ(app.combine->files[1].id, 7u);
    EXPECT_EQ(app.combine->files[1].range, "2-4");
    EXPECT_TRUE(app.combine->expanded.contains(7));
  }
  // The selection keeps only ids still listed; an unknown part is ignored.
  EXPECT_EQ(app.combine->selected, (std::set<std::uint64_t>{0}));
  // The list is rebuilt from the parts alone, so when the one part given matches no entry nothing
  // is left.
  combine_ui::put_parts(*app.combine, std::vector<combine_ui::Part>{{std::nullopt, 50, 50}});
  EXPECT_TRUE(app.combine->files.empty());
}

TEST(CombineHistory, ClosingResetsTheTabAndShowsTheLastDocument) {
  RecordingApp app;
  for (const bool with_documents : {true, false}) {
    app.tabs.clear();
    if (with_documents) {
      for (int i = 0; i < 2; ++i) {
        const auto id = app.session.open("d.pdf", std::nullopt, engine::testing::make_pdf(1), std::nullopt);
        ASSERT_TRUE(id);
        app.tabs.emplace_back(*id, 1);
      }
    }
    combine_ui::show_page(app.room());
    app.combine->files = {entry(0, "a")};
    combine_ui::record(*app.combine);
    app.combine->selected = {0};
    const std::uint64_t edits = app.combine->edits;
    combine_ui::close_tab(app.room());
    EXPECT_TRUE(app.combine->files.empty());
    EXPECT_TRUE(app.combine->undo.empty());
    EXPECT_TRUE(app.combine->selected.empty());
    EXPECT_FALSE(app.combine->open);
    // The count goes on from its old value instead of starting at 0, so a stamp taken before the
    // closing can't match the emptied tab.
    EXPECT_EQ(app.combine->edits, edits + 1);
    // With two documents the last one, index 1, becomes active; with none there is nothing to show
    // and no tab is active.
    EXPECT_EQ(app.active, with_documents ? std::optional<std::size_t>(1) : std::nullopt);
  }
}

}  // namespace
}  // namespace tavrel::desktop
