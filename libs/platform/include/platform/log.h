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

// A level filter: Off passes nothing, every other value passes its level and
// the more severe ones.
enum class LevelFilter : std::uint8_t { Off = 0, Error, Warn, Info, Debug, Trace };

constexpr bool passes(LevelFilter filter, LogLevel level) {
  return static_cast<std::uint8_t>(level) <= static_cast<std::uint8_t>(filter);
}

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

// The process-wide maximum level (Trace until set): log() drops a record
// beyond it at once, and callers ask log_enabled() before they format a
// message that costs anything to make.
void set_max_level(LevelFilter filter);
LevelFilter max_level();
bool log_enabled(LogLevel level);

// Hands one record to the logger. Never fails.
void log(LogLevel level, std::string_view target, std::string_view message);

// "ERROR", "WARN ", "INFO ", "DEBUG", "TRACE": the level padded to five.
std::string_view level_name(LogLevel level);

}  // namespace tavrel::platform
