// Glyph outlines through FreeType: faces are read in place from the embedded
// bytes, glyphs are loaded unscaled and unhinted, and curves are flattened by
// our own pen so the result does not depend on FreeType's rasteriser.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <limits>

#include "faces_embedded.h"
#include "fonts/outline.h"
#include "platform/text.h"

namespace tavrel::fonts {

std::string GlyphError::display() const {
  switch (kind_) {
    case NoFace: return "the face needed is not built in";
    case Unusable: return "the glyph cannot be used";
    case TooComplex: return "the glyph outline is too complex";
  }
  return "unknown glyph error";
}

// Grows from the line box (0 to advance, descent to ascent), so text without ink still has a box.
// A NaN coordinate is left out on its own axis only.
std::array<double, 4> ScriptOutline::bounds() const {
  std::array<double, 4> box{0, descent, advance, ascent};
  for (const Contour& contour : contours) {
    for (const Point& p : contour) {
      if (!std::isnan(p.x)) {
        box[0] = std::min(box[0], p.x);
        box[2] = std::max(box[2], p.x);
      }
      if (!std::isnan(p.y)) {
        box[1] = std::min(box[1], p.y);
        box[3] = std::max(box[3], p.y);
      }
    }
  }
  return box;
}

// ---- Flatten ----

Point Flatten::map(double x, double y) const { return {scale * x + slant * scale * y + dx, scale * y}; }

// Where a curve begins: the last point pushed, already mapped, or the glyph origin on the baseline
// when the contour has no point yet.
Point Flatten::start() const { return current.empty() ? Point{dx, 0} : current.back(); }

// The limit covers all contours drawn with this pen, not one contour. Past it, points are dropped
// and the overflow flag stays set, so whoever draws must check the flag before using the contours.
void Flatten::push(Point p) {
  if (points >= limit) {
    overflow = true;
    return;
  }
  current.push_back(p);
  ++points;
}

// An outline from FreeType has no separate close call, so a new start is what ends the contour
// before it.
void Flatten::move_to(double x, double y) {
  finish_contour();
  push(map(x, y));
}

void Flatten::line_to(double x, double y) { push(map(x, y)); }

// Eight straight steps, whatever the size. The start point is not pushed again, since it already
// ends the contour; it is read first because each push changes what start() returns. At i = 4 the
// weights are 0.25, 0.5 and 0.25, and at i = 8 the point is exactly the end point.
void Flatten::quad_to(double cx, double cy, double x, double y) {
  const Point p0 = start();
  const Point p1 = map(cx, cy);
  const Point p2 = map(x, y);
  for (int i = 1; i <= 8; ++i) {
    const double t = i / 8.0;
    const double u = 1 - t;
    const double a = u * u, b = 2 * u * t, c = t * t;
    push({a * p0.x + b * p1.x + c * p2.x, a * p0.y + b * p1.y + c * p2.y});
  }
}

// The cubic form of quad_to: at i = 4 the weights are 0.125, 0.375, 0.375 and 0.125.
void Flatten::curve_to(double c1x, double c1y, double c2x, double c2y, double x, double y) {
  const Point p0 = start();
  const Point p1 = map(c1x, c1y);
  const Point p2 = map(c2x, c2y);
  const Point p3 = map(x, y);
  for (int i = 1; i <= 8; ++i) {
    const double t = i / 8.0;
    const double u = 1 - t;
    const double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
    push({a * p0.x + b * p1.x + c * p2.x + d * p3.x, a * p0.y + b * p1.y + c * p2.y + d * p3.y});
  }
}

void Flatten::close() { finish_contour(); }

// Contours are closed implicitly, so a last point equal to the first is removed: a square given as
// five points is stored as four. Fewer than three points enclose no area and are dropped, though
// they still count towards the limit. A second call in a row does nothing.
void Flatten::finish_contour() {
  if (current.size() >= 2 && current.back() == current.front()) current.pop_back();
  if (current.size() >= 3) contours.push_back(std::move(current));
  current.clear();
}

// ---- ParsedFace ----

struct ParsedFace::Impl {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  // Set when the face has a Microsoft symbol map in place of a Unicode one; glyph_index then tries
  // a second code.
  bool symbol_map = false;

  // The face goes first: closing the library also frees the faces it still owns, so the other
  // order would free this one twice.
  ~Impl() {
    if (face) FT_Done_Face(face);
    if (library) FT_Done_FreeType(library);
  }
};

ParsedFace::ParsedFace(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Defaulted here, where Impl is a complete type. A moved-from face has no Impl, so it may only be
// destroyed or assigned to.
ParsedFace::ParsedFace(ParsedFace&&) noexcept = default;
ParsedFace& ParsedFace::operator=(ParsedFace&&) noexcept = default;
ParsedFace::~ParsedFace() = default;

// FreeType reads the bytes in place and keeps no copy, so they must outlive the face. On each
// early return Impl's destructor releases what was opened so far.
std::optional<ParsedFace> ParsedFace::parse(std::span<const std::uint8_t> bytes, unsigned index) {
  if (bytes.empty() || bytes.size() > static_cast<std::size_t>(std::numeric_limits<FT_Long>::max()))
    return std::nullopt;
  // One FreeType instance per face: faces can then be used on different
  // threads without a shared lock.
  auto impl = std::make_unique<Impl>();
  if (FT_Init_FreeType(&impl->library) != 0) return std::nullopt;
  // FreeType reads the bits above the low 16 as a named instance of a variable font: 0x10000 would
  // mean instance 1 of face 0, not a face of a collection.
  if (index > 0xFFFF) return std::nullopt;
  if (FT_New_Memory_Face(impl->library, bytes.data(), static_cast<FT_Long>(bytes.size()), static_cast<FT_Long>(index),
                         &impl->face) != 0) {
    impl->face = nullptr;
    return std::nullopt;
  }
  // A face with bitmaps alone has no outlines to draw.
  if (!FT_IS_SCALABLE(impl->face)) return std::nullopt;
  // With neither map the charmap is cleared and glyph_index finds nothing, but glyphs can still be
  // drawn by id.
  if (FT_Select_Charmap(impl->face, FT_ENCODING_UNICODE) != 0) {
    if (FT_Select_Charmap(impl->face, FT_ENCODING_MS_SYMBOL) == 0)
      impl->symbol_map = true;
    else
      impl->face->charmap = nullptr;
  }
  return ParsedFace(std::move(impl));
}

std::uint16_t ParsedFace::units_per_em() const { return impl_->face->units_per_EM; }

std::uint32_t ParsedFace::glyph_count() const {
  return impl_->face->num_glyphs > 0 ? static_cast<std::uint32_t>(impl_->face->num_glyphs) : 0;
}

int ParsedFace::ascent() const { return impl_->face->ascender; }
int ParsedFace::descent() const { return impl_->face->descender; }

int ParsedFace::cap_height() const {
  const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(impl_->face, FT_SFNT_OS2));
  // FreeType marks a missing OS/2 table with version 0xFFFF, and the capital height exists from
  // version 2 on. 0 means unknown, and script_outline then leaves the fallback face at its own
  // size.
  if (!os2 || os2->version == 0xFFFF || os2->version < 2) return 0;
  return os2->sCapHeight;
}

std::optional<std::uint32_t> ParsedFace::glyph_index(char32_t c) const {
  FT_Face face = impl_->face;
  if (!face->charmap) return std::nullopt;
  FT_UInt glyph = FT_Get_Char_Index(face, c);
  // Symbol fonts usually place their characters from U+F000 up, so "A" (0x41) is looked up again
  // as 0xF041. Glyph 0 is the missing-glyph shape and is reported as none.
  if (glyph == 0 && impl_->symbol_map && c < 256) glyph = FT_Get_Char_Index(face, 0xF000 + c);
  if (glyph == 0) return std::nullopt;
  return glyph;
}

std::optional<std::uint32_t> ParsedFace::advance_units(std::uint32_t glyph) const {
  if (glyph >= glyph_count()) return std::nullopt;
  FT_Fixed advance = 0;
  // In font units, because of FT_LOAD_NO_SCALE. An advance of 0 is a valid result, distinct from
  // none.
  if (FT_Get_Advance(impl_->face, glyph, FT_LOAD_NO_SCALE, &advance) != 0 || advance < 0) return std::nullopt;
  return static_cast<std::uint32_t>(std::min<FT_Fixed>(advance, 0xFFFF));
}

namespace {

// Unhinted, unscaled: coordinates in font units at the default instance.
bool load_outline(FT_Face face, std::uint32_t glyph) {
  if (glyph >= static_cast<std::uint64_t>(std::max<FT_Long>(face->num_glyphs, 0))) return false;
  // Loading overwrites the face's single glyph slot. Even the const methods that load a glyph
  // therefore change shared state, and one face must not be used by two threads at once.
  if (FT_Load_Glyph(face, glyph, FT_LOAD_NO_SCALE) != 0) return false;
  return face->glyph->format == FT_GLYPH_FORMAT_OUTLINE && face->glyph->outline.n_contours > 0;
}

Flatten& pen_of(void* user) { return *static_cast<Flatten*>(user); }

// The callbacks return 0 even when the pen has overflowed, since any other value would make
// FT_Outline_Decompose report an error and draw would undo the glyph.
int on_move(const FT_Vector* to, void* user) {
  pen_of(user).move_to(to->x, to->y);
  return 0;
}
int on_line(const FT_Vector* to, void* user) {
  pen_of(user).line_to(to->x, to->y);
  return 0;
}
int on_conic(const FT_Vector* c, const FT_Vector* to, void* user) {
  pen_of(user).quad_to(c->x, c->y, to->x, to->y);
  return 0;
}
int on_cubic(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
  pen_of(user).curve_to(c1->x, c1->y, c2->x, c2->y, to->x, to->y);
  return 0;
}

}  // namespace

bool ParsedFace::has_outline(std::uint32_t glyph) const { return load_outline(impl_->face, glyph); }

// False for a glyph without contours, such as a space, as well as for one that fails to load. True
// does not mean complete: the caller still has to look at pen.overflow.
bool ParsedFace::draw(std::uint32_t glyph, Flatten& pen) const {
  if (!load_outline(impl_->face, glyph)) return false;
  // Anything pending from before is stored first, so that the counts saved below include it and
  // undoing this glyph does not lose it.
  pen.finish_contour();
  const std::size_t contours_before = pen.contours.size();
  const std::size_t points_before = pen.points;
  const bool overflow_before = pen.overflow;
  // The two zeros are shift and delta: coordinates reach the pen in plain font units, and the pen
  // does the scaling.
  static const FT_Outline_Funcs funcs = {on_move, on_line, on_conic, on_cubic, 0, 0};
  if (FT_Outline_Decompose(&impl_->face->glyph->outline, &funcs, &pen) != 0) {
    // A damaged outline leaves nothing behind: callers never see part of a glyph.
    pen.contours.resize(contours_before);
    pen.current.clear();
    pen.points = points_before;
    pen.overflow = overflow_before;
    return false;
  }
  pen.finish_contour();
  return true;
}

std::optional<GlyphBitmap> ParsedFace::coverage(std::uint32_t glyph, double pixels_per_em) const {
  FT_Face face = impl_->face;
  // Written as a negated range so that NaN is refused too.
  if (!(pixels_per_em > 0 && pixels_per_em <= kMaxPixelsPerEm) || glyph >= glyph_count()) return std::nullopt;
  // FreeType takes sizes in 64ths of a point, and at 72 dpi a point is a pixel: 12.5 pixels become
  // 800. The floor of 1 keeps a tiny size from rounding to 0, which FreeType would take as "same
  // as the other dimension".
  const auto size = static_cast<FT_F26Dot6>(std::max(1L, std::lround(pixels_per_em * 64)));
  if (FT_Set_Char_Size(face, 0, size, 72, 72) != 0) return std::nullopt;
  // Unhinted, so that glyphs keep the advances that shaping gave them.
  if (FT_Load_Glyph(face, glyph, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0) return std::nullopt;
  FT_GlyphSlot slot = face->glyph;
  if (slot->format != FT_GLYPH_FORMAT_OUTLINE) return std::nullopt;
  GlyphBitmap out;
  // A glyph without ink succeeds with an empty bitmap; none is kept for failures.
  if (slot->outline.n_contours <= 0 || slot->outline.n_points <= 0) return out;
  // A hostile outline must not make a huge bitmap.
  FT_BBox box;
  FT_Outline_Get_CBox(&slot->outline, &box);
  // The allowed distance from the origin, in 64ths of a pixel: 8 em, but at least 64 pixels. At
  // 100 pixels per em that is 800 pixels, or 51200; at 5 it is 64 pixels, or 4096.
  const double reach = std::max(64.0, 8 * pixels_per_em) * 64;
  for (const FT_Pos v : {box.xMin, box.yMin, box.xMax, box.yMax})
    if (std::abs(static_cast<double>(v)) > reach) return std::nullopt;
  // Rendering turns the slot itself into a bitmap owned by the face, valid until the next load, so
  // the pixels are copied out below.
  if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) return std::nullopt;
  const FT_Bitmap& bitmap = slot->bitmap;
  if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY || bitmap.num_grays != 256) return std::nullopt;
  out.left = slot->bitmap_left;
  out.top = slot->bitmap_top;
  out.width = static_cast<int>(bitmap.width);
  out.height = static_cast<int>(bitmap.rows);
  out.coverage.resize(static_cast<std::size_t>(out.width) * out.height);
  // The pitch is the distance between rows in bytes and can exceed the width, so rows are copied
  // one by one into a buffer without padding.
  const std::size_t pitch = static_cast<std::size_t>(std::abs(bitmap.pitch));
  for (int y = 0; y < out.height; ++y) {
    // A negative pitch stores the rows bottom up.
    const std::size_t row = bitmap.pitch >= 0 ? y : out.height - 1 - y;
    std::copy_n(bitmap.buffer + row * pitch, out.width,
                out.coverage.begin() + static_cast<std::ptrdiff_t>(y) * out.width);
  }
  return out;
}

// ---- Outlines ----

namespace script {

namespace {

// Factor from font units to em: 0.001 for 1000 units. A face that states 0 units counts as 1,
// which avoids a division by zero.
double inverse_units(std::uint16_t units_per_em) { return 1.0 / (units_per_em == 0 ? 1 : units_per_em); }

// The advance of a glyph in em, 0 for a glyph without one.
double advance_em(const ParsedFace& face, std::uint32_t glyph) {
  return face.advance_units(glyph).value_or(0) * inverse_units(face.units_per_em());
}

bool finite(const std::vector<Contour>& contours) {
  for (const Contour& c : contours)
    for (const Point& p : c)
      if (!std::isfinite(p.x) || !std::isfinite(p.y)) return false;
  return true;
}

}  // namespace

// Draws one glyph at the origin in em and measures its box. The advance is taken from the caller
// as given.
std::expected<GlyphOutline, GlyphError> bounded_outline(const ParsedFace& face, std::uint32_t glyph, double advance) {
  const std::uint16_t upem = face.units_per_em();
  Flatten pen(1.0 / (upem < 2 ? 1 : upem), 0, 0, kMaxGlyphPoints);
  if (!face.draw(glyph, pen)) return std::unexpected(GlyphError::Unusable);
  if (pen.overflow || pen.contours.size() > kMaxGlyphContours) return std::unexpected(GlyphError::TooComplex);
  if (!finite(pen.contours)) return std::unexpected(GlyphError::Unusable);

  GlyphOutline out;
  out.contours = std::move(pen.contours);
  out.advance = advance;
  // Contours of under three points are dropped by the pen, so a drawn glyph can end up with none.
  // It gets a box as wide as its advance; the loop below would leave the box at infinity.
  if (out.contours.empty()) {
    out.max_x = advance;
    return out;
  }
  out.min_x = out.min_y = std::numeric_limits<double>::infinity();
  out.max_x = out.max_y = -std::numeric_limits<double>::infinity();
  for (const Contour& c : out.contours) {
    for (const Point& p : c) {
      out.min_x = std::min(out.min_x, p.x);
      out.min_y = std::min(out.min_y, p.y);
      out.max_x = std::max(out.max_x, p.x);
      out.max_y = std::max(out.max_y, p.y);
    }
  }
  return out;
}

// Sets the characters side by side on one baseline, each from the handwriting face or else the
// fallback. An empty outline is returned for text that is too long, a handwriting face that cannot
// be read, or too many points. Without the fallback face the text is still drawn, minus the
// characters it would have supplied.
ScriptOutline script_outline(std::string_view text) {
  const std::u32string chars = platform::decode_utf8_lossy(text);
  if (chars.size() > kMaxTypedChars) return {};
  const auto script = ParsedFace::parse(detail::script_face_bytes());
  if (!script) return {};
  const auto fallback = ParsedFace::parse(detail::fallback_face_bytes());

  const double s = inverse_units(script->units_per_em());
  double f = fallback ? inverse_units(fallback->units_per_em()) : 1;
  // Fallback characters stand as tall as the handwriting face's capitals.
  if (fallback && script->cap_height() > 0 && fallback->cap_height() > 0) {
    // With capitals of 0.6 em in the handwriting face and 0.75 em in the fallback, r is 0.8 and
    // fallback glyphs shrink to 80 %. The clamp keeps odd metrics from scaling them below half or
    // above double.
    const double r = (script->cap_height() * s) / (fallback->cap_height() * f);
    if (std::isfinite(r)) f *= std::clamp(r, 0.5, 2.0);
  }

  // One pen serves the whole text, so the point limit applies to all glyphs together. Points are
  // mapped as they are pushed, so changing scale, slant and dx later does not move earlier glyphs.
  Flatten pen(s, 0, 0, kMaxTypedPoints);
  double x = 0;
  for (char32_t c : chars) {
    // A character that neither face maps is skipped and takes up no width.
    if (auto glyph = script->glyph_index(c)) {
      pen.scale = s;
      pen.slant = 0;
      pen.dx = x;
      // The result is ignored on purpose: a space draws nothing, yet its advance must still move
      // x.
      script->draw(*glyph, pen);
      x += script->advance_units(*glyph).value_or(0) * s;
    } else if (auto glyph = fallback ? fallback->glyph_index(c) : std::nullopt) {
      pen.scale = f;
      pen.slant = kFallbackSlant;
      pen.dx = x;
      fallback->draw(*glyph, pen);
      x += fallback->advance_units(*glyph).value_or(0) * f;
    }
  }
  // Overflow discards everything, so text is never returned with its end cut off.
  if (pen.overflow) return {};
  ScriptOutline out;
  out.contours = std::move(pen.contours);
  out.advance = x;
  // Both heights come from the handwriting face even if fallback glyphs reach further; bounds()
  // widens the box for those.
  out.ascent = script->ascent() * s;
  out.descent = script->descent() * s;
  return out;
}

std::expected<GlyphOutline, GlyphError> japanese_glyph_from(const QuarnFont& font, char32_t c) {
  // A single font, not a collection: the table's faces are whole files.
  const auto& d = font.data;
  // The length of an sfnt header is 12 bytes, and testing the size first makes the reads of d[0]
  // to d[3] valid. A collection starts with "ttcf" and so fails all three signatures.
  const bool single = d.size() >= 12 && ((d[0] == 0 && d[1] == 1 && d[2] == 0 && d[3] == 0) ||
                                         (d[0] == 't' && d[1] == 'r' && d[2] == 'u' && d[3] == 'e') ||
                                         (d[0] == 'O' && d[1] == 'T' && d[2] == 'T' && d[3] == 'O'));
  if (!single) return std::unexpected(GlyphError::Unusable);
  const auto face = ParsedFace::parse(d);
  if (!face) return std::unexpected(GlyphError::Unusable);
  const auto glyph = face->glyph_index(c);
  if (!glyph) return std::unexpected(GlyphError::Unusable);
  const double advance = advance_em(*face, *glyph);
  // A glyph without an advance arrives here as 0 and is refused. At 1000 units per em, 1000 passes
  // as 1 em and 2500 does not.
  if (!(advance > 0 && advance <= 2)) return std::unexpected(GlyphError::Unusable);
  // A space has a glyph but nothing to draw.
  if (platform::is_white_space(c) && !face->has_outline(*glyph)) {
    // Handled here because draw returns false for a glyph without contours, which bounded_outline
    // would report as Unusable. That is still the outcome for any other character with no outline.
    GlyphOutline blank;
    blank.advance = advance;
    blank.max_x = advance;
    return blank;
  }
  return bounded_outline(*face, *glyph, advance);
}

}  // namespace script
}  // namespace tavrel::fonts
