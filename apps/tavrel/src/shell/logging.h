// The desktop program's logger: records filtered by target and level, one
// line each to standard error and to the log file "logs/tavrel.log" (two
// rotated copies kept, at most 16 MiB a run). Lines logged before the file is
// open wait in memory, up to 512.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "platform/guarded.h"
#include "platform/log.h"

namespace tavrel::desktop::logging {

// The filter when the environment names none: warnings of every library and
// the program's own progress.
inline constexpr std::string_view kDefaultFilter = "warn,tavrel*=info";
// The environment variable that replaces it.
inline constexpr const char* kFilterVariable = "TAVREL_LOG";

struct Directive {
  std::string pattern;
  platform::LevelFilter level;
  bool operator==(const Directive&) const = default;
};

// A filter text such as "warn,tavrel*=info,tavrel::single_instance=debug".
struct Filter {
  platform::LevelFilter default_level = platform::LevelFilter::Error;
  std::vector<Directive> directives;

  static Filter parse(std::string_view text);
  bool enabled(platform::LogLevel level, std::string_view target) const;
  // The most verbose level any rule lets through.
  platform::LevelFilter max_level() const;
};

// The filter text of the environment: the variable's text when it is set,
// valid UTF-8 and not blank, else the default.
std::string filter_from_environment();

// "2026-03-01T09:05:07.042Z INFO  [main] tavrel: moved A to B\n": UTC with
// milliseconds (a time before 1970 as 1970), one trailing line feed of the
// message dropped.
std::string format_line(std::chrono::system_clock::time_point when, platform::LogLevel level, std::string_view thread,
                        std::string_view target, std::string_view message);

// Where the lines go once they are made; reached only under the logger's lock.
struct Sink {
  static constexpr std::size_t kMaxPending = 512;
  static constexpr std::uint64_t kLimit = 16'777'216;

  int file = -1;
  std::vector<std::string> pending;
  std::uint64_t dropped = 0;
  std::uint64_t written = 0;
  std::uint64_t limit = kLimit;
  bool full = false;

  // Appends one finished line to the log file within the limit.
  void append(std::string_view line);
};

class AppLogger {
 public:
  explicit AppLogger(Filter filter, bool to_standard_error = true);
  ~AppLogger();

  bool enabled(platform::LogLevel level, std::string_view target) const;
  void log(const platform::LogRecord& record);
  void flush() {}

  // Rotates the log files of `folder`/logs and opens a new "tavrel.log",
  // into which the waiting lines go first. Gives the new file's path, or the
  // error text (the lines keep waiting).
  std::expected<std::filesystem::path, std::string> open_file(const std::filesystem::path& folder);

 private:
  Filter filter_;
  bool to_standard_error_;
  platform::Guarded<Sink> sink_;
};

// Builds the logger from `filter`, makes it the process-wide one and sets the
// process-wide maximum level from it.
void install(std::string_view filter);
// The installed logger, or null.
AppLogger* installed();

// Logs a record whose message is formatted only when its level can pass.
template <class... Args>
void logf(platform::LogLevel level, std::string_view target, fmt::format_string<Args...> text, Args&&... args) {
  if (!platform::log_enabled(level)) return;
  platform::log(level, target, fmt::format(text, std::forward<Args>(args)...));
}

// Replaces the handler of fatal failures (an exception nobody caught, on any
// thread): one error record "internal error: …", then the process aborts.
void install_panic_hook();

}  // namespace tavrel::desktop::logging
