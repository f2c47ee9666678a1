#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "cos/parser.h"
#include "cos/value_reader.h"
#include "cos/writer.h"

namespace tavrel::cos::parser {
namespace {

CosResult<Object> parse(std::string_view text) { return Lexer(as_bytes(text), 0).object(); }

Object arr(std::initializer_list<Object> items) { return Object(Array(items)); }

// Objects that parse, and what they parse to.
TEST(Parser, Values) {
  const double largest = std::numeric_limits<double>::max();
  struct Case {
    std::string in;
    Object out;
  } cases[] = {
      {"12 0 R", Object(ObjRef{12, 0})},
      {"12 % c\n 0 %d\n R", Object(ObjRef{12, 0})},
      {"12 0 obj", Object(12)},
      {"12 0R", Object(12)},
      {"-3 0 R", Object(-3)},
      {"5 70000 R", Object(ObjRef{5, 65535})},
      {"5 99999999999 R", Object(ObjRef{5, 0})},
      {"4294967296 0 R", Object(std::int64_t{4294967296})},
      {"4294967295 0 R", Object(ObjRef{4294967295u, 0})},
      {"+5", Object(5)},
      {"++5", Object(5)},
      {"1e5", Object(100000.0)},
      {"9223372036854775808", Object(9223372036854775808.0)},
      {"-9223372036854775808", Object(std::numeric_limits<std::int64_t>::min())},
      {"1.2.3", Object(1.2)},
      {".", Object(0.0)},
      {"--2.5", Object(-2.5)},
      {"+-2.5", Object(-2.5)},
      {"12.5abc", Object(12.5)},
      {"5.", Object(5.0)},
      {".5", Object(0.5)},
      // Nothing read is ever infinite or NaN, which no writer could give
      // back: the largest finite value of the sign, or 0.
      {"-inf", Object(-largest)},
      {"+Infinity", Object(largest)},
      {"-Inf.5", Object(-largest)},
      {"-nan", Object(0.0)},
      {"+NaN.", Object(0.0)},
      {"1e400", Object(largest)},
      {"-1e400", Object(-largest)},
      {"1e-400", Object(0.0)},
      {"1.5e400", Object(largest)},
      {"5.3e555", Object(largest)},
      {"--5.3e555", Object(-largest)},
      {"1" + std::string(400, '0') + ".5", Object(largest)},
      {"-1" + std::string(400, '0') + ".5", Object(-largest)},
      {"1" + std::string(400, '0'), Object(largest)},
      {"true", Object(true)},
      {"false", Object(false)},
      {"null", Object()},
      {"(a(b)c)", Object::string("a(b)c")},
      {"(a\\)b)", Object::string("a)b")},
      {"(\\101\\102)", Object::string("AB")},
      {"(a\\\r\nb)", Object::string("ab")},
      {"(a\\\nb)", Object::string("ab")},
      {"(a\rb)", Object::string("a\nb")},
      {"(a\r\nb)", Object::string("a\nb")},
      {"(a\nb)", Object::string("a\nb")},
      {"(\\q)", Object::string("q")},
      {"(\\0)", Object::string(std::string_view("\0", 1))},
      {"(\\777)", Object::string("\xFF")},
      {"(\\1011)", Object::string("A1")},
      {"(\\n\\r\\t\\b\\f\\(\\)\\\\)", Object::string("\n\r\t\b\f()\\")},
      {"<41 42>", Object::string("AB", true)},
      {"<414>", Object::string("A@", true)},
      {"<>", Object::string("", true)},
      {"/A#20B", Object::name("A B")},
      {"/A#2", Object::name("A#2")},
      {"/A#zz", Object::name("A#zz")},
      // Escapes on either side of the plain runs' steps of four bytes.
      {"/ABCDEFG#41", Object::name("ABCDEFGA")},
      {"/ABCD#41#42", Object::name("ABCDAB")},
      {"/ABCDEFGHI/J", Object::name("ABCDEFGHI")},
      {"/ABCDEFGH#4", Object::name("ABCDEFGH#4")},
      {"/ ", Object::name("")},
      {"[]", arr({})},
      {"[ \n ]", arr({})},
      {"[1 2 0 R /N]", arr({Object(1), Object(ObjRef{2, 0}), Object::name("N")})},
      {"<</A>>", Object(Dict{{"A", Object()}})},
      {"<</A 1 /A 2>>", Object(Dict{{"A", Object(2)}})},
      {"<</A 1 2 /B 3>>", Object(Dict{{"A", Object(1)}, {"B", Object(3)}})},
      {"<</A /B 1>>", Object(Dict{{"A", Object::name("B")}})},
      {"<</A 1 > /B 2>>", Object(Dict{{"A", Object(1)}, {"B", Object(2)}})},
      {"<</A 1 ) /B 2>>", Object(Dict{{"A", Object(1)}, {"B", Object(2)}})},
      {"<</A 1 [2 <</C 3>>] /B 4>>", Object(Dict{{"A", Object(1)}, {"B", Object(4)}})},
      {"<</A#42 1 /C 2 /AB 3>>", Object(Dict{{"AB", Object(3)}, {"C", Object(2)}})},
      {"<</A [1 <</B 2 /B [3]>>] /A 4>>", Object(Dict{{"A", Object(4)}})},
      {"[0 0 0]", arr({Object(0), Object(0), Object(0)})},
      {"[1 2 3 R 4]", arr({Object(1), Object(ObjRef{2, 3}), Object(4)})},
      {"[1 +2 0 R]", arr({Object(1), Object(ObjRef{2, 0})})},
      {"[1 2 %c\n 0 %d\n R 3 0 5 R]", arr({Object(1), Object(ObjRef{2, 0}), Object(3), Object(ObjRef{0, 5})})},
      {"[-0 0 R]", arr({Object(ObjRef{0, 0})})},
      {"[[1 [2]] [] [[3]]]", arr({arr({Object(1), arr({Object(2)})}), arr({}), arr({arr({Object(3)})})})},
  };
  for (const auto& c : cases) {
    auto got = parse(c.in);
    ASSERT_TRUE(got) << c.in << ": " << got.error().display();
    EXPECT_EQ(got->kind(), c.out.kind()) << c.in;
    EXPECT_EQ(*got, c.out) << c.in;
  }
}

TEST(Parser, ReferenceLookAheadLeavesPosition) {
  Lexer lx(as_bytes("12 0 obj"), 0);
  ASSERT_EQ(*lx.object(), Object(12));
  EXPECT_EQ(lx.pos(), 2u);
  Lexer lx2(as_bytes("-1 0 R"), 0);
  ASSERT_EQ(*lx2.object(), Object(-1));
  EXPECT_EQ(lx2.pos(), 2u);
}

// Objects that fail, with the exact message and offset.
TEST(Parser, Errors) {
  struct Case {
    std::string in;
    std::uint64_t offset;
    std::string message;
  } cases[] = {
      {"5x", 0, "bad number \"5x\""},
      {"-", 0, "bad number \"-\""},
      {" \x01x", 1, "unexpected keyword \"\\u{1}x\""},
      {"True", 0, "unexpected keyword \"True\""},
      {"]", 0, "unexpected byte 0x5d"},
      {"(abc", 4, "unterminated string"},
      {"(abc\\", 5, "unterminated string"},
      {"<4G>", 3, "invalid hex digit"},
      {"<41", 3, "unterminated hex string"},
      {"[1 ) 2]", 3, "unexpected byte 0x29"},
      {"[1 2", 4, "unterminated array"},
      {"<</A 1", 6, "unterminated dictionary"},
      {"<</A )>>", 5, "unexpected byte 0x29"},
      {"  % only a comment", 18, "unexpected end of data"},
      {"", 0, "unexpected end of data"},
  };
  for (const auto& c : cases) {
    auto got = parse(c.in);
    ASSERT_FALSE(got) << c.in;
    EXPECT_EQ(got.error().kind(), CosError::Kind::Syntax);
    EXPECT_EQ(got.error().message(), c.message) << c.in;
    EXPECT_EQ(got.error().offset(), c.offset) << c.in;
  }
}

TEST(Parser, BadNumberThatIsNotUtf8) {
  auto got = parse("5\xff ");
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().message(), "bad number");
  EXPECT_EQ(got.error().offset(), 2u);
}

std::string nested_arrays(int count, std::string_view inner) {
  return std::string(count, '[') + std::string(inner) + std::string(count, ']');
}

TEST(Parser, NestingBound) {
  // 129 arrays: the innermost is at depth 128 and cannot hold its number.
  auto got = parse(nested_arrays(129, "1"));
  ASSERT_TRUE(got) << got.error().display();
  const Object* o = &*got;
  int depth = 0;
  while (!o->as_array()->empty()) {
    o = &o->as_array()->front();
    ++depth;
  }
  EXPECT_EQ(depth, 128);

  // 128 arrays hold their number.
  auto ok = parse(nested_arrays(128, "1"));
  ASSERT_TRUE(ok);

  // A dictionary at depth 128 with a value fails the whole parse.
  auto deep = parse(nested_arrays(128, "<</K 1>>"));
  ASSERT_FALSE(deep);
  EXPECT_EQ(deep.error().message(), "nesting too deep");

  // Deeply nested hostile input stays bounded.
  auto hostile = parse(nested_arrays(100000, ""));
  EXPECT_TRUE(hostile);
}

TEST(Parser, EatKeywordNeedsWholeWord) {
  Lexer a(as_bytes("  endobjx"), 0);
  EXPECT_FALSE(a.eat_keyword("endobj"));
  EXPECT_EQ(a.pos(), 2u);  // the skipping stays done
  Lexer b(as_bytes("endobj/"), 0);
  EXPECT_TRUE(b.eat_keyword("endobj"));
  EXPECT_EQ(b.pos(), 6u);
}

struct Parsed {
  CosResult<Indirect> result;
  std::string data;
};

CosResult<Indirect> indirect(std::string_view text, const LengthResolver& resolver = {}, std::uint64_t offset = 0) {
  return parse_indirect_in(as_bytes(text), nullptr, offset, resolver);
}

std::string stream_data(const CosResult<Indirect>& r) { return std::string(r->object.as_stream()->data.view()); }

TEST(Indirect, Bodies) {
  auto a = indirect("7 0 obj ) endobj");
  ASSERT_TRUE(a);
  EXPECT_EQ(a->num, 7u);
  EXPECT_TRUE(a->object.is_null());

  auto b = indirect("7 0 obj endobj");
  ASSERT_FALSE(b);
  EXPECT_EQ(b.error().message(), "unexpected keyword \"endobj\"");

  auto c = indirect("7 0 obj 5");
  ASSERT_TRUE(c);
  EXPECT_EQ(c->object, Object(5));

  auto d = indirect("7 0 ob 5");
  ASSERT_FALSE(d);
  EXPECT_EQ(d.error().message(), "expected 'obj'");
  EXPECT_EQ(d.error().offset(), 4u);

  auto e = indirect("  x 0 obj 5");
  ASSERT_FALSE(e);
  EXPECT_EQ(e.error().message(), "expected object header");
  EXPECT_EQ(e.error().offset(), 0u);

  auto f = indirect("+9999999999 99999 obj 1");
  ASSERT_TRUE(f);
  EXPECT_EQ(f->num, 4294967295u);
  EXPECT_EQ(f->gen, 65535u);

  auto g = indirect("1 0 obj (x) endobj", {}, 1000);
  ASSERT_FALSE(g);
  EXPECT_EQ(g.error().message(), "expected object header");
}

// Each header reads as its number and generation with the reading past
// "obj", or fails with the message a header's reading gives.
TEST(Indirect, HeadersOfEveryForm) {
  const struct {
    std::string_view text;
    std::uint32_t num;
    std::uint16_t gen;
    std::size_t end;  // where the reading stands after "obj"
    std::string_view error;
  } cases[] = {
      {"12 0 obj 5", 12, 0, 8, ""},
      {"12 0 obj", 12, 0, 8, ""},
      {"%a\n 12\r\n0\tobj<<", 12, 0, 13, ""},
      {"00012 00 obj", 12, 0, 12, ""},
      {"9999999999999999999 70000 obj", 4294967295u, 65535, 29, ""},
      {"12 +0 obj", 12, 0, 9, ""},
      {"12 0 obj5", 0, 0, 0, "expected 'obj'"},
      {"12 0 R", 0, 0, 0, "expected 'obj'"},
      {"12 0obj", 0, 0, 0, "expected object header"},
      {"12x 0 obj", 0, 0, 0, "expected object header"},
      {"-12 0 obj", 0, 0, 0, "expected object header"},
      {"99999999999999999999 0 obj", 0, 0, 0, "expected object header"},
      {"12", 0, 0, 0, "expected object header"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Lexer lx(as_bytes(c.text), 0);
    const auto header = indirect_header(lx);
    if (!c.error.empty()) {
      ASSERT_FALSE(header);
      EXPECT_EQ(header.error().message(), c.error);
      continue;
    }
    ASSERT_TRUE(header) << header.error().display();
    EXPECT_EQ(header->num, c.num);
    EXPECT_EQ(header->gen, c.gen);
    EXPECT_EQ(lx.pos(), c.end);
  }
}

TEST(Indirect, StreamLengthTrustAndSearch) {
  // /Length shorter than the data: the search finds the real end.
  auto a = indirect("1 0 obj <</Length 10>> stream\n0123456789ab\nendstream endobj");
  ASSERT_TRUE(a) << a.error().display();
  EXPECT_EQ(stream_data(a), "0123456789ab");
  EXPECT_EQ(a->object.as_stream()->dict.integer("Length"), 12);

  // A trusted /Length keeps bytes that look like line ends.
  auto b = indirect("1 0 obj <</Length 4>> stream\r\nab\r\n\nendstream");
  ASSERT_TRUE(b);
  EXPECT_EQ(stream_data(b), "ab\r\n");

  // The search drops CR LF before endstream.
  auto c = indirect("1 0 obj <</Length 99>> stream\nab\r\nendstream");
  ASSERT_TRUE(c);
  EXPECT_EQ(stream_data(c), "ab");

  // An indirect /Length that cannot be answered leads to the search.
  auto d = indirect("1 0 obj <</Length 5 0 R>> stream\nabc\nendstream");
  ASSERT_TRUE(d);
  EXPECT_EQ(stream_data(d), "abc");

  // An answered one is used.
  LengthResolver two = [](std::uint32_t n, std::uint16_t) -> std::optional<std::uint64_t> {
    return n == 5 ? std::optional<std::uint64_t>(2) : std::nullopt;
  };
  auto e = indirect("1 0 obj <</Length 5 0 R>> stream\nab endstream", two);
  ASSERT_TRUE(e);
  EXPECT_EQ(stream_data(e), "ab");

  // A data start after a space keeps the space.
  auto f = indirect("1 0 obj <<>> stream ab\nendstream");
  ASSERT_TRUE(f);
  EXPECT_EQ(stream_data(f), " ab");

  // A negative or huge length is not trusted.
  auto g = indirect("1 0 obj <</Length -1>> stream\nab\nendstream");
  ASSERT_TRUE(g);
  EXPECT_EQ(stream_data(g), "ab");

  // Without endstream the object's end ends the data (a misspelt keyword
  // stays in it, as viewers read it).
  auto m = indirect("1 0 obj <</Length 2>> stream\nBT (Potato) Tj ET\nenxstream\nendobj\n2 0 obj 5 endobj");
  ASSERT_TRUE(m) << m.error().display();
  EXPECT_EQ(stream_data(m), "BT (Potato) Tj ET\nenxstream");
  auto h = indirect("1 0 obj <</Length 2>> stream\nabcd");
  ASSERT_FALSE(h);
  EXPECT_EQ(h.error().message(), "stream without endstream");
  EXPECT_EQ(h.error().offset(), 29u);

  // The body ends in ")" and endobj after a non-stream: rescued as Null.
  auto i = indirect("3 0 obj\n)\nendobj\n");
  ASSERT_TRUE(i);
  EXPECT_TRUE(i->object.is_null());
}

TEST(Indirect, StreamViewsSharedBuffer) {
  const std::string text = "1 0 obj <</Length 3>> stream\nabc\nendstream";
  const SharedBuffer buffer = std::make_shared<const ByteStore>(text.begin(), text.end());
  auto r = parse_indirect_in(buffer->span(), &buffer, 0, {});
  ASSERT_TRUE(r);
  const Stream* s = r->object.as_stream();
  EXPECT_EQ(s->data.buffer, buffer);
  EXPECT_EQ(s->data.view(), "abc");
}

// Repeated keys, in dictionaries small and large (escaped or not): each
// keeps the place of its first occurrence and takes the last value, as
// Dict::set does.
TEST(Parser, RepeatedKeysKeepTheirFirstPlace) {
  std::mt19937 rng(7);
  for (int round = 0; round < 200; ++round) {
    const int count = round < 100 ? 1 + round % 12 : 30 + round;
    const int pool = round % 3 == 0 ? count / 2 + 1 : count * 2;
    std::string text = "<<";
    Dict expected;
    for (int i = 0; i < count; ++i) {
      const std::string key = fmt::format("K{}", rng() % pool);
      // Every third key is written with its first letter escaped.
      text += (i % 3 == 0 ? "/#4b" + key.substr(1) : "/" + key) + fmt::format(" {} ", i);
      expected.set(key, Object(i));
    }
    text += ">>";
    auto got = parse(text);
    ASSERT_TRUE(got) << text;
    EXPECT_EQ(got->as_dict()->entries(), expected.entries()) << text;
  }
}

// A container that fails, at any depth, leaves nothing behind for the next.
TEST(Parser, FailedContainersLeaveNothingBehind) {
  const std::string good = "<</A [1 <</B [2 3]>> (s)] /C 4>>";
  const Object expected(
      Dict{{"A", arr({Object(1), Object(Dict{{"B", arr({Object(2), Object(3)})}}), Object::string("s")})},
           {"C", Object(4)}});
  const std::pair<std::string, std::uint64_t> failing[] = {
      {"[1 [2 <</A [3", 13},
      {"<</A [1 2 <</B (x", 17},
      {"[<</A 1>> [2 <</B ) 3>>]]", 18},
      {"<</A [1 [2 [3 <4G>]]]>>", 17},
  };
  for (const auto& [bad, offset] : failing) {
    auto got = parse(bad);
    ASSERT_FALSE(got) << bad;
    EXPECT_EQ(got.error().offset(), offset) << bad;
    auto after = parse(good);
    ASSERT_TRUE(after);
    EXPECT_EQ(*after, expected) << "after " << bad;
  }
}

// An array of more items than the reader keeps on its shared stack is read
// into room of its exact size, and holds what the same items give read in
// short arrays: references, containers, strings and comments, and a number
// the quick skip cannot vouch for, inside it or nested.
TEST(Parser, LongArraysReadAsShortOnesAtTheirSize) {
  const std::string_view pieces[] = {"7", "-2.5", "12 0 R", "[1 (a]) <41>]", "<</A [2]>>", "/N", "%c\n 8", "+1"};
  constexpr std::size_t kItems = 150'000;
  for (const bool nested : {false, true}) {
    for (const std::size_t odd : {std::size_t{0}, std::size_t{7}, std::size_t{100'000}}) {
      std::string text = nested ? "<</K [" : "[";
      Array expected;
      std::string chunk;
      for (std::size_t i = 0; i < kItems; ++i) {
        const std::string_view piece = i == odd ? "+1" : pieces[i % 3 == 0 ? i / 3 % 7 : 0];
        text += piece;
        text += ' ';
        chunk += piece;
        chunk += ' ';
        if (i % 1000 == 999 || i + 1 == kItems) {
          auto part = parse("[" + chunk + "]");
          ASSERT_TRUE(part);
          for (const Object& item : *part->as_array()) expected.push_back(item.clone());
          chunk.clear();
        }
      }
      text += nested ? "]>>" : "]";
      auto got = parse(text);
      ASSERT_TRUE(got) << nested << " " << odd;
      const Array* items = nested ? got->as_dict()->get("K")->as_array() : got->as_array();
      ASSERT_NE(items, nullptr);
      EXPECT_TRUE(*items == expected) << nested << " " << odd;
      // A count the quick skip vouches for sizes the room; an item it cannot
      // count past the point of counting leaves the shared stack's growth.
      if (odd != 100'000) {
        EXPECT_EQ(items->capacity(), items->size()) << nested;
      }
    }
  }
}

// A dictionary read with only some of its entries is the whole reading less
// the others, or nothing when the whole reading gives no dictionary: the
// values passed over unbuilt end where the reader ends them and fail where it
// fails, with the same nesting bound.
bool kept_entry(std::string_view key) { return key != "X"; }

// Object 7 of `data` read whole and with its entries /X left out.
void expect_whole_less_left_out(ByteSpan data, std::string_view label) {
  constexpr std::uint32_t kDepth = 6;
  auto whole = plain_indirect<CosModel>(data, 0, 7, kDepth);
  auto some = plain_indirect_entries<CosModel>(data, 0, 7, kDepth, kept_entry);
  if (whole && whole->as_dict()) {
    Dict expected;
    for (const auto& [key, value] : whole->as_dict()->entries())
      if (kept_entry(key)) expected.set(key, value.clone());
    ASSERT_TRUE(some) << label;
    EXPECT_EQ(*some, Object(std::move(expected))) << label;
  } else {
    EXPECT_FALSE(some) << label;
  }
}

TEST(Parser, EntriesLeftOutAreTheWholeReadingLessThem) {
  const auto check = [&](const std::string& body) {
    const std::string text = "7 0 obj\n" + body + "\nendobj\n";
    expect_whole_less_left_out(as_bytes(text), body);
  };
  const std::string values[] = {
      "1",
      "-0 0 R",
      "12 0 R",
      "4294967296 0 R",
      "123456789 0 R",
      "1234567890 0 R",
      "12 0 obj",
      "1.5",
      "-.5",
      "+1",
      "1.2.3",
      "1e5",
      "1234567890123456",
      "(a\\)b(c)d)",
      "(a\\",
      "(",
      "<41 42>",
      "<4G>",
      "<",
      "/N#41",
      "[1 [2 [3]]]",
      "[[[[[[1]]]]]]",
      "[1 2",
      "<< /A << /B 1 >> >>",
      "<< 3 /A 1 >>",
      "<< /A >>",
      "true",
      "nul",
      "null",
      "%c\n1",
      ")",
      "{",
      "<< /A [(x) <00> /n 1 0 R] %c\n >>",
      // Runs of numbers, each looked ahead of for a reference.
      "0 0 612 792",
      "1 2 3 R",
      "1 2 %c\n R",
      "1 2 R3",
      "1 1234567890123456 R",
      "1 1234567890123456",
      "1 2 1234567890123456 R 3",
      "-1 0 R",
      "1.5 0 R",
      // Names and numbers as a dictionary's values and an array's items, down
      // to the depth the reader takes and past it.
      "[/PDF /Text/ImageB]",
      "<< /A /N /B -1.5 /C 1 0 R /D /N#41 >>",
      "[[[[[/N]]]]]",
      "[[[[[1]]]]]",
      "<< /A << /B << /C << /D /N >> >> >> >>",
      "<< /A << /B << /C << /D -1 >> >> >> >>",
  };
  for (const std::string& value : values) {
    check("<< /A 1 /X " + value + " /B (b) >>");
    check("<< /X " + value + " >>");
    // An array forgives nothing that a dictionary's body passes over.
    check("<< /X [" + value + "] /A 1 >>");
    check("<< /X << /Y [" + value + "] >> >>");
    check("<< /X " + value + " /X 2 /A " + value + " >>");
  }
  // Token soup: every mix of the reader's hard cases.
  const std::string_view pieces[] = {"(",  ")",  "\\",   "[",   "]",    "<<",   ">>",          "<",         ">",
                                     "/X", "/A", "1",    "0",   "R",    "-0",   "1.5",         "%c\n",      " ",
                                     "ab", "+1", "true", "obj", "\r\n", "<4f>", "99999999999", "4294967296"};
  std::mt19937 rng(5);
  for (int round = 0; round < 20000; ++round) {
    std::string body = "<< /X ";
    const int count = 1 + static_cast<int>(rng() % 14);
    for (int i = 0; i < count; ++i) {
      body += pieces[rng() % std::size(pieces)];
      if (rng() % 2) body += ' ';
    }
    body += rng() % 4 ? " /A 1 >>" : " >>";
    check(body);
  }
}

// An object cut short anywhere, the data ending there, reads within its
// bytes (the sanitizer build tells a read past them), and its brief reading
// is still the whole reading less the entries left out.
TEST(Parser, ObjectsCutShortAnywhereAreReadWithinTheirBytes) {
  const std::string text =
      "7 0 obj\n<< /Type /Page /X << /Font << /F1 12 0 R /F#232 -0 0 R >> /ProcSet [/PDF /Text/ImageB] >>"
      " /MediaBox [0 0 612.5 -792] /X (a\\)b(c\\\\)d\\\n) %c)>>\n /H <41 4> /X [1 2 3 R 4 5 0 R]"
      " /X <</Y[<<>>[]]>> /N#41me#2 true /Contents 1234567 0 R /X 1234567 >>\nstream\nxx\nendstream";
  for (std::size_t cut = 0; cut <= text.size(); ++cut) {
    const std::vector<std::uint8_t> bytes(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(cut));
    expect_whole_less_left_out(ByteSpan(bytes), text.substr(0, cut));
  }
}

// Plain decimals, which are read by a shorter road, give what the general
// rules of a float give, down to the sign of zero; integers what from_chars
// gives.
// A dictionary read key by key keeps every value that reads on its own and
// goes on after one that does not, whatever brackets or strings it holds.
TEST(Parser, ReadableEntriesSkipDamagedValues) {
  const struct {
    std::string_view text;
    std::optional<std::string> expected;
  } cases[] = {
      {"1 0 obj << /A 1 /B [0 5 NaN 7] /C 2 >> endobj", "<</A 1/C 2>>"},
      {"1 0 obj << /A <30G1> /B (x) >>", "<</B (x)>>"},
      {"1 0 obj << /A [1 [2 (]) NaN] 3] /B << /C nan /D (>>) >> /E 4 >>", "<</E 4>>"},
      {"1 0 obj << /A NaN /B /N >>", "<</B /N>>"},
      {"1 0 obj << 5 /A 1 >>", "<</A 1>>"},
      {"1 0 obj << /A [1 2", "<<>>"},
      {"1 0 obj << /A", "<<>>"},
      {"1 0 obj [1 2]", std::nullopt},
      {"x 0 obj << /A 1 >>", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto got = readable_entries(as_bytes(c.text), 0);
    EXPECT_EQ(got ? std::optional<std::string>(writer::to_pdf(Object(*got))) : std::nullopt, c.expected) << c.text;
  }
}

TEST(Parser, PlainNumbersReadAsTheGeneralRules) {
  std::mt19937 rng(11);
  auto digits = [&](int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s.push_back(static_cast<char>('0' + rng() % 10));
    return s;
  };
  for (int i = 0; i < 20000; ++i) {
    const std::string sign = rng() % 3 == 0 ? "-" : "";
    const int whole = static_cast<int>(rng() % 18), fraction = static_cast<int>(rng() % 18);
    const bool point = rng() % 4 != 0;
    std::string text = sign + digits(whole) + (point ? "." + digits(fraction) : "");
    if (text == sign || text == sign + ".") continue;
    auto got = parse(text);
    ASSERT_TRUE(got) << text;
    if (point) {
      const auto want = parse_float(text);
      ASSERT_TRUE(want) << text;
      ASSERT_EQ(got->kind(), Object::Kind::Real) << text;
      EXPECT_EQ(std::bit_cast<std::uint64_t>(*got->as_f64()), std::bit_cast<std::uint64_t>(*want)) << text;
    } else if (whole <= 18) {
      std::int64_t want = 0;
      std::from_chars(text.data(), text.data() + text.size(), want);
      EXPECT_EQ(*got, Object(want)) << text;
    }
  }
}

// Numbers longer than the quick reading's digits, at the edges of a double
// and among delimiters, read as the general rules read them: beyond the
// range the largest finite value of the sign, below it zero.
TEST(Parser, LongPlainNumbersAtTheEdges) {
  const std::string zeros(400, '0');
  const std::pair<std::string, double> cases[] = {
      {"0.1000000000000000055511151231257827", 0.1},
      {"-12345678901234567890.5", -12345678901234567890.5},
      {"123456789012345678.", 123456789012345678.0},
      {".12345678901234567890", 0.12345678901234567890},
      {"-.12345678901234567890", -0.12345678901234567890},
      {"400.00000000000011368683772161602973937988", 400.00000000000011368683772161602973937988},
      {"0." + zeros + "1", 0.0},
      {"1" + zeros + ".5", std::numeric_limits<double>::max()},
      {"-1" + zeros + ".", -std::numeric_limits<double>::max()},
      {"-0.0000000000000000", -0.0},
  };
  for (const auto& [text, want] : cases) {
    for (const std::string& around : {text, "[" + text + "/N]"}) {
      auto got = parse(around);
      ASSERT_TRUE(got) << around;
      const Object* number = got->as_array() ? &got->as_array()->front() : &*got;
      ASSERT_EQ(number->kind(), Object::Kind::Real) << around;
      EXPECT_EQ(std::bit_cast<std::uint64_t>(*number->as_f64()), std::bit_cast<std::uint64_t>(want)) << around;
      if (got->as_array()) {
        EXPECT_EQ(got->as_array()->back(), Object::name("N")) << around;
      }
    }
  }
}

// The sizes of the arrays under a key, counted without reading the values,
// and the other entries are those the whole reading gives, or nothing where
// the count cannot vouch for them.
TEST(Parser, StoredItemCountsAreTheWholeReadings) {
  const std::string many = [] {
    std::string s;
    for (int i = 0; i < 70'000; ++i) s += "400.00000000000011368683 -0.5 ";
    return s;
  }();
  const std::pair<std::string, std::optional<std::vector<std::uint64_t>>> cases[] = {
      {"<< /Subtype /Ink /InkList [[1 2 3.5 4] [] [" + many + "]] >>", std::vector<std::uint64_t>{4, 0, 140'000}},
      {"<< /InkList [[1 2] /N (s) [[3] 4]] /F 4 /InkList [[5 6 7]] /F 128 /C [0 0 1] /BS << /W 3 >> >>",
       std::vector<std::uint64_t>{3}},
      {"<< /A [1 2] >>", std::vector<std::uint64_t>{}},
      {"<< /InkList /N /C [1] >>", std::vector<std::uint64_t>{}},
      {"<< /InkList >>", std::vector<std::uint64_t>{}},
      {"<< /In#6bList [[1 2]] >>", std::vector<std::uint64_t>{2}},
      {"<< /InkList [[1 2 R 3]] >>", std::vector<std::uint64_t>{2}},
      // A reference, under the key or among its items, or a value the count
      // cannot read past.
      {"<< /InkList 7 0 R >>", std::nullopt},
      {"<< /InkList [7 0 R] >>", std::nullopt},
      {"<< /InkList [[1 +2]] >>", std::nullopt},
      {"<< /InkList [[1 2] >>", std::nullopt},
      {"<< /Length 0 /InkList [[1 2]] >>\nstream\n\nendstream", std::nullopt},
      {"[[1 2]]", std::nullopt},
  };
  for (const auto& [body, want] : cases) {
    const std::string text = "7 0 obj\n" + body + "\nendobj\n";
    const auto got = stored_item_counts(as_bytes(text), 0, 7, kMaxDepth, "InkList");
    EXPECT_EQ(got ? std::optional(got->sizes) : std::nullopt, want) << body.substr(0, 60);
    if (!got) continue;
    const auto whole = plain_indirect<CosModel>(as_bytes(text), 0, 7, kMaxDepth);
    ASSERT_TRUE(whole && whole->as_dict()) << body.substr(0, 60);
    const Object* list = whole->as_dict()->get("InkList");
    std::vector<std::uint64_t> sizes;
    if (list && list->as_array())
      for (const Object& item : *list->as_array()) sizes.push_back(item.as_array() ? item.as_array()->size() : 0);
    EXPECT_EQ(got->sizes, sizes) << body.substr(0, 60);
    Dict others;
    for (const auto& [k, value] : whole->as_dict()->entries())
      if (k != "InkList") others.set(k, value.clone());
    EXPECT_EQ(got->others, others) << body.substr(0, 60);
  }
}

TEST(FloatSyntax, Prefixes) {
  const std::pair<std::string, std::size_t> cases[] = {
      {"1.5e+3x", 6}, {"1.5e", 3}, {"-.", 0}, {"Infinity", 8}, {"-INF", 4},
      {"nan.", 3},    {"5", 1},    {".5", 2}, {"e5", 0},       {"+", 0},
  };
  for (const auto& [in, len] : cases) EXPECT_EQ(float_prefix_length(in), len) << in;
}

}  // namespace
}  // namespace tavrel::cos::parser
