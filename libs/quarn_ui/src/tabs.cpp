/*
 * Decides which tabs of a strip are shown and how wide each is. fit() cleans its inputs, then
 * tries natural widths, then shrinking, and as a last step hides tabs; squeeze() does the
 * shrinking by finding one common cap for the wide tabs.
 */
#include "quarn_ui/tabs.h"

#include <algorithm>
#include <cmath>

#include "quarn_ui/rect.h"

namespace tavrel::quarn_ui::tabs {

float sanitize(float width) {
  if (!std::isfinite(width)) return 0;
  return std::min(std::max(width, 0.0f), kMaxExtent);
}

namespace {

// A tab's width at a common cap: its natural width, at most the cap, but
// never below its floor (the smaller of its natural width and min_width).
float capped(float natural, float cap, float min_width) {
  return std::max(std::min(natural, cap), std::min(natural, min_width));
}

float natural(std::span<const float> widths, std::size_t i) { return i < widths.size() ? widths[i] : 0.0f; }

}  // namespace

// Only tabs wider than the cap shrink. Widths 100, 60 and 40 in 150 with a minimum of 30 give a
// cap near 55, so 55, 55 and 40.
TabWidths squeeze(std::span<const float> widths, std::span<const std::size_t> indices, float available,
                  float min_width) {
  if (indices.empty()) return {};
  float top = min_width;
  for (const auto i : indices) top = std::max(top, natural(widths, i));
  auto sum_at = [&](float cap) {
    double sum = 0;
    for (const auto i : indices) sum += capped(natural(widths, i), cap, min_width);
    return sum;
  };

  float cap = top;
  if (sum_at(top) > available) {
    // While the floors fit, the sum at `low` stays within the available width, so taking `low` at
    // the end errs on the narrow side.
    float low = min_width, high = top;
    for (int step = 0; step < 32; ++step) {
      const float mid = low + (high - low) * 0.5f;
      if (sum_at(mid) <= available)
        low = mid;
      else
        high = mid;
    }
    cap = low;
  }

  TabWidths out;
  out.reserve(indices.size());
  float remaining = available;
  for (const auto i : indices) {
    // The sums are doubles but the widths floats, so the last tab is cut to what is left in case
    // rounding adds up. It also cuts a tab whose floor exceeds the space.
    const float width = std::min(capped(natural(widths, i), cap, min_width), remaining);
    out.emplace_back(i, width);
    remaining = std::max(remaining - width, 0.0f);
  }
  return out;
}

TabFit fit(std::span<const float> widths, std::size_t active, float available, float min_width, float overflow_width) {
  available = sanitize(available);
  min_width = sanitize(min_width);
  std::vector<float> natural(widths.size());
  std::transform(widths.begin(), widths.end(), natural.begin(), sanitize);
  const std::size_t count = natural.size();

  TabFit out;
  if (count == 0) return out;

  double total = 0, floors = 0;
  for (const float w : natural) {
    total += w;
    floors += std::min(w, min_width);
  }
  std::vector<std::size_t> all(count);
  for (std::size_t i = 0; i < count; ++i) all[i] = i;

  if (total <= available) {
    for (std::size_t i = 0; i < count; ++i) out.visible.emplace_back(i, natural[i]);
    return out;
  }
  if (count == 1) {
    out.visible.emplace_back(0, available);
    return out;
  }
  if (floors <= available) {
    out.visible = squeeze(natural, all, available, min_width);
    return out;
  }

  // Four tabs of 100 with a minimum of 50, 170 available and an overflow width of 30 leave a
  // budget of 140. With tab 3 active, tabs 0 and 3 show at about 70 each, and 1 and 2 are hidden.
  out.overflow_width = std::min(sanitize(overflow_width), available);
  const float budget = available - out.overflow_width;
  active = std::min(active, count - 1);
  std::vector<bool> chosen(count, false);
  // The active tab takes its floor first, so it is shown whatever the budget.
  chosen[active] = true;
  double running = std::min(natural[active], min_width);
  for (std::size_t i = 0; i < count; ++i) {
    if (i == active) continue;
    const float floor = std::min(natural[i], min_width);
    // The loop goes on after a tab that does not fit, so a later, narrower one may still be shown.
    if (running + floor <= budget) {
      chosen[i] = true;
      running += floor;
    }
  }
  std::vector<std::size_t> shown;
  for (std::size_t i = 0; i < count; ++i) (chosen[i] ? shown : out.hidden).push_back(i);
  out.visible = squeeze(natural, shown, budget, min_width);
  return out;
}

}  // namespace tavrel::quarn_ui::tabs
