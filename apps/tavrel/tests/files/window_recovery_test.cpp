// Crash recovery in the running program on a virtual X display, driven by
// the console program's `ui` client: a change is copied within the minute,
// the killed window's change is offered at the next start, recovering it
// gives an unsaved tab of the old file, and saving it empties the folder.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "cli_client.h"
#include "engine_fixture.h"
#include "json/read.h"
#include "peer_tools.h"
#include "running_program.h"
#include "test_files.h"
#include "virtual_display.h"

namespace tavrel::desktop {
namespace {

namespace fs = std::filesystem;
using testing::CliRun;
using testing::finish;
using testing::read_all;
using testing::start;
using testing::TempDir;
using testing::ui;
using testing::use_folders_of;

// The records' files in the folder, lock files aside.
std::vector<fs::path> record_files(const fs::path& folder) {
  std::vector<fs::path> files;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    if (entry.path().extension() == ".pdf" || entry.path().extension() == ".json") files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

json::Value state_of(const fs::path& control) {
  const CliRun state = ui(control, {"state"});
  auto parsed = json::parse(state.out);
  return parsed ? *parsed : json::Value();
}

TEST(DesktopRecovery, AKilledWindowsChangeIsOfferedBackAndSavedToItsFile) {
  VirtualDisplay x;
  ASSERT_TRUE(x.error().empty()) << x.error();
  TempDir dir;
  use_folders_of(dir, x);
  const fs::path folder = dir / "data" / "Tavrel" / "Recovery";
  const fs::path file = dir / "a.pdf";
  {
    const cos::SharedBuffer bytes = engine::testing::make_pdf(2);
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
  }
  const std::string original = read_all(file);

  const fs::path control = dir / "control.json";
  const pid_t first = start({"--control", control.string()}, dir.path, dir.path / "out");
  ASSERT_TRUE(testing::wait_for_control_file(control)) << read_all(dir.path / "out.err");
  ASSERT_EQ(ui(control, {"open", "path=" + file.string()}).code, 0);
  ASSERT_EQ(ui(control, {"command", "id=page.rotate"}).code, 0);
  // No input after the change: the window wakes itself for the copy.
  std::vector<fs::path> records;
  for (int i = 0; i < 800 && records.size() < 2; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    records = record_files(folder);
  }
  ASSERT_EQ(records.size(), 2u) << "within 80 s";
  EXPECT_EQ(records[0].extension(), ".json");
  EXPECT_EQ(records[1].extension(), ".pdf");
  EXPECT_EQ(records[0].stem(), records[1].stem());
  EXPECT_NE(testing::peer_output({"/usr/bin/qpdf", "--check", records[1].string()}), "failed");
  engine::Session reread;
  const auto copy = reread.open("k.pdf", std::nullopt, engine::testing::bytes_of(read_all(records[1])), std::nullopt);
  ASSERT_TRUE(copy);
  EXPECT_EQ(reread.get(*copy)->info.pages[0].rotation, 90);

  ::kill(first, SIGKILL);
  finish(first);
  EXPECT_EQ(read_all(file), original) << "the file itself was never written";

  const fs::path again = dir / "control2.json";
  const pid_t second = start({"--control", again.string()}, dir.path, dir.path / "out2");
  ASSERT_TRUE(testing::wait_for_control_file(again)) << read_all(dir.path / "out2.err");
  EXPECT_EQ(state_of(again)["dialog"], json::Value("Recovery"));
  // The dialog is open from the start; its buttons come with the first
  // frame that draws.
  for (int i = 0; i < 100; ++i) {
    const CliRun found = ui(again, {"inspect", "query=Recover"});
    if (found.out.find("\"label\": \"Recover\"") != std::string::npos) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  const CliRun recovered = ui(again, {"click", "label=Recover"});
  ASSERT_EQ(recovered.code, 0) << recovered.err;
  const json::Value state = state_of(again);
  const json::Array* documents = state["documents"].as_array();
  ASSERT_TRUE(documents != nullptr && documents->size() == 1u) << json::write(state);
  EXPECT_EQ(documents->front()["dirty"], json::Value(true));
  EXPECT_EQ(documents->front()["path"], json::Value(file.string()));
  EXPECT_EQ(state["dialog"], json::Value());

  const CliRun saved = ui(again, {"command", "id=file.save"});
  ASSERT_EQ(saved.code, 0) << saved.err;
  EXPECT_TRUE(record_files(folder).empty());
  EXPECT_NE(read_all(file), original);
  ::kill(second, SIGTERM);
  finish(second);
}

}  // namespace
}  // namespace tavrel::desktop
