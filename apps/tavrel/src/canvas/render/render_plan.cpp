// What the render pool of a view works on next: the page view's requests
// ordered by urgency with the text layers it wants, the organiser grid's
// own images, thumbnails sized to a shared budget, and the frame's work list
// kept within the view's memory budgets.
#include <algorithm>
#include <bit>
#include <cmath>

#include "canvas/view/doc_view.h"
#include "canvas/view/view_names.h"
#include "platform/float_order.h"
#include "platform/text.h"

namespace tavrel::desktop {
namespace {

std::size_t distance(std::size_t a, std::size_t b) { return a > b ? a - b : b - a; }

// The pixel budget shared by `n` thumbnails: 25,165,824 divided by the
// smallest power of two that is at least n.
double thumbnail_allowance(std::size_t n) {
  const std::size_t power = n < 2 ? 1 : std::bit_ceil(n);
  return static_cast<double>(kThumbnailBudget) / static_cast<double>(power);
}

// Pixels per point of thumbnails sharing that allowance.
float thumbnail_density(std::size_t n, float pixels_per_point) {
  const float p = std::clamp(pixels_per_point, 0.25f, 4.0f);
  const float cap = static_cast<float>(0.98 * std::sqrt(thumbnail_allowance(n) / 307'200.0));
  return std::min(p, cap);
}

// The scale that fits a page into the 240 × 320 thumbnail box at `density`.
float thumbnail_scale(const engine::PageInfo& page, float density) {
  return density * std::min(240.0f / std::max(page.width, 1.0f), 320.0f / std::max(page.height, 1.0f));
}

}  // namespace

std::uint64_t thumbnail_allowance_bytes(std::size_t n) { return static_cast<std::uint64_t>(thumbnail_allowance(n)); }

void DocView::plan_page_requests(std::vector<RenderRequest> requests, std::span<const std::size_t> visible,
                                 float render_scale, std::uint64_t render_key, bool hand_tool) {
  const std::set<std::size_t> shown(visible.begin(), visible.end());
  // A new zoom, or a page that comes back into view, asks again for pages
  // that failed: the pool answers at once for a page that really fails.
  if (render_key != page_errors_key) {
    page_errors.clear();
    page_errors_key = render_key;
  }
  for (const std::size_t p : visible_pages) {
    if (!shown.contains(p)) page_errors.erase(p);
  }
  std::stable_sort(requests.begin(), requests.end(), [&](const RenderRequest& a, const RenderRequest& b) {
    auto rank = [&](const RenderRequest& r) {
      const auto p = static_cast<std::size_t>(r.page);
      return std::make_tuple(!shown.contains(p), distance(p, page), r.tile.has_value());
    };
    return rank(a) < rank(b);
  });

  // Tiles only of the current page and two neighbours on each side, at the
  // current scale or of a page that still asks for tiles.
  std::set<std::size_t> tiled;
  for (const RenderRequest& r : requests) {
    if (r.tile) tiled.insert(static_cast<std::size_t>(r.page));
  }
  std::erase_if(tiles, [&](const auto& entry) {
    const TileId& id = entry.first;
    if (distance(id.page, page) > 2) return true;
    return id.key != render_key && !tiled.contains(id.page);
  });
  // At most 64 tiles of other scales stay, the nearest scales first.
  std::vector<std::pair<double, TileId>> others;
  for (const auto& [id, tex] : tiles) {
    if (id.key == render_key) continue;
    others.emplace_back(std::abs(std::log(render_key::scale_of(id.key) / render_scale)), id);
  }
  if (others.size() > kMaxOtherScaleTiles) {
    std::stable_sort(others.begin(), others.end(),
                     [](const auto& a, const auto& b) { return platform::total_cmp(a.first, b.first) < 0; });
    for (std::size_t i = kMaxOtherScaleTiles; i < others.size(); ++i) tiles.erase(others[i].second);
  }

  auto needs_text = [&](std::size_t p) { return !text_layers.contains(p) && !no_text_pages.contains(p); };
  std::vector<std::size_t> text_pages;
  std::set<std::size_t> text_set;
  auto want_text = [&](std::size_t p) {
    if (needs_text(p) && text_set.insert(p).second) text_pages.push_back(p);
  };
  if (!hand_tool) {
    for (std::size_t p : visible) want_text(p);
  }
  if (find && !platform::trim_white_space(find->searched).empty()) {
    for (std::size_t i = 0; i < page_count; ++i) want_text((page + i) % page_count);
  }
  for (std::size_t p : text_pages) requests.push_back(request(p, render_key::kText, 1.0f, std::nullopt, true));
  render_requests = std::move(requests);
  visible_pages = shown;
}

void DocView::plan_grid_requests(std::span<const std::pair<std::size_t, std::uint32_t>> wanted,
                                 std::span<const RenderRequest> grid_requests, std::span<const engine::PageInfo> pages,
                                 float pixels_per_point) {
  const float cap = thumbnail_density(thumbnail_demand.size(), pixels_per_point);
  std::set<std::size_t> kept;
  for (const auto& [p, width] : wanted) {
    if (p < pages.size()) {
      const engine::PageInfo& info = pages[p];
      // The ordinary thumbnail's width, as thumbnails are rendered.
      const double tw = std::ceil(static_cast<double>(info.width) * thumbnail_scale(info, cap) - 0.01);
      const double sharp = std::isfinite(tw) ? std::clamp(tw, 1.0, 4294967295.0) : 1.0;
      if (sharp >= 0.9 * width) continue;
    }
    kept.insert(p);
  }
  std::erase_if(grid_images, [&](const auto& entry) { return !kept.contains(entry.first); });
  for (const RenderRequest& r : grid_requests) {
    if (kept.contains(static_cast<std::size_t>(r.page))) render_requests.push_back(r);
  }
}

std::vector<RenderRequest> DocView::thumbnail_requests(std::span<const engine::PageInfo> pages,
                                                       float pixels_per_point) const {
  std::vector<std::pair<std::size_t, bool>> entries(thumbnail_demand.begin(), thumbnail_demand.end());
  // The map is in page order already: urgent ones move ahead, keeping it.
  std::stable_partition(entries.begin(), entries.end(), [](const auto& e) { return e.second; });
  const float density = thumbnail_density(entries.size(), pixels_per_point);
  std::vector<RenderRequest> out;
  for (const auto& [p, urgent] : entries) {
    if (p >= pages.size()) continue;
    const float scale = thumbnail_scale(pages[p], density);
    out.push_back(request(p, render_key::thumbnail(scale), scale));
  }
  return out;
}

std::vector<RenderRequest> DocView::prepare_render_queue(std::span<const engine::PageInfo> pages,
                                                         float pixels_per_point) {
  const std::vector<RenderRequest> taken = std::exchange(render_requests, {});
  std::vector<RenderRequest> work;
  std::vector<RenderRequest> grid;
  std::set<std::size_t> wanted_pages;
  std::set<TileId> wanted_tiles;
  std::set<std::uint64_t> wanted_keys;
  std::uint64_t page_total = 0;
  std::uint64_t tile_total = 0;

  for (const RenderRequest& r : taken) {
    if (r.text) continue;
    const auto p = static_cast<std::size_t>(r.page);
    if (r.page >= pages.size()) continue;
    const std::uint64_t key = key_of(r);
    if ((key & render_key::kThumbnail) == 0 && (key & render_key::kGrid) != 0) {
      grid.push_back(r);
      continue;
    }
    if ((key & render_key::kThumbnail) == 0 && (key & render_key::kPrint) != 0) {
      if (!page_errors.contains(p)) work.push_back(r);
      continue;
    }
    const bool visible = visible_pages.contains(p);
    if (r.tile) {
      const std::uint64_t bytes = image_bytes(r.tile->width, r.tile->height);
      if (!visible && add_saturating(tile_total, bytes) > kTileBudget) continue;
      const TileId id{p, key, r.tile->x / kTileSide, r.tile->y / kTileSide};
      if (!wanted_tiles.insert(id).second) continue;
      wanted_keys.insert(key);
      if (!tiles.contains(id)) work.push_back(r);
      tile_total = add_saturating(tile_total, bytes);
      continue;
    }
    const std::uint64_t bytes = page_bytes(pages[p].width, pages[p].height, r.scale);
    if (!visible &&
        (add_saturating(page_total, bytes) > kPageImageBudget || wanted_pages.size() > kMaxPageImages - 1)) {
      continue;
    }
    if (!wanted_pages.insert(p).second) continue;
    page_total = add_saturating(page_total, bytes);
    const auto cached = page_textures.find(p);
    if (cached == page_textures.end() || cached->second.key != key) work.push_back(r);
  }

  // Cached page images nobody asked for stay while there is room, the
  // nearest to the current page first.
  std::vector<std::size_t> spare = eviction_candidates(page_textures, wanted_pages);
  std::stable_sort(spare.begin(), spare.end(),
                   [&](std::size_t a, std::size_t b) { return distance(a, page) < distance(b, page); });
  for (std::size_t p : spare) {
    const ui::Vec2 size = page_textures.at(p).texture.size();
    const std::uint64_t bytes = image_bytes(static_cast<std::uint64_t>(std::max(size.x, 0.0f)),
                                            static_cast<std::uint64_t>(std::max(size.y, 0.0f)));
    if (wanted_pages.size() <= kMaxPageImages - 1 && add_saturating(page_total, bytes) <= kPageImageBudget) {
      wanted_pages.insert(p);
      page_total = add_saturating(page_total, bytes);
    }
  }
  std::erase_if(page_textures, [&](const auto& entry) { return !wanted_pages.contains(entry.first); });
  // Tiles of a scale still in use that this frame no longer wants.
  std::erase_if(tiles, [&](const auto& entry) {
    return !wanted_tiles.contains(entry.first) && wanted_keys.contains(entry.first.key);
  });

  work.insert(work.end(), grid.begin(), grid.end());

  std::set<std::size_t> wanted_thumbs;
  std::uint64_t thumb_total = 0;
  for (const RenderRequest& r : thumbnail_requests(pages, pixels_per_point)) {
    const auto p = static_cast<std::size_t>(r.page);
    const std::uint64_t bytes = page_bytes(pages[p].width, pages[p].height, r.scale);
    if (add_saturating(thumb_total, bytes) > kThumbnailBudget) continue;
    if (page_errors.contains(p)) continue;
    wanted_thumbs.insert(p);
    const auto cached = thumbnails.find(p);
    if (cached == thumbnails.end() || cached->second.key != key_of(r) || stale_thumbnails.contains(p)) {
      work.push_back(r);
    }
    thumb_total = add_saturating(thumb_total, bytes);
  }
  std::erase_if(thumbnails, [&](const auto& entry) { return !wanted_thumbs.contains(entry.first); });
  std::erase_if(stale_thumbnails, [&](std::size_t p) { return !wanted_thumbs.contains(p); });

  for (const RenderRequest& r : taken) {
    if (r.text) work.push_back(r);
  }
  return work;
}

bool DocView::strip_images() {
  thumbnail_demand.clear();
  render_requests.clear();
  visible_pages.clear();
  page_textures.clear();
  tiles.clear();
  thumbnails.clear();
  print_previews.clear();
  grid_images.clear();
  stale_thumbnails.clear();
  waiting_since.clear();
  signature_drag.signature_layers.reset();
  const bool had_queue = !pending_requests.empty();
  pending_requests.clear();
  return had_queue;
}

}  // namespace tavrel::desktop
