// Where two page pictures look different: differing pixels mark 8 × 8
// cells, and marked cells at most one clear cell apart form one region.
#include <algorithm>
#include <cstdlib>

#include "compare/compare.h"

namespace tavrel::compare {
namespace {

constexpr std::uint64_t kCell = 8;

// The pixels whose first three bytes the buffer holds.
std::uint64_t held(const Bitmap& m) {
  const std::uint64_t whole = static_cast<std::uint64_t>(m.width) * m.height;
  const std::uint64_t bytes = m.pixels.size();
  return std::min(whole, bytes < 3 ? 0 : (bytes - 3) / 4 + 1);
}

}  // namespace

std::vector<Region> visual_regions(const Bitmap& a, const Bitmap& b, std::uint8_t tolerance) {
  std::vector<Region> out;
  if (a.width == 0 || a.height == 0 || b.width == 0 || b.height == 0) return out;
  const std::uint64_t wa = a.width, ha = a.height, wb = b.width, hb = b.height;
  const std::uint64_t count = held(a), count_b = held(b);
  if (count == 0 || count_b == 0) return out;
  // Cells no held pixel reaches are never marked, so the grid stops at the
  // last held row (and the first row's held width): a short buffer with a
  // huge size claims no memory.
  const std::uint64_t rows_held = (count + wa - 1) / wa;
  const std::uint64_t columns = (std::min(wa, count) + kCell - 1) / kCell;
  const std::uint64_t rows = (rows_held + kCell - 1) / kCell;
  std::vector<std::uint8_t> marked(columns * rows, 0);

  const std::uint8_t* pa = a.pixels.data();
  const std::uint8_t* pb = b.pixels.data();
  const auto differs = [tolerance](int x, int y) { return std::abs(x - y) > tolerance; };
  for (std::uint64_t y = 0; y < rows_held; ++y) {
    const std::uint64_t by = y * hb / ha;
    const std::uint64_t row = std::min(wa, count - y * wa);
    for (std::uint64_t x = 0; x < row; ++x) {
      const std::uint64_t bi = by * wb + x * wb / wa;
      if (bi >= count_b) continue;
      const std::uint8_t* p = pa + (y * wa + x) * 4;
      const std::uint8_t* q = pb + bi * 4;
      if (differs(p[0], q[0]) || differs(p[1], q[1]) || differs(p[2], q[2]))
        marked[y / kCell * columns + x / kCell] = 1;
    }
  }

  // 2: marked and visited.
  std::vector<std::uint64_t> stack;
  for (std::uint64_t start = 0; start < marked.size(); ++start) {
    if (marked[start] != 1) continue;
    marked[start] = 2;
    stack.push_back(start);
    std::uint64_t c0 = columns, r0 = rows, c1 = 0, r1 = 0;
    while (!stack.empty()) {
      const std::uint64_t cell = stack.back();
      stack.pop_back();
      const std::uint64_t r = cell / columns, c = cell % columns;
      c0 = std::min(c0, c), c1 = std::max(c1, c), r0 = std::min(r0, r), r1 = std::max(r1, r);
      for (std::uint64_t nr = r < 2 ? 0 : r - 2; nr <= std::min(rows - 1, r + 2); ++nr)
        for (std::uint64_t nc = c < 2 ? 0 : c - 2; nc <= std::min(columns - 1, c + 2); ++nc) {
          std::uint8_t& m = marked[nr * columns + nc];
          if (m != 1) continue;
          m = 2;
          stack.push_back(nr * columns + nc);
        }
    }
    out.push_back({static_cast<std::uint32_t>(c0 * kCell), static_cast<std::uint32_t>(r0 * kCell),
                   static_cast<std::uint32_t>(std::min(wa, (c1 + 1) * kCell)),
                   static_cast<std::uint32_t>(std::min(ha, (r1 + 1) * kCell))});
  }
  return out;
}

}  // namespace tavrel::compare
