#include "platform/secret.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace tavrel::platform {
namespace {

// Each buffer overwritten, as it was seen just after.
struct Wiped {
  Wiped() {
    set_wipe_hook([this](std::string_view bytes) { seen.emplace_back(bytes); });
  }
  ~Wiped() { set_wipe_hook({}); }
  bool all_zero() const {
    return std::ranges::all_of(seen,
                               [](const std::string& b) { return b.find_first_not_of('\0') == std::string::npos; });
  }
  std::vector<std::string> seen;
};

constexpr std::string_view kPassword = "a-password-longer-than-any-inner-room-40";

TEST(Secret, HoldsACopyInPagesOfItsOwn) {
  std::string typed(kPassword);
  const Secret secret(typed);
  wipe_secret(typed);
  EXPECT_EQ(secret.view(), kPassword);
  EXPECT_EQ(secret.bytes().size(), kPassword.size());
  // Kept out of core dumps wherever the system allows it (it always does
  // for a private mapping on Linux).
  EXPECT_TRUE(secret.undumped());
  EXPECT_TRUE(Secret().empty());
  EXPECT_TRUE(Secret(std::string_view()).empty());
}

TEST(Secret, IsOverwrittenWhenResetOrDestroyed) {
  for (const bool destroyed : {false, true}) {
    SCOPED_TRACE(destroyed ? "destroyed" : "reset");
    Wiped wiped;
    {
      Secret secret(kPassword);
      if (!destroyed) {
        secret.reset();
        EXPECT_TRUE(secret.empty());
        EXPECT_EQ(secret.view(), "");
      }
      ASSERT_EQ(wiped.seen.size(), destroyed ? 0U : 1U);
    }
    // Once only, and every byte of its pages.
    ASSERT_EQ(wiped.seen.size(), 1U);
    EXPECT_GE(wiped.seen[0].size(), kPassword.size());
    EXPECT_TRUE(wiped.all_zero());
  }
}

TEST(Secret, MovesWithoutACopyAndLeavesTheSourceEmpty) {
  Wiped wiped;
  Secret first(kPassword);
  const char* held = first.view().data();
  Secret second(std::move(first));
  EXPECT_TRUE(first.empty());  // NOLINT(bugprone-use-after-move): what a move leaves is the point
  EXPECT_EQ(second.view(), kPassword);
  EXPECT_EQ(second.view().data(), held);
  Secret third(std::string_view("another"));
  third = std::move(second);
  EXPECT_TRUE(second.empty());  // NOLINT(bugprone-use-after-move)
  EXPECT_EQ(third.view(), kPassword);
  // What `third` held before was overwritten; nothing of the moved one was.
  ASSERT_EQ(wiped.seen.size(), 1U);
  EXPECT_TRUE(wiped.all_zero());
  static_assert(!std::is_copy_constructible_v<Secret> && !std::is_copy_assignable_v<Secret>);
}

}  // namespace
}  // namespace tavrel::platform
