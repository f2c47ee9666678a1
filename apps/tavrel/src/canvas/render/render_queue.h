// What a view asks a render pool for, and the pool as the view sees it.
// A request is the pool's own queue key; its `generation`, which the pool
// hands back untouched, carries the view's 64-bit key: the render scale
// × 65,536 with kind bits above it.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "render/pool.h"
#include "render/request.h"

namespace tavrel::desktop {

using RenderRequest = render::raster::work_queue::Key;

namespace render_key {
// A thumbnail; its low 32 bits hold its scale's float bit pattern.
inline constexpr std::uint64_t kThumbnail = std::uint64_t{1} << 63;
// A text layer (alone: the whole key of a text request).
inline constexpr std::uint64_t kText = std::uint64_t{1} << 62;
// An image of the page organiser's grid.
inline constexpr std::uint64_t kGrid = std::uint64_t{1} << 61;
// A print preview.
inline constexpr std::uint64_t kPrint = std::uint64_t{1} << 60;
// A texture marked stale: still drawn, never matching a wanted key.
inline constexpr std::uint64_t kStale = ~std::uint64_t{0};

// round(scale × 65,536), 0 for negative values (and NaN), the largest value
// past the range.
std::uint64_t of_scale(double scale);
// The scale a key of a page image or tile stands for.
double scale_of(std::uint64_t key);
// Bit 63 and the bit pattern of the thumbnail's scale.
std::uint64_t thumbnail(float scale);
}  // namespace render_key

// The key of a request.
inline std::uint64_t key_of(const RenderRequest& r) { return r.generation; }
inline RenderRequest request(std::uint64_t page, std::uint64_t key, float scale,
                             std::optional<render::raster::work_queue::Tile> tile = std::nullopt, bool text = false) {
  return RenderRequest{page, key, tile, scale, text};
}
// The view's equality: scales compare as numbers, so a NaN scale matches
// nothing and 0 matches -0.
bool same_request(const RenderRequest& a, const RenderRequest& b);
bool same_requests(const std::vector<RenderRequest>& a, const std::vector<RenderRequest>& b);

// The pixels of a page of `width` × `height` points at `scale`: each side
// ceil(side × scale − 0.01), within 1 .. 4,294,967,295 (1 when not finite).
std::uint32_t pixel_side(float side, float scale);
// Width × height × 4, saturating.
std::uint64_t image_bytes(std::uint64_t width, std::uint64_t height);
std::uint64_t page_bytes(float width, float height, float scale);
std::uint64_t add_saturating(std::uint64_t a, std::uint64_t b);

// A render pool as a view uses it; tests give scripted ones.
class RenderSource {
 public:
  virtual ~RenderSource() = default;
  virtual void set_queue(const std::vector<RenderRequest>& wanted) = 0;
  virtual std::optional<render::RenderedPage> try_recv() = 0;
  // Renders on the polling thread (one result a poll).
  virtual bool renders_inline() const = 0;
};

// A document's own pool.
class PoolSource final : public RenderSource {
 public:
  explicit PoolSource(render::raster::RenderPool* pool = nullptr) : pool_(pool) {}
  void reset(render::raster::RenderPool* pool) { pool_ = pool; }
  void set_queue(const std::vector<RenderRequest>& wanted) override { pool_->set_queue(wanted); }
  std::optional<render::RenderedPage> try_recv() override { return pool_->try_recv(); }
  bool renders_inline() const override { return pool_->renders_inline(); }

 private:
  render::raster::RenderPool* pool_;
};

}  // namespace tavrel::desktop
