// The JSON reader's failure: what went wrong and where, with the exact texts
// shown to users and protocol clients.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace tavrel::json {

class Error {
 public:
  enum class Kind : std::uint8_t {
    EofWhileParsingList,
    EofWhileParsingObject,
    EofWhileParsingString,
    EofWhileParsingValue,
    ExpectedColon,
    ExpectedListCommaOrEnd,
    ExpectedObjectCommaOrEnd,
    ExpectedSomeIdent,
    ExpectedSomeValue,
    // Part of the published set of texts; the value reader never needs it.
    ExpectedDoubleQuote,
    InvalidEscape,
    InvalidNumber,
    NumberOutOfRange,
    InvalidUnicodeCodePoint,
    ControlCharacterWhileParsingString,
    KeyMustBeAString,
    LoneLeadingSurrogateInHexEscape,
    TrailingComma,
    TrailingCharacters,
    UnexpectedEndOfHexEscape,
    RecursionLimitExceeded,
    // A well-formed value of another type than the caller asked for.
    InvalidType,
    // An object giving one key twice, where the caller refuses that.
    DuplicateField,
  };

  // Line is 1-based; column counts the bytes of the line up to and including
  // the one at which the fault was found (0 when the fault is at its start).
  Error(Kind kind, std::size_t line, std::size_t column) : kind_(kind), line_(line), column_(column) {}
  // "invalid type: {unexpected}, expected {expected}".
  static Error invalid_type(std::string unexpected, std::string expected, std::size_t line, std::size_t column);
  // "duplicate field {key}", the key in its quoted form.
  static Error duplicate_field(std::string_view key, std::size_t line, std::size_t column);

  Kind kind() const { return kind_; }
  std::size_t line() const { return line_; }
  std::size_t column() const { return column_; }
  // The fault text alone, such as "EOF while parsing an object".
  std::string message() const;
  // "{message} at line {line} column {column}".
  std::string display() const;

  bool operator==(const Error&) const = default;

 private:
  Kind kind_;
  std::size_t line_;
  std::size_t column_;
  std::string detail_;  // InvalidType, DuplicateField: the whole message
};

class Value;
// What a value is, as "invalid type" texts name it: null, boolean `true`,
// integer `5`, floating point `0.5`, string "x" (quoted form), sequence, map.
std::string describe(const Value& value);

template <class T>
using Result = std::expected<T, Error>;

}  // namespace tavrel::json
