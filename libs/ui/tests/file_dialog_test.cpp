// The system's file dialogs as argument vectors and their answers read back,
// and the test answers of TAVREL_PICKER_ANSWERS.
#include "ui/file_dialog.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <thread>

#include "ui/context.h"
#include "ui/harness.h"

namespace tavrel::ui::file_dialog {
namespace {

namespace fs = std::filesystem;

// Only the kind is set; title, folder, file name and filters keep their defaults. The first case
// below relies on that: it expects no title argument, and "." as kdialog's start folder.
Request request(Kind kind) {
  Request r;
  r.kind = kind;
  return r;
}

TEST(FileDialog, ZenityAndKdialogArgumentVectors) {
  // "Jpg" is in mixed case on purpose: the expected patterns are *.jpg *.JPG, so each extension is
  // written in lower and in upper case, not as it was given.
  const std::vector<Filter> filters = {{"PDF, images and text", {"pdf", "png", "Jpg"}}, {"PDF", {"pdf"}}};
  Request one = request(Kind::OpenOne);
  one.filters = filters;
  Request many = request(Kind::OpenMany);
  many.filters = {{"PDF", {"pdf"}}};
  many.title = "Add files";
  many.folder = "/home/u/Documents";
  Request folder = request(Kind::Folder);
  folder.title = "Choose a folder for the split files";
  folder.filters = filters;  // a folder dialog shows no file types
  Request save = request(Kind::Save);
  save.filters = {{"PDF", {"pdf"}}};
  save.file_name = "Report.pdf";
  save.folder = "/tmp/out";
  struct Case {
    // Points at the requests above, which are locals that outlive the table.
    const Request* request;
    std::vector<std::string> zenity;
    std::vector<std::string> kdialog;
  };
  // The vectors are compared element by element, so the order of arguments counts too. A filter is
  // "name | patterns" for zenity but "patterns|name" for kdialog, which takes all of them in one
  // argument, split by newlines. A folder alone gains a trailing slash, while a save joins it with
  // the file name: /tmp/out and Report.pdf give /tmp/out/Report.pdf.
  const std::vector<Case> cases = {
      {&one,
       {"zenity", "--file-selection", "--file-filter=PDF, images and text | *.pdf *.PDF *.png *.PNG *.jpg *.JPG",
        "--file-filter=PDF | *.pdf *.PDF"},
       {"kdialog", "--getopenfilename", ".",
        "*.pdf *.PDF *.png *.PNG *.jpg *.JPG|PDF, images and text\n*.pdf *.PDF|PDF"}},
      {&many,
       {"zenity", "--file-selection", "--multiple", "--separator=\x1f", "--title=Add files",
        "--filename=/home/u/Documents/", "--file-filter=PDF | *.pdf *.PDF"},
       {"kdialog", "--title", "Add files", "--getopenfilename", "/home/u/Documents/", "*.pdf *.PDF|PDF", "--multiple",
        "--separate-output"}},
      {&folder,
       {"zenity", "--file-selection", "--directory", "--title=Choose a folder for the split files"},
       {"kdialog", "--title", "Choose a folder for the split files", "--getexistingdirectory", "."}},
      {&save,
       {"zenity", "--file-selection", "--save", "--confirm-overwrite", "--filename=/tmp/out/Report.pdf",
        "--file-filter=PDF | *.pdf *.PDF"},
       {"kdialog", "--getsavefilename", "/tmp/out/Report.pdf", "*.pdf *.PDF|PDF"}},
  };
  for (const Case& c : cases) {
    // The kind is printed as its number, to tell which row failed.
    EXPECT_EQ(zenity_args(*c.request), c.zenity) << static_cast<int>(c.request->kind);
    EXPECT_EQ(kdialog_args(*c.request), c.kdialog) << static_cast<int>(c.request->kind);
  }
}

TEST(FileDialog, WhatTheProgramsPrintIsReadBackAsPaths) {
  struct Case {
    std::string out;
    bool zenity;
    Paths paths;
  };
  // Zenity's answers are split at the 0x1f byte that its arguments ask for, so spaces and "|" stay
  // inside a path; kdialog's are split at newlines. The closing newline belongs to no path, and an
  // empty output or a lone newline gives no paths rather than one empty path.
  const std::vector<Case> cases = {
      {"/home/u/a.pdf\n", true, {"/home/u/a.pdf"}},
      {"/a b.pdf\x1f/c|d.pdf\x1f/e.pdf\n", true, {"/a b.pdf", "/c|d.pdf", "/e.pdf"}},
      {"", true, {}},
      {"/x/y\n", false, {"/x/y"}},
      {"/x/one.pdf\n/x/two.pdf\n", false, {"/x/one.pdf", "/x/two.pdf"}},
      {"\n", false, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(c.zenity ? parse_zenity(c.out) : parse_kdialog(c.out), c.paths) << c.out;
}

TEST(FileDialog, TestAnswersComeLineByLineAndAnEmptyOrMissingLineCancels) {
  // mkstemp and mkdtemp write the finished name over the X's, so the pattern has to be a writable
  // array and not a pointer to a literal.
  char pattern[] = "/tmp/tavrel-answers-XXXXXX";
  const int fd = ::mkstemp(pattern);
  ASSERT_GE(fd, 0);
  ::close(fd);
  // Three lines: two paths split by a tab, an empty line, and a path with a Windows line ending
  // whose carriage return must not end up in the path.
  std::ofstream(pattern) << "/a.pdf\t/b c.pdf\n\n/folder\r\n";
  ::setenv("TAVREL_PICKER_ANSWERS", pattern, 1);
  std::vector<std::optional<Paths>> got;
  // Four calls for three lines, so the last one asks beyond the end of the file and still counts
  // as a line taken.
  for (int i = 0; i < 4; ++i) got.push_back(next_test_answer());
  // Through show() as well: no program is run.
  std::ofstream(pattern, std::ios::app) << "/shown.pdf\n";
  // The appended path is the file's fourth line, but this is the fifth request, so it gets an
  // empty answer.
  const Paths shown = show(request(Kind::OpenOne), nullptr);
  ::unsetenv("TAVREL_PICKER_ANSWERS");
  ::unlink(pattern);
  // The results are optionals, and an empty optional differs from an empty Paths. Comparing with
  // Paths{} therefore proves that a cancel was answered, not that no test answer was set up. The
  // inner parentheses keep the macro from splitting at the comma.
  EXPECT_EQ(got[0], (Paths{"/a.pdf", "/b c.pdf"}));
  EXPECT_EQ(got[1], Paths{});
  EXPECT_EQ(got[2], Paths{"/folder"});
  EXPECT_EQ(got[3], Paths{});
  // The fourth line was taken by the fourth call.
  EXPECT_EQ(shown, Paths{});
  // With the variable unset there is no answer at all, which is distinct from a cancel.
  EXPECT_FALSE(next_test_answer());
}

TEST(FileDialog, ProgramsAreFoundOnThePathOnlyWhenTheyCanRun) {
  char pattern[] = "/tmp/tavrel-path-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const fs::path dir = pattern;
  // Both files hold the same text and are created without the execute bit, so the permission set
  // below is the one difference between them.
  std::ofstream(dir / "runs") << "#!/bin/sh\n";
  std::ofstream(dir / "stays") << "#!/bin/sh\n";
  fs::permissions(dir / "runs", fs::perms::owner_all);
  // Directories normally carry the execute bit too, so a check of permissions alone would accept
  // this one.
  fs::create_directory(dir / "folder");
  // Copied into a string, because setenv may invalidate the pointer that getenv returned.
  const std::string saved = std::getenv("PATH") ? std::getenv("PATH") : "";
  ::setenv("PATH", ("/nonexistent::" + dir.string()).c_str(), 1);
  // The path now holds a folder that does not exist, an empty entry and the temporary folder; the
  // search has to pass over the first two to get to the third.
  const auto runs = find_program("runs");
  const auto stays = find_program("stays");
  const auto folder = find_program("folder");
  ::setenv("PATH", saved.c_str(), 1);
  fs::remove_all(dir);
  EXPECT_EQ(runs, dir / "runs");
  EXPECT_FALSE(stays);
  EXPECT_FALSE(folder);
}

TEST(FileDialog, TheWindowsOwnDialogAnswersTheWaitingWorker) {
  InWindow dialog;
  // A start value that no answer uses, so that an unwritten result shows.
  Paths got{"unset"};
  // ask() holds the worker until answer() is called from this thread. `got` is read after join(),
  // which orders the worker's write before the read.
  std::thread worker([&] { got = dialog.ask(request(Kind::Folder)); });
  // The wait ends after 20,000 sleeps of a millisecond, about 20 seconds, instead of going on
  // without limit.
  for (int i = 0; i < 20000 && !dialog.waiting(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_TRUE(dialog.waiting());
  dialog.answer({"/chosen"});
  worker.join();
  EXPECT_EQ(got, Paths{"/chosen"});
  EXPECT_FALSE(dialog.waiting());
}

// The window's own dialog, drawn on the harness: the folder's listing
// through the filters, a choice, replacing only after a second Save, and
// Cancel.
TEST(FileDialog, TheWindowsOwnDialogListsTheFolderAndAnswersItsButtons) {
  char pattern[] = "/tmp/tavrel-inwindow-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const fs::path dir = pattern;
  // "a.PDF" has to pass the "pdf" filter despite its case, "notes.txt" has to fail it, and
  // ".hidden.pdf" would pass it but is left out for its leading dot.
  for (const char* name : {"b.pdf", "a.PDF", "notes.txt", ".hidden.pdf"}) std::ofstream(dir / name) << "x";
  fs::create_directory(dir / "sub");

  InWindow dialog;
  Harness h;
  const auto draw = [&](Ui& ui) { dialog.show(ui.ctx()); };
  // The last node so labelled: the heading can read like the button.
  const auto click = [&](std::string_view label) {
    const AccessNode* n = nullptr;
    for (const AccessNode& node : h.access_tree().nodes)
      if (node.label == label) n = &node;
    // Reported to the caller, whose EXPECT_TRUE then names the label that was not found.
    if (n == nullptr) return false;
    // The request is queued and takes effect in the frame drawn right after it.
    h.access_request(Id{n->id}, AccessAction::Click);
    h.frame(draw);
    return true;
  };
  // Asks on a worker; the answer, or none once `steps` ran (so that a fault
  // never leaves the worker waiting).
  const auto run = [&](const Request& r, const std::function<void()>& steps) {
    Paths got{"unanswered"};
    std::thread worker([&] { got = dialog.ask(r); });
    for (int i = 0; i < 20000 && !dialog.waiting(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The steps look widgets up in the recorded tree, so the dialog has to be drawn before they
    // run.
    h.frame(draw);
    h.frame(draw);
    steps();
    dialog.answer({"unanswered"});
    worker.join();
    return got;
  };

  Request open = request(Kind::OpenMany);
  open.filters = {{"PDF", {"pdf"}}};
  open.folder = dir;
  const Paths opened = run(open, [&] {
    EXPECT_TRUE(h.node("a.PDF"));
    EXPECT_TRUE(h.node("b.pdf"));
    EXPECT_TRUE(h.node("sub/"));
    EXPECT_FALSE(h.node("notes.txt"));
    EXPECT_FALSE(h.node(".hidden.pdf"));
    // Clicking an entry chooses it; the answer comes with the Open button.
    EXPECT_TRUE(click("a.PDF"));
    EXPECT_TRUE(click("Open"));
  });
  // The answer is the full path, folder included, although the list shows the bare name.
  EXPECT_EQ(opened, Paths{dir / "a.PDF"});

  Request save = request(Kind::Save);
  save.folder = dir;
  save.file_name = "b.pdf";
  // "b.pdf" already exists in the folder, so the first Save has to leave the worker waiting and
  // the second one gives the answer.
  bool asked_first = false;
  const Paths saved = run(save, [&] {
    EXPECT_TRUE(click("Save"));
    asked_first = dialog.waiting();
    EXPECT_TRUE(click("Save"));
  });
  EXPECT_TRUE(asked_first);
  EXPECT_EQ(saved, Paths{dir / "b.pdf"});

  const Paths cancelled = run(request(Kind::Folder), [&] { EXPECT_TRUE(click("Cancel")); });
  // Empty, and not "unanswered": Cancel itself released the worker.
  EXPECT_EQ(cancelled, Paths{});
  fs::remove_all(dir);
}

}  // namespace
}  // namespace tavrel::ui::file_dialog
