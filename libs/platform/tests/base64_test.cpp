#include "platform/base64.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace tavrel::platform {
namespace {

std::optional<std::string> decoded(std::string_view text) {
  const auto bytes = base64_decode(text);
  if (!bytes) return std::nullopt;
  return std::string(bytes->begin(), bytes->end());
}

TEST(Base64, EncodesWithPadding) {
  EXPECT_EQ(base64_encode(""), "");
  EXPECT_EQ(base64_encode("f"), "Zg==");
  EXPECT_EQ(base64_encode("fo"), "Zm8=");
  EXPECT_EQ(base64_encode("foo"), "Zm9v");
  EXPECT_EQ(base64_encode("foobar"), "Zm9vYmFy");
  EXPECT_EQ(base64_encode(std::string("\xFB\xFF\x00", 3)), "+/8A");
}

TEST(Base64, DecodesStrictly) {
  struct Case {
    std::string_view text;
    std::optional<std::string> bytes;
  };
  const Case cases[] = {
      {"", ""},
      {"Zg==", "f"},
      {"Zm8=", "fo"},
      {"Zm9vYmFy", "foobar"},
      {"Zg", "f"},  // padding left out
      {"Zm8", "fo"},
      {"+/8A", std::string("\xFB\xFF\x00", 3)},
      {"Z", std::nullopt},  // one letter cannot end a group
      {"Zm9vY", std::nullopt},
      {"Zg=", std::nullopt},  // padding that does not complete the group
      {"Zg===", std::nullopt},
      {"====", std::nullopt},
      {"Zg==Zg==", std::nullopt},  // padding inside
      {"Zm 9v", std::nullopt},     // white space is the caller's to drop
      {"Zm9v\n", std::nullopt},
      {"Zm-_", std::nullopt},  // the URL alphabet is another one
  };
  for (const Case& c : cases) EXPECT_EQ(decoded(c.text), c.bytes) << c.text;
}

TEST(Base64, RoundTripsEveryByteValue) {
  std::string all;
  for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
  for (std::size_t n = 0; n <= all.size(); n += 37)
    EXPECT_EQ(decoded(base64_encode(all.substr(0, n))), all.substr(0, n));
}

}  // namespace
}  // namespace tavrel::platform
