// Glyph outlines from built-in faces, flattened to closed polygons in em
// units (font units divided by units per em; y upwards from the baseline), so
// callers can scale them to any size and write them as paths.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "fonts/faces.h"

namespace tavrel::fonts {

struct Point {
  double x = 0;
  double y = 0;
  bool operator==(const Point&) const = default;
};

// A closed polygon of at least 3 points; the first point is not repeated at the end.
using Contour = std::vector<Point>;

// One glyph. A glyph without points has the box (0, 0, advance, 0).
struct GlyphOutline {
  std::vector<Contour> contours;
  double advance = 0;
  double min_x = 0;
  double min_y = 0;
  double max_x = 0;
  double max_y = 0;
};

// A whole typed text in the handwriting face.
struct ScriptOutline {
  std::vector<Contour> contours;
  // The width of the whole text.
  double advance = 0;
  double ascent = 0;
  // Negative below the baseline.
  double descent = 0;

  // (min x, min y, max x, max y) of the box (0, descent, advance, ascent)
  // widened by every point; coordinates that are not numbers are ignored.
  std::array<double, 4> bounds() const;
};

class GlyphError {
 public:
  enum Kind : std::uint8_t {
    NoFace,      // the face needed is not built in
    Unusable,    // unmapped, missing, wrong advance, no outline, a point not finite
    TooComplex,  // beyond the point or contour limit
  };

  GlyphError(Kind kind) : kind_(kind) {}  // NOLINT: a kind is an error
  Kind kind() const { return kind_; }
  std::string display() const;
  bool operator==(const GlyphError&) const = default;

 private:
  Kind kind_;
};

// The pen that receives a face's outline commands (in font units) and turns
// them into polygons. Every point (x, y) becomes (s·x + k·s·y + dx, s·y).
struct Flatten {
  std::vector<Contour> contours;  // finished
  Contour current;                // being built
  double scale = 1;               // s
  double slant = 0;               // k
  double dx = 0;
  std::size_t points = 0;  // emitted so far
  std::size_t limit = 0;
  bool overflow = false;

  Flatten() = default;
  Flatten(double scale, double slant, double dx, std::size_t limit)
      : scale(scale), slant(slant), dx(dx), limit(limit) {}

  void move_to(double x, double y);
  void line_to(double x, double y);
  // Each curve becomes 8 straight segments, whatever its size.
  void quad_to(double cx, double cy, double x, double y);
  void curve_to(double c1x, double c1y, double c2x, double c2y, double x, double y);
  void close();
  // Ends the contour being built: a last point equal to the first is dropped
  // (the outline closes anyway), then the contour is kept if it has at least
  // 3 points.
  void finish_contour();

 private:
  Point map(double x, double y) const;
  Point start() const;
  void push(Point p);
};

// A glyph's coverage at one size: 8-bit alpha, rows top to bottom. The
// bitmap's top-left corner lies `left` pixels right of the pen and `top`
// pixels above the baseline. A glyph without ink has an empty bitmap.
struct GlyphBitmap {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> coverage;
};

// A font parsed in place from constant bytes (by default the first font of
// a collection). Not for use by two threads at once.
class ParsedFace {
 public:
  // None when the bytes hold no scalable font at `index`. The bytes must
  // outlive the face.
  static std::optional<ParsedFace> parse(std::span<const std::uint8_t> bytes, unsigned index = 0);

  ParsedFace(ParsedFace&&) noexcept;
  ParsedFace& operator=(ParsedFace&&) noexcept;
  ~ParsedFace();

  std::uint16_t units_per_em() const;
  std::uint32_t glyph_count() const;
  // Ascent and descent (negative) from the horizontal header, in font units.
  int ascent() const;
  int descent() const;
  // The cap height of the OS/2 table; 0 when the face has none.
  int cap_height() const;

  // The glyph for a character through the face's Unicode map (or its symbol
  // map, where codes below 256 are also tried at 0xF000 + code); none when
  // unmapped.
  std::optional<std::uint32_t> glyph_index(char32_t c) const;
  // The advance width in font units; none for a glyph without one.
  std::optional<std::uint32_t> advance_units(std::uint32_t glyph) const;
  // Whether the glyph has an outline with at least one contour.
  bool has_outline(std::uint32_t glyph) const;
  // Draws the glyph's unhinted outline at the default instance into the pen
  // and finishes its last contour; false when the glyph has no outline.
  bool draw(std::uint32_t glyph, Flatten& pen) const;
  // The glyph's unhinted outline filled at `pixels_per_em` (above 0, at
  // most kMaxPixelsPerEm); none when the glyph is missing, is no outline, or
  // reaches further than 8 em (or 64 pixels) from its origin.
  std::optional<GlyphBitmap> coverage(std::uint32_t glyph, double pixels_per_em) const;
  static constexpr double kMaxPixelsPerEm = 1024;

 private:
  struct Impl;
  explicit ParsedFace(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

namespace script {

// Limits that keep hostile or oversized outlines cheap.
inline constexpr std::size_t kMaxTypedChars = 256;
inline constexpr std::size_t kMaxTypedPoints = 262'144;
inline constexpr std::size_t kMaxGlyphPoints = 4096;
inline constexpr std::size_t kMaxGlyphContours = 256;
// The shear of characters drawn from the fallback face.
inline constexpr double kFallbackSlant = 0.21;

// Typed text (UTF-8) in the handwriting face, with the fallback face for
// characters it lacks; characters in neither are skipped. More than 256
// characters, or more than 262,144 points, give the empty outline.
ScriptOutline script_outline(std::string_view text);

// One glyph of a face of the in-house table, for a character.
std::expected<GlyphOutline, GlyphError> japanese_glyph_from(const QuarnFont& font, char32_t c);

// One glyph, within 4096 points and 256 contours, with the given advance (em).
std::expected<GlyphOutline, GlyphError> bounded_outline(const ParsedFace& face, std::uint32_t glyph, double advance);

}  // namespace script
}  // namespace tavrel::fonts
