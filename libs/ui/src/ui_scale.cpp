#include "ui/ui_scale.h"

#include <fmt/format.h>

#include <cfloat>
#include <charconv>
#include <cmath>

#include "platform/text.h"
#include "ui/context.h"

namespace tavrel::ui::ui_scale {

std::expected<std::optional<float>, std::string> parse(std::string_view text) {
  const std::string_view trimmed = platform::trim_white_space(text);
  if (platform::ascii_equal_ignoring_case(trimmed, "auto")) return std::nullopt;
  std::string_view number = trimmed;
  while (number.ends_with('%')) number.remove_suffix(1);
  number = platform::trim_white_space(number);
  if (number.starts_with('+') && !number.substr(1).starts_with('-')) number.remove_prefix(1);
  double percent = 0;
  const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), percent);
  const bool read = !number.empty() && end == number.data() + number.size() &&
                    (ec == std::errc() || ec == std::errc::result_out_of_range);
  if (!read) {
    return std::unexpected(fmt::format("ui-scale must be auto or a percentage, not {}", trimmed));
  }
  const double factor = percent / 100;
  // Checked before narrowing: a double beyond float's range has no float.
  if (ec == std::errc() && std::isfinite(factor) && std::fabs(factor) <= FLT_MAX) {
    const auto f = static_cast<float>(factor);
    if (f >= 0.5f && f <= 3.0f) return f;
  }
  return std::unexpected(fmt::format("ui-scale must be between {}% and {}%", 50, 300));
}

float zoom_to_apply(std::optional<float> fixed, float auto_factor, float native_pixels_per_point) {
  if (fixed) {
    const float native =
        std::isnormal(native_pixels_per_point) && native_pixels_per_point > 0 ? native_pixels_per_point : 1.0f;
    return *fixed / native;
  }
  // Compared in double precision: exactly the floats from 0.5 to 3.0.
  const double a = auto_factor;
  return std::isfinite(a) && a >= 0.4999999850988388 && a <= 3.0000001192092896 ? auto_factor : 1.0f;
}

void sync(Context& ctx, float zoom, std::optional<float>& last_applied) {
  if (last_applied == zoom) return;
  // The window has no keyboard zoom shortcuts of its own to switch off the
  // first time: zooming is this module's alone.
  if (ctx.zoom_factor() != zoom) {
    ctx.set_zoom_factor(zoom);
    ctx.request_repaint();
  }
  last_applied = zoom;
}

}  // namespace tavrel::ui::ui_scale
