// Text shaped with OpenType rules through HarfBuzz: any face from bytes, and
// Arabic text in the in-house Arabic face with its glyphs as outlines.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "fonts/outline.h"

namespace tavrel::fonts {

struct ShapedGlyph {
  std::uint32_t id = 0;
  // From the start of the cluster, in em.
  double x = 0;
  double y = 0;
};

// One cluster of shaped text: glyphs that together stand for a piece of the
// source text.
struct ShapedCluster {
  std::vector<ShapedGlyph> glyphs;
  // The source text from the cluster's offset up to the next cluster's
  // offset (or the end); empty when those offsets are not character boundaries.
  std::string text;
  // In em.
  double advance = 0;
};

enum class Direction : std::uint8_t {
  // The natural direction of the text's script: right to left for Hebrew,
  // Arabic and the like, left to right for the rest and for text of no
  // particular script (digits, spaces, punctuation).
  FromScript,
  LeftToRight,
  RightToLeft,
};

struct ShapedText {
  // In output (visual) order, left to right.
  std::vector<ShapedCluster> clusters;
  bool right_to_left = false;
};

// A face made ready for shaping. Immutable once made, so any number of
// threads may shape with one face at once.
class ShapingFace {
 public:
  // None when the bytes hold no font at `index` (a face of a collection), or
  // when HarfBuzz cannot be loaded. The bytes must outlive the face.
  static std::optional<ShapingFace> make(std::span<const std::uint8_t> bytes, unsigned index = 0);

  ShapingFace(ShapingFace&&) noexcept;
  ShapingFace& operator=(ShapingFace&&) noexcept;
  ~ShapingFace();

  // Shapes UTF-8 text in one direction. The script is the ISO 15924 tag
  // given ("Arab"), else the first particular script among the text's
  // characters. A character the face lacks fails the whole call with
  // Unusable. The outcome does not depend on the process's locale.
  std::expected<ShapedText, GlyphError> shape(std::string_view text, Direction direction,
                                              std::string_view script = {}) const;

 private:
  struct Font;
  explicit ShapingFace(Font* font) : font_(font) {}
  Font* font_ = nullptr;
};

namespace arabic {

// Whether the Arabic face maps the character; false in a build without one.
bool arabic_has(char32_t c);

// A glyph of the Arabic face by id; a glyph without an outline (a space)
// gives an empty outline that spans its advance.
std::expected<GlyphOutline, GlyphError> arabic_glyph(std::uint32_t glyph);

// Shapes UTF-8 text with the Arabic face; clusters in output (visual) order.
// A character the face lacks fails the whole call with Unusable.
std::expected<std::vector<ShapedCluster>, GlyphError> shape_arabic(std::string_view text, bool right_to_left);

}  // namespace arabic
}  // namespace tavrel::fonts
