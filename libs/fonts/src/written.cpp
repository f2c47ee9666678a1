/*
 * Prepares text for writing into a PDF: it measures and wraps lines, and encodes characters as
 * WinAnsi bytes, literal strings or the codes of a Unicode CMap. Wrapping first makes the text
 * valid UTF-8, then cuts it at line breaks and fills each line with the measure it was given.
 * Widths come out in the unit of the size, from character widths in thousandths. Text need not be
 * valid UTF-8, as it is decoded lossily.
 */
#include "fonts/written.h"

#include "encodings.h"
#include "platform/text.h"

namespace tavrel::fonts {
namespace {

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

}  // namespace

// clang-format off
int helvetica_char_width(char32_t c) {
  // Widths are shared by groups of characters. White space must be tested first, or U+00A0 and the
  // wider Unicode spaces would get the 584 of the next line.
  if (is_white_space(c)) return 260;
  if (c >= 0x80) return 584;
  switch (c) {
    case '!': case '\'': case ',': case '.': case ':': case ';': case 'I': case 'i': case 'j':
    case 'l': case '|':
      return 260;
    case '"': case '(': case ')': case '-': case '/': case '[': case ']': case 'f': case 'r':
    case 't':
      return 333;
    case 'J': case 'c': case 'k': case 's': case 'v': case 'x': case 'y': case 'z':
      return 500;
    case '#': case '$': case '?': case '_': case 'a': case 'b': case 'd': case 'e': case 'g':
    case 'h': case 'n': case 'o': case 'p': case 'q': case 'u':
      return 556;
    case 'w':
      return 722;
    case 'M': case 'm':
      return 833;
    case 'W':
      return 944;
    case '@':
      return 1015;
    default:
      break;
  }
  if (c >= '0' && c <= '9') return 556;
  if (c >= 'A' && c <= 'Z') return 680;  // I, J, M and W are handled above
  // What is left is control characters and signs such as "+", "&" and "=".
  return 584;
}
// clang-format on

namespace {

bool is_full_width(char32_t c) {
  return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0x303E) || (c >= 0x3041 && c <= 0x33FF) ||
         (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xA000 && c <= 0xA4CF) ||
         (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) ||
         (c >= 0xFF00 && c <= 0xFF60) || (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x20000 && c <= 0x3FFFD);
}

bool is_half_width(char32_t c) { return (c >= 0xFF61 && c <= 0xFFDC) || (c >= 0xFFE8 && c <= 0xFFEE); }

// The byte length of the UTF-8 sequence that starts with `lead` (valid text).
std::size_t sequence_length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead < 0xE0) return 2;
  if (lead < 0xF0) return 3;
  return 4;
}

void wrap_hard_line(std::string_view line, double size, double max_width, const Measure& measure,
                    std::vector<std::string>& out) {
  // Widths add up, so the line's width grows by each piece's: measuring the
  // whole line again for every word would take time quadratic in its length.
  std::string current;
  double width = 0;
  std::size_t start = 0;
  while (true) {
    // Each space ends a word, so two in a row give an empty word between them. Inside a line both
    // spaces are kept; at its start, while current is empty, they are dropped.
    const std::size_t space = line.find(' ', start);
    const std::string_view word =
        line.substr(start, space == std::string_view::npos ? std::string_view::npos : space - start);
    double added = 0;
    if (current.empty()) {
      added = measure(word, size);
    } else {
      std::string piece = " ";
      piece += word;
      // The space is measured with its word. In Helvetica at size 10, "ab" takes 11.12 and " cd"
      // 13.16; with a maximum of 20 the line breaks, and "cd" alone starts the next one with
      // 10.56.
      added = measure(piece, size);
    }
    if (width + added <= max_width) {
      if (!current.empty()) current += ' ';
      current += word;
      width += added;
    } else {
      if (!current.empty()) {
        out.push_back(std::move(current));
        current.clear();
        width = 0;
      }
      // A word that did not fit is laid out character by character on a fresh line, so one wider
      // than the maximum is broken inside. Its last part stays in current, and the next word may
      // follow on that line.
      for (std::size_t i = 0; i < word.size();) {
        const std::size_t n = std::min(sequence_length(static_cast<unsigned char>(word[i])), word.size() - i);
        const std::string_view ch = word.substr(i, n);
        const double w = measure(ch, size);
        // The test for an empty line lets a single character wider than the maximum stand alone
        // instead of producing empty lines.
        if (!current.empty() && width + w > max_width) {
          out.push_back(std::move(current));
          current.clear();
          width = 0;
        }
        current += ch;
        width += w;
        i += n;
      }
    }
    if (space == std::string_view::npos) break;
    start = space + 1;
  }
  // Pushed even when empty, so a blank line in the text stays a line in the result.
  out.push_back(std::move(current));
}

}  // namespace

std::optional<std::uint8_t> win_ansi_byte(char32_t c) {
  // In these two ranges the byte equals the code point. The table is searched only for 0x80 to
  // 0x9F, where for example the euro sign U+20AC has byte 0x80.
  if ((c >= 0x20 && c <= 0x7E) || (c >= 0xA0 && c <= 0xFF)) return static_cast<std::uint8_t>(c);
  if (c < 0x100 || c > 0xFFFF) return std::nullopt;
  for (unsigned b = 0x80; b <= 0x9F; ++b) {
    if (pdf::tables::kWinAnsiEncoding[b] == c) return static_cast<std::uint8_t>(b);
  }
  return std::nullopt;
}

// A tab counts as encodable because win_ansi writes it as a space. Line breaks do not count.
bool win_ansi_encodable(char32_t c) { return c == U'\t' || win_ansi_byte(c).has_value(); }

std::optional<char32_t> first_non_win_ansi(std::string_view text) {
  for (const char32_t c : platform::decode_utf8_lossy(text)) {
    if (!win_ansi_encodable(c)) return c;
  }
  return std::nullopt;
}

// Gives one byte per code point. A line break would become "?", so text of several lines has to be
// split first.
std::string win_ansi(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char32_t c : platform::decode_utf8_lossy(text)) {
    if (c == U'\t') {
      out += ' ';
    } else if (auto b = win_ansi_byte(c)) {
      out += static_cast<char>(*b);
    } else {
      out += '?';
    }
  }
  return out;
}

std::string literal(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() + 2);
  out += '(';
  for (const char b : bytes) {
    switch (b) {
      // Line ends are escaped because a PDF reader takes a raw carriage return in a literal string
      // for a line feed. Parentheses are escaped even when balanced: a(b) becomes (a\(b\)).
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '(':
      case ')':
      case '\\':
        out += '\\';
        out += b;
        break;
      default: out += b; break;
    }
  }
  out += ')';
  return out;
}

double helvetica_width(std::string_view text, double size) {
  // Summed as integers, so no rounding builds up over a long text. "Hi" at size 12 is 680 + 260 =
  // 940, or 11.28.
  long long sum = 0;
  for (const char32_t c : platform::decode_utf8_lossy(text)) sum += helvetica_char_width(c);
  return size * static_cast<double>(sum) / 1000.0;
}

double cjk_width(std::string_view text, double size) {
  double width = 0;
  for (const char32_t c : platform::decode_utf8_lossy(text)) {
    if (is_half_width(c)) {
      width += size / 2;
    } else if (is_full_width(c)) {
      // Tested before the Helvetica widths, so the ideographic space U+3000 takes the full size
      // here but only 260 thousandths in helvetica_width.
      width += size;
    } else {
      width += size * helvetica_char_width(c) / 1000.0;
    }
  }
  return width;
}

std::vector<std::string> wrap(std::string_view text, double size, double max_width) {
  return wrap_with(text, size, max_width, helvetica_width);
}

std::vector<std::string> wrap_with(std::string_view text, double size, double max_width, const Measure& measure) {
  // The lines are cut as views into this copy, which must outlive the loop. sequence_length also
  // relies on the text being valid.
  const std::string valid = platform::is_valid_utf8(text) ? std::string(text) : platform::utf8_lossy(text);
  std::vector<std::string> lines;
  std::string_view rest = valid;
  while (true) {
    const std::size_t brk = rest.find_first_of("\r\n");
    wrap_hard_line(rest.substr(0, brk), size, max_width, measure, lines);
    if (brk == std::string_view::npos) break;
    rest.remove_prefix(brk + 1);
  }
  return lines;
}

std::optional<UnicodeCMap> UnicodeCMap::from_name(std::string_view name) {
  if (!platform::is_valid_utf8(name) || name.size() < 3 || !name.starts_with("Uni") || !name.ends_with("-H")) {
    return std::nullopt;
  }
  // The parts between hyphens are compared whole: "UniGB-UTF16-H" gives Utf16 at its second part.
  // Names that end in "-V" were turned away above.
  std::size_t start = 0;
  while (start <= name.size()) {
    std::size_t hyphen = name.find('-', start);
    if (hyphen == std::string_view::npos) hyphen = name.size();
    const std::string_view part = name.substr(start, hyphen - start);
    if (part == "UCS2") return UnicodeCMap(Ucs2);
    if (part == "UTF16") return UnicodeCMap(Utf16);
    if (part == "UTF8") return UnicodeCMap(Utf8);
    if (part == "UTF32") return UnicodeCMap(Utf32);
    // After the last part this is one more than the size, which ends the loop.
    start = hyphen + 1;
  }
  return std::nullopt;
}

std::string UnicodeCMap::encode(std::string_view text) const {
  std::string out;
  const auto unit16 = [&out](std::uint32_t u) {
    out += static_cast<char>((u >> 8) & 0xFF);
    out += static_cast<char>(u & 0xFF);
  };
  for (char32_t c : platform::decode_utf8_lossy(text)) {
    if (c == U'\t') c = U' ';
    switch (form_) {
      // Two bytes cannot hold a code point above U+FFFF, so "?" takes its place.
      case Ucs2: unit16(c < 0x10000 ? c : U'?'); break;
      case Utf16:
        if (c < 0x10000) {
          unit16(c);
        } else {
          // For U+1F600 v is 0xF600, which gives the units D83D and DE00.
          const std::uint32_t v = c - 0x10000;
          unit16(0xD800 + (v >> 10));
          unit16(0xDC00 + (v & 0x3FF));
        }
        break;
      case Utf8: platform::append_utf8(out, c); break;
      case Utf32:
        unit16(c >> 16);
        unit16(c & 0xFFFF);
        break;
    }
  }
  return out;
}

}  // namespace tavrel::fonts
