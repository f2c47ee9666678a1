// The combine page's actions on the list (selection, steps, moves, removal,
// expanding, page cards, drops, sorting, the unlock request) and combining
// the list into one new document, with the result kept when it can't open.
#include <gtest/gtest.h>

#include "combine/list/actions.h"
#include "combine/list/list.h"
#include "combine_entries.h"
#include "engine_fixture.h"
#include "recording_app.h"

namespace tavrel::desktop {
namespace {

using namespace combine_ui;
using testing::entry;
using testing::names;
using testing::RecordingApp;

// Records what the unlock prompt was asked about.
class UnlockApp : public RecordingApp {
 public:
  UnlockApp() {
    // The tests call requests.drain() before they read `asked`, since a request is handled there
    // and not when the action is applied. The handler holds `this`, so the app has to stay where
    // it was built.
    requests.handle<asks::CombinePasswords>([this](asks::CombinePasswords& r) { asked.push_back(r.ids); });
  }
  // One inner list for each request handled, in order of arrival; it holds file ids, not row
  // numbers.
  std::vector<std::vector<std::uint64_t>> asked;
};

// Files get the ids 0 to n-1 and the names a, b, c and so on, so id, row and letter agree at
// first; after a move only id and letter still do. next_id is put past the last id so that a later
// file can't get one in use. Selection, sort and undo steps are left as they were.
void list_of(TavrelApp& app, std::size_t n) {
  app.combine->files.clear();
  for (std::size_t i = 0; i < n; ++i)
    app.combine->files.push_back(entry(i, std::string(1, static_cast<char>('a' + i))));
  app.combine->next_id = n;
}

constexpr ui::Modifiers kShift{.shift = true};
constexpr ui::Modifiers kCtrl{.ctrl = true, .command = true};

TEST(CombineActions, ClicksSelectWithShiftAndCtrl) {
  RecordingApp app;
  list_of(app, 5);
  // A picked page is put in beforehand so that the first click is seen to clear it; the later
  // cases check that it stays cleared.
  app.combine->picked = {{0, 0}};
  struct Case {
    ui::Modifiers modifiers;
    std::size_t row;
    std::set<std::uint64_t> selected;
    std::uint64_t anchor;
  };
  // The cases run in order on one list, each starting from what the last one left. Shift to row 3
  // spans 1-3 and keeps anchor 1. Ctrl on row 2 takes it out of the selection, yet the anchor
  // moves there, so Shift on row 0 then gives 0-2 and drops 3 and 4. Row 9 is past the end of five
  // rows and changes nothing.
  const Case cases[] = {
      {{}, 1, {1}, 1},          {kShift, 3, {1, 2, 3}, 1}, {kCtrl, 4, {1, 2, 3, 4}, 4},
      {kCtrl, 2, {1, 3, 4}, 2}, {kShift, 0, {0, 1, 2}, 2}, {{}, 9, {0, 1, 2}, 2},
  };
  for (const Case& c : cases) {
    combine_ui::apply(app.room(), act::SelectRow{c.modifiers, c.row});
    EXPECT_EQ(app.combine->selected, c.selected) << c.row;
    EXPECT_EQ(app.combine->anchor, c.anchor) << c.row;
    EXPECT_TRUE(app.combine->picked.empty());
  }
  // Shift with Ctrl adds the span to what is selected.
  combine_ui::apply(app.room(), act::SelectRow{{}, 4});
  // The plain click before this left 4 as the selection and the anchor, so the span runs from 4
  // back to 2. The current file becomes the clicked row, not the anchor.
  combine_ui::apply(app.room(), act::SelectRow{{.ctrl = true, .shift = true, .command = true}, 2});
  EXPECT_EQ(app.combine->selected, (std::set<std::uint64_t>{2, 3, 4}));
  EXPECT_EQ(app.combine->current, 2u);
  combine_ui::apply(app.room(), act::SelectAll{});
  EXPECT_EQ(app.combine->selected.size(), 5u);
}

TEST(CombineActions, StepsMoveTheCurrentFile) {
  RecordingApp app;
  list_of(app, 10);
  // Step's fields are, in order: forwards or back, extend the selection or not, and how many
  // places to move, which is the number of cards in a row.
  struct Case {
    std::optional<std::uint64_t> current;
    act::Step step;
    std::uint64_t lands;
  };
  // With no current file, going back starts at the last file and going forwards at the first,
  // whatever the row length. From 7, four places on would be 11, but a shorter row lies below, so
  // the step lands on 9. From 2, four places back has no row to land in, so it stays at 2 and
  // doesn't go to 0.
  const Case cases[] = {
      {std::nullopt, {false, false, 1}, 9},
      {std::nullopt, {true, false, 4}, 0},
      {9, {true, false, 4}, 9},
      // Rows of 4: 0-3, 4-7, 8-9; from the middle row down lands on the last.
      {5, {true, false, 4}, 9},
      {7, {true, false, 4}, 9},
      {8, {false, false, 4}, 4},
      {2, {false, false, 4}, 2},
      {3, {true, false, 1}, 4},
  };
  for (const Case& c : cases) {
    app.combine->current = c.current;
    combine_ui::apply(app.room(), c.step);
    // 99 only labels the case without a current file in a failure message; no file here has that
    // id.
    EXPECT_EQ(app.combine->current, c.lands) << c.current.value_or(99);
    EXPECT_EQ(app.combine->selected, std::set<std::uint64_t>{c.lands});
    EXPECT_EQ(app.combine->reveal, c.lands);
  }
  // Shift extends from the anchor.
  app.combine->anchor = 4;
  app.combine->current = 4;
  // The current file goes 4, 5, 6 while the anchor stays at 4, so the selection grows to 4-5 and
  // then to 4-6.
  combine_ui::apply(app.room(), act::Step{true, true, 1});
  combine_ui::apply(app.room(), act::Step{true, true, 1});
  EXPECT_EQ(app.combine->selected, (std::set<std::uint64_t>{4, 5, 6}));
  EXPECT_EQ(app.combine->anchor, 4u);
}

TEST(CombineActions, SelectedBlocksMoveAsOneAndRemovalSelectsTheNext) {
  RecordingApp app;
  list_of(app, 5);
  // A sort is set first so that the move can be seen to drop it: an order made by hand no longer
  // follows the sort.
  app.combine->sort = std::pair{SortKey::Name, true};
  app.combine->selected = {1, 2};
  combine_ui::apply(app.room(), act::MoveLater{});
  EXPECT_EQ(names(app), (std::vector<std::string>{"a", "d", "b", "c", "e"}));
  EXPECT_FALSE(app.combine->sort);
  combine_ui::apply(app.room(), act::MoveEarlier{});
  // The block b, c passes d and then a, one place for each action. With the move down before them
  // that makes three undo steps.
  combine_ui::apply(app.room(), act::MoveEarlier{});
  EXPECT_EQ(names(app), (std::vector<std::string>{"b", "c", "a", "d", "e"}));
  EXPECT_EQ(app.combine->undo.size(), 3u);
  // At the top already: nothing, no step.
  combine_ui::apply(app.room(), act::MoveEarlier{});
  EXPECT_EQ(app.combine->undo.size(), 3u);
  // Scattered: each moves one place past its unselected neighbour.
  app.combine->selected = {0, 4};
  // Selection is by id, so this is a and e. In b c a d e, a passes c and e passes d; the opposite
  // move below brings the same order back.
  combine_ui::apply(app.room(), act::MoveEarlier{});
  EXPECT_EQ(names(app), (std::vector<std::string>{"b", "a", "c", "e", "d"}));
  combine_ui::apply(app.room(), act::MoveLater{});
  EXPECT_EQ(names(app), (std::vector<std::string>{"b", "c", "a", "d", "e"}));

  // Removing the last two selects the new last.
  app.combine->selected = {3, 4};
  // This removes d and e, which leaves no file after them to select; a, with id 0, is now last and
  // becomes both selected and current.
  combine_ui::apply(app.room(), act::Remove{});
  EXPECT_EQ(names(app), (std::vector<std::string>{"b", "c", "a"}));
  EXPECT_EQ(app.combine->selected, std::set<std::uint64_t>{0});
  EXPECT_EQ(app.combine->current, 0u);
  // A card's own Remove: only that file; nothing selected stays so.
  combine_ui::apply(app.room(), act::RemoveFile{2});
  EXPECT_EQ(names(app), (std::vector<std::string>{"b", "a"}));
  app.combine->selected = {0, 1};
  combine_ui::apply(app.room(), act::Remove{});
  EXPECT_TRUE(app.combine->files.empty());
  EXPECT_FALSE(app.combine->current);
  // The list and the selection are empty by now, so another Remove must not add an undo step that
  // would undo nothing.
  const std::size_t steps = app.combine->undo.size();
  combine_ui::apply(app.room(), act::Remove{});
  EXPECT_EQ(app.combine->undo.size(), steps);
}

TEST(CombineActions, ExpandingTakesFilesOfTwoToTwoThousandPages) {
  RecordingApp app;
  app.combine->files = {entry(0, "one", 1),     entry(1, "two", 2),    entry(2, "many", 2000),
                        entry(3, "more", 2001), entry(4, "locked", 5), entry(5, "ranged", 9)};
  app.combine->files[4].lock = LockState::Locked;
  app.combine->files[4].problem = "Password-protected";
  app.combine->files[5].range = "3";
  combine_ui::apply(app.room(), act::SetAllExpanded{true});
  // Only ids 1 and 2 qualify, with 2 and 2000 pages. File 0 has one page, 3 is a page over the
  // limit, 4 is locked, and the range of 5 leaves one page of its nine.
  EXPECT_EQ(app.combine->expanded, (std::set<std::uint64_t>{1, 2}));
  combine_ui::apply(app.room(), act::SetExpanded{false, 1});
  // Folding a file puts its id in `reveal`, as a step does with the file it lands on.
  EXPECT_EQ(app.combine->reveal, 1u);
  combine_ui::apply(app.room(), act::SetAllExpanded{false});
  EXPECT_TRUE(app.combine->expanded.empty());
}

TEST(CombineActions, PageCardsSplitAndJoinTheirFile) {
  RecordingApp app;
  app.combine->files = {entry(0, "a", 4), entry(1, "b", 1)};
  // The entries were put in by hand, so next_id has to be moved past their ids before the split
  // below needs an id for the new piece.
  app.combine->next_id = 2;
  app.combine->expanded = {0};
  // Page 3 of a moved behind b: a splits in two pieces.
  combine_ui::apply(app.room(), act::ClickPage{{}, 0, 2});
  // Pages are picked by a file id and an index from 0, so {0, 2} is page 3, while the range texts
  // below count from 1.
  EXPECT_EQ(app.combine->picked, (std::set<std::pair<std::uint64_t, std::size_t>>{{0, 2}}));
  combine_ui::apply(app.room(), act::ClickPage{kShift, 0, 3});
  EXPECT_EQ(app.combine->picked.size(), 2u);
  // The drop carries the edit count read when the drag begins. It is kept here so that the same
  // value can be tried again once the list has changed.
  const std::uint64_t stamp = app.combine->edits;
  // The place 5 counts cards, not files: a is expanded to four page cards and b has one, so 5 is
  // behind b. The dragged page is among the picked ones, so pages 3 and 4 both move.
  combine_ui::apply(app.room(), act::DropPages{stamp, 5, 0, 2});
  ASSERT_EQ(names(app), (std::vector<std::string>{"a", "b", "a"}));
  EXPECT_EQ(app.combine->files[0].range, "1-2");
  EXPECT_EQ(app.combine->files[2].range, "3-4");
  // The new piece keeps the origin of the file it was cut from, which ties it to the first piece
  // although other files may stand between them.
  EXPECT_EQ(app.combine->files[2].origin, 0u);
  EXPECT_TRUE(app.combine->picked.empty());
  // A drag begun before that change is refused.
  combine_ui::apply(app.room(), act::DropPages{stamp, 0, 1, 0});
  EXPECT_EQ(names(app), (std::vector<std::string>{"a", "b", "a"}));
  // Moving b away joins the pieces again, in the same step.
  const std::size_t steps = app.combine->undo.size();
  app.combine->selected = {1};
  combine_ui::apply(app.room(), act::MoveLater{});
  EXPECT_EQ(names(app), (std::vector<std::string>{"a", "b"}));
  // Ranges 1-2 and 3-4 together are the whole file again, which is written as an empty range and
  // not as "1-4".
  EXPECT_EQ(app.combine->files[0].range, "");
  EXPECT_EQ(app.combine->undo.size(), steps + 1);
  // Removing a page card keeps the rest of its file.
  combine_ui::apply(app.room(), act::RemovePages{std::pair<std::uint64_t, std::size_t>{0, 0}});
  // The joined file kept id 0, and page index 0 is its first page, so pages 2 to 4 remain.
  EXPECT_EQ(app.combine->files[0].range, "2-4");
}

TEST(CombineActions, DropsSortsAndTheUnlockRequest) {
  UnlockApp app;
  list_of(app, 4);
  // A row dropped downwards lands below the row it is dropped on.
  combine_ui::apply(app.room(), act::DropRow{0, 2});
  EXPECT_EQ(names(app), (std::vector<std::string>{"b", "c", "a", "d"}));
  combine_ui::apply(app.room(), act::DropRow{3, 0});
  EXPECT_EQ(names(app), (std::vector<std::string>{"d", "b", "c", "a"}));
  // Row 9 doesn't exist, and the drop after it carries an edit count one too low; both must leave
  // the order alone.
  combine_ui::apply(app.room(), act::DropRow{9, 0});
  combine_ui::apply(app.room(), act::DropFiles{0, app.combine->edits - 1, 0});
  EXPECT_EQ(names(app), (std::vector<std::string>{"d", "b", "c", "a"}));
  // With the present edit count the same drop is taken, and file 0, which is a and stood last,
  // goes to the front.
  combine_ui::apply(app.room(), act::DropFiles{0, app.combine->edits, 0});
  EXPECT_EQ(names(app), (std::vector<std::string>{"a", "d", "b", "c"}));

  combine_ui::apply(app.room(), act::Sort{SortKey::Name});
  EXPECT_EQ(names(app), (std::vector<std::string>{"a", "b", "c", "d"}));
  // Sorting by the key already in use turns the direction round; a different key, as with Pages
  // below, starts ascending again, which is the `true` in the pair.
  combine_ui::apply(app.room(), act::Sort{SortKey::Name});
  EXPECT_EQ(names(app), (std::vector<std::string>{"d", "c", "b", "a"}));
  combine_ui::apply(app.room(), act::Sort{SortKey::Pages});
  EXPECT_EQ(app.combine->sort, (std::optional<std::pair<SortKey, bool>>{{SortKey::Pages, true}}));

  // Asked on an unselected row: it alone, selected; else the selected
  // protected files.
  app.combine->files[1].lock = LockState::Locked;
  // The list now reads d, c, b, a, so rows 1 and 2 are c and b, with ids 2 and 1. A restricted
  // file counts as protected just as a locked one does.
  app.combine->files[2].lock = LockState::Restricted;
  app.combine->selected = {0};
  // The 1 is a row, so this asks for c and replaces the selection of a.
  combine_ui::apply(app.room(), act::AskUnlock{{}, 1});
  EXPECT_EQ(app.combine->selected, std::set<std::uint64_t>{app.combine->files[1].id});
  combine_ui::apply(app.room(), act::SelectAll{});
  combine_ui::apply(app.room(), act::AskUnlock{{}, std::nullopt});
  app.requests.drain();
  ASSERT_EQ(app.asked.size(), 2u);
  EXPECT_EQ(app.asked[0], std::vector<std::uint64_t>{app.combine->files[1].id});
  // Out of four selected files only the two protected ones are asked about, in list order: 2, then
  // 1.
  EXPECT_EQ(app.asked[1], (std::vector<std::uint64_t>{app.combine->files[1].id, app.combine->files[2].id}));
  // The first row is not protected, so there is nothing to ask and no third request may arrive.
  app.combine->selected = {app.combine->files[0].id};
  combine_ui::apply(app.room(), act::AskUnlock{{}, std::nullopt});
  app.requests.drain();
  EXPECT_EQ(app.asked.size(), 2u);
}

// An application whose new tabs can't open.
class NoOpeningApp : public RecordingApp {
 public:
  // Fails whatever it is given, so combining itself runs to its end and only the last step,
  // opening the result, goes wrong.
  std::expected<void, std::string> open_created_bytes(std::string,
                                                      std::expected<cos::SharedBuffer, std::string>) override {
    return std::unexpected(std::string("no room for another document"));
  }
};

TEST(CombineCombining, TheListBecomesOneUnsavedDocument) {
  RecordingApp app;
  combine_ui::stage(app.room(), {{"one.pdf", std::nullopt, engine::testing::make_pdf(3), std::nullopt, std::nullopt},
                                 {"two.pdf", std::nullopt, engine::testing::make_pdf(2), std::nullopt, std::nullopt},
                                 {"bad.pdf", std::nullopt, engine::testing::bytes_of("%PDF-1.7 nothing"), std::nullopt,
                                  std::nullopt}});
  // One's pages 3 and 1-2 as two pieces around two.
  CombineFile piece = app.combine->files[0];
  // The copy gets an id of its own but keeps the origin of the file it was copied from.
  piece.id = 9;
  piece.range = "3";
  app.combine->files[0].range = "1-2";
  app.combine->files.insert(app.combine->files.begin() + 2, piece);
  // The insertion moved the unreadable file to index 3. Its problem must not stop the others from
  // being combined.
  ASSERT_TRUE(app.combine->files[3].problem);
  EXPECT_TRUE(combine_ui::staged(app.room()));
  // Three readable entries count as two files, as two of them are pieces of one.
  EXPECT_EQ(app.status, "Combined 2 files");
  EXPECT_TRUE(app.combine->files.empty());
  EXPECT_FALSE(app.combine->open);
  ASSERT_TRUE(app.active);
  const engine::Document* doc = app.session.get(app.tabs[*app.active].doc_id);
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(doc->name, "Combined.pdf");
  EXPECT_TRUE(doc->modified);
  EXPECT_FALSE(doc->path);
  // Pages 1-2 of one, both pages of two and page 3 of one: 2 + 2 + 1.
  EXPECT_EQ(doc->info.pages.size(), 5u);

  // Only unreadable files: nothing happens.
  app.status.reset();
  combine_ui::stage(app.room(),
                    {{"bad.pdf", std::nullopt, engine::testing::bytes_of("nothing"), std::nullopt, std::nullopt}});
  // The status was cleared above, so a null one shows that no message was set, neither of success
  // nor of failure.
  EXPECT_FALSE(combine_ui::staged(app.room()));
  EXPECT_FALSE(app.status);
  EXPECT_EQ(app.combine->files.size(), 1u);
}

TEST(CombineCombining, FailuresKeepTheList) {
  // The first round fails in the engine, the second after it, when the finished document can't be
  // opened. Both must leave the same state behind.
  for (const bool opening : {false, true}) {
    std::unique_ptr<RecordingApp> made = opening ? std::make_unique<NoOpeningApp>() : std::make_unique<RecordingApp>();
    RecordingApp& app = *made;
    combine_ui::stage(app.room(),
                      {{"one.pdf", std::nullopt, engine::testing::make_pdf(1), std::nullopt, std::nullopt},
                       {"two.pdf", std::nullopt, engine::testing::make_pdf(1), std::nullopt, std::nullopt}});
    // The engine refuses a range past the end.
    if (!opening) app.combine->files[1].range = "7";
    app.combine->selected = {1};
    const std::size_t tabs = app.tabs.size();
    EXPECT_FALSE(combine_ui::staged(app.room()));
    ASSERT_TRUE(app.status);
    // Only the start of the message is compared; for the engine's refusal that leaves out its own
    // wording, which this test doesn't fix.
    EXPECT_TRUE(app.status->starts_with(opening ? "Couldn't open the result: no room for another document"
                                                : "Couldn't combine files: "))
        << *app.status;
    EXPECT_EQ(app.combine->files.size(), 2u);
    EXPECT_EQ(app.combine->selected, std::set<std::uint64_t>{1});
    // The one step is from staging the files; a failed combining adds none.
    EXPECT_EQ(app.combine->undo.size(), 1u);
    EXPECT_TRUE(app.combine->open);
    EXPECT_EQ(app.tabs.size(), tabs);
  }
}

TEST(CombineCombining, TitlesLoseOnlyAKnownExtension) {
  // The extension is matched without regard to case and only the last one goes. A name that is
  // nothing but an extension stays whole, as the title would otherwise be empty.
  const std::pair<std::string_view, std::string_view> titles[] = {
      {"scan.TIFF", "scan"}, {".pdf", ".pdf"}, {"report.final", "report.final"}, {"a.b.pdf", "a.b"}, {"x", "x"}};
  for (const auto& [name, title] : titles) EXPECT_EQ(source_title(name), title) << name;
}

TEST(CombineCombining, ClosingWithFilesAsksFirst) {
  RecordingApp app;
  combine_ui::show_page(app.room());
  combine_ui::ask_close(app.room());
  EXPECT_FALSE(app.combine->open) << "nothing listed: closes at once";
  combine_ui::stage(app.room(), {{"one.pdf", std::nullopt, engine::testing::make_pdf(1), std::nullopt, std::nullopt}});
  combine_ui::ask_close(app.room());
  EXPECT_TRUE(app.combine->open);
  // With a file listed, asking to close only raises the prompt: the page stays open and the list
  // is untouched until it is answered.
  EXPECT_TRUE(app.combine->close_prompt);
  EXPECT_EQ(app.combine->files.size(), 1u);
}

}  // namespace
}  // namespace tavrel::desktop
