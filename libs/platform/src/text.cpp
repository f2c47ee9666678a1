/*
 * Decodes, checks, re-encodes and classifies UTF-8 text. next_code_point is the one forward
 * decoder: the validity check, lossy decoding, excerpts, splitting and trimming walk the text
 * through it, so they agree on where a malformed sequence ends. append_utf8 is its counterpart on
 * the way out. Lossy decoding turns malformed bytes into kReplacement, while split_if and trim_if
 * return views into the caller's text, which must outlive them.
 */
#include "platform/text.h"

#include "platform/excerpt.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>

namespace tavrel::platform {

// Needs i < s.size() and moves i by at least one byte, so loops over it end. A malformed sequence
// gives one kReplacement and stops at the first byte that does not fit, which is then read afresh:
// E2 82 41 gives kReplacement and then A.
char32_t next_code_point(std::string_view s, std::size_t& i, bool& ok) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  ok = true;
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  int need = 0;
  char32_t cp = 0;
  // Only the first continuation byte can have a narrower range. It shuts out overlong forms after
  // E0 and F0, surrogates after ED, and values above 10FFFF after F4; C0 and C1 are not accepted
  // as lead bytes at all.
  unsigned char lo = 0x80, hi = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1;
    cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2;
    cp = b0 & 0x0F;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3;
    cp = b0 & 0x07;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    ++i;
    ok = false;
    return kReplacement;
  }
  std::size_t j = i + 1;
  for (int k = 0; k < need; ++k, ++j) {
    if (j >= s.size()) {
      i = j;
      ok = false;
      return kReplacement;
    }
    const auto b = static_cast<unsigned char>(s[j]);
    if (b < lo || b > hi) {
      i = j;
      ok = false;
      return kReplacement;
    }
    lo = 0x80;
    hi = 0xBF;
    cp = (cp << 6) | (b & 0x3F);
  }
  i = j;
  return cp;
}

namespace {

bool prints_on_its_own(char32_t c) {
  // The plain space comes first, since its category is among those refused below.
  if (c == U' ') return true;
  switch (u_charType(static_cast<UChar32>(c))) {
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
    case U_SURROGATE:
    case U_PRIVATE_USE_CHAR:
    case U_UNASSIGNED:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
    case U_SPACE_SEPARATOR:
    case U_NON_SPACING_MARK:
    case U_ENCLOSING_MARK: return false;
    // Some spacing marks also attach to the character before them, so the category alone does not
    // decide.
    default: return !u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_GRAPHEME_EXTEND);
  }
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
  std::size_t i = 0;
  bool ok = true;
  while (i < bytes.size()) {
    next_code_point(bytes, i, ok);
    if (!ok) return false;
  }
  return true;
}

bool is_bidi_number(char32_t c) {
  const auto direction = u_charDirection(static_cast<UChar32>(c));
  return direction == U_EUROPEAN_NUMBER || direction == U_ARABIC_NUMBER;
}

std::u32string decode_utf8_lossy(std::string_view bytes) {
  std::u32string out;
  // Each step uses at least one byte, so there are never more characters than bytes.
  out.reserve(bytes.size());
  std::size_t i = 0;
  bool ok = true;
  while (i < bytes.size()) out.push_back(next_code_point(bytes, i, ok));
  return out;
}

void append_utf8(std::string& out, char32_t c) {
  // Surrogates and values past the last code point have no UTF-8 form; replacing them keeps the
  // output valid whatever c is.
  if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) c = kReplacement;
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

std::string to_utf8(std::u32string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char32_t c : text) append_utf8(out, c);
  return out;
}

std::string utf8_lossy(std::string_view bytes) {
  if (is_valid_utf8(bytes)) return std::string(bytes);
  return to_utf8(decode_utf8_lossy(bytes));
}

// Counts code points, a malformed sequence as one, and cuts only between them. The result is a
// view into utf8.
std::string_view first_characters(std::string_view utf8, std::size_t count) {
  std::size_t i = 0;
  for (std::size_t kept = 0; i < utf8.size() && kept < count; ++kept) {
    bool ok = true;
    next_code_point(utf8, i, ok);
  }
  return utf8.substr(0, i);
}

std::string excerpt(std::string_view utf8) {
  const std::string_view shown = first_characters(utf8, kShownCharacters);
  if (shown.size() == utf8.size()) return std::string(utf8);
  return std::string(shown) + "\u2026";
}

std::string quoted(std::string_view utf8) {
  std::string out = "\"";
  std::size_t i = 0;
  bool ok = true;
  static constexpr char kHex[] = "0123456789abcdef";
  for (std::size_t shown = 0; i < utf8.size(); ++shown) {
    // Tested only while text is left, so one of exactly kShownCharacters gets no ellipsis.
    if (shown == kShownCharacters) {
      out += "\u2026";
      break;
    }
    const char32_t c = next_code_point(utf8, i, ok);
    switch (c) {
      case U'"': out += "\\\""; continue;
      case U'\\': out += "\\\\"; continue;
      case U'\t': out += "\\t"; continue;
      case U'\r': out += "\\r"; continue;
      case U'\n': out += "\\n"; continue;
      case U'\0': out += "\\0"; continue;
      default: break;
    }
    if (prints_on_its_own(c)) {
      append_utf8(out, c);
      continue;
    }
    out += "\\u{";
    bool started = false;
    for (int shift = 20; shift >= 0; shift -= 4) {
      const unsigned digit = (c >> shift) & 0xF;
      if (digit != 0 || started || shift == 0) {
        out.push_back(kHex[digit]);
        started = true;
      }
    }
    out.push_back('}');
  }
  out.push_back('"');
  return out;
}

std::string ascii_lowercase(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = ascii_lower(c);
  return out;
}

bool ascii_equal_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  }
  return true;
}

namespace {

using CaseMapping = int32_t (*)(UChar*, int32_t, const UChar*, int32_t, const char*, UErrorCode*);

// Maps one character without its neighbours, so a capital sigma becomes σ even at the end of a
// word. The result can be longer than the input: ß in upper case is SS.
void append_case_mapped(std::string& out, char32_t c, CaseMapping map) {
  UChar source[2];
  int32_t length = 0;
  UBool error = false;
  // Fails for values past 10FFFF, which append_utf8 then replaces.
  U16_APPEND(source, length, 2, static_cast<UChar32>(c), error);
  if (error) {
    append_utf8(out, c);
    return;
  }
  // No character maps to more than three.
  UChar mapped[8];
  UErrorCode status = U_ZERO_ERROR;
  const int32_t mapped_length = map(mapped, 8, source, length, "", &status);
  if (U_FAILURE(status) || mapped_length > 8) {
    append_utf8(out, c);
    return;
  }
  for (int32_t i = 0; i < mapped_length;) {
    UChar32 m = 0;
    U16_NEXT(mapped, i, mapped_length, m);
    append_utf8(out, static_cast<char32_t>(m));
  }
}

}  // namespace

void append_upper(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    return;
  }
  append_case_mapped(out, c, u_strToUpper);
}

void append_lower(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += ascii_lower(static_cast<char>(c));
    return;
  }
  append_case_mapped(out, c, u_strToLower);
}

std::string lowercase(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (char32_t c : decode_utf8_lossy(utf8)) append_lower(out, c);
  return out;
}

bool is_white_space(char32_t c) {
  if (c < 0x80) return c == ' ' || (c >= 0x09 && c <= 0x0D);
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE) != 0;
}

bool is_alphabetic(char32_t c) {
  if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC) != 0;
}

bool is_numeric(char32_t c) {
  if (c < 0x80) return c >= '0' && c <= '9';
  // The mask takes in letter numbers and other numbers besides decimal digits, so Roman numeral
  // signs and ½ count.
  return (U_GET_GC_MASK(static_cast<UChar32>(c)) & U_GC_N_MASK) != 0;
}

bool is_alphanumeric(char32_t c) { return is_alphabetic(c) || is_numeric(c); }

bool has_white_space(std::string_view utf8) {
  for (char32_t c : decode_utf8_lossy(utf8))
    if (is_white_space(c)) return true;
  return false;
}

std::vector<std::string_view> split_white_space(std::string_view utf8) { return split_if(utf8, is_white_space); }

// Runs of separators give no empty pieces: " a  b" gives a and b. The pieces are views into utf8.
std::vector<std::string_view> split_if(std::string_view utf8, bool (*separates)(char32_t)) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  std::size_t i = 0;
  bool ok = true;
  while (i < utf8.size()) {
    const std::size_t at = i;
    const char32_t c = next_code_point(utf8, i, ok);
    // A malformed sequence is never a separator, whatever the function says of kReplacement; its
    // bytes stay in the piece.
    if (ok && separates(c)) {
      if (at > start) pieces.push_back(utf8.substr(start, at - start));
      start = i;
    }
  }
  if (utf8.size() > start) pieces.push_back(utf8.substr(start));
  return pieces;
}

// NULs go first and only from the very ends: a NUL with a space outside it stays, as the space
// shields it.
std::string_view trim_nuls_and_white_space(std::string_view utf8) {
  while (!utf8.empty() && utf8.front() == '\0') utf8.remove_prefix(1);
  while (!utf8.empty() && utf8.back() == '\0') utf8.remove_suffix(1);
  return trim_white_space(utf8);
}

std::string_view trim_white_space(std::string_view utf8) { return trim_if(utf8, is_white_space); }

// Malformed bytes end the trimming on either side and are kept.
std::string_view trim_if(std::string_view utf8, bool (*drop)(char32_t)) {
  std::size_t begin = 0;
  bool ok = true;
  while (begin < utf8.size()) {
    std::size_t next = begin;
    const char32_t c = next_code_point(utf8, next, ok);
    if (!ok || !drop(c)) break;
    begin = next;
  }
  // From the back: step to the start of the last sequence, then decode it.
  std::size_t end = utf8.size();
  while (end > begin) {
    std::size_t start = end - 1;
    while (start > begin && (static_cast<unsigned char>(utf8[start]) & 0xC0) == 0x80) --start;
    std::size_t next = start;
    const char32_t c = next_code_point(utf8, next, ok);
    // The decoded sequence must finish exactly at end. With a space and a stray 0x80 at the back,
    // the step back lands on the space, but decoding it stops one byte short, so both stay.
    if (!ok || next != end || !drop(c)) break;
    end = start;
  }
  return utf8.substr(begin, end - begin);
}

}  // namespace tavrel::platform
