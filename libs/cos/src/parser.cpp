/*
 * Reads values out of raw file bytes. A Lexer moves one position over a byte span; the scalar
 * readers take up at that position, and nested values go through ValueReader. indirect_header and
 * parse_indirect_in build numbered objects on top of that, down to stream data, whose end comes
 * from Length when the bytes confirm it and from a search when they do not. readable_entries is
 * the lenient way into a damaged dictionary: it keeps the entries that can be read and steps over
 * the rest.
 */
#include "cos/parser.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include <fmt/format.h>

#include "cos/value_reader.h"
#include "platform/text.h"

namespace tavrel::cos::parser {
namespace {

bool is_digit(std::uint8_t b) { return b >= '0' && b <= '9'; }

// Gives -1 for a byte that is no hex digit, so callers test the sign before they shift the result.
int hex_value(std::uint8_t b) {
  if (b >= '0' && b <= '9') return b - '0';
  if (b >= 'a' && b <= 'f') return b - 'a' + 10;
  if (b >= 'A' && b <= 'F') return b - 'A' + 10;
  return -1;
}

bool all_digits(std::string_view s) {
  // An empty view is no number; this is what refuses a lone sign once the caller has stripped it.
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// An unsigned decimal integer of at most 64 bits, with one optional '+'.
std::optional<std::uint64_t> parse_u64(std::string_view s) {
  // Up to 19 digits, as object numbers are, cannot overflow: read at once.
  if (!s.empty() && s.size() <= 19) {
    std::uint64_t v = 0;
    bool digits = true;
    for (const char c : s) {
      // A non-digit makes v meaningless, but the arithmetic is unsigned and merely wraps, and v is
      // dropped when digits is false.
      digits = digits && c >= '0' && c <= '9';
      v = v * 10 + static_cast<std::uint64_t>(c - '0');
    }
    if (digits) return v;
  }
  // Signed and longer tokens come here, and so does anything malformed. Only one '+' goes, so
  // "++5" gives nothing. from_chars reports overflow: 18446744073709551615 is read, one more is
  // not.
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (!all_digits(s)) return std::nullopt;
  std::uint64_t v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
  return v;
}

// Only `s` is folded to lower case, so `word` must be given in lower case.
bool iequals_prefix(std::string_view s, std::string_view word) {
  if (s.size() < word.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    char c = s[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != word[i]) return false;
  }
  return true;
}

}  // namespace

// The length of the longest start of `s` that reads as a float, sign included, or 0 when there is
// none: "-1.5x" gives 4. parse_float accepts a string only when this covers all of it, while
// Lexer::number also uses it to cut off trailing junk.
std::size_t float_prefix_length(std::string_view s) {
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  const std::string_view rest = s.substr(i);
  // The long spelling has to be tried first, or "infinity" would match as "inf" with five letters
  // left over.
  if (iequals_prefix(rest, "infinity")) return i + 8;
  if (iequals_prefix(rest, "inf")) return i + 3;
  if (iequals_prefix(rest, "nan")) return i + 3;
  std::size_t digits = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
  if (i < s.size() && s[i] == '.') {
    std::size_t j = i + 1, frac = 0;
    while (j < s.size() && s[j] >= '0' && s[j] <= '9') ++j, ++frac;
    // One digit on either side of the point is enough: "5." and ".5" pass, "." alone does not.
    if (digits + frac == 0) return 0;
    i = j;
  } else if (digits == 0) {
    return 0;
  }
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    std::size_t j = i + 1;
    if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
    std::size_t exp_digits = 0;
    while (j < s.size() && s[j] >= '0' && s[j] <= '9') ++j, ++exp_digits;
    // An exponent counts only if it has digits: "1e5" has length 3, but "1e+" has length 1.
    if (exp_digits > 0) i = j;
  }
  return i;
}

std::optional<double> parse_float(std::string_view s) {
  // This also keeps from_chars from seeing forms it would take by itself, such as a second '-'
  // after the sign removed below.
  if (s.empty() || float_prefix_length(s) != s.size()) return std::nullopt;
  bool negative = false;
  std::string_view body = s;
  // from_chars does not accept a leading '+', so the sign is taken off here and put back on the
  // result.
  if (body.front() == '+' || body.front() == '-') {
    negative = body.front() == '-';
    body.remove_prefix(1);
  }
  double value = 0;
  auto [p, ec] = std::from_chars(body.data(), body.data() + body.size(), value, std::chars_format::general);
  // from_chars leaves value untouched in this case and does not say on which side of the range the
  // number fell.
  if (ec == std::errc::result_out_of_range) {
    // Decide between overflow and underflow from the decimal magnitude:
    // the position of the first significant digit plus the exponent.
    const std::size_t epos = body.find_first_of("eE");
    const std::string_view mant = body.substr(0, epos);
    const std::size_t point = mant.find('.');
    const std::size_t int_len = point == std::string_view::npos ? mant.size() : point;
    const std::size_t first = mant.find_first_of("123456789");
    // Only the sign of the magnitude is used, as numbers out of range lie hundreds of powers of
    // ten from 1. "123e400" gives 3 + 400 = 403 and becomes infinity; "0.001e-400" gives -2 - 400
    // = -402 and becomes 0.
    long long magnitude = 0;
    if (first == std::string_view::npos) {
      magnitude = -1;
    } else if (first < int_len) {
      magnitude = static_cast<long long>(int_len - first);
    } else {
      magnitude = -static_cast<long long>(first - int_len - 1);
    }
    if (first != std::string_view::npos && epos != std::string_view::npos) {
      std::string_view es = body.substr(epos + 1);
      bool eneg = false;
      if (!es.empty() && (es.front() == '+' || es.front() == '-')) {
        eneg = es.front() == '-';
        es.remove_prefix(1);
      }
      long long e = 0;
      // The cap keeps an exponent of many digits from overflowing e, and is far beyond what
      // decides the sign for ordinary mantissas.
      for (char c : es) e = std::min<long long>(e * 10 + (c - '0'), 1'000'000'000'000LL);
      magnitude += eneg ? -e : e;
    }
    value = magnitude > 0 ? std::numeric_limits<double>::infinity() : 0.0;
  } else if (ec != std::errc() || p != body.data() + body.size()) {
    return std::nullopt;
  }
  return negative ? -value : value;
}

// A start past the end is pulled back to the end, since n - pos_ in eat_keyword would wrap for a
// larger position.
Lexer::Lexer(ByteSpan data, std::uint64_t pos) : data_(data), pos_(pos < data.size() ? pos : data.size()) {}

// The run of regular bytes at the position, as a view into the data. It skips no white space first
// and is empty at a delimiter, at white space or at the end, so callers skip ahead themselves.
std::string_view Lexer::token() {
  const std::uint8_t* d = data_.data();
  const std::size_t n = data_.size();
  const std::size_t start = pos_;
  std::size_t p = start;
  while (p < n && is_regular(d[p])) ++p;
  pos_ = p;
  return {reinterpret_cast<const char*>(d) + start, p - start};
}

// White space before the keyword is consumed even when the answer is false; the keyword itself is
// consumed only on a match.
bool Lexer::eat_keyword(std::string_view keyword) {
  skip_ws();
  const std::size_t n = data_.size();
  // The length test comes first, so that the first byte and the memcmp below stay inside the data.
  if (n - pos_ < keyword.size() || (!keyword.empty() && data_[pos_] != keyword[0])) return false;
  if (std::memcmp(data_.data() + pos_, keyword.data(), keyword.size()) != 0) return false;
  const std::uint64_t after = pos_ + keyword.size();
  // The keyword has to end here: "objx" is not "obj", while "obj<<" matches because '<' is a
  // delimiter.
  if (after < n && is_regular(data_[after])) return false;
  pos_ = after;
  return true;
}

CosResult<Object> Lexer::object_depth(std::uint32_t depth) { return ValueReader<CosModel>(*this).object(depth); }

CosResult<Dict> Lexer::dict_body(std::uint32_t depth) { return ValueReader<CosModel>(*this).dict_body(depth); }

// Three outcomes share the result: a bool, an empty optional for null, and an error. The position
// must be before the end of the data, because an empty token makes this read the byte there.
CosResult<std::optional<bool>> Lexer::keyword() {
  const std::uint64_t start = pos_;
  const std::string_view tok = token();
  if (tok.empty()) {
    const std::uint8_t b = data_[pos_];
    // Steps over the offending byte, so that a caller going on after the error does not meet it
    // again; the error still names its position.
    ++pos_;
    return std::unexpected(CosError::syntax(start, fmt::format("unexpected byte 0x{:02x}", b)));
  }
  if (tok == "true") return true;
  if (tok == "false") return false;
  if (tok == "null") return std::nullopt;
  return std::unexpected(
      CosError::syntax(start, fmt::format("unexpected keyword {}", platform::quoted(platform::utf8_lossy(tok)))));
}

CosResult<Lexer::Number> Lexer::number() {
  auto real = [](double d) {
    Number n;
    n.kind = Object::Kind::Real;
    // A real beyond the range of a double, or a token read as infinity or
    // NaN, is legal in a file but no writer can give it back: the largest
    // finite value of its sign in its place, and 0 for NaN, so that nothing
    // read from a file ever stops a save.
    if (std::isnan(d)) d = 0.0;
    if (std::isinf(d)) d = std::copysign(std::numeric_limits<double>::max(), d);
    n.real = d;
    return n;
  };
  auto integer = [](std::int64_t i) {
    Number n;
    n.integer = i;
    return n;
  };
  // The common forms are settled here; what follows is the tolerant reading for the rest.
  if (Number usual; usual_number(usual)) return usual;
  const std::uint64_t start = pos_;
  std::int64_t value = 0;
  const std::string_view tok = token();
  // Tested before the branches because the one for a point accepts almost anything, and the last
  // error quotes the token as it stands.
  if (!platform::is_valid_utf8(tok)) return std::unexpected(CosError::syntax(pos_, "bad number"));

  // A token with a point never fails. Leading '+' signs go, the first "--" becomes "-", and the
  // longest float at the start counts: "--1.5" is -1.5, "12.34.56" is 12.34, and ".-" is 0.
  if (tok.find('.') != std::string_view::npos) {
    std::string s(
        tok.substr(tok.find_first_not_of('+') == std::string_view::npos ? tok.size() : tok.find_first_not_of('+')));
    if (auto dd = s.find("--"); dd != std::string::npos) s.erase(dd, 1);
    const std::size_t len = float_prefix_length(s);
    if (len == 0) return real(0.0);
    return real(parse_float(std::string_view(s).substr(0, len)).value_or(0.0));
  }

  std::string_view body = tok;
  while (!body.empty() && body.front() == '+') body.remove_prefix(1);
  bool is_int = false;
  {
    std::string_view digits = body;
    if (!digits.empty() && digits.front() == '-') digits.remove_prefix(1);
    if (all_digits(digits)) {
      // An integer outside 64 bits leaves is_int false and is read as a real instead, so
      // 9223372036854775808 is kept as a double rather than refused.
      auto [p, ec] = std::from_chars(body.data(), body.data() + body.size(), value);
      is_int = ec == std::errc() && p == body.data() + body.size();
    }
  }
  if (!is_int) {
    // This takes the whole token, not body: "1e5" becomes a real, but "++1e5" is an error.
    if (auto f = parse_float(tok)) return real(*f);
    return std::unexpected(CosError::syntax(start, fmt::format("bad number {}", platform::quoted(std::string(tok)))));
  }
  // Object numbers are not negative, so such a value cannot open an "N G R" reference.
  if (value < 0) return integer(value);
  return reference_or(value);
}

// Called with the position just after the opening parenthesis, which is why nesting starts at 1.
// Balanced inner parentheses belong to the text: the rest "a(b)c)" yields "a(b)c".
CosResult<PdfString> Lexer::literal_string() {
  std::string out;
  int nesting = 1;
  const std::uint8_t* d = data_.data();
  const std::size_t n = data_.size();
  while (pos_ < n) {
    // Runs of bytes that stand for themselves go in at once.
    std::size_t run = pos_;
    while (run < n && d[run] != '(' && d[run] != ')' && d[run] != '\\' && d[run] != '\r') ++run;
    out.append(reinterpret_cast<const char*>(d) + pos_, run - pos_);
    pos_ = run;
    if (pos_ >= n) break;
    std::uint8_t b = data_[pos_++];
    switch (b) {
      case '(':
        ++nesting;
        out.push_back('(');
        break;
      case ')':
        if (--nesting == 0) return PdfString(std::move(out), false);
        out.push_back(')');
        break;
      case '\r':
        // A CR or CR LF inside the string counts as one LF; a bare LF has already gone in with the
        // run.
        if (pos_ < n && data_[pos_] == '\n') ++pos_;
        out.push_back('\n');
        break;
      case '\\': {
        if (pos_ >= n) return std::unexpected(CosError::syntax(n, "unterminated string"));
        const std::uint8_t e = data_[pos_++];
        switch (e) {
          case 'n': out.push_back('\n'); break;
          case 'r': out.push_back('\r'); break;
          case 't': out.push_back('\t'); break;
          case 'b': out.push_back('\b'); break;
          case 'f': out.push_back('\f'); break;
          // A backslash before a line end joins the two lines, so neither goes into the text.
          case '\n': break;
          case '\r':
            if (pos_ < n && data_[pos_] == '\n') ++pos_;
            break;
          default:
            if (e >= '0' && e <= '7') {
              // One to three octal digits are taken: "\0053" is byte 5 followed by '3'. A value
              // over one byte loses its high bits, so "\777" (511) becomes 255.
              unsigned v = e - '0';
              for (int k = 0; k < 2 && pos_ < n && data_[pos_] >= '0' && data_[pos_] <= '7'; ++k)
                v = v * 8 + (data_[pos_++] - '0');
              out.push_back(static_cast<char>(v & 0xFF));
            } else {
              // For any other byte just the backslash is dropped, which is also how "\(", "\)" and
              // "\\" come out right.
              out.push_back(static_cast<char>(e));
            }
        }
        break;
      }
      default: out.push_back(static_cast<char>(b));
    }
  }
  return std::unexpected(CosError::syntax(n, "unterminated string"));
}

CosResult<PdfString> Lexer::hex_string() {
  std::string out;
  // The pending first digit of a pair; -1 means none, as 0 is a digit.
  int high = -1;
  const std::size_t n = data_.size();
  while (pos_ < n) {
    const std::uint8_t b = data_[pos_++];
    if (is_white(b)) continue;
    if (b == '>') {
      // An odd last digit is taken as if a 0 followed: "ABC>" gives the bytes AB and C0.
      if (high >= 0) out.push_back(static_cast<char>(high << 4));
      return PdfString(std::move(out), true);
    }
    const int v = hex_value(b);
    if (v < 0) return std::unexpected(CosError::syntax(pos_, "invalid hex digit"));
    if (high < 0) {
      high = v;
    } else {
      out.push_back(static_cast<char>((high << 4) | v));
      high = -1;
    }
  }
  return std::unexpected(CosError::syntax(n, "unterminated hex string"));
}

std::string Lexer::name_body() {
  std::string decoded;
  const std::string_view bytes = name_bytes(decoded);
  // The pointers tell where the name lies: a view into decoded can be moved out, any other is
  // copied.
  return bytes.data() == decoded.data() ? std::move(decoded) : std::string(bytes);
}

// Finishes a name whose bytes from `start` up to the position were already scanned and are copied
// as they are. The view returned points into `decoded`, so it holds only while that string lives
// unchanged.
std::string_view Lexer::escaped_name(std::size_t start, std::string& decoded) {
  const std::uint8_t* d = data_.data();
  const std::size_t n = data_.size();
  decoded.assign(reinterpret_cast<const char*>(d) + start, pos_ - start);
  while (pos_ < n && is_regular(d[pos_])) {
    const std::uint8_t b = d[pos_];
    // "a#20b" becomes "a b". A '#' without two hex digits after it is kept as an ordinary byte.
    if (b == '#' && pos_ + 2 < n) {
      const int hi = hex_value(d[pos_ + 1]);
      const int lo = hex_value(d[pos_ + 2]);
      if (hi >= 0 && lo >= 0) {
        decoded.push_back(static_cast<char>((hi << 4) | lo));
        pos_ += 3;
        continue;
      }
    }
    decoded.push_back(static_cast<char>(b));
    ++pos_;
  }
  return decoded;
}

namespace {

// The whole number of at most 19 digits that is the token at `p`, read as
// parse_u64 reads it, with `p` past it; nothing for any other token.
std::optional<std::uint64_t> digits_token(ByteSpan data, std::size_t& p) {
  const std::uint8_t* d = data.data();
  const std::size_t n = data.size();
  const std::size_t start = p;
  std::uint64_t value = 0;
  for (; p < n && is_digit(d[p]) && p - start < 19; ++p) value = value * 10 + (d[p] - '0');
  // A twentieth digit is itself a regular byte, so a longer number is refused here along with
  // tokens like "12a". `p` may have moved by then.
  if (p == start || (p < n && is_regular(d[p]))) return std::nullopt;
  return value;
}

// "N G obj" of plain digits, as the general reading below takes it, in one
// pass over the bytes; nothing for any other header, which that reading
// then reads (and tells what is wrong with it).
std::optional<IndirectHeader> plain_header(Lexer& lx) {
  const ByteSpan data = lx.data();
  // Works on a local position and moves the lexer only on success, so that indirect_header can
  // start again from the same place.
  std::size_t p = skip_white(data, lx.pos());
  const auto num = digits_token(data, p);
  if (!num) return std::nullopt;
  p = skip_white(data, p);
  const auto gen = digits_token(data, p);
  if (!gen) return std::nullopt;
  p = skip_white(data, p);
  const std::uint8_t* d = data.data();
  if (data.size() - p < 3 || d[p] != 'o' || d[p + 1] != 'b' || d[p + 2] != 'j' ||
      (p + 3 < data.size() && is_regular(d[p + 3])))
    return std::nullopt;
  lx.set_pos(p + 3);
  // Too large a number is held at the maximum. A bare cast would wrap 4294967297 to 1 and pass it
  // off as another object.
  return IndirectHeader{static_cast<std::uint32_t>(std::min<std::uint64_t>(*num, 0xFFFFFFFFu)),
                        static_cast<std::uint16_t>(std::min<std::uint64_t>(*gen, 0xFFFFu))};
}

}  // namespace

CosResult<IndirectHeader> indirect_header(Lexer& lx) {
  const std::uint64_t header_at = lx.pos();
  if (auto plain = plain_header(lx)) return *plain;
  lx.skip_ws();
  // Takes headers the fast pass leaves, such as "+5 0 obj" or a number padded with zeros beyond 19
  // digits.
  const auto num = parse_u64(lx.token());
  lx.skip_ws();
  const auto gen = parse_u64(lx.token());
  if (!num || !gen) return std::unexpected(CosError::syntax(header_at, "expected object header"));
  if (!lx.eat_keyword("obj")) return std::unexpected(CosError::syntax(lx.pos(), "expected 'obj'"));
  return IndirectHeader{static_cast<std::uint32_t>(std::min<std::uint64_t>(*num, 0xFFFFFFFFu)),
                        static_cast<std::uint16_t>(std::min<std::uint64_t>(*gen, 0xFFFFu))};
}

// Reads the object at `offset`. When `buffer` is given, offsets in `data` must be offsets in it
// too, since stream data is taken from it by the same range.
CosResult<Indirect> parse_indirect_in(ByteSpan data, const SharedBuffer* buffer, std::uint64_t offset,
                                      const LengthResolver& resolve_length) {
  Lexer lx(data, offset);
  const auto header = indirect_header(lx);
  if (!header) return std::unexpected(header.error());

  Indirect result;
  result.num = header->num;
  result.gen = header->gen;

  auto parsed = lx.object_depth(0);
  if (!parsed) {
    if (lx.eat_keyword("endobj")) return result;  // Null
    return std::unexpected(std::move(parsed.error()));
  }
  lx.skip_ws();
  // The kind is tested first, so the keyword is consumed only after a dictionary.
  if (parsed->kind() != Object::Kind::Dictionary || !lx.eat_keyword("stream")) {
    result.object = std::move(*parsed);
    // Only this path sets result.end; for a stream or an empty object it keeps its default.
    result.end = lx.pos();
    return result;
  }

  // Stream data.
  const std::size_t n = data.size();
  // One line end at most is skipped, be it CR LF, LF or a lone CR; whatever comes after it is
  // data.
  std::uint64_t s = lx.pos();
  if (s < n && data[s] == '\r') {
    ++s;
    if (s < n && data[s] == '\n') ++s;
  } else if (s < n && data[s] == '\n') {
    ++s;
  }

  Dict dict = std::move(*parsed->as_dict_mut());
  // Stays empty when Length is missing, of another kind, or a reference without a resolver; the
  // end is then searched for.
  std::optional<std::uint64_t> candidate;
  if (const Object* len = dict.get("Length")) {
    if (auto* i = std::get_if<std::int64_t>(&len->variant())) {
      // A negative length turns into a value of at least 2^63, which the check below refuses.
      candidate = static_cast<std::uint64_t>(*i);
    } else if (auto r = len->as_ref(); r && resolve_length) {
      candidate = resolve_length(r->num, r->gen);
    }
  }

  std::uint64_t end = 0;
  bool trusted = false;
  // Compares with the room left instead of adding first, so a huge length cannot overflow the sum.
  if (candidate && *candidate < (std::uint64_t{1} << 63) && s <= n && *candidate <= n - s) {
    Lexer at_end_kw(data, s + *candidate);
    // A length is believed only if the keyword follows it, with white space allowed between. A
    // wrong one that lands amid the data falls through to the search.
    if (at_end_kw.eat_keyword("endstream")) {
      end = s + *candidate;
      trusted = true;
    }
  }
  if (!trusted) {
    static constexpr std::string_view kEnd = "endstream";
    if (s > n || n - s < kEnd.size()) return std::unexpected(CosError::syntax(s, "stream without endstream"));
    const void* hit = memmem(data.data() + s, n - s, kEnd.data(), kEnd.size());
    // A stream whose endstream is missing or misspelt ends where its object
    // does, as viewers read it: its data is kept, not lost.
    static constexpr std::string_view kEndObj = "endobj";
    if (!hit) hit = memmem(data.data() + s, n - s, kEndObj.data(), kEndObj.size());
    if (!hit) return std::unexpected(CosError::syntax(s, "stream without endstream"));
    end = static_cast<const std::uint8_t*>(hit) - data.data();
    // The line end before the keyword is not data. LF goes before CR, so CR LF is removed whole,
    // and the tests against s keep an empty stream empty.
    if (end > s && data[end - 1] == '\n') --end;
    if (end > s && data[end - 1] == '\r') --end;
  }

  // The range is cut from the buffer when there is one, so its size is the bound then.
  const std::size_t limit = buffer && *buffer ? (*buffer)->size() : n;
  if (end > limit || s > end) return std::unexpected(CosError::syntax(s, "stream data past the end of the file"));

  Stream stream;
  if (buffer && *buffer) {
    stream.data = Bytes(*buffer, s, end);
  } else {
    // The span only borrows its bytes, so without a buffer the stream gets its own.
    stream.data = Bytes::owned(Buffer(data.begin() + s, data.begin() + end));
  }
  // Length now states the size really found, as a direct integer, whatever wrong value or
  // reference was there.
  dict.set("Length", Object(static_cast<std::int64_t>(end - s)));
  stream.dict = std::move(dict);
  result.object = Object(std::move(stream));
  return result;
}

namespace {

// The end of the value at `p` that could not be read: one token, string or
// bracketed value, its brackets followed to their close or the end of the
// data. Always past `p`.
std::size_t past_damaged(ByteSpan data, std::size_t p) {
  const std::size_t n = data.size();
  const std::size_t start = p;
  // Counts open "[" and "<<" together without matching their kinds, so either close ends the
  // innermost one.
  std::uint32_t depth = 0;
  do {
    p = skip_white(data, p);
    if (p >= n) break;
    const std::uint8_t b = data[p];
    const bool pair = p + 1 < n && data[p + 1] == b;
    if (b == '(') {
      // Strings are passed over whole, so a bracket inside one does not count: "[1 (a]b) 2]" ends
      // at its last bracket.
      int nesting = 1;
      for (++p; p < n && nesting > 0; ++p) {
        if (data[p] == '\\') {
          ++p;
        } else if (data[p] == '(') {
          ++nesting;
        } else if (data[p] == ')') {
          --nesting;
        }
      }
    } else if (b == '<' && pair) {
      ++depth, p += 2;
    } else if (b == '<') {
      while (p < n && data[p] != '>') ++p;
      if (p < n) ++p;
    } else if (b == '[') {
      ++depth, ++p;
    } else if (b == ']' || (b == '>' && pair)) {
      // A close at the outer level is the dictionary's own.
      if (depth == 0) break;
      --depth, p += b == ']' ? 1 : 2;
    } else {
      // A name, a token, or a stray delimiter with what sticks to it.
      ++p;
      while (p < n && is_regular(data[p])) ++p;
    }
  } while (depth > 0);
  // A close at the outer level consumes nothing; one byte is then given up so that the loop in
  // readable_entries moves on.
  return p > start ? p : start + 1;
}

}  // namespace

// Gives nothing if the header or the opening "<<" is not there; otherwise a dictionary, possibly
// empty, that ends at ">>" or with the data.
std::optional<Dict> readable_entries(ByteSpan data, std::uint64_t offset) {
  Lexer lx(data, offset);
  if (!indirect_header(lx)) return std::nullopt;
  lx.skip_ws();
  const std::size_t n = data.size();
  if (lx.pos() + 1 >= n || data[lx.pos()] != '<' || data[lx.pos() + 1] != '<') return std::nullopt;
  lx.set_pos(lx.pos() + 2);
  Dict out;
  for (;;) {
    lx.skip_ws();
    const std::size_t p = lx.pos();
    if (p >= n || (data[p] == '>' && p + 1 < n && data[p + 1] == '>')) return out;
    // No key starts here, so one item is dropped and the search for the next key goes on.
    if (data[p] != '/') {
      lx.set_pos(past_damaged(data, p));
      continue;
    }
    lx.set_pos(p + 1);
    std::string key = lx.name_body();
    lx.skip_ws();
    const std::size_t at = lx.pos();
    // A last key with no value before the close is left out.
    if (at + 1 < n && data[at] == '>' && data[at + 1] == '>') return out;
    auto value = lx.object_depth(1);
    if (value) {
      out.set(std::move(key), std::move(*value));
    } else {
      // Starts again from the value's first byte, not from where reading stopped: if "[1 x 2] /B
      // 3" fails at x, the whole array is skipped and /B is read next.
      lx.set_pos(past_damaged(data, at));
    }
  }
}

}  // namespace tavrel::cos::parser
