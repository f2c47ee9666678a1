// Running a program as a child process with its output captured and an
// optional time limit.
#pragma once

#include <chrono>
#include <cstddef>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"

namespace tavrel::platform {

// How a child process ended: exactly one of the two is set.
struct ProcessExit {
  std::optional<int> code;
  // The signal that ended it.
  std::optional<int> signal;

  // "exit code: 3" or "signal 11".
  std::string display() const;
};

struct RunOptions {
  // Absent: wait as long as it takes. A child that has run longer is killed.
  std::optional<std::chrono::milliseconds> time_limit;
  // How often a running child is asked whether it has exited.
  std::chrono::milliseconds poll_interval{20};
  // Its standard error is captured too; otherwise it is discarded.
  bool capture_errors = false;
  // Output past this many bytes is read and dropped, so that a child that
  // writes without end neither blocks nor fills the memory.
  std::size_t output_limit = std::size_t{64} << 20;
  // Output reaching the limit ends the child instead (its exit is then
  // the kill's), for a caller that refuses what is cut anyway.
  bool stop_at_output_limit = false;
  // The child reads its standard input from this file instead of the
  // caller's.
  std::optional<std::string> input_file;
};

struct CapturedRun {
  // Absent: the child ran past the time limit and was killed.
  std::optional<ProcessExit> exit;
  std::string out;
  std::string err;
};

// Starts the program (an argument vector, never through a shell) with the
// caller's environment, working folder and standard input, and reads its
// output while it runs, so that a child that writes more than a pipe holds
// never blocks.
std::expected<CapturedRun, Error> run_captured(const std::vector<std::string>& argv, const RunOptions& options);

// The program's path when `name` is an executable regular file in a folder
// of PATH (the first such folder).
std::optional<std::filesystem::path> find_program(std::string_view name);

// The path of the running program's own executable.
std::expected<std::string, Error> own_executable();

// Processors this process may run on that no other thread of the system
// wants at this instant: those of its affinity mask less the threads ready
// to run besides the caller (one reading of the kernel's count, not an
// average). For deciding how many helper threads pay: on a busy machine
// they would only take turns with the caller for the same time slices.
// Absent where the system does not tell.
std::optional<std::size_t> idle_processors();

// Holds the object until the process ends and never takes it apart: a
// one-shot program's large structures are then given back to the operating
// system at exit, all at once, instead of block by block.
void keep_until_exit(std::shared_ptr<const void> object);

}  // namespace tavrel::platform
