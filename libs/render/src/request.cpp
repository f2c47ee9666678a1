#include "render/request.h"

#include <fmt/format.h>

#include <cstdlib>
#include <iterator>
#include <limits>
#include <new>
#include <vector>

#include "platform/guarded.h"
#include "platform/memory.h"

namespace tavrel::render {
namespace {

// Released rasters kept for the next raster of the same size. A page raster
// is megabytes; memory fresh from the system is faulted in page by page,
// which cost more than drawing a page of text and grew worse, not better,
// with more threads rendering. Rasters of one document at one zoom mostly
// share a size, so an exact match is enough.
struct Recycled {
  Rgba* data;
  std::size_t count;
};
struct RecycleBin {
  std::vector<Recycled> rasters;  // oldest first
  std::size_t bytes = 0;
  std::size_t limit = kDefaultRecycledRasterBytes;

  // Frees the oldest rasters past the limit.
  void trim() {
    auto oldest = rasters.begin();
    for (; bytes > limit; ++oldest) {
      bytes -= oldest->count * sizeof(Rgba);
      std::free(oldest->data);
    }
    rasters.erase(rasters.begin(), oldest);
  }
};

// Smaller buffers come back from the allocator's own free lists.
constexpr std::size_t kSmallestRecycled = 256 * 1024;

// Never destroyed: rasters may be released during static destruction.
platform::Guarded<RecycleBin>& recycle_bin() {
  static auto* const bin = new platform::Guarded<RecycleBin>();
  return *bin;
}

std::size_t bytes_of(std::size_t count) {
  if (count > std::numeric_limits<std::size_t>::max() / sizeof(Rgba)) throw std::bad_alloc();
  return count * sizeof(Rgba);
}

Rgba* take_recycled(std::size_t count) {
  if (bytes_of(count) < kSmallestRecycled) return nullptr;
  return recycle_bin().with([&](RecycleBin& bin) -> Rgba* {
    // The latest first: its memory is the likeliest to be cached still.
    for (auto it = bin.rasters.rbegin(); it != bin.rasters.rend(); ++it) {
      if (it->count != count) continue;
      Rgba* data = it->data;
      bin.bytes -= bytes_of(count);
      bin.rasters.erase(std::next(it).base());
      return data;
    }
    return nullptr;
  });
}

// Fresh memory for a raster. One of several mebibytes is asked for in 2 MiB
// pages where the system gives them on request: faulted in 4 KiB at a time,
// a 150 dpi page took 2,000 faults, which cost a one-page render more
// processor time than its drawing. Freed with std::free as any other.
Rgba* fresh_raster(std::size_t bytes) {
  constexpr std::size_t kLargePage = std::size_t{2} << 20;
  if (bytes < 2 * kLargePage) return static_cast<Rgba*>(std::malloc(bytes));
  void* data = nullptr;
  if (::posix_memalign(&data, kLargePage, bytes) != 0) return nullptr;
  platform::ask_large_pages(data, static_cast<char*>(data) + bytes);
  return static_cast<Rgba*>(data);
}

}  // namespace

void Pixels::Release::operator()(Rgba* p) const noexcept {
  const std::size_t bytes = count * sizeof(Rgba);
  bool kept = false;
  if (p && bytes >= kSmallestRecycled) {
    try {
      recycle_bin().with([&](RecycleBin& bin) {
        if (bytes > bin.limit) return;
        bin.rasters.push_back({p, count});
        kept = true;
        bin.bytes += bytes;
        bin.trim();
      });
    } catch (...) {
      // No memory to note it: the raster is freed instead.
    }
  }
  if (!kept) std::free(p);
}

void set_recycled_raster_bytes(std::size_t bytes) {
  recycle_bin().with([&](RecycleBin& bin) {
    bin.limit = bytes;
    bin.trim();
  });
}

std::size_t recycled_raster_bytes() {
  return recycle_bin().with([](RecycleBin& bin) { return bin.bytes; });
}

Pixels Pixels::zeroed(std::size_t count) {
  Pixels p;
  if (count == 0) return p;
  auto* data = static_cast<Rgba*>(std::calloc(count, sizeof(Rgba)));
  if (!data) throw std::bad_alloc();
  p.data_ = std::unique_ptr<Rgba[], Release>(data, Release{count});
  p.size_ = count;
  return p;
}

Pixels Pixels::for_overwrite(std::size_t count) {
  Pixels p;
  if (count == 0) return p;
  Rgba* data = take_recycled(count);
  if (!data) data = fresh_raster(bytes_of(count));
  if (!data) throw std::bad_alloc();
  p.data_ = std::unique_ptr<Rgba[], Release>(data, Release{count});
  p.size_ = count;
  return p;
}

std::string display(RenderWarning warning, std::uint64_t page_number) {
  switch (warning) {
    case RenderWarning::ContentPastBudget: break;
  }
  return fmt::format("warning: page {}: content past the page's safety budget was skipped", page_number);
}

}  // namespace tavrel::render
