/*
 * Turns the bytes of a PDF font's strings into codes, and the codes into CIDs, widths, vertical
 * metrics and text, and finds the bytes that write a given text. codes() splits a string by the
 * code space, and cid() maps a code before a composite font's widths are looked up, so a code and
 * a CID must not be confused. encode() runs the other way: it gathers candidate codes from the
 * Unicode maps, then tests them with shows() and with codes() itself. parse_cmap() collects
 * codespace and CID ranges from CMap text into a separate EncodingCMap.
 */
#include "fonts/metrics.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <unordered_set>

#include "encodings.h"
#include "fonts/glyph_ink.h"
#include "fonts/written.h"
#include "platform/text.h"

namespace tavrel::fonts::pdf {
namespace {

// Bounds the codespace list and the CID list separately. Entries past the bound are still read
// from the lexer, but dropped.
constexpr std::size_t kCMapEntryLimit = 65536;

std::string utf8_of(char32_t c) {
  std::string s;
  platform::append_utf8(s, c);
  return s;
}

// The single character of a UTF-8 text, or none.
std::optional<char32_t> single_char(std::string_view text) {
  // One character takes at most four bytes in UTF-8, so longer texts need no decoding.
  if (text.empty() || text.size() > 4) return std::nullopt;
  const std::u32string chars = platform::decode_utf8_lossy(text);
  if (chars.size() != 1) return std::nullopt;
  // Lossy decoding also gives the replacement character for malformed bytes, so it counts only
  // when the text really spells U+FFFD.
  if (chars[0] == platform::kReplacement && text != "\xEF\xBF\xBD") return std::nullopt;
  return chars[0];
}

bool is_hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

// The value of `digits` hexadecimal digits at the start of s; none unless
// exactly that many digits are there.
std::optional<char32_t> hex_char(std::string_view s) {
  if (s.empty()) return std::nullopt;
  std::uint32_t v = 0;
  for (const char c : s) {
    if (!is_hex_digit(c)) return std::nullopt;
    // The digit test above leaves only letters past '9', and setting bit 0x20 folds their case:
    // 'B' becomes 'b', giving 11. Callers here pass at most six digits, so v cannot overflow.
    v = v * 16 + static_cast<std::uint32_t>(c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
  }
  if ((v >= 0xD800 && v <= 0xDFFF) || v > 0x10FFFF) return std::nullopt;
  return static_cast<char32_t>(v);
}

// The character of a name in a table sorted by name.
template <std::size_t N>
std::optional<char32_t> named(const std::array<tables::GlyphName, N>& table, std::string_view name) {
  // The binary search relies on the table being in the same order as the comparison of names; an
  // entry out of place could be missed.
  auto it = std::lower_bound(table.begin(), table.end(), name,
                             [](const tables::GlyphName& g, std::string_view n) { return g.name.view() < n; });
  if (it != table.end() && it->name.view() == name) return it->value;
  return std::nullopt;
}

}  // namespace

std::optional<char32_t> dingbat_unicode(std::string_view name) { return named(tables::kDingbatNames, name); }

// The table wins over the spelled forms. "uni0041" gives U+0041 and "u1F600" gives U+1F600; an
// ordinary name such as "union" reaches hex_char too and fails there on its first letter.
std::optional<char32_t> glyph_unicode(std::string_view name) {
  if (auto known = named(tables::kGlyphNames, name)) return known;
  if (name.size() < 3) return std::nullopt;
  if (name.size() == 7 && name.starts_with("uni")) {
    std::string_view digits = name.substr(3);
    // With a plus sign only three digits remain in a name of seven characters: "uni+041" gives
    // U+0041.
    if (digits.front() == '+') digits = digits.substr(1, 3);
    return hex_char(digits);
  }
  if (name.size() >= 5 && name.size() <= 7 && name.front() == 'u') {
    std::string_view digits = name.substr(1);
    if (digits.front() == '+') digits = digits.substr(1);
    return hex_char(digits);
  }
  return std::nullopt;
}

// Keeps the lowest code for a character, so the result does not depend on the order in which
// candidates are visited.
void keep(std::unordered_map<char32_t, std::uint32_t>& map, char32_t c, std::uint32_t code) {
  auto [it, inserted] = map.try_emplace(c, code);
  if (!inserted && code < it->second) it->second = code;
}

bool predefined_vertical(std::string_view cmap_name) { return cmap_name == "V" || cmap_name.ends_with("-V"); }

EncodingCMap parse_cmap(std::string_view data) {
  EncodingCMap out;
  Lexer lexer(data);
  // The two tokens before the current one, for "/WMode n def" and "/Name usecmap".
  Tok before;
  Tok last;
  while (auto tok = lexer.next()) {
    if (tok->is_word("def") && before.is_word("/WMode")) {
      if (auto mode = number(last)) out.wmode = *mode;
    } else if (tok->is_word("usecmap") && last.kind == Tok::Word && last.bytes.starts_with('/')) {
      out.use_cmap = last.bytes.substr(1);
    } else if (tok->is_word("begincodespacerange")) {
      while (auto e = entry<2>(lexer, "endcodespacerange")) {
        auto& [lo, hi] = *e;
        // The bounds must be equally long, since codes() compares them byte by byte.
        if (lo.kind == Tok::Hex && hi.kind == Tok::Hex && lo.bytes.size() == hi.bytes.size() &&
            out.codespace.size() < kCMapEntryLimit) {
          // Taken before the strings are moved into the range.
          const std::size_t n = lo.bytes.size();
          out.codespace.push_back(CodeRange{std::move(lo.bytes), std::move(hi.bytes), n});
        }
      }
    } else if (tok->is_word("begincidchar")) {
      while (auto e = entry<2>(lexer, "endcidchar")) {
        const auto cid = number((*e)[1]);
        if ((*e)[0].kind == Tok::Hex && cid && out.cids.size() < kCMapEntryLimit) {
          const std::uint32_t code = code_of((*e)[0].bytes);
          // A single character is stored as a range of one code, so cid() needs only one kind of
          // lookup.
          out.cids.push_back(CidRange{code, code, *cid});
        }
      }
    } else if (tok->is_word("begincidrange")) {
      while (auto e = entry<3>(lexer, "endcidrange")) {
        const auto cid = number((*e)[2]);
        if ((*e)[0].kind == Tok::Hex && (*e)[1].kind == Tok::Hex && cid && out.cids.size() < kCMapEntryLimit) {
          out.cids.push_back(CidRange{code_of((*e)[0].bytes), code_of((*e)[1].bytes), *cid});
        }
      }
    }
    // Entries inside a section are consumed by the inner loops, so after one these hold the
    // section's opening word and the token before it.
    before = std::move(last);
    last = std::move(*tok);
  }
  // Puts shorter codes first and keeps file order among equal lengths, which matters to a reader
  // that takes the first match, as codes() does.
  std::stable_sort(out.codespace.begin(), out.codespace.end(),
                   [](const CodeRange& a, const CodeRange& b) { return a.n < b.n; });
  return out;
}

Metrics Metrics::fallback() {
  Metrics m;
  m.name = "Helvetica";
  for (std::uint32_t code = 32; code <= 126; ++code) {
    m.unicode.base.emplace(code, std::string(1, static_cast<char>(code)));
  }
  return m;
}

std::vector<Code> Metrics::codes(std::string_view bytes) const {
  std::vector<Code> out;
  out.reserve(bytes.size());
  std::size_t at = 0;
  while (at < bytes.size()) {
    const std::size_t left = bytes.size() - at;
    std::size_t m = 1;
    switch (code_space.kind) {
      case Codes::OneByte: m = 1; break;
      case Codes::TwoByte: m = 2; break;
      case Codes::Ranges: {
        // When no range matches, the first range's length is consumed. The list must not be empty
        // for this kind.
        m = code_space.ranges.front().n;
        for (const CodeRange& r : code_space.ranges) {
          if (r.n > left) continue;
          const std::size_t k = std::min({r.n, r.lo.size(), r.hi.size()});
          bool match = true;
          for (std::size_t j = 0; j < k && match; ++j) {
            const auto b = static_cast<unsigned char>(bytes[at + j]);
            // Each byte is held to its own bounds, not the code as one number: with <8140> to
            // <9FFC>, the bytes 82 30 do not match, because 30 is below 40. The casts keep bytes
            // above 7F from comparing as negative.
            match = b >= static_cast<unsigned char>(r.lo[j]) && b <= static_cast<unsigned char>(r.hi[j]);
          }
          if (match) {
            m = r.n;
            break;
          }
        }
        break;
      }
    }
    // Taking at least one byte guarantees progress, and taking no more than is left lets a string
    // end mid-code: three bytes of two-byte codes give a code of two bytes and one of a single
    // byte.
    const std::size_t take = std::max<std::size_t>(1, std::min(m, left));
    out.push_back(Code{code_of(bytes.substr(at, take)), take});
    at += take;
  }
  return out;
}

std::uint32_t Metrics::cid(std::uint32_t code) const {
  // Without ranges a code is its own CID; with them, the first range that holds it decides, and an
  // uncovered code gives 0.
  if (cid_ranges.empty()) return code;
  for (const CidRange& r : cid_ranges) {
    if (r.lo <= code && code <= r.hi) {
      // Added in 64 bits so that a range running past the largest CID is clamped instead of
      // wrapping to a small one.
      const std::uint64_t v = std::uint64_t{r.cid} + (code - r.lo);
      return v > 0xFFFFFFFF ? 0xFFFFFFFF : static_cast<std::uint32_t>(v);
    }
  }
  return 0;
}

double Metrics::width(std::uint32_t code) const {
  if (composite) {
    const std::uint32_t c = cid(code);
    if (auto it = cid_widths.find(c); it != cid_widths.end()) return it->second * scale;
    for (const WidthRange& r : width_ranges) {
      if (r.first <= c && c <= r.last) return r.width * scale;
    }
    return default_width * scale;
  }
  // Testing first_char first keeps the unsigned subtraction from wrapping.
  if (first_char <= code && code - first_char < widths.size()) return widths[code - first_char] * scale;
  // A negative entry means the face gave no width, and the lookup falls through to the estimates
  // by class.
  if (code < face_widths.size() && face_widths[code] >= 0) return face_widths[code] * scale;
  switch (standard_class) {
    case kSymbolic: return 0.75;
    case kCourier: return 0.6;
    case kHelveticaLike:
    case kTimesLike: {
      // Controls, surrogates and values beyond Unicode have no width of their own, so they borrow
      // that of 'n'. These estimates are already in em and skip `scale`: 500 gives 0.5, or 0.46
      // for kTimesLike.
      const bool odd =
          code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF) || code < 32 || (code >= 127 && code <= 159);
      const double w = helvetica_char_width(odd ? U'n' : static_cast<char32_t>(code)) / 1000.0;
      return standard_class == kTimesLike ? w * 0.92 : w;
    }
    default: return default_width * scale;
  }
}

VerticalMetrics Metrics::vertical_metrics(std::uint32_t code) const {
  const std::uint32_t c = composite ? cid(code) : code;
  const auto scaled = [this](const VerticalMetrics& v) {
    return VerticalMetrics{v.w1 * scale, v.vx * scale, v.vy * scale};
  };
  if (auto it = cid_vertical.find(c); it != cid_vertical.end()) return scaled(it->second);
  for (const VerticalRange& r : vertical_ranges) {
    if (r.first <= c && c <= r.last) return scaled(r.metrics);
  }
  // width() takes the code, not c, because it maps to a CID itself; its result is already scaled,
  // so only the other two values are multiplied.
  return VerticalMetrics{default_w1 * scale, width(code) / 2, default_vy * scale};
}

bool Metrics::shows(std::uint32_t code, char32_t c) const {
  auto text = unicode.text(code);
  if (!text || text->view() != utf8_of(c)) return false;
  if (composite) {
    const std::uint32_t id = cid(code);
    // A listed width is taken as a sign that the glyph is present. An unlisted CID is accepted
    // only when the font is not a subset.
    if (cid_widths.contains(id)) return true;
    for (const WidthRange& r : width_ranges) {
      if (r.first <= id && id <= r.last) return true;
    }
    return !subset;
  }
  if (first_char <= code && code - first_char < widths.size()) {
    // A zero width marks a code as not shown, except for the space code 32.
    return widths[code - first_char] > 0 || code == 32;
  }
  if (!widths.empty()) return false;
  return !subset;
}

std::string Metrics::decode(std::string_view bytes) const {
  std::string out;
  for (const Code& c : codes(bytes)) {
    // Codes without text are left out silently, so the result can be shorter than the string
    // suggests.
    if (auto text = unicode.text(c.code)) out += text->view();
  }
  return out;
}

// All or nothing: one character without a usable code makes the whole result none. Empty text
// succeeds with an empty string.
std::optional<std::string> Metrics::encode(std::string_view text) const {
  if (text.empty()) return std::string();
  const std::u32string chars = platform::decode_utf8_lossy(text);
  std::unordered_set<char32_t> wanted;
  wanted.reserve(text.size() / 4 + 1);
  wanted.insert(chars.begin(), chars.end());

  const std::size_t n = code_bytes == 0 ? 1 : std::min<std::size_t>(code_bytes, 4);
  const auto written = [n](std::uint32_t code) {
    std::string out;
    // Highest byte first, as code_of reads them: 0x0141 in two bytes is 01 41.
    for (std::size_t i = n; i-- > 0;) out += static_cast<char>((code >> (8 * i)) & 0xFF);
    return out;
  };
  // A code is only worth writing when its bytes read back as that code: a
  // ToUnicode entry of a simple font may name a code of several bytes, and a
  // code outside the codespace would be split into others.
  const auto writable = [&](std::uint32_t code) {
    // The test of n comes first because shifting a 32-bit value by 32 is undefined.
    if (n < 4 && code >> (8 * n) != 0) return false;
    if (code_space.kind != Codes::Ranges) return true;
    const std::vector<Code> back = codes(written(code));
    return back.size() == 1 && back[0].code == code;
  };
  const auto usable = [&](std::uint32_t code, char32_t c) { return shows(code, c) && writable(code); };

  std::unordered_map<char32_t, std::uint32_t> best;
  const auto consider = [&](std::uint32_t code, std::string_view code_text) {
    const auto c = single_char(code_text);
    if (c && wanted.contains(*c) && usable(code, *c)) keep(best, *c, code);
  };
  for (const auto& item : unicode.explicit_entries) consider(item.code, item.value.text);
  for (const auto& [code, t] : unicode.base) consider(code, t);
  for (const BfRange& r : unicode.ranges) {
    // A reversed range would make the unsigned span wrap to a huge value.
    if (r.lo > r.hi) continue;
    const std::uint32_t span = r.hi - r.lo;
    for (const char32_t w : wanted) {
      if (r.dst.size() == 1) {
        const std::uint16_t u = r.dst[0];
        if (w == platform::kReplacement) {
          // The first code whose unit is a surrogate or U+FFFD and that shows:
          // the steps d from lo that reach those units, in ascending order.
          const auto best_so_far = best.find(w);
          if (best_so_far != best.end() && best_so_far->second <= r.lo) continue;
          const std::uint32_t to_surrogates = (0xD800u - u) & 0xFFFF;
          const std::uint32_t to_fffd = (0xFFFDu - u) & 0xFFFF;
          std::array<std::pair<std::uint32_t, std::uint32_t>, 3> spans{};  // [from, to]
          std::size_t count = 0;
          // When the range starts inside or after the surrogates, the steps to them wrap past
          // 0xFFFF and split in two. From u = 0xD900, steps 0 to 0x6FF reach 0xDFFF, and steps
          // from 0xFF00 come round to 0xD800.
          if (to_surrogates + 0x7FF > 0xFFFF) spans[count++] = {0, to_surrogates + 0x7FF - 0x10000};
          spans[count++] = {to_surrogates, std::min<std::uint32_t>(to_surrogates + 0x7FF, 0xFFFF)};
          spans[count++] = {to_fffd, to_fffd};
          // In ascending order, the first code that passes is also the lowest.
          std::sort(spans.begin(), spans.begin() + static_cast<std::ptrdiff_t>(count));
          bool found = false;
          for (std::size_t i = 0; i < count && !found; ++i) {
            for (std::uint32_t d = spans[i].first; d <= spans[i].second && d <= span; ++d) {
              if (usable(r.lo + d, w)) {
                keep(best, w, r.lo + d);
                found = true;
                break;
              }
            }
          }
        } else if (w <= 0xFFFF) {
          // The step is taken modulo 0x10000, as units wrap: from u = 0xFFF0 to w = 0x0005 it is
          // 0x15.
          const std::uint32_t d = static_cast<std::uint16_t>(w - u);
          if (d <= span && usable(r.lo + d, w)) keep(best, w, r.lo + d);
        }
      } else if (r.dst.size() == 2 && w > 0xFFFF) {
        // Two units form one character only as a surrogate pair, and only the low unit advances
        // along the range. For U+1F603 and a destination of D83D DE00, v is 0xF603, the high unit
        // matches, and DE03 - DE00 gives step 3.
        const std::uint32_t v = w - 0x10000;
        if (r.dst[0] != 0xD800 + (v >> 10)) continue;
        const std::uint32_t d = static_cast<std::uint16_t>(0xDC00 + (v & 0x3FF) - r.dst[1]);
        if (d <= span && usable(r.lo + d, w)) keep(best, w, r.lo + d);
      }
    }
  }

  std::string out;
  out.reserve(chars.size() * n);
  for (const char32_t c : chars) {
    auto it = best.find(c);
    if (it == best.end()) return std::nullopt;
    out += written(it->second);
  }
  return out;
}

}  // namespace tavrel::fonts::pdf
