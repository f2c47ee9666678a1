// The logging facade: every library logs records with a level, a target and
// a message through one process-wide logger. The program installs its logger
// at start; until then records of warning level and above go to standard
// error as one line each.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

namespace tavrel::platform {

enum class LogLevel : std::uint8_t { Error = 1, Warn, Info, Debug, Trace };

struct LogRecord {
  LogLevel level = LogLevel::Info;
  // The module path of the code that logs ("tavrel::render::raster").
  std::string_view target;
  std::string_view message;
  // The logging thread's full name (thread_name()); may be empty.
  std::string_view thread;
};

using Logger = std::function<void(const LogRecord&)>;

// Replaces the process-wide logger; null restores the standard-error one.
// A logger may be called from any thread at once and must not log itself.
void set_logger(std::shared_ptr<const Logger> logger);

// Hands one record to the logger. Never fails.
void log(LogLevel level, std::string_view target, std::string_view message);

// "ERROR", "WARN ", "INFO ", "DEBUG", "TRACE": the level padded to five.
std::string_view level_name(LogLevel level);

}  // namespace tavrel::platform
