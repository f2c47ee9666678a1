// Built-in encoding tables shared by the font metrics and the written-text
// encoder.
#pragma once

#include <array>
#include <string_view>

namespace tavrel::fonts::pdf::tables {

extern const std::array<char16_t, 256> kStandardEncoding;
extern const std::array<char16_t, 256> kWinAnsiEncoding;
extern const std::array<char16_t, 256> kMacRomanEncoding;

struct GlyphName {
  std::string_view name;
  char16_t value;
};
extern const std::array<GlyphName, 231> kGlyphNames;
extern const std::array<GlyphName, 201> kDingbatNames;

}  // namespace tavrel::fonts::pdf::tables
