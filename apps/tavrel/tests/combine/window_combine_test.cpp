// The combine page in the running program on a virtual X display, driven by
// the console program's `ui` client, with the add-files dialog answered from
// TAVREL_PICKER_ANSWERS: a PDF, an image, a text file, a protected PDF and a
// missing path become the list, Undo and Redo step its own history.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cli_client.h"
#include "engine_fixture.h"
#include "json/read.h"
#include "json/write.h"
#include "peer_tools.h"
#include "running_program.h"
#include "test_files.h"
#include "virtual_display.h"

namespace tavrel::desktop {
namespace {

namespace fs = std::filesystem;
using testing::finish;
using testing::read_all;
using testing::start;
using testing::TempDir;
using testing::ui;
using testing::use_folders_of;

// The list's names once they are `want`, else as they are after a minute.
json::Value files_once(const fs::path& control, const json::Value& want) {
  json::Value files;
  testing::within_a_minute([&] {
    files = testing::state_report(control)["combine"]["files"];
    return files == want;
  });
  return files;
}

json::Value names(std::vector<std::string> list) {
  json::Array out;
  for (std::string& n : list) out.emplace_back(std::move(n));
  return out;
}

TEST(DesktopCombine, ChosenFilesBecomeTheListAndUndoStepsIt) {
  VirtualDisplay x;
  ASSERT_TRUE(x.error().empty()) << x.error();
  TempDir dir;
  use_folders_of(dir, x);
  const cos::SharedBuffer three = engine::testing::make_pdf(3);
  std::ofstream(dir / "three.pdf", std::ios::binary)
      .write(reinterpret_cast<const char*>(three->data()), static_cast<std::streamsize>(three->size()));
  ASSERT_TRUE(testing::write_png(dir / "picture.png", 60, 40));
  std::ofstream(dir / "notes.txt") << "Some notes\n";
  ASSERT_NE(testing::peer_output({"/usr/bin/qpdf", "--encrypt", "secret", "owner", "256", "--",
                                  (dir / "three.pdf").string(), (dir / "locked.pdf").string()}),
            "failed");
  std::ofstream(dir / "answers") << (dir / "three.pdf").string() << "\t" << (dir / "picture.png").string() << "\t"
                                 << (dir / "notes.txt").string() << "\t" << (dir / "locked.pdf").string() << "\t"
                                 << (dir / "missing.pdf").string() << "\n"
                                 << (dir / "notes.txt").string() << "\n";
  ::setenv("TAVREL_PICKER_ANSWERS", (dir / "answers").c_str(), 1);
  const fs::path control = dir / "control.json";
  const pid_t window = start({"--control", control.string()}, dir.path, dir / "out");
  ::unsetenv("TAVREL_PICKER_ANSWERS");
  ASSERT_TRUE(testing::wait_for_control_file(control)) << read_all(dir / "out.err");

  const json::Value first = names({"three.pdf", "picture.png", "notes.txt", "locked.pdf", "missing.pdf"});
  ASSERT_EQ(ui(control, {"command", "id=create.multiple"}).code, 0);
  EXPECT_EQ(files_once(control, first), first);
  const json::Value report = testing::state_report(control);
  EXPECT_EQ(report["combine"]["showing"], json::Value(true));
  EXPECT_EQ(report["combine"]["thumbnails"].as_array()->size(), 5u) << json::write(report);
  EXPECT_EQ(report["combine"]["selected"], json::Value(json::Array{}));
  // The missing path is listed with what went wrong; the locked file waits
  // for its password.
  const json::Array* problems = report["combine"]["problems"].as_array();
  ASSERT_TRUE(problems && problems->size() == 5u) << json::write(report);
  EXPECT_EQ((*problems)[0], json::Value());
  EXPECT_EQ((*problems)[3], json::Value("Password-protected"));
  EXPECT_EQ((*problems)[4], json::Value("Can't be read: No such file or directory (os error 2)"));

  ASSERT_EQ(ui(control, {"command", "id=edit.undo"}).code, 0);
  EXPECT_EQ(files_once(control, json::Array{}), json::Value(json::Array{}));
  ASSERT_EQ(ui(control, {"command", "id=edit.redo"}).code, 0);
  EXPECT_EQ(files_once(control, first), first);

  // A second batch is a step of its own: one undo keeps the first.
  const json::Value both = names({"three.pdf", "picture.png", "notes.txt", "locked.pdf", "missing.pdf", "notes.txt"});
  ASSERT_EQ(ui(control, {"command", "id=create.multiple"}).code, 0);
  EXPECT_EQ(files_once(control, both), both);
  ASSERT_EQ(ui(control, {"command", "id=edit.undo"}).code, 0);
  EXPECT_EQ(files_once(control, first), first);

  ui(control, {"quit"});
  EXPECT_EQ(finish(window), 0) << read_all(dir / "out.err");
}

}  // namespace
}  // namespace tavrel::desktop
