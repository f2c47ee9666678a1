// Presses and reads of the control channel in the running program on a
// virtual X display, as assistive software sends them: Clear of the
// Bookmarks search pressed by label while the search field has the focus,
// the drop-down lists of the page dialogs found once each by the label
// shown beside them, and a press that disables the widget it pressed seen
// disabled by the very next read.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "cli_client.h"
#include "outlined_pdf.h"
#include "running_program.h"
#include "test_files.h"
#include "virtual_display.h"

namespace tavrel::desktop {
namespace {

namespace fs = std::filesystem;
using testing::CliRun;
using testing::rect_of;
using testing::TempDir;
using testing::ui;
using testing::within_a_minute;

// The widgets of one role, from a single "ui.inspect".
json::Array of_role(const fs::path& control, const std::string& role) {
  const CliRun run = ui(control, {"inspect", "role=" + role});
  const auto parsed = json::parse(run.out);
  if (run.code != 0 || !parsed || !(*parsed)["widgets"].as_array()) return {};
  return *(*parsed)["widgets"].as_array();
}

std::vector<std::string> labels(const json::Array& widgets) {
  std::vector<std::string> out;
  for (const json::Value& w : widgets) out.push_back(w["label"].as_string() ? *w["label"].as_string() : "(none)");
  return out;
}

// The one widget of `role` labelled `label`, from a single "ui.inspect";
// null when there is none or more than one.
json::Value only(const fs::path& control, const std::string& label, const std::string& role = "Button") {
  json::Value found;
  int count = 0;
  for (const json::Value& w : testing::widgets(control, label)) {
    if (w["label"].as_string() && *w["label"].as_string() == label && w["role"] == json::Value(role)) {
      found = w;
      ++count;
    }
  }
  return count == 1 ? found : json::Value();
}

void write(const fs::path& path, const cos::SharedBuffer& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
}

TEST(DesktopPresses, PressesActWhateverHasTheFocusOnWidgetsNamedAsShown) {
  VirtualDisplay x;
  ASSERT_TRUE(x.error().empty()) << x.error();
  TempDir dir;
  testing::use_folders_of(dir, x);
  const fs::path file = dir / "five.pdf";
  write(file, testing::outlined_pdf());
  const fs::path control = dir / "control.json";
  const pid_t window = testing::start({"--control", control.string(), file.string()}, dir.path, dir / "out");
  ASSERT_TRUE(testing::wait_for_control_file(control)) << testing::read_all(dir / "out.err");
  ASSERT_EQ(ui(control, {"resize", "width=1200", "height=900"}).code, 0);
  ASSERT_EQ(ui(control, {"set", "key=panel", "value=bookmarks"}).code, 0);
  ASSERT_TRUE(within_a_minute([&] { return rect_of(control, "Results").has_value(); }));

  // Clear pressed by label while the search field is being edited.
  const CliRun focus = ui(control, {"focus", "label=Search"});
  ASSERT_EQ(focus.code, 0) << focus.err;
  ASSERT_EQ(ui(control, {"type", "text=zzz"}).code, 0);
  ASSERT_TRUE(within_a_minute([&] { return !rect_of(control, "Results").has_value(); }));
  const json::Value field = only(control, "Search", "TextInput");
  ASSERT_EQ(field["value"], json::Value("zzz")) << json::write(field);
  const CliRun clear = ui(control, {"click", "label=Clear"});
  ASSERT_EQ(clear.code, 0) << clear.err;
  EXPECT_EQ(only(control, "Search", "TextInput")["value"], json::Value("")) << "the field emptied";
  EXPECT_TRUE(rect_of(control, "Results").has_value()) << "the whole tree back";

  // Each page dialog's drop-down lists, once each by the label beside them.
  struct Dialog {
    std::string command;
    std::vector<std::string> lists;
  };
  const Dialog dialogs[] = {
      {"page.rotate_dialog", {"Direction", "Rotate", "Orientation"}},
      {"page.number", {"Style"}},
      {"page.boxes", {"Box", "Units"}},
  };
  for (const Dialog& d : dialogs) {
    SCOPED_TRACE(d.command);
    ASSERT_EQ(ui(control, {"command", "id=" + d.command}).code, 0);
    EXPECT_EQ(labels(of_role(control, "ComboBox")), d.lists);
    // Open, each list is still listed once.
    for (const std::string& name : d.lists) {
      const CliRun open = ui(control, {"click", "label=" + name});
      ASSERT_EQ(open.code, 0) << name << ": " << open.err;
      EXPECT_EQ(labels(of_role(control, "ComboBox")), d.lists) << name;
      ASSERT_EQ(ui(control, {"key", "key=Escape"}).code, 0);
    }
    if (d.command == "page.rotate_dialog") {
      ASSERT_EQ(ui(control, {"click", "label=Rotate"}).code, 0);
      EXPECT_EQ(labels(of_role(control, "ListItem")),
                (std::vector<std::string>{"Even and Odd Pages", "Even Pages Only", "Odd Pages Only"}));
      ASSERT_EQ(ui(control, {"key", "key=Escape"}).code, 0);
    }
    ASSERT_TRUE(within_a_minute([&] {
      (void)ui(control, {"key", "key=Escape"});
      return of_role(control, "ComboBox").empty();
    }));
  }

  // Enough tabs to scroll the strip: each press of an arrow, read at once,
  // is what the window still shows a second later, until the arrow is
  // disabled by the press that reaches the end.
  for (int k = 0; k < 10; ++k) {
    const fs::path copy = dir / ("A rather long document name " + std::to_string(k) + ".pdf");
    fs::copy_file(file, copy);
    ASSERT_EQ(ui(control, {"open", "path=" + copy.string()}).code, 0);
  }
  std::string arrow;
  ASSERT_TRUE(within_a_minute([&] {
    for (const std::string name : {"Scroll tabs left", "Scroll tabs right"}) {
      if (only(control, name)["enabled"] == json::Value(true)) arrow = name;
    }
    return !arrow.empty();
  })) << ui(control, {"inspect", "query=scroll tabs"}).out;
  bool reached_end = false;
  for (int press = 0; press < 30 && !reached_end; ++press) {
    const CliRun run = ui(control, {"click", "label=" + arrow});
    ASSERT_EQ(run.code, 0) << "press " << press << ": " << run.err;
    const json::Value at_once = only(control, arrow)["enabled"];
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    const json::Value later = only(control, arrow)["enabled"];
    ASSERT_EQ(at_once, later) << "press " << press;
    reached_end = later == json::Value(false);
  }
  EXPECT_TRUE(reached_end);

  ::kill(window, SIGTERM);
  testing::finish(window);
}

}  // namespace
}  // namespace tavrel::desktop
