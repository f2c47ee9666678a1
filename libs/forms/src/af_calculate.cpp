// Range validation, and the calculations done without a script engine.
#include <fmt/format.h>

#include <cmath>
#include <limits>

#include "forms/af_calculate.h"
#include "forms/af_format.h"
#include "platform/number_text.h"
#include "platform/text.h"

namespace tavrel::forms::af {
namespace {

// Checks a value against a range and works out calculated fields. A simple calculation gathers the
// numbers of its listed fields and folds them with one operation. A notation is first turned into
// tokens, with each field name already replaced by its number, and then evaluated as it is parsed:
// expr calls term, term calls factor, and factor goes back to expr for a bracket. They share one
// position in the tokens, which each moves past what it has read. An empty result means that no
// value could be worked out.
constexpr std::uint32_t kMaxNotationDepth = 64;

// These characters also end a field name in tokenize, so a name that contains one has to escape
// it: a\-b is one field, a-b is a subtraction.
bool is_operator(char32_t c) { return c == '+' || c == '-' || c == '*' || c == '/' || c == '(' || c == ')'; }

// A position past the end gives false, so the parsers can look ahead without a bounds check of
// their own.
bool is_op(std::span<const eval_notation::T> tokens, std::size_t pos, char c) {
  if (pos >= tokens.size()) return false;
  const auto* op = std::get_if<eval_notation::Op>(&tokens[pos]);
  return op != nullptr && op->c == c;
}

// A value text as a number in a calculation: unreadable counts as 0.
double number_or_zero(std::string_view text) { return make_number(text).value_or(0); }

// The notation's tokens with every field name replaced by its number;
// nothing when a number in it does not read.
std::optional<std::vector<eval_notation::T>> tokenize(std::string_view expression, const Lookup& lookup) {
  const std::u32string text = platform::decode_utf8_lossy(expression);
  std::vector<eval_notation::T> tokens;
  std::size_t i = 0;
  while (i < text.size()) {
    const char32_t c = text[i];
    if (platform::is_white_space(c)) {
      ++i;
    } else if (is_operator(c)) {
      tokens.emplace_back(eval_notation::Op{static_cast<char>(c)});
      ++i;
    } else if ((c >= '0' && c <= '9') || c == '.') {
      // Digits and points are gathered as one run and read together, so "1.2.3" is one number text
      // and not several. If it doesn't read, the whole expression is dropped.
      std::string run;
      for (; i < text.size() && ((text[i] >= '0' && text[i] <= '9') || text[i] == '.'); ++i) {
        run.push_back(static_cast<char>(text[i]));
      }
      const auto number = platform::parse_decimal(run);
      if (!number) return std::nullopt;
      tokens.emplace_back(eval_notation::Num{*number});
    } else {
      // A field name; a backslash takes the next character into it whatever
      // it is (a last backslash stands for itself).
      std::u32string name;
      // The first character is neither white space nor an operator, so each pass takes at least
      // one character and the outer loop moves on. Later digits belong to the name: "Item2" is one
      // field.
      while (i < text.size()) {
        if (text[i] == '\\' && i + 1 < text.size()) {
          name.push_back(text[i + 1]);
          i += 2;
          continue;
        }
        if (platform::is_white_space(text[i]) || is_operator(text[i])) break;
        name.push_back(text[i++]);
      }
      const std::vector<std::string> values = lookup(platform::to_utf8(name));
      // Only the first value of the name counts here, and a name without values is 0. A simple
      // calculation takes all the values of a name.
      tokens.emplace_back(eval_notation::Num{values.empty() ? 0 : number_or_zero(values.front())});
    }
  }
  return tokens;
}

// Products and quotients are taken from left to right, so 12/3*2 is 8. A division by zero isn't
// stopped here: it gives an infinity or NaN, which calculate turns down if it reaches the result.
std::optional<double> term(std::span<const eval_notation::T> tokens, std::size_t& pos, std::uint32_t depth) {
  auto value = eval_notation::factor(tokens, pos, depth);
  if (!value) return std::nullopt;
  while (is_op(tokens, pos, '*') || is_op(tokens, pos, '/')) {
    const bool times = is_op(tokens, pos, '*');
    ++pos;
    const auto right = eval_notation::factor(tokens, pos, depth);
    if (!right) return std::nullopt;
    *value = times ? *value * *right : *value / *right;
  }
  return value;
}

std::optional<std::string> simple(const Calculate::Simple& s, const Lookup& lookup) {
  std::vector<double> numbers;
  // One name may give several values and each is counted, so an average divides by the number of
  // values and not of names.
  for (const std::string& name : s.fields) {
    for (const std::string& text : lookup(name)) numbers.push_back(number_or_zero(text));
  }
  double result = 0;
  switch (s.operation) {
    case Operation::Sum:
    case Operation::Average:
      // Negative zero leaves every number added to it unchanged, while starting from 0 would turn
      // a sum of negative zeros into plain 0.
      result = -0.0;
      for (const double n : numbers) result += n;
      if (s.operation == Operation::Average)
        result = numbers.empty() ? 0 : result / static_cast<double>(numbers.size());
      break;
    case Operation::Product:
      result = 1;
      for (const double n : numbers) result *= n;
      break;
    case Operation::Min:
      // With no numbers the infinity stays and is written as "0" at the end; the same holds for
      // Max.
      result = std::numeric_limits<double>::infinity();
      for (const double n : numbers) result = n < result ? n : result;
      break;
    case Operation::Max:
      result = -std::numeric_limits<double>::infinity();
      for (const double n : numbers) result = n > result ? n : result;
      break;
  }
  // An overflow also ends as "0" here, whereas a notation that isn't finite gives no result.
  return std::isfinite(result) ? platform::plain_number(result) : "0";
}

}  // namespace

namespace eval_notation {

// Working from left to right makes 10-4-3 equal 3. Because each operand is a whole term, 2+3*4 is
// 14.
std::optional<double> expr(std::span<const T> tokens, std::size_t& pos, std::uint32_t depth) {
  auto value = term(tokens, pos, depth);
  if (!value) return std::nullopt;
  while (is_op(tokens, pos, '+') || is_op(tokens, pos, '-')) {
    const bool plus = is_op(tokens, pos, '+');
    ++pos;
    const auto right = term(tokens, pos, depth);
    if (!right) return std::nullopt;
    *value = plus ? *value + *right : *value - *right;
  }
  return value;
}

// Reads one operand: a number, a bracket or a negated operand. The minus binds tighter than the
// other operators, so -2*3 is (-2)*3. Brackets and minus signs both raise the depth, which keeps a
// long chain of either from exhausting the stack.
std::optional<double> factor(std::span<const T> tokens, std::size_t& pos, std::uint32_t depth) {
  // The end of the tokens here means a missing operand, as in "2+".
  if (depth > kMaxNotationDepth || pos >= tokens.size()) return std::nullopt;
  if (const auto* num = std::get_if<Num>(&tokens[pos])) {
    ++pos;
    return num->value;
  }
  if (is_op(tokens, pos, '(')) {
    ++pos;
    const auto value = expr(tokens, pos, depth + 1);
    // expr stops at the first token it can't use, which has to be the closing bracket.
    if (!value || !is_op(tokens, pos, ')')) return std::nullopt;
    ++pos;
    return value;
  }
  if (is_op(tokens, pos, '-')) {
    ++pos;
    const auto value = factor(tokens, pos, depth + 1);
    if (!value) return std::nullopt;
    return -*value;
  }
  return std::nullopt;
}

}  // namespace eval_notation

std::optional<std::string> validate(const std::optional<Validate>& validate, std::string_view value) {
  // Returns a message only for a number outside the range. Empty text and text that isn't a number
  // pass, since judging the format belongs to the keystroke check.
  if (!validate || platform::trim_white_space(value).empty()) return std::nullopt;
  const auto n = make_number(value);
  if (!n) return std::nullopt;
  const auto& [lower, upper] = *validate;
  if (lower && upper) {
    // Both limits belong to the range: with 1 and 10, the value 10 passes and 10.5 gives the
    // message.
    if (*n < *lower || *n > *upper) {
      return fmt::format("Invalid value: must be greater than or equal to {} and less than or equal to {}.",
                         platform::plain_number(*lower), platform::plain_number(*upper));
    }
  } else if (lower) {
    if (*n < *lower) {
      return fmt::format("Invalid value: must be greater than or equal to {}.", platform::plain_number(*lower));
    }
  } else if (upper) {
    if (*n > *upper)
      return fmt::format("Invalid value: must be less than or equal to {}.", platform::plain_number(*upper));
  }
  return std::nullopt;
}

std::optional<std::string> calculate(const Calculate& calculate, const Lookup& lookup) {
  if (const auto* s = std::get_if<Calculate::Simple>(&calculate.value)) return simple(*s, lookup);
  const auto* notation = std::get_if<Calculate::Notation>(&calculate.value);
  if (notation == nullptr) return std::nullopt;
  const auto tokens = tokenize(notation->expression, lookup);
  if (!tokens) return std::nullopt;
  std::size_t pos = 0;
  const auto value = eval_notation::expr(*tokens, pos, 0);
  // Every token has to be used up, so "2 3" and "1)" give nothing even though their first part
  // reads as a number.
  if (!value || pos != tokens->size() || !std::isfinite(*value)) return std::nullopt;
  return platform::plain_number(*value);
}

}  // namespace tavrel::forms::af
