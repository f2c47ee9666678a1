// The panel workspace of the running program on a virtual X display, driven
// through the control channel's "ui.dock" and "ui.dock.reset": the default
// comes back byte for byte, a closed inspector returns to its place, and a
// refused request answers its text and leaves the workspace as it was.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "app/tavrel_app.h"
#include "json/read.h"
#include "json/write.h"
#include "line_client.h"
#include "running_program.h"
#include "test_files.h"
#include "ui/storage.h"
#include "virtual_display.h"

namespace tavrel::desktop {
namespace {

using control::testing::LineClient;
using testing::finish;
using testing::read_all;
using testing::start;
using testing::TempDir;
using testing::use_folders_of;

constexpr std::string_view kDefault =
    R"({"hidden":[],"layout":{"floating":[],"root":{"Split":{"axis":"Horizontal","first":{"Tabs":{"active":0,)"
    R"("panels":["tools"]}},"second":{"Split":{"axis":"Horizontal","first":{"Tabs":{"active":0,"panels":["canvas"]}},)"
    R"("second":{"Tabs":{"active":0,"panels":["inspector"]}},"size":{"FixedSecond":330.0}}},"size":{"FixedFirst":272.0}}}}})";

// The reply's "result" or "error" member, written compactly.
std::string member(const std::string& reply, std::string_view name) {
  const auto parsed = json::parse(reply);
  if (!parsed || !(*parsed).get(name)) return "no " + std::string(name) + " in " + reply.substr(0, 400);
  return json::write(*(*parsed).get(name));
}

std::string dock(LineClient& client, int id, std::string_view method, std::string_view params) {
  return client.call(R"({"jsonrpc":"2.0","id":)" + std::to_string(id) + R"(,"method":")" + std::string(method) +
                     R"(","params":)" + std::string(params) + "}");
}

// The program started in `dir` with its control channel, and a client that
// has signed in and seen the window draw; `problem` says what went wrong.
struct Window {
  pid_t pid = -1;
  std::unique_ptr<LineClient> client;
  std::string problem;
};

Window start_drawing(const TempDir& dir) {
  Window w;
  const std::filesystem::path control_file = dir.path / "control.json";
  w.pid = start({"--control", control_file.string()}, dir.path, dir.path / "out");
  const auto details = testing::wait_for_control_file(control_file);
  if (!details) return {w.pid, nullptr, "no control file: " + read_all(dir.path / "out.err")};
  w.client = std::make_unique<LineClient>(details->port, 30);
  const std::string signed_in = w.client->call(testing::auth_request(details->token));
  if (signed_in != R"({"id":1,"jsonrpc":"2.0","result":{"ok":true}})") w.problem = "auth: " + signed_in;
  // The window draws before the requests are answered.
  const std::string drawn = testing::call_once_drawing(
      *w.client, R"({"jsonrpc":"2.0","id":2,"method":"ui.resize","params":{"width":1200,"height":800}})");
  if (drawn != R"({"id":2,"jsonrpc":"2.0","result":{"requested":[1200.0,800.0]}})") w.problem += "resize: " + drawn;
  return w;
}

TEST(DesktopWorkspace, DockRequestsArrangeThePanelsAndRefusalsChangeNothing) {
  VirtualDisplay x;
  ASSERT_TRUE(x.error().empty()) << x.error();
  TempDir dir;
  use_folders_of(dir, x);
  Window w = start_drawing(dir);
  const pid_t window = w.pid;
  ASSERT_TRUE(w.problem.empty()) << w.problem;
  LineClient& client = *w.client;

  const std::string opened =
      member(dock(client, 3, "ui.dock", R"({"operation":"open","panel":"inspector"})"), "result");
  EXPECT_NE(opened.find("\"inspector\""), std::string::npos) << opened;
  EXPECT_EQ(member(dock(client, 4, "ui.dock.reset", "{}"), "result"), R"({"docking":)" + std::string(kDefault) + "}");

  const std::string closed =
      member(dock(client, 5, "ui.dock", R"({"operation":"close","panel":"inspector"})"), "result");
  EXPECT_NE(closed.find(R"("hidden":[["inspector")"), std::string::npos) << closed;
  EXPECT_EQ(member(dock(client, 6, "ui.dock", R"({"operation":"open","panel":"inspector"})"), "result"),
            R"({"docking":)" + std::string(kDefault) + "}");

  const std::string before = member(client.call(R"({"jsonrpc":"2.0","id":7,"method":"ui.state"})"), "result");
  const std::pair<std::string_view, std::string_view> refused[] = {
      {R"({"operation":"close","panel":"canvas"})", "this panel does not allow the requested docking operation"},
      {R"({"operation":"move","panel":"tools","target":"canvas"})",
       "this panel does not allow the requested docking operation"},
      {R"({"operation":"float","panel":"tools","rect":[0,0,300]})", "rect must be [x,y,width,height]"},
      {R"({"operation":"open","panel":"nav"})", "Unknown panel: nav"},
  };
  int id = 10;
  for (const auto& [params, text] : refused) {
    const std::string error = member(dock(client, id++, "ui.dock", params), "error");
    EXPECT_NE(error.find(json::write(json::Value(text))), std::string::npos) << params << ": " << error;
  }
  const std::string after = member(client.call(R"({"jsonrpc":"2.0","id":30,"method":"ui.state"})"), "result");
  const auto docking_of = [](const std::string& state) {
    const auto parsed = json::parse(state);
    return parsed && parsed->get("docking") ? json::write(*parsed->get("docking")) : "no docking in " + state;
  };
  EXPECT_EQ(docking_of(after), docking_of(before));
  EXPECT_EQ(docking_of(after), kDefault);

  ::kill(window, SIGTERM);
  finish(window);
}

// Settings whose "docking" is hostile (5 MB of text, or half a million
// levels): the window starts and draws with every other preference, and
// "ui.quit" ends the process promptly.
TEST(DesktopWorkspace, AHostileStoredLayoutNeitherFreezesTheWindowNorKeepsItFromQuitting) {
  std::string deep(500'000, '[');
  deep += std::string(500'000, ']');
  for (const std::string& docking : {'"' + std::string(5'000'000, 'Z') + '"', deep}) {
    VirtualDisplay x;
    ASSERT_TRUE(x.error().empty()) << x.error();
    TempDir dir;
    use_folders_of(dir, x);
    const std::filesystem::path settings = dir.path / "data" / "Tavrel" / ui::kSettingsFileName;
    std::filesystem::create_directories(settings.parent_path());
    std::ofstream(settings) << "tavrel-settings 1\n"
                            << kSettingsKey << '\t' << R"({"docking":)" << docking
                            << R"(,"language":"de","theme":"Dark"})" << '\n';
    Window w = start_drawing(dir);
    const pid_t window = w.pid;
    ASSERT_TRUE(w.problem.empty()) << w.problem;
    LineClient& client = *w.client;
    const auto state = json::parse(member(client.call(R"({"jsonrpc":"2.0","id":3,"method":"ui.state"})"), "result"));
    ASSERT_TRUE(state);
    EXPECT_EQ(*state->get("language"), json::Value("de"));
    EXPECT_EQ(*state->get("theme"), json::Value("Dark"));
    if (const std::string* notice = state->get("notice")->as_string()) {
      EXPECT_LT(notice->size(), 400u);
    }

    const auto asked = std::chrono::steady_clock::now();
    EXPECT_EQ(member(client.call(R"({"jsonrpc":"2.0","id":4,"method":"ui.quit"})"), "result"),
              R"({"needs_confirmation":false,"quitting":true})");
    EXPECT_EQ(finish(window, std::chrono::seconds(30)), 0);
    // Four seconds after its window closed at the latest, and a loaded
    // machine's frames on top: never the minutes a stuck teardown took.
    EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(10));
  }
}

}  // namespace
}  // namespace tavrel::desktop
