// The system's file dialogs as argument vectors and their answers read back,
// and the test answers of TAVREL_PICKER_ANSWERS.
#include "ui/file_dialog.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

namespace tavrel::ui::file_dialog {
namespace {

namespace fs = std::filesystem;

Request request(Kind kind) {
  Request r;
  r.kind = kind;
  return r;
}

TEST(FileDialog, ZenityAndKdialogArgumentVectors) {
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
    const Request* request;
    std::vector<std::string> zenity;
    std::vector<std::string> kdialog;
  };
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
  char pattern[] = "/tmp/tavrel-answers-XXXXXX";
  const int fd = ::mkstemp(pattern);
  ASSERT_GE(fd, 0);
  ::close(fd);
  std::ofstream(pattern) << "/a.pdf\t/b c.pdf\n\n/folder\r\n";
  ::setenv("TAVREL_PICKER_ANSWERS", pattern, 1);
  std::vector<std::optional<Paths>> got;
  for (int i = 0; i < 4; ++i) got.push_back(next_test_answer());
  // Through show() as well: no program is run.
  std::ofstream(pattern, std::ios::app) << "/shown.pdf\n";
  const Paths shown = show(request(Kind::OpenOne), nullptr);
  ::unsetenv("TAVREL_PICKER_ANSWERS");
  ::unlink(pattern);
  EXPECT_EQ(got[0], (Paths{"/a.pdf", "/b c.pdf"}));
  EXPECT_EQ(got[1], Paths{});
  EXPECT_EQ(got[2], Paths{"/folder"});
  EXPECT_EQ(got[3], Paths{});
  // The fourth line was taken by the fourth call.
  EXPECT_EQ(shown, Paths{});
  EXPECT_FALSE(next_test_answer());
}

TEST(FileDialog, ProgramsAreFoundOnThePathOnlyWhenTheyCanRun) {
  char pattern[] = "/tmp/tavrel-path-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const fs::path dir = pattern;
  std::ofstream(dir / "runs") << "#!/bin/sh\n";
  std::ofstream(dir / "stays") << "#!/bin/sh\n";
  fs::permissions(dir / "runs", fs::perms::owner_all);
  fs::create_directory(dir / "folder");
  const std::string saved = std::getenv("PATH") ? std::getenv("PATH") : "";
  ::setenv("PATH", ("/nonexistent::" + dir.string()).c_str(), 1);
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
  Paths got{"unset"};
  std::thread worker([&] { got = dialog.ask(request(Kind::Folder)); });
  for (int i = 0; i < 20000 && !dialog.waiting(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_TRUE(dialog.waiting());
  dialog.answer({"/chosen"});
  worker.join();
  EXPECT_EQ(got, Paths{"/chosen"});
  EXPECT_FALSE(dialog.waiting());
}

}  // namespace
}  // namespace tavrel::ui::file_dialog
