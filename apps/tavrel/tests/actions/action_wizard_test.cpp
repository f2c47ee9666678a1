// The Action Wizard: the saved actions' stored form, the list and editor
// rules, and a batch run over files into a folder.
#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "actions/batch.h"
#include "actions/wizard.h"
#include "actions/wizard_state.h"
#include "engine_fixture.h"
#include "recording_app.h"
#include "test_files.h"

namespace tavrel::desktop {
namespace {

namespace fs = std::filesystem;
using engine::actions::Action;
using engine::actions::Step;
using engine::actions::StepKind;
using namespace actions_ui;

// Names keep list order and duplicates, so comparing the result with a vector checks order and
// count as well as content.
std::vector<std::string> names(const Actions& list) {
  std::vector<std::string> out;
  for (const Action& a : list) out.push_back(a.name);
  return out;
}

// The order matters: `all_actions` lists these five first and the saved actions after them, and
// the first name is the one a selection falls back to.
const std::vector<std::string> kBuiltIn = {"Prepare for Distribution", "Optimize Scanned Documents", "Add Page Numbers",
                                           "Mark as Confidential", "Sanitize Documents"};

TEST(ActionStoredForm, WhatTheSettingsHoldBecomesTheSavedList) {
  struct Case {
    std::string stored;  // the value of "actions"; empty: no key
    // What `app->actions` must hold after `restore`; the same names must also follow the built-in
    // ones in the joined list.
    std::vector<Action> saved;
  };
  // Damage costs only the part it touches. An action without a string name or without steps is
  // dropped, and its neighbours stay. In "W" the four stored steps become three: the missing text
  // and the number 3 read as empty, Sanitize loses its "dropped", and the step written as an
  // object is skipped. A saved action may carry a built-in name and is then listed twice.
  const Case cases[] = {
      {"", {}},
      {"{}", {}},
      {"null", {}},
      {"7", {}},
      {R"([{"name":"Mine","steps":[["bogus","x"],["sanitize"]]}])", {{"Mine", "", {{StepKind::Sanitize, ""}}}}},
      {R"([{"name":"NoSteps"},{"steps":[]},{"name":5,"steps":[]},{"name":"Kept","description":"d","steps":[]}])",
       {{"Kept", "d", {}}}},
      {R"([{"name":"W","steps":[["add_watermark"],["set_title",3],["sanitize","dropped"],{"id":"sanitize"}]}])",
       {{"W", "", {{StepKind::AddWatermark, ""}, {StepKind::SetTitle, ""}, {StepKind::Sanitize, ""}}}}},
      {R"([{"name":"Sanitize Documents","steps":[["flatten_fields",""]]}])",
       {{"Sanitize Documents", "", {{StepKind::FlattenFields, ""}}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    const auto app = std::make_unique<TavrelApp>(platform::DesktopTheme());
    // The stored value is spliced in as raw JSON, so each row must be valid JSON by itself.
    // `restore` has to succeed even when "actions" is null or a number; a bad list does not fail
    // the rest of the settings.
    ASSERT_TRUE(app->restore(c.stored.empty() ? "{}" : R"({"actions":)" + c.stored + "}"));
    EXPECT_EQ(app->actions, c.saved);
    std::vector<std::string> listed = kBuiltIn;
    for (const Action& a : c.saved) listed.push_back(a.name);
    EXPECT_EQ(names(all_actions(app->actions)), listed);
  }
}

TEST(ActionStoredForm, ASavedActionReadsBackAsWritten) {
  const auto app = std::make_unique<TavrelApp>(platform::DesktopTheme());
  app->actions = {{"Tidy", "Flatten, then mark", {{StepKind::AddWatermark, "Draft"}, {StepKind::FlattenComments, ""}}}};
  const std::string text = app->persist();
  // The search is for one exact run of text, so it also fixes the key order (description, name,
  // steps) and the form of a step: a pair of id and text, written in full even when the text is
  // empty.
  EXPECT_NE(text.find(R"("actions":[{"description":"Flatten, then mark","name":"Tidy",)"
                      R"("steps":[["add_watermark","Draft"],["flatten_comments",""]]}])"),
            std::string::npos)
      << text;
  // A second, fresh app makes sure the actions compared below came from the text and not from
  // memory.
  const auto again = std::make_unique<TavrelApp>(platform::DesktopTheme());
  ASSERT_TRUE(again->restore(text));
  EXPECT_EQ(again->actions, app->actions);
}

TEST(ActionWizardRules, SelectionAndDeletion) {
  ActionWizardState wizard;
  Actions saved = {{"Mine", "", {{StepKind::Sanitize, ""}}}, {"Add Page Numbers", "", {{StepKind::Sanitize, ""}}}};
  // No selection has been made yet, so the repair picks the first entry of the joined list, which
  // is a built-in action.
  repair_selection(wizard, all_actions(saved));
  EXPECT_EQ(wizard.selected, "Prepare for Distribution");
  // A built-in action has no place in the saved list, so the index is empty and there is nothing
  // to edit or delete.
  EXPECT_FALSE(saved_index(wizard, saved));
  // A saved action of a built-in name: the saved one is the one edited.
  wizard.selected = "Add Page Numbers";
  // The index counts within `saved` and not within the joined list: the name is the second of the
  // two saved actions, hence 1, although the built-in of that name is listed earlier.
  EXPECT_EQ(saved_index(wizard, saved), 1u);
  wizard.selected = "Mine";
  delete_selected(wizard, saved);
  EXPECT_EQ(names(saved), std::vector<std::string>{"Add Page Numbers"});
  // "Mine" is no longer in the list, so the repair has to land on the first entry again instead of
  // keeping a name that matches nothing.
  repair_selection(wizard, all_actions(saved));
  EXPECT_EQ(wizard.selected, "Prepare for Distribution");
  // With an empty list there is nothing to fall back to, and the selection must end up empty, not
  // keep its old name.
  repair_selection(wizard, {});
  EXPECT_FALSE(wizard.selected);
}

TEST(ActionWizardRules, TheEditorsVerdictAndWhereASaveGoes) {
  const Step sanitize{StepKind::Sanitize, ""};
  const Actions saved = {{"First", "", {sanitize}}, {"Second", "", {sanitize}}};
  struct Case {
    // The saved name the draft was opened from, or nothing for a new action. It decides whether a
    // save replaces an entry or appends one.
    std::optional<std::string> old_name;
    std::string name;
    std::vector<Step> steps;
    bool taken;
    bool can_save;
    std::vector<std::string> after;  // the saved names after Save
    std::string selected = {};       // and the selection
  };
  // Names are compared after trimming and with regard to case: " Second " clashes with "Second",
  // while "second" is free. A draft may keep its own old name. A rename stays at its old position,
  // and a draft whose old name has left the list ("Gone") is appended. A draft without steps or
  // with a blank name cannot be saved, though its name does not count as taken.
  const Case cases[] = {
      {std::nullopt, "Sanitize Documents", {sanitize}, true, false, {}},
      {std::nullopt, "Second", {sanitize}, true, false, {}},
      {"First", " Second ", {sanitize}, true, false, {}},
      {std::nullopt, "second", {sanitize}, false, true, {"First", "Second", "second"}, "second"},
      {"First", "  First  ", {sanitize}, false, true, {"First", "Second"}, "First"},
      {"First", "Renamed", {sanitize}, false, true, {"Renamed", "Second"}, "Renamed"},
      {"Gone", "Gone", {sanitize}, false, true, {"First", "Second", "Gone"}, "Gone"},
      {std::nullopt, "Named", {}, false, false, {}},
      {std::nullopt, "   ", {sanitize}, false, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ActionWizardState wizard;
    // The draft is a pair: the old name, then the action as typed. Spaces are left in, because
    // trimming is part of what is tested.
    wizard.edit.emplace(c.old_name, Action{c.name, "d", c.steps});
    const DraftCheck verdict = check_draft(wizard, saved);
    EXPECT_EQ(verdict.taken, c.taken);
    EXPECT_EQ(verdict.can_save, c.can_save);
    // Rows that must not save leave `after` and `selected` empty, so the checks below have no
    // meaning for them.
    if (!verdict.can_save) continue;
    // Each row saves into its own copy; `saved` stays as First and Second for the next row.
    Actions after = saved;
    save_draft(wizard, after);
    EXPECT_EQ(names(after), c.after);
    // Saving also closes the editor and selects the action under its trimmed name, as "  First  "
    // becoming "First" shows.
    EXPECT_FALSE(wizard.edit);
    EXPECT_EQ(wizard.selected, c.selected);
  }
}

TEST(ActionWizardRules, StepLinesShowATextOnlyWhenThereIsOne) {
  // The index counts from zero and the line from one, so index 0 gives "1.". The placeholders in
  // the footer text are shown as typed.
  EXPECT_EQ(step_line(0, {StepKind::AddFooter, "Page <<1>> of <<n>>"}), "1. Add footer: Page <<1>> of <<n>>");
  EXPECT_EQ(step_line(2, {StepKind::AddWatermark, ""}), "3. Add watermark");
  // Sanitize takes no text, so one that is present anyway is left out of the line.
  EXPECT_EQ(step_line(1, {StepKind::Sanitize, "ignored"}), "2. Sanitize document");
}

cos::SharedBuffer text_bytes(std::string_view text) {
  return std::make_shared<const cos::Buffer>(text.begin(), text.end());
}

// A file that cannot be opened reads as an empty string, so comparing with a text that isn't empty
// also proves the file exists.
std::string read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST(ActionBatch, TheSummaryCountsOnlyWrittenFilesAndNamesEachFailure) {
  testing::TempDir dir;
  std::ofstream(dir / "report.pdf") << "old";
  std::ofstream(dir / "report (2).pdf") << "older";
  RunProgress progress;
  std::vector<std::size_t> seen;
  // Stands in for the engine: notes how many files were finished when each one starts, fails for
  // b.pdf and returns recognisable bytes for the others. It takes the progress lock itself, so
  // `run_batch` must not hold that lock while calling it.
  const FileRun run = [&](const InputFile& file) -> std::expected<cos::SharedBuffer, std::string> {
    {
      const std::lock_guard lock(progress.mutex);
      seen.push_back(progress.done);
    }
    if (file.name == "b.pdf") return std::unexpected(std::string("the document is protected by a password"));
    // A name taken while the file is being made is passed over too.
    if (file.name == "report.pdf") std::ofstream(dir / "report (3).pdf") << "raced";
    return text_bytes("new " + file.name);
  };
  // The two failures differ: b.pdf fails while it is being made, while the empty name is made
  // without trouble and fails only when the result is to be written. That is why the message has
  // nothing before its last colon.
  const std::vector<InputFile> files = {{"report.pdf", nullptr}, {"b.pdf", nullptr}, {"", nullptr}, {"c.pdf", nullptr}};
  run_batch(progress, "Add Page Numbers", files, dir.path, run);
  // The count goes up for failed files too: b.pdf fails, yet the third file sees 2. The "2 files
  // done" in the summary is a separate count of written results.
  EXPECT_EQ(seen, (std::vector<std::size_t>{0, 1, 2, 3}));
  EXPECT_EQ(progress.message,
            "Add Page Numbers: 2 files done; failed: b.pdf: the document is protected by a "
            "password; : invalid input parameter");
  EXPECT_EQ(read(dir / "report.pdf"), "old");
  EXPECT_EQ(read(dir / "report (2).pdf"), "older");
  EXPECT_EQ(read(dir / "report (3).pdf"), "raced");
  // The first run of the callback creates "report (3).pdf" after the batch has begun, so a name
  // picked in advance would have hit it. The free name is looked for when the bytes are written,
  // which leads to 4.
  EXPECT_EQ(read(dir / "report (4).pdf"), "new report.pdf");
  EXPECT_EQ(read(dir / "c.pdf"), "new c.pdf");

  RunProgress one;
  run_batch(one, "A", {{"c.pdf", nullptr}}, dir.path, run);
  EXPECT_EQ(one.message, "A: 1 file done");
  RunProgress none;
  // Failures are not merged by name: the same file given twice is reported twice. Zero takes the
  // plural, as only one file is "1 file".
  run_batch(none, "A", {{"b.pdf", nullptr}, {"b.pdf", nullptr}}, dir.path, run);
  EXPECT_EQ(none.message,
            "A: 0 files done; failed: b.pdf: the document is protected by a password; b.pdf: the "
            "document is protected by a password");
}

TEST(ActionBatch, OutputNamesNeverReplaceAnything) {
  testing::TempDir dir;
  for (const std::string name : {"archive.tar.gz", "notes", ".hidden"}) std::ofstream(dir / name) << "x";
  // A folder occupies a name just as a file does, so the result beside it gets a number.
  fs::create_directory(dir / "folder.pdf");
  const auto bytes = text_bytes("y");
  // The number goes before the last extension only: "archive.tar.gz" gives "archive.tar (2).gz". A
  // name without an extension gets it at the end, and the leading dot of ".hidden" does not start
  // an extension.
  EXPECT_EQ(write_result(dir.path, "archive.tar.gz", bytes), dir / "archive.tar (2).gz");
  EXPECT_EQ(write_result(dir.path, "notes", bytes), dir / "notes (2)");
  EXPECT_EQ(write_result(dir.path, ".hidden", bytes), dir / ".hidden (2)");
  EXPECT_EQ(write_result(dir.path, "folder.pdf", bytes), dir / "folder (2).pdf");
  // ".." names no file inside the folder, so it comes back as an error instead of a path.
  EXPECT_EQ(write_result(dir.path, "..", bytes), std::unexpected(std::string("invalid input parameter")));
}

// The progress text while a worker runs, and its summary once it ends.
TEST(ActionBatch, ProgressThenTheSummaryClearsTheRecord) {
  Batch batch;
  ui::widgets::StatusRecord status;
  std::function<void()> worker;
  // Keeps the worker's body instead of running it and reports success, so the test can look at the
  // state between the start and the end of the run.
  const Spawn later = [&](std::string name, std::function<void()> body) -> std::expected<void, platform::Error> {
    EXPECT_EQ(name, "tavrel-action");
    worker = std::move(body);
    return {};
  };
  std::vector<std::string> texts;
  // Polls from inside the work, so each text recorded belongs to the file being made at that
  // moment. Every file fails, so no result is ever written to "/nowhere".
  const FileRun run = [&](const InputFile&) -> std::expected<cos::SharedBuffer, std::string> {
    poll_batch(batch, status, nullptr);
    texts.push_back(status.status.value_or(""));
    return std::unexpected(std::string("no"));
  };
  start_batch(batch, status, "A", {{"a.pdf", nullptr}, {"b.pdf", nullptr}, {"c.pdf", nullptr}}, "/nowhere", run,
              ui::i18n::english(), later);
  ASSERT_TRUE(batch.run);
  EXPECT_EQ(status.status, "Running action… file 1 of 3");
  // A second start while one is recorded changes only the status text. The first run keeps its
  // place, which is why the final summary begins with "A:".
  start_batch(batch, status, "B", {{"d.pdf", nullptr}}, "/nowhere", run, ui::i18n::english(), later);
  EXPECT_EQ(status.status, "An action is already running");
  // Runs the stored body on this thread; the first poll inside it replaces the "already running"
  // text with the progress again.
  worker();
  EXPECT_EQ(texts, (std::vector<std::string>{"Running action… file 1 of 3", "Running action… file 2 of 3",
                                             "Running action… file 3 of 3"}));
  // The end of the worker does not clear the record by itself. The next poll does, and it moves
  // the summary into the status.
  ASSERT_TRUE(batch.run);
  poll_batch(batch, status, nullptr);
  EXPECT_FALSE(batch.run);
  EXPECT_EQ(status.status, "A: 0 files done; failed: a.pdf: no; b.pdf: no; c.pdf: no");
}

TEST(ActionBatch, AWorkerThatCannotStartOrThrowsLeavesNothingRunning) {
  ui::widgets::StatusRecord status;
  Batch refused;
  // The file callback may be null here because the spawn fails before any file is handled. The
  // record must be cleared again, or later starts would be refused as already running.
  start_batch(
      refused, status, "A", {{"a.pdf", nullptr}}, "/nowhere", nullptr, ui::i18n::english(),
      [](std::string, std::function<void()>) -> std::expected<void, platform::Error> {
        return std::unexpected(platform::Error(platform::Error::Kind::Thread, "Resource temporarily unavailable"));
      });
  EXPECT_FALSE(refused.run);
  EXPECT_EQ(status.status, "Couldn't start the action: Resource temporarily unavailable");

  Batch thrown;
  const FileRun run = [](const InputFile&) -> std::expected<cos::SharedBuffer, std::string> {
    throw std::runtime_error("out of memory");
  };
  // The body runs inside the spawn call, so the work has ended before `start_batch` returns. The
  // exception has to be caught within the body; otherwise it would come out of `start_batch` and
  // end the test.
  start_batch(thrown, status, "A", {{"a.pdf", nullptr}}, "/nowhere", run, ui::i18n::english(),
              [](std::string, std::function<void()> body) -> std::expected<void, platform::Error> {
                body();
                return {};
              });
  poll_batch(thrown, status, nullptr);
  EXPECT_FALSE(thrown.run);
  EXPECT_EQ(status.status, "A: stopped: out of memory");
}

// The whole path on the real engine and a real worker: Start in the wizard,
// the files and the folder asked for, the results beside the old ones.
TEST(ActionBatch, StartRunsTheSelectedActionOverThePickedFiles) {
  testing::TempDir dir;
  const auto write = [&](const std::string& name, const cos::SharedBuffer& bytes) {
    std::ofstream(dir / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
  };
  write("a.pdf", engine::testing::make_pdf(1));
  write("b.pdf", engine::testing::make_pdf(2));
  write("c.pdf", engine::testing::encrypted_pdf(-4));
  const std::string old_a = read(dir / "a.pdf");
  testing::AppFrames<testing::RecordingApp> f;
  // Answers are taken in the order of the questions: first the three files, then the folder, which
  // is the one the inputs lie in.
  std::deque<Paths> answers{{dir / "a.pdf", dir / "b.pdf", dir / "c.pdf"}, {dir.path}};
  std::vector<Ask> asked;
  testing::answer_at_once(f.app.pickers, answers, asked);
  f.app.action_wizard->selected = "Add Page Numbers";
  f.app.dialog = Dialog{Dialog::Kind::ActionWizard};
  f.frames();
  const ui::AccessNode* row = testing::widget(f.h, "Add Page Numbers", ui::Role::ListItem);
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->selected, true);
  ASSERT_NE(f.node("1. Add footer: Page <<1>> of <<n>>"), nullptr);
  f.act("Start", ui::AccessAction::Click, {}, 3);
  EXPECT_FALSE(f.app.dialog);
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0].kind, AskKind::OpenMany);
  EXPECT_EQ(asked[0].title, "Files for Add Page Numbers");
  EXPECT_EQ(asked[1].kind, AskKind::Folder);
  EXPECT_EQ(asked[1].title, "Choose a folder for the results");
  // The worker is a real thread, and only a frame can bring its summary into the status. The loop
  // sleeps at most 600 times 20 ms, or 12 seconds; the progress text does not start with the
  // action's name and so does not end it early.
  for (int i = 0; i < 600 && !f.app.status.value_or("").starts_with("Add Page Numbers:"); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    f.frames(1);
  }
  EXPECT_EQ(f.app.status, "Add Page Numbers: 2 files done; failed: c.pdf: the document is protected by a password");
  // Results go into the folder of the inputs, so the names are taken: a.pdf keeps its bytes and
  // the new file is "a (2).pdf". The encrypted file leaves no output at all.
  EXPECT_EQ(read(dir / "a.pdf"), old_a);
  EXPECT_TRUE(read(dir / "a (2).pdf").starts_with("%PDF"));
  EXPECT_TRUE(fs::exists(dir / "b (2).pdf"));
  EXPECT_FALSE(fs::exists(dir / "c (2).pdf"));
}

TEST(ActionBatch, AnUnreadableInputStartsNothing) {
  testing::AppFrames<testing::RecordingApp> f;
  std::deque<Paths> answers{{"/nonexistent/gone.pdf"}};
  std::vector<Ask> asked;
  testing::answer_at_once(f.app.pickers, answers, asked);
  start_action(f.app.room(), engine::actions::builtin()[0]);
  f.frames();
  // There was an answer for the files only. The read failure ends the action before a folder is
  // asked for, and the message gives the file name without its path.
  EXPECT_EQ(asked.size(), 1u);
  EXPECT_EQ(f.app.status, "Couldn't read gone.pdf: No such file or directory (os error 2)");
}

}  // namespace
}  // namespace tavrel::desktop

namespace tavrel::desktop {
namespace {

// The body on the harness: the editor's refusal of a taken name, a saved
// action in the list, the step choice kept for the next opening, and Start
// closing the wizard though the file dialog cannot be shown.
TEST(ActionWizardBody, EditSaveAndStart) {
  testing::AppFrames<testing::RecordingApp> f;
  f.app.dialog = Dialog{Dialog::Kind::ActionWizard};
  f.frames();
  f.act("New Action…", ui::AccessAction::Click, {}, 2);
  ASSERT_NE(f.node("New Action"), nullptr);
  EXPECT_NE(f.node("Add the steps this action runs, in order."), nullptr);
  const ui::AccessNode* name = testing::widget(f.h, "Action name:", ui::Role::TextInput);
  ASSERT_NE(name, nullptr);
  // Typed text goes to the focused widget, so the field is focused first and given two frames to
  // take the focus before `type`.
  f.h.access_request(ui::Id{name->id}, ui::AccessAction::Focus);
  f.frames(2);
  f.h.type("Sanitize Documents");
  f.frames(2);
  EXPECT_EQ(f.app.action_wizard->edit->second.name, "Sanitize Documents");
  EXPECT_NE(f.node("An action with this name already exists."), nullptr);
  ASSERT_NE(f.node("Save"), nullptr);
  EXPECT_TRUE(f.node("Save")->disabled);

  // Sets the choice directly instead of going through the combo box; the line "1. Add watermark"
  // below shows which step it selects.
  f.app.action_wizard->step_choice = 6;
  f.act("Add Step", ui::AccessAction::Click, {}, 2);
  EXPECT_NE(f.node("1. Add watermark"), nullptr);
  // Changes the draft behind the text field. The spaces must not block Save and must be gone from
  // the saved action, which is named "Mine".
  f.app.action_wizard->edit->second.name = "  Mine ";
  f.frames(2);
  EXPECT_EQ(f.node("An action with this name already exists."), nullptr);
  EXPECT_FALSE(f.node("Save")->disabled);
  f.act("Save", ui::AccessAction::Click, {}, 2);
  ASSERT_EQ(f.app.actions.size(), 1u);
  EXPECT_EQ(f.app.actions[0], (Action{"Mine", "", {{StepKind::AddWatermark, ""}}}));
  const ui::AccessNode* row = testing::widget(f.h, "Mine", ui::Role::ListItem);
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->selected, true);
  EXPECT_NE(f.node("1. Add watermark"), nullptr) << "an empty text shows no detail";
  EXPECT_NE(f.node("Edit…"), nullptr);

  f.act("New Action…", ui::AccessAction::Click, {}, 2);
  const ui::AccessNode* choice = testing::widget(f.h, "Add Step", ui::Role::ComboBox);
  ASSERT_NE(choice, nullptr);
  // The choice made in the earlier, saved draft is still there when a new editor opens.
  EXPECT_EQ(choice->value, "Add watermark");
  f.act("Cancel", ui::AccessAction::Click, {}, 2);

  // A picker that cannot start returns false. Start has closed the wizard by then, so the status
  // is where the failure shows.
  f.app.pickers.start = [](std::function<void()>) { return false; };
  f.act("Start", ui::AccessAction::Click, {}, 2);
  EXPECT_FALSE(f.app.dialog);
  EXPECT_EQ(f.app.status, "Couldn't show the file picker. Please try again.");
}

}  // namespace
}  // namespace tavrel::desktop
