/*
 * Filters messages by a process-wide level and hands those that pass to the installed logger, or
 * to standard error when there is none. log() tests the level first, which is a separate atomic,
 * so a message that is filtered out never touches the guarded logger. Exceptions thrown while a
 * record is being written stop in log().
 */
#include "platform/log.h"

#include <unistd.h>

#include <atomic>
#include <string>

#include "platform/guarded.h"
#include "platform/thread.h"

namespace tavrel::platform {
namespace {

std::atomic<LevelFilter> max_filter{LevelFilter::Trace};

Guarded<std::shared_ptr<const Logger>>& installed() {
  static Guarded<std::shared_ptr<const Logger>> logger;
  return logger;
}

void to_standard_error(const LogRecord& record) {
  // With no logger installed only errors and warnings are printed, even though max_filter starts
  // at Trace.
  if (record.level > LogLevel::Warn) return;
  std::string line;
  line.append(level_name(record.level)).append(" [").append(record.thread).append("] ");
  line.append(record.target).append(": ").append(record.message).push_back('\n');
  // One write per line, so lines of several threads do not mix.
  std::size_t done = 0;
  // write may take only part of the line, so the loop goes on from there; on failure the rest is
  // dropped.
  while (done < line.size()) {
    const ssize_t n = ::write(STDERR_FILENO, line.data() + done, line.size() - done);
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace

void set_logger(std::shared_ptr<const Logger> logger) {
  installed().with([&](std::shared_ptr<const Logger>& current) { current = std::move(logger); });
}

void set_max_level(LevelFilter filter) { max_filter.store(filter, std::memory_order_relaxed); }

LevelFilter max_level() { return max_filter.load(std::memory_order_relaxed); }

bool log_enabled(LogLevel level) { return passes(max_level(), level); }

void log(LogLevel level, std::string_view target, std::string_view message) {
  if (!log_enabled(level)) return;
  // The copy keeps the logger alive through the call even if set_logger replaces it meanwhile, and
  // the call itself runs outside the guard.
  const std::shared_ptr<const Logger> logger =
      installed().with([](const std::shared_ptr<const Logger>& current) { return current; });
  const LogRecord record{level, target, message, thread_name()};
  try {
    if (logger && *logger) {
      (*logger)(record);
    } else {
      to_standard_error(record);
    }
  } catch (...) {
    // Logging never fails its caller.
  }
}

std::string_view level_name(LogLevel level) {
  switch (level) {
    // Each name is padded to five characters, so what follows starts in the same column.
    case LogLevel::Error: return "ERROR";
    case LogLevel::Warn: return "WARN ";
    case LogLevel::Info: return "INFO ";
    case LogLevel::Debug: return "DEBUG";
    case LogLevel::Trace: return "TRACE";
  }
  return "TRACE";
}

}  // namespace tavrel::platform
