// Range validation and the native calculations: sums, products, averages,
// minima and maxima over fields, and simplified field notation expressions.
// Every function here is pure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "forms/af.h"

namespace tavrel::forms::af {

// The message that refuses a value outside the range; nothing when the value
// is accepted (blank and non-numeric values are not checked here).
std::optional<std::string> validate(const std::optional<Validate>& validate, std::string_view value);

// The value texts that belong to a field name: those of the field of that
// full name and of every field beneath it.
using Lookup = std::function<std::vector<std::string>(std::string_view name)>;

// The new value of a calculated field; nothing when no value can be computed
// (the field keeps its value).
std::optional<std::string> calculate(const Calculate& calculate, const Lookup& lookup);

namespace eval_notation {

struct Num {
  double value = 0;
};
// One of + - * / ( )
struct Op {
  char c = 0;
};
using T = std::variant<Num, Op>;

// expression = term, then any number of (+ or -) term; evaluated left to
// right. `pos` ends after the last token used; tokens after a complete
// expression are left for the caller.
std::optional<double> expr(std::span<const T> tokens, std::size_t& pos, std::uint32_t depth);
// A number; "(" expression ")"; or "-" factor. Each "(" and unary "-" nests
// one level deeper; a factor deeper than 64 levels fails.
std::optional<double> factor(std::span<const T> tokens, std::size_t& pos, std::uint32_t depth);

}  // namespace eval_notation

}  // namespace tavrel::forms::af
