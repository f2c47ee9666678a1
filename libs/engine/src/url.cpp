/*
 * Splits an address into scheme and host and rejects it where either is malformed. The parser
 * cleans the text, reads the scheme, cuts out the authority, and strips credentials and port
 * before the host is examined. A host in brackets is read as IPv6; for special schemes any other
 * host is percent-decoded, converted to an ASCII domain and, if it ends in a number, read as IPv4.
 * Domain conversion uses one shared ICU converter and is also offered on its own.
 */
#include "url.h"

#include <unicode/uidna.h>

#include <array>
#include <cstdint>
#include <vector>

#include "platform/text.h"

namespace tavrel::engine::url {
namespace {

constexpr bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }
constexpr bool is_hex(char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
constexpr int hex_value(char c) { return is_digit(c) ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : c - 'A' + 10; }

// Compares lower-case names only, so parse lowers the scheme first. The answer decides whether a
// backslash acts as a slash and whether the host is treated as a domain.
bool is_special(std::string_view scheme) {
  return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" || scheme == "ftp" ||
         scheme == "file";
}

constexpr bool forbidden_host(char c) {
  switch (c) {
    case '\0':
    case '\t':
    case '\n':
    case '\r':
    case ' ':
    case '#':
    case '/':
    case ':':
    case '<':
    case '>':
    case '?':
    case '@':
    case '[':
    case '\\':
    case ']':
    case '^':
    case '|': return true;
    default: return false;
  }
}

constexpr bool forbidden_domain(char c) {
  // Without the cast, bytes from 0x80 up would be negative where char is signed and would pass for
  // control characters.
  const auto u = static_cast<unsigned char>(c);
  return forbidden_host(c) || u <= 0x1F || c == '%' || u == 0x7F;
}

}  // namespace

std::string percent_decode(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    // Both digits must be present, so a trailing "%4" stays as it is. "%2F" gives 2 * 16 + 15 =
    // 47, a slash. Output isn't decoded again: "%2541" becomes "%41".
    if (s[i] == '%' && i + 2 < s.size() && is_hex(s[i + 1]) && is_hex(s[i + 2])) {
      out.push_back(static_cast<char>(hex_value(s[i + 1]) * 16 + hex_value(s[i + 2])));
      i += 2;
    } else {
      out.push_back(s[i]);
    }
  }
  return out;
}

namespace {

// Returns at least one part, which the callers' use of parts.back() relies on: an empty string
// gives one empty part, and "a." gives "a" and an empty one. The views point into the input.
std::vector<std::string_view> split_dots(std::string_view s) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = s.find('.', start);
    if (dot == std::string_view::npos) {
      parts.push_back(s.substr(start));
      return parts;
    }
    parts.push_back(s.substr(start, dot - start));
    start = dot + 1;
  }
}

// An IPv4 part: decimal, 0x hexadecimal or 0-prefixed octal. Values beyond
// 32 bits saturate (they fail later in any case).
std::optional<std::uint64_t> ipv4_number(std::string_view s) {
  if (s.empty()) return std::nullopt;
  unsigned radix = 10;
  // "0x" with nothing after it leaves no digits and counts as 0. A lone "0" is too short for the
  // octal branch and stays decimal.
  if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    s.remove_prefix(2);
    radix = 16;
  } else if (s.size() >= 2 && s[0] == '0') {
    s.remove_prefix(1);
    radix = 8;
  }
  std::uint64_t value = 0;
  for (const char c : s) {
    unsigned digit = 0;
    if (radix == 16 && is_hex(c)) {
      digit = static_cast<unsigned>(hex_value(c));
    } else if (is_digit(c) && static_cast<unsigned>(c - '0') < radix) {
      digit = static_cast<unsigned>(c - '0');
    } else {
      return std::nullopt;
    }
    value = value * radix + digit;
    // Clamping after each digit keeps the next multiplication, by 16 at most, within 64 bits. The
    // clamp is still above the largest limit parse_ipv4 compares with, 2^32.
    if (value > (std::uint64_t{1} << 40)) value = std::uint64_t{1} << 40;
  }
  return value;
}

bool ends_in_number(std::string_view host) {
  std::vector<std::string_view> parts = split_dots(host);
  // One trailing dot is ignored, so "1.2.3.4." still counts as ending in a number.
  if (parts.back().empty()) {
    if (parts.size() == 1) return false;
    parts.pop_back();
  }
  const std::string_view last = parts.back();
  if (!last.empty()) {
    bool digits = true;
    for (const char c : last) digits = digits && is_digit(c);
    if (digits) return true;
  }
  return ipv4_number(last).has_value();
}

std::optional<std::string> parse_ipv4(std::string_view host) {
  std::vector<std::string_view> parts = split_dots(host);
  if (parts.back().empty() && parts.size() > 1) parts.pop_back();
  if (parts.size() > 4) return std::nullopt;
  std::vector<std::uint64_t> numbers;
  for (const auto part : parts) {
    const auto n = ipv4_number(part);
    if (!n) return std::nullopt;
    numbers.push_back(*n);
  }
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
    if (numbers[i] > 255) return std::nullopt;
  }
  // The last number fills all the bytes the earlier ones leave. "1.2.3" has three numbers, so the
  // last may be up to 2^16 - 1, and the address is 1 << 24 plus 2 << 16 plus 3, written 1.2.0.3.
  const std::uint64_t limit = std::uint64_t{1} << (8 * (5 - numbers.size()));
  if (numbers.back() >= limit) return std::nullopt;
  std::uint64_t address = numbers.back();
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) address += numbers[i] << (8 * (3 - i));
  return std::to_string(address >> 24) + "." + std::to_string((address >> 16) & 0xFF) + "." +
         std::to_string((address >> 8) & 0xFF) + "." + std::to_string(address & 0xFF);
}

// Takes the text between the brackets and returns the shortened form with brackets. Reading fills
// eight 16-bit pieces; writing starts again from those, so different spellings of one address give
// the same string.
std::optional<std::string> parse_ipv6(std::string_view s) {
  std::array<std::uint16_t, 8> address{};
  std::size_t piece = 0;
  std::optional<std::size_t> compress;
  std::size_t p = 0;
  const auto at = [&](std::size_t i) { return i < s.size() ? s[i] : '\0'; };
  const auto end = [&](std::size_t i) { return i >= s.size(); };
  if (at(p) == ':') {
    if (at(p + 1) != ':') return std::nullopt;
    p += 2;
    // The "::" takes up one piece itself, and compress remembers the index just after it. A second
    // "::" is refused, since the length of each gap would be unknown.
    compress = ++piece;
  }
  while (!end(p)) {
    if (piece == 8) return std::nullopt;
    if (at(p) == ':') {
      if (compress) return std::nullopt;
      ++p;
      compress = ++piece;
      continue;
    }
    unsigned value = 0;
    std::size_t length = 0;
    while (length < 4 && !end(p) && is_hex(at(p))) {
      value = value * 16 + static_cast<unsigned>(hex_value(at(p)));
      ++p;
      ++length;
    }
    if (at(p) == '.' && !end(p)) {
      if (length == 0) return std::nullopt;
      // The digits were read as hexadecimal but belong to a dotted IPv4 tail, so step back and
      // read them as decimal. The tail needs two pieces, hence the limit of 6.
      p -= length;
      if (piece > 6) return std::nullopt;
      int numbers_seen = 0;
      while (!end(p)) {
        std::optional<unsigned> v4;
        if (numbers_seen > 0) {
          if (at(p) == '.' && numbers_seen < 4) {
            ++p;
          } else {
            return std::nullopt;
          }
        }
        if (end(p) || !is_digit(at(p))) return std::nullopt;
        while (!end(p) && is_digit(at(p))) {
          const unsigned n = static_cast<unsigned>(at(p) - '0');
          if (!v4) {
            v4 = n;
          } else if (*v4 == 0) {
            // A further digit after a leading zero is refused, so "01" fails while "0" passes.
            return std::nullopt;
          } else {
            v4 = *v4 * 10 + n;
          }
          if (*v4 > 255) return std::nullopt;
          ++p;
        }
        address[piece] = static_cast<std::uint16_t>(address[piece] * 0x100 + *v4);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece;
      }
      if (numbers_seen != 4) return std::nullopt;
      break;
    }
    if (!end(p) && at(p) == ':') {
      ++p;
      // A single colon must be followed by something, so "1:" fails.
      if (end(p)) return std::nullopt;
    } else if (!end(p)) {
      return std::nullopt;
    }
    address[piece++] = static_cast<std::uint16_t>(value);
  }
  if (compress) {
    // Moves the pieces read after "::" to the end, leaving zeros in the gap. For "::1" compress is
    // 1 and piece is 2, so one swap exchanges address[1] with address[7].
    std::size_t swaps = piece - *compress;
    piece = 7;
    while (piece != 0 && swaps > 0) {
      std::swap(address[piece], address[*compress + swaps - 1]);
      --piece;
      --swaps;
    }
  } else if (piece != 8) {
    return std::nullopt;
  }
  // Serialise, compressing the first longest run of two or more zero pieces.
  std::optional<std::size_t> run_start;
  // Starting at 1 leaves a lone zero piece uncompressed, and the strict comparison below keeps the
  // first of equally long runs.
  std::size_t best = 1;
  for (std::size_t i = 0; i < 8;) {
    std::size_t j = i;
    while (j < 8 && address[j] == 0) ++j;
    if (j - i > best) {
      best = j - i;
      run_start = i;
    }
    i = j == i ? i + 1 : j;
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "[";
  bool ignore_zero = false;
  for (std::size_t i = 0; i < 8; ++i) {
    if (ignore_zero && address[i] == 0) continue;
    ignore_zero = false;
    if (run_start == i) {
      // After an earlier piece one colon is already written, so only a run at the start needs
      // both.
      out += i == 0 ? "::" : ":";
      ignore_zero = true;
      continue;
    }
    bool started = false;
    for (int shift = 12; shift >= 0; shift -= 4) {
      const unsigned digit = (address[i] >> shift) & 0xF;
      // Leading zeros are dropped, but the last digit is written in any case, so a zero piece
      // gives "0".
      if (digit != 0 || started || shift == 0) {
        out.push_back(kHex[digit]);
        started = true;
      }
    }
    if (i != 7) out.push_back(':');
  }
  out.push_back(']');
  return out;
}

// Opened once on first use and kept for the life of the process. If opening fails, the null is
// kept too and each later convert returns none.
const UIDNA* idna() {
  static const UIDNA* converter = [] {
    UErrorCode status = U_ZERO_ERROR;
    UIDNA* c = uidna_openUTS46(
        UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII | UIDNA_NONTRANSITIONAL_TO_UNICODE,
        &status);
    return U_SUCCESS(status) ? c : nullptr;
  }();
  return converter;
}

// Errors that the URL standard's options leave out (CheckHyphens and
// VerifyDnsLength are off).
constexpr std::uint32_t kIgnoredErrors = UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG |
                                         UIDNA_ERROR_DOMAIN_NAME_TOO_LONG | UIDNA_ERROR_LEADING_HYPHEN |
                                         UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;

template <typename Convert>
std::optional<std::string> convert(std::string_view in, Convert fn) {
  const UIDNA* c = idna();
  // The size limit keeps both the input length and the buffer of four times that plus 16 within
  // int32_t.
  if (c == nullptr || in.size() > 0x7FFFFFF) return std::nullopt;
  std::string out(in.size() * 4 + 16, '\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    UErrorCode status = U_ZERO_ERROR;
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    const int32_t n =
        fn(c, in.data(), static_cast<int32_t>(in.size()), out.data(), static_cast<int32_t>(out.size()), &info, &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      // On overflow ICU reports the length it needs, so the second attempt runs with a buffer that
      // fits.
      out.assign(static_cast<std::size_t>(n) + 1, '\0');
      continue;
    }
    // Problems with the name itself arrive in info.errors while status still reports success, so
    // both must be tested.
    if (U_FAILURE(status) || (info.errors & ~kIgnoredErrors) != 0) return std::nullopt;
    out.resize(static_cast<std::size_t>(n));
    return out;
  }
  return std::nullopt;
}

// Expects a host already freed of credentials and port. For schemes that aren't special the text
// is returned as typed, with its case kept.
std::optional<std::string> parse_host(std::string_view input, bool special) {
  if (!input.empty() && input.front() == '[') {
    if (input.back() != ']' || input.size() < 2) return std::nullopt;
    return parse_ipv6(input.substr(1, input.size() - 2));
  }
  if (!special) {
    for (const char c : input) {
      if (forbidden_host(c)) return std::nullopt;
    }
    return std::string(input);
  }
  // Decoding has to come before the domain conversion, and the character check after it: "a%2Fb"
  // only shows its slash once decoded, and is then refused.
  const std::string domain = platform::utf8_lossy(percent_decode(input));
  auto ascii = domain_to_ascii(domain);
  if (!ascii || ascii->empty()) return std::nullopt;
  for (const char c : *ascii) {
    if (forbidden_domain(c)) return std::nullopt;
  }
  // A domain ending in a number must be a valid IPv4 address; there is no falling back to a name.
  if (ends_in_number(*ascii)) return parse_ipv4(*ascii);
  return ascii;
}

}  // namespace

std::optional<std::string> domain_to_ascii(std::string_view domain) {
  bool plain = true;
  for (const char c : domain) plain = plain && static_cast<unsigned char>(c) < 0x80;
  // Plain ASCII without an "xn--" label is just lowered, with no need for ICU. Such a label goes
  // through the converter so that its Punycode is checked.
  if (plain) {
    bool punycode = false;
    for (const auto label : split_dots(domain)) {
      punycode = punycode || (label.size() >= 4 && platform::ascii_lower(label[0]) == 'x' &&
                              platform::ascii_lower(label[1]) == 'n' && label[2] == '-' && label[3] == '-');
    }
    if (!punycode) {
      return platform::ascii_lowercase(domain);
    }
  }
  return convert(domain, uidna_nameToASCII_UTF8);
}

std::optional<std::string> domain_to_unicode(std::string_view domain) {
  return convert(domain, uidna_nameToUnicodeUTF8);
}

std::optional<Parsed> parse(std::string_view raw) {
  // Leading and trailing C0 controls and spaces go; tabs and newlines
  // anywhere are removed.
  while (!raw.empty() && static_cast<unsigned char>(raw.front()) <= 0x20) raw.remove_prefix(1);
  while (!raw.empty() && static_cast<unsigned char>(raw.back()) <= 0x20) raw.remove_suffix(1);
  std::string input;
  input.reserve(raw.size());
  for (const char c : raw) {
    if (c != '\t' && c != '\n' && c != '\r') input.push_back(c);
  }
  std::string_view s = input;
  // A scheme must start with a letter, so a relative address such as "/page" or an empty one gives
  // none.
  if (s.empty() || !is_alpha(s[0])) return std::nullopt;
  std::size_t colon = 0;
  while (colon < s.size() && s[colon] != ':') {
    const char c = s[colon];
    if (!is_alpha(c) && !is_digit(c) && c != '+' && c != '-' && c != '.') return std::nullopt;
    ++colon;
  }
  if (colon == s.size()) return std::nullopt;
  Parsed out;
  for (std::size_t i = 0; i < colon; ++i) out.scheme.push_back(platform::ascii_lower(s[i]));
  std::string_view rest = s.substr(colon + 1);
  const bool special = is_special(out.scheme);
  if (out.scheme == "file") return out;  // file addresses are never opened; their hosts are not needed
  const auto slash = [&](char c) { return c == '/' || (special && c == '\\'); };
  // Special schemes skip any number of slashes, even zero, so "http:example.com" still has the
  // host example.com.
  if (special) {
    while (!rest.empty() && slash(rest.front())) rest.remove_prefix(1);
  } else if (rest.size() >= 2 && rest[0] == '/' && rest[1] == '/') {
    rest.remove_prefix(2);
  } else {
    return out;  // a path or an opaque path: nothing here can fail
  }
  std::size_t end = 0;
  while (end < rest.size() && !slash(rest[end]) && rest[end] != '?' && rest[end] != '#') ++end;
  std::string_view authority = rest.substr(0, end);
  const std::size_t at = authority.rfind('@');
  const bool credentials = at != std::string_view::npos;
  if (credentials) authority.remove_prefix(at + 1);
  // The port starts at the first colon outside brackets.
  bool in_brackets = false;
  std::size_t port_colon = std::string_view::npos;
  // Colons inside brackets belong to an IPv6 address. In "[::1]:80" only the one before 80 counts.
  for (std::size_t i = 0; i < authority.size(); ++i) {
    if (authority[i] == '[') in_brackets = true;
    if (authority[i] == ']') in_brackets = false;
    if (authority[i] == ':' && !in_brackets) {
      port_colon = i;
      break;
    }
  }
  const std::string_view host_text = authority.substr(0, port_colon);
  if (host_text.empty() && (special || credentials || port_colon != std::string_view::npos)) return std::nullopt;
  if (port_colon != std::string_view::npos) {
    const std::string_view port = authority.substr(port_colon + 1);
    std::uint32_t value = 0;
    for (const char c : port) {
      if (!is_digit(c)) return std::nullopt;
      value = value * 10 + static_cast<std::uint32_t>(c - '0');
      // Tested after each digit, so value can't overflow however long the port is. An empty port
      // passes, and the number isn't kept.
      if (value > 65535) return std::nullopt;
    }
  }
  if (host_text.empty()) {
    // An empty host differs from none: the address had an authority, but nothing in it.
    out.host = std::string();
    return out;
  }
  out.host = parse_host(host_text, special);
  if (!out.host) return std::nullopt;
  return out;
}

}  // namespace tavrel::engine::url
