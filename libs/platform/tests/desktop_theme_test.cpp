/*
 * Runs a theme watcher on scripted answers and checks what its owner gets from take_change(). The
 * watcher calls the given function again and again at the given interval, while the test counts
 * the readings to know when enough have been made. One test asks the real portal instead, with the
 * bus addresses pointed at paths that don't exist.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "eventually.h"
#include "platform/desktop_theme.h"
#include "platform/guarded.h"

namespace tavrel::platform {
namespace {

using testing::eventually;
using namespace std::chrono_literals;

TEST(DesktopTheme, SendsTheFirstAnswerThenOnlyChanges) {
  // The desktop's answers, one per reading; the last one repeats.
  const std::vector<std::optional<bool>> answers{true, true, false, false, std::nullopt, true};
  std::atomic<std::size_t> reads{0};
  DesktopTheme theme = DesktopTheme::start_with(
      [&]() -> std::optional<bool> {
        // The index stops at the last answer, so readings seven and later all give true.
        const std::size_t i = reads.fetch_add(1);
        return answers[std::min(i, answers.size() - 1)];
      },
      1ms);
  // Ten readings must have begun, which puts the last change and several repeats behind the
  // watcher before anything is taken.
  ASSERT_TRUE(eventually([&] { return reads.load() > answers.size() + 3; }));
  // Dark, light, unknown and dark were sent; the last one taken counts.
  EXPECT_EQ(theme.take_change(), true);
  // Nothing new since: the repeated answer was not sent again.
  EXPECT_EQ(theme.take_change(), std::nullopt);
}

TEST(DesktopTheme, TheLastAnswerTakenDecidesAndUnknownGivesNone) {
  // Guarded because the watcher reads the answer while the test changes it.
  Guarded<std::optional<bool>> answer;
  answer.with([](auto& a) { a = true; });
  std::atomic<int> reads{0};
  DesktopTheme theme = DesktopTheme::start_with(
      [&] {
        ++reads;
        return answer.with([](auto& a) { return a; });
      },
      1ms);
  ASSERT_TRUE(eventually([&] { return reads.load() > 2; }));
  EXPECT_EQ(theme.take_change(), true);
  answer.with([](auto& a) { a = std::nullopt; });
  // Counting on from here makes sure that later readings saw the unknown answer.
  const int before = reads.load();
  ASSERT_TRUE(eventually([&] { return reads.load() > before + 2; }));
  EXPECT_EQ(theme.take_change(), std::nullopt);
}

TEST(DesktopTheme, WithoutAWatcherOrABusEveryAnswerIsNone) {
  DesktopTheme none;
  EXPECT_EQ(none.take_change(), std::nullopt);
  // No session bus at all: the portal cannot be asked.
  ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/tavrel-bus", 1);
  ::setenv("XDG_RUNTIME_DIR", "/nonexistent", 1);
  EXPECT_EQ(read_portal_color_scheme(), std::nullopt);
  DesktopTheme watcher = DesktopTheme::start();
  for (int i = 0; i < 20; ++i) {
    EXPECT_EQ(watcher.take_change(), std::nullopt);
    std::this_thread::sleep_for(10ms);
  }
}

TEST(DesktopTheme, TheWatcherEndsOnceItsOwnerIsGone) {
  std::atomic<int> reads{0};
  {
    DesktopTheme theme = DesktopTheme::start_with(
        [&]() -> std::optional<bool> {
          ++reads;
          return false;
        },
        1ms);
    ASSERT_TRUE(eventually([&] { return reads.load() > 0; }));
  }
  // A reading already under way may still finish, so the count is taken after a pause; a live
  // watcher would then raise it within the 50 ms.
  std::this_thread::sleep_for(20ms);
  const int after = reads.load();
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(reads.load(), after);
}

}  // namespace
}  // namespace tavrel::platform
