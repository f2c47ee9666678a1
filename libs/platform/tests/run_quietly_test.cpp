/*
 * Runs small commands and checks what comes back: the exit status, 128 plus the signal number, or
 * an error for a missing program or empty command.
 */
#include <gtest/gtest.h>

#include "platform/files.h"

namespace tavrel::platform {
namespace {

TEST(RunQuietly, GivesTheExitStatusOrTheSignal) {
  EXPECT_EQ(run_quietly({"true"}), 0);
  EXPECT_EQ(run_quietly({"sh", "-c", "echo noise; echo more >&2; exit 3"}), 3);
  EXPECT_EQ(run_quietly({"sh", "-c", "kill -KILL $$"}), 128 + 9);
  const auto missing = run_quietly({"tavrel-no-such-program"});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind(), Error::Kind::Spawn);
  EXPECT_FALSE(run_quietly({}));
}

}  // namespace
}  // namespace tavrel::platform
