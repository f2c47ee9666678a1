// PDF syntax into objects: a cursor that reads tokens and objects, and the
// reader of whole indirect objects with their stream data.
#pragma once

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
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

namespace byte_class {
// What skip_white passes over: white space (1) and the '%' of a comment (2).
inline constexpr std::array<std::uint8_t, 256> kSkipped = [] {
  std::array<std::uint8_t, 256> t{};
  for (std::size_t b = 0; b < 256; ++b) t[b] = kTable[b] == kWhite ? 1 : 0;
  t['%'] = 2;
  return t;
}();
}  // namespace byte_class

// Past the white space and comments of `data` at `p`. Most calls stand at
// a token or one white byte before it: those are told here, without a call,
// by a look-up for each byte.
[[gnu::always_inline]] inline std::size_t skip_white(ByteSpan data, std::size_t p) {
  const std::uint8_t* d = data.data();
  const std::size_t n = data.size();
  if (p >= n) return p;
  const std::uint8_t first = byte_class::kSkipped[d[p]];
  if (first == 0) return p;
  if (first == 1 && p + 1 < n && byte_class::kSkipped[d[p + 1]] == 0) return p + 1;
  return skip_white_on(data, p);
}

namespace detail {

// The end of the run at `p` of bytes that `in_run` takes: the bytes of a
// name or a token. Four bytes a step where the data allow, so that the
// bound is not tested at every byte.
template <class InRun>
[[gnu::always_inline]] inline std::size_t run_end(const std::uint8_t* d, std::size_t p, std::size_t n, InRun in_run) {
  for (; n - p >= 4; p += 4) {
    if (!in_run(d[p])) return p;
    if (!in_run(d[p + 1])) return p + 1;
    if (!in_run(d[p + 2])) return p + 2;
    if (!in_run(d[p + 3])) return p + 3;
  }
  while (p < n && in_run(d[p])) ++p;
  return p;
}

[[gnu::always_inline]] inline std::size_t regular_end(const std::uint8_t* d, std::size_t p, std::size_t n) {
  return run_end(d, p, n, [](std::uint8_t b) { return is_regular(b); });
}

// The bytes a name's plain run goes on over: regular ones but '#'.
inline constexpr std::array<bool, 256> kNamePlain = [] {
  std::array<bool, 256> t{};
  for (std::size_t b = 0; b < 256; ++b) t[b] = byte_class::kTable[b] == 0 && b != '#';
  return t;
}();

// The value of a plain decimal number, which is what almost every number of
// a file is: an optional minus, then digits with at most one point (an
// integer when there is none). At most 15 digits are read here: both the
// digits and the power of ten are exact doubles, so their quotient is the
// correctly rounded value, as std::from_chars gives it. A longer one with a
// point (what a writer of shortest round-trip decimals gives for most
// computed coordinates) is handed to std::from_chars over its bytes, as the
// general rules would hand it after their checks, which it passes. Anything
// else is left to the general rules.
struct PlainNumber {
  bool is_real = false;
  std::int64_t integer = 0;
  double real = 0;
};

// The number token at `p` read as it is scanned; `p` ends past the token
// when it is such a number.
[[gnu::always_inline]] inline std::optional<PlainNumber> plain_number(std::span<const std::uint8_t> data,
                                                                      std::size_t& p) {
  static constexpr double kPow10[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                      1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  const std::uint8_t* d = data.data();
  const std::size_t size = data.size();
  const std::size_t start = p;
  const auto digit = [](std::uint8_t b) { return b >= '0' && b <= '9'; };
  const bool negative = p < size && d[p] == '-';
  if (negative) ++p;
  // The digits before the point, then those after it; the token must end
  // there. The mantissa takes the first 16 digits, which cannot overflow it.
  std::uint64_t mantissa = 0;
  std::size_t digits = 0;
  for (; p < size && digit(d[p]); ++p, ++digits)
    if (digits < 16) mantissa = mantissa * 10 + (d[p] - '0');
  std::size_t fraction = 0;
  const bool point = p < size && d[p] == '.';
  if (point) {
    const std::size_t after = ++p;
    for (; p < size && digit(d[p]); ++p, ++digits)
      if (digits < 16) mantissa = mantissa * 10 + (d[p] - '0');
    fraction = p - after;
  }
  if (digits == 0 || (p < size && is_regular(d[p]))) return std::nullopt;
  PlainNumber n;
  if (digits > 15) {
    if (!point) return std::nullopt;
    // Beyond the range of a double, or below it, the general rules decide.
    const char* first = reinterpret_cast<const char*>(d) + start;
    const char* last = reinterpret_cast<const char*>(d) + p;
    auto [end, ec] = std::from_chars(first, last, n.real, std::chars_format::general);
    if (ec != std::errc() || end != last) return std::nullopt;
    n.is_real = true;
    return n;
  }
  if (!point) {
    n.integer = negative ? -static_cast<std::int64_t>(mantissa) : static_cast<std::int64_t>(mantissa);
    return n;
  }
  n.is_real = true;
  const double value = static_cast<double>(mantissa) / kPow10[fraction];
  n.real = negative ? -value : value;
  return n;
}

}  // namespace detail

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
  [[gnu::always_inline]] std::string_view name_bytes(std::string& decoded);
  // name_bytes of the name that starts at `start`, from its first '#' at pos.
  std::string_view escaped_name(std::size_t start, std::string& decoded);
  // A number token. A real is always finite: one beyond the range of a
  // double (or a token read as infinity) is the largest finite value of its
  // sign, one read as NaN is 0.
  CosResult<Number> number();
  // A number token of the usual forms (a run of digits the look-ahead of the
  // number before read, or a plain decimal), read as number() reads it;
  // false, and nothing read, for any other.
  [[gnu::always_inline]] bool usual_number(Number& out);
  // `value` as an integer, or the reference "value G R" that it begins.
  [[gnu::always_inline]] Number reference_or(std::int64_t value);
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

[[gnu::always_inline]] inline std::string_view Lexer::name_bytes(std::string& decoded) {
  const std::uint8_t* d = data_.data();
  const std::size_t n = data_.size();
  const std::size_t start = pos_;
  const std::size_t p = detail::run_end(d, start, n, [](std::uint8_t b) { return detail::kNamePlain[b]; });
  pos_ = p;
  if (p >= n || !is_regular(d[p])) return {reinterpret_cast<const char*>(d) + start, p - start};
  // A '#', which may begin an escape.
  return escaped_name(start, decoded);
}

[[gnu::always_inline]] inline bool Lexer::usual_number(Number& out) {
  std::size_t end = pos_;
  std::int64_t whole = 0;
  if (pos_ == known_at_) {
    end = known_end_;
    whole = known_value_;
  } else {
    const auto plain = detail::plain_number(data_, end);
    if (!plain) return false;
    if (plain->is_real) {
      // Finite: at most 15 digits.
      pos_ = end;
      out = Number();
      out.kind = Object::Kind::Real;
      out.real = plain->real;
      return true;
    }
    whole = plain->integer;
  }
  pos_ = end;
  if (whole < 0) {
    out = Number();
    out.integer = whole;
  } else {
    out = reference_or(whole);
  }
  return true;
}

[[gnu::always_inline]] inline Lexer::Number Lexer::reference_or(std::int64_t value) {
  // Reference look-ahead: "N G R".
  const std::uint8_t* d = data_.data();
  const std::size_t n = data_.size();
  const auto digit = [](std::uint8_t b) { return b >= '0' && b <= '9'; };
  std::size_t p = skip_ws_from(pos_);
  if (p < n && digit(d[p])) {
    const std::size_t gen_at = p;
    std::uint64_t gen = 0;
    bool digits = true;
    for (; p < n && is_regular(d[p]); ++p) {
      if (!digit(d[p])) {
        digits = false;
      } else if (gen <= 0xFFFFFFFFu) {
        gen = gen * 10 + (d[p] - '0');
      }
    }
    if (digits) {
      const std::size_t r = skip_ws_from(p);
      if (r < n && d[r] == 'R' && (r + 1 >= n || !is_regular(d[r + 1])) && value < (std::int64_t{1} << 32)) {
        pos_ = r + 1;
        // A generation beyond 32 bits reads as 0, one beyond 16 bits as 65535.
        if (gen > 0xFFFFFFFFu) gen = 0;
        Number ref;
        ref.kind = Object::Kind::Reference;
        ref.ref =
            ObjRef{static_cast<std::uint32_t>(value), static_cast<std::uint16_t>(std::min<std::uint64_t>(gen, 65535))};
        return ref;
      }
      // The digits are most often the next number: remember them.
      if (p - gen_at <= 9) {
        known_at_ = gen_at;
        known_end_ = p;
        known_value_ = static_cast<std::int64_t>(gen);
      }
    }
  }
  Number integer;
  integer.integer = value;
  return integer;
}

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
  // Where the value ends, for an object that is no stream; else 0.
  std::uint64_t end = 0;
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
