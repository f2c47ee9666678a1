// ASCIIHex, ASCII85 and RunLength.
#include <fmt/format.h>

#include "bounded.h"

namespace tavrel::filters {
namespace {

// NUL counts as white space here, but vertical tab (0x0B) does not, so the decoders reject it as
// an invalid character.
bool is_white(std::uint8_t b) { return b == 0x00 || b == 0x09 || b == 0x0A || b == 0x0C || b == 0x0D || b == 0x20; }

int hex_value(std::uint8_t b) {
  if (b >= '0' && b <= '9') return b - '0';
  if (b >= 'a' && b <= 'f') return b - 'a' + 10;
  if (b >= 'A' && b <= 'F') return b - 'A' + 10;
  return -1;
}

}  // namespace

namespace ascii_hex {

// Input ends at '>' or simply where the data stops; whatever follows '>' is never examined. A
// corrupt-data failure hands back the bytes decoded so far, while exceeding the bound returns only
// the error.
StepResult decode(ByteSpan data, std::uint64_t bound) {
  constexpr std::string_view kName = "ASCIIHexDecode";
  Buffer out = detail::presized(data.size() / 2, bound);
  // -1 means no digit is waiting; 0 could not serve, since it is a valid digit.
  int high = -1;
  auto append = [&](std::uint8_t b) -> bool {
    if (out.size() >= bound) return false;
    detail::reserve_more(out, 1, bound);
    out.push_back(b);
    return true;
  };
  for (std::size_t i = 0; i < data.size(); ++i) {
    const std::uint8_t b = data[i];
    if (is_white(b)) continue;
    if (b == '>') break;
    const int v = hex_value(b);
    if (v < 0)
      return std::unexpected(
          detail::corrupt(kName, fmt::format("invalid character 0x{:02x} at offset {}", b, i), std::move(out)));
    if (high < 0) {
      high = v;
    } else {
      if (!append(static_cast<std::uint8_t>((high << 4) | v))) return std::unexpected(detail::too_large(bound));
      high = -1;
    }
  }
  // An odd last digit becomes the high half of a byte whose low half is 0: "616>" gives 0x61 0x60.
  if (high >= 0 && !append(static_cast<std::uint8_t>(high << 4))) return std::unexpected(detail::too_large(bound));
  return out;
}

}  // namespace ascii_hex

namespace ascii85 {

StepResult decode(ByteSpan data, std::uint64_t bound) {
  constexpr std::string_view kName = "ASCII85Decode";
  std::size_t skip = 0;
  while (skip < data.size() && is_white(data[skip])) ++skip;
  // Both characters must match, because '<' alone is a valid digit. Offsets in error messages
  // count from after this prefix.
  if (data.size() - skip >= 2 && data[skip] == '<' && data[skip + 1] == '~') skip += 2;
  data = data.subspan(skip);

  Buffer out = detail::presized(detail::sat_add(data.size() / 5 * 4, 4), bound);
  // Five digits can reach 85^5 - 1 = 4437053124, which is more than 32 bits hold, so the range
  // check needs the wider type.
  std::uint64_t value = 0;
  int digits = 0;
  // Writes the top `count` bytes of the word, highest first.
  auto append_word = [&](std::uint32_t word, int count) -> bool {
    if (out.size() + count > bound) return false;
    detail::reserve_more(out, count, bound);
    for (int k = 0; k < count; ++k) out.push_back(static_cast<std::uint8_t>(word >> (24 - 8 * k)));
    return true;
  };
  for (std::size_t i = 0; i < data.size(); ++i) {
    const std::uint8_t b = data[i];
    if (is_white(b)) continue;
    if (b == '~') break;
    // Has to come before the range check, which would refuse 'z' for lying above 'u'.
    if (b == 'z') {
      if (digits != 0)
        return std::unexpected(detail::corrupt(kName, fmt::format("'z' inside a group at {}", i), std::move(out)));
      if (!append_word(0, 4)) return std::unexpected(detail::too_large(bound));
      continue;
    }
    if (b < '!' || b > 'u')
      return std::unexpected(
          detail::corrupt(kName, fmt::format("invalid character 0x{:02x} at {}", b, i), std::move(out)));
    value = value * 85 + (b - '!');
    if (++digits == 5) {
      if (value > 0xFFFFFFFFu)
        return std::unexpected(
            detail::corrupt(kName, fmt::format("group ending at {} exceeds 2^32", i), std::move(out)));
      if (!append_word(static_cast<std::uint32_t>(value), 4)) return std::unexpected(detail::too_large(bound));
      value = 0;
      digits = 0;
    }
  }
  if (digits == 1) return std::unexpected(detail::corrupt(kName, "final group has a single character", std::move(out)));
  if (digits > 1) {
    // Padding with the highest digit, 84, makes up for the low bytes dropped below; zeros could
    // leave the last kept byte one too small. For "!!" the value goes 0, 84, 7224, 614124, and its
    // top byte, 0, is the one written.
    for (int k = digits; k < 5; ++k) value = value * 85 + 84;
    if (value > 0xFFFFFFFFu) return std::unexpected(detail::corrupt(kName, "final group exceeds 2^32", std::move(out)));
    if (!append_word(static_cast<std::uint32_t>(value), digits - 1)) return std::unexpected(detail::too_large(bound));
  }
  return out;
}

}  // namespace ascii85

namespace run_length {

StepResult decode(ByteSpan data, std::uint64_t bound) {
  constexpr std::string_view kName = "RunLengthDecode";
  Buffer out = detail::presized(detail::sat_mul(data.size(), 2), bound);
  std::size_t i = 0;
  while (i < data.size()) {
    const std::uint8_t len = data[i++];
    if (len == 128) break;
    if (len < 128) {
      const std::size_t want = std::size_t{len} + 1;
      // Takes what is there, so a truncated run still reaches the partial output: length byte 5
      // followed by "ab" wants 6 bytes, keeps 2, then fails.
      const std::size_t n = std::min(want, data.size() - i);
      if (out.size() + n > bound) return std::unexpected(detail::too_large(bound));
      detail::reserve_more(out, n, bound);
      out.insert(out.end(), data.begin() + i, data.begin() + i + n);
      i += n;
      if (n < want) return std::unexpected(detail::corrupt(kName, "truncated literal run", std::move(out)));
    } else {
      if (i >= data.size()) return std::unexpected(detail::corrupt(kName, "truncated repeat run", std::move(out)));
      // Lengths 129 to 255 give 128 down to 2 copies; 0x82 (130) gives 127.
      const std::size_t n = 257 - std::size_t{len};
      if (out.size() + n > bound) return std::unexpected(detail::too_large(bound));
      detail::reserve_more(out, n, bound);
      out.insert(out.end(), n, data[i++]);
    }
  }
  return out;
}

}  // namespace run_length
}  // namespace tavrel::filters
