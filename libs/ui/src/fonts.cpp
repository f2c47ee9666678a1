#include <imgui.h>
#include <imgui_internal.h>

#include <bitset>
#include <cfloat>
#include <cmath>
#include <set>

#include "context_impl.h"
#include "fonts/faces.h"
#include "fonts/ui_faces.h"
#include "platform/files.h"
#include "platform/memory.h"
#include "platform/text.h"
#include "platform/thread.h"
#include "ui/text.h"

namespace tavrel::ui {
namespace {

// Latin, Greek, Cyrillic, punctuation and the common symbol blocks: each
// face gives the glyphs it has, later faces of a family fill in. Scripts
// that are shaped (right-to-left ones, Telugu, CJK) are drawn apart.
const ImWchar kGlyphRanges[] = {
    0x0020, 0x052F, 0x1E00, 0x1EFF, 0x2000, 0x22FF, 0x2300, 0x23FF, 0x2460, 0x27BF, 0xFB00, 0xFB06, 0xFFFD, 0xFFFD, 0,
};

constexpr float kDefaultFontSize = 14;

// What the toolkit shows for a character it has no glyph for.
constexpr char32_t kReplacement = 0xFFFD;

bool in_glyph_ranges(char32_t c) {
  for (const ImWchar* r = kGlyphRanges; r[0] != 0; r += 2) {
    if (c >= r[0] && c <= r[1]) return true;
  }
  return false;
}

FontData embedded(std::span<const std::uint8_t> bytes) { return {compiled_in_face(bytes), 0}; }

int pixel_size(float points, float ppp) { return std::max(1, static_cast<int>(std::lround(points * ppp))); }

}  // namespace

FaceBytes face_bytes(SharedBytes copy) {
  if (!copy) return nullptr;
  struct Kept {
    SharedBytes copy;
    std::span<const std::uint8_t> view;
  };
  auto kept = std::make_shared<const Kept>(Kept{copy, std::span<const std::uint8_t>(*copy)});
  return FaceBytes(kept, &kept->view);
}

FaceBytes compiled_in_face(std::span<const std::uint8_t> bytes) {
  return std::make_shared<const std::span<const std::uint8_t>>(bytes);
}

FaceBytes mapped_face(std::shared_ptr<const platform::FileMapping> mapping) {
  if (!mapping) return nullptr;
  struct Kept {
    std::shared_ptr<const platform::FileMapping> mapping;
    std::span<const std::uint8_t> view;
  };
  const std::span<const std::uint8_t> view(mapping->data(), static_cast<std::size_t>(mapping->size()));
  auto kept = std::make_shared<const Kept>(Kept{std::move(mapping), view});
  return FaceBytes(kept, &kept->view);
}

SharedBytes FaceFile::read() const {
  auto copy = copy_.lock();
  if (SharedBytes bytes = copy->lock()) return bytes;
  auto bytes = platform::read_file_bytes(path_, max_bytes_);
  if (!bytes || bytes->empty()) return nullptr;
  SharedBytes shared = std::make_shared<const std::vector<std::uint8_t>>(std::move(*bytes));
  *copy = shared;
  return shared;
}

std::shared_ptr<const platform::FileMapping> FaceFile::map() const {
  auto mapped = platform::FileMapping::open(path_);
  if (!mapped || (*mapped)->size() == 0 || (*mapped)->size() > max_bytes_) return nullptr;
  return *std::move(mapped);
}

bool FaceFile::in_memory() const { return !copy_.lock()->expired(); }

std::bitset<0x10000> Context::Impl::common_glyphs() {
  // Printable ASCII, Latin-1, and the dashes, quotes, bullets and ellipsis
  // of General Punctuation: nearly every text of the window's own.
  std::bitset<0x10000> set;
  for (const auto& [first, last] : {std::pair<char32_t, char32_t>{0x20, 0x7E}, {0xA0, 0xFF}, {0x2010, 0x2027}}) {
    for (char32_t c = first; c <= last; ++c) set.set(c);
  }
  return set;
}

void Context::Impl::want_glyphs(std::string_view text) {
  bool added = false;
  for (std::size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte >= 0x20 && byte < 0x7F) {
      ++i;
      continue;
    }
    bool ok = true;
    char32_t c = platform::next_code_point(text, i, ok);
    // Line ends are not drawn; a tab is the space glyph made wider.
    if (ok && (c == '\n' || c == '\r' || c == '\t')) continue;
    // Bytes that are no UTF-8 and characters the ranges leave out show the
    // replacement glyph.
    if (!ok || c > 0xFFFF || !in_glyph_ranges(c)) c = kReplacement;
    if (glyphs_seen.test(c)) continue;
    glyphs_seen.set(c);
    if (!glyphs_wanted.test(c)) {
      glyphs_wanted.set(c);
      added = true;
    } else if (!fonts_dirty) {
      check_glyph(c);
    }
  }
  if (added) {
    fonts_dirty = true;
    repaint->request_repaint();
  }
}

void Context::Impl::check_glyph(char32_t c) {
  if (c == kReplacement || glyphs_wanted.test(kReplacement)) return;
  for (const auto& [key, font] : fonts) {
    if (font->FindGlyphNoFallback(static_cast<ImWchar>(c)) == nullptr) {
      glyphs_wanted.set(kReplacement);
      fonts_dirty = true;
      repaint->request_repaint();
      return;
    }
  }
}

FontDefinitions FontDefinitions::defaults() {
  static const FontDefinitions defs = [] {
    FontDefinitions d;
    // Arabic comes from the in-house faces, where the build has them.
    std::vector<std::string> arabic;
    for (const fonts::QuarnFont* f : fonts::quarn::ui_arabic_fonts()) {
      arabic.push_back(f->name());
      d.data[f->name()] = embedded(f->data);
    }
    d.families["proportional"] = arabic;
    d.families["monospace"] = arabic;
    return d;
  }();
  return defs;
}

FontDefinitions FontDefinitions::builtin() {
  static const FontDefinitions defs = [] {
    FontDefinitions d = defaults();
    d.data["Inter-Regular"] = embedded(fonts::ui_faces::inter_regular());
    d.data["Inter-Medium"] = embedded(fonts::ui_faces::inter_medium());
    d.data["Inter-SemiBold"] = embedded(fonts::ui_faces::inter_semibold());
    d.data["JetBrainsMono-Regular"] = embedded(fonts::ui_faces::jetbrains_mono());
    const std::vector<std::string> arabic = d.families["proportional"];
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
  impl_->preload_fonts = true;
  impl_->shaper.reset();
  ++impl_->font_installs;
}

const FontDefinitions& Context::fonts() const { return impl_->font_defs; }
std::uint64_t Context::font_installs() const { return impl_->font_installs; }

void Context::Impl::rebuild_fonts() {
  ImFontAtlas* atlas = ImGui::GetIO().Fonts;
  const float ppp = input.pixels_per_point;
  if (fonts_ppp != ppp) {
    // Sizes were kept in pixels of the old density: start again in points.
    font_sizes.clear();
  }
  font_sizes["proportional"].insert(pixel_size(kDefaultFontSize, ppp));
  // Only the family most text is in is built ahead: every face of every
  // family at every size made the start-up's atlas build several times what
  // the first frames draw, and each size is built when a frame first asks.
  if (preload_fonts) {
    for (float points : kPreloadedFontSizes) font_sizes["proportional"].insert(pixel_size(points, ppp));
  }
  atlas->Clear();
  // Lines are drawn as polygons, so that the atlas holds nothing but glyphs
  // (and the white pixel) when its coverage is bent by the text gamma.
  atlas->Flags |= ImFontAtlasFlags_NoBakedLines;
  fonts.clear();
  std::set<const void*> ours;
  // The faces' bytes for this build, let go once it is done: a face kept in
  // memory as it is, one read on use mapped rather than copied whole.
  struct Held {
    FaceBytes bytes;
    std::shared_ptr<const platform::FileMapping> mapping;
    std::span<const std::uint8_t> view;
  };
  std::map<std::string, Held> held;
  glyph_ranges.clear();
  for (std::size_t c = 1; c < glyphs_wanted.size(); ++c) {
    if (!glyphs_wanted.test(c)) continue;
    const std::size_t first = c;
    while (c + 1 < glyphs_wanted.size() && glyphs_wanted.test(c + 1)) ++c;
    glyph_ranges.push_back(static_cast<ImWchar>(first));
    glyph_ranges.push_back(static_cast<ImWchar>(c));
  }
  glyph_ranges.push_back(0);
  auto add_family = [&](const std::string& family, int px) -> ImFont* {
    ImFont* font = nullptr;
    const auto fam = font_defs.families.find(family);
    if (fam != font_defs.families.end()) {
      const ShapingFont* first = nullptr;
      for (const std::string& face : fam->second) {
        const auto data = font_defs.data.find(face);
        if (data == font_defs.data.end()) continue;
        auto [at, fresh] = held.try_emplace(face);
        Held& bytes = at->second;
        if (fresh) {
          const FontData& source = data->second;
          if (!source.bytes && source.file && !source.file->in_memory()) bytes.mapping = source.file->map();
          if (bytes.mapping) {
            bytes.view = {bytes.mapping->data(), static_cast<std::size_t>(bytes.mapping->size())};
          } else if ((bytes.bytes = source.get())) {
            bytes.view = *bytes.bytes;
          }
        }
        if (bytes.view.empty()) continue;
        const ShapingFont* parsed = shaper.font(font_defs, face);
        if (font == nullptr) first = parsed;
        ImFontConfig cfg;
        // The atlas copies data it does not own for every size of every
        // family (a 19 MB face forty times over): it reads ours in place
        // instead, and gives the ownership back at once (disown_fonts).
        cfg.FontDataOwnedByAtlas = true;
        cfg.MergeMode = font != nullptr;
        cfg.FontNo = data->second.index;
        cfg.SizePixels =
            font == nullptr ? static_cast<float>(px) : fallback_pixels(first, parsed, static_cast<float>(px));
        ours.insert(bytes.view.data());
        ImFont* f =
            atlas->AddFontFromMemoryTTF(const_cast<std::uint8_t*>(bytes.view.data()),
                                        static_cast<int>(bytes.view.size()), cfg.SizePixels, &cfg, glyph_ranges.data());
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
  // The font data stays ours (font_defs): the atlas must never free it.
  for (ImFontConfig& cfg : atlas->ConfigData) {
    if (ours.contains(cfg.FontData)) cfg.FontDataOwnedByAtlas = false;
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
  // Built, the glyphs need the faces no more.
  atlas->ClearInputData();
  held.clear();
  for (auto& [key, font] : fonts) font->Scale = 1 / ppp;
  ImGui::GetIO().FontDefault = fonts[{"proportional", pixel_size(kDefaultFontSize, ppp)}];

  unsigned char* pixels = nullptr;
  int w = 0;
  int h = 0;
  atlas->GetTexDataAsAlpha8(&pixels, &w, &h);
  if (text_gamma != 1) {
    const auto lut = gamma_table(text_gamma);
    for (std::size_t i = 0, n = static_cast<std::size_t>(w) * h; i < n; ++i) pixels[i] = lut[pixels[i]];
  }
  // Glyphs are coverage only: handed over as one byte a pixel, with no RGBA
  // copy of tens of MB beside it while the window starts.
  font_texture = load_coverage_texture("font atlas", w, h, {pixels, static_cast<std::size_t>(w) * h});
  atlas->SetTexID(reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(font_texture.id())));
  atlas->ClearTexData();
  // The atlas's copies (tens of MB) were freed amid the heap: they go back
  // to the system now rather than stay with the process.
  platform::give_back_freed();
  fonts_dirty = false;
  fonts_ppp = ppp;
  // A character asked for that a font lacks shows the replacement glyph,
  // which the next build then holds.
  for (char32_t c = 0x20; c < 0x7F; ++c) check_glyph(c);
  for (std::size_t c = 0; c < glyphs_seen.size(); ++c) {
    if (glyphs_seen.test(c)) check_glyph(static_cast<char32_t>(c));
  }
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

Vec2 Context::Impl::lay_out_text(ImDrawList* draw, Vec2 pos, const FontId& font, std::string_view text, ImU32 color,
                                 const Rect* fine_clip) {
  text = platform::cut_utf8(text, kMaxLaidOutBytes);
  float size = font.size;
  ImFont* f = font_for(font, &size);
  if (f == nullptr) return {};
  auto toolkit_size = [&](std::string_view part) {
    want_glyphs(part);
    return f->CalcTextSizeA(size, FLT_MAX, 0, part.data(), part.data() + part.size());
  };
  const ImVec4 fine =
      fine_clip ? ImVec4(fine_clip->min.x, fine_clip->min.y, fine_clip->max.x, fine_clip->max.y) : ImVec4();
  auto toolkit_draw = [&](float x, float y, std::string_view part) {
    if (!draw) return;
    want_glyphs(part);
    draw->AddText(f, size, {x, y}, color, part.data(), part.data() + part.size(), 0.0f, fine_clip ? &fine : nullptr);
  };
  if (!needs_shaping(text)) {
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
  ImVec4 clip = draw ? draw->_ClipRectStack.back() : ImVec4();
  if (fine_clip) {
    clip = {std::max(clip.x, fine.x), std::max(clip.y, fine.y), std::min(clip.z, fine.z), std::min(clip.w, fine.w)};
  }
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
        TextShaper::draw(piece, owner, text_gamma);
        if (!piece.texture) continue;
        const Vec2 size_pts = piece.texture.size() * (1 / ppp);
        const Vec2 min{(std::round(left * ppp) + piece.left) / ppp, (baseline_px - piece.top) / ppp};
        Rect r = Rect::from_min_size(min, size_pts);
        // A cut picture keeps the part of its texture that stays.
        ImVec2 uv0{0, 0}, uv1{1, 1};
        if (fine_clip) {
          const Rect cut{{std::max(r.min.x, clip.x), std::max(r.min.y, clip.y)},
                         {std::min(r.max.x, clip.z), std::min(r.max.y, clip.w)}};
          if (!(cut.width() > 0 && cut.height() > 0)) continue;
          uv0 = {(cut.min.x - r.min.x) / r.width(), (cut.min.y - r.min.y) / r.height()};
          uv1 = {(cut.max.x - r.min.x) / r.width(), (cut.max.y - r.min.y) / r.height()};
          r = cut;
        }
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
                       {r.min.x, r.min.y}, {r.max.x, r.max.y}, uv0, uv1, color);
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

std::string Context::wrap_text(const FontId& font, std::string_view text, float width) {
  impl_->make_current();
  return impl_->wrapped(font, text, std::max(1.0f, width));
}

Vec2 Context::text_size(const FontId& font, std::string_view text) {
  impl_->make_current();
  return impl_->lay_out_text(nullptr, {}, font, text, 0);
}

}  // namespace tavrel::ui

namespace tavrel::ui {

std::size_t Context::missing_glyphs(const FontId& font, std::string_view text) {
  Impl& d = *impl_;
  d.make_current();
  float size = 0;
  ImFont* f = d.font_for(font, &size);
  // The toolkit's characters get their glyphs first; between frames the
  // atlas is built at once, within one the answer holds from the next.
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t start = i;
    bool ok = true;
    const char32_t c = platform::next_code_point(text, i, ok);
    if (!ok || stretch_of(c) == Stretch::Toolkit) d.want_glyphs(text.substr(start, i - start));
  }
  if (d.fonts_dirty && !d.in_frame) {
    d.rebuild_fonts();
    f = d.font_for(font, &size);
  }
  const std::string& family = d.family_of(font);
  std::vector<ShapingFont*> faces;
  if (auto fam = d.font_defs.families.find(family); fam != d.font_defs.families.end()) {
    for (const std::string& name : fam->second) {
      if (ShapingFont* face = d.shaper.font(d.font_defs, name)) faces.push_back(face);
    }
  }
  std::size_t missing = 0;
  for (std::size_t i = 0; i < text.size();) {
    bool ok = true;
    const char32_t c = platform::next_code_point(text, i, ok);
    if (!ok) {
      ++missing;
      continue;
    }
    if (c == '\n') continue;
    bool found = false;
    if (stretch_of(c) != Stretch::Toolkit) {
      found = std::any_of(faces.begin(), faces.end(),
                          [&](ShapingFont* face) { return face->load() && face->parsed->glyph_index(c).has_value(); });
    } else if (c <= 0xFFFF && f != nullptr) {
      found = f->FindGlyphNoFallback(static_cast<ImWchar>(c)) != nullptr;
    }
    if (!found) ++missing;
  }
  return missing;
}

std::string Context::elided(const FontId& font, std::string_view text, float max_width) {
  Impl& d = *impl_;
  d.make_current();
  auto width = [&](std::string_view t) { return d.lay_out_text(nullptr, {}, font, t, 0).x; };
  if (width(text) <= max_width) return std::string(text);
  static constexpr std::string_view kEllipsis = "\u2026";
  // The character boundaries, then the longest prefix that fits with the
  // ellipsis (widths grow with the prefix).
  std::vector<std::size_t> ends = {0};
  for (std::size_t i = 0; i < text.size();) {
    bool ok = true;
    platform::next_code_point(text, i, ok);
    ends.push_back(i);
  }
  std::string candidate;
  std::size_t lo = 0;
  std::size_t hi = ends.size() - 1;
  while (lo < hi) {
    const std::size_t mid = (lo + hi + 1) / 2;
    candidate.assign(text.substr(0, ends[mid]));
    candidate += kEllipsis;
    if (width(candidate) <= max_width) {
      lo = mid;
    } else {
      hi = mid - 1;
    }
  }
  std::string out(text.substr(0, ends[lo]));
  out += kEllipsis;
  return out;
}

std::string Context::Impl::wrapped(const FontId& font, std::string_view text, float width) {
  auto measure = [&](std::string_view t) { return lay_out_text(nullptr, {}, font, t, 0).x; };
  std::string cut;
  if (text.size() > kMaxWrappedBytes) {
    cut = std::string(platform::cut_utf8(text, kMaxWrappedBytes)) + "\u2026";
    text = cut;
  }
  std::string out;
  out.reserve(text.size() + 8);
  std::size_t para_start = 0;
  for (;;) {
    const std::size_t para_end = std::min(text.find('\n', para_start), text.size());
    const std::string_view para = text.substr(para_start, para_end - para_start);
    std::string line;
    auto flush = [&] {
      out += line;
      out += '\n';
      line.clear();
    };
    std::size_t i = 0;
    while (i <= para.size()) {
      const std::size_t space = std::min(para.find(' ', i), para.size());
      const std::string_view word = para.substr(i, space - i);
      std::string trial = line;
      if (!trial.empty()) trial += ' ';
      trial += word;
      if (line.empty() || measure(trial) <= width) {
        line = std::move(trial);
      } else {
        flush();
        line.assign(word);
      }
      // A word wider than a line is broken between characters; only the
      // characters up to the break are measured.
      while (true) {
        std::size_t at = 0;
        for (std::size_t j = 0; j < line.size();) {
          bool ok = true;
          platform::next_code_point(line, j, ok);
          if (at > 0 && measure(std::string_view(line).substr(0, j)) > width) break;
          at = j;
        }
        if (at == 0 || at >= line.size()) break;
        std::string rest = line.substr(at);
        line.resize(at);
        flush();
        line = std::move(rest);
      }
      i = space + 1;
    }
    out += line;
    if (para_end >= text.size()) break;
    out += '\n';
    para_start = para_end + 1;
  }
  return out;
}

}  // namespace tavrel::ui
