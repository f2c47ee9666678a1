/*
 * Checks how filter rules choose records, how a record becomes a line, and how lines reach a file
 * that is limited in size and rotated on opening. Most logger tests build their own AppLogger, log
 * to it before or after open_file, and read the files back from a temporary folder. install works
 * on process-wide state instead, so the test that calls it in this process puts the logger and the
 * maximum level back. The death test installs only inside the child process that is meant to die.
 */
#include "shell/logging.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "platform/thread.h"
#include "test_files.h"

namespace tavrel::desktop::logging {
namespace {

namespace fs = std::filesystem;
using platform::LevelFilter;
using platform::LogLevel;
using testing::read_all;
using testing::TempDir;

// A final newline adds no empty entry, so "a\nb\n" gives two lines and the sizes checked below are
// counts of log lines.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The arguments are views. A temporary such as "early " + std::to_string(i) lives only to the end
// of the statement, so build the record inside the log call.
platform::LogRecord record(LogLevel level, std::string_view target, std::string_view message,
                           std::string_view thread = "main") {
  return {level, target, message, thread};
}

// The longer pattern wins even when a shorter one follows it: tavrel::single_instance=off blocks
// an error that tavrel=debug would pass. A pattern covers its own target and those below it after
// "::", so tavrel=debug reaches tavrel::ui but not tavrelx. Of two rules for one pattern the later
// holds. Rules with an empty pattern or an unknown level are skipped, which leaves tavrel at Info
// in the last two cases.
TEST(Logging, FiltersDecideByTheLongestMatchingPattern) {
  struct Case {
    std::string_view filter;
    LogLevel level;
    std::string_view target;
    bool passes;
  };
  // clang-format off
  const Case cases[] = {
      {kDefaultFilter, LogLevel::Debug, "tavrel", false},
      {kDefaultFilter, LogLevel::Info, "tavrel::single_instance", true},
      {kDefaultFilter, LogLevel::Info, "mupdf", false},
      {kDefaultFilter, LogLevel::Warn, "mupdf", true},
      {kDefaultFilter, LogLevel::Info, "tavrelx", true},
      {"info,tavrel::single_instance=off,tavrel=debug", LogLevel::Error, "tavrel::single_instance", false},
      {"info,tavrel::single_instance=off,tavrel=debug", LogLevel::Debug, "tavrel", true},
      {"info,tavrel::single_instance=off,tavrel=debug", LogLevel::Debug, "tavrel::ui", true},
      {"info,tavrel::single_instance=off,tavrel=debug", LogLevel::Debug, "tavrelx", false},
      {"tavrel=trace,tavrel=error", LogLevel::Warn, "tavrel", false},
      {"tavrel=trace,tavrel=error", LogLevel::Error, "tavrel", true},
      {"verbose", LogLevel::Trace, "verbose", true},
      {"verbose", LogLevel::Warn, "tavrel", false},
      {"verbose", LogLevel::Error, "tavrel", true},
      {" , ,", LogLevel::Warn, "tavrel", false},
      {" , ,", LogLevel::Error, "tavrel", true},
      {"debug,tavrel", LogLevel::Trace, "tavrel::single_instance", true},
      {"debug,tavrel", LogLevel::Trace, "mupdf", false},
      {" WARN , tavrel = Info ,=debug,tavrel=loud", LogLevel::Info, "tavrel", true},
      {" WARN , tavrel = Info ,=debug,tavrel=loud", LogLevel::Debug, "tavrel", false},
  };
  // clang-format on
  for (const Case& c : cases) {
    EXPECT_EQ(Filter::parse(c.filter).enabled(c.level, c.target), c.passes)
        << c.filter << " " << platform::level_name(c.level) << " " << c.target;
  }
  // A bare level name sets the default, while any other bare word becomes a pattern at Trace. Only
  // the latter is stored as a directive.
  EXPECT_EQ(Filter::parse("debug,tavrel").directives, (std::vector<Directive>{{"tavrel", LevelFilter::Trace}}));
  // Without a usable default level in the text, errors alone pass.
  EXPECT_EQ(Filter::parse(" , ,").default_level, LevelFilter::Error);
  // The maximum is the most talkative level among the default and the directives:
  // "off,tavrel=warn" gives Warn although the default is Off.
  EXPECT_EQ(Filter::parse(kDefaultFilter).max_level(), LevelFilter::Info);
  EXPECT_EQ(Filter::parse("off,tavrel=warn").max_level(), LevelFilter::Warn);
  EXPECT_EQ(Filter::parse("off").max_level(), LevelFilter::Off);
}

TEST(Logging, TheFilterComesFromTheEnvironmentUnlessBlank) {
  // A null value stands for an unset variable. Blank text and bytes that are not UTF-8 count as
  // unset too.
  const std::pair<const char*, std::string> cases[] = {
      {nullptr, std::string(kDefaultFilter)},
      {"  \t", std::string(kDefaultFilter)},
      {"\xff", std::string(kDefaultFilter)},
      {"debug", "debug"},
  };
  for (const auto& [value, filter] : cases) {
    if (value != nullptr) {
      ::setenv(kFilterVariable, value, 1);
    } else {
      ::unsetenv(kFilterVariable);
    }
    EXPECT_EQ(filter_from_environment(), filter);
  }
  // Installing sets the process-wide maximum level from the rules.
  install("warn,tavrel::single_instance=debug");
  // The default here is only warn; the single directive at debug raises the maximum for the
  // process.
  EXPECT_EQ(platform::max_level(), LevelFilter::Debug);
  EXPECT_NE(installed(), nullptr);
  // Later tests in this process would otherwise inherit the installed logger and its level.
  platform::set_logger(nullptr);
  platform::set_max_level(LevelFilter::Trace);
}

TEST(Logging, LinesCarryTheTimeLevelThreadAndTarget) {
  using namespace std::chrono;
  // The extra 999 µs show that the time is cut to milliseconds, not rounded: the line says .042,
  // not .043.
  const auto when = sys_days{2026y / March / 1} + 9h + 5min + 7s + 42ms + 999us;
  // Level names are padded to five characters, hence two spaces after INFO and one after ERROR.
  EXPECT_EQ(format_line(when, LogLevel::Info, "main", "tavrel", "moved A to B"),
            "2026-03-01T09:05:07.042Z INFO  [main] tavrel: moved A to B\n");
  // A message that already ends in a newline gets no further one.
  EXPECT_EQ(format_line(when, LogLevel::Error, "?", "t", "two\n\n"), "2026-03-01T09:05:07.042Z ERROR [?] t: two\n\n");
  // Times before 1970 are shown as the epoch itself.
  EXPECT_EQ(format_line(sys_days{1969y / December / 31} + 23h, LogLevel::Trace, "w", "t", "m"),
            "1970-01-01T00:00:00.000Z TRACE [w] t: m\n");

  // The thread's name, "main" for the unnamed main thread, "?" for others.
  TempDir dir;
  AppLogger logger(Filter::parse("info"), false);
  logger.log({LogLevel::Info, "tavrel", "from main", platform::thread_name()});
  auto named = platform::Thread::spawn("single-instance", [&] {
    logger.log({LogLevel::Info, "tavrel::single_instance", "named", platform::thread_name()});
  });
  // Waiting for the named thread to finish, and joining the next one, fixes the order of the three
  // lines checked below.
  ASSERT_TRUE(named);
  while (!named->finished()) std::this_thread::yield();
  std::thread([&] { logger.log({LogLevel::Warn, "tavrel", "unnamed", platform::thread_name()}); }).join();
  ASSERT_TRUE(logger.open_file(dir.path));
  const auto lines = lines_of(read_all(dir.path / "logs" / "tavrel.log"));
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_TRUE(lines[0].ends_with(" INFO  [main] tavrel: from main")) << lines[0];
  EXPECT_TRUE(lines[1].ends_with(" INFO  [single-instance] tavrel::single_instance: named")) << lines[1];
  EXPECT_TRUE(lines[2].ends_with(" WARN  [?] tavrel: unnamed")) << lines[2];
}

// Of 600 early records the first 512 are kept and 88 are counted as dropped. Records the filter
// rejects neither take a place nor add to the count.
TEST(Logging, EarlyLinesWaitUpTo512AndTheRestAreCounted) {
  TempDir dir;
  AppLogger logger(Filter::parse("info,skipped=off"), false);
  for (int i = 0; i < 600; ++i) {
    logger.log(record(LogLevel::Info, "tavrel", "early " + std::to_string(i)));
    logger.log(record(LogLevel::Info, "skipped", "never"));
  }
  // A folder that cannot be made keeps the lines waiting.
  std::ofstream(dir.path / "blocked") << "a file";
  const auto failed = logger.open_file(dir.path / "blocked");
  ASSERT_FALSE(failed);
  EXPECT_FALSE(failed.error().empty());
  // The failed attempt must not have used up the waiting lines, since this second one has to write
  // them all.
  const auto opened = logger.open_file(dir.path);
  ASSERT_TRUE(opened);
  EXPECT_EQ(*opened, dir.path / "logs" / "tavrel.log");
  logger.log(record(LogLevel::Info, "tavrel", "late"));
  const auto lines = lines_of(read_all(*opened));
  // 512 kept lines, one notice and one late line make 514.
  ASSERT_EQ(lines.size(), 514u);
  EXPECT_TRUE(lines[0].ends_with("tavrel: early 0"));
  EXPECT_TRUE(lines[511].ends_with("tavrel: early 511"));
  // The whole line is compared, so the notice carries no time, level or target.
  EXPECT_EQ(lines[512], "88 earlier log lines were dropped before the log file was opened");
  EXPECT_TRUE(lines[513].ends_with("tavrel: late"));
}

TEST(Logging, TheFileStopsAtItsLimitWithOneNotice) {
  TempDir dir;
  const fs::path path = dir.path / "log";
  Sink sink;
  sink.file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(sink.file, 0);
  // 16,777,199 letters and a newline make 16,777,200 bytes, 16 short of the limit of 16,777,216.
  // The next line has 40 bytes and is left out whole. "later\n" would fit with its 6 bytes, but
  // the sink is full by then.
  const std::string big = std::string(16'777'199, 'x') + "\n";
  sink.append(big);
  EXPECT_EQ(sink.written, 16'777'200u);
  sink.append(std::string(39, 'y') + "\n");
  sink.append("later\n");
  EXPECT_TRUE(sink.full);
  // The notice itself is not counted in written.
  EXPECT_EQ(sink.written, 16'777'200u);
  ::close(sink.file);
  EXPECT_EQ(read_all(path), big + "log file reached 16777216 bytes; later records go to standard error only\n");

  // A write that fails closes the file; later lines are not kept.
  Sink broken;
  // Writing to a descriptor opened read-only fails, which stands in for a disk error.
  broken.file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  broken.append("lost\n");
  EXPECT_TRUE(broken.full);
  EXPECT_EQ(broken.file, -1);
}

// Each opening moves tavrel.log to tavrel.1.log and that to tavrel.2.log. At the fourth opening
// the third run is in copy 1, the second in copy 2, and the first run's file is gone.
TEST(Logging, OpeningRotatesTwoCopiesAndAnEarlierWindowKeepsItsFile) {
  TempDir dir;
  const fs::path logs = dir.path / "logs";
  AppLogger first(Filter::parse("info"), false);
  ASSERT_TRUE(first.open_file(dir.path));
  first.log(record(LogLevel::Info, "tavrel", "first run"));
  AppLogger second(Filter::parse("info"), false);
  ASSERT_TRUE(second.open_file(dir.path));
  // The first window writes on into its file, now tavrel.1.log.
  first.log(record(LogLevel::Info, "tavrel", "first window goes on"));
  second.log(record(LogLevel::Info, "tavrel", "second run"));
  EXPECT_NE(read_all(logs / "tavrel.1.log").find("first window goes on"), std::string::npos);
  AppLogger third(Filter::parse("info"), false);
  ASSERT_TRUE(third.open_file(dir.path));
  third.log(record(LogLevel::Info, "tavrel", "third run"));
  AppLogger fourth(Filter::parse("info"), false);
  ASSERT_TRUE(fourth.open_file(dir.path));

  // The fourth logger has written nothing yet, so its new file is empty.
  EXPECT_EQ(read_all(logs / "tavrel.log"), "");
  EXPECT_NE(read_all(logs / "tavrel.1.log").find("third run"), std::string::npos);
  EXPECT_NE(read_all(logs / "tavrel.2.log").find("second run"), std::string::npos);
  EXPECT_FALSE(fs::exists(logs / "tavrel.3.log"));
  std::size_t files = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(logs)) ++files;
  EXPECT_EQ(files, 3u);
}

TEST(LoggingDeathTest, AnUncaughtFailureIsOneInternalErrorRecord) {
  // This style runs the test program afresh for the child, so it does not fork in the middle of
  // other threads' work.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The exception leaves the thread's function and ends the process, so join does not return.
  const auto fail = [](const char* filter) {
    install(filter);
    install_panic_hook();
    std::thread([] { throw std::runtime_error("boom"); }).join();
  };
  // Through the logger when it takes errors of the program, else directly.
  EXPECT_DEATH(fail("warn"), "ERROR \\[\\?\\] tavrel: internal error: uncaught exception: boom");
  // The anchor shows that with logging off the text comes without time, level or thread.
  EXPECT_DEATH(fail("off"), "^tavrel: internal error: uncaught exception: boom");
}

}  // namespace
}  // namespace tavrel::desktop::logging
