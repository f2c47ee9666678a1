/*
 * Checks the JSON readers mostly through tables that pair an input text with the value or the
 * fault text expected. Small helpers turn either outcome into one string, so that a wrong success
 * and a wrong fault both show up as a readable mismatch. The tables fix exact wording, lines and
 * columns, so a change to when a reader notices a fault fails here even if the same inputs are
 * still refused. Values read are often compared through write, which makes those tests depend on
 * the writer as well.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "json/members.h"
#include "json/read.h"
#include "json/write.h"
#include "print.h"

namespace tavrel::json {
namespace {

// Gives the fault text, or the value read marked with "parsed: ", so that input accepted by
// mistake cannot match an expected fault.
std::string fault(std::string_view text) {
  auto r = parse(text);
  return r ? "parsed: " + write(*r) : r.error().display();
}

// Every fault text the reader produces, with where it is reported: the line,
// and the byte of that line at which the fault was seen.
TEST(Read, FaultTextsAndPositions) {
  using namespace std::string_literals;
  const struct {
    std::string in;
    std::string out;
  } cases[] = {
      {"{", "EOF while parsing an object at line 1 column 1"},
      {"{} {}", "trailing characters at line 1 column 4"},
      {"x", "expected value at line 1 column 1"},
      {"", "EOF while parsing a value at line 1 column 0"},
      {"   ", "EOF while parsing a value at line 1 column 3"},
      {"[1", "EOF while parsing a list at line 1 column 2"},
      {"[1,", "EOF while parsing a value at line 1 column 3"},
      {"[1 2]", "expected `,` or `]` at line 1 column 4"},
      {"[,1]", "expected value at line 1 column 2"},
      {"[1,]", "trailing comma at line 1 column 4"},
      {"[1]]", "trailing characters at line 1 column 4"},
      {"{\"a\"", "EOF while parsing an object at line 1 column 4"},
      {"{\"a\":", "EOF while parsing a value at line 1 column 5"},
      {"{\"a\":1", "EOF while parsing an object at line 1 column 6"},
      {"{\"a\":1,", "EOF while parsing a value at line 1 column 7"},
      {"{\"a\" 1}", "expected `:` at line 1 column 6"},
      {"{\"a\":1 \"b\":2}", "expected `,` or `}` at line 1 column 8"},
      {"{1:2}", "key must be a string at line 1 column 2"},
      {"{,}", "key must be a string at line 1 column 2"},
      {"{\"a\":1,,}", "key must be a string at line 1 column 8"},
      {"{\"a\":1,}", "trailing comma at line 1 column 8"},
      {"{\"a\":1}x", "trailing characters at line 1 column 8"},
      {"nul", "EOF while parsing a value at line 1 column 3"},
      {"[trUe]", "expected ident at line 1 column 4"},
      {"fals", "EOF while parsing a value at line 1 column 4"},
      {"\"abc", "EOF while parsing a string at line 1 column 4"},
      {"\"a\\", "EOF while parsing a string at line 1 column 3"},
      {"\"a\\x\"", "invalid escape at line 1 column 4"},
      {"\"\\u12G4\"", "invalid escape at line 1 column 7"},
      {"\"\\u12", "EOF while parsing a string at line 1 column 5"},
      {"\"\\uDC00\"", "lone leading surrogate in hex escape at line 1 column 7"},
      {"\"\\uD800\\u0041\"", "lone leading surrogate in hex escape at line 1 column 13"},
      {"\"\\uD800\"", "unexpected end of hex escape at line 1 column 8"},
      {"\"\\uD800\\n\"", "unexpected end of hex escape at line 1 column 9"},
      {"\"\\uD800", "EOF while parsing a string at line 1 column 7"},
      {"\"a\x01\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
      {"\"a\nb\"", "control character (\\u0000-\\u001F) found while parsing a string at line 2 column 0"},
      {"\"\xFF\"", "invalid unicode code point at line 1 column 3"},
      {"[\"ok\", \"\xED\xA0\x80\"]", "invalid unicode code point at line 1 column 12"},
      {"\xFF", "expected value at line 1 column 1"},
      {"01", "invalid number at line 1 column 2"},
      {"-", "EOF while parsing a value at line 1 column 1"},
      {"-x", "invalid number at line 1 column 2"},
      {"1.", "EOF while parsing a value at line 1 column 2"},
      {"[1.]", "invalid number at line 1 column 4"},
      {"1e", "EOF while parsing a value at line 1 column 2"},
      {"1e+x", "invalid number at line 1 column 4"},
      {".5", "expected value at line 1 column 1"},
      {"+1", "expected value at line 1 column 1"},
      {"1e400", "number out of range at line 1 column 5"},
      {"[-1.5e308, 1e309]", "number out of range at line 1 column 16"},
      {"1" + std::string(400, '0'), "number out of range at line 1 column 401"},
      {"1e99999999999", "number out of range at line 1 column 12"},
      // Lines are counted by line feeds; columns in bytes.
      {"{\n  \"a\": 1,\n  \"b\" 2\n}", "expected `:` at line 3 column 7"},
      {"[\n1\n]\nx", "trailing characters at line 4 column 1"},
      {"[\"\xC3\xA9\" x]", "expected `,` or `]` at line 1 column 7"},
      {"\r\n\t{", "EOF while parsing an object at line 2 column 2"},
  };
  // The input is added to the message because several cases share the same fault text.
  for (const auto& c : cases) EXPECT_EQ(fault(c.in), c.out) << c.in;

  // No input in the table leads to this kind, so its text is checked on an error made by hand.
  const Error e(Error::Kind::ExpectedDoubleQuote, 2, 5);
  EXPECT_EQ(e.display(), "expected `\"` at line 2 column 5");
}

// 127 levels of arrays and objects are read; the 128th opening bracket is
// refused where it stands, however deep the input goes.
TEST(Read, NestingLimit) {
  // Wraps a 0 in `depth` copies of `open` and `close`, so that the innermost container is not
  // empty.
  auto nest = [](int depth, std::string_view open, std::string_view close) {
    std::string s;
    for (int i = 0; i < depth; ++i) s += open;
    s += "0";
    for (int i = 0; i < depth; ++i) s += close;
    return s;
  };
  // The accepted depth comes from kMaxDepth while the refused one is written as 128, so changing
  // the constant alone makes this test fail.
  ASSERT_TRUE(parse(nest(kMaxDepth, "[", "]")));
  ASSERT_TRUE(parse(nest(kMaxDepth, "{\"k\":", "}")));
  EXPECT_EQ(fault(nest(128, "[", "]")), "recursion limit exceeded at line 1 column 128");
  // An opening here takes five bytes, so 127 of them fill 635 columns and the next brace stands at
  // 636.
  EXPECT_EQ(fault(nest(128, "{\"k\":", "}")), "recursion limit exceeded at line 1 column 636");
  EXPECT_EQ(fault(nest(1'000'000, "[", "]")), "recursion limit exceeded at line 1 column 128");
  // None of these brackets is closed, yet the depth fault is the one reported: the reader stops at
  // the 128th bracket and does not go on to the end of the input.
  EXPECT_EQ(fault(std::string(1'000'000, '[')), "recursion limit exceeded at line 1 column 128");

  // Depth counts open containers, not containers seen: wide input is fine.
  std::string wide = "[";
  // Opens 100,000 inner arrays in total but has at most 101 containers open at a time, so this
  // passes only if the depth goes down again at each closing bracket.
  for (int i = 0; i < 1000; ++i) wide += nest(100, "[", "]") + ",";
  wide += "1]";
  EXPECT_TRUE(parse(wide));
}

// Read member by member, a member nested too deep fails alone; every other
// fault still fails the whole text.
TEST(Read, MembersNestedTooDeepFailAlone) {
  // Like the helper in the test above, but with a free choice of innermost text, so that a fault
  // can be planted below the depth limit.
  auto nest = [](int depth, std::string_view open, std::string_view inner, std::string_view close) {
    std::string s;
    for (int i = 0; i < depth; ++i) s += open;
    s += inner;
    for (int i = 0; i < depth; ++i) s += close;
    return s;
  };
  // What was read, then each member that failed and its fault.
  auto members = [](std::string_view text) {
    // Puts the whole outcome in one string: the object that was read, then a part for each member
    // left out. A fault of the whole text is marked with "fails: ", so it can't be taken for a
    // result.
    auto r = parse_members(text);
    if (!r) return "fails: " + r.error().display();
    std::string out = write(Value(r->read));
    for (const auto& [key, e] : r->too_deep) out += " | " + key + ": " + e.display();
    return out;
  };
  // The outer object is level 1, so the 127th bracket inside a member is the one refused: after
  // the 17 bytes that come before it in the first case, that is column 17 + 127 = 144. With two
  // levels more above the brackets it is the 125th, at 22 + 125 = 147. Syntax is still checked
  // below the limit, and a fault there wins over the depth: the trailing comma comes after 5 + 300
  // brackets and two more bytes, at column 308. A document that is no object gives an empty result
  // without a fault, however deep it is.
  const struct {
    std::string name, in, out;
  } cases[] = {
      {"arrays half a million deep", R"({"a":1,"docking":)" + nest(500'000, "[", "0", "]") + R"(,"z":"kept"})",
       R"({"a":1,"z":"kept"} | docking: recursion limit exceeded at line 1 column 144)"},
      {"objects", R"({"docking":)" + nest(1000, R"({"k":)", "[]", "}") + R"(,"theme":"Dark"})",
       R"({"theme":"Dark"} | docking: recursion limit exceeded at line 1 column 642)"},
      {"deep inside a shallow member",
       R"({"docking":{"layout":[)" + nest(200, "[", "", "]") + R"(,{"x":[1,2]}],"hidden":[]},"b":true})",
       R"({"b":true} | docking: recursion limit exceeded at line 1 column 147)"},
      {"two members", R"({"x":)" + nest(130, "[", "", "]") + R"(,"y":)" + nest(130, "[", "", "]") + "}",
       "{} | x: recursion limit exceeded at line 1 column 132 | y: recursion limit exceeded at line 1 column 397"},
      {"at the limit still reads", R"({"k":)" + nest(kMaxDepth - 1, "[", "", "]") + "}",
       R"({"k":)" + nest(kMaxDepth - 1, "[", "", "]") + "}"},
      {"a fault within the deep part", R"({"x":)" + nest(300, "[", "1,", "]") + "}",
       "fails: trailing comma at line 1 column 308"},
      {"unclosed", R"({"x":)" + nest(300, "[", "", ""), "fails: EOF while parsing a list at line 1 column 305"},
      {"mismatched", R"({"x":)" + nest(300, "[", "{}", "}"), "fails: expected `,` or `]` at line 1 column 308"},
      {"a bad key", R"({"x":)" + nest(300, R"({"k":)", "{1:2}", "}"),
       "fails: key must be a string at line 1 column 1507"},
      {"a deep document of another type", nest(500, "[", "", "]"), "{}"},
  };
  for (const auto& c : cases) EXPECT_EQ(members(c.in), c.out) << c.name;
  // The ordinary reader still refuses the whole text.
  EXPECT_EQ(fault(cases[0].in), "recursion limit exceeded at line 1 column 144");
}

// The three kinds of number, and where each value lands.
TEST(Read, NumberKinds) {
  // Unsigned covers zero and up, Negative the integers below zero, and Float whatever has a
  // fraction, an exponent or too large a size for 64 bits.
  enum Kind { Unsigned, Negative, Float };
  // 2^64, one more than the largest unsigned value.
  const double big = 18446744073709551616.0;
  // Integers turn into Float one step past either end of the 64-bit range. "-0" is a Float too,
  // since an integer can't keep the sign of zero. Numbers too small for a double become zero with
  // their sign kept, unlike 1e400, which is a fault. A zero with a huge exponent is still zero,
  // and the last case shows that digits and exponent are weighed together: either alone looks
  // extreme, but the value is 1.
  const struct {
    const char* in;
    Kind kind;
    double value;  // compared through as_f64
  } cases[] = {
      {"0", Unsigned, 0},
      {"18446744073709551615", Unsigned, 18446744073709551615.0},
      {"18446744073709551616", Float, big},
      {"123456789012345678901234567890", Float, 1.2345678901234568e29},
      {"-1", Negative, -1},
      {"-9223372036854775808", Negative, -9223372036854775808.0},
      {"-9223372036854775809", Float, -9223372036854775809.0},
      {"-0", Float, -0.0},
      {"2.0", Float, 2},
      {"1e3", Float, 1000},
      {"1E+2", Float, 100},
      {"-2.5e-3", Float, -0.0025},
      {"0.1", Float, 0.1},
      {"0.30000000000000004", Float, 0.30000000000000004},
      {"1.7976931348623157e308", Float, 1.7976931348623157e308},
      {"4.9e-324", Float, 4.9e-324},
      {"1e-400", Float, 0},
      {"-1e-400", Float, -0.0},
      {"0e99999999999", Float, 0},
      {"1e-99999999999", Float, 0},
      {"0.000000000000000000001e21", Float, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    auto v = parse(c.in);
    ASSERT_TRUE(v) << v.error().display();
    EXPECT_EQ(v->is_float(), c.kind == Float);
    EXPECT_EQ(v->as_u64().has_value(), c.kind == Unsigned);
    // An integer that as_u64 does not answer for is one stored as signed.
    EXPECT_EQ(v->is_integer() && !v->as_u64(), c.kind == Negative);
    EXPECT_EQ(*v->as_f64(), c.value);
    // Needed besides the comparison above, because -0.0 == 0.0 is true.
    EXPECT_EQ(std::signbit(*v->as_f64()), std::signbit(c.value));
  }
  // Compared as integers, since a double can't tell these limits from their neighbours:
  // 18446744073709551615 and 18446744073709551616 give the same double.
  EXPECT_EQ(parse("-9223372036854775808")->as_i64(), std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(parse("18446744073709551615")->as_u64(), std::numeric_limits<std::uint64_t>::max());
}

TEST(Read, Strings) {
  // Expected texts are std::string rather than char pointers because one of them is a single zero
  // byte, which would end a C string at once. Hex digits are taken in both cases, and the
  // surrogate pair d83d, de00 joins into U+1F600, four bytes of UTF-8. The byte 0x7F may stand
  // unescaped, as the control characters refused are those below 0x20.
  const struct {
    const char* in;
    std::string out;
  } cases[] = {
      {R"("")", ""},
      {R"("a\"b\\c\/d")", "a\"b\\c/d"},
      {R"("\b\f\n\r\t")", "\b\f\n\r\t"},
      {R"("\u0000")", std::string(1, '\0')},
      {R"("\u00e9\u00C9")", "\xC3\xA9\xC3\x89"},
      {R"("\ud83d\ude00")", "\xF0\x9F\x98\x80"},
      {R"("\uFFFF")", "\xEF\xBF\xBF"},
      {"\"\xF0\x9F\x98\x80 \x7F\"", "\xF0\x9F\x98\x80 \x7F"},
  };
  for (const auto& c : cases) {
    auto v = parse(c.in);
    ASSERT_TRUE(v) << c.in << ": " << v.error().display();
    // A value of another type gives a null pointer, so this has to stop the test before the next
    // line reads through it.
    ASSERT_TRUE(v->as_string()) << c.in;
    EXPECT_EQ(*v->as_string(), c.out) << c.in;
  }
}

TEST(Read, ObjectsAreSortedAndLaterKeysWin) {
  auto v = parse(R"({"b": 1, "a": 2, "b": 3, "B": 4})");
  ASSERT_TRUE(v);
  // Keys are ordered by byte, which puts "B" (0x42) before "a" (0x61), and the later 3 has
  // replaced the 1 under "b".
  EXPECT_EQ(write(*v), R"({"B":4,"a":2,"b":3})");
  EXPECT_EQ((*v)["b"], Value(3));
  EXPECT_TRUE((*v)["missing"].is_null());
  // operator[] gives a null value for a missing key, while get shows that there is no such member.
  EXPECT_EQ(v->get("missing"), nullptr);

  // Many keys in reverse order: sorted once, not member by member.
  std::string text = "{";
  for (int i = 20000; i > 0; --i) text += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
  // Repeats a key already given as the last of the loop, so the object must keep 20000 members and
  // hold 0, not 1, under "k1".
  text += "\"k1\":0}";
  auto big = parse(text);
  ASSERT_TRUE(big);
  EXPECT_EQ(big->as_object()->size(), 20000u);
  EXPECT_EQ((*big)["k1"], Value(0));
  EXPECT_EQ(big->as_object()->begin()->key, "k1");
}

TEST(Read, UniqueKeysRefuseARepeatedKey) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {R"({"a": 1, "b": 2, "a": 3})", "duplicate field \"a\" at line 1 column 20"},
      {"[{\"x\": {\"k\": 1,\n \"k\": 2}}]", "duplicate field \"k\" at line 2 column 4"},
      {R"({"tab\t": 1, "tab\u0009": 2})", "duplicate field \"tab\\t\" at line 1 column 24"},
  };
  for (const auto& c : cases) {
    const auto r = parse_unique_keys(c.in);
    ASSERT_FALSE(r) << c.in;
    EXPECT_EQ(r.error().display(), c.out) << c.in;
    EXPECT_EQ(r.error().kind(), Error::Kind::DuplicateField);
    EXPECT_TRUE(parse(c.in)) << c.in;  // the plain reader keeps the last value
  }
  // The same key in different objects is no repeat.
  const auto ok = parse_unique_keys(R"({"a": {"a": 1}, "b": [{"a": 2}, {"a": 3}]})");
  ASSERT_TRUE(ok);
  EXPECT_EQ(write(*ok), R"({"a":{"a":1},"b":[{"a":2},{"a":3}]})");
}

TEST(Describe, NamesWhatAValueIs) {
  EXPECT_EQ(describe(Value()), "null");
  EXPECT_EQ(describe(Value(false)), "boolean `false`");
  EXPECT_EQ(describe(Value(-3)), "integer `-3`");
  // The fraction is kept in the text, so that a float with a whole value can be told from an
  // integer.
  EXPECT_EQ(describe(Value(2.0)), "floating point `2.0`");
  EXPECT_EQ(describe(Value("a\"b")), "string \"a\\\"b\"");
  EXPECT_EQ(describe(Value(Array{})), "sequence");
  EXPECT_EQ(describe(Value(Object{})), "map");
}

// A value that must be an array or an object.
TEST(Read, TypedTopLevel) {
  // Does for parse_array what fault does for parse.
  auto array_fault = [](std::string_view text) {
    auto r = parse_array(text);
    return r ? "parsed " + write(Value(*r)) : r.error().display();
  };
  // Where the wrong type is reported depends on the value. An object is refused at its opening
  // brace, before its contents are read, so the missing colon in the second case goes unnoticed.
  // Other values are read to their end first: the string is reported at its closing quote in
  // column 7, "7 " at the digit and not the space, and the cut-off "nul" still gives its own
  // fault.
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"{}", "invalid type: map, expected a sequence at line 1 column 1"},
      {"\n {\"a\" 1}", "invalid type: map, expected a sequence at line 2 column 2"},
      {" \"a\\\"b\"", "invalid type: string \"a\\\"b\", expected a sequence at line 1 column 7"},
      {"2.0", "invalid type: floating point `2.0`, expected a sequence at line 1 column 3"},
      {"-5", "invalid type: integer `-5`, expected a sequence at line 1 column 2"},
      {"7 ", "invalid type: integer `7`, expected a sequence at line 1 column 1"},
      {"null", "invalid type: null, expected a sequence at line 1 column 4"},
      {"true", "invalid type: boolean `true`, expected a sequence at line 1 column 4"},
      {"nul", "EOF while parsing a value at line 1 column 3"},
      {"", "EOF while parsing a value at line 1 column 0"},
      {"@", "expected value at line 1 column 1"},
      {"[\n1\n]\nx", "trailing characters at line 4 column 1"},
      {" [1, {\"a\": []}] ", "parsed [1,{\"a\":[]}]"},
  };
  for (const auto& c : cases) EXPECT_EQ(array_fault(c.in), c.out) << c.in;

  // An array where an object is wanted is likewise refused at its opening bracket.
  EXPECT_EQ(parse_object("[1]").error().display(), "invalid type: sequence, expected a map at line 1 column 1");
  auto o = parse_object(R"({"a": 1})");
  ASSERT_TRUE(o);
  EXPECT_EQ(*o, (Object{{"a", 1}}));
}

}  // namespace
}  // namespace tavrel::json
