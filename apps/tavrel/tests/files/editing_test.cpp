// The window's one edit path with the real engine: what an edit selects,
// how refusals read, undo and redo; queued edits and typing not yet an
// edit; saving, Save As, reverting and closing tabs and the window with
// unsaved work, with pickers that answer at once and the recovery store
// recorded.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ctime>

#include <deque>
#include <fstream>

#include "annot/model.h"
#include "combine/list/model.h"
#include "comments/comment_prefs.h"
#include "comments/panel/comment_view.h"
#include "corpus.h"
#include "engine_fixture.h"
#include "files/editing.h"
#include "forms/fill/form_view.h"
#include "held_file.h"
#include "inspect/records.h"
#include "peer_tools.h"
#include "platform/process.h"
#include "platform/text.h"
#include "recording_app.h"
#include "test_files.h"
#include "ui/harness.h"

namespace tavrel::desktop {
namespace {

namespace fs = std::filesystem;
using engine::Edit;
using testing::read_all;
using testing::start_quickly;
using testing::TempDir;

// The application with pickers that answer at once from a list (none left:
// cancelled) and the recovery records it is told to forget.
class EditingApp : public TavrelApp {
 public:
  EditingApp() : TavrelApp(platform::DesktopTheme{}) { testing::answer_at_once(pickers, answers, asked); }
  void forget_recovery(engine::DocId id) override {
    forgotten.push_back(id);
    TavrelApp::forget_recovery(id);
  }

  // Opens bytes as a tab (from `path` when given) and makes it active.
  std::size_t open(cos::SharedBuffer bytes, std::string name = "doc.pdf", std::optional<fs::path> path = {}) {
    const auto id = session.open(std::move(name), std::move(path), std::move(bytes), std::nullopt);
    if (!id) throw std::runtime_error("the test document did not open");
    tabs.emplace_back(*id, session.get(*id)->info.pages, view_defaults);
    active = tabs.size() - 1;
    return *active;
  }
  // A file of `pages` pages written into `dir` and opened from there.
  std::size_t open_file(const TempDir& dir, const std::string& name, int pages = 1) {
    const cos::SharedBuffer bytes = engine::testing::make_pdf(pages);
    std::ofstream(dir / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
    return open(bytes, name, dir / name);
  }
  engine::Document& doc(std::size_t tab) { return *session.get(tabs[tab].doc_id); }
  std::string status_text() const { return status.value_or(""); }
  std::size_t undo_depth(std::size_t tab) { return doc(tab).editor->undo.size(); }

  std::deque<Paths> answers;
  std::vector<Ask> asked;
  std::vector<engine::DocId> forgotten;
};

std::vector<std::size_t> selected(const DocView& view) {
  return {view.selected_pages.begin(), view.selected_pages.end()};
}

std::string rotate_label() { return Edit(Edit::RotatePages{{0}, 90}).label(); }

annot::NewAnnotation comment_on(std::size_t page, annot::Shape shape) {
  return annot::NewAnnotation{page, std::move(shape), {1, 0, 0}, std::nullopt, 1, 1, "", ""};
}

annot::NewAnnotation note_on(std::size_t page) {
  return comment_on(page, annot::Shape{annot::Shape::Note{annot::NoteIcon::Note, {100, 700}}});
}

Edit add(annot::NewAnnotation a) { return Edit::AddAnnotation{std::move(a), {}}; }

// --- The edit path ---

TEST(EditPath, PageEditsSelectWhatTheyTouched) {
  struct Row {
    std::string_view name;
    std::vector<std::size_t> before;
    Edit edit;
    std::size_t pages_after;
    std::vector<std::size_t> selected_after;
  };
  const Row rows[] = {
      {"moving 1 and 2 to 4 keeps them selected there", {}, Edit::MovePages{{1, 2}, 4}, 5, {3, 4}},
      {"a page listed twice counts once", {}, Edit::MovePages{{1, 1}, 4}, 5, {4}},
      {"a blank page after the last selects it", {0}, Edit::InsertBlankPage{5, 612, 792}, 6, {5}},
      {"a blank page in the middle", {}, Edit::InsertBlankPage{2, 612, 792}, 6, {2}},
      {"deleting clears the selection", {1, 2}, Edit::DeletePages{{1, 2}}, 3, {}},
      {"rotating leaves the selection", {0, 3}, Edit::RotatePages{{0, 3}, 90}, 5, {0, 3}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EditingApp app;
    const std::size_t tab = app.open(engine::testing::make_pdf(5));
    app.tabs[tab].select_pages(row.before);
    ASSERT_TRUE(app.apply_edit(row.edit)) << app.status_text();
    EXPECT_EQ(app.doc(tab).page_count(), row.pages_after);
    EXPECT_EQ(app.tabs[tab].page_count, row.pages_after) << "the view follows the document";
    EXPECT_EQ(selected(app.tabs[tab]), row.selected_after);
    EXPECT_EQ(app.undo_depth(tab), 1u);
    EXPECT_FALSE(app.status) << "a success says nothing";
  }
}

TEST(EditPath, RefusalsNameTheStepAndChangeNothing) {
  EditingApp app;
  EXPECT_FALSE(app.apply_edit(Edit::RotatePages{{0}, 90})) << "no tab: dropped";
  EXPECT_FALSE(app.status);

  const std::size_t tab = app.open(engine::testing::make_pdf(5));
  app.tabs[tab].select_pages(std::vector<std::size_t>{1});
  const std::uint64_t revision = app.doc(tab).revision;

  // A group move the engine refuses, whatever its words, reads as the
  // sentence a user can act on.
  const Edit move = Edit::MoveObjects{{{0, 7}}, 0, 10, 10};
  ASSERT_FALSE(app.apply_edit(move));
  EXPECT_EQ(app.status_text(),
            ui::i18n::action_label(move.label()) +
                " failed: These objects could not be moved. Select them again and try a smaller move.");

  // Any other refusal shows the engine's own text after the label.
  const Edit rotate = Edit::RotatePages{{9}, 90};
  auto engine_text = [&] {
    engine::Session other;
    const auto id = other.open("x.pdf", std::nullopt, engine::testing::make_pdf(5), std::nullopt);
    return other.apply(*id, rotate).error().display();
  }();
  ASSERT_FALSE(app.apply_edit(rotate));
  EXPECT_EQ(app.status_text(), "Rotate page failed: " + engine_text);

  EXPECT_EQ(app.doc(tab).revision, revision);
  EXPECT_FALSE(app.doc(tab).modified);
  EXPECT_EQ(selected(app.tabs[tab]), std::vector<std::size_t>{1});
}

TEST(EditPath, UndoAndRedoSayWhatTheyDid) {
  EditingApp app;
  app.history_step(true);
  EXPECT_FALSE(app.status) << "without a tab nothing happens";

  const std::size_t tab = app.open(engine::testing::make_pdf(5));
  app.undo();
  EXPECT_EQ(app.status_text(), "nothing to undo");
  app.redo();
  EXPECT_EQ(app.status_text(), "nothing to redo");

  ASSERT_TRUE(app.apply_edit(Edit::InsertBlankPage{5, 612, 792}));
  ASSERT_TRUE(app.apply_edit(Edit::RotatePages{{0}, 90}));
  app.tabs[tab].comments->selected = CommentRef{0, 0};
  app.undo();
  EXPECT_EQ(app.status_text(), "Undid " + rotate_label());
  EXPECT_EQ(rotate_label(), "Rotate page");
  EXPECT_FALSE(app.tabs[tab].comments->selected);
  app.undo();
  EXPECT_EQ(app.tabs[tab].page_count, 5u) << "the view follows an undo";
  app.redo();
  app.redo();
  EXPECT_EQ(app.status_text(), "Redid Rotate page");
  EXPECT_EQ(app.tabs[tab].page_count, 6u);
  EXPECT_EQ(app.doc(tab).info.pages[0].rotation, 90);

  // With the combine page in front and no tab, the combine page's history
  // is asked; the documents' stay as they are.
  app.active.reset();
  app.combine->open = app.combine->shown = true;
  app.status.reset();
  app.undo();
  EXPECT_FALSE(app.status);
  EXPECT_EQ(app.undo_depth(tab), 2u);
}

// The comment records the engine lists after an edit, as the test sets
// them: comments are read back by a later feature.
std::shared_ptr<std::vector<inspect::Annotation>> list_comments(engine::Session& session) {
  auto records = std::make_shared<std::vector<inspect::Annotation>>();
  session.features().annotations.summaries = [records](const cos::Document&) { return *records; };
  return records;
}

inspect::Annotation record(std::size_t page, std::size_t index, bool reply = false) {
  inspect::Annotation a;
  a.page = page;
  a.index = index;
  if (reply) a.in_reply_to = "1 0 R";
  return a;
}

TEST(EditPath, CommentsAddedAreSelectedUnlessThePencilGoesOn) {
  EditingApp app;
  const auto comments = list_comments(app.session);
  const std::size_t tab = app.open(engine::testing::make_pdf(3));
  DocView& view = app.tabs[tab];

  *comments = {record(1, 0)};
  ASSERT_TRUE(app.apply_edit(add(note_on(1)))) << app.status_text();
  EXPECT_EQ(view.comments->selected, (CommentRef{1, 0}));
  EXPECT_TRUE(view.comments->scroll_to_selected);

  // Where the other comments of the page are replies, the new one is chosen;
  // replies and other pages' comments never are.
  *comments = {record(1, 0, true), record(1, 1), record(1, 2, true), record(2, 5)};
  view.comments->scroll_to_selected = false;
  ASSERT_TRUE(app.apply_edit(add(note_on(1))));
  EXPECT_EQ(view.comments->selected, (CommentRef{1, 1}));
  EXPECT_TRUE(view.comments->scroll_to_selected);
  *comments = {record(1, 0, true)};
  ASSERT_TRUE(app.apply_edit(add(note_on(1))));
  EXPECT_FALSE(view.comments->selected) << "none found clears the selection";

  view.comments->selected = CommentRef{1, 1};
  ASSERT_TRUE(app.apply_edit(Edit::DeleteAnnotation{{1, 0}})) << app.status_text();
  EXPECT_FALSE(view.comments->selected);

  // A stroke of the pencil while the pencil is chosen selects nothing; the
  // same stroke with another tool is selected.
  const annot::NewAnnotation stroke =
      comment_on(2, annot::Shape{annot::Shape::Ink{{annot::Stroke{{10, 10}, {50, 50}}}}});
  app.canvas_tool = {CanvasTool::Kind::Comment, static_cast<std::uint32_t>(comments::CommentTool::Ink)};
  view.comments->selected = CommentRef{1, 0};
  *comments = {record(2, 0)};
  ASSERT_TRUE(app.apply_edit(add(stroke))) << app.status_text();
  EXPECT_FALSE(view.comments->selected);
  app.canvas_tool = CanvasTool::select();
  *comments = {record(2, 0), record(2, 1)};
  ASSERT_TRUE(app.apply_edit(add(stroke)));
  EXPECT_EQ(view.comments->selected, (CommentRef{2, 1}));

  // The one-shot return to the default tool is used by the next edit,
  // unless the tool is kept.
  app.canvas_tool = {CanvasTool::Kind::Comment, 0};
  view.return_to_default_tool = true;
  app.keep_tool_selected = true;
  ASSERT_TRUE(app.apply_edit(add(note_on(0))));
  EXPECT_EQ(app.canvas_tool.kind, CanvasTool::Kind::Comment);
  EXPECT_FALSE(view.return_to_default_tool);
  view.return_to_default_tool = true;
  app.keep_tool_selected = false;
  EXPECT_FALSE(app.apply_edit(Edit::RotatePages{{7}, 90}));
  EXPECT_TRUE(view.return_to_default_tool) << "a refused edit leaves the flag";
  ASSERT_TRUE(app.apply_edit(Edit::RotatePages{{0}, 90}));
  EXPECT_EQ(app.canvas_tool, CanvasTool::select());
}

// --- Queued edits and typing ---

TEST(QueuedEdits, AppliedAfterTheFrameAndARefusedValueKeepsItsField) {
  EditingApp app;
  const auto comments = list_comments(app.session);
  const std::size_t tab = app.open(engine::testing::form_pdf(), "form.pdf");
  DocView& view = app.tabs[tab];

  // A field value the engine refuses: the user stays in the field with the
  // refused text, and the frame's queued commands are dropped.
  forms_ui::Focus refused{"nope", 0, "typed", {}};
  view.queued_edits.push_back(Edit::FillField{"nope", {engine::FieldValue::Text{"typed"}}});
  view.form_view->restore = refused;
  EXPECT_FALSE(app.process_pending_edits());
  EXPECT_EQ(view.form_view->focus, refused);
  EXPECT_TRUE(view.form_view->typing);
  EXPECT_TRUE(view.queued_edits.empty());
  EXPECT_FALSE(view.form_view->restore);
  const std::string label = Edit(Edit::FillField{"nope", {}}).label();
  EXPECT_TRUE(app.status_text().starts_with(ui::i18n::action_label(label) + " failed: ")) << app.status_text();

  // Accepted: the field shows the value as the document now stores it.
  view.form_view->focus = forms_ui::Focus{"a", 0, "hello", {}};
  view.form_view->typing = true;
  view.queued_edits.push_back(Edit::FillField{"a", {engine::FieldValue::Text{"hello"}}});
  view.form_view->restore = forms_ui::Focus{"a", 0, "hello", {}};
  view.form_view->focus->draft = "stale";
  EXPECT_TRUE(app.process_pending_edits()) << app.status_text();
  EXPECT_EQ(view.form_view->focus->draft, "hello");
  EXPECT_EQ(view.form_view->focus->chosen, std::vector<std::string>{"hello"});

  // Any other queued edit that is refused does not hold the frame up.
  view.queued_edits.push_back(Edit::RotatePages{{9}, 90});
  EXPECT_TRUE(app.apply_queued_edit(tab));
  EXPECT_TRUE(app.apply_queued_edit(99)) << "no such tab";

  // A remembered page selects its newest comment and the default tool.
  app.canvas_tool = {CanvasTool::Kind::Comment, 0};
  *comments = {record(1, 0), record(0, 1)};
  view.queued_edits.push_back(add(note_on(1)));
  view.comment_page = 1;
  EXPECT_TRUE(app.apply_queued_edit(tab));
  EXPECT_EQ(view.comments->selected, (CommentRef{1, 0}));
  EXPECT_EQ(app.canvas_tool, CanvasTool::select());
}

TEST(QueuedEdits, EveryEditOfAFrameRunsInOrderUntilThePagesMove) {
  TempDir dir;
  EditingApp app;
  const std::size_t tab = app.open_file(dir, "a.pdf", 3);
  const auto undo_depth = [&] { return app.doc(tab).editor->undo.size(); };
  const auto skipped = [](const Edit& e) {
    return ui::i18n::action_label(e.label()) + " wasn't applied: the document changed at the same moment. Try again.";
  };

  // Two edits of one frame: both applied, two undo steps.
  app.tabs[tab].queued_edits.push_back(Edit::RotatePages{{0}, 90});
  app.tabs[tab].queued_edits.push_back(Edit::RotatePages{{1}, 180});
  EXPECT_TRUE(app.process_pending_edits());
  EXPECT_EQ(undo_depth(), 2u);
  EXPECT_EQ(app.doc(tab).info.pages[1].rotation, 180);
  EXPECT_TRUE(app.tabs[tab].queued_edits.empty());

  // A page move first: the later edit named pages as they were.
  const Edit later = Edit::RotatePages{{2}, 90};
  app.tabs[tab].queued_edits = {Edit::MovePages{{0}, 3}, later, Edit::RotatePages{{0}, 90}};
  EXPECT_TRUE(app.process_pending_edits());
  EXPECT_EQ(undo_depth(), 3u) << "only the move";
  EXPECT_EQ(app.status_text(), skipped(later));
  EXPECT_TRUE(app.tabs[tab].queued_edits.empty());

  // A refused edit drops the rest too; the last of a list needs no word.
  app.tabs[tab].queued_edits = {Edit::RotatePages{{9}, 90}, later};
  EXPECT_TRUE(app.process_pending_edits());
  EXPECT_EQ(undo_depth(), 3u);
  EXPECT_EQ(app.status_text(), skipped(later));
  app.tabs[tab].queued_edits = {later, Edit::DeletePages{{0}}};
  EXPECT_TRUE(app.process_pending_edits());
  EXPECT_EQ(undo_depth(), 5u);
  EXPECT_EQ(app.doc(tab).page_count(), 2u);
}

// A stand-in for a tool's typing: its work, its edit and whether the
// standard fonts can draw it are the test's to set.
class FakeTyping final : public PendingTyping {
 public:
  FakeTyping(bool work, std::optional<Edit> edit, std::optional<std::string> refusal = {})
      : work_(work), edit_(std::move(edit)), refusal_(std::move(refusal)) {}
  bool holds_work(const engine::Document&) const override { return work_ && !done_; }
  std::optional<std::string> refusal(DocView& view) override {
    if (refusal_) view.go_to_page(2);
    return refusal_;
  }
  std::optional<Edit> take_edit(const engine::Document&, std::string_view) override {
    ++taken;
    return done_ ? std::nullopt : edit_;
  }
  void settle(bool accepted) override { done_ = accepted; }
  bool finished() const override { return done_; }
  int taken = 0;

 private:
  bool work_;
  std::optional<Edit> edit_;
  std::optional<std::string> refusal_;
  bool done_ = false;
};

TEST(PendingTyping, WhatCountsAsUnsavedWorkAndIsCommittedBeforeSaving) {
  TempDir dir;
  EditingApp app;
  const std::size_t tab = app.open_file(dir, "a.pdf", 3);
  DocView& view = app.tabs[tab];
  EXPECT_FALSE(app.has_unsaved_work(tab));

  // A typed box of blanks is no work, and saving drops it without an edit.
  // The Fill & Sign mark of a box, as the test can read it back.
  const TypedBox::MarkMaker mark = [](std::size_t page, std::array<double, 2>, std::string text, std::string author) {
    return Edit(Edit::SetInfo{"Subject", text + "/" + author + "/" + std::to_string(page)});
  };
  auto box = std::make_unique<TypedBox>(0, std::array<double, 2>{72, 72}, mark);
  box->text = " \t\u3000 ";
  view.typing.push_back(std::move(box));
  // An inline editor opened and not changed is no work either.
  view.typing.push_back(std::make_unique<FakeTyping>(false, std::nullopt));
  EXPECT_FALSE(app.has_unsaved_work(tab));
  ASSERT_TRUE(app.save_view(tab, false)) << app.status_text();
  EXPECT_EQ(app.undo_depth(tab), 0u);
  ASSERT_EQ(view.typing.size(), 1u) << "the blank box is gone, the open editor stays";

  // A draft that is not blank is unsaved work and becomes one edit before
  // the save writes the file.
  auto* draft = new FakeTyping(true, Edit::RotatePages{{1}, 90});
  view.typing.emplace_back(draft);
  EXPECT_TRUE(app.has_unsaved_work(tab));
  // A typed box with text becomes the Fill & Sign mark, by the author.
  app.comment_prefs.author = "Ann";
  auto typed = std::make_unique<TypedBox>(2, std::array<double, 2>{72, 72}, mark);
  typed->text = "  signed  ";
  view.typing.push_back(std::move(typed));
  ASSERT_TRUE(app.save_view(tab, false)) << app.status_text();
  EXPECT_EQ(app.undo_depth(tab), 2u);
  EXPECT_EQ(app.doc(tab).info_value("Subject"), "signed/Ann/2");
  EXPECT_EQ(app.doc(tab).info.pages[1].rotation, 90);
  EXPECT_FALSE(app.has_unsaved_work(tab));
  EXPECT_EQ(view.typing.size(), 1u) << "committed sources are forgotten";
  EXPECT_EQ(app.status_text(), "Saved a.pdf");
  {
    engine::Session reread;
    const auto id = reread.open("a.pdf", std::nullopt, cos::map_file((dir / "a.pdf").string()).value(), std::nullopt);
    ASSERT_TRUE(id);
    EXPECT_EQ(reread.get(*id)->info.pages[1].rotation, 90) << "the draft's edit was saved";
  }

  // A draft the standard fonts cannot draw holds the save up: its tab comes
  // to the front on the draft's page and nothing is written.
  const std::string before = read_all(dir / "a.pdf");
  app.open(engine::testing::make_pdf(1), "other.pdf");
  DocView& first = app.tabs[tab];
  first.typing.emplace_back(new FakeTyping(true, Edit::RotatePages{{0}, 90}, "This text can't be drawn"));
  EXPECT_FALSE(app.save_doc_to(first.doc_id, (dir / "a.pdf").string()));
  EXPECT_EQ(app.active, tab);
  EXPECT_EQ(first.page, 2u);
  EXPECT_EQ(app.status_text(), "This text can't be drawn");
  EXPECT_EQ(read_all(dir / "a.pdf"), before);
  EXPECT_EQ(app.undo_depth(tab), 2u);
}

// --- Saving and closing ---

TEST(Saving, SaveAsSuggestsAPdfNameAndWritesWhereChosen) {
  TempDir dir;
  EditingApp app;
  app.open(engine::testing::make_pdf(), "Report.PDF");
  app.open(engine::testing::make_pdf(), "Scan 1");
  EXPECT_FALSE(app.save_view(0, true));
  EXPECT_FALSE(app.save_view(1, false)) << "never saved: Save asks where";
  ui::Harness h;
  start_quickly(h, app);
  ASSERT_EQ(app.asked.size(), 1u) << "one dialog at a time";
  EXPECT_EQ(app.asked[0].kind, AskKind::Save);
  EXPECT_EQ(app.asked[0].file_name, "Report.PDF");
  ASSERT_EQ(app.asked[0].filters.size(), 1u);
  EXPECT_EQ(app.asked[0].filters[0].name, "PDF");
  EXPECT_EQ(app.asked[0].filters[0].extensions, std::vector<std::string>{"pdf"});
  app.answers.push_back({dir / "scan.pdf"});
  EXPECT_FALSE(app.save_view(1, false));
  h.frame(app);
  EXPECT_EQ(app.asked.back().file_name, "Scan 1.pdf");
  EXPECT_EQ(app.status_text(), "Saved scan.pdf");
  EXPECT_EQ(app.doc(1).path, dir / "scan.pdf");
  EXPECT_EQ(app.doc(1).name, "scan.pdf");
  EXPECT_TRUE(fs::exists(dir / "scan.pdf"));
}

TEST(Saving, FailuresKeepTheDocumentChangedAndSayWhy) {
  TempDir dir;
  EditingApp app;
  const std::size_t tab = app.open_file(dir, "a.pdf");
  ASSERT_TRUE(app.apply_edit(Edit::RotatePages{{0}, 90}));

  // The folder went away meanwhile.
  const std::string gone = (dir / "gone" / "a.pdf").string();
  EXPECT_FALSE(app.save_doc_to(app.tabs[tab].doc_id, gone));
  EXPECT_EQ(app.status_text(), "Couldn't save " + gone + ": No such file or directory (os error 2)");
  EXPECT_TRUE(app.doc(tab).modified);
  EXPECT_TRUE(app.has_unsaved_work(tab));
  EXPECT_TRUE(app.forgotten.empty());

  // Bytes that cannot be read back are not written at all (they once were,
  // with "Saved, but reopening failed"): the recovery record stays.
  EditingApp locked;
  const auto id = locked.session.open("s.pdf", dir / "s.pdf", engine::testing::encrypted_pdf(-4), "owner");
  ASSERT_TRUE(id);
  locked.tabs.emplace_back(*id, locked.session.get(*id)->info.pages, locked.view_defaults);
  locked.active = 0;
  ASSERT_TRUE(locked.apply_edit(Edit::RotatePages{{0}, 90})) << locked.status_text();
  locked.doc(0).editor->keys.permissions_password = "not the password";
  locked.recovery_keys[*id] = "record";
  EXPECT_FALSE(locked.save_doc_to(*id, (dir / "s.pdf").string()));
  EXPECT_TRUE(locked.status_text().starts_with("Couldn't save " + (dir / "s.pdf").string() +
                                               ": the edited document could not be reopened: "))
      << locked.status_text();
  EXPECT_FALSE(fs::exists(dir / "s.pdf"));
  EXPECT_TRUE(locked.forgotten.empty());
  EXPECT_EQ(locked.recovery_keys.count(*id), 1u);
  EXPECT_TRUE(locked.doc(0).modified);
}

TEST(Saving, APrivateFileStaysPrivateAndTheDocumentIsSaved) {
  TempDir dir;
  EditingApp app;
  const std::size_t tab = app.open_file(dir, "private.pdf");
  ASSERT_EQ(::chmod((dir / "private.pdf").c_str(), 0600), 0);
  app.recovery_keys[app.tabs[tab].doc_id] = "record";
  ASSERT_TRUE(app.apply_edit(Edit::RotatePages{{0}, 90}));
  ASSERT_TRUE(app.save_view(tab, false)) << app.status_text();
  struct stat st {};
  ASSERT_EQ(::stat((dir / "private.pdf").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_FALSE(app.doc(tab).modified);
  EXPECT_EQ(app.forgotten, std::vector<engine::DocId>{app.tabs[tab].doc_id});
  EXPECT_TRUE(app.recovery_keys.empty());
}

// Save on an unchanged document writes nothing and says so; Save As to
// another file still writes it.
TEST(Saving, AnUnchangedDocumentHasNothingToSave) {
  TempDir dir;
  EditingApp app;
  const std::size_t tab = app.open_file(dir, "same.pdf");
  const timespec old_times[2] = {{::time(nullptr) - 600, 0}, {::time(nullptr) - 600, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, (dir / "same.pdf").c_str(), old_times, 0), 0);
  const auto written_at = fs::last_write_time(dir / "same.pdf");
  ASSERT_TRUE(app.save_view(tab, false)) << app.status_text();
  EXPECT_EQ(app.status_text(), "No changes to save");
  EXPECT_EQ(fs::last_write_time(dir / "same.pdf"), written_at) << "the file was written again";

  EXPECT_TRUE(app.save_doc_to(app.tabs[tab].doc_id, (dir / "copy.pdf").string())) << app.status_text();
  EXPECT_EQ(app.status_text(), "Saved copy.pdf");
  EXPECT_TRUE(fs::exists(dir / "copy.pdf"));
}

// A save killed mid-write leaves its temporary file; the next opening of a
// document in that folder, and the next save into it, remove those whose
// writer is gone, and nothing else.
TEST(Saving, TemporaryFilesOfKilledSavesGoAtTheNextOpenOrSave) {
  TempDir dir;
  auto leave = [&](const std::string& name, bool old) {
    std::ofstream(dir / name) << "partial";
    const timespec times[2] = {{::time(nullptr) - (old ? 120 : 0), 0}, {::time(nullptr) - (old ? 120 : 0), 0}};
    ::utimensat(AT_FDCWD, (dir / name).c_str(), times, 0);
  };
  const std::string dead = ".paper.pdf.tavrel-00000000000000aa.tmp";
  const std::string young = ".paper.pdf.tavrel-00000000000000bb.tmp";
  const std::string live = ".paper.pdf.tavrel-00000000000000cc.tmp";
  leave(dead, true);
  leave(young, false);
  leave(live, true);
  // Another process that is still writing holds its file.
  platform::testing::HeldByAnotherProcess writer(dir / live);
  ASSERT_TRUE(writer.held());

  EditingApp app;
  const cos::SharedBuffer bytes = engine::testing::make_pdf(1);
  std::ofstream(dir / "paper.pdf", std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
  app.open_path((dir / "paper.pdf").string());
  ASSERT_EQ(app.tabs.size(), 1u) << app.status_text();
  const std::size_t tab = 0;
  EXPECT_FALSE(fs::exists(dir / dead));
  leave(dead, true);
  ASSERT_TRUE(app.apply_edit(Edit::RotatePages{{0}, 90}));
  ASSERT_TRUE(app.save_view(tab, false)) << app.status_text();
  EXPECT_FALSE(fs::exists(dir / dead));
  EXPECT_TRUE(fs::exists(dir / young));
  EXPECT_TRUE(fs::exists(dir / live));
}

// A save over the document's own mapped file: the replaced file is let go at
// once (its disk space with it), while the document and its undo steps still
// read their bytes, now from the saved file.
TEST(Saving, SavingOverAMappedFileLetsTheReplacedFileGo) {
  TempDir dir;
  EditingApp app;
  const fs::path path = dir / "mapped.pdf";
  const cos::SharedBuffer made = engine::testing::make_pdf(2);
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(made->data()), static_cast<std::streamsize>(made->size()));
  auto mapped = cos::map_file(path);
  ASSERT_TRUE(mapped);
  const std::size_t tab = app.open(*mapped, "mapped.pdf", path);
  mapped->reset();
  for (int save = 0; save < 2; ++save) {
    ASSERT_TRUE(app.apply_edit(Edit::RotatePages{{0}, 90}));
    ASSERT_TRUE(app.save_view(tab, false)) << app.status_text();
    EXPECT_EQ(cos::testing::replaced_file_held(path), 0) << "save " << save;
  }
  EXPECT_EQ(app.doc(tab).info.pages[0].rotation, 180);
  app.undo();
  app.undo();
  EXPECT_EQ(app.doc(tab).info.pages[0].rotation, 0);
  app.redo();
  EXPECT_EQ(app.doc(tab).info.pages[0].rotation, 90);
}

TEST(Saving, RevertGoesBackToTheFileAndDropsWhatWaits) {
  TempDir dir;
  EditingApp app;
  app.revert_active();
  EXPECT_FALSE(app.status);
  const std::size_t tab = app.open_file(dir, "a.pdf", 2);
  ASSERT_TRUE(app.apply_edit(Edit::RotatePages{{0}, 90}));
  ASSERT_TRUE(app.apply_edit(Edit::InsertBlankPage{2, 612, 792}));
  app.tabs[tab].queued_edits.push_back(Edit::DeletePages{{0}});
  app.tabs[tab].form_view->focus = forms_ui::Focus{"a", 0, "x", {}};
  app.revert_active();
  EXPECT_EQ(app.status_text(), "Reverted to the last saved version");
  EXPECT_FALSE(app.doc(tab).modified);
  EXPECT_EQ(app.doc(tab).info.pages[0].rotation, 0);
  EXPECT_EQ(app.tabs[tab].page_count, 2u);
  EXPECT_TRUE(app.tabs[tab].queued_edits.empty());
  EXPECT_FALSE(app.tabs[tab].form_view->focus);
  EXPECT_TRUE(app.process_pending_edits());
  EXPECT_EQ(app.doc(tab).page_count(), 2u) << "the queued deletion never ran";
}

// Quitting with documents of unsaved work, answered at the keyboard while
// the prompt is up.
struct QuitRun {
  TempDir dir;
  EditingApp app;
  ui::Harness h;

  explicit QuitRun(int changed) {
    start_quickly(h, app);
    for (int i = 0; i < changed; ++i) {
      app.open_file(dir, "d" + std::to_string(i) + ".pdf");
      if (!app.apply_edit(Edit::RotatePages{{0}, 90})) throw std::runtime_error("no edit");
    }
    h.request_close();
    h.frame(app);
  }
  ui::FrameOutput answer(ui::Key key, ui::Modifiers mods = {}) {
    h.key(key, mods);
    return h.frame(app);
  }
  static int closes(const ui::FrameOutput& out) {
    int n = 0;
    for (const ui::ViewportCommand& c : out.commands) n += std::holds_alternative<ui::viewport::Close>(c) ? 1 : 0;
    return n;
  }
};

TEST(Closing, QuitAsksForEachDocumentAndRemembersTheSession) {
  {
    SCOPED_TRACE("Don't save three times");
    QuitRun run(3);
    ASSERT_TRUE(run.app.pending_close);
    int closes = 0;
    for (int i = 0; i < 3; ++i) closes += QuitRun::closes(run.answer(ui::Key::D, {.alt = true}));
    EXPECT_TRUE(run.app.tabs.empty());
    EXPECT_TRUE(run.app.quitting);
    EXPECT_EQ(closes, 1) << "the window is asked to close once";
    ASSERT_TRUE(run.app.quit_session);
    ASSERT_EQ(run.app.quit_session->files.size(), 3u);
    EXPECT_EQ(run.app.quit_session->files[0].path, (run.dir / "d0.pdf").string());
    EXPECT_EQ(run.app.forgotten.size(), 3u) << "discarded changes are not offered for recovery";
  }
  {
    SCOPED_TRACE("Save, then Cancel");
    QuitRun run(2);
    run.answer(ui::Key::Enter);
    ASSERT_EQ(run.app.tabs.size(), 1u) << "the first was saved and closed";
    EXPECT_EQ(run.app.session.get(run.app.tabs[0].doc_id)->name, "d1.pdf");
    EXPECT_TRUE(run.app.pending_close) << "the second is asked about";
    EXPECT_TRUE(run.app.quit_session);
    run.answer(ui::Key::Escape);
    EXPECT_EQ(run.app.tabs.size(), 1u);
    EXPECT_FALSE(run.app.pending_close);
    EXPECT_FALSE(run.app.quit_session) << "the captured session is dropped";
    EXPECT_FALSE(run.app.quitting);
    engine::Session reread;
    const auto id = reread.open("d0", std::nullopt, cos::map_file((run.dir / "d0.pdf").string()).value(), std::nullopt);
    EXPECT_EQ(reread.get(*id)->info.pages[0].rotation, 90);
  }
}

TEST(Closing, SaveOnANeverSavedDocumentWithThePickerCancelledClosesNothing) {
  EditingApp app;
  ui::Harness h;
  start_quickly(h, app);
  app.open(engine::testing::make_pdf(), "Untitled");
  ASSERT_TRUE(app.apply_edit(Edit::RotatePages{{0}, 90}));
  app.request_close_tab(0);
  ASSERT_TRUE(app.pending_close);
  h.key(ui::Key::Enter);
  h.frame(app);
  h.frame(app);
  EXPECT_EQ(app.asked.size(), 1u);
  EXPECT_EQ(app.tabs.size(), 1u);
  EXPECT_FALSE(app.pending_close);
  EXPECT_FALSE(app.status);

  // With a place chosen, the save goes there and the tab closes.
  TempDir dir;
  app.answers.push_back({dir / "kept.pdf"});
  app.request_close_tab(0);
  h.key(ui::Key::Enter);
  h.frame(app);
  h.frame(app);
  EXPECT_TRUE(app.tabs.empty());
  EXPECT_TRUE(fs::exists(dir / "kept.pdf"));
}

TEST(Closing, CloseAllAsksOnlyAboutUnsavedWork) {
  TempDir dir;
  EditingApp app;
  for (int i = 0; i < 3; ++i) app.open_file(dir, std::to_string(i) + ".pdf");
  app.active = 2;
  app.close_all();
  EXPECT_TRUE(app.tabs.empty());
  EXPECT_FALSE(app.active);
  EXPECT_FALSE(app.pending_close);

  for (int i = 0; i < 3; ++i) app.open_file(dir, std::to_string(i) + ".pdf");
  app.active = 1;
  ASSERT_TRUE(app.apply_edit(Edit::RotatePages{{0}, 90}));
  app.close_all();
  ASSERT_EQ(app.tabs.size(), 1u);
  EXPECT_EQ(app.active, 0u);
  EXPECT_TRUE(app.pending_close && std::holds_alternative<pending_close::AllTabs>(*app.pending_close));
  app.resolve_close(CloseChoice::DontSave);
  EXPECT_TRUE(app.tabs.empty());
  EXPECT_FALSE(app.pending_close);
  EXPECT_FALSE(app.quitting) << "closing all tabs leaves the window open";
}

TEST(Closing, TabsCloseAroundTheActiveOne) {
  TempDir dir;
  EditingApp app;
  for (int i = 0; i < 4; ++i) app.open_file(dir, std::to_string(i) + ".pdf");
  app.active = 2;
  app.request_close_tab(0);
  EXPECT_EQ(app.active, 1u) << "the active document stays active";
  EXPECT_EQ(app.doc(*app.active).name, "2.pdf");
  app.request_close_tab(1);
  EXPECT_EQ(app.active, 1u) << "its place goes to the next tab";
  EXPECT_EQ(app.doc(*app.active).name, "3.pdf");
  app.request_close_tab(1);
  EXPECT_EQ(app.active, 0u) << "or the last one";
  EXPECT_EQ(app.session.documents().size(), 1u);
}

// --- Files of the shared corpus ---

const auto run = testing::peer_output;

// The value of a line of pdfinfo's report, without the blanks around it.
std::string pdfinfo_value(const std::string& report, std::string_view key) {
  const std::size_t at = report.find(std::string("\n").append(key));
  const std::size_t start = at == std::string::npos ? (report.starts_with(key) ? 0 : std::string::npos) : at + 1;
  if (start == std::string::npos) return {};
  std::string value = report.substr(start + key.size(), report.find('\n', start) - start - key.size());
  return std::string(platform::trim_white_space(value));
}

TEST(SavingCorpus, ARotatedCopyIsAnUpdateOfTheOldBytes) {
  const fs::path source = fs::path(TAVREL_CORPUS_DIR) / "qpdf" / "page-labels-and-outlines.pdf";
  if (!fs::exists(source)) GTEST_SKIP() << "no corpus";
  TempDir dir;
  const fs::path copy = dir / "copy.pdf";
  fs::copy_file(source, copy);
  fs::permissions(copy, fs::perms::owner_read | fs::perms::owner_write);
  const auto size = fs::file_size(copy);

  EditingApp app;
  const std::size_t tab = app.open(cos::map_file(copy.string()).value(), "copy.pdf", copy);
  const std::size_t pages = app.doc(tab).page_count();
  ASSERT_TRUE(app.apply_edit(Edit::RotatePages{{0}, 90}));
  ASSERT_TRUE(app.save_view(tab, false)) << app.status_text();
  EXPECT_EQ(app.status_text(), "Saved copy.pdf");

  EXPECT_NE(run({"/usr/bin/cmp", "-n", std::to_string(size), source.string(), copy.string()}), "failed")
      << "the file begins with the old bytes";
  EXPECT_GT(fs::file_size(copy), size);
  EXPECT_NE(run({"/usr/bin/qpdf", "--check", copy.string()}), "failed");
  const std::string info = run({"/usr/bin/pdfinfo", "-f", "1", "-l", "1", copy.string()});
  EXPECT_EQ(pdfinfo_value(info, "Pages:"), std::to_string(pages)) << info;
  EXPECT_EQ(pdfinfo_value(info, "Page    1 rot:"), "90") << info;
}

}  // namespace
}  // namespace tavrel::desktop
