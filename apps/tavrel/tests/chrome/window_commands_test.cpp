// Options and commands of the running program on a virtual X display,
// driven and seen through its control channel: a launch option sets the
// look, a key that the control channel injects runs the palette command, and
// a query set over the channel while the palette is open shows in it.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "canvas/controlled_window.h"
#include "json/write.h"
#include "line_client.h"
#include "running_program.h"
#include "test_files.h"
#include "ui/images.h"
#include "virtual_display.h"

namespace tavrel::desktop {
namespace {

using control::testing::LineClient;
using testing::finish;
using testing::read_all;
using testing::start;
using testing::TempDir;
using testing::use_folders_of;

// The window's picture through "ui.screenshot", decoded.
ui::ColorImage screenshot(LineClient& client) {
  auto shot = testing::screenshot_of(client.call(R"({"jsonrpc":"2.0","id":9,"method":"ui.screenshot"})"));
  if (!shot) throw std::runtime_error(shot.error());
  return std::move(shot->image);
}

std::size_t pixels_apart(const ui::ColorImage& a, const ui::ColorImage& b) {
  if (a.rgba.size() != b.rgba.size()) return a.rgba.size() + b.rgba.size();
  std::size_t n = 0;
  for (std::size_t i = 0; i < a.rgba.size(); i += 4) {
    n += a.rgba[i] != b.rgba[i] || a.rgba[i + 1] != b.rgba[i + 1] || a.rgba[i + 2] != b.rgba[i + 2];
  }
  return n;
}

TEST(DesktopCommands, ALaunchOptionDrawsDarkAndAnInjectedKeyOpensAndClosesThePalette) {
  VirtualDisplay x;
  ASSERT_TRUE(x.error().empty()) << x.error();
  TempDir dir;
  use_folders_of(dir, x);
  const std::filesystem::path control_file = dir.path / "control.json";
  const pid_t window = start({"--control", control_file.string(), "--theme", "dark"}, dir.path, dir.path / "out");
  const auto details = testing::wait_for_control_file(control_file);
  ASSERT_TRUE(details) << read_all(dir.path / "out.err");

  LineClient client(details->port, 30);
  ASSERT_TRUE(client.connected());
  EXPECT_EQ(client.call(testing::auth_request(details->token)), R"({"id":1,"jsonrpc":"2.0","result":{"ok":true}})");
  ASSERT_EQ(testing::call_once_drawing(
                client, R"({"jsonrpc":"2.0","id":2,"method":"ui.resize","params":{"width":800,"height":600}})"),
            R"({"id":2,"jsonrpc":"2.0","result":{"requested":[800.0,600.0]}})");
  const ui::ColorImage before = screenshot(client);
  // The central region, below the tab strip and the mode bar, is the dark
  // theme's sunken colour, and the home page's cards on it its card colour.
  const int scale = before.width / 800;
  ASSERT_GE(scale, 1);
  const ui::Color32 sunken{0x19, 0x19, 0x1C, 255};
  const ui::Color32 card{0x26, 0x26, 0x2A, 255};
  EXPECT_EQ(before.pixel(790 * scale, 590 * scale), sunken);
  EXPECT_EQ(before.pixel(400 * scale, 500 * scale), card);

  EXPECT_EQ(client.call(R"({"jsonrpc":"2.0","id":3,"method":"ui.key","params":{"key":"K","modifiers":["command"]}})"),
            R"({"id":3,"jsonrpc":"2.0","result":{"key":"K"}})");
  const ui::ColorImage open = screenshot(client);
  EXPECT_GT(pixels_apart(before, open), 10000u) << "the palette covers part of the window";

  EXPECT_EQ(client.call(R"({"jsonrpc":"2.0","id":4,"method":"ui.key","params":{"key":"Escape"}})"),
            R"({"id":4,"jsonrpc":"2.0","result":{"key":"Escape"}})");
  const ui::ColorImage closed = screenshot(client);
  EXPECT_EQ(pixels_apart(before, closed), 0u) << "the palette has gone again";

  ::kill(window, SIGTERM);
  finish(window);
}

// The palette's search field as the accessibility report shows it.
std::string palette_field(testing::ControlledWindow& w) {
  const json::Value found = w.widgets("Search tools and commands");
  const json::Array* list = found.as_array();
  if (list == nullptr || list->empty()) return "(none)";
  const std::string* value = (*list)[0]["value"].as_string();
  return value != nullptr ? *value : "(no value)";
}

TEST(DesktopCommands, AQuerySetWhileThePaletteIsOpenShowsAndEscapeKeepsIt) {
  VirtualDisplay x;
  ASSERT_TRUE(x.error().empty()) << x.error();
  TempDir dir;
  use_folders_of(dir, x);
  testing::ControlledWindow w(dir, {});
  ASSERT_TRUE(w.client) << read_all(dir.path / "out.err");
  for (const std::string query : {"rotate", "crop"}) {
    const std::string reply = w.call("ui.set", R"({"key":"palette","value":")" + query + R"("})");
    EXPECT_EQ(reply.find("\"error\""), std::string::npos) << reply;
    std::string shown;
    w.wait_for([&] { return json::Value(shown = palette_field(w)); },
               [&](const json::Value&) { return shown == query; });
    EXPECT_EQ(shown, query);
  }
  w.key("Escape");
  w.wait_for([&] { return w.state(); }, [](const json::Value& v) { return v["palette_open"] == json::Value(false); });
  w.key("K", true);
  std::string shown;
  w.wait_for([&] { return json::Value(shown = palette_field(w)); },
             [&](const json::Value&) { return shown == "crop"; });
  EXPECT_EQ(shown, "crop") << "the last query, not the first";
}

}  // namespace
}  // namespace tavrel::desktop
