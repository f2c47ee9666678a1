/*
 * Checks what parse reads from short texts: operators, operands, byte ranges and the count of what
 * was skipped. Operations are reduced to a brief form, so that a table of inputs can be compared
 * in one loop. Further tests cover inline images, whose data end only at a properly separated EI,
 * and damaged input, where reading must go on or give up without taking quadratic time. The last
 * one checks how an operation hands out its operands as numbers.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "content/op.h"

namespace tavrel::content {
namespace {

using cos::Object;

std::string text(const cos::Buffer& b) { return std::string(b.begin(), b.end()); }

// An operation as the tests describe it: operator, operand count, range.
struct Brief {
  std::string op;
  std::size_t operands;
  // The range starts at the first operand, or at the operator if there is none, and its end is one
  // past the last byte.
  std::size_t start, end;
  friend bool operator==(const Brief&, const Brief&) = default;
};

std::vector<Brief> briefs(const Parsed& p) {
  std::vector<Brief> out;
  for (const Op& op : p.ops) out.push_back({op.operator_name, op.operands.size(), op.range.start, op.range.end});
  return out;
}

// GoogleTest finds this function through the argument's namespace, so a failed comparison prints
// an operation as "cm/6@2-16" and not as raw bytes.
void PrintTo(const Brief& b, std::ostream* os) { *os << b.op << "/" << b.operands << "@" << b.start << "-" << b.end; }

TEST(Parse, OperationsRangesAndSkips) {
  struct Case {
    std::string in;
    std::vector<Brief> ops;
    // This counts skipped bytes plus operands left without an operator: "1 2 3" gives 3, one for
    // each operand, while "(abc q" gives 6, one for each byte from the open parenthesis.
    std::uint64_t skipped;
  } cases[] = {
      {"", {}, 0},
      {"  % only a comment", {}, 0},
      {"1 2 3", {}, 3},
      {") q", {{"q", 0, 2, 3}}, 1},
      {"(abc q", {}, 6},
      {"[1 2] 0 d", {{"d", 2, 0, 9}}, 0},
      {"/F1 12 Tf % size\n", {{"Tf", 2, 0, 9}}, 0},
      {"q 1 0 0 1 5 6 cm Q", {{"q", 0, 0, 1}, {"cm", 6, 2, 16}, {"Q", 0, 17, 18}}, 0},
      // Comments and skipped bytes between operands belong to the operation.
      {"1 %c\n 2 ] 3 re", {{"re", 3, 0, 14}}, 1},
      {"null true false x", {{"x", 3, 0, 17}}, 0},
      {"} { > ] q", {{"q", 0, 8, 9}}, 4},
      // A failed array is skipped one byte, its insides then read again.
      {"[1 x] TJ", {{"x", 1, 1, 4}, {"TJ", 0, 6, 8}}, 2},
      {"<4G> Tj", {{"G", 0, 2, 3}, {"Tj", 0, 5, 7}}, 3},
      {"<< /A 1 >> BDC", {{"BDC", 1, 0, 14}}, 0},
      {"1 0 R x", {{"x", 1, 0, 7}}, 0},
      {"q\n1 2", {{"q", 0, 0, 1}}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    const Parsed p = parse(c.in);
    EXPECT_EQ(briefs(p), c.ops);
    EXPECT_EQ(p.skipped, c.skipped);
  }
}

TEST(Parse, OperandsKeepTheirValues) {
  const Parsed p = parse("/F1 12.5 Tf [(a) -20 <4142>] TJ");
  ASSERT_EQ(p.ops.size(), 2u);
  EXPECT_EQ(p.ops[0].operands, (std::vector<Object>{Object::name("F1"), Object(12.5)}));
  // The flag marks a string read from hexadecimal form, in which 41 and 42 are the bytes of "AB".
  const Object tj(cos::Array{Object::string("a"), Object(-20), Object::string("AB", true)});
  EXPECT_EQ(p.ops[1].operands, std::vector<Object>{tj});
  EXPECT_FALSE(p.ops[1].inline_image);
}

TEST(Parse, UnterminatedStringSwallowsTheRest) {
  const std::string in = "BT (never closed) Tj ET q (open Tj Q ET";
  const Parsed p = parse(in);
  // The first string does close, whatever its words say, so BT, Tj, ET and q are read; the second
  // leaves only its own bytes to be skipped.
  ASSERT_EQ(p.ops.size(), 4u);
  EXPECT_EQ(p.ops[3].operator_name, "q");
  EXPECT_EQ(p.skipped, in.size() - in.find("(open"));
}

TEST(Parse, InlineImages) {
  // Without a closing EI the image runs to the end of the text. In "BI /W 1 ID" nothing follows
  // ID, so the data start, one byte further on, is held to the length, 10. In "BI ID EI Q" the EI
  // stands right at the data start, offset 6, and gives empty data ending at 8.
  struct Case {
    std::string in;
    std::string data;
    std::size_t image_end;  // range end of the BI operation
    std::vector<std::string> after;
  } cases[] = {
      {"BI /W 2 /H 1 /BPC 8 /CS /G ID \x01\x02\nEI Q", "\x01\x02", 35, {"Q"}},
      // EI inside the data without white space before it stays data.
      {"BI /W 4 ID aEIb\nEI Q", "aEIb", 18, {"Q"}},
      // EI followed by a regular byte stays data too.
      {"BI ID x EIx EI\n", "x EIx", 14, {}},
      {"BI ID EI Q", "", 8, {"Q"}},
      {"BI /W 1 ID abc", "abc", 14, {}},
      {"BI /W 1 ID", "", 10, {}},
      {"BI /W 1 ID ", "", 11, {}},
      // EI at the very end of the bytes ends the image.
      {"BI ID xy EI", "xy", 11, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    const Parsed p = parse(c.in);
    ASSERT_EQ(p.ops.size(), 1 + c.after.size());
    const Op& bi = p.ops[0];
    EXPECT_EQ(bi.operator_name, "BI");
    EXPECT_TRUE(bi.operands.empty());
    ASSERT_TRUE(bi.inline_image);
    EXPECT_EQ(text(bi.inline_image->data), c.data);
    EXPECT_EQ(bi.range, (Range{0, c.image_end}));
    for (std::size_t i = 0; i < c.after.size(); ++i) EXPECT_EQ(p.ops[i + 1].operator_name, c.after[i]);
    EXPECT_EQ(p.skipped, 0u);
  }
}

TEST(Parse, InlineImageDictionary) {
  const Parsed p = parse("BI /W 2 /H 1 /W 3 /D [1 0] ID ab EI");
  ASSERT_EQ(p.ops.size(), 1u);
  // A repeated key keeps its last value, so W is 3.
  const cos::Dict expected{{"W", Object(3)}, {"H", Object(1)}, {"D", Object(cos::Array{Object(1), Object(0)})}};
  EXPECT_EQ(p.ops[0].inline_image->dict, expected);
}

TEST(Parse, BrokenInlineImageDictionaryTakesTheRest) {
  // The three texts fail in different places: a number where a key must stand, a bracket where a
  // value must stand, and the end of the text before a value.
  for (std::string in : {"BI /W 2 5 ID ab EI Q", "BI /W ] ID ab EI Q", "BI /W"}) {
    SCOPED_TRACE(in);
    const Parsed p = parse(in);
    ASSERT_EQ(p.ops.size(), 1u);
    EXPECT_EQ(p.ops[0].range, (Range{0, in.size()}));
    EXPECT_TRUE(p.ops[0].inline_image->data.empty());
  }
}

TEST(Parse, OperandsBeforeAnInlineImageAreDroppedUncounted) {
  const Parsed p = parse("q 1 2 BI /W 1 ID x EI Q");
  ASSERT_EQ(p.ops.size(), 3u);
  // The range still begins at the first dropped operand, offset 2, so replacing the operation by
  // its range removes those operands as well.
  EXPECT_EQ(p.ops[1].range, (Range{2, 21}));
  EXPECT_TRUE(p.ops[1].operands.empty());
  EXPECT_EQ(p.skipped, 0u);
}

TEST(Parse, OpenersThatNeverCloseStayLinear) {
  // Each failed object is read again from its next byte; these would take
  // quadratic time without the bound on reading again.
  for (char opener : {'[', '<'}) {
    const std::string in(30'000, opener);
    const Parsed p = parse(in);
    EXPECT_TRUE(p.ops.empty());
    // Bytes skipped one at a time and the rest given up at once add up to the length, whichever
    // way the reading ends, because no byte is counted twice.
    EXPECT_EQ(p.skipped, in.size());
  }
  // Damage well within the bound is still read byte by byte.
  const Parsed p = parse("[[[ 1 2 re");
  ASSERT_EQ(p.ops.size(), 1u);
  EXPECT_EQ(p.ops[0].operands.size(), 2u);
  // Each bracket fails and is skipped alone; the numbers are then read as operands of re and are
  // not counted.
  EXPECT_EQ(p.skipped, 3u);
}

TEST(Op, Nums) {
  std::vector<Object> seven;
  for (int i = 0; i < 7; ++i) seven.emplace_back(i);
  const Op op("cm", seven);
  // The operands are 0 to 6 and the last six are taken, so the surplus 0 at the front is ignored.
  EXPECT_EQ(op.nums<6>(), (std::array<double, 6>{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(Op("re", {Object(1.5), Object(2), Object(3), Object(4)}).nums<4>(), (std::array<double, 4>{1.5, 2, 3, 4}));
  EXPECT_FALSE(Op("re", {Object(1), Object(2), Object(3)}).nums<4>());
  EXPECT_FALSE(Op("re", {Object(1), Object::name("x"), Object(3), Object(4)}).nums<4>());
  // The name stands before the last four operands, so it does not matter; in the case above it is
  // among them.
  EXPECT_TRUE(Op("re", {Object::name("x"), Object(1), Object(2), Object(3), Object(4)}).nums<4>());
  EXPECT_EQ(op.range, (Range{0, 0}));
  EXPECT_FALSE(op.inline_image);
}

}  // namespace
}  // namespace tavrel::content
