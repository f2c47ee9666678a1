#include <imgui.h>
#include <imgui_internal.h>

#include <cfloat>
#include <cmath>

#include "context_impl.h"

// The built-in faces, linked in from the Debian font packages at build time.
extern "C" {
extern const unsigned char tavrel_font_inter_regular[], tavrel_font_inter_regular_end[];
extern const unsigned char tavrel_font_inter_medium[], tavrel_font_inter_medium_end[];
extern const unsigned char tavrel_font_inter_semibold[], tavrel_font_inter_semibold_end[];
extern const unsigned char tavrel_font_jetbrains_mono[], tavrel_font_jetbrains_mono_end[];
}

namespace tavrel::ui {
namespace {

// Latin, Greek, Cyrillic, Hebrew, Arabic, punctuation and the common symbol
// blocks: each face gives the glyphs it has, later faces of a family fill in.
const ImWchar kGlyphRanges[] = {
    0x0020, 0x052F, 0x0590, 0x06FF, 0x1E00, 0x1EFF, 0x2000, 0x22FF, 0x2300, 0x23FF,
    0x2460, 0x27BF, 0xFB00, 0xFB4F, 0xFE70, 0xFEFF, 0xFFFD, 0xFFFD, 0,
};

constexpr float kDefaultFontSize = 14;

FontData embedded(const unsigned char* begin, const unsigned char* end) {
  return {std::make_shared<const std::vector<std::uint8_t>>(begin, end), 0};
}

int pixel_size(float points, float ppp) {
  return std::max(1, static_cast<int>(std::lround(points * ppp)));
}

}  // namespace

FontDefinitions FontDefinitions::builtin() {
  static const FontDefinitions defs = [] {
    FontDefinitions d;
    d.data["Inter-Regular"] = embedded(tavrel_font_inter_regular, tavrel_font_inter_regular_end);
    d.data["Inter-Medium"] = embedded(tavrel_font_inter_medium, tavrel_font_inter_medium_end);
    d.data["Inter-SemiBold"] =
        embedded(tavrel_font_inter_semibold, tavrel_font_inter_semibold_end);
    d.data["JetBrainsMono-Regular"] =
        embedded(tavrel_font_jetbrains_mono, tavrel_font_jetbrains_mono_end);
    d.families["proportional"] = {"Inter-Regular", "JetBrainsMono-Regular"};
    d.families["medium"] = {"Inter-Medium", "Inter-Regular"};
    d.families["semibold"] = {"Inter-SemiBold", "Inter-Regular"};
    d.families["monospace"] = {"JetBrainsMono-Regular", "Inter-Regular"};
    return d;
  }();
  return defs;
}

void Context::set_fonts(FontDefinitions fonts) {
  impl_->font_defs = std::move(fonts);
  impl_->fonts_dirty = true;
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
      for (const std::string& face : fam->second) {
        const auto data = font_defs.data.find(face);
        if (data == font_defs.data.end() || !data->second.bytes ||
            data->second.bytes->empty()) {
          continue;
        }
        ImFontConfig cfg;
        cfg.FontDataOwnedByAtlas = false;
        cfg.MergeMode = font != nullptr;
        cfg.FontNo = data->second.index;
        cfg.SizePixels = static_cast<float>(px);
        ImFont* f = atlas->AddFontFromMemoryTTF(
            const_cast<std::uint8_t*>(data->second.bytes->data()),
            static_cast<int>(data->second.bytes->size()), static_cast<float>(px), &cfg,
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

ImFont* Context::Impl::font_for(const FontId& font, float* draw_size) {
  const float ppp = input.pixels_per_point;
  const float points = std::isfinite(font.size) && font.size > 0 ? font.size : kDefaultFontSize;
  *draw_size = points;
  const int px = pixel_size(points, ppp);
  const std::string family =
      font_defs.families.contains(font.family) ? font.family : std::string("proportional");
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

float Context::text_width(const FontId& font, std::string_view text) {
  impl_->make_current();
  float size = font.size;
  ImFont* f = impl_->font_for(font, &size);
  if (f == nullptr) return 0;
  return f->CalcTextSizeA(size, FLT_MAX, 0, text.data(), text.data() + text.size()).x;
}

}  // namespace tavrel::ui
