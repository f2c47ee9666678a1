#include <gtest/gtest.h>

#include <array>
#include <string_view>

#include "platform/packed_texts.h"
#include "platform/short_text.h"

namespace tavrel {
namespace {

using namespace std::string_view_literals;

// Made by the compiler: a wrong offset or a lost byte fails the build.
constexpr std::array<std::string_view, 6> kTexts = {"", "file.open", "", "Open…", "x", ""};
constexpr auto kPacked = platform::pack_texts<platform::packed_bytes(kTexts)>(kTexts);
static_assert(kPacked.size() == 6);
static_assert(kPacked[0].empty() && kPacked[2].empty() && kPacked[5].empty());
static_assert(kPacked[1] == "file.open" && kPacked[3] == "Open…" && kPacked[4] == "x");

constexpr std::array<std::string_view, 2> kNothing = {"", ""};
constexpr auto kNothingPacked = platform::pack_texts<platform::packed_bytes(kNothing)>(kNothing);
static_assert(kNothingPacked[0].empty() && kNothingPacked[1].empty());

TEST(PackedTexts, EachTextReadsBackWhole) {
  // The same reads at run time, through the bytes the program holds.
  for (std::size_t i = 0; i < kTexts.size(); ++i) EXPECT_EQ(kPacked[i], kTexts[i]) << i;
  EXPECT_EQ(kPacked.bytes.size(), "file.openOpen…x"sv.size());
}

TEST(ShortText, HoldsUpToItsRoomInPlace) {
  constexpr platform::ShortText<5> full("abcde");
  constexpr platform::ShortText<5> none("");
  static_assert(full.view() == "abcde" && full.size() == 5);
  static_assert(none.empty());
  // A literal with a zero byte inside keeps it: the size is the literal's.
  constexpr platform::ShortText<4> inner("a\0b");
  EXPECT_EQ(inner.view(), std::string_view("a\0b", 3));
  const std::string_view as_view = full;
  EXPECT_EQ(as_view, "abcde");
}

}  // namespace
}  // namespace tavrel
