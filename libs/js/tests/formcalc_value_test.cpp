/*
 * Checks the values beneath the language: operators, conversions, reading form nodes, the cost of
 * a run, and the texts of numbers in both directions. Most tests call Interp or the free number
 * functions directly, so they see a value's type, which an outcome text would hide; the expression
 * table runs whole scripts to cover grouping and nesting as well. Interp counts charges over its
 * lifetime, so the tests of the cap and the deadline take a new Fixture for each case.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "formcalc_interp.h"
#include "formcalc_show.h"

namespace tavrel::js::formcalc {
namespace {

using testing::ran;
using testing::repeat;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// An interpreter over a form of one subform.
struct Fixture {
  // Must stay above the interpreter: members are initialised in the order of their declaration,
  // and the interpreter is built from this host.
  xfa::XHost host{xfa::XfaNode{}, "", xfa::XfaDocFacts{}};
  // Without a deadline (nullopt), so a test that wants one sets it on the interpreter afterwards.
  Interp in{host, xfa::XfaEvent{}, std::nullopt, 1'000'000, 128};
};

// Names the type along with the value: the number 1 gives "1" but the text "1" gives "text 1", and
// null stays apart from an empty text. An operator that returns the wrong type therefore fails its
// row.
std::string shown(const Fallible<Val>& v, const Interp& in) {
  if (!v) return "error: " + v.error();
  if (std::holds_alternative<Val::Null>(v->v)) return "null";
  if (std::holds_alternative<double>(v->v)) return in.to_str(*v);
  return "text " + in.to_str(*v);
}

TEST(FormCalcValues, Operators) {
  Fixture f;
  struct Case {
    const char* op;
    Val left;
    Val right;
    const char* result;
  };
  // Arithmetic reads null as 0 and takes the number a text begins with: "2x" * 3 is 6. Comparison
  // is stricter: two texts compare as numbers only if both are numeric throughout, so "10" < "9"
  // is false but "10x" < "9" is true, by characters. Texts are ordered by unsigned bytes, which
  // puts "é" (first byte C3) after "z" (7A). Null equals null but not an empty text or an empty
  // list, though null + an empty list is null.
  const Case cases[] = {
      {"+", 1.0, Val{}, "1"},
      {"+", Val{}, Val{}, "null"},
      {"*", Val{}, 5.0, "0"},
      {"-", "3", "1", "2"},
      {"*", "2x", 3.0, "6"},
      {"+", Val::List{}, Val{}, "null"},
      {"/", 5.0, 0.0, "error: division by zero"},
      // Only two nulls make null: null / 0 divides by zero.
      {"/", Val{}, 0.0, "error: division by zero"},
      {"/", Val{}, Val{}, "null"},
      {"/", 1.0, kNaN, "NaN"},
      {"/", 1.0, 3.0, "0.333333333333"},
      {"==", Val{}, Val{}, "1"},
      {"==", Val{}, "", "0"},
      {"<>", Val{}, "", "1"},
      {"==", "", Val{}, "0"},
      {"<", Val{}, 1.0, "0"},
      {">=", Val{}, 1.0, "0"},
      {"<=", Val{}, Val{}, "1"},
      {"==", Val::List{}, Val{}, "0"},
      {"==", "10", 10.0, "1"},
      {"==", " 10 ", 10.0, "1"},
      {"==", 10.0, "\t10\n", "1"},
      {"==", "1e3", 1000.0, "1"},
      {"==", "abc", 0.0, "0"},
      {">", "abc", 0.0, "1"},
      {"<", 5.0, "abc", "1"},
      {"==", "inf", kInf, "0"},
      {"<", "abc", "abd", "1"},
      {"<", "ab", "abc", "1"},
      {"<", "10", "9", "0"},
      {"==", "1", " 01 ", "1"},
      {"<", "10x", "9", "1"},
      {"<", "\xC3\xA9", "z", "0"},
      {"==", "inf", "inf", "1"},
      {"==", kNaN, kNaN, "0"},
      {"<>", kNaN, kNaN, "1"},
      {"<=", kNaN, 1.0, "0"},
      {"<", 1.0, 2.0, "1"},
      {">", 1.0, 2.0, "0"},
      {">=", 2.0, 2.0, "1"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(shown(f.in.binary(c.op, c.left, c.right), f.in), c.result)
        << f.in.to_str(c.left) << " " << c.op << " " << f.in.to_str(c.right);
  }
}

TEST(FormCalcValues, Conversions) {
  Fixture f;
  // A list stands for its first item in both conversions, so the "x" behind it plays no part.
  const Val list = Val::List{{Val{"7"}, Val{"x"}}};
  EXPECT_EQ(f.in.to_num(Val{"12abc"}), 12);
  EXPECT_EQ(f.in.to_num(Val{"abc"}), 0);
  EXPECT_EQ(f.in.to_num(Val{}), 0);
  EXPECT_EQ(f.in.to_num(Val::List{}), 0);
  EXPECT_EQ(f.in.to_num(list), 7);
  EXPECT_EQ(f.in.to_num(Val::Host{}), 0);

  EXPECT_EQ(f.in.to_str(list), "7");
  EXPECT_EQ(f.in.to_str(Val::List{}), "");
  EXPECT_EQ(f.in.to_str(Val{}), "");
  // Negative zero loses its sign, or a script could show "-0".
  EXPECT_EQ(f.in.to_str(Val{-0.0}), "0");
  const std::pair<Val, const char*> names[] = {{Val::Host{}, "host"},
                                               {Val::Layout{}, "layout"},
                                               {Val::Event{}, "event"},
                                               {Val::Xfa{}, "xfa"},
                                               {Val::InstanceManager{"row", 1}, "instanceManager"},
                                               {Val::Unsupported{}, ""}};
  for (const auto& [v, name] : names) EXPECT_EQ(f.in.to_str(v), name);

  // Truth goes by the number: "0.0" reads as 0, "abc" has none and counts as 0, and NaN is false
  // although it is not 0.
  for (const Val& v : {Val{"0.0"}, Val{"abc"}, Val{""}, Val{}, Val{0.0}, Val{kNaN}, Val{Val::List{}}})
    EXPECT_FALSE(f.in.truthy(v)) << f.in.to_str(v);
  // "2x" is true through its leading 2. A list is true as soon as it has an item, even a null one,
  // and an unsupported value is true although its text is empty.
  for (const Val& v : {Val{"1e3"}, Val{"2x"}, Val{" 2 "}, Val{-1.0}, Val{Val::List{{Val{}}}}, Val{Val::Host{}},
                       Val{Val::Unsupported{}}})
    EXPECT_TRUE(f.in.truthy(v)) << f.in.to_str(v);

  // An empty list counts as null; a list that holds one null does not.
  EXPECT_TRUE(f.in.is_null(Val{}));
  EXPECT_TRUE(f.in.is_null(Val::List{}));
  EXPECT_FALSE(f.in.is_null(Val{""}));
  EXPECT_FALSE(f.in.is_null(Val::List{{Val{}}}));
}

TEST(FormCalcValues, NodesReadAsTheirValues) {
  xfa::XfaNode root;
  root.name = "form1";
  // The same "007" comes once as a numeric field and once as a text field. The five fields get the
  // node numbers 2 to 6 in this order.
  for (auto [value, numeric] : {std::pair{"007", true}, {"007", false}, {"", true}, {"abc", true}, {"x", true}}) {
    xfa::XfaNode field;
    field.kind = 2;
    field.value = value;
    field.numeric = numeric;
    root.children.push_back(field);
  }
  xfa::XHost host(root, "", {});
  // The mark is set on the node in place, so the numbers of the others do not shift.
  host.nodes[6].removed = true;
  Interp in{host, xfa::XfaEvent{}, std::nullopt, 0, 8};
  // A numeric field gives a number when its text is one, null when it is empty (node 4), and
  // otherwise its text unchanged (node 5). A text field keeps its leading zeros.
  EXPECT_EQ(in.deref(Val::Node{2}), Val{7.0});
  EXPECT_EQ(in.deref(Val::Node{3}), Val{"007"});
  EXPECT_EQ(in.deref(Val::Node{4}), Val{});
  EXPECT_EQ(in.deref(Val::Node{5}), Val{"abc"});
  EXPECT_EQ(in.deref(Val::Node{6}), Val{});   // removed
  EXPECT_EQ(in.deref(Val::Node{99}), Val{});  // out of the tree
  // Items are read one by one, and those that are not nodes stay as they are.
  EXPECT_EQ(in.deref(Val::List{{Val::Node{2}, Val{"a"}}}), (Val::List{{Val{7.0}, Val{"a"}}}));
  EXPECT_TRUE(in.is_null(Val::Node{4}));
  EXPECT_TRUE(in.is_null(Val::Node{6}));
  EXPECT_EQ(in.to_num(Val::Node{3}), 7);
  // Both equal the number: one as a number, the other as a numeric text.
  EXPECT_EQ(in.binary("==", Val::Node{2}, 7.0), Val{1.0});
  EXPECT_EQ(in.binary("==", Val::Node{3}, 7.0), Val{1.0});
  EXPECT_EQ(in.binary("==", Val::Node{4}, Val{}), Val{1.0});
  // The empty numeric field reads as null before the comparison, so it does not equal an empty
  // text.
  EXPECT_EQ(in.binary("==", Val::Node{4}, ""), Val{0.0});
}

TEST(FormCalcValues, Cost) {
  Fixture f;
  // Cost comes in units of 256 bytes, rounded down: 255 bytes are free, 512 cost 2.
  EXPECT_EQ(f.in.cost(Val{std::string(255, 'x')}), 0u);
  EXPECT_EQ(f.in.cost(Val{std::string(512, 'x')}), 2u);
  EXPECT_EQ(f.in.cost(Val{1e300}), 0u);
  // 16 for each element, nested lists included.
  Val::List inner{std::vector<Val>(8, Val{std::string(16, 'x')})};
  // Each of the 16 inner items counts 16 for itself and 16 for its text, the two inner lists 16
  // each: 32 + 512 = 544, and 544 / 256 gives 2. The sum is divided once at the end; a text of 16
  // bytes alone would round to 0.
  EXPECT_EQ(f.in.cost(Val::List{{inner, inner}}), (2 * 16 + 2 * 8 * (16 + 16)) / 256u);
}

TEST(FormCalcValues, ChargeCapAndDeadline) {
  Fixture f;
  // The cap itself may be reached; the next unit is the first to fail.
  EXPECT_TRUE(f.in.charge(kMaxCost));
  auto over = f.in.charge(1);
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error(), "the script ran too long");
  // A sum that wrapped around would land back at or under the cap and pass.
  EXPECT_FALSE(f.in.charge(std::numeric_limits<std::uint64_t>::max()));  // saturates, still over

  Fixture late;
  // Already past, so the charge fails as soon as the clock is read. That happens when the total
  // enters a new block of 256: not at 255, but at 256.
  late.in.deadline = Interp::Clock::now() - std::chrono::seconds(1);
  EXPECT_TRUE(late.in.charge(255));  // still in the first block of 256
  auto crossed = late.in.charge(1);
  ASSERT_FALSE(crossed);
  EXPECT_EQ(crossed.error(), "the script ran too long");

  Fixture jump;
  jump.in.deadline = Interp::Clock::now() - std::chrono::seconds(1);
  // One large charge goes from 0 to 1000, over 256, 512 and 768 without stopping at any of them,
  // and must still notice that it crossed a block.
  EXPECT_FALSE(jump.in.charge(1000));

  Fixture early;
  early.in.deadline = Interp::Clock::now() + std::chrono::hours(1);
  EXPECT_TRUE(early.in.charge(100'000));

  // Single-unit steps: the 5,000,001st stops even without a deadline.
  Fixture steps;
  std::uint64_t ok = 0;
  while (steps.in.charge(1)) ++ok;
  EXPECT_EQ(ok, kMaxCost);
}

TEST(FormCalcValues, Expressions) {
  struct Case {
    std::string source;
    std::uint64_t nesting;
    std::string outcome;
  };
  // In 1 | x and 0 & x the name x is unknown, so these rows fail if the right side is evaluated. 1
  // + 1 == 2 < 3 groups as (2 == 2) < 3, which is 1; the other grouping, 2 == (2 < 3), would be 0.
  // At nesting 8, six negations around b just fit, which the later error about the name a proves,
  // and the seventh is too deep.
  const Case cases[] = {
      {"1 + null", 128, "=1 true"},
      {"null + null", 128, "= none"},
      {"-null", 128, "= none"},
      {"not null", 128, "=1 true"},
      {"-\"\"", 128, "=0 false"},
      {"--2", 128, "=2 true"},
      {"not \"abc\"", 128, "=1 true"},
      {"1 | x", 128, "=1 true"},
      {"0 & x", 128, "=0 false"},
      {"0 | \"2x\"", 128, "=1 true"},
      {"1 & 0 | 3", 128, "=1 true"},
      {"2 * 3 + 4 / 8 - 1", 128, "=5.5 true"},
      {"5 / 0", 128, "error: division by zero"},
      {"0.1 + 0.2", 128, "=0.3 true"},
      {"1 + 1 == 2 < 3", 128, "=1 true"},
      {"\"a\"", 128, "=a false"},
      {"nan", 128, "=NaN false"},
      {"-infinity", 128, "=-Infinity true"},
      // A chain needs one level, whatever its length; nesting needs one each.
      {"1" + repeat(" + 1", 500), 8, "=501 true"},
      {"var b = 1 a = -(-(-(-(-(-b)))))", 8, "error: unknown name a"},
      {"a = -(-(-(-(-(-(-b))))))", 8, "error: the script is nested too deeply"},
      {"-(-(-(-(-(-1)))))", 8, "=1 true"},
  };
  for (const Case& c : cases) EXPECT_EQ(ran(c.source, 1'000'000, c.nesting), c.outcome) << c.source;
}

TEST(FormCalcValues, NumberTexts) {
  // Numbers are written with up to 12 decimals and no trailing zeros: 2/3 rounds up to end in 7,
  // 1e-12 is just visible, and -1e-13 rounds to zero and drops its sign.
  const std::pair<double, const char*> texts[] = {
      {3, "3"},
      {-2.5, "-2.5"},
      {1e15, "1000000000000000"},
      {-1e15, "-1000000000000000"},
      {999999999999999, "999999999999999"},
      {0.1 + 0.2, "0.3"},
      {-0.0, "0"},
      {1.0 / 3, "0.333333333333"},
      {2.0 / 3, "0.666666666667"},
      {1e20, "100000000000000000000"},
      {-1e-13, "0"},
      {1e-12, "0.000000000001"},
      {123.456, "123.456"},
      {kNaN, "NaN"},
      {kInf, "Infinity"},
      {-kInf, "-Infinity"},
  };
  for (const auto& [x, text] : texts) EXPECT_EQ(num_text(x), text) << text;
  // Large numbers are written out in full without an exponent, so the biggest double takes 309
  // digits.
  EXPECT_EQ(num_text(std::numeric_limits<double>::max()).size(), 309u);

  struct Parse {
    const char* text;
    std::optional<double> number;
  };
  // The longest number at the start counts, after spaces, including Unicode ones, are skipped.
  // "1e5e3" stops after 1e5, and "1e" gives 1 because an exponent without digits is left off. No
  // number is not the same as 0: "abc" gives nothing, and so does "1e400", which is too large for
  // a double.
  const Parse parses[] = {
      {" 7 ", 7},
      {"1.2.3", 1.2},
      {"1e5e3", 100000},
      {".5", 0.5},
      {"e5", std::nullopt},
      {"12abc", 12},
      {"1e5x", 100000},
      {"1e", 1},
      {"1e+", 1},
      {"-.5", -0.5},
      {"+3", 3},
      {"5.", 5},
      {"1.e2", 100},
      {"E5", std::nullopt},
      {"abc", std::nullopt},
      {"+", std::nullopt},
      {"", std::nullopt},
      {"- 5", std::nullopt},
      {".", std::nullopt},
      {"1e400", std::nullopt},
      {"\u00a01\u2003", 1},
      {"inf", std::nullopt},
  };
  for (const Parse& p : parses) EXPECT_EQ(parse_num(p.text), p.number) << p.text;

  for (const char* numeric : {"1", " -1.5e3 ", ".5", "5."}) EXPECT_TRUE(is_numeric_text(numeric)) << numeric;
  // Here the whole text must be a number: "1x" fails although parse_num takes 1 from it.
  // Comparisons rest on this difference.
  for (const char* other : {"", "1x", "inf", "NaN", "1e400", "1 2", "."}) EXPECT_FALSE(is_numeric_text(other)) << other;
}

}  // namespace
}  // namespace tavrel::js::formcalc
