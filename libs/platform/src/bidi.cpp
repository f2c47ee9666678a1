/*
 * Converts text between the order it is stored in and the order it is seen in, for lines with
 * right-to-left scripts, by means of ICU. logical_order works out the stored order of seen
 * characters and logical_text applies it to UTF-8; seen_text goes the other way. The text is
 * handed to ICU as UTF-16, so characters past 0xFFFF take two units and are joined again
 * afterwards. Text with no strong right-to-left character is left as it came.
 */
#include "platform/bidi.h"

#include <unicode/ubidi.h>
#include <unicode/uchar.h>

#include <cstdint>
#include <limits>
#include <memory>

#include "platform/text.h"

namespace tavrel::platform::bidi {
namespace {

// The strong direction of a character, by its bidirectional class.
enum class Strong : std::uint8_t { None, Left, Right };

Strong strong_of(char32_t c) {
  switch (u_charDirection(static_cast<UChar32>(c))) {
    case U_LEFT_TO_RIGHT: return Strong::Left;
    case U_RIGHT_TO_LEFT:
    case U_RIGHT_TO_LEFT_ARABIC: return Strong::Right;
    default: return Strong::None;
  }
}

}  // namespace

// An empty result means that the order given should stand: there was no right-to-left character,
// the text was too long, or ICU failed. Otherwise each index of `seen` appears exactly once.
std::vector<Logical> logical_order(std::u32string_view seen) {
  std::size_t left = 0, right = 0;
  Strong leftmost = Strong::None, rightmost = Strong::None;
  std::u16string units;
  std::vector<std::size_t> owner;  // the character of each UTF-16 unit
  units.reserve(seen.size());
  owner.reserve(seen.size());
  for (std::size_t i = 0; i < seen.size(); ++i) {
    const char32_t c = seen[i];
    const Strong strong = strong_of(c);
    if (strong != Strong::None) {
      if (leftmost == Strong::None) leftmost = strong;
      rightmost = strong;
      (strong == Strong::Left ? left : right) += 1;
    }
    if (c > 0xFFFF && c <= 0x10FFFF) {
      // 0xD7C0 is 0xD800 less 0x10000 >> 10, which takes off the 0x10000 in the same step. U+1E900
      // becomes 0xD83A, 0xDD00.
      units.push_back(static_cast<char16_t>(0xD7C0 + (c >> 10)));
      units.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
      owner.insert(owner.end(), 2, i);
    } else {
      // A value past 0x10FFFF has no UTF-16 form; one replacement unit stands in, so that `owner`
      // stays in step with `units`.
      units.push_back(c > 0xFFFF ? u'\uFFFD' : static_cast<char16_t>(c));
      owner.push_back(i);
    }
  }
  if (right == 0 || units.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) return {};
  const auto length = static_cast<std::int32_t>(units.size());
  // The base direction is inferred from what is seen. A line with Latin at its left edge and
  // Hebrew at its right is ambiguous, so the counts decide: 3 Latin and 5 Hebrew letters make it
  // right-to-left, 3 and 2 do not.
  const bool rtl = rightmost == Strong::Right && (leftmost == Strong::Right || right > left);

  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<UBiDi, decltype(&ubidi_close)> line(ubidi_openSized(length, 0, &status), ubidi_close);
  if (U_FAILURE(status) || !line) return {};
  // Run backwards: the text given is what is seen; the order it maps to is
  // the one that shows it so.
  ubidi_setReorderingMode(line.get(), UBIDI_REORDER_INVERSE_LIKE_DIRECT);
  ubidi_setPara(line.get(), reinterpret_cast<const UChar*>(units.data()), length, rtl ? 1 : 0, nullptr, &status);
  std::vector<std::int32_t> map(units.size());
  // Entry k of the map is the index in `units` of the unit that comes k-th in stored order.
  ubidi_getVisualMap(line.get(), map.data(), &status);
  if (U_FAILURE(status)) return {};

  std::vector<Logical> order;
  order.reserve(seen.size());
  std::vector<bool> placed(seen.size(), false);
  for (const std::int32_t unit : map) {
    if (unit < 0 || static_cast<std::size_t>(unit) >= owner.size()) continue;
    const std::size_t i = owner[static_cast<std::size_t>(unit)];
    // Both halves of a surrogate pair lead to the same character; whichever comes first places it.
    if (placed[i]) continue;
    placed[i] = true;
    const bool odd = (ubidi_getLevelAt(line.get(), unit) & 1) != 0;
    // A bracket seen in a right-to-left run is stored as its mirror image, so the caller is told
    // to swap it.
    order.push_back(Logical{i, odd && u_isMirrored(static_cast<UChar32>(seen[i]))});
  }
  // A partial order would lose characters, so it is given up as a whole.
  if (order.size() != seen.size()) return {};
  return order;
}

std::string logical_text(std::string_view seen) {
  const std::u32string chars = decode_utf8_lossy(seen);
  const std::vector<Logical> order = logical_order(chars);
  if (order.empty()) return std::string(seen);
  std::string out;
  out.reserve(seen.size());
  for (const Logical& l : order) {
    const char32_t c = chars[l.seen];
    append_utf8(out, l.mirrored ? static_cast<char32_t>(u_charMirror(static_cast<UChar32>(c))) : c);
  }
  return out;
}

bool is_directional_format(char32_t c) {
  return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0x200E || c == 0x200F || c == 0x061C;
}

// Covers just these pairs. Other characters come back unchanged, and applying it twice gives the
// first character again.
char32_t bracket_partner(char32_t c) {
  switch (c) {
    case '(': return ')';
    case ')': return '(';
    case '[': return ']';
    case ']': return '[';
    case '{': return '}';
    case '}': return '{';
    case '<': return '>';
    case '>': return '<';
    case U'\u00AB': return U'\u00BB';
    case U'\u00BB': return U'\u00AB';
    default: return c;
  }
}

std::string seen_text(std::string_view logical) {
  const std::u32string chars = decode_utf8_lossy(logical);
  std::u16string units;
  units.reserve(chars.size());
  bool right = false;
  for (const char32_t c : chars) {
    right = right || strong_of(c) == Strong::Right;
    if (c > 0xFFFF && c <= 0x10FFFF) {
      units.push_back(static_cast<char16_t>(0xD7C0 + (c >> 10)));
      units.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    } else {
      units.push_back(c > 0xFFFF ? u'\uFFFD' : static_cast<char16_t>(c));
    }
  }
  // Here and on the failures below the caller gets its own bytes back, not a re-encoding of the
  // lossy decode.
  if (!right || units.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max() / 2))
    return std::string(logical);
  const auto length = static_cast<std::int32_t>(units.size());
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<UBiDi, decltype(&ubidi_close)> line(ubidi_openSized(length, 0, &status), ubidi_close);
  if (U_FAILURE(status) || !line) return std::string(logical);
  // The base direction comes from the first strong character, and is left-to-right if there is
  // none.
  ubidi_setPara(line.get(), reinterpret_cast<const UChar*>(units.data()), length, UBIDI_DEFAULT_LTR, nullptr, &status);
  // Mirroring keeps the length; nothing is inserted or removed.
  std::u16string seen(units.size(), u'\0');
  const std::int32_t written =
      ubidi_writeReordered(line.get(), reinterpret_cast<UChar*>(seen.data()), length, UBIDI_DO_MIRRORING, &status);
  if (U_FAILURE(status) || written != length) return std::string(logical);
  std::string out;
  out.reserve(logical.size());
  for (std::size_t i = 0; i < seen.size(); ++i) {
    const char16_t u = seen[i];
    // Joins a surrogate pair into one character before encoding it: 0xD83A, 0xDD00 gives 0x10000 +
    // 0xE800 + 0x100, which is U+1E900.
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < seen.size() && seen[i + 1] >= 0xDC00 && seen[i + 1] <= 0xDFFF) {
      append_utf8(out, 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (seen[i + 1] - 0xDC00));
      ++i;
    } else {
      append_utf8(out, u);
    }
  }
  return out;
}

}  // namespace tavrel::platform::bidi
