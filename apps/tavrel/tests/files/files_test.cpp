// Chosen files and their uses (inserting pages, word lists, the combine
// page, Replace), opening a made document, safe stems from typed text, and
// writing produced files into a chosen folder. The pickers answer at once
// on the calling thread; the answer is taken by the next frame.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <deque>
#include <fstream>
#include <numeric>
#include <set>

#include "engine/sources.h"
#include "files/files.h"
#include "organize/import.h"
#include "recording_app.h"
#include "redaction/redaction.h"
#include "test_files.h"
#include "ui/harness.h"

namespace tavrel::desktop {
namespace {

namespace fs = std::filesystem;
using testing::RecordingApp;
using testing::start_quickly;

using testing::read_all;
using testing::TempDir;

// The stream is a temporary, so it is flushed and closed before the function returns and a test
// can read the file straight away. An existing file of that name is truncated.
void write(const fs::path& p, std::string_view bytes) { std::ofstream(p, std::ios::binary) << bytes; }

// Gives a set because directory iteration has no defined order. It does not descend: a subfolder
// counts as one name.
std::set<std::string> names_in(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().native());
  return names;
}

cos::SharedBuffer buffer(std::string_view text) {
  return std::make_shared<const cos::Buffer>(text.begin(), text.end());
}

std::string text_of(const cos::SharedBuffer& b) { return {b->begin(), b->end()}; }

// The application with pickers that answer at once, in turn, and records
// of what the combine page and the Replace dialog were handed.
class FilesApp : public RecordingApp {
 public:
  // The handlers and the edit row are installed in the constructor body, when the members they
  // fill already exist. The handlers capture this, so the object has to stay at its address while
  // requests can still arrive.
  FilesApp() {
    testing::answer_at_once(pickers, answers, asked);
    // Moves the list out of the request, so one entry of staged stands for one batch, not for one
    // file.
    requests.handle<asks::CombineFiles>([this](asks::CombineFiles& r) { staged.push_back(std::move(r.files)); });
    requests.handle<asks::ReplaceSource>(
        [this](asks::ReplaceSource& r) { replaced.emplace_back(std::move(r.name), text_of(r.bytes)); });
    // Inserting pages from a file, where this build has no such edit yet.
    auto& row = session.features().rows[engine::Edit(engine::Edit::InsertPagesFrom{}).index()];
    if (!row) {
      row = [](cos::Document& doc, const engine::Edit& edit, engine::EditCtx&) -> engine::EditResult<> {
        // The row is picked by the index of InsertPagesFrom, so the cast is dereferenced without a
        // check. The same goes for source_pages below, which the edit has to carry.
        const auto& e = *edit.as<engine::Edit::InsertPagesFrom>();
        // A source that cannot be opened passes its own error on, while a failed import is wrapped
        // as an EditError holding the display text. Both reach the caller as an unexpected result.
        auto source = engine::open_source(e.source_name, e.source);
        if (!source) return std::unexpected(source.error());
        auto done = organize::import::import_pages(doc, *source, *e.source_pages, e.at);
        if (!done) return std::unexpected(engine::EditError::failed(done.error().display()));
        return {};
      };
    }
  }

  // Queue the choice before the call that shows the picker. With nothing queued the picker counts
  // as cancelled, which the folder test below uses.
  std::deque<Paths> answers;
  std::vector<Ask> asked;
  std::vector<std::vector<IncomingFile>> staged;
  // Name and contents as text, in the order in which the Replace requests were handled.
  std::vector<std::pair<std::string, std::string>> replaced;
};

// Opens a document of `pages` pages in a new active tab.
engine::DocId open_doc(TavrelApp& app, int pages) {
  // The document has neither a path nor a password, so it starts out like one that was never
  // saved.
  const auto id = app.session.open("doc.pdf", std::nullopt, engine::testing::make_pdf(pages), std::nullopt);
  // Throws because the fatal gtest assertions work only in functions returning void.
  if (!id) throw std::runtime_error("the test document did not open");
  app.tabs.emplace_back(*id, static_cast<std::size_t>(pages));
  // The newest tab becomes active, so a test that opens two documents and wants the first must set
  // active itself.
  app.active = app.tabs.size() - 1;
  return *id;
}

std::set<std::size_t> as_set(const std::vector<std::size_t>& v) { return {v.begin(), v.end()}; }

// The id must belong to an open document, since the lookup result is dereferenced unchecked.
std::size_t pages_of(TavrelApp& app, engine::DocId id) { return app.session.get(id)->info.pages.size(); }

// Half open: range(4, 10) gives 4 to 9. With from greater than to the unsigned size would wrap
// around.
std::vector<std::size_t> range(std::size_t from, std::size_t to) {
  std::vector<std::size_t> out(to - from);
  std::iota(out.begin(), out.end(), from);
  return out;
}

// Covers the order of the steps as well as their results: "con.pdf" gives "_con" because the
// extension goes before the reserved name is looked for.
TEST(FileStem, TypedTextBecomesASafeStem) {
  // Each é takes two bytes in UTF-8, so 125 of them make 250 bytes, and the 200 that are kept are
  // 100 whole characters.
  std::string two_byte_250;
  for (int i = 0; i < 125; ++i) two_byte_250 += "é";
  struct Case {
    std::string text;
    std::string stem;
  };
  // One ".pdf" is removed in any case, so "x.pdf.pdf" keeps one. Reserved names count up to the
  // first dot, hence "_COM1.old", while COM0 and LPT0 are not reserved. Each forbidden character
  // becomes one underscore: in the tab case DEL gives one and the two bytes C2 85, a single
  // control character, give one more. In the last case 199 letters and a two-byte é make 201
  // bytes; a cut at 200 would split the é, so it is dropped whole.
  const std::vector<Case> cases = {
      {"  Report.PDF ", "Report"},
      {"a/b:c", "a_b_c"},
      {"con.pdf", "_con"},
      {"COM1.old", "_COM1.old"},
      {"COM0", "COM0"},
      {"lpt9", "_lpt9"},
      {"LPT0.txt", "LPT0.txt"},
      {"nul", "_nul"},
      {"...", ""},
      {"", ""},
      {".pdf", ""},
      {"x.pdf.pdf", "x.pdf"},
      {"name. . ", "name"},
      {"q?\"*<>|\\", "q_______"},
      {"tab\there\x7f\xc2\x85x", "tab_here__x"},
      {two_byte_250, two_byte_250.substr(0, 200)},
      {std::string(199, 'a') + "é", std::string(199, 'a')},
  };
  for (const Case& c : cases) EXPECT_EQ(files::file_stem_from_user(c.text), c.stem) << c.text;
}

// Runs the whole path from the picker to the undo list for each way of finding the place. Pages
// are counted from zero in the code and from one in the case names.
TEST(InsertFiles, PagesGoAfterTheSelectionOrThePendingPlaceAndEndSelected) {
  struct Case {
    std::string what;
    std::set<std::size_t> selection;
    std::optional<std::size_t> position;
    std::size_t start;
  };
  // The place is a gap, numbered by the page that follows it. Page index 3 gives gap 4; a
  // selection of 1 and 6 gives 7, after its highest page; 99 is held to the page count, 10; an
  // explicit 0 wins over the selected page 5.
  const std::vector<Case> cases = {
      {"current page 4", {}, std::nullopt, 4},
      {"pages 2 and 7 selected", {1, 6}, std::nullopt, 7},
      {"past the end", {}, 99, 10},
      {"the gap before the first page", {5}, 0, 0},
  };
  TempDir dir;
  write(dir / "one.pdf", text_of(engine::testing::make_pdf(1)));
  write(dir / "two.pdf", text_of(engine::testing::make_pdf(2)));
  write(dir / "three.pdf", text_of(engine::testing::make_pdf(3)));
  for (const Case& c : cases) {
    ui::Harness h;
    FilesApp app;
    start_quickly(h, app);
    const engine::DocId id = open_doc(app, 10);
    app.tabs[0].page = 3;
    app.tabs[0].selected_pages = c.selection;
    app.answers.push_back({dir / "one.pdf", dir / "two.pdf", dir / "three.pdf"});
    // The picker is shown and answered within this call, so the request can be checked now, but
    // the document changes only in the frame below.
    app.insert_from_file_at(c.position);
    ASSERT_EQ(app.asked.size(), 1u) << c.what;
    EXPECT_EQ(app.asked[0].kind, AskKind::OpenMany);
    EXPECT_EQ(app.asked[0].filters.size(), 2u);
    h.frame(app);
    EXPECT_FALSE(app.status) << c.what << ": " << app.status.value_or("");
    // 10 pages plus 1, 2 and 3 from the files.
    EXPECT_EQ(pages_of(app, id), 16u) << c.what;
    // The six new pages form one run in the order chosen: from gap 4 they are 4 to 9. The earlier
    // selection is gone.
    EXPECT_EQ(app.tabs[0].selected_pages, as_set(range(c.start, c.start + 6))) << c.what;
    // A finished insertion uses up the pending place, while a refused one keeps it, as the picker
    // test further down shows.
    EXPECT_FALSE(app.tabs[0].insert_at);
    // Three undo steps, the last file's on top.
    ASSERT_EQ(app.session.get(id)->editor->undo.size(), 3u);
    EXPECT_EQ(app.session.get(id)->editor->undo.back().label, "Insert pages from three.pdf");
  }
}

// The bytes are handed to use_files directly, so neither a picker nor a frame is needed and the
// result is there on return.
TEST(InsertFiles, AFileThatIsNoDocumentSaysSoAndTheOthersGoIn) {
  ui::Harness h;
  FilesApp app;
  start_quickly(h, app);
  const engine::DocId id = open_doc(app, 2);
  app.use_files(FileUse::Insert, {{"a.pdf", engine::testing::make_pdf(1)},
                                  {"report.docx", buffer("PK\x03\x04 not a document")},
                                  {"b.pdf", engine::testing::make_pdf(2)}});
  // 2 pages plus 1 and 2. The file that failed in the middle leaves no gap: with the first page
  // current, the new pages are 1, 2 and 3.
  EXPECT_EQ(pages_of(app, id), 5u);
  EXPECT_EQ(app.tabs[0].selected_pages, (std::set<std::size_t>{1, 2, 3}));
  // Only the failure is left to read.
  ASSERT_TRUE(app.status);
  EXPECT_NE(app.status->find("report.docx"), std::string::npos) << *app.status;
  EXPECT_NE(app.status->find("this file type can't be converted"), std::string::npos) << *app.status;

  // Without a document tab the files are dropped without a word.
  app.active.reset();
  app.status.reset();
  app.use_files(FileUse::Insert, {{"a.pdf", engine::testing::make_pdf(1)}});
  // The missing document is passed over here because the files had already been chosen. Asking for
  // the picker without a document, as below, does give a message.
  EXPECT_FALSE(app.status);
  app.insert_from_file_at(std::nullopt);
  EXPECT_EQ(app.status, "Open a document first");
}

// The choice belongs to the document as it was when the picker opened. Both ways of breaking that
// link must end in the same message and an untouched document.
TEST(InsertFiles, AnEditOrAnotherTabWhileThePickerIsUpChangesNothing) {
  TempDir dir;
  write(dir / "one.pdf", text_of(engine::testing::make_pdf(1)));
  for (const bool switch_tab : {false, true}) {
    ui::Harness h;
    FilesApp app;
    start_quickly(h, app);
    const engine::DocId id = open_doc(app, 3);
    open_doc(app, 1);
    // open_doc made the second tab active; the insertion has to start from the first.
    app.active = 0;
    app.answers.push_back({dir / "one.pdf"});
    app.insert_from_file_at(1);
    // Between the choice and the frame that takes it.
    if (switch_tab) {
      app.active = 1;
    } else {
      // Setting the title leaves the pages alone, yet it counts as a change: edits are not sorted
      // by whether they could move the insertion place.
      ASSERT_TRUE(app.session.apply(id, engine::Edit::SetInfo{"Title", "changed"}));
    }
    h.frame(app);
    EXPECT_EQ(app.status, "The document changed while you were choosing a file, so nothing was changed.");
    EXPECT_EQ(pages_of(app, id), 3u);
    // The place waits for the next insertion.
    EXPECT_EQ(app.tabs[0].insert_at, std::optional<std::size_t>(1));
  }
}

// Takes one application through the uses in turn, so status, staged and the word list are reset
// between the steps wherever an earlier result could hide a later one.
TEST(ChosenFiles, WordListsReplaceAndTheCombinePage) {
  TempDir dir;
  std::string words = "alpha\nbeta gamma\n";
  // Pads with spaces to 1048576 bytes, which is 1024 times 1024 and the largest size accepted. The
  // words take 17 bytes, so 1048559 spaces follow.
  std::string full = words + std::string(1048576 - words.size(), ' ');
  write(dir / "exact.txt", full);
  write(dir / "over.txt", full + " ");
  write(dir / "second.txt", "never read\n");
  ui::Harness h;
  FilesApp app;
  start_quickly(h, app);

  // Exactly 1 MB loads; the second file is not used.
  app.use_paths(FileUse::WordList, {dir / "exact.txt", dir / "second.txt"});
  EXPECT_FALSE(app.status);
  // The padding and the final line break are gone, while "beta gamma" stays one entry because
  // entries are divided by lines, not by spaces.
  EXPECT_EQ(app.redact_search->words, "alpha\nbeta gamma");
  // Loading a list also switches the search to Multiple, away from the Single it has by default.
  EXPECT_EQ(app.redact_search->mode, redact_ui::SearchMode::Multiple);
  // One byte more: refused before reading, and again on bytes in memory.
  *app.redact_search = {};
  app.use_paths(FileUse::WordList, {dir / "over.txt"});
  EXPECT_EQ(app.status, "over.txt is too large for a word list (at most 1 MB).");
  app.status.reset();
  app.use_files(FileUse::WordList, {{"mem.txt", buffer(full + "x")}});
  EXPECT_EQ(app.status, "mem.txt is too large for a word list (at most 1 MB).");
  // A refused list leaves both the words and the mode as they were after the reset.
  EXPECT_EQ(app.redact_search->words, "");
  EXPECT_EQ(app.redact_search->mode, redact_ui::SearchMode::Single);

  // Replace takes the first file.
  app.use_paths(FileUse::Replace, {dir / "second.txt", dir / "exact.txt"});
  // The Replace request waits in the queue until it is drained; before that, replaced would still
  // be empty.
  app.requests.drain();
  ASSERT_EQ(app.replaced.size(), 1u);
  EXPECT_EQ(app.replaced[0].first, "second.txt");
  EXPECT_EQ(app.replaced[0].second, "never read\n");

  // One unreadable file of five goes with the others, carrying the reason,
  // in the one batch.
  app.status.reset();
  app.use_paths(FileUse::CombinePage,
                {dir / "exact.txt", dir / "second.txt", dir / "missing.pdf", dir / "over.txt", dir / "exact.txt"});
  // The reason travels with the file, so the status line stays free.
  EXPECT_FALSE(app.status);
  ASSERT_EQ(app.staged.size(), 1u);
  // exact.txt was passed twice and is staged twice: duplicates are not merged.
  ASSERT_EQ(app.staged[0].size(), 5u);
  EXPECT_EQ(app.staged[0][2].name, "missing.pdf");
  EXPECT_EQ(app.staged[0][2].unreadable, "No such file or directory (os error 2)");
  // An unreadable entry keeps its place in the list but has no bytes, so whoever takes the batch
  // must look at unreadable before using them.
  EXPECT_FALSE(app.staged[0][2].bytes);
  // The file that is too large for a word list is accepted here, since that limit belongs to word
  // lists alone.
  EXPECT_FALSE(app.staged[0][3].unreadable);
  app.staged.clear();
  app.use_paths(FileUse::CombinePage, {dir / "second.txt", dir / "exact.txt"});
  ASSERT_EQ(app.staged.size(), 1u);
  ASSERT_EQ(app.staged[0].size(), 2u);
  // The order passed in is kept, neither sorted by name nor by size.
  EXPECT_EQ(app.staged[0][0].name, "second.txt");
  EXPECT_TRUE(app.staged[0][0].modified);
  EXPECT_FALSE(app.staged[0][0].note);
  // Any other use still drops the whole batch.
  app.use_paths(FileUse::Insert, {dir / "missing.pdf"});
  // No document is open either, but the failed read is what gets reported.
  EXPECT_EQ(app.status, "Couldn't read missing.pdf: No such file or directory (os error 2)");

  // A FIFO or a device is refused at once, before a byte is read.
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  // Opening a FIFO for reading would normally wait for a writer, and /dev/zero never ends, so a
  // plain read to the end would hang on either.
  for (const fs::path& path : {dir / "fifo", fs::path("/dev/zero")}) {
    app.status.reset();
    app.use_paths(FileUse::Replace, {path});
    EXPECT_EQ(app.status,
              "Couldn't read " + path.filename().string() + ": " + path.string() + " is not a regular file");
  }
  EXPECT_EQ(app.replaced.size(), 1u);
}

// A made document has no file behind it, so it has to count as modified from the start, or closing
// it could lose it unnoticed.
TEST(ChosenFiles, AMadeDocumentOpensAsAnUnsavedTabOrSaysWhyNot) {
  ui::Harness h;
  FilesApp app;
  start_quickly(h, app);
  app.open_created("Extract.pdf", engine::testing::make_pdf(2), "Extracted 2 pages");
  ASSERT_EQ(app.tabs.size(), 1u);
  EXPECT_EQ(app.active, std::optional<std::size_t>(0));
  const engine::Document* doc = app.session.get(app.tabs[0].doc_id);
  EXPECT_TRUE(doc->modified);
  // The revision is already 1 although nobody has edited the document.
  EXPECT_EQ(doc->revision, 1u);
  EXPECT_EQ(app.status, "Extracted 2 pages");

  app.open_created("Bad.pdf", buffer("not a pdf at all"), "never shown");
  EXPECT_EQ(app.tabs.size(), 1u);
  // The reason takes the place of the message meant for success, and the tab opened before is left
  // alone.
  ASSERT_TRUE(app.status);
  EXPECT_TRUE(app.status->starts_with("Couldn't open the result: the file is not a readable PDF: ")) << *app.status;
}

// Names and contents are numbered from 1, so "part 12.pdf" holds "bytes of 12" and a mix-up
// between files would show.
WriteList parts(std::size_t n) {
  WriteList list;
  for (std::size_t i = 1; i <= n; ++i)
    list.push_back({"part " + std::to_string(i) + ".pdf", buffer("bytes of " + std::to_string(i))});
  return list;
}

TEST(WriteFiles, EveryFileIsWrittenIntoTheChosenFolderAndCounted) {
  TempDir dir;
  ui::Harness h;
  FilesApp app;
  start_quickly(h, app);
  // Queued first, because the picker takes its answer inside write_files. The writing itself waits
  // for the frame.
  app.answers.push_back({dir.path});
  app.write_files(parts(12), "Choose a folder for the split files");
  ASSERT_EQ(app.asked.size(), 1u);
  EXPECT_EQ(app.asked[0].kind, AskKind::Folder);
  EXPECT_EQ(app.asked[0].title, "Choose a folder for the split files");
  h.frame(app);
  EXPECT_EQ(app.status, "Wrote 12 files to " + dir.path.string());
  EXPECT_EQ(names_in(dir.path).size(), 12u);
  EXPECT_EQ(read_all(dir / "part 12.pdf"), "bytes of 12");

  TempDir one;
  app.answers.push_back({one.path});
  app.write_files({{"cert.cer", buffer("DER")}}, "Export certificate");
  h.frame(app);
  EXPECT_EQ(app.status, "Wrote 1 file to " + one.path.string());

  // Cancelled: nothing written, nothing said.
  TempDir untouched;
  app.status.reset();
  // No folder is queued, so this picker comes back cancelled.
  app.write_files(parts(2), "Save image");
  h.frame(app);
  EXPECT_FALSE(app.status);
  EXPECT_TRUE(names_in(untouched.path).empty());
  // A cancelled picker must clear this flag too, not just one that was answered.
  EXPECT_FALSE(*app.pickers.open);
}

TEST(WriteFiles, NothingIsReplacedAndUnsafeNamesAreRefused) {
  TempDir dir;
  write(dir / "a.pdf", "old bytes");
  ui::Harness h;
  FilesApp app;
  start_quickly(h, app);
  // A taken name, and one name twice in the list.
  app.answers.push_back({dir.path});
  // Names are settled one by one while writing. The file on disk turns a.pdf into "a (2).pdf", and
  // the first b.pdf, just written, does the same to the second.
  app.write_files({{"a.pdf", buffer("new")}, {"b.pdf", buffer("b1")}, {"b.pdf", buffer("b2")}, {"README", buffer("r")}},
                  "Choose a folder for the extracted pages");
  h.frame(app);
  // Renamed files count like the others, and the message does not mention the new names.
  EXPECT_EQ(app.status, "Wrote 4 files to " + dir.path.string());
  EXPECT_EQ(read_all(dir / "a.pdf"), "old bytes");
  EXPECT_EQ(read_all(dir / "a (2).pdf"), "new");
  EXPECT_EQ(read_all(dir / "b.pdf"), "b1");
  EXPECT_EQ(read_all(dir / "b (2).pdf"), "b2");
  EXPECT_EQ(names_in(dir.path), (std::set<std::string>{"a.pdf", "a (2).pdf", "b.pdf", "b (2).pdf", "README"}));

  // Unsafe names stop the job where they stand.
  for (const std::string& bad : {std::string("../x.pdf"), std::string(""), std::string(".."), std::string("a\0b", 3)}) {
    TempDir out;
    // The chosen folder lies inside another temporary one, so that a file escaping through
    // "../x.pdf" would show up in the parent listing below.
    fs::create_directory(out / "chosen");
    app.answers.push_back({out / "chosen"});
    // The bad name stands second, which shows both halves of the rule: the file before it stays
    // written and the one after it is not attempted.
    app.write_files({{"first.pdf", buffer("1")}, {bad, buffer("x")}, {"third.pdf", buffer("3")}}, "Save image");
    h.frame(app);
    EXPECT_TRUE(app.status && app.status->ends_with(": not a plain file name")) << app.status.value_or("");
    EXPECT_EQ(names_in(out / "chosen"), std::set<std::string>{"first.pdf"});
    EXPECT_EQ(names_in(out.path), std::set<std::string>{"chosen"});
  }
}

TEST(WriteFiles, TheThirdOfFiveFailingLeavesTwoAndOnlyItsMessage) {
  TempDir dir;
  ui::Harness h;
  FilesApp app;
  start_quickly(h, app);
  WriteList list = parts(5);
  // With the extension the name has 304 bytes, and common Linux file systems allow 255.
  list[2].name = std::string(300, 'n') + ".pdf";  // longer than a file name may be
  bool after = false;
  app.answers.push_back({dir.path});
  // The callback is for work that depends on every file having been written, so a single failure
  // must keep it from running.
  app.write_files_then(list, "Choose a folder for the split files", [&](TavrelApp&) { after = true; });
  h.frame(app);
  // The message shows the first 200 characters of the name.
  EXPECT_EQ(app.status, "Couldn't write " + std::string(200, 'n') + "\u2026: File name too long (os error 36)");
  // There is no rollback: the two files already written stay, and parts 4 and 5 are not tried.
  EXPECT_EQ(names_in(dir.path), (std::set<std::string>{"part 1.pdf", "part 2.pdf"}));
  EXPECT_FALSE(after);
}

// The deletion is prepared before the picker is up and carried out after the files are written.
// The edit in between is what it has to notice.
TEST(WriteFiles, ExtractedPagesAreDeletedOnlyFromTheUnchangedDocument) {
  for (const bool edited : {false, true}) {
    TempDir dir;
    ui::Harness h;
    FilesApp app;
    start_quickly(h, app);
    const engine::DocId id = open_doc(app, 6);
    app.answers.push_back({dir.path});
    app.write_files_then(parts(3), "Choose a folder for the extracted pages",
                         app.delete_after_extracting({1, 2, 3}, id, true));
    if (edited) {
      ASSERT_TRUE(app.session.apply(id, engine::Edit::SetInfo{"Title", "changed"}));
    }
    h.frame(app);
    // The files are written in both cases; the edit holds back the deletion only.
    EXPECT_EQ(names_in(dir.path).size(), 3u);
    if (edited) {
      EXPECT_EQ(app.status,
                "The pages were extracted but not deleted, because the document changed while you were choosing a "
                "folder.");
      EXPECT_EQ(pages_of(app, id), 6u);
    } else {
      EXPECT_EQ(app.status, "Wrote 3 files to " + dir.path.string());
      EXPECT_EQ(pages_of(app, id), 3u);
      // The three pages go in one edit, so a single undo brings them all back.
      EXPECT_EQ(app.session.get(id)->editor->undo.size(), 1u);
    }
  }
}

}  // namespace
}  // namespace tavrel::desktop
