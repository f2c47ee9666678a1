#include <gtest/gtest.h>

#include <sched.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/process.h"

namespace tavrel::platform {
namespace {

TEST(RunCaptured, ExitCodesSignalsAndErrors) {
  RunOptions options;
  options.capture_errors = true;
  auto run = run_captured({"/bin/sh", "-c", "echo out; echo err >&2; exit 3"}, options);
  ASSERT_TRUE(run && run->exit);
  EXPECT_EQ(run->out, "out\n");
  EXPECT_EQ(run->err, "err\n");
  EXPECT_EQ(run->exit->display(), "exit code: 3");

  run = run_captured({"/bin/sh", "-c", "echo partial; kill -SEGV $$"}, RunOptions{});
  ASSERT_TRUE(run && run->exit);
  EXPECT_EQ(run->exit->signal, 11);
  EXPECT_EQ(run->exit->display(), "signal 11");
  EXPECT_EQ(run->out, "partial\n");

  auto missing = run_captured({"/nonexistent/program"}, RunOptions{});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().display(), "/nonexistent/program: No such file or directory");
}

// More output than a pipe holds is read while the child runs, so the child
// finishes well inside its time limit.
TEST(RunCaptured, ReadsLargeOutputWhileTheChildRuns) {
  RunOptions options;
  options.time_limit = std::chrono::seconds(30);
  auto run = run_captured({"/bin/sh", "-c", "head -c 3000000 /dev/zero"}, options);
  ASSERT_TRUE(run);
  ASSERT_TRUE(run->exit);
  EXPECT_EQ(run->exit->code, 0);
  EXPECT_EQ(run->out.size(), 3000000u);

  options.output_limit = 1000;
  run = run_captured({"/bin/sh", "-c", "head -c 3000000 /dev/zero"}, options);
  ASSERT_TRUE(run && run->exit);
  EXPECT_EQ(run->out.size(), 1000u);
}

// A child that would write without end is stopped once its output reaches
// the limit, when the caller asks for that, instead of being read to its
// time limit.
TEST(RunCaptured, StopsAChildAtTheOutputLimitWhenAsked) {
  RunOptions options;
  options.time_limit = std::chrono::seconds(30);
  options.output_limit = 1 << 20;
  options.stop_at_output_limit = true;
  const auto t0 = std::chrono::steady_clock::now();
  auto run = run_captured({"/bin/cat", "/dev/zero"}, options);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(10));
  ASSERT_TRUE(run && run->exit);
  EXPECT_EQ(run->out.size(), std::size_t{1} << 20);
  EXPECT_TRUE(run->exit->signal);
  // A child that ends below the limit ends as it would.
  run = run_captured({"/bin/sh", "-c", "head -c 1000 /dev/zero"}, options);
  ASSERT_TRUE(run && run->exit);
  EXPECT_EQ(run->exit->code, 0);
  EXPECT_EQ(run->out.size(), 1000u);
}

// The child's standard input can be a file; a file that is missing is a
// failure to start, not a child reading nothing.
TEST(RunCaptured, TakesItsInputFromAFile) {
  const std::string path = ::testing::TempDir() + "/run_captured_input.txt";
  { std::ofstream(path) << "from the file\n"; }
  RunOptions options;
  options.input_file = path;
  auto run = run_captured({"/bin/cat"}, options);
  ASSERT_TRUE(run && run->exit);
  EXPECT_EQ(run->out, "from the file\n");

  options.input_file = path + ".missing";
  EXPECT_FALSE(run_captured({"/bin/cat"}, options));
  std::remove(path.c_str());
}

TEST(RunCaptured, KillsAChildPastItsTimeLimit) {
  RunOptions options;
  options.time_limit = std::chrono::milliseconds(0);
  const auto start = std::chrono::steady_clock::now();
  auto run = run_captured({"/bin/sleep", "20"}, options);
  ASSERT_TRUE(run);
  EXPECT_FALSE(run->exit);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  ASSERT_TRUE(own_executable());
  EXPECT_TRUE(own_executable()->ends_with("platform_tests"));
}

TEST(IdleProcessors, NoneWhileEveryUsableProcessorIsBusy) {
  cpu_set_t set;
  CPU_ZERO(&set);
  ASSERT_EQ(sched_getaffinity(0, sizeof set, &set), 0);
  const auto usable = static_cast<std::size_t>(CPU_COUNT(&set));
  const auto before = idle_processors();
  ASSERT_TRUE(before.has_value());
  EXPECT_LE(*before, usable);

  // Threads that never wait are ready to run all the time.
  std::atomic<bool> stop{false};
  std::vector<std::jthread> spinners;
  for (std::size_t i = 0; i < usable; ++i) {
    spinners.emplace_back([&stop] {
      while (!stop.load(std::memory_order_relaxed)) {
      }
    });
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const auto busy = idle_processors();
  stop = true;
  ASSERT_TRUE(busy.has_value());
  EXPECT_EQ(*busy, 0u);
}

}  // namespace
}  // namespace tavrel::platform
