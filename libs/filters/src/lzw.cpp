/*
 * Turns a stream of variable-width LZW codes, packed from the most significant bit, back into
 * bytes. The loop cuts one code off a bit accumulator, adds a table entry built from the previous
 * code, then writes the string that the code names. The entry has to exist before the write,
 * because a code may name the very entry it creates. Corrupt codes return the bytes decoded so far
 * with the error.
 */
#include <array>
#include <memory>

#include <fmt/format.h>

#include "bounded.h"

namespace tavrel::filters::lzw {
namespace {

constexpr std::string_view kName = "LZWDecode";
constexpr std::uint32_t kClear = 256;
constexpr std::uint32_t kEnd = 257;
constexpr std::uint32_t kFirstFree = 258;
constexpr std::uint32_t kTableSize = 4096;

// Each entry keeps its prefix code, last byte, first byte and length, so a
// string is written straight into the output from its last byte back.
struct Table {
  std::array<std::uint16_t, kTableSize> prefix;
  std::array<std::uint8_t, kTableSize> last;
  std::array<std::uint8_t, kTableSize> first;
  std::array<std::uint16_t, kTableSize> length;

  // Entries from 256 up stay uninitialised; decode must reject a code that add has not filled
  // before it reads one.
  Table() {
    for (std::uint32_t i = 0; i < 256; ++i) {
      prefix[i] = 0;
      last[i] = first[i] = static_cast<std::uint8_t>(i);
      length[i] = 1;
    }
  }
  void add(std::uint32_t code, std::uint32_t prev, std::uint8_t byte) {
    prefix[code] = static_cast<std::uint16_t>(prev);
    last[code] = byte;
    first[code] = first[prev];
    length[code] = static_cast<std::uint16_t>(length[prev] + 1);
  }
  // Prefix links lead from the last byte to the first, so the new space is filled backwards.
  void write(std::uint32_t code, Buffer& out) const {
    const std::size_t n = length[code];
    const std::size_t at = out.size();
    out.resize(at + n);
    for (std::size_t i = n; i-- > 0;) {
      out[at + i] = last[code];
      code = prefix[code];
    }
  }
};

}  // namespace

StepResult decode(ByteSpan data, bool early_change, std::uint64_t bound) {
  const std::uint32_t early = early_change ? 1 : 0;
  auto table = std::make_unique<Table>();
  Buffer out = detail::presized(detail::sat_mul(data.size(), 2), bound);
  std::uint32_t next = kFirstFree;
  std::uint32_t width = 9;
  bool has_prev = false;
  std::uint32_t prev = 0;
  std::uint64_t acc = 0;
  std::uint32_t bits = 0;
  std::size_t pos = 0;
  for (;;) {
    while (bits < width && pos < data.size()) {
      acc = (acc << 8) | data[pos++];
      bits += 8;
    }
    if (bits < width) break;  // no end-of-data code: the codes present are the data
    // Fewer than 20 bits are pending here; older bits remain higher up in acc and the mask drops
    // them.
    const auto code = static_cast<std::uint32_t>((acc >> (bits - width)) & ((1u << width) - 1));
    bits -= width;
    if (code == kClear) {
      next = kFirstFree;
      width = 9;
      has_prev = false;
      continue;
    }
    if (code == kEnd) break;
    if (!has_prev) {
      if (code > 255)
        return std::unexpected(
            detail::corrupt(kName, fmt::format("code {} before any table entry", code), std::move(out)));
    } else if (code > next) {
      return std::unexpected(
          detail::corrupt(kName, fmt::format("code {} not in table (next {})", code, next), std::move(out)));
    } else if (next < kTableSize) {
      if (code < next) {
        table->add(next, prev, table->first[code]);
      } else {
        // The code names the entry being made, so its string is the previous one plus that
        // string's own first byte: 65 then 258 gives 65, 65 65.
        table->add(next, prev, table->first[prev]);
      }
      ++next;
    } else if (code == next) {
      // The table is full, so this code names no string.
      return std::unexpected(
          detail::corrupt(kName, fmt::format("code {} not in table (next {})", code, next), std::move(out)));
    }
    const std::size_t n = table->length[code];
    if (out.size() + n > bound) return std::unexpected(detail::too_large(bound));
    detail::reserve_more(out, n, bound);
    table->write(code, out);
    has_prev = true;
    prev = code;
    // With early change the width grows one entry sooner: next 511 gives reach 512 and 10-bit
    // codes.
    const std::uint32_t reach = next + early;
    width = reach < 512 ? 9 : reach < 1024 ? 10 : reach < 2048 ? 11 : 12;
  }
  return out;
}

}  // namespace tavrel::filters::lzw
