#include "text_device.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include "platform/text.h"

namespace tavrel::render::mupdf {
namespace {

// What identifies a text object that was just filled.
struct Filled {
  const fz_text* text = nullptr;
  fz_matrix ctm{};
  int items = 0;
  fz_text_item first{};
  fz_text_item last{};
};

struct TextDevice {
  fz_device super;
  GlyphRecorder* recorder;
  Filled filled;
};

bool same_item(const fz_text_item& a, const fz_text_item& b) {
  return a.gid == b.gid && a.ucs == b.ucs && a.x == b.x && a.y == b.y;
}

Filled identify(const fz_text* text, fz_matrix ctm) {
  Filled f{text, ctm, 0, {}, {}};
  for (const fz_text_span* span = text->head; span; span = span->next) {
    if (span->len <= 0) continue;
    if (f.items == 0) f.first = span->items[0];
    f.last = span->items[span->len - 1];
    f.items += span->len;
  }
  return f;
}

// MuPDF fills and then strokes one text object for fill-and-stroke text;
// those glyphs are shown once.
bool stroke_of_filled(const Filled& filled, const fz_text* text, fz_matrix ctm) {
  if (filled.text != text) return false;
  const Filled now = identify(text, ctm);
  return now.items == filled.items && std::memcmp(&now.ctm, &filled.ctm, sizeof ctm) == 0 &&
         (now.items == 0 || (same_item(now.first, filled.first) && same_item(now.last, filled.last)));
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

void record(fz_context* ctx, GlyphRecorder& recorder, const fz_text* text, fz_matrix ctm) {
  text::ShownGlyph shown;
  shown.transform = {ctm.a, ctm.b, ctm.c, ctm.d, ctm.e, ctm.f};
  for (const fz_text_span* span = text->head; span; span = span->next) {
    fz_font* font = span->font;
    shown.type3 = font && font->t3procs;
    shown.vertical = span->wmode != 0;
    const fz_matrix& trm = span->trm;
    for (int i = 0; i < span->len; ++i) {
      const fz_text_item& item = span->items[i];
      // Items without a glyph carry the further characters of the glyph
      // before them (one glyph mapped to several characters).
      if (item.gid < 0) continue;
      shown.text.clear();
      if (has_unicode(item.ucs)) platform::append_utf8(shown.text, static_cast<char32_t>(item.ucs));
      for (int k = i + 1; k < span->len && span->items[k].gid < 0; ++k) {
        if (has_unicode(span->items[k].ucs))
          platform::append_utf8(shown.text, static_cast<char32_t>(span->items[k].ucs));
      }
      shown.glyph_transform = {trm.a / 1000.0, trm.b / 1000.0, trm.c / 1000.0, trm.d / 1000.0, item.x, item.y};
      shown.advance = font ? advance_of(ctx, font, item.gid) : 500;
      if (auto glyph = text::record_glyph(shown, recorder.debug)) recorder.glyphs.push_back(std::move(*glyph));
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
    record(ctx, recorder, text, ctm);
  } catch (...) {
    recorder.failure = std::current_exception();
  }
}

void fill_text(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm, fz_colorspace*, const float*, float,
               fz_color_params) {
  shown_text(ctx, dev, text, ctm);
  self(dev).filled = text ? identify(text, ctm) : Filled{};
}

void stroke_text(fz_context* ctx, fz_device* dev, const fz_text* text, const fz_stroke_state*, fz_matrix ctm,
                 fz_colorspace*, const float*, float, fz_color_params) {
  const bool again = text && stroke_of_filled(self(dev).filled, text, ctm);
  self(dev).filled = Filled{};
  if (!again) shown_text(ctx, dev, text, ctm);
}

void ignore_text(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm) {
  self(dev).filled = Filled{};
  shown_text(ctx, dev, text, ctm);
}

}  // namespace

fz_device* new_text_device(fz_context* ctx, GlyphRecorder& recorder) {
  TextDevice* device = nullptr;
  fz_var(device);
  fz_try(ctx) { device = fz_new_derived_device(ctx, TextDevice); }
  fz_catch(ctx) { device = nullptr; }
  if (!device) throw std::bad_alloc();
  device->recorder = &recorder;
  device->filled = Filled{};
  device->super.fill_text = fill_text;
  device->super.stroke_text = stroke_text;
  device->super.ignore_text = ignore_text;
  return &device->super;
}

}  // namespace tavrel::render::mupdf
