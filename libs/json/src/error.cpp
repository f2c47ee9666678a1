/*
 * Builds the text of a JSON fault in two ways. Most kinds map to a fixed text when message() is
 * called, while the two kinds that name something from the input get their whole text from a
 * factory and carry it in detail_. describe() words the value found for the first of these, and
 * display() appends the position to whichever text message() gives.
 */
#include <fmt/format.h>

#include "json/error.h"

#include "json/value.h"
#include "json/write.h"
#include "platform/text.h"

namespace tavrel::json {

Error Error::invalid_type(std::string unexpected, std::string expected, std::size_t line, std::size_t column) {
  // The public constructor leaves detail_ empty, so an error of this kind needs this factory to
  // have any text. parse_array on the input 5 yields "invalid type: integer `5`, expected a
  // sequence".
  Error e(Kind::InvalidType, line, column);
  e.detail_ = fmt::format("invalid type: {}, expected {}", unexpected, expected);
  return e;
}

Error Error::duplicate_field(std::string_view key, std::size_t line, std::size_t column) {
  Error e(Kind::DuplicateField, line, column);
  e.detail_ = fmt::format("duplicate field {}", platform::quoted(key));
  return e;
}

std::string describe(const Value& v) {
  if (v.is_null()) return "null";
  // Tests whether a boolean is held, not its value, so false is named here too.
  if (const auto b = v.as_bool()) return *b ? "boolean `true`" : "boolean `false`";
  // Must come before is_number(), which accepts floats as well; 2.0 would otherwise be called an
  // integer.
  if (v.is_float()) return "floating point `" + format_float(*v.as_f64()) + "`";
  if (v.is_number()) return "integer `" + write(v) + "`";
  if (const auto* s = v.as_string()) return "string " + platform::quoted(*s);
  return v.is_array() ? "sequence" : "map";
}

std::string Error::message() const {
  switch (kind_) {
    case Kind::EofWhileParsingList: return "EOF while parsing a list";
    case Kind::EofWhileParsingObject: return "EOF while parsing an object";
    case Kind::EofWhileParsingString: return "EOF while parsing a string";
    case Kind::EofWhileParsingValue: return "EOF while parsing a value";
    case Kind::ExpectedColon: return "expected `:`";
    case Kind::ExpectedListCommaOrEnd: return "expected `,` or `]`";
    case Kind::ExpectedObjectCommaOrEnd: return "expected `,` or `}`";
    case Kind::ExpectedSomeIdent: return "expected ident";
    case Kind::ExpectedSomeValue: return "expected value";
    case Kind::ExpectedDoubleQuote: return "expected `\"`";
    case Kind::InvalidEscape: return "invalid escape";
    case Kind::InvalidNumber: return "invalid number";
    case Kind::NumberOutOfRange: return "number out of range";
    case Kind::InvalidUnicodeCodePoint: return "invalid unicode code point";
    case Kind::ControlCharacterWhileParsingString:
      return "control character (\\u0000-\\u001F) found while parsing a string";
    case Kind::KeyMustBeAString: return "key must be a string";
    case Kind::LoneLeadingSurrogateInHexEscape: return "lone leading surrogate in hex escape";
    case Kind::TrailingComma: return "trailing comma";
    case Kind::TrailingCharacters: return "trailing characters";
    case Kind::UnexpectedEndOfHexEscape: return "unexpected end of hex escape";
    case Kind::RecursionLimitExceeded: return "recursion limit exceeded";
    case Kind::InvalidType:
    case Kind::DuplicateField: return detail_;
  }
  // Reached only if kind_ holds no listed enumerator. Without a default case, compilers can warn
  // when a new kind lacks its text.
  return "invalid JSON";
}

std::string Error::display() const { return fmt::format("{} at line {} column {}", message(), line_, column_); }

}  // namespace tavrel::json
