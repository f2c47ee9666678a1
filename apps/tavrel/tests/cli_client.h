// The console program's `ui` client run by the window tests against the
// running program's control channel.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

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
    if (!run || !run->exit) return result;
    result = {run->exit->code.value_or(-1), run->out, run->err};
    if (result.err.find("the window is not being drawn") == std::string::npos &&
        result.err.find("did not answer within") == std::string::npos) {
      break;
    }
  }
  return result;
}

}  // namespace tavrel::desktop::testing
