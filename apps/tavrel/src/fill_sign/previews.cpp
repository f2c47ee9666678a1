// The typed previews, filled by scanlines without smoothing, and the
// textures of saved values, uploaded only when what they show changes.
#include <algorithm>
#include <cmath>
#include <vector>

#include "fill_sign/fill_sign.h"
#include "fonts/outline.h"

namespace tavrel::desktop::fill_sign {

ui::ColorImage script_preview(std::string_view text, int width, int height) {
  ui::ColorImage image;
  image.width = std::max(width, 0);
  image.height = std::max(height, 0);
  image.rgba.assign(static_cast<std::size_t>(image.width) * image.height * 4, 0);
  const fonts::ScriptOutline outline = fonts::script::script_outline(text);
  double left = INFINITY, bottom = INFINITY, right = -INFINITY, top = -INFINITY;
  for (const fonts::Contour& contour : outline.contours) {
    for (const fonts::Point& p : contour) {
      if (!std::isnan(p.x)) left = std::min(left, p.x), right = std::max(right, p.x);
      if (!std::isnan(p.y)) bottom = std::min(bottom, p.y), top = std::max(top, p.y);
    }
  }
  if (outline.contours.empty() || !std::isfinite(left) || !std::isfinite(bottom) || image.width == 0 ||
      image.height == 0) {
    return image;
  }
  const double w = image.width, h = image.height;
  const double s = std::min(0.95 * w / std::max(right - left, 0.01), 0.9 * h / std::max(top - bottom, 0.1));
  const double shift_x = (w - s * (right - left)) / 2;
  const double middle = (bottom + top) / 2 * s + h / 2;
  const auto column = [&](double x) { return (x - left) * s + shift_x; };
  const auto row = [&](double y) { return middle - y * s; };
  std::vector<double> crossings;
  for (int r = 0; r < image.height; ++r) {
    const double y = r + 0.5;
    crossings.clear();
    for (const fonts::Contour& contour : outline.contours) {
      for (std::size_t i = 0; i < contour.size(); ++i) {
        const fonts::Point& a = contour[i];
        const fonts::Point& b = contour[(i + 1) % contour.size()];
        const double ya = row(a.y), yb = row(b.y);
        if ((ya <= y) == (yb <= y)) continue;
        const double x = column(a.x) + (y - ya) / (yb - ya) * (column(b.x) - column(a.x));
        if (std::isfinite(x)) crossings.push_back(x);
      }
    }
    std::ranges::sort(crossings);
    for (std::size_t i = 0; i + 1 < crossings.size(); i += 2) {
      const auto from = static_cast<int>(std::clamp(std::round(crossings[i]), 0.0, w));
      const auto to = static_cast<int>(std::clamp(std::round(crossings[i + 1]), 0.0, w));
      for (int c = from; c < to; ++c) {
        std::uint8_t* px = &image.rgba[(static_cast<std::size_t>(r) * image.width + c) * 4];
        px[0] = px[1] = px[2] = 0;
        px[3] = 255;
      }
    }
  }
  return image;
}

ui::TextureHandle image_texture(ui::Context& ctx, const engine::SignatureImage& picture, TextureCache& cache) {
  SavedSig key = saved_sig::Image{picture};
  if (cache.key && cache.texture && SavedSig::eq(*cache.key, key)) return cache.texture;
  cache = {};
  ui::ColorImage image;
  image.width = static_cast<int>(picture.width());
  image.height = static_cast<int>(picture.height());
  const std::size_t bytes = static_cast<std::size_t>(image.width) * image.height * 4;
  if (!picture.pixels() || picture.pixels()->size() < bytes) return {};
  image.rgba.assign(picture.pixels()->begin(), picture.pixels()->begin() + static_cast<std::ptrdiff_t>(bytes));
  cache.texture = ctx.load_texture("signature-image", image);
  cache.key = std::move(key);
  return cache.texture;
}

ui::TextureHandle typed_texture(ui::Context& ctx, const std::string& text, int width, int height, std::string_view name,
                                TextureCache& cache) {
  SavedSig key = saved_sig::Typed{text};
  if (cache.key && cache.texture && SavedSig::eq(*cache.key, key)) return cache.texture;
  cache = {};
  cache.texture = ctx.load_texture(name, script_preview(text, width, height));
  cache.key = std::move(key);
  return cache.texture;
}

ui::Rect fitted(ui::Vec2 size, ui::Rect box) {
  if (size.x <= 0 || size.y <= 0 || box.width() <= 0 || box.height() <= 0) return {box.center(), box.center()};
  const float scale = std::min(box.width() / size.x, box.height() / size.y);
  return ui::Rect::from_center_size(box.center(), size * scale);
}

}  // namespace tavrel::desktop::fill_sign
