// Built-in encoding tables shared by the font metrics and the written-text
// encoder.
#pragma once

#include <array>
#include <string_view>

#include "platform/short_text.h"

namespace tavrel::fonts::pdf::tables {

extern const std::array<char16_t, 256> kStandardEncoding;
extern const std::array<char16_t, 256> kWinAnsiEncoding;
extern const std::array<char16_t, 256> kMacRomanEncoding;

// Held in place, so that the tables need no relocation at start.
struct GlyphName {
  platform::ShortText<15> name;
  char16_t value;
};
extern const std::array<GlyphName, 231> kGlyphNames;
extern const std::array<GlyphName, 201> kDingbatNames;

}  // namespace tavrel::fonts::pdf::tables
