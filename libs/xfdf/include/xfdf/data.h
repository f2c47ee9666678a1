// What every part of the form and comment data exchange shares: the file
// formats, the one error, the outcome of an import, the list of field values
// that the readers produce, and the escaping and numbers of the XML writers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cos/error.h"

namespace tavrel::xfdf {

// The format of an exported file, in this order.
struct Format {
  enum Value : std::uint8_t { Xfdf, Fdf, Xml, Csv, Text };
  Value value = Xfdf;

  constexpr Format(Value v) : value(v) {}
  // "xfdf", "fdf", "xml", "csv", "txt", "tab" or "tsv" in any ASCII case,
  // without the dot; none for anything else.
  static std::optional<Format> from_extension(std::string_view extension);

  friend bool operator==(Format, Format) = default;
};

// The error of the data exchange, four kinds in this order.
class DataError {
 public:
  enum class Kind : std::uint8_t { NotData, Unreadable, NoMatch, Cos };

  static DataError not_data() { return DataError(Kind::NotData, {}); }
  static DataError unreadable(std::string message) { return DataError(Kind::Unreadable, std::move(message)); }
  static DataError no_match() { return DataError(Kind::NoMatch, {}); }
  static DataError cos(cos::CosError error) {
    DataError e(Kind::Cos, {});
    e.cos_ = std::move(error);
    return e;
  }

  Kind kind() const { return kind_; }
  // Unreadable: the reader's message.
  const std::string& message() const { return message_; }
  // Cos: the object layer's error.
  const std::optional<cos::CosError>& cos_error() const { return cos_; }
  // "this file isn't XFDF, FDF, XML or text form data", "the file can't be
  // read: {message}", "nothing in the file matches this document", or the
  // object layer's own text.
  std::string display() const;

  bool operator==(const DataError&) const = default;

 private:
  DataError(Kind kind, std::string message) : kind_(kind), message_(std::move(message)) {}
  Kind kind_;
  std::string message_;
  std::optional<cos::CosError> cos_;
};

template <class T = void>
using DataResult = std::expected<T, DataError>;

// The outcome of one import.
struct Report {
  // Full names of the fields whose value the form refused.
  std::vector<std::string> not_set;
  // Comments added.
  std::size_t comments = 0;
  // Field values set.
  std::size_t fields = 0;
  // File attachment and sound comments brought in as notes, as the data
  // holds none of their files or sounds; counted among `comments` too.
  std::size_t as_notes = 0;

  bool operator==(const Report&) const = default;
};

// (full field name, value texts) in the order a reader met them; names may
// repeat.
using ValueList = std::vector<std::pair<std::string, std::vector<std::string>>>;

// XML form data, XFDF and value files are read with at most this many nodes.
inline constexpr std::size_t kMaxXmlNodes = 1'000'000;

// The text escaped for XML attribute values and character data: CR as
// "&#13;", the double quote, ampersand, less-than and greater-than as
// entities, tab and LF as they are, every other character below U+0020 and
// U+FFFE and U+FFFF dropped (XML cannot hold them), everything else
// unchanged.
std::string esc(std::string_view text);

// A number of the XFDF comment writer: four decimals at most, trailing zeros
// and point dropped, never an exponent or "-0" (1e20 is written in full).
std::string n(double v);

}  // namespace tavrel::xfdf
