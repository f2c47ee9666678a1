// A recursive-descent reader. Recursion is bounded by kMaxDepth. Fault
// positions follow one rule: the fault is reported at the last byte the reader
// looked at, counted in bytes from the start of its line.
#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>
#include <optional>
#include <system_error>
#include <unordered_set>
#include <utility>
#include <vector>

#include "json/members.h"
#include "json/read.h"
#include "platform/text.h"

namespace tavrel::json {
namespace {

using Kind = Error::Kind;

bool is_digit(int c) { return c >= '0' && c <= '9'; }

int hex_value(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

class Reader {
 public:
  Reader(std::string_view text, bool unique_keys) : s_(text), unique_keys_(unique_keys) {}

  // From now on a container one level too deep is read through without
  // recursion and stands as null; the outermost object's member holding one
  // is left out and listed in too_deep().
  void skip_too_deep() { skip_too_deep_ = true; }
  std::vector<std::pair<std::string, Error>>& too_deep() { return failed_members_; }
  bool met_too_deep() const { return deep_fault_.has_value(); }

  // Reads one value at the current position.
  bool value(Value& out) {
    const int c = skip_space();
    if (c < 0) return fail_peek(Kind::EofWhileParsingValue);
    switch (c) {
      case 'n':
        ++i_;
        if (!ident("ull")) return false;
        out = Value();
        return true;
      case 't':
        ++i_;
        if (!ident("rue")) return false;
        out = Value(true);
        return true;
      case 'f':
        ++i_;
        if (!ident("alse")) return false;
        out = Value(false);
        return true;
      case '-': ++i_; return number(false, out);
      case '"': {
        ++i_;
        std::string s;
        if (!string(s)) return false;
        out = Value(std::move(s));
        return true;
      }
      case '[': {
        if (--remaining_depth_ == 0) return too_deep(out);
        ++i_;
        Array items;
        if (!array(items)) return false;
        ++remaining_depth_;
        out = Value(std::move(items));
        return true;
      }
      case '{': {
        if (--remaining_depth_ == 0) return too_deep(out);
        ++i_;
        std::vector<Member> members;
        if (!object(members)) return false;
        ++remaining_depth_;
        out = Value(Object(std::move(members)));
        return true;
      }
      default:
        if (is_digit(c)) return number(true, out);
        return fail_peek(Kind::ExpectedSomeValue);
    }
  }

  // Only white space may follow the value.
  bool end() {
    if (skip_space() >= 0) return fail_peek(Kind::TrailingCharacters);
    return true;
  }

  // Reads a value that must be an array (`want_array`) or an object. A value of
  // another type is read whole when it is a scalar, and refused.
  bool typed(bool want_array, Value& out) {
    const int c = skip_space();
    if (c < 0) return fail_peek(Kind::EofWhileParsingValue);
    if (c == (want_array ? '[' : '{')) return value(out);
    const char* expected = want_array ? "a sequence" : "a map";
    if (c == '[' || c == '{') {
      return fail_type(c == '[' ? "sequence" : "map", expected, std::min(s_.size(), i_ + 1));
    }
    if (c != 'n' && c != 't' && c != 'f' && c != '-' && c != '"' && !is_digit(c)) {
      return fail_peek(Kind::ExpectedSomeValue);
    }
    Value v;
    if (!value(v)) return false;
    return fail_type(describe(v), expected, i_);
  }

  Error error() const {
    if (error_) return *error_;
    const auto [line, column] = position(fault_at_);
    return Error(fault_, line, column);
  }

 private:
  std::string_view s_;
  bool unique_keys_;
  std::size_t i_ = 0;
  int remaining_depth_ = kMaxDepth + 1;
  Kind fault_ = Kind::ExpectedSomeValue;
  std::size_t fault_at_ = 0;
  std::optional<Error> error_;
  bool skip_too_deep_ = false;
  std::optional<Error> deep_fault_;  // met inside the member being read
  std::vector<std::pair<std::string, Error>> failed_members_;

  // At a container that would nest one level too deep.
  bool too_deep(Value& out) {
    fail_peek(Kind::RecursionLimitExceeded);
    if (!skip_too_deep_) return false;
    if (!deep_fault_) deep_fault_ = error();
    if (!skip_container()) return false;
    ++remaining_depth_;
    out = Value();
    return true;
  }

  // Reads through the container that starts here, checking its syntax, with a
  // stack of the closers it waits for instead of recursion.
  bool skip_container() {
    std::string closers;
    bool want_value = true;
    while (true) {
      int c = skip_space();
      if (c < 0) {
        if (want_value && !closers.empty()) return fail_peek(Kind::EofWhileParsingValue);
        return fail_peek(closers.back() == ']' ? Kind::EofWhileParsingList : Kind::EofWhileParsingObject);
      }
      if (want_value) {
        if (c != '[' && c != '{') {
          Value scalar;
          if (!value(scalar)) return false;
          want_value = false;
          continue;
        }
        closers.push_back(c == '[' ? ']' : '}');
        ++i_;
        c = skip_space();
        if (c < 0) return fail_peek(closers.back() == ']' ? Kind::EofWhileParsingList : Kind::EofWhileParsingObject);
        if (c == closers.back()) {
          ++i_;
          closers.pop_back();
          if (closers.empty()) return true;
          want_value = false;
        } else if (closers.back() == '}' && !member_key()) {
          return false;
        }
        continue;
      }
      if (c == closers.back()) {
        ++i_;
        closers.pop_back();
        if (closers.empty()) return true;
        continue;
      }
      if (c != ',') {
        return fail_peek(closers.back() == ']' ? Kind::ExpectedListCommaOrEnd : Kind::ExpectedObjectCommaOrEnd);
      }
      ++i_;
      c = skip_space();
      if (c == closers.back()) return fail_peek(Kind::TrailingComma);
      if (c < 0) return fail_peek(Kind::EofWhileParsingValue);
      if (closers.back() == '}' && !member_key()) return false;
      want_value = true;
    }
  }

  // A member's key and colon, inside a container read through.
  bool member_key() {
    int c = skip_space();
    if (c < 0) return fail_peek(Kind::EofWhileParsingValue);
    if (c != '"') return fail_peek(Kind::KeyMustBeAString);
    ++i_;
    std::string key;
    if (!string(key)) return false;
    c = skip_space();
    if (c < 0) return fail_peek(Kind::EofWhileParsingObject);
    if (c != ':') return fail_peek(Kind::ExpectedColon);
    ++i_;
    return true;
  }

  int peek() const { return i_ < s_.size() ? static_cast<unsigned char>(s_[i_]) : -1; }

  int skip_space() {
    while (i_ < s_.size()) {
      const char c = s_[i_];
      if (c != ' ' && c != '\n' && c != '\t' && c != '\r') break;
      ++i_;
    }
    return peek();
  }

  // A fault found at the byte just consumed (or at the end of the input).
  bool fail(Kind kind) {
    fault_ = kind;
    fault_at_ = i_;
    return false;
  }
  // A fault found at the byte about to be consumed.
  bool fail_peek(Kind kind) {
    fault_ = kind;
    fault_at_ = std::min(s_.size(), i_ + 1);
    return false;
  }
  bool fail_type(std::string unexpected, const char* expected, std::size_t at) {
    const auto [line, column] = position(at);
    error_ = Error::invalid_type(std::move(unexpected), expected, line, column);
    return false;
  }

  // Line and column of the end of the first `at` bytes.
  std::pair<std::size_t, std::size_t> position(std::size_t at) const {
    const std::string_view before = s_.substr(0, at);
    const std::size_t last_break = before.rfind('\n');
    const std::size_t line_start = last_break == std::string_view::npos ? 0 : last_break + 1;
    const std::size_t line =
        1 + static_cast<std::size_t>(std::count(before.begin(), before.begin() + line_start, '\n'));
    return {line, at - line_start};
  }

  bool ident(std::string_view rest) {
    for (const char expected : rest) {
      if (i_ >= s_.size()) return fail(Kind::EofWhileParsingValue);
      if (s_[i_++] != expected) return fail(Kind::ExpectedSomeIdent);
    }
    return true;
  }

  bool array(Array& items) {
    bool first = true;
    while (true) {
      int c = skip_space();
      if (c < 0) return fail_peek(Kind::EofWhileParsingList);
      if (c == ']') break;
      if (first) {
        first = false;
      } else if (c == ',') {
        ++i_;
        c = skip_space();
        if (c == ']') return fail_peek(Kind::TrailingComma);
        if (c < 0) return fail_peek(Kind::EofWhileParsingValue);
      } else {
        return fail_peek(Kind::ExpectedListCommaOrEnd);
      }
      Value v;
      if (!value(v)) return false;
      items.push_back(std::move(v));
    }
    ++i_;  // ']'
    return true;
  }

  bool object(std::vector<Member>& members) {
    bool first = true;
    std::unordered_set<std::string> seen;  // with unique_keys_ only
    while (true) {
      int c = skip_space();
      if (c == '}') break;
      if (c == ',' && !first) {
        ++i_;
        c = skip_space();
      } else if (c >= 0) {
        if (!first) return fail_peek(Kind::ExpectedObjectCommaOrEnd);
        first = false;
      } else {
        return fail_peek(Kind::EofWhileParsingObject);
      }
      if (c == '}') return fail_peek(Kind::TrailingComma);
      if (c < 0) return fail_peek(Kind::EofWhileParsingValue);
      if (c != '"') return fail_peek(Kind::KeyMustBeAString);
      ++i_;
      Member m;
      if (!string(m.key)) return false;
      if (unique_keys_ && !seen.insert(m.key).second) {
        const auto [line, column] = position(i_);
        error_ = Error::duplicate_field(m.key, line, column);
        return false;
      }
      c = skip_space();
      if (c < 0) return fail_peek(Kind::EofWhileParsingObject);
      if (c != ':') return fail_peek(Kind::ExpectedColon);
      ++i_;
      if (!value(m.value)) return false;
      if (deep_fault_ && remaining_depth_ == kMaxDepth) {
        // A member of the outermost object: it alone fails.
        failed_members_.emplace_back(std::move(m.key), *std::exchange(deep_fault_, std::nullopt));
        continue;
      }
      members.push_back(std::move(m));
    }
    ++i_;  // '}'
    return true;
  }

  // The body of a string, after its opening quote.
  bool string(std::string& out) {
    std::size_t start = i_;
    while (true) {
      while (i_ < s_.size()) {
        const auto c = static_cast<unsigned char>(s_[i_]);
        if (c == '"' || c == '\\' || c < 0x20) break;
        ++i_;
      }
      if (i_ >= s_.size()) return fail(Kind::EofWhileParsingString);
      const char c = s_[i_];
      if (c == '"') {
        out.append(s_.substr(start, i_ - start));
        ++i_;
        if (!platform::is_valid_utf8(out)) return fail(Kind::InvalidUnicodeCodePoint);
        return true;
      }
      if (c == '\\') {
        out.append(s_.substr(start, i_ - start));
        ++i_;
        if (!escape(out)) return false;
        start = i_;
        continue;
      }
      ++i_;
      return fail(Kind::ControlCharacterWhileParsingString);
    }
  }

  bool escape(std::string& out) {
    if (i_ >= s_.size()) return fail(Kind::EofWhileParsingString);
    switch (s_[i_++]) {
      case '"': out.push_back('"'); return true;
      case '\\': out.push_back('\\'); return true;
      case '/': out.push_back('/'); return true;
      case 'b': out.push_back('\b'); return true;
      case 'f': out.push_back('\f'); return true;
      case 'n': out.push_back('\n'); return true;
      case 'r': out.push_back('\r'); return true;
      case 't': out.push_back('\t'); return true;
      case 'u': return unicode_escape(out);
      default: return fail(Kind::InvalidEscape);
    }
  }

  // Four hex digits; all four are consumed before they are checked.
  bool hex4(char32_t& n) {
    if (s_.size() - i_ < 4) {
      i_ = s_.size();
      return fail(Kind::EofWhileParsingString);
    }
    n = 0;
    bool ok = true;
    for (int k = 0; k < 4; ++k) {
      const int h = hex_value(static_cast<unsigned char>(s_[i_ + k]));
      ok = ok && h >= 0;
      n = (n << 4) | static_cast<char32_t>(h < 0 ? 0 : h);
    }
    i_ += 4;
    return ok || fail(Kind::InvalidEscape);
  }

  // After "\u": a code point, or a surrogate pair written as two escapes.
  bool unicode_escape(std::string& out) {
    char32_t n1 = 0;
    if (!hex4(n1)) return false;
    if (n1 >= 0xDC00 && n1 <= 0xDFFF) return fail(Kind::LoneLeadingSurrogateInHexEscape);
    if (n1 < 0xD800 || n1 > 0xDBFF) {
      platform::append_utf8(out, n1);
      return true;
    }
    for (const char expected : {'\\', 'u'}) {
      if (i_ >= s_.size()) return fail(Kind::EofWhileParsingString);
      if (s_[i_++] != expected) return fail(Kind::UnexpectedEndOfHexEscape);
    }
    char32_t n2 = 0;
    if (!hex4(n2)) return false;
    if (n2 < 0xDC00 || n2 > 0xDFFF) return fail(Kind::LoneLeadingSurrogateInHexEscape);
    platform::append_utf8(out, 0x10000 + ((n1 - 0xD800) << 10) + (n2 - 0xDC00));
    return true;
  }

  // A number, after its sign. Integers that fit their kind stay integers; an
  // integer beyond the 64-bit ranges, and everything with a fraction or an
  // exponent, becomes a float.
  bool number(bool positive, Value& out) {
    const std::size_t begin = i_;
    if (i_ >= s_.size()) return fail(Kind::EofWhileParsingValue);
    const char first = s_[i_++];
    std::uint64_t whole = 0;
    bool fits = true;  // the digits so far fit an unsigned 64-bit integer
    bool nonzero = false;
    if (first == '0') {
      if (is_digit(peek())) return fail_peek(Kind::InvalidNumber);
    } else if (is_digit(first)) {
      whole = static_cast<std::uint64_t>(first - '0');
      nonzero = true;
      while (is_digit(peek())) {
        const auto d = static_cast<std::uint64_t>(s_[i_++] - '0');
        if (fits && whole > (std::numeric_limits<std::uint64_t>::max() - d) / 10) fits = false;
        if (fits) whole = whole * 10 + d;
      }
    } else {
      return fail(Kind::InvalidNumber);
    }

    bool is_float = !fits;
    std::size_t int_digits = i_ - begin;
    std::size_t leading_frac_zeros = 0;  // zeros after the point before a nonzero digit
    if (peek() == '.') {
      ++i_;
      const std::size_t frac_begin = i_;
      while (is_digit(peek())) {
        if (s_[i_] != '0') {
          if (!nonzero) leading_frac_zeros = i_ - frac_begin;
          nonzero = true;
        }
        ++i_;
      }
      if (i_ == frac_begin) {
        return fail_peek(peek() < 0 ? Kind::EofWhileParsingValue : Kind::InvalidNumber);
      }
      is_float = true;
    }
    std::int64_t exponent = 0;
    const int e = peek();
    if (e == 'e' || e == 'E') {
      ++i_;
      bool positive_exp = true;
      if (peek() == '+' || peek() == '-') positive_exp = s_[i_++] == '+';
      if (i_ >= s_.size()) return fail(Kind::EofWhileParsingValue);
      const char d0 = s_[i_++];
      if (!is_digit(d0)) return fail(Kind::InvalidNumber);
      std::int32_t exp = d0 - '0';
      while (is_digit(peek())) {
        const int d = s_[i_++] - '0';
        if (exp > (std::numeric_limits<std::int32_t>::max() - d) / 10) {
          // An exponent beyond 32 bits: infinite for a nonzero number, else
          // zero.
          if (nonzero && positive_exp) return fail(Kind::NumberOutOfRange);
          while (is_digit(peek())) ++i_;
          out = Value(positive ? 0.0 : -0.0);
          return true;
        }
        exp = exp * 10 + d;
      }
      exponent = positive_exp ? exp : -static_cast<std::int64_t>(exp);
      is_float = true;
    }

    if (!is_float) {
      if (positive) {
        out = Value(whole);
      } else if (whole == 0) {
        out = Value(-0.0);  // -0 is no negative integer
      } else if (whole <= std::uint64_t{1} << 63) {
        out = Value(static_cast<std::int64_t>(0 - whole));
      } else {
        out = Value(-static_cast<double>(whole));
      }
      return true;
    }

    double d = 0;
    const auto r = std::from_chars(s_.data() + begin, s_.data() + i_, d);
    if (r.ec == std::errc::result_out_of_range) {
      // Too large or too small for a double: the decimal exponent of the
      // leading digit tells which.
      const std::int64_t lead = (whole != 0 || !fits ? static_cast<std::int64_t>(int_digits) - 1
                                                     : -static_cast<std::int64_t>(leading_frac_zeros) - 1) +
                                exponent;
      if (lead >= 0) return fail(Kind::NumberOutOfRange);
      d = 0;
    } else if (r.ec != std::errc() || r.ptr != s_.data() + i_) {
      return fail(Kind::InvalidNumber);  // not reached: the text was checked above
    }
    out = Value(positive ? d : -d);
    return true;
  }
};

}  // namespace

namespace {

Result<Value> read_value(std::string_view text, bool unique_keys) {
  Reader reader(text, unique_keys);
  Value v;
  if (!reader.value(v) || !reader.end()) return std::unexpected(reader.error());
  return v;
}

}  // namespace

Result<Value> parse(std::string_view text) { return read_value(text, false); }

Result<Value> parse_unique_keys(std::string_view text) { return read_value(text, true); }

Result<Members> parse_members(std::string_view text) {
  Reader reader(text, false);
  reader.skip_too_deep();
  Value v;
  if (!reader.value(v) || !reader.end()) return std::unexpected(reader.error());
  Members out;
  // A document of another type, or one nested too deep as a whole, has no members.
  if (v.is_object() && !reader.met_too_deep()) out.read = std::move(*v.as_object());
  out.too_deep = std::move(reader.too_deep());
  return out;
}

Result<Array> parse_array(std::string_view text) {
  Reader reader(text, false);
  Value v;
  if (!reader.typed(true, v) || !reader.end()) return std::unexpected(reader.error());
  return std::move(*v.as_array());
}

Result<Object> parse_object(std::string_view text) {
  Reader reader(text, false);
  Value v;
  if (!reader.typed(false, v) || !reader.end()) return std::unexpected(reader.error());
  return std::move(*v.as_object());
}

}  // namespace tavrel::json
