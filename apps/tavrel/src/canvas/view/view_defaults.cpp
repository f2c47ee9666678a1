/*
 * Translates zoom and page layout defaults to and from their settings texts.
 */
#include "canvas/view/view_defaults.h"

#include <cmath>

#include "platform/number_text.h"
#include "platform/text.h"

namespace tavrel::desktop {

std::optional<PageLayout> PageLayout::try_parse(std::string_view text) {
  const std::string_view t = platform::trim_white_space(text);
  // Comparing against name() keeps parsing and writing on the same texts; a new layout must be
  // added to this list as well as to name().
  for (const Value v : {Continuous, TwoUp, Single}) {
    if (platform::ascii_equal_ignoring_case(t, PageLayout(v).name())) return PageLayout(v);
  }
  return std::nullopt;
}

std::string_view PageLayout::name() const {
  switch (v_) {
    case TwoUp: return "two-up";
    case Single: return "single";
    case Continuous: break;
  }
  return "continuous";
}

std::optional<ViewDefaults> ViewDefaults::with_zoom(std::string_view text) const {
  std::string_view t = platform::trim_white_space(text);
  ViewDefaults out = *this;
  if (platform::ascii_equal_ignoring_case(t, "fit-width")) {
    out.fit = Fit::Width;
    return out;
  }
  if (platform::ascii_equal_ignoring_case(t, "fit-page")) {
    out.fit = Fit::Page;
    return out;
  }
  if (t.ends_with('%')) t.remove_suffix(1);
  const auto percent = platform::parse_decimal(platform::trim_white_space(t));
  // Written as a negated range so that a NaN is refused too. The limits give zoom factors from
  // 0.08 to 64.
  if (!percent || !(*percent >= 8 && *percent <= 6400)) return std::nullopt;
  out.zoom = static_cast<float>(*percent / 100);
  out.fit = Fit::None;
  return out;
}

std::string ViewDefaults::zoom_name() const {
  switch (fit) {
    case Fit::Width:
    // Fit to height has no text of its own, so reading the name back gives Fit::Width.
    case Fit::Height: return "fit-width";
    case Fit::Page: return "fit-page";
    case Fit::None: break;
  }
  const double percent = static_cast<double>(zoom) * 100;
  // A zoom that is not a number names no percentage; the width fit stands in.
  if (!std::isfinite(percent)) return "fit-width";
  // Rounding drops fractions of a percent: a zoom of 1.254 is written as "125%" and reads back as
  // 1.25.
  return platform::plain_number(std::round(percent)) + "%";
}

}  // namespace tavrel::desktop
