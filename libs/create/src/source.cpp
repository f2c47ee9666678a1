/*
 * Sorts a file into PDF, image or text, and turns the bytes of a text into UTF-8. Content decides
 * first; the name counts only for text, which has no signature to look for. Decoding goes from the
 * surest evidence to the weakest: a byte order mark, then valid UTF-8, then a guess between two
 * single-byte code pages. Nothing is kept between calls.
 */
#include "create/source.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/text.h"

namespace tavrel::create {
namespace {

bool starts_with(std::span<const std::uint8_t> bytes, std::initializer_list<std::uint8_t> prefix) {
  return bytes.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), bytes.begin());
}

// The caller must make sure that at + 3 is inside the span. Each byte is widened before its shift,
// so a high top byte can't overflow a signed int.
std::uint32_t le32(std::span<const std::uint8_t> b, std::size_t at) {
  return std::uint32_t{b[at]} | std::uint32_t{b[at + 1]} << 8 | std::uint32_t{b[at + 2]} << 16 |
         std::uint32_t{b[at + 3]} << 24;
}

bool is_image(std::span<const std::uint8_t> b) {
  if (b.size() < 2) return false;
  if (b[0] == 0xFF && b[1] == 0xD8) return true;
  if (starts_with(b, {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A})) return true;
  if (starts_with(b, {'I', 'I', 0x2A, 0x00}) || starts_with(b, {'M', 'M', 0x00, 0x2A})) return true;
  if (starts_with(b, {'G', 'I', 'F', '8'})) return true;
  if (starts_with(b, {0x00, 0x00, 0x00, 0x0C, 'j', 'P', ' ', ' ', 0x0D, 0x0A, 0x87, 0x0A})) return true;
  if (starts_with(b, {0xFF, 0x4F, 0xFF, 0x51})) return true;
  // Two letters could easily open a plain text, so the header size at offset 14 must also be a
  // known one. The 18 bytes are those 14 plus the four le32 reads.
  if (b.size() >= 18 && b[0] == 'B' && b[1] == 'M') {
    const std::uint32_t header = le32(b, 14);
    return header == 12 || header == 40 || header == 52 || header == 56 || header == 108 || header == 124;
  }
  return false;
}

// The WHATWG tables from 0x80 on: windows-1252, and windows-1254, which
// differs at 8E and 9E (C1 controls) and at its six Turkish letters. Every
// byte maps to a character.
// clang-format off
constexpr std::array<char16_t, 32> kC1Block1252 = {
  0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
  0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
  0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
  0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};
// clang-format on

char32_t windows_1252(std::uint8_t b) {
  // Outside 80 to 9F the byte is its own code point: E9 gives U+00E9, while 80 takes entry 0,
  // U+20AC.
  if (b >= 0x80 && b < 0xA0) return kC1Block1252[b - 0x80];
  return b;
}

char32_t windows_1254(std::uint8_t b) {
  switch (b) {
    case 0x8E: return 0x008E;
    case 0x9E: return 0x009E;
    case 0xD0: return 0x011E;
    case 0xDD: return 0x0130;
    case 0xDE: return 0x015E;
    case 0xF0: return 0x011F;
    case 0xFD: return 0x0131;
    case 0xFE: return 0x015F;
    default: return windows_1252(b);
  }
}

// The six bytes are Turkish letters in windows-1254 but Icelandic ones in windows-1252. Accented
// vowels such as E1 are the same in both and foreign to Turkish, so a single one decides for 1252:
// FE alone reads as U+015F, FE beside E1 as U+00FE.
bool looks_turkish(std::span<const std::uint8_t> bytes) {
  static constexpr std::uint8_t kTurkish[] = {0xD0, 0xDD, 0xDE, 0xF0, 0xFD, 0xFE};
  static constexpr std::uint8_t kAcute[] = {0xC1, 0xCD, 0xD3, 0xDA, 0xE1, 0xED, 0xF3, 0xFA};
  auto contains = [&](std::span<const std::uint8_t> set) {
    return std::any_of(bytes.begin(), bytes.end(),
                       [&](std::uint8_t b) { return std::find(set.begin(), set.end(), b) != set.end(); });
  };
  return contains(kTurkish) && !contains(kAcute);
}

std::string utf16(std::span<const std::uint8_t> bytes, bool little_endian) {
  std::string out;
  out.reserve(bytes.size() * 3 / 2);
  const std::size_t units = bytes.size() / 2;
  auto unit = [&](std::size_t i) -> char16_t {
    const std::uint8_t a = bytes[2 * i], b = bytes[2 * i + 1];
    return static_cast<char16_t>(little_endian ? (b << 8 | a) : (a << 8 | b));
  };
  for (std::size_t i = 0; i < units; ++i) {
    const char16_t u = unit(i);
    if (u >= 0xD800 && u < 0xDC00 && i + 1 < units) {
      const char16_t low = unit(i + 1);
      if (low >= 0xDC00 && low < 0xE000) {
        // D83D DE00 gives 10000 + (3D << 10) + 200 = U+1F600.
        platform::append_utf8(out, 0x10000 + ((char32_t{u} - 0xD800) << 10) + (low - 0xDC00));
        ++i;
        continue;
      }
    }
    // A lone surrogate becomes U+FFFD (append_utf8 replaces it).
    platform::append_utf8(out, u);
  }
  // An odd last byte is half a unit and leaves one replacement character.
  if (bytes.size() % 2) platform::append_utf8(out, platform::kReplacement);
  return out;
}

std::string_view as_chars(std::span<const std::uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace

std::optional<SourceKind> source_kind(std::string_view name, std::span<const std::uint8_t> bytes) {
  const auto head = as_chars(bytes.first(std::min<std::size_t>(bytes.size(), 1024)));
  // Tested before the name, so a .txt file with this marker in its first 1024 bytes counts as a
  // PDF.
  if (head.find("%PDF-") != std::string_view::npos) return SourceKind::Pdf;
  if (is_image(bytes)) return SourceKind::Image;
  const std::string lower = platform::ascii_lowercase(name);
  if (lower.ends_with(".txt") || lower.ends_with(".text")) return SourceKind::Text;
  return std::nullopt;
}

std::string decode_text(std::span<const std::uint8_t> bytes) {
  if (starts_with(bytes, {0xEF, 0xBB, 0xBF})) return platform::utf8_lossy(as_chars(bytes.subspan(3)));
  if (starts_with(bytes, {0xFF, 0xFE})) return utf16(bytes.subspan(2), true);
  if (starts_with(bytes, {0xFE, 0xFF})) return utf16(bytes.subspan(2), false);
  // One invalid sequence anywhere sends the whole text to the code pages below.
  if (platform::is_valid_utf8(as_chars(bytes))) return std::string(as_chars(bytes));
  const auto map = looks_turkish(bytes) ? windows_1254 : windows_1252;
  std::string out;
  out.reserve(bytes.size() * 2);
  for (std::uint8_t b : bytes) platform::append_utf8(out, map(b));
  return out;
}

}  // namespace tavrel::create
