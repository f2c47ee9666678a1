// Where the glyphs of a PDF font put their ink: read from the font's
// embedded program (TrueType, CFF or Type 1, through FreeType) or, for a
// standard font that embeds none, from its face's metrics. The program is
// hostile input: a font that cannot be read simply has no ink boxes.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace tavrel::cos {
class Document;
class Dict;
}  // namespace tavrel::cos

namespace tavrel::fonts::pdf {

class Metrics;

class GlyphInk {
 public:
  // x0, y0, x1, y1 in text space at size 1, y up from the baseline.
  using Box = std::array<double, 4>;

  // The ink of a font dictionary's glyphs (`metrics` read from the same
  // dictionary); none for a Type 3 font, a font without a program that is
  // not a standard font, and a program FreeType cannot read.
  static std::shared_ptr<const GlyphInk> read(const cos::Document& doc, const cos::Dict& font, const Metrics& metrics);
  // Boxes by code 0-255 (all 0: no ink), for simple fonts and tests.
  explicit GlyphInk(std::vector<Box> by_code);

  GlyphInk(const GlyphInk&) = delete;
  GlyphInk& operator=(const GlyphInk&) = delete;
  ~GlyphInk();

  // The box of a simple font's code, or of a composite font's CID; none for
  // a glyph without ink or one the font lacks. Safe to call from several
  // threads: the program is opened and each glyph measured on first use,
  // under a lock.
  std::optional<Box> box(std::uint32_t key) const;

  struct Program;

 private:
  std::vector<Box> by_code_;
  std::unique_ptr<Program> program_;  // fonts that embed one
};

}  // namespace tavrel::fonts::pdf
