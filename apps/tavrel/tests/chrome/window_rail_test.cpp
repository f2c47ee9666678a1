// The right rail's page field, zoom and fit controls and the tab strip's
// theme button and scroll arrows in the running program on a virtual X
// display, driven through the console program's `ui` client.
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
#include "labelled_pdf.h"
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

// find() compares whole labels, so this must match the field's label to the character, dash
// included.
constexpr std::string_view kField = "Current page — type a page number or label (such as iv) and press Enter";

json::Value call(const std::filesystem::path& control, const std::vector<std::string>& words) {
  const CliRun run = ui(control, words);
  EXPECT_EQ(run.code, 0) << words.front() << ": " << run.err;
  auto parsed = json::parse(run.out);
  EXPECT_TRUE(parsed) << run.out.substr(0, 300);
  // A failed call is recorded by the EXPECTs and yields an empty value, in which the callers'
  // lookups find nothing.
  return parsed ? std::move(*parsed) : json::Value();
}

// The widgets of `role` whose label is `label`.
std::vector<json::Value> find(const std::filesystem::path& control, std::string_view role, std::string_view label) {
  std::vector<json::Value> out;
  const json::Value listing = call(control, {"inspect", "role=" + std::string(role)});
  if (const json::Array* list = listing["widgets"].as_array()) {
    for (const json::Value& w : *list) {
      // The role is filtered by the program and the label here. The matches are copied out, so
      // they outlive the listing, and all widgets sharing a label are kept.
      if (w["label"] == json::Value(std::string(label))) out.push_back(w);
    }
  }
  return out;
}

bool wait_for(const std::filesystem::path& control, std::string_view role, std::string_view label) {
  // Gives up after a hundred tries, which is ten seconds of pauses plus the time the client runs
  // take.
  for (int attempt = 0; attempt < 100; ++attempt) {
    if (!find(control, role, label).empty()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

// Asks for the state anew on each use, so a check made after a command doesn't see an older
// report.
json::Value active(const std::filesystem::path& control) { return call(control, {"state"})["active"]; }

void write(const std::filesystem::path& path, const cos::SharedBuffer& bytes) {
  // The stream is a temporary that closes at the end of the statement, so the whole file is on
  // disk before the program is told to open it.
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
}

TEST(DesktopRail, PageFieldZoomFitThemeAndTabArrowsThroughTheConsoleClient) {
  VirtualDisplay x;
  ASSERT_TRUE(x.error().empty()) << x.error();
  TempDir dir;
  use_folders_of(dir, x);
  write(dir.path / "labelled.pdf", testing::labelled_pdf());

  const std::filesystem::path control = dir.path / "control.json";
  const pid_t window = start({"--control", control.string()}, dir.path, dir.path / "out");
  ASSERT_TRUE(testing::wait_for_control_file(control)) << read_all(dir.path / "out.err");
  call(control, {"open", "path=" + (dir.path / "labelled.pdf").string()});
  ASSERT_TRUE(wait_for(control, "TextInput", kField));

  // Typed text goes to whatever has the focus, hence the command and the pause before it. Enter
  // then submits the entry.
  const auto go = [&](std::string_view typed) {
    call(control, {"command", "id=view.focus_page_input"});
    // The field takes the focus in the frames after the command.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    call(control, {"type", "text=" + std::string(typed)});
    call(control, {"key", "key=Enter"});
  };
  // A label, not a number: "iv" belongs to the fourth page.
  go("iv");
  EXPECT_EQ(active(control)["page"], json::Value(4));
  // The sign doesn't make a relative jump: from page 4, "+3" leads to page 3, not page 7.
  go("+3");
  EXPECT_EQ(active(control)["page"], json::Value(3));
  // Neither a number nor a label, so the page stays and the field goes back to showing 3.
  go("xyz");
  EXPECT_EQ(active(control)["page"], json::Value(3));
  const auto field = find(control, "TextInput", kField);
  ASSERT_EQ(field.size(), 1u);
  EXPECT_EQ(field[0]["value"], json::Value("3"));

  call(control, {"set", "key=zoom", "value=66"});
  EXPECT_TRUE(wait_for(control, "Label", "66%"));
  // From 66 the next step up is 75, so zooming in moves to a fixed level and doesn't add a fixed
  // amount.
  call(control, {"click", "label=Zoom in (Ctrl++)"});
  EXPECT_EQ(active(control)["zoom_percent"].as_f64(), std::optional<double>(75));
  // From a free zoom the first click fits the width, and the second switches to the whole page.
  call(control, {"click", "label=Toggle fit page / fit width"});
  EXPECT_EQ(active(control)["fit"], json::Value("Width"));
  call(control, {"click", "label=Toggle fit page / fit width"});
  EXPECT_EQ(active(control)["fit"], json::Value("Page"));

  const json::Value before = call(control, {"state"})["theme_preference"];
  // The label ends in the current choice, which isn't set by this test, so the button is found by
  // its prefix and then clicked by its full label.
  std::string theme_label;
  const json::Value themes = call(control, {"inspect", "query=Display theme"});
  if (const json::Array* list = themes["widgets"].as_array()) {
    for (const json::Value& w : *list) {
      const std::string* label = w["label"].as_string();
      if (label != nullptr && label->starts_with("Display theme: ")) theme_label = *label;
    }
  }
  ASSERT_FALSE(theme_label.empty());
  call(control, {"click", "label=" + theme_label});
  // The starting choice isn't fixed, so the check asks for a change and not for a particular
  // theme.
  EXPECT_NE(call(control, {"state"})["theme_preference"], before);

  // Names of more than 28 characters make wide tabs, and eleven of them beside the first are too
  // many for the row, which brings up the arrows.
  for (int i = 0; i < 11; ++i) {
    const std::string name = "A rather long report name number " + std::to_string(i) + ".pdf";
    write(dir.path / name, engine::testing::make_pdf(1));
    call(control, {"open", "path=" + (dir.path / name).string()});
  }
  // The last tab opened is in front, the row scrolled to its end.
  ASSERT_TRUE(wait_for(control, "Button", "Scroll tabs left"));
  // Left edge of the first document's tab, which is still listed when scrolled out of view. A
  // missing tab gives 0; if it were missing both times the difference would be 0 and the check
  // against 184 would fail.
  const auto first_x = [&]() {
    const auto tabs = find(control, "Tab", "labelled.pdf");
    if (tabs.empty()) return 0.0;
    const json::Array* rect = tabs[0]["rect"].as_array();
    return rect != nullptr && !rect->empty() ? (*rect)[0].as_f64().value_or(0) : 0.0;
  };
  const double x0 = first_x();
  call(control, {"click", "label=Scroll tabs left"});
  // Gives the window time to draw the scrolled row before its position is read again.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  call(control, {"state"});
  // Scrolling left moves the row to the right, so the edge grows by one step: a tab of 180 and its
  // gap of 4.
  EXPECT_NEAR(first_x() - x0, 184, 1);

  ::kill(window, SIGTERM);
  finish(window);
}

}  // namespace
}  // namespace tavrel::desktop
