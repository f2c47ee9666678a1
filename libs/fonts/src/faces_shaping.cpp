// Shaping through HarfBuzz. A face's shaping data is made once and then only
// read, so shaping needs no lock; the Arabic face is parsed once for the
// process and shared by every thread.
#include <hb.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <optional>
#include <utility>

#include "fonts/faces.h"
#include "fonts/shaping.h"
#include "platform/guarded.h"
#include "platform/shared_library.h"

namespace tavrel::fonts {

namespace {

// HarfBuzz, and the GLib, Graphite, FreeType and PNG libraries it brings, are
// mapped when a face is first made for shaping, so that the commands that
// never shape start without loading and relocating them.
// clang-format off
#define TAVREL_HARFBUZZ_FUNCTIONS(X) \
  X(hb_blob_create) X(hb_blob_destroy) X(hb_face_count) X(hb_face_create) X(hb_face_destroy) \
  X(hb_face_get_glyph_count) X(hb_face_get_upem) X(hb_font_create) X(hb_font_destroy) \
  X(hb_font_make_immutable) X(hb_buffer_create) X(hb_buffer_destroy) X(hb_buffer_add_utf8) \
  X(hb_buffer_set_script) X(hb_buffer_set_direction) X(hb_buffer_allocation_successful) \
  X(hb_buffer_get_glyph_infos) X(hb_buffer_get_glyph_positions) X(hb_buffer_get_unicode_funcs) \
  X(hb_unicode_script) X(hb_script_from_string) X(hb_script_get_horizontal_direction) X(hb_shape)
// clang-format on

TAVREL_SHARED_LIBRARY(HarfBuzz, load_harfbuzz, "libharfbuzz.so.0", TAVREL_HARFBUZZ_FUNCTIONS)

// Only reached once ShapingFace::make has loaded the library.
const HarfBuzz& hb() { return *load_harfbuzz(); }

// Whether the offset is within the text and not inside a UTF-8 sequence.
bool on_boundary(std::string_view text, std::size_t offset) {
  if (offset > text.size()) return false;
  return offset == text.size() || (static_cast<unsigned char>(text[offset]) & 0xC0) != 0x80;
}

// The script of the first character that has a particular one. HarfBuzz's
// own guess would also set the language from the process's locale.
hb_script_t first_script(hb_buffer_t* buffer) {
  unsigned count = 0;
  const hb_glyph_info_t* infos = hb().hb_buffer_get_glyph_infos(buffer, &count);
  hb_unicode_funcs_t* unicode = hb().hb_buffer_get_unicode_funcs(buffer);
  for (unsigned i = 0; i < count; ++i) {
    const hb_script_t s = hb().hb_unicode_script(unicode, infos[i].codepoint);
    if (s != HB_SCRIPT_COMMON && s != HB_SCRIPT_INHERITED && s != HB_SCRIPT_UNKNOWN) return s;
  }
  return HB_SCRIPT_COMMON;
}

// The buffer's glyphs as clusters; Unusable when a character was not mapped.
std::expected<std::vector<ShapedCluster>, GlyphError> clusters_of(hb_buffer_t* buffer, std::string_view text,
                                                                  double scale) {
  unsigned count = 0;
  const hb_glyph_info_t* infos = hb().hb_buffer_get_glyph_infos(buffer, &count);
  unsigned position_count = 0;
  const hb_glyph_position_t* positions = hb().hb_buffer_get_glyph_positions(buffer, &position_count);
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
    if (info.codepoint == 0) return std::unexpected(GlyphError::Unusable);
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
    cluster.glyphs.push_back(
        {info.codepoint, cluster.advance + positions[i].x_offset * scale, positions[i].y_offset * scale});
    cluster.advance += positions[i].x_advance * scale;
  }
  return clusters;
}

}  // namespace

struct ShapingFace::Font {
  hb_font_t* font = nullptr;
  unsigned units_per_em = 0;
  ~Font() { hb().hb_font_destroy(font); }
};

std::optional<ShapingFace> ShapingFace::make(std::span<const std::uint8_t> bytes, unsigned index) {
  if (bytes.empty() || bytes.size() > UINT_MAX || load_harfbuzz() == nullptr) return std::nullopt;
  hb_blob_t* blob = hb().hb_blob_create(reinterpret_cast<const char*>(bytes.data()),
                                        static_cast<unsigned>(bytes.size()), HB_MEMORY_MODE_READONLY, nullptr, nullptr);
  // HarfBuzz reads a single font whatever the index asked for.
  if (index >= hb().hb_face_count(blob)) {
    hb().hb_blob_destroy(blob);
    return std::nullopt;
  }
  hb_face_t* face = hb().hb_face_create(blob, index);
  hb().hb_blob_destroy(blob);
  // Bytes that are not a font give HarfBuzz's empty face: no glyphs.
  if (hb().hb_face_get_glyph_count(face) == 0) {
    hb().hb_face_destroy(face);
    return std::nullopt;
  }
  auto* font = new Font;
  font->units_per_em = hb().hb_face_get_upem(face);
  font->font = hb().hb_font_create(face);
  hb().hb_face_destroy(face);
  hb().hb_font_make_immutable(font->font);
  return ShapingFace(font);
}

ShapingFace::ShapingFace(ShapingFace&& other) noexcept : font_(std::exchange(other.font_, nullptr)) {}

ShapingFace& ShapingFace::operator=(ShapingFace&& other) noexcept {
  if (this != &other) {
    delete font_;
    font_ = std::exchange(other.font_, nullptr);
  }
  return *this;
}

ShapingFace::~ShapingFace() { delete font_; }

std::expected<ShapedText, GlyphError> ShapingFace::shape(std::string_view text, Direction direction,
                                                         std::string_view script) const {
  if (text.size() > INT_MAX / 4) return std::unexpected(GlyphError::Unusable);
  const double scale = 1.0 / (font_->units_per_em == 0 ? 1 : font_->units_per_em);

  hb_buffer_t* buffer = hb().hb_buffer_create();
  const int length = static_cast<int>(text.size());
  hb().hb_buffer_add_utf8(buffer, text.data(), length, 0, length);
  const hb_script_t hb_script = script.empty()
                                    ? first_script(buffer)
                                    : hb().hb_script_from_string(script.data(), static_cast<int>(script.size()));
  hb().hb_buffer_set_script(buffer, hb_script);
  hb_direction_t dir = direction == Direction::RightToLeft   ? HB_DIRECTION_RTL
                       : direction == Direction::LeftToRight ? HB_DIRECTION_LTR
                                                             : hb().hb_script_get_horizontal_direction(hb_script);
  if (dir != HB_DIRECTION_RTL) dir = HB_DIRECTION_LTR;
  hb().hb_buffer_set_direction(buffer, dir);
  hb().hb_shape(font_->font, buffer, nullptr, 0);
  if (!hb().hb_buffer_allocation_successful(buffer)) {
    hb().hb_buffer_destroy(buffer);
    return std::unexpected(GlyphError::Unusable);
  }
  auto clusters = clusters_of(buffer, text, scale);
  hb().hb_buffer_destroy(buffer);
  if (!clusters) return std::unexpected(clusters.error());
  return ShapedText{std::move(*clusters), dir == HB_DIRECTION_RTL};
}

namespace arabic {

namespace {

struct ArabicFace {
  ArabicFace(ParsedFace parsed, ShapingFace shaper) : outlines(std::move(parsed)), shaper(std::move(shaper)) {}
  // FreeType faces are not thread-safe: glyph lookups and outlines take the lock.
  platform::Guarded<ParsedFace> outlines;
  std::uint16_t units_per_em = 0;
  std::uint32_t glyph_count = 0;
  const ShapingFace shaper;
};

ArabicFace* load() {
  const QuarnFont* font = quarn::document_arabic_font();
  if (!font) return nullptr;
  auto parsed = ParsedFace::parse(font->data);
  auto shaper = ShapingFace::make(font->data);
  if (!parsed || !shaper) return nullptr;
  auto* out = new ArabicFace(std::move(*parsed), std::move(*shaper));
  out->units_per_em = out->outlines.with([](ParsedFace& f) { return f.units_per_em(); });
  out->glyph_count = out->outlines.with([](ParsedFace& f) { return f.glyph_count(); });
  return out;
}

// Settled on first use, once for the process, and kept to its end (never
// freed, so no thread can see it go away during exit).
ArabicFace* arabic_face() {
  static ArabicFace* const face = load();
  return face;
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
    if (!std::isfinite(advance) || advance < 0 || advance > 8) return std::unexpected(GlyphError::Unusable);
    if (!f.has_outline(glyph)) {
      GlyphOutline empty;
      empty.advance = advance;
      empty.max_x = advance;
      return empty;
    }
    return script::bounded_outline(f, glyph, advance);
  });
}

std::expected<std::vector<ShapedCluster>, GlyphError> shape_arabic(std::string_view text, bool right_to_left) {
  ArabicFace* face = arabic_face();
  if (!face) return std::unexpected(GlyphError::NoFace);
  auto shaped = face->shaper.shape(text, right_to_left ? Direction::RightToLeft : Direction::LeftToRight, "Arab");
  if (!shaped) return std::unexpected(shaped.error());
  return std::move(shaped->clusters);
}

}  // namespace arabic
}  // namespace tavrel::fonts
