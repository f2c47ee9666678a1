// Logical order of text as a page shows it. A page draws a line's glyphs
// from left to right whatever their script; a line holding right-to-left
// text is read back into the order it is written in by running the Unicode
// bidirectional algorithm backwards over the line as seen.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tavrel::platform::bidi {

// One character of the logical order: its position in the line as seen,
// and whether it reads as its mirror image (a bracket set right to left,
// whose shape faces the way it is seen).
struct Logical {
  std::size_t seen = 0;
  bool mirrored = false;
};

// The characters of a line given left to right, in logical order. The line
// reads right to left when its rightmost strong character is right to left
// and so is its leftmost, or right-to-left characters are the more
// numerous. Empty when the line holds no strong right-to-left character
// (its order is the one seen) or the algorithm fails.
std::vector<Logical> logical_order(std::u32string_view seen);

// The UTF-8 text of a line given left to right, in logical order with its
// brackets as written; the text itself when it holds no right-to-left text.
std::string logical_text(std::string_view seen);

// The UTF-8 text of a line in logical order as it is seen, left to right,
// which is the order in which one shown string draws it: its direction is
// that of its first strong character, brackets of right-to-left runs
// mirrored. The text itself when it holds no right-to-left text (or the
// algorithm fails). logical_text reads it back.
std::string seen_text(std::string_view logical);

// Embeddings, overrides, isolates and marks (U+202A–U+202E, U+2066–U+2069,
// U+200E, U+200F, U+061C): they steer the levels and are never shown.
bool is_directional_format(char32_t c);

// The partner of a bracket that text set right to left shows turned: ( ) < >
// [ ] { } « »; every other character is itself.
char32_t bracket_partner(char32_t c);

}  // namespace tavrel::platform::bidi
