// Pieces of font files that tests embed in documents.
#pragma once

#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

namespace tavrel::fonts::testing {

// The bytes of one table of an OpenType or TrueType file (the CFF program
// of an OpenType file, for one); empty when it has none.
inline std::span<const std::uint8_t> sfnt_table(std::span<const std::uint8_t> font, std::string_view tag) {
  const auto u16 = [&](std::size_t at) { return static_cast<std::size_t>(font[at] << 8 | font[at + 1]); };
  const auto u32 = [&](std::size_t at) { return u16(at) << 16 | u16(at + 2); };
  if (font.size() < 12 || tag.size() != 4) return {};
  for (std::size_t i = 0, n = u16(4); i < n && 12 + 16 * (i + 1) <= font.size(); ++i) {
    const std::size_t entry = 12 + 16 * i;
    const std::size_t offset = u32(entry + 8), length = u32(entry + 12);
    if (std::memcmp(font.data() + entry, tag.data(), 4) == 0 && offset <= font.size() && length <= font.size() - offset)
      return font.subspan(offset, length);
  }
  return {};
}

}  // namespace tavrel::fonts::testing
