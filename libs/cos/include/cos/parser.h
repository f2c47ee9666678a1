// PDF syntax into objects: a cursor that reads tokens and objects, and the
// reader of whole indirect objects with their stream data.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>

#include "cos/object.h"

namespace tavrel::cos::parser {

using ByteSpan = std::span<const std::uint8_t>;

inline ByteSpan as_bytes(std::string_view s) { return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()}; }

// Containers nest at most this deep; a container at this depth holds nothing.
inline constexpr std::uint32_t kMaxDepth = 128;

inline bool is_white(std::uint8_t b) {
  return b == 0x00 || b == 0x09 || b == 0x0A || b == 0x0C || b == 0x0D || b == 0x20;
}
inline bool is_delimiter(std::uint8_t b) {
  switch (b) {
    case '%':
    case '(':
    case ')':
    case '/':
    case '<':
    case '>':
    case '[':
    case ']':
    case '{':
    case '}': return true;
    default: return false;
  }
}
inline bool is_regular(std::uint8_t b) { return !is_white(b) && !is_delimiter(b); }

class Lexer {
 public:
  Lexer(ByteSpan data, std::uint64_t pos);

  ByteSpan data() const { return data_; }
  std::uint64_t pos() const { return pos_; }
  void set_pos(std::uint64_t pos) { pos_ = pos < data_.size() ? pos : data_.size(); }
  bool at_end() const { return pos_ >= data_.size(); }
  // The byte at pos; only when not at the end.
  std::uint8_t peek() const { return data_[pos_]; }

  // Skips white space and comments.
  void skip_ws();
  // The token at pos (possibly empty), without skipping first.
  std::string_view token();
  // After skipping: moves past `keyword` when it stands there as a whole word.
  bool eat_keyword(std::string_view keyword);

  CosResult<Object> object() { return object_depth(0); }
  CosResult<Object> object_depth(std::uint32_t depth);
  CosResult<Dict> dict_body(std::uint32_t depth);
  std::string name_body();

 private:
  CosResult<Object> number();
  CosResult<Object> literal_string();
  CosResult<Object> hex_string();
  CosResult<Object> array(std::uint32_t depth);
  CosResult<Object> keyword();

  ByteSpan data_;
  std::uint64_t pos_;
};

// Answers the value of an indirect /Length, or nothing.
using LengthResolver = std::function<std::optional<std::uint64_t>(std::uint32_t, std::uint16_t)>;

struct Indirect {
  std::uint32_t num = 0;
  std::uint16_t gen = 0;
  Object object;
};

// Parses the indirect object whose header starts at `offset` (after skipping).
// When `buffer` is given, `data` are its bytes and stream data become views
// into it; otherwise stream data are copied. `resolve_length` may be empty.
CosResult<Indirect> parse_indirect_in(ByteSpan data, const SharedBuffer* buffer, std::uint64_t offset,
                                      const LengthResolver& resolve_length);

// The float syntax: an optional sign, then inf, infinity or nan in any case,
// or digits with at most one point and an optional exponent. Gives the length
// of the longest prefix of `s` that matches (0 when none).
std::size_t float_prefix_length(std::string_view s);
// The value of a string that matches the float syntax as a whole (leading '+'
// allowed); beyond the float range gives infinity, below it zero.
std::optional<double> parse_float(std::string_view s);

}  // namespace tavrel::cos::parser
