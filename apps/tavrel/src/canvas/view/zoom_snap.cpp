/*
 * Renders pages outside the view's own drawing, for two purposes: to zoom a tab to the visible
 * content of its page, and to copy an area of a page as an image. Both look up the tab's document
 * in the session, build a renderer for the call and go through render_once, which folds the kinds
 * of failure into one error text. fit_visible changes the tab's zoom, fit and anchor, while
 * snapshot leaves the view alone and returns pixels that copy_image can put on the clipboard.
 */
#include "canvas/view/zoom_snap.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "canvas/render/render_queue.h"
#include "canvas/view/doc_view.h"
#include "canvas/view/page_xform.h"
#include "create/pixels.h"
#include "platform/clipboard.h"
#include "render/page_renderer.h"
#include "ui/types.h"

namespace tavrel::desktop::canvas {
namespace {

// A snapshot may hold at most this many pixels.
constexpr std::uint64_t kMaxSnapshotPixels = 64'000'000;
// The renderer's tiles are at most this wide and high.
constexpr std::uint32_t kSnapshotTile = 4096;

// A render can fail in two ways, through the guard or with an error set inside the finished
// result; both come out as the unexpected text, so callers test once.
std::expected<render::RenderedPage, std::string> render_once(render::PageRenderer& renderer, const RenderRequest& req) {
  auto result = engine::guard([&] { return renderer.render(req); });
  if (!result) return std::unexpected(result.error());
  if (result->error) return std::unexpected(*result->error);
  return std::move(*result);
}

render::PageRenderer renderer_of(const engine::Document& doc) {
  return render::PageRenderer(doc.display_bytes, doc.render_config);
}

// Converting a negative, NaN or too large double to an integer is undefined, so these are caught
// first. The negated test sends NaN to 0 along with the negatives.
std::uint32_t saturate_u32(double v) {
  if (!(v > 0)) return 0;
  if (v >= 4294967295.0) return 4294967295u;
  return static_cast<std::uint32_t>(v);
}

}  // namespace

std::optional<std::string> fit_visible(engine::Session& session, std::vector<DocView>& tabs, std::size_t tab) {
  if (tab >= tabs.size()) return "no document";
  DocView& view = tabs[tab];
  const engine::Document* doc = session.get(view.doc_id);
  if (doc == nullptr) return "no document";
  const auto& pages = doc->info.pages;
  const float longest = view.page < pages.size() ? std::max(pages[view.page].width, pages[view.page].height) : 792.0f;
  // Aims at 800 pixels on the longer side: 1600 points give 0.5, while 100 points would give 8 and
  // are held to 4. A side of 0 divides to infinity and also ends at 4.
  float scale = 800.0f / longest;
  scale = std::isnan(scale) ? 4.0f : std::clamp(scale, 0.1f, 4.0f);
  render::PageRenderer renderer = renderer_of(*doc);
  auto image = render_once(renderer, request(view.page, render_key::of_scale(scale), scale));
  if (!image) return image.error();

  // Content: alpha 17 or more and some channel below 240.
  const std::uint32_t w = image->width;
  const std::uint32_t h = image->height;
  const auto px = image->pixels.pixels();
  // The bounds start inside out, so a blank page, or a pixel count that doesn't match the size,
  // leaves right <= left and falls back to the width fit below. `right` and `bottom` are one past
  // the last content pixel.
  std::uint32_t left = w, top = h, right = 0, bottom = 0;
  if (px.size() == static_cast<std::size_t>(w) * h) {
    for (std::uint32_t y = 0; y < h; ++y) {
      for (std::uint32_t x = 0; x < w; ++x) {
        const render::Rgba p = px[static_cast<std::size_t>(y) * w + x];
        if (p.a < 17 || (p.r >= 240 && p.g >= 240 && p.b >= 240)) continue;
        left = std::min(left, x);
        top = std::min(top, y);
        right = std::max(right, x + 1);
        bottom = std::max(bottom, y + 1);
      }
    }
  }
  const auto rect = std::find_if(view.page_rects.begin(), view.page_rects.end(),
                                 [&](const auto& entry) { return entry.first == view.page; });
  if (right <= left || bottom <= top || rect == view.page_rects.end()) {
    view.fit = Fit::Width;
    return std::nullopt;
  }
  // The image is rendered without the view's rotation, but the page's screen rectangle includes
  // it, so the bounds are turned before they are measured against that rectangle.
  const Fraction a = rotate_fraction(view.rotation, {static_cast<double>(left) / w, static_cast<double>(top) / h});
  const Fraction b = rotate_fraction(view.rotation, {static_cast<double>(right) / w, static_cast<double>(bottom) / h});
  const double x0 = std::min(a.x, b.x), x1 = std::max(a.x, b.x), y0 = std::min(a.y, b.y);
  const ui::Rect r = rect->second;
  // The content's width on screen at the present zoom. For a page 600 wide with content from 0.25
  // to 0.75 this is 300; a viewport of 632 leaves 600, so the zoom doubles.
  const double content = std::max(static_cast<double>(r.width()) * std::max(x1 - x0, 0.01), 1.0);
  const double available = std::max(static_cast<double>(view.viewport.width()) - 32, 50.0);
  const double next = available / content * view.zoom;
  if (!std::isnan(next)) view.zoom = static_cast<float>(std::clamp(next, 0.08, 64.0));
  view.fit = Fit::None;
  view.zoom_anchor =
      ZoomAnchor{view.page,
                 {static_cast<float>(std::clamp(x0, 0.0, 1.0)), static_cast<float>(std::clamp(y0, 0.0, 1.0))},
                 {16, 28}};
  return std::nullopt;
}

std::expected<Snapshot, std::string> snapshot(engine::Session& session, const DocView& view, std::size_t page,
                                              const std::array<float, 4>& area, float pixels_per_point) {
  const engine::Document* doc = session.get(view.doc_id);
  if (doc == nullptr) return std::unexpected("no document");
  float scale = pixels_per_point * view.zoom;
  scale = std::isnan(scale) ? 0.5f : std::clamp(scale, 0.5f, 8.0f);
  const auto [l, t, r, b] = area;
  const std::uint32_t x = saturate_u32(std::floor(static_cast<double>(l) * scale));
  const std::uint32_t y = saturate_u32(std::floor(static_cast<double>(t) * scale));
  // An empty or reversed area saturates to 0 and is raised to 1, so the snapshot has at least one
  // pixel each way.
  const std::uint32_t width = std::max<std::uint32_t>(saturate_u32(std::ceil((static_cast<double>(r) - l) * scale)), 1);
  const std::uint32_t height =
      std::max<std::uint32_t>(saturate_u32(std::ceil((static_cast<double>(b) - t) * scale)), 1);
  // Multiplied in 64 bits, as two 32-bit sides can overflow 32. Checking before the allocation
  // bounds the buffer at 256 million bytes, and also keeps the tile counters below from wrapping.
  if (static_cast<std::uint64_t>(width) * height > kMaxSnapshotPixels) {
    return std::unexpected("the area is too large at this zoom");
  }

  // The renderer's tiles are at most 4096 pixels a side: a larger area is
  // rendered in pieces and put together.
  Snapshot shot{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 4, 0)};
  render::PageRenderer renderer = renderer_of(*doc);
  const std::uint64_t key = render_key::of_scale(scale);
  for (std::uint32_t ty = 0; ty < height; ty += kSnapshotTile) {
    // A width of 5000 takes two tiles, 4096 wide at 0 and 904 wide at 4096.
    for (std::uint32_t tx = 0; tx < width; tx += kSnapshotTile) {
      const render::raster::work_queue::Tile tile{
          static_cast<std::uint32_t>(std::min<std::uint64_t>(std::uint64_t{x} + tx, 0xffffffffu)),
          static_cast<std::uint32_t>(std::min<std::uint64_t>(std::uint64_t{y} + ty, 0xffffffffu)),
          std::min(kSnapshotTile, width - tx), std::min(kSnapshotTile, height - ty)};
      auto piece = render_once(renderer, request(page, key, scale, tile));
      if (!piece) return std::unexpected(piece.error());
      const auto bytes = piece->pixels.bytes();
      // A piece may come back smaller than its tile; only the part they share is copied, and the
      // rest stays at zero, which is transparent.
      const std::uint32_t pw = std::min(piece->width, tile.width);
      const std::uint32_t ph = std::min(piece->height, tile.height);
      if (bytes.size() < static_cast<std::size_t>(piece->width) * piece->height * 4) continue;
      for (std::uint32_t row = 0; row < ph; ++row) {
        // The source steps by the piece's full width and the target by the snapshot's, even when
        // fewer pixels are copied per row.
        const std::size_t from = static_cast<std::size_t>(row) * piece->width * 4;
        const std::size_t to = ((static_cast<std::size_t>(ty) + row) * width + tx) * 4;
        std::memcpy(shot.pixels.data() + to, bytes.data() + from, static_cast<std::size_t>(pw) * 4);
      }
    }
  }
  return shot;
}

std::optional<std::string> copy_image(platform::Clipboard* clipboard, const Snapshot& image) {
  if (clipboard == nullptr) return "the clipboard image isn't available on this system";
  // PNG stores colour not multiplied by alpha, so the pixels are converted first, in a copy
  // because `image` is const.
  std::vector<std::uint8_t> straight = image.pixels;
  ui::unpremultiply(straight);
  auto png = create::encode_png(image.width, image.height, 4, straight, 1);
  if (!png) return png.error();
  return clipboard->put_png(*png);
}

}  // namespace tavrel::desktop::canvas
