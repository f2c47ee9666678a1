#include <imgui.h>
#include <imgui_internal.h>

#include <cfloat>
#include <cmath>

#include "context_impl.h"
#include "fonts/faces.h"
#include "fonts/ui_faces.h"
#include "platform/text.h"
#include "ui/text.h"

namespace tavrel::ui {
namespace {

// Latin, Greek, Cyrillic, Hebrew, Arabic, punctuation and the common symbol
// blocks: each face gives the glyphs it has, later faces of a family fill in.
const ImWchar kGlyphRanges[] = {
    0x0020, 0x052F, 0x0590, 0x06FF, 0x1E00, 0x1EFF, 0x2000, 0x22FF, 0x2300, 0x23FF,
    0x2460, 0x27BF, 0xFB00, 0xFB4F, 0xFE70, 0xFEFF, 0xFFFD, 0xFFFD, 0,
};

constexpr float kDefaultFontSize = 14;

FontData embedded(std::span<const std::uint8_t> bytes) {
  return {std::make_shared<const std::vector<std::uint8_t>>(bytes.begin(), bytes.end()), 0};
}

int pixel_size(float points, float ppp) { return std::max(1, static_cast<int>(std::lround(points * ppp))); }

}  // namespace

FontDefinitions FontDefinitions::builtin() {
  static const FontDefinitions defs = [] {
    FontDefinitions d;
    d.data["Inter-Regular"] = embedded(fonts::ui_faces::inter_regular());
    d.data["Inter-Medium"] = embedded(fonts::ui_faces::inter_medium());
    d.data["Inter-SemiBold"] = embedded(fonts::ui_faces::inter_semibold());
    d.data["JetBrainsMono-Regular"] = embedded(fonts::ui_faces::jetbrains_mono());
    // Arabic comes from the in-house faces, where the build has them.
    std::vector<std::string> arabic;
    for (const fonts::QuarnFont* f : fonts::quarn::ui_arabic_fonts()) {
      arabic.push_back(f->name());
      d.data[f->name()] = embedded(f->data);
    }
    auto then_arabic = [&](std::vector<std::string> faces) {
      faces.insert(faces.end(), arabic.begin(), arabic.end());
      return faces;
    };
    d.families["proportional"] = then_arabic({"Inter-Regular", "JetBrainsMono-Regular"});
    d.families["monospace"] = then_arabic({"JetBrainsMono-Regular", "Inter-Regular"});
    d.families["medium"] = {"Inter-Medium"};
    d.families["semibold"] = {"Inter-SemiBold"};
    for (const char* weight : {"medium", "semibold"}) {
      auto& faces = d.families[weight];
      faces.insert(faces.end(), d.families["proportional"].begin(), d.families["proportional"].end());
    }
    return d;
  }();
  return defs;
}

void Context::set_fonts(FontDefinitions fonts) {
  impl_->font_defs = std::move(fonts);
  impl_->fonts_dirty = true;
  impl_->shaper.reset();
}

void Context::Impl::rebuild_fonts() {
  ImFontAtlas* atlas = ImGui::GetIO().Fonts;
  const float ppp = input.pixels_per_point;
  if (fonts_ppp != ppp) {
    // Sizes were kept in pixels of the old density: start again in points.
    font_sizes.clear();
  }
  font_sizes["proportional"].insert(pixel_size(kDefaultFontSize, ppp));
  atlas->Clear();
  fonts.clear();
  auto add_family = [&](const std::string& family, int px) -> ImFont* {
    ImFont* font = nullptr;
    const auto fam = font_defs.families.find(family);
    if (fam != font_defs.families.end()) {
      const ShapingFont* first = nullptr;
      for (const std::string& face : fam->second) {
        const auto data = font_defs.data.find(face);
        if (data == font_defs.data.end() || !data->second.bytes || data->second.bytes->empty()) {
          continue;
        }
        const ShapingFont* parsed = shaper.font(font_defs, face);
        if (font == nullptr) first = parsed;
        ImFontConfig cfg;
        cfg.FontDataOwnedByAtlas = false;
        cfg.MergeMode = font != nullptr;
        cfg.FontNo = data->second.index;
        cfg.SizePixels =
            font == nullptr ? static_cast<float>(px) : fallback_pixels(first, parsed, static_cast<float>(px));
        ImFont* f = atlas->AddFontFromMemoryTTF(const_cast<std::uint8_t*>(data->second.bytes->data()),
                                                static_cast<int>(data->second.bytes->size()), cfg.SizePixels, &cfg,
                                                kGlyphRanges);
        if (font == nullptr) font = f;
      }
    }
    if (font == nullptr) {
      ImFontConfig cfg;
      cfg.SizePixels = static_cast<float>(px);
      font = atlas->AddFontDefault(&cfg);
    }
    return font;
  };
  for (const auto& [family, sizes] : font_sizes) {
    for (int px : sizes) fonts[{family, px}] = add_family(family, px);
  }
  if (!atlas->Build()) {
    // Damaged font data: the toolkit's own face keeps text readable.
    atlas->Clear();
    fonts.clear();
    ImFontConfig cfg;
    cfg.SizePixels = static_cast<float>(pixel_size(kDefaultFontSize, ppp));
    fonts[{"proportional", pixel_size(kDefaultFontSize, ppp)}] = atlas->AddFontDefault(&cfg);
    atlas->Build();
  }
  for (auto& [key, font] : fonts) font->Scale = 1 / ppp;
  ImGui::GetIO().FontDefault = fonts[{"proportional", pixel_size(kDefaultFontSize, ppp)}];

  unsigned char* pixels = nullptr;
  int w = 0;
  int h = 0;
  atlas->GetTexDataAsRGBA32(&pixels, &w, &h);
  ColorImage image;
  image.width = w;
  image.height = h;
  image.rgba.assign(pixels, pixels + static_cast<std::size_t>(w) * h * 4);
  font_texture = owner.load_texture("font atlas", image);
  atlas->SetTexID(reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(font_texture.id())));
  atlas->ClearTexData();
  fonts_dirty = false;
  fonts_ppp = ppp;
}

const std::string& Context::Impl::family_of(const FontId& font) const {
  static const std::string proportional = "proportional";
  return font_defs.families.contains(font.family) ? font.family : proportional;
}

ImFont* Context::Impl::font_for(const FontId& font, float* draw_size) {
  const float ppp = input.pixels_per_point;
  const float points = std::isfinite(font.size) && font.size > 0 ? font.size : kDefaultFontSize;
  *draw_size = points;
  const int px = pixel_size(points, ppp);
  const std::string& family = family_of(font);
  if (auto it = fonts.find({family, px}); it != fonts.end()) return it->second;
  // Not built at this size yet: the next frame has it; until then the nearest
  // size of the family is scaled.
  if (font_sizes[family].insert(px).second) {
    fonts_dirty = true;
    repaint->request_repaint();
  }
  ImFont* best = ImGui::GetIO().FontDefault;
  int best_diff = INT32_MAX;
  for (const auto& [key, f] : fonts) {
    if (key.first == family && std::abs(key.second - px) < best_diff) {
      best_diff = std::abs(key.second - px);
      best = f;
    }
  }
  return best;
}

Vec2 Context::Impl::lay_out_text(ImDrawList* draw, Vec2 pos, const FontId& font, std::string_view text, ImU32 color) {
  float size = font.size;
  ImFont* f = font_for(font, &size);
  if (f == nullptr) return {};
  auto toolkit_size = [&](std::string_view part) {
    return f->CalcTextSizeA(size, FLT_MAX, 0, part.data(), part.data() + part.size());
  };
  auto toolkit_draw = [&](float x, float y, std::string_view part) {
    if (draw) draw->AddText(f, size, {x, y}, color, part.data(), part.data() + part.size());
  };
  if (!has_right_to_left_script(text)) {
    toolkit_draw(pos.x, pos.y, text);
    const ImVec2 s = toolkit_size(text);
    return {s.x, s.y};
  }

  // Line by line; in a line, the toolkit draws everything but the stretches
  // of right-to-left script, which are shaped here.
  const float ppp = input.pixels_per_point;
  const int px = pixel_size(size, ppp);
  const std::string& family = family_of(font);
  const float ascent = f->FontSize > 0 ? IM_ROUND(f->Ascent) * size / f->FontSize : size;
  const auto toolkit_pixels = [&](std::string_view part) { return toolkit_size(part).x * ppp; };
  const ImVec4 clip = draw ? draw->_ClipRectStack.back() : ImVec4();
  Vec2 extent;
  float y = pos.y;
  std::size_t line_start = 0;
  for (;;) {
    const std::size_t line_end = std::min(text.find('\n', line_start), text.size());
    const std::string_view line = text.substr(line_start, line_end - line_start);
    float x = pos.x;
    for (std::size_t i = 0; i < line.size();) {
      // One stretch of characters of the same kind (invalid UTF-8 goes to
      // the toolkit, which shows it as U+FFFD).
      const std::size_t start = i;
      bool ok = true;
      auto kind_of = [&](char32_t c) { return ok ? stretch_of(c) : Stretch::Toolkit; };
      const Stretch kind = kind_of(platform::next_code_point(line, i, ok));
      while (i < line.size()) {
        std::size_t next = i;
        if (kind_of(platform::next_code_point(line, next, ok)) != kind) break;
        i = next;
      }
      const std::string_view part = line.substr(start, i - start);
      if (kind == Stretch::Toolkit) {
        toolkit_draw(x, y, part);
        x += toolkit_size(part).x;
        continue;
      }
      ShapedRun& run = shaper.run(font_defs, family, px, part, frame_nr, toolkit_pixels);
      float piece_px = std::round(x * ppp);
      const float baseline_px = std::round((y + ascent) * ppp);
      for (ShapedPiece& piece : run.pieces) {
        const float left = piece_px / ppp;
        piece_px += piece.advance;
        if (!draw) continue;
        if (piece.font == nullptr) {
          toolkit_draw(left, y, piece.text);
          continue;
        }
        // Only what can be seen is drawn: a long title of many short
        // stretches makes no more textures than the window shows.
        const float right = piece_px / ppp;
        if (right + size < clip.x || left - size > clip.z || y + 2 * size < clip.y || y - size > clip.w) {
          continue;
        }
        TextShaper::draw(piece, owner);
        if (!piece.texture) continue;
        const Vec2 size_pts = piece.texture.size() * (1 / ppp);
        const Vec2 min{(std::round(left * ppp) + piece.left) / ppp, (baseline_px - piece.top) / ppp};
        const Rect r = Rect::from_min_size(min, size_pts);
        if (record_shapes) {
          PaintedShape s;
          s.kind = PaintedShape::Kind::Image;
          s.rect = r;
          s.color = Color32::white();
          s.texture = piece.texture.id();
          s.text = piece.text;
          shapes.push_back(std::move(s));
        }
        draw->AddImage(reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(piece.texture.id())),
                       {r.min.x, r.min.y}, {r.max.x, r.max.y}, {0, 0}, {1, 1}, color);
      }
      x += run.advance / ppp;
    }
    extent.x = std::max(extent.x, x - pos.x);
    y += size;
    if (line_end >= text.size()) break;
    line_start = line_end + 1;
  }
  extent.y = y - pos.y;
  return extent;
}

float Context::text_width(const FontId& font, std::string_view text) {
  impl_->make_current();
  return impl_->lay_out_text(nullptr, {}, font, text, 0).x;
}

}  // namespace tavrel::ui
