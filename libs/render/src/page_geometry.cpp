// A page's geometry from its dictionary's values, by the rules the adapter
// reads MuPDF's pages with; kept apart from the adapter so that readers of
// the object layer can size a page the same way without MuPDF.
#include <algorithm>
#include <cmath>

#include "render/interpreter.h"

namespace tavrel::render {

PageGeometry page_geometry(const std::optional<Rect>& media, const std::optional<Rect>& crop, float user_unit,
                           int rotate) {
  const auto normalised = [](const Rect& r) {
    return Rect{std::min(r.x0, r.x1), std::min(r.y0, r.y1), std::max(r.x0, r.x1), std::max(r.y0, r.y1)};
  };
  PageGeometry geometry;
  // MuPDF draws a page without a usable media box as US Letter.
  const Rect m = normalised(media.value_or(Rect{}));
  geometry.media_box = media && m.x1 > m.x0 && m.y1 > m.y0 ? m : Rect{0, 0, 612, 792};
  geometry.crop_box = crop ? normalised(*crop) : geometry.media_box;
  geometry.user_unit = user_unit > 0 && std::isfinite(user_unit) ? user_unit : 1;
  rotate %= 360;
  if (rotate < 0) rotate += 360;
  geometry.rotation = static_cast<std::uint16_t>(((rotate + 45) / 90 % 4) * 90);
  return geometry;
}

}  // namespace tavrel::render
