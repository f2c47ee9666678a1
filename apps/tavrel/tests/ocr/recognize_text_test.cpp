// Recognizing text: the Recognize Text dialog, the document job with a fake
// recogniser, and the batch that writes searchable copies into a folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "actions/batch.h"
#include "content_pages.h"
#include "dialogs/result_apply.h"
#include "engine/ocr_files.h"
#include "ocr/ocr_state.h"
#include "platform/files.h"
#include "recording_app.h"

namespace tavrel::desktop {
namespace {

namespace fs = std::filesystem;
using ocr_ui::OcrPages;
using ocr_ui::OcrState;

// `pages` Letter pages; those listed in `texted` show the word "Printed".
cos::SharedBuffer pages_pdf(int pages, const std::vector<int>& texted = {}) {
  // Each string is one page's content stream, and an empty one gives a blank page for the
  // recogniser to work on. So pages_pdf(3, {0, 2}) makes "Printed", blank, "Printed".
  std::vector<std::string> contents;
  for (int i = 0; i < pages; ++i)
    contents.push_back(std::ranges::find(texted, i) != texted.end() ? "BT /F1 24 Tf 72 700 Td (Printed) Tj ET" : "");
  return engine::testing::content_pages(contents);
}

// A recogniser that finds `words` words on every page, or fails with `error`.
ocr_ui::Engine fake_engine(std::size_t words, std::optional<std::string> error = std::nullopt) {
  // The outer callable stands for loading the engine, the inner one for reading one image. `error`
  // sits in the inner one, so loading succeeds and each page fails; a test of a failed load
  // supplies its own outer lambda. Both capture by value, because they outlive this call.
  return [words, error]() -> std::expected<engine::RecognizeImage, std::string> {
    return [words, error](std::span<const std::uint8_t>, std::uint32_t, std::uint32_t,
                          float) -> std::expected<std::vector<ocr::Line>, ocr::OcrError> {
      if (error) return std::unexpected(ocr::OcrError::recognize(*error));
      ocr::Line line;
      // Words stand side by side without touching: w0 runs from 0 to 8, w1 from 10 to 18, and all
      // of them from 10 to 20 on the other axis.
      for (std::size_t i = 0; i < words; ++i)
        line.words.push_back({"w" + std::to_string(i), 10.0f * i, 10, 10.0f * i + 8, 20});
      // No words means no lines at all, rather than one line with nothing in it.
      if (line.words.empty()) return std::vector<ocr::Line>{};
      return std::vector<ocr::Line>{line};
    };
  };
}

// Workers are held and run when the test says so (or at once).
struct Workers {
  // Bodies wait here in the order they were started, so a test can also pick one by its index and
  // run the jobs out of order.
  std::vector<std::function<void()>> held;
  // One entry per accepted start, kept after the body has run, so the size counts how many workers
  // were started over the whole test.
  std::vector<std::string> names;
  bool at_once = false;
  bool refuse = false;

  // The returned callable keeps a pointer to this object, so the Workers must stay in place for as
  // long as the state may spawn.
  ocr_ui::Spawn spawn() {
    return [this](std::string name, std::function<void()> body) -> std::expected<void, platform::Error> {
      // The refusal comes before the name is recorded: the body is dropped without running and
      // `names` stays as it was, which the tests rely on when they count starts.
      if (refuse) return std::unexpected(platform::Error(platform::Error::Kind::Thread, "no threads left"));
      names.push_back(name);
      if (at_once) {
        // The body finishes inside the spawn call, before the code that asked for the worker goes
        // on.
        body();
      } else {
        held.push_back(std::move(body));
      }
      return {};
    };
  }
  void run_all() {
    // The list is emptied before the loop, so a body that starts another worker appends to a fresh
    // list and does not disturb the iteration. That new body waits for the next run_all.
    for (auto& body : std::exchange(held, {})) body();
  }
};

// The hooks set in the constructor capture this fixture and its workers, so it is built in place
// in each test and not moved.
struct Fixture {
  ui::Harness h;
  testing::RecordingApp app;
  Workers workers;
  // A test pushes the picker's answer before the step that asks, and reads the request itself from
  // `asked` afterwards. An empty list of paths plays a cancelled picker.
  std::deque<Paths> answers;
  std::vector<Ask> asked;
  // Counts the calls of find_models, so a test can tell a fresh lookup from a remembered one.
  // Changing `models` shows up in the dialog after the next lookup.
  int lookups = 0;
  bool models = true;

  Fixture() {
    testing::answer_at_once(app.pickers, answers, asked);
    OcrState& s = state();
    s.engine = fake_engine(1);
    s.spawn = workers.spawn();
    s.find_models = [this] {
      ++lookups;
      return models;
    };
    // At 72 dpi a Letter page is 612 by 792 pixels; at the default of 300 it would be 2550 by
    // 3300, which is wasted work for a fake recogniser.
    s.dpi = 72;
  }
  OcrState& state() { return app.room().state<OcrState>(); }
  void start() { ocr_ui::start_ocr(app.room()); }
  // Finished work reaches the status line through this call, so the tests run the held bodies
  // first, then poll, then read the summary.
  void poll() { ocr_ui::poll_ocr(app.room(), nullptr); }
  std::string status() const { return app.status.value_or(""); }
};

TEST(RecognizeTextDialog, RangeModelsAndButton) {
  Fixture f;
  testing::start_quickly(f.h, f.app);
  testing::open_tab(f.app, "three.pdf", engine::testing::make_pdf(3));
  struct Case {
    std::size_t from, to, shown_from, shown_to;
  };
  // The file has three pages and the fields count from 1. 5-7 lies wholly past the end and becomes
  // 3-3, 0-0 is lifted to 1-1, and 2-9 loses just its end and becomes 2-3.
  for (const Case c : {Case{5, 7, 3, 3}, Case{0, 0, 1, 1}, Case{2, 9, 2, 3}}) {
    f.state().from = c.from;
    f.state().to = c.to;
    f.app.dialog = Dialog{Dialog::Kind::RecognizeText};
    // Drawing the dialog is what corrects the range, so the state holds the raw numbers until this
    // frame.
    f.h.frame(f.app);
    EXPECT_EQ(f.state().from, c.shown_from) << c.from << "-" << c.to;
    EXPECT_EQ(f.state().to, c.shown_to) << c.from << "-" << c.to;
  }
  // The models were looked up once while the dialog stayed open.
  EXPECT_EQ(f.lookups, 1);
  const ui::AccessNode* button = testing::widget(f.h, "Recognize text", ui::Role::Button);
  ASSERT_NE(button, nullptr);
  EXPECT_FALSE(button->disabled);

  // Closed and reopened without the models: the install text, the button
  // disabled, and the models looked up again.
  f.app.dialog.reset();
  // This frame without a dialog is what makes the close count. The loop above set the dialog anew
  // three times with none in between, and that was one opening with one lookup.
  f.h.frame(f.app);
  f.models = false;
  f.app.dialog = Dialog{Dialog::Kind::RecognizeText};
  // The second frame shows that a failed lookup is remembered too: the count goes from 1 to 2, not
  // to 3.
  f.h.frame(f.app);
  f.h.frame(f.app);
  EXPECT_EQ(f.lookups, 2);
  button = testing::widget(f.h, "Recognize text", ui::Role::Button);
  ASSERT_NE(button, nullptr);
  EXPECT_TRUE(button->disabled);
  EXPECT_NE(f.h.node("From"), nullptr);
  EXPECT_NE(f.h.node("to"), nullptr);
}

TEST(RecognizeTextDialog, PagesOfTheJob) {
  OcrState s;
  s.from = 2;
  s.to = 4;
  struct Case {
    OcrPages pages;
    std::vector<std::size_t> want;
  };
  // The fields count from 1 and the job from 0, so 2-4 becomes 1, 2, 3. The current page is passed
  // in as an index already and stays 4. All gives an empty list, which the job takes as the whole
  // document.
  for (const Case& c : {Case{OcrPages::Range, {1, 2, 3}}, Case{OcrPages::Current, {4}}, Case{OcrPages::All, {}}}) {
    s.pages = c.pages;
    EXPECT_EQ(ocr_ui::job_pages(s, 4), c.want);
  }
  EXPECT_EQ(ocr_ui::settings_of(s).dpi, 300.0f);
  EXPECT_TRUE(ocr_ui::settings_of(s).skip_text_pages);
}

TEST(RecognizeTextDialog, ConfirmingWithoutADocumentStartsNothing) {
  Fixture f;
  // The outcome a confirmed dialog hands over. It is used twice unchanged, so the open document is
  // the one difference between the two calls.
  DialogOutcome o;
  o.ocr = true;
  o.close = true;
  dialogs::apply_after_close(f.app.room(), o, Dialog{Dialog::Kind::RecognizeText});
  EXPECT_TRUE(f.workers.names.empty());
  EXPECT_FALSE(f.state().task);

  // With a document the confirmation starts the job on its worker.
  testing::open_tab(f.app, "one.pdf", engine::testing::make_pdf(1));
  dialogs::apply_after_close(f.app.room(), o, Dialog{Dialog::Kind::RecognizeText});
  EXPECT_EQ(f.workers.names, std::vector<std::string>{"tavrel-ocr"});
  // The body is still held, so the task stays in the state until a later run and poll.
  EXPECT_TRUE(f.state().task);
}

TEST(RecognizeTextJob, ProgressRefusalsAndSummaries) {
  struct Case {
    const char* name;
    cos::SharedBuffer pdf;
    std::vector<int> texted;
    std::size_t words;  // per recognised page
    std::optional<std::string> error;
    std::string summary;
    bool changed;
  };
  // In the last case pages 0 and 2 have text and page 1 is blank and fails, hence 2 with text and
  // 1 unreadable. Mixing the two up would give "3 pages already had text". "Two words" comes from
  // two pages with one word each.
  const Case cases[] = {
      {"every page has text",
       pages_pdf(5, {0, 1, 2, 3, 4}),
       {},
       1,
       {},
       "Recognized 0 words on 0 pages; 5 pages already had text",
       false},
      {"one word on one page", pages_pdf(1), {}, 1, {}, "Recognized 1 word on 1 page", true},
      {"two words on two pages", pages_pdf(2), {}, 1, {}, "Recognized 2 words on 2 pages", true},
      {"a failed page is not counted as having text",
       pages_pdf(3, {0, 2}),
       {},
       1,
       "no ink",
       "Recognized 0 words on 0 pages; 2 pages already had text; 1 page could not be read: text recognition "
       "failed: no ink",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    f.state().engine = fake_engine(c.words, c.error);
    testing::open_tab(f.app, "doc.pdf", c.pdf);
    // Taken before the start, so that the comparison below shows whether the job edited the
    // document. A job that adds no words must leave the revision alone.
    const std::uint64_t revision = f.app.session.get(f.app.tabs[0].doc_id)->revision;
    f.start();
    const std::size_t total = f.app.session.get(f.app.tabs[0].doc_id)->info.pages.size();
    // The text is set by the start itself: the worker's body is still held at this point.
    EXPECT_EQ(f.status(), "Recognizing text… page 1 of " + std::to_string(total));
    f.workers.run_all();
    f.poll();
    EXPECT_EQ(f.status(), c.summary);
    EXPECT_FALSE(f.state().task);
    EXPECT_EQ(f.app.session.get(f.app.tabs[0].doc_id)->revision != revision, c.changed);
    const auto& undo = f.app.session.get(f.app.tabs[0].doc_id)->editor->undo;
    if (c.changed) {
      EXPECT_EQ(undo.back().label, "Recognize text");
    }
  }
}

TEST(RecognizeTextJob, RunningReadOnlyClosedAndRefusedThread) {
  Fixture f;
  testing::open_tab(f.app, "three.pdf", pages_pdf(3));
  // A range past the end leaves no page: the count still reads 1 of 1.
  f.state().pages = OcrPages::Range;
  f.state().from = 5;
  f.state().to = 7;
  f.start();
  EXPECT_EQ(f.status(), "Recognizing text… page 1 of 1");
  f.state().pages = OcrPages::All;
  // The first job is still held, so this start is turned away. The new choice of pages does not
  // reach the running job, whose summary below still counts no pages.
  f.start();
  EXPECT_EQ(f.status(), "Text recognition is already running");
  EXPECT_EQ(f.workers.names.size(), 1u) << "the running job is left alone";
  f.workers.run_all();
  f.poll();
  EXPECT_EQ(f.status(), "Recognized 0 words on 0 pages");

  // The document closed while its job runs: the engine's error.
  f.start();
  // The id is kept first, because the tab that holds it is about to go. The tabs and the active
  // one are cleared before the session closes the document, so that nothing on screen refers to a
  // closed one.
  const engine::DocId doc = f.app.tabs[0].doc_id;
  f.app.tabs.clear();
  f.app.active.reset();
  f.app.session.close(doc);
  // The body runs after its document is gone, so the job has to cope with an id that no longer
  // leads anywhere.
  f.workers.run_all();
  f.poll();
  EXPECT_FALSE(f.state().task);
  // The wording is the engine's, so the test asks just for a message that is not a success
  // summary.
  EXPECT_FALSE(f.status().starts_with("Recognized")) << f.status();
  EXPECT_FALSE(f.status().empty());

  // A document kept read-only: its reason, and no job.
  testing::open_tab(f.app, "broken.pdf", pages_pdf(1));
  engine::Document* broken = f.app.session.get(f.app.tabs[0].doc_id);
  // Without an editor and with a reason set, the document looks like one that could be opened but
  // not edited.
  broken->editor.reset();
  broken->unreadable = "the document structure could not be read for editing";
  const std::size_t started = f.workers.names.size();
  f.start();
  EXPECT_EQ(f.status(), "the document structure could not be read for editing");
  EXPECT_EQ(f.workers.names.size(), started);

  // A thread refused leaves nothing running; a new start then works.
  testing::open_tab(f.app, "fine.pdf", pages_pdf(1));
  f.workers.refuse = true;
  // This acts on the newly opened document. The read-only one is still tabs[0], and starting there
  // would show its reason instead.
  f.start();
  EXPECT_EQ(f.status(), "Couldn't start text recognition: no threads left");
  EXPECT_FALSE(f.state().task);
  f.workers.refuse = false;
  f.start();
  EXPECT_TRUE(f.state().task);
  // The engine that cannot load: its text, the document unchanged.
  f.state().task.reset();
  // Here the outer callable fails, so no page is tried. The task was dropped by hand first, or
  // this start would be refused as already running.
  f.state().engine = [] { return std::expected<engine::RecognizeImage, std::string>(std::unexpected("no models")); };
  f.start();
  // The body of the dropped task is still held and runs here as well; the poll looks at the new
  // task alone.
  f.workers.run_all();
  f.poll();
  EXPECT_EQ(f.status(), "no models");
}

// A folder of its own for each batch case.
struct Folder {
  fs::path path;
  // The folder is emptied before use, since files left by an interrupted run would change the
  // names given to the copies.
  explicit Folder(std::string_view name) : path(fs::path(::testing::TempDir()) / ("ocr-batch-" + std::string(name))) {
    fs::remove_all(path);
    fs::create_directories(path);
  }
  ~Folder() { fs::remove_all(path); }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(path)) out.push_back(e.path().filename().string());
    // Directory order is unspecified, so the names are sorted. A space sorts before a dot, which
    // puts "a (2).pdf" ahead of "a.pdf" in the expected lists.
    std::ranges::sort(out);
    return out;
  }
  std::string read(const std::string& name) const {
    // Binary mode keeps the bytes exact for the comparison with the source. A file that does not
    // exist reads as an empty string.
    std::ifstream in(path / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
};

std::string text_of(const cos::SharedBuffer& b) { return {b->begin(), b->end()}; }

TEST(RecognizeTextBatch, SummariesFailuresAndNames) {
  struct Case {
    const char* name;
    FileBatch files;
    ocr_ui::Engine engine;
    std::string summary;
    std::vector<std::string> written;
  };
  const auto garbage = std::make_shared<const cos::Buffer>(cos::Buffer{'P', 'N', 'G'});
  // Two words on each of 1 + 2 pages make 6. Failures are listed per file, and the batch goes on
  // to b.png after a.pdf has failed. An engine that cannot load is reported once, not once per
  // file.
  const Case cases[] = {
      {"one file", {{"a.pdf", pages_pdf(1)}}, fake_engine(1), "Recognized 1 words in 1 file", {"a.pdf"}},
      {"two files, the same name twice",
       {{"a.pdf", pages_pdf(1)}, {"a.pdf", pages_pdf(2)}},
       fake_engine(2),
       "Recognized 6 words in 2 files",
       {"a (2).pdf", "a.pdf"}},
      {"all fail",
       {{"a.pdf", pages_pdf(1)}, {"b.png", garbage}},
       fake_engine(1, "no ink"),
       "Recognized 0 words in 0 files; failed: a.pdf: 1 page(s) could not be read: text recognition failed: no ink; "
       "b.png: the file is not a "
       "readable PDF: ",
       {}},
      {"the engine cannot load",
       {{"a.pdf", pages_pdf(1)}, {"b.pdf", pages_pdf(1)}},
       [] { return std::expected<engine::RecognizeImage, std::string>(std::unexpected("models missing")); },
       "Recognized 0 words in 0 files; failed: models missing",
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    Folder out(c.name);
    f.state().engine = c.engine;
    f.workers.at_once = true;
    // With at_once the whole batch runs inside this call, and its summary is on show when it
    // returns, without a separate poll.
    ocr_ui::ocr_files_into(f.app.room(), c.files, ocr_ui::settings_of(f.state()), out.path);
    EXPECT_EQ(f.workers.names, std::vector<std::string>{"tavrel-ocr-files"});
    // A prefix is compared because the message for the unreadable file ends in the reader's own
    // details.
    EXPECT_TRUE(f.status().starts_with(c.summary)) << f.status();
    EXPECT_FALSE(f.state().batch.run);
    EXPECT_EQ(out.names(), c.written);
    EXPECT_TRUE(f.app.tabs.empty()) << "no input opens as a tab";
  }
}

TEST(RecognizeTextBatch, TextFilesCopiedAndOutputsNeverReplace) {
  Fixture f;
  Folder out("copies");
  f.workers.at_once = true;
  const cos::SharedBuffer texted = pages_pdf(2, {0, 1});
  {
    // The inner block closes the stream, so "keep me" is on disk before the batch looks for a free
    // name.
    std::ofstream existing(out.path / "a.pdf");
    existing << "keep me";
  }
  ocr_ui::ocr_files_into(f.app.room(), {{"a.pdf", texted}}, ocr_ui::settings_of(f.state()), out.path);
  // A file with nothing to recognise still counts as done: 0 words, but 1 file.
  EXPECT_EQ(f.status(), "Recognized 0 words in 1 file");
  EXPECT_EQ(out.read("a.pdf"), "keep me");
  EXPECT_EQ(out.read("a (2).pdf"), text_of(texted)) << "copied byte for byte";

  // The written copy holds the recognised words.
  ocr_ui::ocr_files_into(f.app.room(), {{"scan.pdf", pages_pdf(1)}}, ocr_ui::settings_of(f.state()), out.path);
  EXPECT_EQ(f.status(), "Recognized 1 words in 1 file");
  const std::string written = out.read("scan.pdf");
  // A separate session opens the bytes read back from disk, so the check rests on the written file
  // and not on anything the app still holds.
  engine::Session reader;
  const auto id = reader.open("scan.pdf", std::nullopt,
                              std::make_shared<const cos::Buffer>(written.begin(), written.end()), std::nullopt);
  ASSERT_TRUE(id);
  const auto again = reader.ocr_job(*id, {}, ocr_ui::settings_of(f.state()));
  ASSERT_TRUE(again);
  const auto pages = again->run_with(nullptr, nullptr);
  ASSERT_EQ(pages.size(), 1u);
  // Pages that already have text are skipped under these settings, so this outcome shows that the
  // words were written as text a later job can find.
  EXPECT_TRUE(engine::had_text(pages[0])) << "the copy is searchable";
}

TEST(RecognizeTextBatch, FolderAskedOnceAndRunningRefused) {
  Fixture f;
  Folder out("ask");
  // The command picks the files; the chosen files ask for the folder.
  f.answers.push_back({});
  // The qualified call runs TavrelApp's own execute, whatever RecordingApp does with commands.
  f.app.TavrelApp::execute("ocr.recognize_batch");
  ASSERT_EQ(f.asked.size(), 1u);
  EXPECT_EQ(f.asked[0].kind, AskKind::OpenMany);
  f.h.frame(f.app);

  // A cancelled folder: nothing.
  f.answers.push_back({});
  // Pushing the request plays the moment after the files were chosen; draining it brings up the
  // folder picker.
  f.app.requests.push(asks::RecognizeFiles{{{"a.pdf", pages_pdf(1)}}});
  f.app.requests.drain();
  ASSERT_EQ(f.asked.size(), 2u) << f.status();
  EXPECT_EQ(f.asked[1].kind, AskKind::Folder);
  EXPECT_EQ(f.asked[1].title, "Choose a folder for the searchable files");
  f.h.frame(f.app);
  EXPECT_TRUE(f.workers.names.empty());
  EXPECT_EQ(out.names(), std::vector<std::string>{});

  // A batch whose thread is refused leaves nothing running.
  f.workers.refuse = true;
  // This entry already has its folder and asks nothing, so `asked` stays at two.
  ocr_ui::ocr_files_into(f.app.room(), {{"a.pdf", pages_pdf(1)}}, ocr_ui::settings_of(f.state()), out.path);
  EXPECT_EQ(f.status(), "Couldn't start text recognition: no threads left");
  EXPECT_FALSE(f.state().batch.run);
  f.workers.refuse = false;

  // The folder chosen: the batch runs and shows which file it is on.
  f.answers.push_back({out.path});
  ocr_ui::ocr_files(f.app.room(), {{"a.pdf", pages_pdf(1)}});
  ASSERT_EQ(f.asked.size(), 3u);
  // The picker's answer is delivered in this frame, and the worker starts then, not when the
  // folder is asked for.
  f.h.frame(f.app);
  EXPECT_EQ(f.workers.names, std::vector<std::string>{"tavrel-ocr-files"});
  EXPECT_EQ(f.status(), "Recognizing text… file 1 of 1");
  // A second batch while it runs, before its folder is asked for and when
  // a folder arrives.
  f.app.status.reset();
  // The status was cleared just before, so the refusal must come from this call. The same is done
  // for the call with a folder below, since each entry has to check for a running batch.
  ocr_ui::ocr_files(f.app.room(), {{"b.pdf", pages_pdf(1)}});
  EXPECT_EQ(f.status(), "Text recognition is already running");
  EXPECT_EQ(f.asked.size(), 3u) << "no folder asked for while a batch runs";
  f.app.status.reset();
  ocr_ui::ocr_files_into(f.app.room(), {{"c.pdf", pages_pdf(1)}}, ocr_ui::settings_of(f.state()), out.path);
  EXPECT_EQ(f.status(), "Text recognition is already running");
  EXPECT_EQ(f.workers.names.size(), 1u);

  // A document job runs beside the batch; both end in the same poll.
  testing::open_tab(f.app, "doc.pdf", pages_pdf(1));
  f.start();
  EXPECT_TRUE(f.state().task) << "a document job runs beside a batch";
  f.workers.run_all();
  f.poll();
  EXPECT_FALSE(f.state().batch.run);
  EXPECT_FALSE(f.state().task);
  // Both jobs end in one poll and the document's summary is the one left on show. The batch's
  // would read "words in 1 file".
  EXPECT_EQ(f.status(), "Recognized 1 word on 1 page");
  // Neither b.pdf nor c.pdf was written, so the refused batches were dropped and not queued.
  EXPECT_EQ(out.names(), std::vector<std::string>{"a.pdf"});
}

// A document job that ends while a batch runs keeps its summary on show:
// the batch's running text does not replace it; the batch's end does.
TEST(RecognizeTextBatch, ADocumentJobsSummaryStaysWhileABatchRuns) {
  Fixture f;
  Folder out("beside");
  f.answers.push_back({out.path});
  ocr_ui::ocr_files(f.app.room(), {{"a.pdf", pages_pdf(1)}});
  f.h.frame(f.app);
  testing::open_tab(f.app, "doc.pdf", pages_pdf(1));
  f.start();
  // The batch was started first and so is held[0]; the document job is held[1].
  ASSERT_EQ(f.workers.held.size(), 2u);
  // Moved out so that the batch can finish last; the list is then cleared, and no later run_all
  // can meet the emptied entry.
  std::function<void()> batch = std::move(f.workers.held[0]);
  f.workers.held[1]();
  f.workers.held.clear();
  f.poll();
  EXPECT_FALSE(f.state().task);
  EXPECT_EQ(f.status(), "Recognized 1 word on 1 page");
  // The batch is still running during these polls, and each of them could put its progress text
  // back over the summary.
  for (int frame = 0; frame < 3; ++frame) {
    f.poll();
    EXPECT_EQ(f.status(), "Recognized 1 word on 1 page") << "frame " << frame;
  }
  EXPECT_TRUE(f.state().batch.run);
  batch();
  f.poll();
  EXPECT_FALSE(f.state().batch.run);
  EXPECT_EQ(f.status(), "Recognized 1 words in 1 file");
}

}  // namespace
}  // namespace tavrel::desktop
