// The console program's `ui` client run by the window tests against the
// running program's control channel, and the widgets it finds there.
#pragma once

#include <array>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "json/read.h"
#include "platform/process.h"

namespace tavrel::desktop::testing {

struct CliRun {
  int code = -1;
  std::string out;
  std::string err;
};

// Runs `tavrel-cli ui --control FILE …`, again while the answer says the
// window has not drawn yet (a loaded machine can take longer than the
// channel's waits to draw its first frames).
inline CliRun ui(const std::filesystem::path& control, const std::vector<std::string>& words) {
  std::vector<std::string> argv{TAVREL_CLI, "ui", "--control", control.string()};
  argv.insert(argv.end(), words.begin(), words.end());
  platform::RunOptions options;
  options.capture_errors = true;
  options.time_limit = std::chrono::seconds(100);
  CliRun result;
  for (int attempt = 0; attempt < 4; ++attempt) {
    const auto run = platform::run_captured(argv, options);
    // A client that never ran, overran or was killed says so in its errors.
    if (!run) return {-1, "", "could not run the console program: " + run.error().display()};
    if (!run->exit) return {-1, run->out, run->err + " (killed after the time limit)"};
    result = {run->exit->code.value_or(-1), run->out, run->err};
    if (!run->exit->code) result.err += " (" + run->exit->display() + ")";
    if (result.err.find("the window is not being drawn") == std::string::npos &&
        result.err.find("did not answer within") == std::string::npos) {
      break;
    }
  }
  return result;
}

// The widgets whose text holds `query`, from "ui.inspect".
inline json::Array widgets(const std::filesystem::path& control, const std::string& query) {
  const CliRun run = ui(control, {"inspect", "query=" + query});
  const auto parsed = json::parse(run.out);
  if (run.code != 0 || !parsed) return {};
  const json::Array* list = (*parsed)["widgets"].as_array();
  return list == nullptr ? json::Array{} : *list;
}

// The rectangle of the one widget labelled exactly `label`.
inline std::optional<std::array<double, 4>> rect_of(const std::filesystem::path& control, const std::string& label) {
  for (const json::Value& w : widgets(control, label)) {
    const std::string* l = w["label"].as_string();
    const json::Array* r = w["rect"].as_array();
    if (l == nullptr || *l != label || r == nullptr || r->size() != 4) continue;
    return std::array<double, 4>{*(*r)[0].as_f64(), *(*r)[1].as_f64(), *(*r)[2].as_f64(), *(*r)[3].as_f64()};
  }
  return std::nullopt;
}

// True once `done` holds, asked for a minute at most.
template <class Done>
bool within_a_minute(Done done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < deadline) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  return false;
}

// The window's state report ("ui state"); null when it cannot be had.
inline json::Value state_report(const std::filesystem::path& control) {
  const CliRun state = ui(control, {"state"});
  auto report = json::parse(state.out);
  return state.code == 0 && report ? std::move(*report) : json::Value();
}

}  // namespace tavrel::desktop::testing
