/*
 * Builds the process-wide logger and decides which records it passes and where their lines go.
 * install() parses the filter text and registers a callback that hands each record to
 * AppLogger::log, which filters it, formats it once and writes the line to standard error and to
 * the Sink. The Sink is shared by the logging threads under one lock and queues lines until
 * open_file() has rotated the old logs and opened a new one. on_terminate uses the same path for
 * its last message, or writes to standard error itself when the logger would drop it.
 */
#include "shell/logging.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <limits>

#include "platform/files.h"
#include "platform/text.h"
#include "platform/thread.h"

namespace tavrel::desktop::logging {
namespace {

namespace fs = std::filesystem;
using platform::LevelFilter;
using platform::LogLevel;

// Matches without regard to case, so "WARN" works. An unknown word gives nullopt, which
// Filter::parse uses to tell a bare target name from a bare level.
std::optional<LevelFilter> level_filter(std::string_view name) {
  static constexpr std::pair<std::string_view, LevelFilter> kNames[] = {
      {"off", LevelFilter::Off},   {"error", LevelFilter::Error}, {"warn", LevelFilter::Warn},
      {"info", LevelFilter::Info}, {"debug", LevelFilter::Debug}, {"trace", LevelFilter::Trace},
  };
  for (const auto& [text, filter] : kNames) {
    if (platform::ascii_equal_ignoring_case(name, text)) return filter;
  }
  return std::nullopt;
}

// A trailing '*' is a plain prefix test, while any other pattern covers the target itself and its
// "::" children. "tavrel" matches "tavrel" and "tavrel::shell" but not "tavrel_x"; "tavrel*"
// matches all three, and "*" alone matches every target.
bool matches(std::string_view pattern, std::string_view target) {
  if (pattern.ends_with('*')) return target.starts_with(pattern.substr(0, pattern.size() - 1));
  if (target == pattern) return true;
  return target.size() > pattern.size() + 1 && target.starts_with(pattern) && target.substr(pattern.size(), 2) == "::";
}

// On Linux the first thread's id equals the process id.
bool is_main_thread() { return ::gettid() == ::getpid(); }

std::shared_ptr<AppLogger>& process_logger() {
  static std::shared_ptr<AppLogger> logger;
  return logger;
}

std::string system_error(int e) { return std::strerror(e); }

// Renames `from` to `to`; a missing `from` is no error.
std::optional<std::string> rotate(const fs::path& from, const fs::path& to) {
  // A missing source is the normal case on the first runs, when there is nothing to rotate yet. An
  // existing `to` is replaced by the rename.
  if (::rename(from.c_str(), to.c_str()) == 0 || errno == ENOENT) return std::nullopt;
  return system_error(errno);
}

[[noreturn]] void on_terminate() {
  std::string why = "the program was ended without an active exception";
  // Null when std::terminate was reached without an exception in flight; the default text then
  // stands.
  if (const std::exception_ptr e = std::current_exception()) {
    try {
      // Rethrowing is the way to reach the exception's type and text from an exception_ptr.
      std::rethrow_exception(e);
    } catch (const std::exception& x) {
      why = std::string("uncaught exception: ") + x.what();
    } catch (...) {
      why = "uncaught exception of an unknown type";
    }
  }
  const std::string text = "internal error: " + why;
  AppLogger* logger = installed();
  // Asked beforehand because log() drops a filtered record silently. With a filter such as "off"
  // the cause of death would otherwise appear nowhere.
  if (logger != nullptr && logger->enabled(LogLevel::Error, "tavrel")) {
    platform::log(LogLevel::Error, "tavrel", text);
  } else {
    (void)platform::write_all(STDERR_FILENO, "tavrel: " + text + "\n");
  }
  std::abort();
}

}  // namespace

// Never fails: a piece with '=' but an empty pattern or unknown level is skipped, and empty text
// leaves the default level with no directives. "warn,tavrel*=info" gives the default level Warn
// and one directive, "tavrel*" at Info. Of several bare levels the last one counts.
Filter Filter::parse(std::string_view text) {
  Filter filter;
  while (true) {
    const std::size_t comma = text.find(',');
    // Without a further comma the count is npos, so the piece is the whole rest.
    const std::string_view piece = platform::trim_white_space(text.substr(0, comma));
    if (!piece.empty()) {
      if (const std::size_t eq = piece.find('='); eq != std::string_view::npos) {
        const std::string_view pattern = platform::trim_white_space(piece.substr(0, eq));
        const auto level = level_filter(platform::trim_white_space(piece.substr(eq + 1)));
        if (!pattern.empty() && level) filter.directives.push_back({std::string(pattern), *level});
      } else if (const auto level = level_filter(piece)) {
        filter.default_level = *level;
      } else {
        // A bare word that is no level is taken as a target and lets everything from it through.
        filter.directives.push_back({std::string(piece), LevelFilter::Trace});
      }
    }
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  return filter;
}

bool Filter::enabled(LogLevel level, std::string_view target) const {
  const Directive* best = nullptr;
  for (const Directive& d : directives) {
    // The longest pattern decides; the later one of equal length.
    if (matches(d.pattern, target) && (best == nullptr || d.pattern.size() >= best->pattern.size())) best = &d;
  }
  // The '*' counts towards the length, so for the target "tavrel" the pattern "tavrel*" (7) beats
  // "tavrel" (6). The default level applies only when no pattern matches.
  return platform::passes(best != nullptr ? best->level : default_level, level);
}

LevelFilter Filter::max_level() const {
  // Starts from the default level, since targets without a directive use it. "warn,tavrel*=info"
  // gives Info. The comparison needs LevelFilter's values to grow with verbosity.
  LevelFilter most = default_level;
  for (const Directive& d : directives) most = std::max(most, d.level);
  return most;
}

std::string filter_from_environment() {
  const char* value = std::getenv(kFilterVariable);
  if (value != nullptr && platform::is_valid_utf8(value) && !platform::trim_white_space(value).empty()) {
    return value;
  }
  return std::string(kDefaultFilter);
}

std::string format_line(std::chrono::system_clock::time_point when, LogLevel level, std::string_view thread,
                        std::string_view target, std::string_view message) {
  using namespace std::chrono;
  // floor keeps the time from being rounded up into the next millisecond or second.
  auto ms = floor<milliseconds>(when).time_since_epoch().count();
  if (ms < 0) ms = 0;
  const sys_time<milliseconds> t{milliseconds(ms)};
  const sys_days day = floor<days>(t);
  const year_month_day date{day};
  const hh_mm_ss<milliseconds> time{t - day};
  if (message.ends_with('\n')) message.remove_suffix(1);
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:03}Z {} [{}] {}: {}\n", static_cast<int>(date.year()),
                     static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()), time.hours().count(),
                     time.minutes().count(), time.seconds().count(), time.subseconds().count(),
                     platform::level_name(level), thread, target, message);
}

void Sink::append(std::string_view line) {
  if (full || file < 0) return;
  const std::uint64_t size = line.size();
  // The sum saturates instead of wrapping, so a huge size can't come out below the limit.
  const std::uint64_t after = written > std::numeric_limits<std::uint64_t>::max() - size
                                  ? std::numeric_limits<std::uint64_t>::max()
                                  : written + size;
  std::string notice;
  // A line that ends exactly at the limit still fits. With 16,777,200 bytes written, 16 more are
  // accepted, but 17 set `full` and the notice takes the line's place. The notice itself is
  // written beyond the limit, once, because `full` stops later calls at the top.
  if (after > limit) {
    full = true;
    notice = fmt::format("log file reached {} bytes; later records go to standard error only\n", limit);
    line = notice;
  } else {
    written = after;
  }
  if (platform::write_all(file, line) != 0) {
    ::close(file);
    // Marked full as well as closed, so that AppLogger::log does not start queueing lines for a
    // file that failed.
    file = -1;
    full = true;
  }
}

AppLogger::AppLogger(Filter filter, bool to_standard_error)
    : filter_(std::move(filter)), to_standard_error_(to_standard_error) {}

AppLogger::~AppLogger() {
  sink_.with([](Sink& s) {
    if (s.file >= 0) ::close(s.file);
  });
}

bool AppLogger::enabled(LogLevel level, std::string_view target) const { return filter_.enabled(level, target); }

void AppLogger::log(const platform::LogRecord& record) {
  if (!enabled(record.level, record.target)) return;
  const std::string_view thread = !record.thread.empty() ? record.thread : (is_main_thread() ? "main" : "?");
  const std::string line =
      format_line(std::chrono::system_clock::now(), record.level, thread, record.target, record.message);
  // Written outside the sink's lock, so with several threads the order here can differ from the
  // order in the file.
  if (to_standard_error_) (void)platform::write_all(STDERR_FILENO, line);
  sink_.with([&](Sink& s) {
    // `full` is tested too because after a write error `file` is -1 again, and append() must then
    // discard the line rather than let it queue.
    if (s.file >= 0 || s.full) {
      s.append(line);
    } else if (s.pending.size() < Sink::kMaxPending) {
      s.pending.push_back(line);
    } else if (s.dropped < std::numeric_limits<std::uint64_t>::max()) {
      ++s.dropped;
    }
  });
}

std::expected<fs::path, std::string> AppLogger::open_file(const fs::path& folder) {
  const fs::path logs = folder / "logs";
  std::error_code ec;
  fs::create_directories(logs, ec);
  if (ec) return std::unexpected(ec.message());
  // The older copy moves first; the other way round, tavrel.log would replace tavrel.1.log before
  // that had been saved as tavrel.2.log.
  if (auto failed = rotate(logs / "tavrel.1.log", logs / "tavrel.2.log")) return std::unexpected(*failed);
  if (auto failed = rotate(logs / "tavrel.log", logs / "tavrel.1.log")) return std::unexpected(*failed);
  const fs::path path = logs / "tavrel.log";
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0666);
  if (fd < 0) return std::unexpected(system_error(errno));
  // Done under one hold of the lock, so no new line can get into the file ahead of the waiting
  // ones. The count of dropped lines follows them because dropping began only once the queue was
  // full.
  sink_.with([&](Sink& s) {
    if (s.file >= 0) ::close(s.file);
    s.file = fd;
    for (const std::string& line : std::exchange(s.pending, {})) s.append(line);
    if (s.dropped != 0) {
      s.append(fmt::format("{} earlier log lines were dropped before the log file was opened\n", s.dropped));
      s.dropped = 0;
    }
  });
  return path;
}

void install(std::string_view filter_text) {
  Filter filter = Filter::parse(filter_text);
  // Read before the filter is moved into the logger.
  const LevelFilter max = filter.max_level();
  auto logger = std::make_shared<AppLogger>(std::move(filter));
  process_logger() = logger;
  // The callback holds its own shared_ptr, so the logger lives as long as the callback does, even
  // if a later install() replaces the process-wide one.
  platform::set_logger(
      std::make_shared<const platform::Logger>([logger](const platform::LogRecord& record) { logger->log(record); }));
  platform::set_max_level(max);
}

AppLogger* installed() { return process_logger().get(); }

void install_panic_hook() { std::set_terminate(on_terminate); }

}  // namespace tavrel::desktop::logging
