// Fonts from bytes: named font data and families that list their faces in
// order, the first face first and the others as fallbacks for the glyphs it
// lacks. The built-in set holds Inter and JetBrains Mono.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "ui/types.h"

namespace tavrel::ui {

struct FontData {
  SharedBytes bytes;
  // Face index within a collection file.
  int index = 0;
};

struct FontDefinitions {
  std::map<std::string, FontData> data;
  // Family name to face names; "proportional" and "monospace" always exist
  // after set_fonts (empty families fall back to the toolkit's own face).
  std::map<std::string, std::vector<std::string>> families;

  // Inter (regular, medium, semibold) and JetBrains Mono, with the families
  // "proportional", "medium", "semibold" and "monospace".
  static FontDefinitions builtin();
  // The framework's own fallbacks alone: the in-house Arabic faces, as the
  // families "proportional" and "monospace".
  static FontDefinitions defaults();
};

// A family at a size in points.
struct FontId {
  std::string family = "proportional";
  float size = 14;
  friend bool operator==(const FontId&, const FontId&) = default;
};

// The sizes in points whose glyphs every family has ready from the first
// frame on (other sizes are built on first use, a frame later).
inline constexpr float kPreloadedFontSizes[] = {10.5f, 11, 12, 12.5f, 13, 13.5f, 14, 17};

}  // namespace tavrel::ui
