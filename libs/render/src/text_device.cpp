#include "text_device.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <utility>

#include "fonts/metrics.h"
#include "platform/text.h"

namespace tavrel::render::mupdf {
namespace {

// What identifies the text object painted last.
struct Painted {
  const fz_text* text = nullptr;
  fz_matrix ctm{};
  int items = 0;
  fz_text_item first{};
  fz_text_item last{};
};

// MuPDF fills or strokes text with a pattern or a shading by clipping to
// the text and drawing the pattern or shading inside the clip. The text of
// a clip therefore waits for what the clip shows first: a shading or a
// pattern's tiles show its glyphs, anything else leaves it a clip only.
struct ClipText {
  fz_text* text = nullptr;  // a reference kept while it waits
  fz_matrix ctm{};
};

// The advance of each glyph recorded so far on the page, by font and glyph:
// asking MuPDF takes a lock and an error frame for every glyph, as long as
// the rest of the glyph's record. The fonts of the entries are kept alive
// (up to kFonts of them, then all are let go and the entries forgotten), so
// that no other font can take the address of one that is cached. Zeroed
// memory is an empty cache.
struct AdvanceCache {
  static constexpr std::size_t kFonts = 16;
  static constexpr std::size_t kEntries = 1024;
  struct Entry {
    const fz_font* font;
    // Entries of another generation (0: never written) are empty.
    std::uint64_t generation;
    double advance;
    int gid;
  };
  fz_font* fonts[kFonts];
  std::size_t font_count;
  std::uint64_t generation;
  // The slot of the font of the current span in `fonts`.
  std::size_t slot;
  Entry entries[kEntries];
};

struct TextDevice {
  fz_device super;
  GlyphRecorder* recorder;
  Painted painted;
  ClipText clip;
  AdvanceCache advances;
};

void forget_advances(fz_context* ctx, AdvanceCache& cache) {
  for (std::size_t i = 0; i < cache.font_count; ++i) fz_drop_font(ctx, cache.fonts[i]);
  cache.font_count = 0;
  ++cache.generation;
}

// Makes `font` the cache's current font.
void use_font(fz_context* ctx, AdvanceCache& cache, fz_font* font) {
  for (std::size_t i = 0; i < cache.font_count; ++i) {
    if (cache.fonts[i] == font) {
      cache.slot = i;
      return;
    }
  }
  if (cache.font_count == AdvanceCache::kFonts || cache.generation == 0) forget_advances(ctx, cache);
  cache.slot = cache.font_count;
  cache.fonts[cache.font_count++] = fz_keep_font(ctx, font);
}

bool same_item(const fz_text_item& a, const fz_text_item& b) {
  return a.gid == b.gid && a.ucs == b.ucs && a.x == b.x && a.y == b.y;
}

Painted identify(const fz_text* text, fz_matrix ctm) {
  Painted f{text, ctm, 0, {}, {}};
  for (const fz_text_span* span = text->head; span; span = span->next) {
    if (span->len <= 0) continue;
    if (f.items == 0) f.first = span->items[0];
    f.last = span->items[span->len - 1];
    f.items += span->len;
  }
  return f;
}

// MuPDF paints one text object twice for fill-and-stroke text, and clips
// to it after painting it for the rendering modes that also clip; those
// glyphs are shown once.
bool painted_again(const Painted& painted, const fz_text* text, fz_matrix ctm) {
  if (painted.text != text) return false;
  const Painted now = identify(text, ctm);
  return now.items == painted.items && std::memcmp(&now.ctm, &painted.ctm, sizeof ctm) == 0 &&
         (now.items == 0 || (same_item(now.first, painted.first) && same_item(now.last, painted.last)));
}

// The font's advance of a glyph in glyph units; NaN when MuPDF fails.
double font_advance(fz_context* ctx, fz_font* font, int gid) {
  float advance = std::numeric_limits<float>::quiet_NaN();
  fz_var(advance);
  fz_try(ctx) { advance = fz_advance_glyph(ctx, font, gid, 0); }
  fz_catch(ctx) { advance = std::numeric_limits<float>::quiet_NaN(); }
  return double{advance} * 1000;
}

// The width of a glyph's outline box in glyph units; 0 when it has none.
double outline_width(fz_context* ctx, fz_font* font, int gid) {
  fz_rect box = fz_empty_rect;
  fz_var(box);
  fz_try(ctx) { box = fz_bound_glyph(ctx, font, gid, fz_scale(1000, 1000)); }
  fz_catch(ctx) { box = fz_empty_rect; }
  return fz_is_empty_rect(box) ? 0.0 : double{box.x1} - box.x0;
}

double advance_of(fz_context* ctx, fz_font* font, int gid) {
  if (font->t3procs) {
    const bool known = gid >= 0 && gid <= 255 && font->t3widths;
    return text::type3_advance(gid, known ? double{font->t3widths[gid]} : 0.0);
  }
  const double advance = font_advance(ctx, font, gid);
  if (std::isfinite(advance) && advance > 0) return advance;
  return text::outline_font_advance(advance, outline_width(ctx, font, gid));
}

bool has_unicode(int ucs) { return ucs >= 0 && ucs != FZ_REPLACEMENT_CHARACTER && ucs <= 0x10FFFF; }

// A dingbats font (ZapfDingbats, embedded or not) names its glyphs "a1" to
// "a206", names that the glyph list for that font maps to characters.
// MuPDF knows only the general glyph list, as it does for Symbol's Greek
// names, and takes the number in such a name for the character.
bool dingbats_font(fz_context* ctx, fz_font* font) {
  const char* given = font && !font->t3procs ? fz_font_name(ctx, font) : nullptr;
  if (!given) return false;
  std::string name = given;
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name.find("dingbats") != std::string::npos;
}

// The character of a glyph of a dingbats font through its glyph name, when
// MuPDF gave none or the number in the name; otherwise `ucs` as given.
int dingbat_character(fz_context* ctx, fz_font* font, int gid, int ucs) {
  char name[64] = {};
  fz_try(ctx) { fz_get_glyph_name(ctx, font, gid, name, sizeof name); }
  fz_catch(ctx) { return ucs; }
  const std::optional<char32_t> c = fonts::pdf::dingbat_unicode(name);
  if (!c) return ucs;
  int number = -1;
  std::from_chars(name + 1, name + std::strlen(name), number);
  return !has_unicode(ucs) || ucs == number ? static_cast<int>(*c) : ucs;
}

// The advance of a glyph of the cache's current font `font`.
double cached_advance(fz_context* ctx, AdvanceCache& cache, fz_font* font, int gid) {
  // Fibonacci hashing spreads neighbouring glyph numbers over the table.
  const auto key = static_cast<std::uint32_t>(static_cast<std::size_t>(gid) * AdvanceCache::kFonts + cache.slot);
  const std::size_t at = (key * 2654435761u) >> 22;
  static_assert(AdvanceCache::kEntries == std::size_t{1} << 10);
  AdvanceCache::Entry& entry = cache.entries[at];
  if (entry.generation == cache.generation && entry.font == font && entry.gid == gid) return entry.advance;
  const double advance = advance_of(ctx, font, gid);
  entry = {font, cache.generation, advance, gid};
  return advance;
}

void record(fz_context* ctx, GlyphRecorder& recorder, AdvanceCache& advances, const fz_text* text, fz_matrix ctm) {
  text::ShownGlyph shown;
  shown.transform = {ctm.a, ctm.b, ctm.c, ctm.d, ctm.e, ctm.f};
  fz_font* last_font = nullptr;
  bool dingbats = false;
  for (const fz_text_span* span = text->head; span; span = span->next) {
    fz_font* font = span->font;
    shown.type3 = font && font->t3procs;
    shown.vertical = span->wmode != 0;
    if (font != last_font) {
      last_font = font;
      dingbats = dingbats_font(ctx, font);
      if (font) use_font(ctx, advances, font);
    }
    const fz_matrix& trm = span->trm;
    for (int i = 0; i < span->len; ++i) {
      const fz_text_item& item = span->items[i];
      // Items without a glyph carry the further characters of the glyph
      // before them (one glyph mapped to several characters).
      if (item.gid < 0) continue;
      shown.text.clear();
      const int ucs = dingbats ? dingbat_character(ctx, font, item.gid, item.ucs) : item.ucs;
      if (ucs >= 0 && ucs < 0x80) {
        shown.text.push_back(static_cast<char>(ucs));
      } else if (has_unicode(ucs)) {
        platform::append_utf8(shown.text, static_cast<char32_t>(ucs));
      }
      for (int k = i + 1; k < span->len && span->items[k].gid < 0; ++k) {
        if (has_unicode(span->items[k].ucs))
          platform::append_utf8(shown.text, static_cast<char32_t>(span->items[k].ucs));
      }
      shown.glyph_transform = {trm.a / 1000.0, trm.b / 1000.0, trm.c / 1000.0, trm.d / 1000.0, item.x, item.y};
      shown.advance = font ? cached_advance(ctx, advances, font, item.gid) : 500;
      if (!text::record_glyph_into(shown, recorder.debug, recorder.glyphs.emplace_back())) recorder.glyphs.pop_back();
    }
  }
}

TextDevice& self(fz_device* dev) { return *reinterpret_cast<TextDevice*>(dev); }

// Device calls run inside MuPDF's error handling: nothing may be thrown
// through it, so a failure is kept and the rest of the page ignored.
void shown_text(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm) {
  GlyphRecorder& recorder = *self(dev).recorder;
  if (recorder.failure || !text) return;
  try {
    record(ctx, recorder, self(dev).advances, text, ctm);
  } catch (...) {
    recorder.failure = std::current_exception();
  }
}

// Records a painted text object once.
void paint(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm) {
  if (!text) return;
  TextDevice& device = self(dev);
  if (painted_again(device.painted, text, ctm)) return;
  shown_text(ctx, dev, text, ctm);
  device.painted = identify(text, ctm);
}

// Ends the wait of a text clip: its glyphs are recorded when `shown`.
void settle(fz_context* ctx, fz_device* dev, bool shown) {
  TextDevice& device = self(dev);
  fz_text* text = std::exchange(device.clip.text, nullptr);
  if (!text) return;
  if (shown) paint(ctx, dev, text, device.clip.ctm);
  fz_drop_text(ctx, text);
}

void clip(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm) {
  settle(ctx, dev, false);
  if (!text || painted_again(self(dev).painted, text, ctm)) return;
  self(dev).clip = {fz_keep_text(ctx, text), ctm};
}

void fill_text(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm, fz_colorspace*, const float*, float,
               fz_color_params) {
  settle(ctx, dev, false);
  paint(ctx, dev, text, ctm);
}

void stroke_text(fz_context* ctx, fz_device* dev, const fz_text* text, const fz_stroke_state*, fz_matrix ctm,
                 fz_colorspace*, const float*, float, fz_color_params) {
  settle(ctx, dev, false);
  paint(ctx, dev, text, ctm);
}

void ignore_text(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm) {
  settle(ctx, dev, false);
  paint(ctx, dev, text, ctm);
}

void clip_text(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm, fz_rect) {
  clip(ctx, dev, text, ctm);
}

void clip_stroke_text(fz_context* ctx, fz_device* dev, const fz_text* text, const fz_stroke_state*, fz_matrix ctm,
                      fz_rect) {
  clip(ctx, dev, text, ctm);
}

// What a pattern or a shading draws inside a text clip.
void fill_shade(fz_context* ctx, fz_device* dev, fz_shade*, fz_matrix, float, fz_color_params) {
  settle(ctx, dev, true);
}
int begin_tile(fz_context* ctx, fz_device* dev, fz_rect, fz_rect, float, float, fz_matrix, int) {
  settle(ctx, dev, true);
  return 0;
}

// Anything else drawn or ended first leaves a waiting clip a clip only.
void fill_path(fz_context* ctx, fz_device* dev, const fz_path*, int, fz_matrix, fz_colorspace*, const float*, float,
               fz_color_params) {
  settle(ctx, dev, false);
}
void stroke_path(fz_context* ctx, fz_device* dev, const fz_path*, const fz_stroke_state*, fz_matrix, fz_colorspace*,
                 const float*, float, fz_color_params) {
  settle(ctx, dev, false);
}
void clip_path(fz_context* ctx, fz_device* dev, const fz_path*, int, fz_matrix, fz_rect) { settle(ctx, dev, false); }
void clip_stroke_path(fz_context* ctx, fz_device* dev, const fz_path*, const fz_stroke_state*, fz_matrix, fz_rect) {
  settle(ctx, dev, false);
}
void fill_image(fz_context* ctx, fz_device* dev, fz_image*, fz_matrix, float, fz_color_params) {
  settle(ctx, dev, false);
}
void fill_image_mask(fz_context* ctx, fz_device* dev, fz_image*, fz_matrix, fz_colorspace*, const float*, float,
                     fz_color_params) {
  settle(ctx, dev, false);
}
void clip_image_mask(fz_context* ctx, fz_device* dev, fz_image*, fz_matrix, fz_rect) { settle(ctx, dev, false); }
void pop_clip(fz_context* ctx, fz_device* dev) { settle(ctx, dev, false); }
void begin_mask(fz_context* ctx, fz_device* dev, fz_rect, int, fz_colorspace*, const float*, fz_color_params) {
  settle(ctx, dev, false);
}
void end_mask(fz_context* ctx, fz_device* dev) { settle(ctx, dev, false); }
void begin_group(fz_context* ctx, fz_device* dev, fz_rect, fz_colorspace*, int, int, int, float) {
  settle(ctx, dev, false);
}
void end_group(fz_context* ctx, fz_device* dev) { settle(ctx, dev, false); }
void end_tile(fz_context* ctx, fz_device* dev) { settle(ctx, dev, false); }
void close_device(fz_context* ctx, fz_device* dev) { settle(ctx, dev, false); }
// Dropped, closed or not: a clip text still waiting (a failed run) and the
// cached fonts are let go.
void drop_device(fz_context* ctx, fz_device* dev) {
  if (fz_text* text = std::exchange(self(dev).clip.text, nullptr)) fz_drop_text(ctx, text);
  forget_advances(ctx, self(dev).advances);
}

}  // namespace

fz_device* new_text_device(fz_context* ctx, GlyphRecorder& recorder) {
  TextDevice* device = nullptr;
  fz_var(device);
  fz_try(ctx) { device = fz_new_derived_device(ctx, TextDevice); }
  fz_catch(ctx) { device = nullptr; }
  if (!device) throw std::bad_alloc();
  device->recorder = &recorder;
  device->painted = Painted{};
  device->clip = ClipText{};
  device->super.close_device = close_device;
  device->super.drop_device = drop_device;
  device->super.fill_path = fill_path;
  device->super.stroke_path = stroke_path;
  device->super.clip_path = clip_path;
  device->super.clip_stroke_path = clip_stroke_path;
  device->super.fill_text = fill_text;
  device->super.stroke_text = stroke_text;
  device->super.clip_text = clip_text;
  device->super.clip_stroke_text = clip_stroke_text;
  device->super.ignore_text = ignore_text;
  device->super.fill_shade = fill_shade;
  device->super.fill_image = fill_image;
  device->super.fill_image_mask = fill_image_mask;
  device->super.clip_image_mask = clip_image_mask;
  device->super.pop_clip = pop_clip;
  device->super.begin_mask = begin_mask;
  device->super.end_mask = end_mask;
  device->super.begin_group = begin_group;
  device->super.end_group = end_group;
  device->super.begin_tile = begin_tile;
  device->super.end_tile = end_tile;
  return &device->super;
}

}  // namespace tavrel::render::mupdf
