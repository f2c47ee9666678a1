// The main menu, the palette and the mode tabs of the running program on a
// virtual X display, driven through the console program's `ui` client.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "cli_client.h"
#include "engine_fixture.h"
#include "json/read.h"
#include "platform/files.h"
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

// Runs a `ui` method that must succeed; its answer.
json::Value call(const std::filesystem::path& control, const std::vector<std::string>& words) {
  const CliRun run = ui(control, words);
  EXPECT_EQ(run.code, 0) << words.front() << ": " << run.err;
  auto parsed = json::parse(run.out);
  EXPECT_TRUE(parsed) << run.out.substr(0, 300);
  // EXPECT records a failure but doesn't leave the function, so a reply that can't be parsed
  // becomes an empty value and the test goes on to its next check.
  return parsed ? std::move(*parsed) : json::Value();
}

// Label → enabled of the widgets of `role` on screen.
std::map<std::string, bool> widgets(const std::filesystem::path& control, std::string_view role) {
  std::map<std::string, bool> out;
  const json::Value listing = call(control, {"inspect", "role=" + std::string(role)});
  if (const json::Array* list = listing["widgets"].as_array()) {
    for (const json::Value& w : *list) {
      // Widgets without a text label are skipped. Where two share a label, emplace keeps the first
      // one's state.
      if (const std::string* label = w["label"].as_string()) out.emplace(*label, w["enabled"] == json::Value(true));
    }
  }
  return out;
}

// Waits until the window shows a widget labelled `label` (the first frames
// only install the look).
bool wait_for(const std::filesystem::path& control, std::string_view label) {
  // A hundred tries with pauses of 100 ms give the window at least ten seconds.
  for (int attempt = 0; attempt < 100; ++attempt) {
    const json::Value listing = call(control, {"inspect", "query=" + std::string(label)});
    if (const json::Array* list = listing["widgets"].as_array()) {
      for (const json::Value& w : *list) {
        // Compares the whole label, so a widget that merely matches the query doesn't end the
        // wait.
        if (w["label"] == json::Value(std::string(label))) return true;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

// Opens the main menu's submenu `group`.
void open_menu(const std::filesystem::path& control, std::string_view group) {
  // The group is an entry of the main menu, so the menu has to be opened first. The test sends
  // Escape after looking, so that the next call starts from a closed menu.
  call(control, {"click", "label=Menu"});
  call(control, {"click", "label=" + std::string(group)});
}

TEST(DesktopMenus, MenusPaletteAndModeTabsThroughTheConsoleClient) {
  VirtualDisplay x;
  ASSERT_TRUE(x.error().empty()) << x.error();
  TempDir dir;
  use_folders_of(dir, x);
  {
    const cos::SharedBuffer pdf = engine::testing::make_pdf(2);
    std::ofstream(dir.path / "plain.pdf", std::ios::binary)
        .write(reinterpret_cast<const char*>(pdf->data()), static_cast<std::streamsize>(pdf->size()));
  }
  // The restrictions on modifying and assembling are what the disabled rotate item below depends
  // on. The timeout ends a hanging qpdf after 20 seconds.
  const auto rc =
      platform::run_quietly({"timeout", "20", "qpdf", "--encrypt", "", "o", "256", "--modify=none", "--assemble=n",
                             "--", (dir.path / "plain.pdf").string(), (dir.path / "r.pdf").string()});
  // qpdf exits with 3 when it wrote the file but had warnings, which is good enough here.
  ASSERT_TRUE(rc && (*rc == 0 || *rc == 3));
  const std::filesystem::path control = dir.path / "control.json";
  const pid_t window = start({"--control", control.string()}, dir.path, dir.path / "out");
  ASSERT_TRUE(testing::wait_for_control_file(control)) << read_all(dir.path / "out.err");
  ASSERT_TRUE(wait_for(control, "Menu"));

  open_menu(control, "File");
  auto items = widgets(control, "MenuItem");
  EXPECT_EQ(items["Open…"], true);
  // The count comes first because operator[] on a map adds a missing label as false, so an absent
  // "Save" would pass for a disabled one. "Open…" needs no such check, since absence would give
  // false where true is expected.
  EXPECT_EQ(items.count("Save"), 1u);
  EXPECT_EQ(items["Save"], false);
  EXPECT_EQ(items.count("Revert"), 1u);
  EXPECT_EQ(items["Revert"], false);
  call(control, {"key", "key=Escape"});

  call(control, {"open", "path=" + (dir.path / "r.pdf").string()});
  open_menu(control, "Pages");
  items = widgets(control, "MenuItem");
  // The restricted file still allows the page organizer to open, while the rotate command, which
  // would change the file, is disabled.
  EXPECT_EQ(items["Organize pages"], true);
  EXPECT_EQ(items.count("Rotate pages clockwise"), 1u);
  EXPECT_EQ(items["Rotate pages clockwise"], false);
  call(control, {"key", "key=Escape"});

  // Bookmarks is opened before the first switch to Read mode, so that the checks below can see it
  // come back after each stay there.
  call(control, {"set", "key=panel", "value=bookmarks"});
  // The letters r, d, m, d occur in that order in "Read mode", so the row is found without its
  // name being typed in full.
  call(control, {"set", "key=palette", "value=rdmd"});
  const auto rows = widgets(control, "ListItem");
  ASSERT_EQ(rows.count("Read mode"), 1u);
  call(control, {"click", "label=Read mode"});
  json::Value state = call(control, {"state"});
  EXPECT_EQ(state["mode"], json::Value("Read"));
  call(control, {"click", "label=All tools"});
  state = call(control, {"state"});
  EXPECT_EQ(state["right_panel"], json::Value("Bookmarks"));

  call(control, {"click", "label=Read"});
  state = call(control, {"state"});
  EXPECT_EQ(state["mode"], json::Value("Read"));
  // An empty value stands for no panel being shown.
  EXPECT_EQ(state["right_panel"], json::Value()) << "Read mode hides the inspector page";
  call(control, {"click", "label=Edit"});
  state = call(control, {"state"});
  EXPECT_EQ(state["mode"], json::Value("Edit"));
  EXPECT_EQ(state["right_panel"], json::Value("Bookmarks"));
  // Edit mode brings its own tool panel on the left, beside the inspector page restored on the
  // right.
  EXPECT_EQ(state["left_panel"], json::Value("Tool(\"edit\")"));

  ::kill(window, SIGTERM);
  finish(window);
}

}  // namespace
}  // namespace tavrel::desktop
