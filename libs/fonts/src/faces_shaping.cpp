// The Arabic face: parsed once for the process, with HarfBuzz's shaping data
// made once and shared read-only by every thread.
#include <hb.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <optional>

#include "fonts/faces.h"
#include "fonts/shaping.h"
#include "platform/guarded.h"

namespace tavrel::fonts::arabic {

namespace {

struct ArabicFace {
  explicit ArabicFace(ParsedFace parsed) : outlines(std::move(parsed)) {}
  // FreeType faces are not thread-safe: glyph lookups and outlines take the lock.
  platform::Guarded<ParsedFace> outlines;
  std::uint16_t units_per_em = 0;
  std::uint32_t glyph_count = 0;
  // Immutable once made, so shaping needs no lock.
  hb_font_t* shaper = nullptr;
};

ArabicFace* load() {
  const QuarnFont* font = quarn::document_arabic_font();
  if (!font) return nullptr;
  auto parsed = ParsedFace::parse(font->data);
  if (!parsed) return nullptr;
  hb_blob_t* blob = hb_blob_create(reinterpret_cast<const char*>(font->data.data()),
                                   static_cast<unsigned>(font->data.size()),
                                   HB_MEMORY_MODE_READONLY, nullptr, nullptr);
  hb_face_t* face = hb_face_create(blob, 0);
  hb_blob_destroy(blob);
  hb_font_t* shaper = hb_font_create(face);
  hb_face_destroy(face);
  hb_font_make_immutable(shaper);

  auto* out = new ArabicFace(std::move(*parsed));
  out->units_per_em = out->outlines.with([](ParsedFace& f) { return f.units_per_em(); });
  out->glyph_count = out->outlines.with([](ParsedFace& f) { return f.glyph_count(); });
  out->shaper = shaper;
  return out;
}

// Settled on first use, once for the process, and kept to its end (never
// freed, so no thread can see it go away during exit).
ArabicFace* arabic_face() {
  static ArabicFace* const face = load();
  return face;
}

// Whether the offset is within the text and not inside a UTF-8 sequence.
bool on_boundary(std::string_view text, std::size_t offset) {
  if (offset > text.size()) return false;
  return offset == text.size() || (static_cast<unsigned char>(text[offset]) & 0xC0) != 0x80;
}

}  // namespace

bool arabic_has(char32_t c) {
  ArabicFace* face = arabic_face();
  if (!face) return false;
  return face->outlines.with([&](ParsedFace& f) { return f.glyph_index(c).has_value(); });
}

std::expected<GlyphOutline, GlyphError> arabic_glyph(std::uint32_t glyph) {
  ArabicFace* face = arabic_face();
  if (!face) return std::unexpected(GlyphError::NoFace);
  if (glyph >= face->glyph_count) return std::unexpected(GlyphError::Unusable);
  return face->outlines.with([&](ParsedFace& f) -> std::expected<GlyphOutline, GlyphError> {
    const double advance =
        f.advance_units(glyph).value_or(0) / double(face->units_per_em == 0 ? 1 : face->units_per_em);
    if (!std::isfinite(advance) || advance < 0 || advance > 8)
      return std::unexpected(GlyphError::Unusable);
    if (!f.has_outline(glyph)) {
      GlyphOutline empty;
      empty.advance = advance;
      empty.max_x = advance;
      return empty;
    }
    return script::bounded_outline(f, glyph, advance);
  });
}

std::expected<std::vector<ShapedCluster>, GlyphError> shape_arabic(std::string_view text,
                                                                   bool right_to_left) {
  ArabicFace* face = arabic_face();
  if (!face) return std::unexpected(GlyphError::NoFace);
  if (text.size() > INT_MAX / 4) return std::unexpected(GlyphError::Unusable);
  const double scale = 1.0 / (face->units_per_em == 0 ? 1 : face->units_per_em);

  hb_buffer_t* buffer = hb_buffer_create();
  const int length = static_cast<int>(text.size());
  hb_buffer_add_utf8(buffer, text.data(), length, 0, length);
  hb_buffer_set_direction(buffer, right_to_left ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
  hb_buffer_set_script(buffer, HB_SCRIPT_ARABIC);
  hb_shape(face->shaper, buffer, nullptr, 0);
  if (!hb_buffer_allocation_successful(buffer)) {
    hb_buffer_destroy(buffer);
    return std::unexpected(GlyphError::Unusable);
  }
  unsigned count = 0;
  const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &count);
  unsigned position_count = 0;
  const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, &position_count);
  count = std::min(count, position_count);

  std::vector<std::uint32_t> bounds;
  bounds.reserve(count);
  for (unsigned i = 0; i < count; ++i) bounds.push_back(infos[i].cluster);
  std::sort(bounds.begin(), bounds.end());
  bounds.erase(std::unique(bounds.begin(), bounds.end()), bounds.end());

  std::vector<ShapedCluster> clusters;
  std::optional<std::uint32_t> last_cluster;
  for (unsigned i = 0; i < count; ++i) {
    const hb_glyph_info_t& info = infos[i];
    if (info.codepoint == 0) {
      clusters.clear();
      hb_buffer_destroy(buffer);
      return std::unexpected(GlyphError::Unusable);
    }
    if (last_cluster != info.cluster) {
      last_cluster = info.cluster;
      ShapedCluster next;
      const std::size_t begin = info.cluster;
      const auto after = std::upper_bound(bounds.begin(), bounds.end(), info.cluster);
      const std::size_t end = after == bounds.end() ? text.size() : *after;
      if (on_boundary(text, begin) && on_boundary(text, end) && begin <= end)
        next.text.assign(text.substr(begin, end - begin));
      clusters.push_back(std::move(next));
    }
    ShapedCluster& cluster = clusters.back();
    cluster.glyphs.push_back({info.codepoint, cluster.advance + positions[i].x_offset * scale,
                              positions[i].y_offset * scale});
    cluster.advance += positions[i].x_advance * scale;
  }
  hb_buffer_destroy(buffer);
  return clusters;
}

}  // namespace tavrel::fonts::arabic
