// PDF syntax into objects: a cursor that reads tokens and objects, and the
// reader of whole indirect objects with their stream data.
#pragma once

#include <array>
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

// The class of every byte: white space, delimiter, or neither (regular).
namespace byte_class {
inline constexpr std::uint8_t kWhite = 1;
inline constexpr std::uint8_t kDelimiter = 2;
inline constexpr std::array<std::uint8_t, 256> kTable = [] {
  std::array<std::uint8_t, 256> t{};
  for (std::uint8_t b : {0x00, 0x09, 0x0A, 0x0C, 0x0D, 0x20}) t[b] = kWhite;
  for (char c : std::string_view("%()/<>[]{}")) t[static_cast<std::uint8_t>(c)] = kDelimiter;
  return t;
}();
}  // namespace byte_class

inline bool is_white(std::uint8_t b) { return byte_class::kTable[b] == byte_class::kWhite; }
inline bool is_delimiter(std::uint8_t b) { return byte_class::kTable[b] == byte_class::kDelimiter; }
inline bool is_regular(std::uint8_t b) { return byte_class::kTable[b] == 0; }

// Past the white space and comments of `data` at `p`, the general way.
[[gnu::noinline]] inline std::size_t skip_white_on(ByteSpan data, std::size_t p) {
  const std::uint8_t* d = data.data();
  const std::size_t n = data.size();
  while (p < n) {
    const std::uint8_t b = d[p];
    if (is_white(b)) {
      ++p;
    } else if (b == '%') {
      while (p < n && d[p] != '\r' && d[p] != '\n') ++p;
    } else {
      break;
    }
  }
  return p;
}

// Past the white space and comments of `data` at `p`. Most calls stand at
// a token or one white byte before it: those are told here, without a call.
[[gnu::always_inline]] inline std::size_t skip_white(ByteSpan data, std::size_t p) {
  const std::uint8_t* d = data.data();
  const std::size_t n = data.size();
  const auto plain = [](std::uint8_t b) { return byte_class::kTable[b] != byte_class::kWhite && b != '%'; };
  if (p >= n || plain(d[p])) return p;
  if (p + 1 < n && d[p] != '%' && plain(d[p + 1])) return p + 1;
  return skip_white_on(data, p);
}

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
  [[gnu::always_inline]] void skip_ws();
  // The token at pos (possibly empty), without skipping first.
  std::string_view token();
  // After skipping: moves past `keyword` when it stands there as a whole word.
  bool eat_keyword(std::string_view keyword);

  CosResult<Object> object() { return object_depth(0); }
  CosResult<Object> object_depth(std::uint32_t depth);
  CosResult<Dict> dict_body(std::uint32_t depth);
  std::string name_body();

 private:
  template <class Model>
  friend class ValueReader;

  // A number token: an integer, a real, or the reference it begins.
  struct Number {
    Object::Kind kind = Object::Kind::Integer;
    std::int64_t integer = 0;
    double real = 0;
    ObjRef ref;
  };

  // The bytes of a name after its slash: a view of the data when the name
  // has no #xx escape, else of `decoded`, which holds the decoded bytes.
  std::string_view name_bytes(std::string& decoded);
  // A number token. A real is always finite: one beyond the range of a
  // double (or a token read as infinity) is the largest finite value of its
  // sign, one read as NaN is 0.
  CosResult<Number> number();
  // `value` as an integer, or the reference "value G R" that it begins.
  Number reference_or(std::int64_t value);
  // Past the white space and comments at `p`.
  [[gnu::always_inline]] std::size_t skip_ws_from(std::size_t p) const;
  CosResult<PdfString> literal_string();
  CosResult<PdfString> hex_string();
  // true, false or null (nullopt).
  CosResult<std::optional<bool>> keyword();

  ByteSpan data_;
  std::uint64_t pos_;
  // A token of digits that a reference look-ahead read and that was not a
  // generation: its place, end and value, so that it is read only once.
  std::uint64_t known_at_ = std::uint64_t(-1);
  std::uint64_t known_end_ = 0;
  std::int64_t known_value_ = 0;
};

// In the header: every value and every token of a container starts here.
[[gnu::always_inline]] inline void Lexer::skip_ws() { pos_ = skip_ws_from(pos_); }

[[gnu::always_inline]] inline std::size_t Lexer::skip_ws_from(std::size_t p) const { return skip_white(data_, p); }

// Answers the value of an indirect /Length, or nothing.
using LengthResolver = std::function<std::optional<std::uint64_t>(std::uint32_t, std::uint16_t)>;

// The number and generation of an indirect object's header "N G obj".
struct IndirectHeader {
  std::uint32_t num = 0;
  std::uint16_t gen = 0;
};
// Reads the header at the lexer's position (after skipping) and moves past it.
CosResult<IndirectHeader> indirect_header(Lexer& lexer);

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

// The entries of the dictionary that the indirect object at `offset` holds,
// each value read on its own: a value that cannot be read is left out and
// the reading goes on at the next key, so one damaged value does not hide
// the others. None when no dictionary follows the object's header.
std::optional<Dict> readable_entries(ByteSpan data, std::uint64_t offset);

// The float syntax: an optional sign, then inf, infinity or nan in any case,
// or digits with at most one point and an optional exponent. Gives the length
// of the longest prefix of `s` that matches (0 when none).
std::size_t float_prefix_length(std::string_view s);
// The value of a string that matches the float syntax as a whole (leading '+'
// allowed); beyond the float range gives infinity, below it zero.
std::optional<double> parse_float(std::string_view s);

}  // namespace tavrel::cos::parser
