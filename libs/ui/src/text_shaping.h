// Stretches of right-to-left script shaped with HarfBuzz (through the font
// library) and drawn into small textures, cached per family, pixel size and
// text while they are in use. The toolkit draws everything else.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "fonts/outline.h"
#include "fonts/shaping.h"
#include "ui/context.h"

namespace tavrel::ui {

// One face of the font definitions, parsed for shaping and drawing.
struct ShapingFont {
  FontData source;
  FaceBytes bytes;  // keeps the bytes the faces read in place
  std::optional<fonts::ParsedFace> parsed;
  std::optional<fonts::ShapingFace> shaper;
  // Pixels per em for a size of one pixel when the face is sized so that
  // its ascent plus descent fill the size (as the toolkit sizes a face).
  double em_scale = 1;
  // Reads (or takes `from`) and parses the face unless it is ready; false
  // when it cannot be.
  bool load(FaceBytes from = nullptr);
};

// The size in pixels at which the toolkit draws `face` in a family whose
// first face is `first` at `pixels`: every face of a family gets the same
// pixels per em as its first face, so that fallback letters match it.
float fallback_pixels(const ShapingFont* first, const ShapingFont* face, float pixels);

// Consecutive characters of a stretch drawn by one face.
struct ShapedPiece {
  // Null when no face of the family has the characters: the toolkit draws
  // them (with its replacement glyph).
  ShapingFont* font = nullptr;
  std::string text;
  double pixels_per_em = 0;
  struct Glyph {
    std::uint32_t id = 0;
    // Pen position in pixels from the piece's left end on the baseline, y up.
    float x = 0;
    float y = 0;
  };
  std::vector<Glyph> glyphs;
  float advance = 0;  // pixels
  // The coverage drawn on first use: a white texture whose alpha is ink,
  // its top-left corner `left` pixels right of the piece's left end and
  // `top` pixels above the baseline.
  bool drawn = false;
  TextureHandle texture;
  int left = 0;
  int top = 0;
};

// One stretch of right-to-left script characters laid out.
struct ShapedRun {
  std::vector<ShapedPiece> pieces;  // left to right
  float advance = 0;                // pixels
  std::uint64_t last_used = 0;
};

// Pieces wider than this are drawn only up to it.
inline constexpr int kMaxShapedPixels = 8192;

// How the layout treats a character: drawn by the toolkit, or shaped as
// right-to-left script, or shaped as a number of such a script, or shaped
// left to right (scripts whose letters combine, such as Telugu, and the
// CJK scripts, too many for the toolkit's glyph atlas).
enum class Stretch : std::uint8_t { Toolkit, Script, Number, Shaped };
Stretch stretch_of(char32_t c);
// Whether any character of the UTF-8 text is shaped.
bool needs_shaping(std::string_view utf8);

// Coverage to alpha: 255 × (coverage / 255)^gamma.
std::array<std::uint8_t, 256> gamma_table(float gamma);

class TextShaper {
 public:
  // Forgets faces and runs (the font definitions changed).
  void reset();
  // The run of `text` (right-to-left script characters only, all numbers
  // or none) in the faces of `family` at `pixels`, marked as used in
  // `frame`; `toolkit_width` gives the width in pixels of characters that no
  // face has. Numbers are laid out left to right, the rest in the direction
  // of its script.
  ShapedRun& run(const FontDefinitions& defs, std::string_view family, int pixels, std::string_view text,
                 std::uint64_t frame, const std::function<float(std::string_view)>& toolkit_width);
  // Draws the piece's coverage, bent by `gamma`, into a texture of `ctx`
  // unless done already.
  static void draw(ShapedPiece& piece, Context& ctx, float gamma);
  // Forgets runs unused in this frame and the one before.
  void forget_unused(std::uint64_t frame);
  // The face `name` of `defs`, parsed on first use; null when it cannot be read.
  ShapingFont* font(const FontDefinitions& defs, const std::string& name);

 private:
  std::map<std::string, std::unique_ptr<ShapingFont>, std::less<>> fonts_;
  std::map<std::tuple<std::string, int, std::string>, ShapedRun, std::less<>> runs_;
};

}  // namespace tavrel::ui
