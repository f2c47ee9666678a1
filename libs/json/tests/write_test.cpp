/*
 * Compares the writer's output byte for byte with literal text, for whole documents, for text
 * delivered in pieces, and for single numbers and strings. The text of write() is pinned by
 * literals first and then serves as the reference for write_pieces. The last test closes the loop
 * through parse(), comparing values rather than text, so a number that changed between integer and
 * float would fail it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "json/read.h"
#include "json/write.h"
#include "print.h"

namespace tavrel::json {
namespace {

// Members are given in declared order; the writer sorts them.
Value tabs(const char* panel) { return Object{{"Tabs", Object{{"panels", Array{panel}}, {"active", 0}}}}; }
// `rule` becomes the only key inside "size", so split("FixedFirst", 272.0f, ...) holds
// {"FixedFirst":272.0}. The float is written with ".0" even when whole.
Value split(const char* rule, float size, Value first, Value second) {
  return Object{{"Split", Object{{"axis", "Horizontal"},
                                 {"size", Object{{rule, size}}},
                                 {"first", std::move(first)},
                                 {"second", std::move(second)}}}};
}

TEST(Write, CompactSortedByteForByte) {
  // The members are declared out of order at several levels (root before floating, size before
  // first), so the expected text shows that sorting reaches nested objects and not just the outer
  // one.
  const Value workspace =
      Object{{"layout", Object{{"root", split("FixedFirst", 272.0f, tabs("tools"),
                                              split("FixedSecond", 330.0f, tabs("canvas"), tabs("inspector")))},
                               {"floating", Array{}}}},
             {"hidden", Array{}}};
  EXPECT_EQ(
      write(workspace),
      R"({"hidden":[],"layout":{"floating":[],"root":{"Split":{"axis":"Horizontal","first":{"Tabs":{"active":0,"panels":["tools"]}},"second":{"Split":{"axis":"Horizontal","first":{"Tabs":{"active":0,"panels":["canvas"]}},"second":{"Tabs":{"active":0,"panels":["inspector"]}},"size":{"FixedSecond":330.0}}},"size":{"FixedFirst":272.0}}}}})");

  Object reply{{"jsonrpc", "2.0"}, {"id", 7}};
  // Inserted last, yet written first: a member's place depends on its key, not on when it was
  // added.
  reply.insert("error", Object{{"message", "method not found: x"}, {"code", -32601}});
  EXPECT_EQ(write(reply), R"({"error":{"code":-32601,"message":"method not found: x"},"id":7,"jsonrpc":"2.0"})");
  EXPECT_EQ(write(Object{{"result", Object{}}, {"jsonrpc", "2.0"}, {"id", 1}}),
            R"({"id":1,"jsonrpc":"2.0","result":{}})");
  // 18446744073709551615 is the largest unsigned 64-bit integer; passing it through a double would
  // round it up to 18446744073709551616. Array items keep their given order.
  EXPECT_EQ(write(Array{nullptr, true, false, -3, 18446744073709551615u, 2.5, "", Array{}}),
            R"([null,true,false,-3,18446744073709551615,2.5,"",[]])");
}

TEST(Write, Pretty) {
  const Value v = Object{{"b", Array{1, 2.0, Object{}}}, {"a", Object{{"y", Array{}}, {"x", nullptr}}}, {"c", "s"}};
  // Two spaces per level, a space after each colon, and no line break after the last brace. Empty
  // arrays and objects stay closed on one line at any depth.
  EXPECT_EQ(write(v, Style::Pretty),
            "{\n"
            "  \"a\": {\n"
            "    \"x\": null,\n"
            "    \"y\": []\n"
            "  },\n"
            "  \"b\": [\n"
            "    1,\n"
            "    2.0,\n"
            "    {}\n"
            "  ],\n"
            "  \"c\": \"s\"\n"
            "}");
  EXPECT_EQ(write(Array{}, Style::Pretty), "[]");
  EXPECT_EQ(write(Value("x"), Style::Pretty), "\"x\"");
}

// The text in pieces joins to write()'s own, each piece no longer than the
// piece size and one item; a lone value is one piece.
TEST(Write, PiecesJoinToTheWholeText) {
  // Names run from 0 to 39 characters, so the row lengths vary and piece ends do not fall at a
  // regular place.
  Array rows;
  for (int i = 0; i < 200; ++i)
    rows.push_back(Object{{"n", i}, {"name", std::string(static_cast<std::size_t>(i % 40), 'x')}});
  const Value listing = Object{{"rows", std::move(rows)}, {"count", 200}};
  for (const Style style : {Style::Compact, Style::Pretty})
    for (const std::size_t piece : {std::size_t{1}, std::size_t{64}, std::size_t{1} << 20}) {
      std::string joined;
      std::size_t longest = 0, pieces = 0;
      // The callback copies the text it is handed, so nothing here relies on the view after the
      // call returns.
      write_pieces(listing, style, piece, [&](std::string_view text) {
        joined += text;
        longest = std::max(longest, text.size());
        ++pieces;
      });
      EXPECT_EQ(joined, write(listing, style)) << piece;
      if (piece == 64) {
        // A piece may pass 64 bytes by the item that filled it. The longest row, number 199 with
        // its 39-character name, takes about 85 bytes in the pretty style, within the 120 allowed.
        EXPECT_LT(longest, 64u + 120u);
      }
      // The whole listing is some 17 KB at most, far below 1 MiB, so the piece size is never
      // reached and everything arrives in one call.
      if (piece == 1 << 20) {
        EXPECT_EQ(pieces, 1u);
      }
    }
  std::vector<std::string> one;
  // The quoted text is three bytes against a piece size of 1: a lone value is not cut.
  write_pieces(Value("x"), Style::Pretty, 1, [&](std::string_view text) { one.emplace_back(text); });
  EXPECT_EQ(one, std::vector<std::string>{"\"x\""});
}

TEST(Write, InOrderKeepsTheGivenMemberOrder) {
  // Only the outer members keep the given order; the inner object is an Object, which sorts, so
  // its "y" and "x" come out as "x", "y".
  const std::vector<Member> members = {{"z", 1}, {"a", Object{{"y", 2}, {"x", 3}}}, {"m", nullptr}};
  EXPECT_EQ(write_in_order(members), R"({"z":1,"a":{"x":3,"y":2},"m":null})");
  EXPECT_EQ(write_in_order(members, Style::Pretty),
            "{\n"
            "  \"z\": 1,\n"
            "  \"a\": {\n"
            "    \"x\": 3,\n"
            "    \"y\": 2\n"
            "  },\n"
            "  \"m\": null\n"
            "}");
  EXPECT_EQ(write_in_order({}, Style::Pretty), "{}");
}

TEST(Write, Floats) {
  // The cases sit on both sides of each change of notation: 1e15 is written out in digits and 1e16
  // with an exponent, 1e-5 in digits and 1e-6 with an exponent. A float widened to double shows
  // the double's digits, so 0.1f gives 0.10000000149011612.
  const struct {
    double in;
    const char* out;
  } cases[] = {
      {2.0, "2.0"},
      {272.0f, "272.0"},
      {0.1, "0.1"},
      {0.1f, "0.10000000149011612"},
      {72.3f, "72.30000305175781"},
      {-2.5, "-2.5"},
      {123456789.125, "123456789.125"},
      {1e15, "1000000000000000.0"},
      {1e16, "1e16"},
      {1.5e16, "1.5e16"},
      {1e-5, "0.00001"},
      {1.5e-5, "0.000015"},
      {1e-6, "1e-6"},
      {-1.5e-7, "-1.5e-7"},
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {5e-324, "5e-324"},
      {1.7976931348623157e308, "1.7976931348623157e308"},
  };
  for (const auto& c : cases) {
    // Comparing text and not numbers is what tells -0.0 from 0.0, which are equal as doubles.
    EXPECT_EQ(format_float(c.in), c.out);
    EXPECT_EQ(write(Value(c.in)), c.out);
  }
  // JSON has no such numbers: they are held and written as null.
  EXPECT_TRUE(Value(std::numeric_limits<double>::quiet_NaN()).is_null());
  EXPECT_EQ(write(Array{std::numeric_limits<float>::infinity(), -HUGE_VAL}), "[null,null]");
}

TEST(Write, SinglePrecisionFloats) {
  // Value::shortest gives the fewest digits that identify the float itself, so 0.1f is "0.1" here
  // where the plain constructor gives seventeen digits. Infinities also differ: they are clamped
  // to a number instead of becoming null.
  const struct {
    float in;
    const char* out;
  } cases[] = {
      {122.00001f, "122.00001"},
      {100.01f, "100.01"},
      {272.4f, "272.4"},
      {0.1f, "0.1"},
      {-0.0f, "-0.0"},
      {1e-45f, "1e-45"},
      {3e10f, "30000000000.0"},
      // An overflowing coordinate is the largest real of its sign, as a page
      // reads it; NaN is 0.
      {std::numeric_limits<float>::infinity(), "3.4028235e38"},
      {-std::numeric_limits<float>::infinity(), "-3.4028235e38"},
      {std::numeric_limits<float>::quiet_NaN(), "0.0"},
  };
  for (const auto& c : cases) EXPECT_EQ(write(Value::shortest(c.in)), c.out) << c.out;
}

TEST(Write, StringEscapes) {
  EXPECT_EQ(write(Value("q\"b\\s/\b\f\n\r\t\x01\x1f\x7f \xC3\xA9\xF0\x9F\x98\x80")),
            "\"q\\\"b\\\\s/\\b\\f\\n\\r\\t\\u0001\\u001f\x7f \xC3\xA9\xF0\x9F\x98\x80\"");
  // The explicit length keeps the zero byte; built from a plain C string, the view would end
  // before it and be empty.
  EXPECT_EQ(write(Value(std::string_view("\0", 1))), "\"\\u0000\"");
  // Bytes that are not UTF-8 are written as U+FFFD, keys too.
  EXPECT_EQ(write(Object{{"k\xFF", "a\xC3"}}), "{\"k\xEF\xBF\xBD\":\"a\xEF\xBF\xBD\"}");
}

// Whatever reads, writes back to text that reads as the same value, in both
// styles; compact output of sorted input is the input without its spaces.
TEST(Write, RoundTrips) {
  // Some inputs change form when read: -0 becomes the float -0.0, since no integer holds a
  // negative zero, and 18446744073709551616, one past the unsigned range, becomes
  // 1.8446744073709552e19. For a repeated key the last value stays.
  const struct {
    const char* in;
    const char* compact;
  } cases[] = {
      {R"({"b":1,"a":[1,-2,2.5,"x\n",true,false,null,{}]})", R"({"a":[1,-2,2.5,"x\n",true,false,null,{}],"b":1})"},
      {" [ 1 , 2.0 , 1e3 , -0 , 1E-2, 1e300 ] ", "[1,2.0,1000.0,-0.0,0.01,1e300]"},
      {R"("\u00e9\ud83d\ude00\/\u001F")", "\"\xC3\xA9\xF0\x9F\x98\x80/\\u001f\""},
      {R"({"a":1,"a":{"c":[],"b":null}})", R"({"a":{"b":null,"c":[]}})"},
      {"[18446744073709551615,-9223372036854775808,18446744073709551616,0.1]",
       "[18446744073709551615,-9223372036854775808,1.8446744073709552e19,0.1]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    auto v = parse(c.in);
    // A failed ASSERT leaves the test at once, so *v below is not reached without a value.
    ASSERT_TRUE(v) << v.error().display();
    EXPECT_EQ(write(*v), c.compact);
    for (const Style style : {Style::Compact, Style::Pretty}) {
      auto again = parse(write(*v, style));
      ASSERT_TRUE(again);
      EXPECT_EQ(*again, *v);
    }
  }
}

}  // namespace
}  // namespace tavrel::json
