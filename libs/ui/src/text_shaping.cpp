/*
 * Decides which characters are shaped, lays them out as runs of pieces with one face each, and
 * draws the pieces into textures. TextShaper::run() finds or builds a cached run, and draw() makes
 * a piece's texture only when asked, so text that is just measured costs none. Pieces point into
 * the face cache, so runs must not outlive it. A run stays cached only while run() is called for
 * it again, since forget_unused() drops those left aside.
 */
#include "text_shaping.h"

#include <algorithm>
#include <cmath>

#include "platform/text.h"
#include "ui/text.h"

namespace tavrel::ui {

float fallback_pixels(const ShapingFont* first, const ShapingFont* face, float pixels) {
  // The negated comparison also turns away a NaN scale, which "<= 0" would let through.
  if (first == nullptr || face == nullptr || !(face->em_scale > 0)) return pixels;
  // At 16 pixels, a first face with scale 0.8 and this one with 1.0 give 12.8, and 12.8 × 1.0
  // equals 16 × 0.8 pixels per em.
  const double out = pixels * first->em_scale / face->em_scale;
  // Faces with absurd metrics keep the family's size.
  return std::isfinite(out) && out >= pixels / 4 && out <= pixels * 4 ? static_cast<float>(out) : pixels;
}

namespace {

// Telugu, and the CJK blocks: radicals, symbols and punctuation, kana,
// bopomofo, Hangul, the unified ideographs with their extensions and
// compatibility forms, and the full-width forms.
bool shaped_left_to_right(char32_t c) {
  return (c >= 0x0C00 && c <= 0x0C7F) || (c >= 0x1100 && c <= 0x11FF) || (c >= 0x2E80 && c <= 0x2FDF) ||
         (c >= 0x3000 && c <= 0x9FFF) || (c >= 0xA960 && c <= 0xA97F) || (c >= 0xAC00 && c <= 0xD7FF) ||
         (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFFEF) ||
         (c >= 0x20000 && c <= 0x3FFFF);
}

}  // namespace

Stretch stretch_of(char32_t c) {
  if (shaped_left_to_right(c)) return Stretch::Shaped;
  if (!is_right_to_left_script(c)) return Stretch::Toolkit;
  // The number test is reached only for characters of a right-to-left script, so it never changes
  // how other digits are drawn.
  return platform::is_bidi_number(c) ? Stretch::Number : Stretch::Script;
}

bool needs_shaping(std::string_view utf8) {
  for (std::size_t i = 0; i < utf8.size();) {
    // ASCII needs no decoding.
    if (static_cast<unsigned char>(utf8[i]) < 0x80) {
      ++i;
      continue;
    }
    bool ok = true;
    // Moves i past the character, which is what carries the loop forward. Bytes that do not decode
    // are passed over and do not call for shaping.
    const char32_t c = platform::next_code_point(utf8, i, ok);
    if (ok && stretch_of(c) != Stretch::Toolkit) return true;
  }
  return false;
}

std::array<std::uint8_t, 256> gamma_table(float gamma) {
  std::array<std::uint8_t, 256> t{};
  for (int i = 0; i < 256; ++i) {
    // The base lies between 0 and 1, so a positive gamma keeps the result within a byte. Gamma 2
    // maps 128 to 64 and leaves 0 and 255 as they are.
    t[i] = static_cast<std::uint8_t>(std::lround(255 * std::pow(i / 255.0, static_cast<double>(gamma))));
  }
  return t;
}

void TextShaper::reset() {
  // Both go together, since a run left behind would point at freed faces. References from run()
  // and pointers from font() end here too.
  runs_.clear();
  fonts_.clear();
}

bool ShapingFont::load(FaceBytes from) {
  if (parsed && shaper) return true;
  // The member has to hold the bytes before parsing, because the parsed faces go on reading from
  // them.
  bytes = from ? std::move(from) : source.get();
  // A negative index is turned away here, before the cast would make it a huge one.
  if (bytes && !bytes->empty() && source.index >= 0) {
    const auto index = static_cast<unsigned>(source.index);
    parsed = fonts::ParsedFace::parse(*bytes, index);
    shaper = fonts::ShapingFace::make(*bytes, index);
    if (parsed && shaper) {
      const int height = parsed->ascent() - parsed->descent();
      // Descent is negative below the baseline: 1000 units per em with ascent 900 and descent -300
      // give 1000 / 1200, about 0.83.
      em_scale = height > 0 ? double(parsed->units_per_em()) / height : 1;
      return true;
    }
  }
  // The faces go before the bytes they read. Nothing half loaded remains, so the next call tries
  // afresh.
  shaper.reset();
  parsed.reset();
  bytes.reset();
  return false;
}

ShapingFont* TextShaper::font(const FontDefinitions& defs, const std::string& name) {
  // The entry found may be null, which spares a second try at a face that failed.
  if (auto it = fonts_.find(name); it != fonts_.end()) return it->second.get();
  std::unique_ptr<ShapingFont> made;
  const auto data = defs.data.find(name);
  if (data != defs.data.end()) {
    auto f = std::make_unique<ShapingFont>();
    f->source = data->second;
    // A face read from its file keeps only its metrics until a text needs
    // one of its letters: they come from the file mapped, which touches the
    // few pages of its tables (reading the 19 MiB CJK collection whole for
    // them was most of what the window's start read).
    FaceBytes mapped;
    if (!f->source.bytes && f->source.file) {
      if (auto mapping = f->source.file->map()) {
        auto view = std::make_shared<
            const std::pair<std::shared_ptr<const platform::FileMapping>, std::span<const std::uint8_t>>>(
            mapping, std::span<const std::uint8_t>(mapping->data(), static_cast<std::size_t>(mapping->size())));
        // This pointer leads to the span but shares ownership of the pair, so the file stays
        // mapped while anyone holds it.
        mapped = FaceBytes(view, &view->second);
      }
    }
    if (f->load(std::move(mapped))) {
      // em_scale outlives this release, and fallback_pixels() needs no more. run() calls load()
      // again before it asks for glyphs.
      if (!f->source.bytes) {
        f->shaper.reset();
        f->parsed.reset();
        f->bytes.reset();
      }
      made = std::move(f);
    }
  }
  // A face that cannot be read is remembered as none.
  ShapingFont* out = made.get();
  // The map owns the face through a pointer of its own, so the address returned stays good until
  // reset().
  fonts_.emplace(name, std::move(made));
  return out;
}

ShapedRun& TextShaper::run(const FontDefinitions& defs, std::string_view family, int pixels, std::string_view text,
                           std::uint64_t frame, const std::function<float(std::string_view)>& toolkit_width) {
  // A key of views: the map's std::less<> compares it with the stored strings, so a hit copies no
  // text.
  const auto key = std::make_tuple(family, pixels, text);
  if (auto it = runs_.find(key); it != runs_.end()) {
    it->second.last_used = frame;
    return it->second;
  }
  std::vector<ShapingFont*> faces;
  if (auto fam = defs.families.find(std::string(family)); fam != defs.families.end()) {
    for (const std::string& name : fam->second) {
      // Faces that cannot be read are left out, so the list holds no null and keeps the family's
      // order.
      if (ShapingFont* f = font(defs, name)) faces.push_back(f);
    }
  }

  // Pieces: the face in use keeps the characters it has (so marks stay with
  // their letters); any other character goes to the first face that has it.
  ShapedRun run;
  run.last_used = frame;
  std::vector<ShapedPiece> logical;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t start = i;
    bool ok = true;
    const char32_t c = platform::next_code_point(text, i, ok);
    ShapingFont* current = logical.empty() ? nullptr : logical.back().font;
    // This may load the face from its file. One that fails to load counts as not having the
    // character.
    const auto has = [&](ShapingFont* f) { return f && f->load() && f->parsed->glyph_index(c).has_value(); };
    ShapingFont* chosen = current;
    if (logical.empty() || !has(current)) {
      const auto first = std::find_if(faces.begin(), faces.end(), has);
      chosen = first == faces.end() ? nullptr : *first;
    }
    // Neighbouring characters that no face has share one piece with a null font, as chosen and
    // current are then both null.
    if (logical.empty() || chosen != current) logical.emplace_back().font = chosen;
    logical.back().text.append(text.substr(start, i - start));
  }

  // Numbers read left to right in every script.
  bool ok = true;
  std::size_t first = 0;
  const fonts::Direction direction =
      !text.empty() && stretch_of(platform::next_code_point(text, first, ok)) == Stretch::Number
          ? fonts::Direction::LeftToRight
          : fonts::Direction::FromScript;
  bool right_to_left = false;
  for (ShapedPiece& piece : logical) {
    if (piece.font != nullptr) {
      const double scale = fallback_pixels(faces.front(), piece.font, pixels) * piece.font->em_scale;
      piece.pixels_per_em = scale;
      // The shaper is set, because a face is chosen only after its load() succeeded.
      auto shaped = piece.font->shaper->shape(piece.text, direction);
      if (shaped) {
        right_to_left = right_to_left || shaped->right_to_left;
        double pen = 0;
        for (const fonts::ShapedCluster& cluster : shaped->clusters) {
          for (const fonts::ShapedGlyph& g : cluster.glyphs) {
            // Glyph positions count from their cluster, so pen adds the advances before it.
            // Advances of 0.5 and 0.6 at scale 20 put the second cluster at 10 and end the piece
            // at 22.
            piece.glyphs.push_back({g.id, static_cast<float>((pen + g.x) * scale), static_cast<float>(g.y * scale)});
          }
          pen += cluster.advance;
        }
        piece.advance = static_cast<float>(pen * scale);
      } else {
        piece.font = nullptr;
      }
    }
    // Also catches a piece whose shaping has just failed: it falls back to the toolkit like one
    // without a face.
    if (piece.font == nullptr) {
      piece.glyphs.clear();
      piece.advance = toolkit_width(piece.text);
    }
    // One NaN or negative advance would otherwise spoil the width of the whole run.
    if (!std::isfinite(piece.advance) || piece.advance < 0) piece.advance = 0;
    run.advance += piece.advance;
  }
  // A right-to-left stretch begins at its right end.
  if (right_to_left) std::reverse(logical.begin(), logical.end());
  run.pieces = std::move(logical);
  // Only now are the strings copied. References to map entries survive later insertions, so the
  // result holds until forget_unused() or reset() removes the run.
  return runs_.emplace(std::make_tuple(std::string(family), pixels, std::string(text)), std::move(run)).first->second;
}

void TextShaper::draw(ShapedPiece& piece, Context& ctx, float gamma) {
  if (piece.drawn || piece.font == nullptr) return;
  // Set before the work, so a piece without ink is not tried again in every frame. A later call
  // with another gamma changes nothing.
  piece.drawn = true;
  const double ppem = piece.pixels_per_em;
  struct Placed {
    fonts::GlyphBitmap bitmap;
    int x = 0;  // left column in the piece, from its left end
    int y = 0;  // top row, from the baseline downwards
  };
  std::vector<Placed> placed;
  int min_x = 0, min_y = 0, max_x = 0, max_y = 0;
  bool any = false;
  for (const ShapedPiece::Glyph& g : piece.glyphs) {
    // Glyphs past the widest texture are never drawn.
    if (!(g.x < kMaxShapedPixels) || !(g.x > -kMaxShapedPixels)) continue;
    auto bitmap = piece.font->parsed->coverage(g.id, ppem);
    if (!bitmap || bitmap->width <= 0 || bitmap->height <= 0) continue;
    Placed p;
    p.x = static_cast<int>(std::lround(g.x)) + bitmap->left;
    // Glyph heights count upwards and image rows downwards, hence the signs: g.y 3 with a bitmap
    // top of 10 gives row -13.
    p.y = -static_cast<int>(std::lround(g.y)) - bitmap->top;
    p.bitmap = std::move(*bitmap);
    if (!any) {
      // The box starts from the first bitmap rather than from zero, so the texture covers only the
      // ink.
      min_x = p.x;
      min_y = p.y;
      max_x = p.x + p.bitmap.width;
      max_y = p.y + p.bitmap.height;
      any = true;
    } else {
      min_x = std::min(min_x, p.x);
      min_y = std::min(min_y, p.y);
      max_x = std::max(max_x, p.x + p.bitmap.width);
      max_y = std::max(max_y, p.y + p.bitmap.height);
    }
    placed.push_back(std::move(p));
  }
  if (!any) return;
  // Too large a box keeps its left and top and loses its right and bottom, which also bounds the
  // memory taken.
  max_x = std::min(max_x, min_x + kMaxShapedPixels);
  max_y = std::min(max_y, min_y + kMaxShapedPixels);
  ColorImage image;
  image.width = max_x - min_x;
  image.height = max_y - min_y;
  image.rgba.assign(static_cast<std::size_t>(image.width) * image.height * 4, 255);
  // Colour stays white even where alpha is 0, so smoothing between pixels brings no dark fringe to
  // the edges.
  for (std::size_t i = 3; i < image.rgba.size(); i += 4) image.rgba[i] = 0;
  for (const Placed& p : placed) {
    for (int row = 0; row < p.bitmap.height; ++row) {
      const int y = p.y + row - min_y;
      if (y < 0 || y >= image.height) continue;
      for (int col = 0; col < p.bitmap.width; ++col) {
        const int x = p.x + col - min_x;
        if (x < 0 || x >= image.width) continue;
        std::uint8_t& alpha = image.rgba[(static_cast<std::size_t>(y) * image.width + x) * 4 + 3];
        // Where joined letters overlap, the darker ink holds.
        alpha = std::max(alpha, p.bitmap.coverage[static_cast<std::size_t>(row) * p.bitmap.width + col]);
      }
    }
  }
  if (gamma != 1) {
    const auto lut = gamma_table(gamma);
    for (std::size_t i = 3; i < image.rgba.size(); i += 4) image.rgba[i] = lut[image.rgba[i]];
  }
  piece.left = min_x;
  // Back to a height above the baseline: a min_y of -13 becomes 13.
  piece.top = -min_y;
  piece.texture = ctx.load_texture("shaped text", image);
}

void TextShaper::forget_unused(std::uint64_t frame) {
  // In frame 10 a run last used in 9 stays and one from 8 goes. Adding to last_used avoids the
  // wrap that frame - 1 would have at 0.
  std::erase_if(runs_, [&](const auto& entry) { return entry.second.last_used + 1 < frame; });
}

}  // namespace tavrel::ui
