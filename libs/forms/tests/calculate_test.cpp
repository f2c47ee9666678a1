/*
 * Checks range validation and calculated values as a form would see them, with strings going in
 * and strings coming out. Field values come from a lookup callback, here backed by a map, so no
 * document is needed. Simple operations run over lists of names, while notation expressions are
 * split into tokens and evaluated by recursive functions that share a position. Input that cannot
 * be evaluated gives nullopt, which is distinct from the result "0".
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "forms/af_calculate.h"

namespace tavrel::forms::af {
namespace {

// A form's values by full name; a name also gives the values of the fields
// beneath it, in name order.
Lookup lookup_in(std::map<std::string, std::string> values) {
  // The map is moved into the closure, so the lookup owns its values and can outlive this call.
  return [values = std::move(values)](std::string_view name) {
    std::vector<std::string> found;
    for (const auto& [full, value] : values) {
      // The character after the prefix must be a dot: "G" finds "G.1" and "G.2" but not
      // "Group.Price1".
      if (full == name || (full.starts_with(name) && full.size() > name.size() && full[name.size()] == '.')) {
        found.push_back(value);
      }
    }
    return found;
  };
}

// Both bounds are inclusive and either may be absent. Text that is not a number passes, as does a
// blank. "(5)" is refused for 0 to 100 because parentheses mark a negative amount.
TEST(Validation, RangeMessages) {
  const std::string both = "Invalid value: must be greater than or equal to 0 and less than or equal to 100.";
  struct Case {
    std::optional<Validate> validate;
    std::string value;
    std::optional<std::string> message;
  } cases[] = {
      {Validate{0, 100}, "50", {}},
      {Validate{0, 100}, "0", {}},
      {Validate{0, 100}, "100", {}},
      {Validate{0, 100}, "abc", {}},
      {Validate{0, 100}, " ", {}},
      {Validate{0, 100}, "-1", both},
      {Validate{0, 100}, "100.5", both},
      {Validate{0, 100}, "(5)", both},
      {Validate{2.5, std::nullopt}, "2", "Invalid value: must be greater than or equal to 2.5."},
      {Validate{2.5, std::nullopt}, "1e9", {}},
      {Validate{std::nullopt, 10}, "11", "Invalid value: must be less than or equal to 10."},
      {Validate{}, "-1e300", {}},
      {std::nullopt, "5", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(validate(c.validate, c.value), c.message) << c.value;
}

TEST(Calculation, SimpleOperations) {
  const auto form = lookup_in({{"A", "1,000"},
                               {"B", ""},
                               {"C", "x"},
                               {"One", "1"},
                               {"Two", "2"},
                               {"G.1", "2"},
                               {"G.2", "3"},
                               {"Neg", "-4"},
                               {"Big", "1e308"}});
  const auto run = [&](Operation op, std::vector<std::string> names) {
    return calculate(Calculate{Calculate::Simple{std::move(names), op}}, form);
  };
  EXPECT_EQ(run(Operation::Sum, {"A", "B"}), "1000");
  // Text counts as 0 but still adds to the divisor: (1 + 2 + 0) / 3 is 1.
  EXPECT_EQ(run(Operation::Average, {"One", "Two", "C"}), "1");
  EXPECT_EQ(run(Operation::Average, {}), "0");
  EXPECT_EQ(run(Operation::Product, {}), "1");
  // A group name contributes each of its values, so this is 2 * 3 * -4.
  EXPECT_EQ(run(Operation::Product, {"G", "Neg"}), "-24");
  EXPECT_EQ(run(Operation::Min, {}), "0");
  EXPECT_EQ(run(Operation::Max, {}), "0");
  EXPECT_EQ(run(Operation::Sum, {}), "0");
  EXPECT_EQ(run(Operation::Sum, {"G"}), "5");
  EXPECT_EQ(run(Operation::Min, {"One", "Neg", "Missing"}), "-4");
  // The blank B takes part as 0, which is greater than -4.
  EXPECT_EQ(run(Operation::Max, {"Neg", "B"}), "0");
  // Overflow gives "0", not a non-number.
  EXPECT_EQ(run(Operation::Sum, {"Big", "Big"}), "0");
}

TEST(Calculation, Notation) {
  const auto form = lookup_in({{"A", "1.5"},
                               {"B", "2"},
                               {"Zero", "0"},
                               {"Unit Price", "3"},
                               {"G.1", "2"},
                               {"G.2", "3"},
                               {"Group.Price1", "4"},
                               {"Text", "x"},
                               {"a-b", "6"},
                               {"\\", "8"},
                               {"P", "0.1"},
                               {"Q", "0.2"}});
  // A group name gives only its first value here, so G * 1 is 2 and not 5. A backslash escapes a
  // space or operator inside a name, and a plus sign cannot stand before an operand as a minus
  // can. Division by zero and malformed input give nullopt, while missing or non-numeric fields
  // count as 0.
  struct Case {
    std::string expression;
    std::optional<std::string> value;
  } cases[] = {
      {"(A + B) * 2", "7"},
      {"A + B * 2", "5.5"},
      {"10 - 4 - 3", "3"},
      {"8 / 2 / 2", "2"},
      {"A / Zero", {}},
      {"Zero / Zero", {}},
      {"A B", {}},
      {"Unit\\ Price * 2", "6"},
      {"Unit Price * 2", {}},
      {"a\\-b", "6"},
      {"\\\\ + 1", "9"},
      {"\\", "8"},
      {"-A", "-1.5"},
      {"--A", "1.5"},
      {"+A", {}},
      {"1.2.3 + A", {}},
      {". + 1", {}},
      {"G * 1", "2"},
      {"Group.Price1 + .5", "4.5"},
      {"Missing + Text + 1", "1"},
      {"", {}},
      {"A +", {}},
      {"(A", {}},
      {"A)", {}},
      {"P + Q", "0.30000000000000004"},
      {"1000000000000000", "1000000000000000"},
      {"2 * 1.25", "2.5"},
      {"-0 * 1", "0"},
      {"A\u3000*\u00A0B", "3"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(calculate(Calculate{Calculate::Notation{c.expression}}, form), c.value) << c.expression;
  }
  // A default Calculate holds no calculation, so there is no value to set.
  EXPECT_EQ(calculate(Calculate{}, form), std::nullopt);
}

// Parentheses and minus signs both use up nesting depth, with 64 levels accepted and 65 refused.
// The run of 100000 must return early instead of exhausting the stack.
TEST(Calculation, NestingLimit) {
  const auto form = lookup_in({});
  const auto run = [&](const std::string& expression) {
    return calculate(Calculate{Calculate::Notation{expression}}, form);
  };
  EXPECT_EQ(run(std::string(64, '(') + "1" + std::string(64, ')')), "1");
  EXPECT_EQ(run(std::string(65, '(') + "1" + std::string(65, ')')), std::nullopt);
  EXPECT_EQ(run(std::string(64, '-') + "1"), "1");
  EXPECT_EQ(run(std::string(65, '-') + "1"), std::nullopt);
  EXPECT_EQ(run(std::string(100000, '(')), std::nullopt);
}

TEST(Calculation, ExpressionLeavesTrailingTokens) {
  using namespace eval_notation;
  // The tokens read 2 * (1 - 4) followed by two that do not belong to the expression.
  const std::vector<T> tokens = {Num{2}, Op{'*'}, Op{'('}, Num{1}, Op{'-'}, Num{4}, Op{')'}, Op{')'}, Num{9}};
  std::size_t pos = 0;
  EXPECT_EQ(expr(tokens, pos, 0), -6);
  // Seven tokens are used and pos stops at the surplus parenthesis. Trailing tokens are no error
  // at this level, so a caller has to compare pos with the token count itself.
  EXPECT_EQ(pos, 7u);
  pos = 0;
  EXPECT_EQ(factor(tokens, pos, 0), 2);
  EXPECT_EQ(pos, 1u);
  pos = 0;
  // A depth beyond 64 is refused even though the next token is a plain number.
  EXPECT_EQ(factor(tokens, pos, 65), std::nullopt);
}

}  // namespace
}  // namespace tavrel::forms::af
