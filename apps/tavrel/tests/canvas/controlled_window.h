// A running window of the desktop program driven through its control
// channel, for the canvas's window tests: calls, keys, and the active
// view's state report, waited for until it shows what a test expects.
#pragma once

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "json/read.h"
#include "line_client.h"
#include "running_program.h"
#include "test_files.h"

namespace tavrel::desktop::testing {

struct ControlledWindow {
  // Started in `dir` with `args`; its control file and output are named
  // `name` ("control.json" and "out" without one).
  ControlledWindow(const TempDir& dir, std::vector<std::string> args, const std::string& name = "") {
    const std::filesystem::path control_file = dir.path / (name.empty() ? "control.json" : name + ".json");
    args.insert(args.begin(), {"--control", control_file.string()});
    pid = start(args, dir.path, dir.path / (name.empty() ? "out" : name));
    const auto details = testing::wait_for_control_file(control_file);
    if (!details) return;
    client.emplace(details->port, 30);
    client->call(testing::auth_request(details->token));
    testing::call_once_drawing(*client,
                               R"({"jsonrpc":"2.0","id":2,"method":"ui.resize","params":{"width":1200,"height":900}})");
  }
  ~ControlledWindow() {
    ::kill(pid, SIGTERM);
    finish(pid);
  }
  std::string call(const std::string& method, const std::string& params) {
    return client->call(R"({"jsonrpc":"2.0","id":5,"method":")" + method + R"(","params":)" + params + "}");
  }
  std::string key(const std::string& name, bool command = false) {
    return call("ui.key", R"({"key":")" + name + R"(")" + (command ? R"(,"modifiers":["command"]})" : "}"));
  }
  // The whole state report, and the active view's.
  json::Value state() {
    const auto reply = json::parse(call("ui.state", "{}"));
    if (!reply) return {};
    return (*reply)["result"];
  }
  json::Value view() { return state()["active"]; }
  // The widgets whose label, value or description holds `query`.
  json::Value widgets(const std::string& query) {
    const auto reply = json::parse(call("ui.inspect", R"({"query":")" + query + R"("})"));
    if (!reply) return {};
    return (*reply)["result"]["widgets"];
  }
  // What `read` gives once `done` holds for it, at most 20 seconds; the
  // last one either way.
  json::Value wait_for(const std::function<json::Value()>& read, const std::function<bool(const json::Value&)>& done) {
    json::Value last;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
      last = read();
      if (done(last)) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return last;
  }
  // The view's report once `done` holds for it.
  json::Value until(const std::function<bool(const json::Value&)>& done) {
    return wait_for([&] { return view(); }, done);
  }
  std::uint64_t page_after() {
    return until([](const json::Value& v) { return v["page"].as_u64().has_value(); })["page"].as_u64().value_or(0);
  }

  pid_t pid = -1;
  std::optional<control::testing::LineClient> client;
};

}  // namespace tavrel::desktop::testing
