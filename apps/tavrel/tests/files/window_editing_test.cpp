// Editing, saving and quitting in the running program on a virtual X
// display, driven by the console program's `ui` client: a rotated page is
// saved into the file, and quitting with a later change asks first and keeps
// the saved bytes when the answer is "Don't save".
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cli_client.h"
#include "engine_fixture.h"
#include "json/read.h"
#include "running_program.h"
#include "test_files.h"
#include "virtual_display.h"

namespace tavrel::desktop {
namespace {

using testing::CliRun;
using testing::finish;
using testing::read_all;
using testing::start;
using testing::TempDir;
using testing::ui;
using testing::use_folders_of;

// The state's first document: (dirty, name).
std::pair<bool, std::string> first_document(const std::filesystem::path& control) {
  // Asks the program afresh on each call, so the answer is the state at that moment.
  const CliRun state = ui(control, {"state"});
  const auto report = json::parse(state.out);
  // Failures travel in the name: the pair then differs from what the caller expects, and the
  // failed comparison prints the reason.
  if (state.code != 0 || !report) return {false, "state failed: " + state.err};
  const json::Array* documents = (*report)["documents"].as_array();
  if (documents == nullptr || documents->empty()) return {false, "no document"};
  const json::Value& doc = documents->front();
  // A missing "dirty" counts as false and a missing name as empty, so neither can match an
  // expected pair that names the file.
  return {doc["dirty"] == json::Value(true), doc["name"].as_string() ? *doc["name"].as_string() : ""};
}

TEST(DesktopEditing, ARotatedPageIsSavedAndQuittingAsksBeforeDroppingTheNextChange) {
  VirtualDisplay x;
  ASSERT_TRUE(x.error().empty()) << x.error();
  TempDir dir;
  use_folders_of(dir, x);
  const std::filesystem::path file = dir.path / "a.pdf";
  {
    const cos::SharedBuffer bytes = engine::testing::make_pdf(2);
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
  }
  const std::filesystem::path control = dir.path / "control.json";
  const pid_t window = start({"--control", control.string()}, dir.path, dir.path / "out");
  // The client reaches the window through this file, so no command may be sent before it is there.
  ASSERT_TRUE(testing::wait_for_control_file(control)) << read_all(dir.path / "out.err");

  const CliRun opened = ui(control, {"open", "path=" + file.string()});
  ASSERT_EQ(opened.code, 0) << opened.err;
  const CliRun rotated = ui(control, {"command", "id=page.rotate"});
  ASSERT_EQ(rotated.code, 0) << rotated.err;
  EXPECT_EQ(first_document(control), std::make_pair(true, std::string("a.pdf")));

  const CliRun saved = ui(control, {"command", "id=file.save"});
  ASSERT_EQ(saved.code, 0) << saved.err;
  const CliRun state = ui(control, {"state"});
  const auto report = json::parse(state.out);
  ASSERT_TRUE(report) << state.out;
  EXPECT_EQ((*report)["notice"], json::Value("Saved a.pdf"));
  EXPECT_EQ(first_document(control), std::make_pair(false, std::string("a.pdf")));
  // Read after the first rotation is saved: this is what the file must still hold at the end.
  const std::string saved_bytes = read_all(file);

  // The save left the document unchanged, so a second rotation is needed for quitting to have
  // something to ask about.
  ASSERT_EQ(ui(control, {"command", "id=page.rotate"}).code, 0);
  const CliRun quit = ui(control, {"quit"});
  ASSERT_EQ(quit.code, 0) << quit.err;
  // The command itself succeeds, but the window stays open and waits for an answer.
  EXPECT_EQ(quit.out, "{\n  \"needs_confirmation\": true,\n  \"quitting\": false\n}\n");
  // The window may end before it answers the click.
  const CliRun dont = ui(control, {"click", "label=Don't save"});
  EXPECT_TRUE(dont.code == 0 || dont.err.find("closed") != std::string::npos) << dont.err;
  // The window must have ended before the file is read, so that a write on its way out would be
  // caught.
  EXPECT_EQ(finish(window), 0) << read_all(dir.path / "out.err");
  EXPECT_EQ(read_all(file), saved_bytes) << "the file keeps the saved bytes";
  engine::Session reread;
  const auto id = reread.open("a.pdf", std::nullopt, engine::testing::bytes_of(saved_bytes), std::nullopt);
  ASSERT_TRUE(id);
  // Rotation 90 means one turn: the saved one is in the file, and the second, which would have
  // made it 180, was dropped.
  EXPECT_EQ(reread.get(*id)->info.pages[0].rotation, 90) << "the saved file holds the rotation";
}

}  // namespace
}  // namespace tavrel::desktop
