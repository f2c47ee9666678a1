// The form functions whose names begin with "AF", as typed values: a field's
// format, range validation and calculation, read from its scripts and written
// back as scripts. Every function here is pure.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace tavrel::forms::af {

// One literal argument of a call.
struct Arg {
  struct Num {
    double value = 0;
    bool operator==(const Num&) const = default;
  };
  struct Str {
    std::string text;
    bool operator==(const Str&) const = default;
  };
  struct Bool {
    bool value = false;
    bool operator==(const Bool&) const = default;
  };
  struct List {
    std::vector<Arg> items;
    bool operator==(const List&) const = default;
  };
  std::variant<Num, Str, Bool, List> value;

  bool operator==(const Arg&) const = default;

  // The argument as a number: a Num's value, a Str's trimmed text read as a
  // decimal number, 1 or 0 for a Bool; nothing for a List or an unreadable text.
  std::optional<double> num() const;
  // The argument as a text: a Num as its shortest decimal text (never in
  // exponent form), a Str's text; nothing for a Bool or a List.
  std::optional<std::string> string() const;
};

// Reads comma-separated literal arguments from a script text. Nested lists
// go at most 64 levels deep.
struct Parser {
  std::string_view text;
  std::size_t pos = 0;
  std::uint32_t depth = 0;

  // The arguments up to the `close` byte, which is consumed; nothing when the
  // text is not such a list.
  std::optional<std::vector<Arg>> list(char close);
};

struct Format {
  // A value shown as typed.
  struct None {
    bool operator==(const None&) const = default;
  };
  struct Number {
    std::uint8_t decimals = 0;
    std::uint8_t separator = 0;
    std::uint8_t negative = 0;
    std::string currency;
    bool currency_before = true;
    bool operator==(const Number&) const = default;
  };
  struct Percent {
    std::uint8_t decimals = 0;
    std::uint8_t separator = 0;
    bool operator==(const Percent&) const = default;
  };
  struct Date {
    std::string format;
    bool operator==(const Date&) const = default;
  };
  struct Time {
    std::string format;
    bool operator==(const Time&) const = default;
  };
  // 0 ZIP code, 1 ZIP code with extension, 2 phone number, 3 social
  // security number.
  struct Special {
    std::uint8_t kind = 0;
    bool operator==(const Special&) const = default;
  };
  struct Mask {
    std::string mask;
    bool operator==(const Mask&) const = default;
  };
  std::variant<None, Number, Percent, Date, Time, Special, Mask> value;

  bool operator==(const Format&) const = default;
};

// A range check; a missing bound is not checked.
struct Validate {
  std::optional<double> lower;
  std::optional<double> upper;
  bool operator==(const Validate&) const = default;
};

// Written in scripts as "SUM", "PRD", "AVG", "MIN" and "MAX".
enum class Operation : std::uint8_t { Sum, Product, Average, Min, Max };

struct Calculate {
  // Not calculated.
  struct None {
    bool operator==(const None&) const = default;
  };
  struct Simple {
    std::vector<std::string> fields;
    Operation operation = Operation::Sum;
    bool operator==(const Simple&) const = default;
  };
  // A simplified field notation expression such as "Price * Quantity".
  struct Notation {
    std::string expression;
    bool operator==(const Notation&) const = default;
  };
  std::variant<None, Simple, Notation> value;

  bool operator==(const Calculate&) const = default;
};

// The arguments of the first call of `name` in the script; nothing when there
// is none, when a letter, digit, underscore or other word character comes
// just before it, or when its arguments do not read.
std::optional<std::vector<Arg>> call(std::string_view script, std::string_view name);

// The value of four hexadecimal digits.
std::optional<std::uint16_t> hex4(std::string_view four);

// The recognisers. A script is recognised only when, apart from white space,
// comments and trailing semicolons, it is the one call; any other script is
// left to a script engine. A calculation between "BVCALC" and "EVCALC"
// comment markers is recognised wherever the markers stand.
std::optional<Format> parse_format(std::string_view script);
std::optional<Validate> parse_validate(std::string_view script);
std::optional<Calculate> parse_calculate(std::string_view script);

// The writers, inverse of the recognisers. `format_js` gives the format script
// and the keystroke script (a mask has an empty format script), nothing for
// `None`.
std::optional<std::pair<std::string, std::string>> format_js(const Format& format);
std::optional<std::string> validate_js(const std::optional<Validate>& validate);
std::optional<std::string> calculate_js(const Calculate& calculate);
// The text as a double-quoted JavaScript string literal.
std::string js_str(std::string_view text);

// The script word of an operation ("SUM", ...).
std::string_view operation_word(Operation operation);

}  // namespace tavrel::forms::af
