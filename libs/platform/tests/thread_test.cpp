/*
 * Exercises named threads whose handles may be dropped early, parallel loops over an index range,
 * and logging that carries the thread's name. Channels hold a worker at a known point, so that a
 * test can look at a running thread and then release it. An end that nobody joins is awaited with
 * eventually. The logging tests install a process-wide logger that uses their locals by reference,
 * so they must remove it before returning.
 */
#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "eventually.h"
#include "platform/channel.h"
#include "platform/log.h"
#include "platform/thread.h"

namespace tavrel::platform {
namespace {

using testing::eventually;

// Linux keeps at most 15 bytes of a thread's name, so the 16 bytes of tavrel-render-10 lose the
// final 0 there, while thread_name gives them all.
TEST(Thread, SystemNameIsCutLogsKeepTheWholeName) {
  struct Names {
    std::string full;
    std::string system;
  };
  Channel<Names> seen;
  Channel<int> release;
  auto thread = Thread::spawn("tavrel-render-10", [&] {
    char buffer[32] = {};
    pthread_getname_np(pthread_self(), buffer, sizeof buffer);
    seen.send({std::string(thread_name()), buffer});
    release.recv();
  });
  ASSERT_TRUE(thread);
  const auto names = seen.recv();
  ASSERT_TRUE(names);
  EXPECT_EQ(names->full, "tavrel-render-10");
  EXPECT_EQ(names->system, "tavrel-render-1");
  // The name belongs to the calling thread, and the one running the test was not started by spawn.
  EXPECT_EQ(thread_name(), "");

  // Seen to end without anyone waiting for it.
  EXPECT_FALSE(thread->finished());
  release.send(0);
  // This wait also protects the channels: the thread uses them by reference, and dropping its
  // handle would not wait for it.
  EXPECT_TRUE(eventually([&] { return thread->finished(); }));
  EXPECT_TRUE(thread->finished());
}

// The limit is in bytes, and the cut moves back to the start of a character. 14 letters and a
// two-byte one make 16 bytes, so the last goes whole and 14 bytes remain, not 15.
TEST(Thread, CutNeverSplitsACharacter) {
  EXPECT_EQ(cut_utf8("tavrel-js", 15), "tavrel-js");
  EXPECT_EQ(cut_utf8("abcdefghijklmn\xC3\xA9", 15), "abcdefghijklmn");
  EXPECT_EQ(cut_utf8("abcdefghijklm\xE2\x82\xAC", 15), "abcdefghijklm");
  EXPECT_EQ(cut_utf8("abcdefghijklmnopq", 15), "abcdefghijklmno");
}

TEST(RunParallel, EveryTaskOnceThenTheFirstFailureOnTheCaller) {
  // One counter per task shows by index which one was skipped or run twice.
  std::vector<std::atomic<int>> runs(100);
  run_parallel(runs.size(), 4, [&](std::size_t i) { ++runs[i]; });
  for (const auto& r : runs) EXPECT_EQ(r.load(), 1);
  run_parallel(3, 0, [&](std::size_t i) { ++runs[i]; });  // no threads asked for: one
  // Task 2 ran once in the first loop and once in the second.
  EXPECT_EQ(runs[2].load(), 2);

  // The exception is thrown inside a task and must arrive at the caller with its type intact.
  EXPECT_THROW(run_parallel(50, 3,
                            [](std::size_t i) {
                              if (i == 7) throw std::out_of_range("seven");
                            }),
               std::out_of_range);
}

TEST(RunParallel, ACallerThatWorksIsOneOfTheThreads) {
  for (const std::size_t threads : {std::size_t{1}, std::size_t{3}}) {
    SCOPED_TRACE(threads);
    std::vector<std::atomic<int>> runs(60);
    std::mutex mutex;
    std::set<std::thread::id> seen;
    // Each task waits a little, so that every thread takes some.
    run_parallel(
        runs.size(), threads,
        [&](std::size_t i) {
          ++runs[i];
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
          // Taken only after the sleep: held during it, the lock would make the tasks run one at a
          // time.
          std::lock_guard lock(mutex);
          seen.insert(std::this_thread::get_id());
        },
        Caller::Works);
    for (const auto& r : runs) EXPECT_EQ(r.load(), 1);
    EXPECT_TRUE(seen.contains(std::this_thread::get_id()));
    // The caller counts toward the number asked for, so with 1 it does all the work itself.
    EXPECT_LE(seen.size(), threads);
  }
  // A failure on the caller's own share stops the rest and is thrown.
  const auto caller = std::this_thread::get_id();
  std::atomic<int> started{0};
  EXPECT_THROW(run_parallel(
                   1000, 2,
                   [&](std::size_t) {
                     ++started;
                     // Only the caller's share throws. The other thread sleeps a millisecond in
                     // each task and would need about a second for all 1000, which leaves time for
                     // the failure to stop it.
                     if (std::this_thread::get_id() == caller) throw std::out_of_range("here");
                     std::this_thread::sleep_for(std::chrono::milliseconds(1));
                   },
                   Caller::Works),
               std::out_of_range);
  EXPECT_LT(started.load(), 1000);
}

// The handle goes out of scope while the thread still waits for release. If that joined the
// thread, the block would never end, because the send comes after it.
TEST(Thread, ReleasingARunningThreadDoesNotWait) {
  Channel<int> release;
  std::atomic<bool> ended{false};
  {
    auto thread = Thread::spawn("tavrel-test", [&] {
      release.recv();
      ended = true;
    });
    ASSERT_TRUE(thread);
  }
  EXPECT_FALSE(ended);
  release.send(0);
  // Keeps ended and release in scope until the thread has made its last use of them.
  EXPECT_TRUE(eventually([&] { return ended.load(); }));
}

// The process's thread count, from /proc.
int threads_now() {
  // The count follows the eight characters of the label, and stoi skips the white space between
  // them. -1 means that no such line was found.
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("Threads:", 0) == 0) return std::stoi(line.substr(8));
  return -1;
}

// Handles let go while their threads end, with stacks too large for the C
// library to keep for reuse: every thread is let go once, by its owner or by
// itself, and none is left behind.
TEST(Thread, ThreadsLetGoAsTheyEndAreAllJoined) {
  // The process may already have other threads, so the test compares with this count and not with
  // 1.
  const int before = threads_now();
  for (int i = 0; i < 200; ++i) {
    // The handle is dropped at the end of each pass, just as the empty task ends. Either may come
    // first, and 200 passes give both orders a chance.
    auto thread = Thread::spawn("tavrel-test", [] {}, {.stack_size = std::size_t{256} << 20});
    ASSERT_TRUE(thread);
  }
  EXPECT_TRUE(eventually([&] { return threads_now() <= before; }))
      << threads_now() << " threads, " << before << " before";
}

TEST(Thread, LargeStackReservationAndJoin) {
  // 1 GiB is reserved, not committed: the thread uses 64 MiB of it.
  constexpr std::size_t kReserved = std::size_t{1} << 30;
  std::size_t seen = 0;
  bool deep_ok = false;
  auto thread = Thread::spawn("tavrel-js",
                              [&] {
                                pthread_attr_t attributes;
                                if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
                                  pthread_attr_getstacksize(&attributes, &seen);
                                  pthread_attr_destroy(&attributes);
                                }
                                // 64 MiB would overflow the usual 8 MiB stack, so writing both
                                // ends shows that the larger one is in use. volatile keeps the
                                // compiler from dropping the writes.
                                volatile char* big = static_cast<char*>(__builtin_alloca(64u << 20));
                                big[0] = 1;
                                big[(64u << 20) - 1] = 1;
                                deep_ok = true;
                              },
                              {.stack_size = kReserved});
  ASSERT_TRUE(thread);
  // Once this returns, seen and deep_ok can be read without a race although they are plain
  // variables written by the thread.
  thread->join();
  EXPECT_TRUE(thread->finished());
  EXPECT_TRUE(deep_ok);
  EXPECT_GE(seen, kReserved);
  thread->join();  // a second wait returns at once
}

TEST(Log, RecordsReachTheInstalledLoggerWithTheThreadName) {
  Channel<std::string> lines;
  set_logger(std::make_shared<const Logger>([&](const LogRecord& r) {
    lines.send(std::string(level_name(r.level)) + "|" + std::string(r.thread) + "|" + std::string(r.target) + "|" +
               std::string(r.message));
  }));
  log(LogLevel::Warn, "tavrel::test", "from the main thread");
  auto thread = Thread::spawn("tavrel-logging-thread", [] { log(LogLevel::Error, "tavrel::test", "from a thread"); });
  ASSERT_TRUE(thread);
  // The order is certain, as this record is logged before the thread starts. The main thread's
  // name is empty, and WARN is padded to the width of ERROR.
  EXPECT_EQ(lines.recv(), "WARN ||tavrel::test|from the main thread");
  EXPECT_EQ(lines.recv(), "ERROR|tavrel-logging-thread|tavrel::test|from a thread");
  ASSERT_TRUE(eventually([&] { return thread->finished(); }));
  // The logger refers to lines, so it must go before the channel does.
  set_logger(nullptr);
}

// The maximum lets through its own level and the more severe ones: Warn passes warnings and errors
// but not Info, and Off drops even errors.
TEST(Log, RecordsBeyondTheMaximumLevelNeverReachTheLogger) {
  std::vector<std::string> seen;
  set_logger(std::make_shared<const Logger>([&](const LogRecord& r) { seen.emplace_back(r.message); }));
  set_max_level(LevelFilter::Warn);
  EXPECT_TRUE(log_enabled(LogLevel::Error));
  EXPECT_FALSE(log_enabled(LogLevel::Info));
  log(LogLevel::Info, "tavrel::test", "dropped");
  log(LogLevel::Warn, "tavrel::test", "kept");
  set_max_level(LevelFilter::Off);
  log(LogLevel::Error, "tavrel::test", "dropped too");
  // Opens every level again, which also keeps Off from silencing whatever logs later in this
  // process.
  set_max_level(LevelFilter::Trace);
  log(LogLevel::Trace, "tavrel::test", "kept again");
  set_logger(nullptr);
  EXPECT_EQ(seen, (std::vector<std::string>{"kept", "kept again"}));
}

}  // namespace
}  // namespace tavrel::platform
