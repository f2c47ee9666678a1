// Seeded random layouts and actions over int panels, for the property tests.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>

#include "builders.h"

namespace tavrel::quarn_ui::testing {

// splitmix64: small, fast and the same on every platform.
class Rng {
 public:
  // Any seed will do, 0 included, since next() adds an odd constant to the state before it mixes.
  explicit Rng(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // The result is in 0 to n - 1. For n == 0 it is 0 without a draw, which is not a valid index
  // into an empty container.
  std::size_t below(std::size_t n) { return n == 0 ? 0 : static_cast<std::size_t>(next() % n); }
  // The top 53 bits, scaled by 2^-53, give an exact double in [0, 1), so chance(0) is never true
  // and chance(1) always is.
  bool chance(double p) { return static_cast<double>(next() >> 11) * 0x1.0p-53 < p; }
  // Uses 24 bits because a float holds that many exactly; with more, the conversion could round
  // the fraction up to 1.
  float real(float lo, float hi) {
    return lo + (hi - lo) * static_cast<float>(static_cast<double>(next() >> 40) * 0x1.0p-24);
  }
  // Items must not be empty: below(0) gives 0, and items[0] would then be out of range. The result
  // refers into the caller's vector.
  template <class T>
  const T& pick(const std::vector<T>& items) {
    return items[below(items.size())];
  }

 private:
  std::uint64_t state_;
};

// Panels 0 .. kPool-1 can appear; kPool and kPool+1 never do.
inline constexpr int kPool = 12;
// Panels of the deep chains start here; actions rarely name them.
inline constexpr int kChainPanels = 1000;

struct LayoutGen {
  Rng& rng;
  bool empty_groups = true;           // may it make empty groups?
  std::size_t max_depth = kMaxDepth;  // of the deep chains it sometimes makes

  // Stays within usable ranges, unlike ActionGen::size, which also draws a ratio of 1.5, a
  // negative size and NaN.
  SplitSize size() {
    switch (rng.below(3)) {
      case 0: return SplitSize::ratio(rng.real(0, 1));
      case 1: return SplitSize::fixed_first(rng.real(0, 2000));
      default: return SplitSize::fixed_second(rng.real(0, 2000));
    }
  }
  std::optional<float> height() {
    if (rng.chance(0.5)) return std::nullopt;
    return rng.real(0, 900);
  }
  // Accepts an empty list, which gives an empty stack or an empty tab group.
  N group(std::vector<P> panels) {
    if (rng.chance(0.3)) {
      std::vector<E> entries;
      for (P p : panels) entries.emplace_back(p, rng.chance(0.7), height());
      return stack(std::move(entries));
    }
    // An index into panels, not a panel, and taken before the list is moved away below.
    const std::size_t active = panels.empty() ? 0 : rng.below(panels.size());
    return tabs(std::move(panels), active);
  }
  // Builds a subtree by cutting the list in two until a group is made. Zero or one panel normally
  // ends the recursion; with empty_groups set and depth below 6, one time in ten it is split
  // further. Longer lists stop with probability 0.3, or 0.7 from depth 5 on, which keeps trees
  // shallow.
  N node(std::vector<P> panels, int depth) {
    const bool leaf =
        panels.size() <= 1 ? !(empty_groups && rng.chance(0.1) && depth < 6) : rng.chance(depth > 4 ? 0.7 : 0.3);
    if (leaf) return group(std::move(panels));
    // Both ends are possible: with 3 panels cut is 0 to 3, and 0 or 3 leaves one side empty.
    const std::size_t cut = rng.below(panels.size() + 1);
    // The tail must be copied out before resize drops it from panels.
    std::vector<P> second(panels.begin() + static_cast<std::ptrdiff_t>(cut), panels.end());
    panels.resize(cut);
    // Without empty groups, at least two panels reach this point, so one side still holds them all
    // and becomes a single group.
    if (!empty_groups && (panels.empty() || second.empty()))
      return group(panels.empty() ? std::move(second) : std::move(panels));
    const SplitAxis axis = rng.chance(0.5) ? SplitAxis::Horizontal : SplitAxis::Vertical;
    N first = node(std::move(panels), depth + 1);
    return N::split(axis, size(), std::move(first), node(std::move(second), depth + 1));
  }
  // Counts nodes on the longest path: a lone group is 1, a split of two groups 2.
  static std::size_t depth(const N& n) {
    const auto* split = n.as_split();
    return split ? 1 + std::max(depth(*split->first), depth(*split->second)) : 1;
  }
  WindowRect window_rect() { return {rng.real(-500, 1500), rng.real(-500, 1500), rng.real(1, 900), rng.real(1, 900)}; }

  // A valid layout holding a random share of the pool.
  L layout() {
    std::vector<P> pool(kPool);
    for (int i = 0; i < kPool; ++i) pool[i] = i;
    // A Fisher-Yates shuffle. Each panel stays in the pool once, so cutting the pool into ranges
    // below can't place a panel twice.
    for (std::size_t i = pool.size(); i > 1; --i) std::swap(pool[i - 1], pool[rng.below(i)]);
    // With present 7 and docked 4, pool[0..3] go into the tree, pool[4..6] into windows, and the
    // other five panels are absent.
    const std::size_t present = rng.below(kPool + 1);
    const std::size_t docked = rng.below(present + 1);
    L out;
    // With nothing docked the root normally stays unset; now and then it is a tree without panels
    // instead, a different state worth testing.
    if (docked > 0 || (empty_groups && rng.chance(0.05)))
      out.root = node(std::vector<P>(pool.begin(), pool.begin() + static_cast<std::ptrdiff_t>(docked)), 1);
    for (std::size_t i = docked; i < present;) {
      // Takes one to three panels, but no more than are left. It is at least 1, so the loop
      // advances and no window is empty.
      const std::size_t n = std::min<std::size_t>(1 + rng.below(3), present - i);
      std::vector<P> panels(pool.begin() + static_cast<std::ptrdiff_t>(i),
                            pool.begin() + static_cast<std::ptrdiff_t>(i + n));
      out.floating.push_back(F{std::move(panels), rng.below(n), window_rect()});
      i += n;
    }
    if (out.root && rng.chance(0.05)) {
      // Near the depth limit, so that side splits can break it: a chain of
      // splits whose other children hold panels from outside the pool.
      const std::size_t depth_now = depth(*out.root);
      // The guard leaves a difference of at least 3, so subtracting up to 2 can't wrap the
      // unsigned value. With max_depth 20 and a tree 5 deep, extra is 13 to 15 and the final depth
      // 18 to 20.
      const std::size_t extra = depth_now + 2 < max_depth ? max_depth - depth_now - rng.below(3) : 0;
      N deep = std::move(*out.root);
      for (std::size_t d = 0; d < extra; ++d)
        deep = N::split(SplitAxis::Vertical, size(), std::move(deep), tabs({kChainPanels + static_cast<P>(d)}));
      out.root = std::move(deep);
    }
    return out;
  }
};

// Makes requests that may be impossible as well as sensible ones, so a test that applies them has
// to expect refusals.
struct ActionGen {
  Rng& rng;

  // Two of the 14 values name panels that LayoutGen never places.
  P panel() { return static_cast<P>(rng.below(kPool + 2)); }
  Pl placement() {
    if (rng.chance(0.4)) return Pl::tab(rng.chance(0.5) ? std::optional<P>(panel()) : std::nullopt);
    // The cast needs the five zones to be numbered 0 to 4.
    return Pl::split(static_cast<Zone>(rng.below(5)));
  }
  WindowRect rect() {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Three draws in ten are extreme: no width, a coordinate of two million, or a NaN width.
    switch (rng.below(10)) {
      case 0: return {0, 0, 0, 100};
      case 1: return {2e6f, 0, 100, 100};
      case 2: return {0, 0, nan, 100};
      default: return {rng.real(-900, 900), rng.real(-900, 900), rng.real(1, 800), rng.real(1, 800)};
    }
  }
  SplitSize size() {
    switch (rng.below(8)) {
      case 0: return SplitSize::ratio(1.5f);
      case 1: return SplitSize::fixed_first(-1);
      case 2: return SplitSize::fixed_second(std::numeric_limits<float>::quiet_NaN());
      case 3: return SplitSize::fixed_first(rng.real(0, 600));
      case 4: return SplitSize::fixed_second(rng.real(0, 600));
      default: return SplitSize::ratio(rng.real(0, 1));
    }
  }
  std::optional<float> height() {
    switch (rng.below(6)) {
      case 0: return std::nullopt;
      case 1: return -3.0f;
      case 2: return 2e6f;
      default: return rng.real(0, 500);
    }
  }
  std::vector<bool> path() {
    std::size_t n = rng.below(5);
    // One path in twenty has 60 to 67 steps instead of 0 to 4, to try long paths.
    if (rng.chance(0.05)) n = 60 + rng.below(8);
    std::vector<bool> out(n);
    for (std::size_t i = 0; i < n; ++i) out[i] = rng.chance(0.5);
    return out;
  }

  // The panels of one action are drawn independently, so a move can name the same panel twice.
  A action() {
    switch (rng.below(10)) {
      case 0: return A::Move{panel(), panel(), placement()};
      case 1: return A::Float{panel(), rect()};
      case 2: return A::Close{panel()};
      case 3: return A::Activate{panel()};
      case 4: return A::Open{panel(), rng.chance(0.8) ? std::optional<P>(panel()) : std::nullopt};
      case 5: return A::OpenAt{panel(), panel(), placement()};
      case 6: return A::MoveFloating{panel(), rect()};
      case 7: return A::ResizeSplit{path(), size()};
      case 8: return A::SetStackOpen{panel(), rng.chance(0.5)};
      default: return A::ResizeStack{panel(), height()};
    }
  }
};

}  // namespace tavrel::quarn_ui::testing
