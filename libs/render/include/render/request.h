// The records every render path shares: a request (which is also its own
// identity) and its result.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "render/page_text.h"

namespace tavrel::render {

namespace raster::work_queue {

// A rectangle of a page's raster at the request's scale, in pixels.
struct Tile {
  std::uint32_t x = 0;
  std::uint32_t y = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  // How far past pixel (x, y) the tile starts, in parts of a pixel (0 up to
  // 1; anything else is 0): the picture of a rectangle whose edges lie off
  // the pixel grid. They compare by their bit patterns.
  float offset_x = 0;
  float offset_y = 0;
  friend bool operator==(const Tile& a, const Tile& b) {
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height &&
           std::bit_cast<std::uint32_t>(a.offset_x) == std::bit_cast<std::uint32_t>(b.offset_x) &&
           std::bit_cast<std::uint32_t>(a.offset_y) == std::bit_cast<std::uint32_t>(b.offset_y);
  }
};

struct Key {
  std::uint64_t page = 0;
  // Chosen by the caller and never interpreted; part of the identity.
  std::uint64_t generation = 0;
  // Absent: the whole page.
  std::optional<Tile> tile;
  // Raster pixels per unit of page size (a point times the user unit).
  float scale = 1;
  // Extract the text layer instead of rendering pixels.
  bool text = false;

  // Scale compares by its bit pattern, so NaN keys are equal to themselves.
  friend bool operator==(const Key& a, const Key& b) {
    return a.page == b.page && a.generation == b.generation && a.text == b.text &&
           std::bit_cast<std::uint32_t>(a.scale) == std::bit_cast<std::uint32_t>(b.scale) && a.tile == b.tile;
  }
};

}  // namespace raster::work_queue

struct Rgba {
  std::uint8_t r = 0, g = 0, b = 0, a = 0;
};

// An owned raster: width × height pixels of 4 bytes, rows top to bottom
// without padding.
class Pixels {
 public:
  Pixels() = default;
  // Throws std::bad_alloc when the memory cannot be had.
  static Pixels zeroed(std::size_t count);
  // For a raster that its producer writes in full before anyone reads it
  // (the interpreter starts every render by filling its buffer): saves a
  // pass over a memory that is written again at once. Large rasters reuse
  // the memory of a released one of the same size when there is one.
  static Pixels for_overwrite(std::size_t count);

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  std::span<Rgba> pixels() { return {data_.get(), size_}; }
  std::span<const Rgba> pixels() const { return {data_.get(), size_}; }
  std::span<std::uint8_t> bytes() { return {reinterpret_cast<std::uint8_t*>(data_.get()), size_ * 4}; }
  std::span<const std::uint8_t> bytes() const {
    return {reinterpret_cast<const std::uint8_t*>(data_.get()), size_ * 4};
  }

 private:
  // Hands large rasters back for reuse, frees the others. Knows the size,
  // which a moved-from raster keeps in `size_`.
  struct Release {
    std::size_t count;
    void operator()(Rgba* p) const noexcept;
  };
  std::unique_ptr<Rgba[], Release> data_;
  std::size_t size_ = 0;
};

// The memory of released rasters kept for the next raster of the same size,
// in bytes. The default suits batch rendering: what a pool of eight workers
// has in flight at 150 dpi, a page raster of about 8 MiB in each worker and
// up to 32 MiB of finished ones in its queue; with less, rasters released in
// a burst overflow the bin and are freed, and the next ones come fresh from
// the system again. A window, whose rasters change size with every zoom and
// resize, keeps what its screen shows (set_recycled_raster_bytes).
inline constexpr std::size_t kDefaultRecycledRasterBytes = 128 * 1024 * 1024;
// Sets that limit for the process; rasters past it are freed at once.
void set_recycled_raster_bytes(std::size_t bytes);
// The memory of the rasters kept now.
std::size_t recycled_raster_bytes();

// Content was skipped because the page exceeded the interpreter's safety
// budget (the only kind there is).
enum class RenderWarning : std::uint8_t { ContentPastBudget };

// "warning: page {}: content past the page's safety budget was skipped"
std::string display(RenderWarning warning, std::uint64_t page_number);

struct RenderedPage {
  // Empty for text requests and errors.
  Pixels pixels;
  // At most one entry.
  std::vector<RenderWarning> warnings;
  // Set when the request failed; meant for the user.
  std::optional<std::string> error;
  raster::work_queue::Key key;
  // Only for text requests that succeeded.
  std::shared_ptr<const PageText> text;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t elapsed_ms = 0;
};

}  // namespace tavrel::render
