// Files reaching the combine list: staging as one undo step, refused and
// unreadable files, open documents, the folder walk and its limits, the
// one-dialog rule and the stored sort.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "combine/list/adding.h"
#include "combine/list/list.h"
#include "combine/list/model.h"
#include "engine_fixture.h"
#include "recording_app.h"
#include "test_files.h"

namespace tavrel::desktop {
namespace {

namespace fs = std::filesystem;
using testing::RecordingApp;

// Parent folders are made as needed, so a test can name a nested path directly. The stream is a
// temporary that closes at the end of its statement, so the text is in the file when this returns.
void write(const fs::path& path, std::string_view text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

void write(const fs::path& path, const cos::SharedBuffer& bytes) {
  // The view is given its size, since PDF bytes may contain zeros that would end a C string early.
  write(path, std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
}

// Only name and bytes are filled in; the optional fields stay empty, as for a file with no place
// on disk.
IncomingFile incoming(std::string name, const cos::SharedBuffer& bytes) {
  return {std::move(name), std::nullopt, bytes, std::nullopt, std::nullopt};
}

std::vector<std::string> names(const TavrelApp& app) {
  std::vector<std::string> out;
  for (const CombineFile& f : app.combine->files) out.push_back(f.name);
  return out;
}

std::vector<std::string> found_in(const fs::path& dir, bool subfolders) {
  std::vector<std::string> out;
  // Binding the loop to a member of the returned value keeps the whole result alive until the loop
  // ends. Paths are made relative to `dir` and keep the walk's order, which the tests compare.
  for (const fs::path& p : combine_ui::combinable_in(dir, subfolders).files)
    out.push_back(p.lexically_relative(dir).string());
  return out;
}

TEST(CombineAdding, ABatchIsOneStepAndUnreadableFilesAreListed) {
  RecordingApp app;
  // No files: no step, but the page comes to the front.
  app.active = 0;
  combine_ui::stage(app.room(), {});
  EXPECT_TRUE(app.combine->undo.empty());
  EXPECT_TRUE(app.combine_showing());

  // One file that is read as it is, one that can't be read and one that has to be converted, so a
  // single batch takes all three ways.
  combine_ui::stage(app.room(), {incoming("three.pdf", engine::testing::make_pdf(3)),
                                 incoming("letter.docx", engine::testing::bytes_of("PK\x03\x04 not really")),
                                 incoming("notes.txt", engine::testing::bytes_of("Hello\n"))});
  ASSERT_EQ(names(app), (std::vector<std::string>{"three.pdf", "letter.docx", "notes.txt"}));
  EXPECT_EQ(app.combine->undo.size(), 1u);
  // An undo step holds the list as it was before the change, here empty.
  EXPECT_TRUE(app.combine->undo.front().files.empty());
  const CombineFile& three = app.combine->files[0];
  EXPECT_EQ(three.pages, 3u);
  EXPECT_FALSE(three.problem);
  EXPECT_EQ(three.id, 0u);
  EXPECT_EQ(three.origin, 0u);
  const CombineFile& docx = app.combine->files[1];
  // The engine's text without the file's name in front.
  EXPECT_EQ(docx.problem, "Can't be read: this file type can't be converted; use a PDF, an image or a .txt file");
  // An unreadable file is not a locked one: `problem` is set while `lock` stays Open.
  EXPECT_EQ(docx.lock, combine_ui::LockState::Open);
  EXPECT_EQ(docx.pages, 0u);
  // Text was converted to a PDF of one page, kept on the entry.
  const CombineFile& text = app.combine->files[2];
  EXPECT_EQ(text.pages, 1u);
  // The entry holds the converted PDF, not the text that came in, so its bytes begin with the PDF
  // header.
  EXPECT_TRUE(std::string_view(reinterpret_cast<const char*>(text.bytes->data()), 5) == "%PDF-");
  // Unreadable files use up an id like the others: three entries, ids 0 to 2, next 3.
  EXPECT_EQ(app.combine->next_id, 3u);

  // A file that could not be read joins the batch's one step, without bytes.
  testing::TempDir dir;
  write(dir / "one.pdf", engine::testing::make_pdf(1));
  app.use_paths(FileUse::CombinePage, {dir / "one.pdf", dir / "missing.pdf"});
  ASSERT_EQ(app.combine->files.size(), 5u);
  EXPECT_EQ(app.combine->undo.size(), 2u);
  const CombineFile& missing = app.combine->files[4];
  EXPECT_EQ(missing.name, "missing.pdf");
  EXPECT_EQ(missing.problem, "Can't be read: No such file or directory (os error 2)");
  EXPECT_EQ(missing.lock, combine_ui::LockState::Open);
  EXPECT_EQ(missing.pages, 0u);
  // An entry without bytes is possible, so code that reads them has to look first; letter.docx
  // shows a problem too, but there the file itself could be loaded.
  EXPECT_FALSE(missing.bytes);
  EXPECT_TRUE(app.combine->files[3].modified);
  // `true` steps back. The second batch goes as a whole, the readable file and the missing one,
  // leaving the first three.
  combine_ui::history_step(app.room(), true);
  EXPECT_EQ(app.combine->files.size(), 3u);
}

// An engine that finds every file's password wrong, as no file opened
// without one can be.
class WrongPasswordApp : public RecordingApp {
 public:
  WrongPasswordApp() {
    // Replaces the assessing function in the app's own state, so the real PDFs made below are
    // refused whatever their bytes or password.
    room().state<combine_ui::Assessor>().assess = [](const cos::SharedBuffer&, const std::optional<std::string>&) {
      return combine_ui::Assessment{combine_ui::WrongPassword{}};
    };
  }
};

TEST(CombineAdding, AWrongPasswordKeepsTheFileOffTheList) {
  WrongPasswordApp app;
  app.active = 0;
  combine_ui::stage(app.room(), {incoming("first.pdf", engine::testing::make_pdf(1)),
                                 incoming("second.pdf", engine::testing::make_pdf(1))});
  EXPECT_TRUE(app.combine->files.empty());
  EXPECT_TRUE(app.combine->undo.empty());
  // Both files are refused but there is one status line, so it names the last of them.
  EXPECT_EQ(app.status, "Couldn't add second.pdf: the password is wrong");
  EXPECT_TRUE(app.combine_showing());
  // Files the engine can't read at all are not assessed and still listed.
  combine_ui::stage(app.room(), {incoming("third.pdf", engine::testing::make_pdf(1)),
                                 incoming("letter.docx", engine::testing::bytes_of("PK\x03\x04"))});
  EXPECT_EQ(names(app), std::vector<std::string>{"letter.docx"});
  EXPECT_EQ(app.combine->undo.size(), 1u);
}

TEST(CombineAdding, AStoredSortPlacesNewFiles) {
  RecordingApp app;
  combine_ui::stage(app.room(), {incoming("b.pdf", engine::testing::make_pdf(1))});
  // `false` is descending, which is why the next batch ends up as c, b, a around the file already
  // there.
  combine_ui::sort(*app.combine, combine_ui::SortKey::Name, false);
  combine_ui::stage(app.room(),
                    {incoming("a.pdf", engine::testing::make_pdf(1)), incoming("c.pdf", engine::testing::make_pdf(1))});
  EXPECT_EQ(names(app), (std::vector<std::string>{"c.pdf", "b.pdf", "a.pdf"}));
  app.combine->sort.reset();
  combine_ui::stage(app.room(), {incoming("0.pdf", engine::testing::make_pdf(1))});
  EXPECT_EQ(names(app).back(), "0.pdf");
}

TEST(CombineAdding, OpenDocumentsComeAsTheyAreNow) {
  RecordingApp app;
  testing::TempDir dir;
  // The file has to be on disk, since its modification time is checked at the end.
  write(dir / "a.PDF", engine::testing::make_pdf(2));
  struct Doc {
    std::string name;
    std::optional<fs::path> path;
    bool edited;
  };
  // An unchanged file with a path, one without a path, and an edited one whose name has no
  // extension.
  const Doc docs[] = {{"a.PDF", dir / "a.PDF", false}, {"b.pdf", std::nullopt, false}, {"Scan", std::nullopt, true}};
  for (const Doc& d : docs) {
    const auto id = app.session.open(d.name, d.path, engine::testing::make_pdf(2), std::nullopt);
    ASSERT_TRUE(id);
    app.session.get(*id)->modified = d.edited;
    app.tabs.emplace_back(*id, 2);
  }
  app.active = 0;
  // Tab positions, not document ids. Their order is the order in the list, and 7, past the three
  // tabs, is passed over. "Scan" gets .pdf added, while the existing .PDF is left as written.
  const std::vector<std::size_t> positions{2, 0, 7};
  combine_ui::add_open_documents(app.room(), positions);
  EXPECT_EQ(names(app), (std::vector<std::string>{"Scan.pdf", "a.PDF"}));
  EXPECT_EQ(app.combine->undo.size(), 1u);
  EXPECT_FALSE(app.active);
  const CombineFile& scan = app.combine->files[0];
  ASSERT_FALSE(scan.notes.empty());
  EXPECT_EQ(scan.notes.front(), "Includes unsaved changes");
  // Without a path there is no file to take a modification time from.
  EXPECT_FALSE(scan.modified);
  EXPECT_EQ(scan.bytes, app.session.get(app.tabs[2].doc_id)->bytes) << "the engine's bytes, shared";
  EXPECT_TRUE(app.combine->files[1].modified);
  EXPECT_TRUE(app.combine->files[1].notes.empty());
}

TEST(CombineAdding, TheFolderWalkSkipsHiddenFoldersLinksAndDepth) {
  testing::TempDir dir;
  // Every file gets the same text whatever its extension, as the walk chooses by name and doesn't
  // depend on the contents.
  const std::string pdf = "%PDF-1.4 stand-in";
  write(dir / "b10.pdf", pdf);
  write(dir / "b9.PNG", pdf);
  write(dir / ".pdf", pdf);
  write(dir / ".hidden.pdf", pdf);
  write(dir / "notes.docx", pdf);
  write(dir / "noext", pdf);
  write(dir / ".git" / "inside.pdf", pdf);
  write(dir / "sub" / "s.txt", pdf);
  fs::path deep = dir.path;
  // Each folder sits one level deeper than the last and holds one file, so the number of files
  // found tells how deep the walk went: 16 levels, with level17.pdf left out.
  for (int level = 1; level <= 17; ++level) {
    deep /= "d";
    write(deep / ("level" + std::to_string(level) + ".pdf"), pdf);
  }
  write(dir.path.parent_path() / (dir.path.filename().string() + "-outside") / "far.pdf", pdf);
  // This folder lies beside the temporary one, so that the link is the only way to it from inside,
  // and it has to be removed by hand at the end.
  const fs::path outside = dir.path.parent_path() / (dir.path.filename().string() + "-outside");
  fs::create_directory_symlink(outside, dir / "linked");
  fs::create_symlink(dir / "b10.pdf", dir / "link.pdf");
  fs::create_directory(dir / "folder.pdf");

  // A hidden file is taken, although a hidden folder is not entered, and a link to a file is
  // taken, although a link to a folder is not followed. b9 comes before b10 because digits are
  // compared as numbers.
  std::vector<std::string> top{".hidden.pdf", "b9.PNG", "b10.pdf", "link.pdf"};
  EXPECT_EQ(found_in(dir.path, false), top);
  const std::vector<std::string> all = found_in(dir.path, true);
  EXPECT_EQ(std::ranges::count_if(all, [](const std::string& p) { return p.find("level") != std::string::npos; }), 16);
  EXPECT_NE(std::ranges::find(all, "sub/s.txt"), all.end());
  for (const std::string_view never : {".git/inside.pdf", "linked/far.pdf", ".pdf", "folder.pdf"})
    EXPECT_EQ(std::ranges::find(all, never), all.end()) << never;
  // 4 at the top, 16 levels and sub/s.txt make 21, so nothing unexpected was found besides the
  // names checked above.
  EXPECT_EQ(all.size(), top.size() + 16 + 1);
  fs::remove_all(outside);
}

TEST(CombineAdding, AFolderGivesAtMostAThousandFiles) {
  RecordingApp app;
  testing::TempDir dir;
  for (int i = 0; i < 1000; ++i) write(dir / ("f" + std::to_string(i) + ".pdf"), "not a PDF");
  combine_ui::add_folder(app.room(), dir.path, false);
  EXPECT_EQ(app.combine->files.size(), 1000u);
  // Exactly 1000 files is within the limit, so no message about leaving some out may appear.
  EXPECT_FALSE(app.status);
  EXPECT_EQ(app.combine->undo.size(), 1u);
  EXPECT_EQ(app.combine->files[2].name, "f2.pdf") << "natural order";

  write(dir / "f1000.pdf", "not a PDF");
  combine_ui::add_folder(app.room(), dir.path, true);
  // The folder now holds 1001 files and 1000 of them are added. They are listed a second time, as
  // files already in the list are not skipped.
  EXPECT_EQ(app.combine->files.size(), 2000u);
  EXPECT_EQ(app.status, "Added the first 1000 files in " + dir.path.filename().string());

  testing::TempDir empty;
  app.active = 0;
  // Joining an empty name leaves a trailing separator, which makes the path's own filename empty;
  // the message must still give the folder's name.
  combine_ui::add_folder(app.room(), empty.path / "", false);
  EXPECT_EQ(app.status, "No PDFs, images or text files found in " + empty.path.filename().string());
  EXPECT_TRUE(app.combine->open && app.combine->shown && !app.active);
}

TEST(CombineAdding, OnlyOneFileDialogAtATime) {
  RecordingApp app;
  std::deque<Paths> answers;
  std::vector<Ask> asked;
  testing::answer_at_once(app.pickers, answers, asked);
  // The flag stands for a dialog already on screen. The request must be refused before any dialog
  // is asked for, hence the empty `asked`.
  app.pickers.open->store(true);
  combine_ui::add_folder_dialog(app.room(), true);
  EXPECT_EQ(app.status, "Another file dialog is still open. Finish with it first.");
  EXPECT_TRUE(asked.empty());

  app.pickers.open->store(false);
  // The answer is queued before the request, because the picker replies at once.
  answers.push_back({fs::path("/")});
  combine_ui::add_folder_dialog(app.room(), false);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].title, "Add folder");
  EXPECT_EQ(asked[0].kind, AskKind::Folder);
}

}  // namespace
}  // namespace tavrel::desktop
