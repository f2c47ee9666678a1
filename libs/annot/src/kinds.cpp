#include "annot/kinds.h"

#include <algorithm>
#include <utility>

#include "annot/appearance.h"
#include "annot/model.h"
#include "fonts/written.h"

namespace tavrel::annot {

std::array<StampKind, StampKind::kCount> StampKind::all() {
  return []<std::size_t... I>(std::index_sequence<I...>) {
    return std::array<StampKind, kCount>{StampKind(static_cast<Value>(I))...};
  }
  (std::make_index_sequence<kCount>{});
}

std::pair<double, double> StampKind::size() const {
  double width = 1.12 * fonts::helvetica_width(text(), 16) + 24;
  if (sign_here()) width += 14;
  return {std::max(width, 80.0), dynamic() ? 42.0 : 30.0};
}

Style Style::default_for(std::size_t kind, std::size_t detail) {
  constexpr Rgb kAlert{0.89, 0.13, 0.13}, kInsert{0, 0.47, 0.84}, kBlack{0, 0, 0};
  Style style;
  switch (kind) {
    case 0: style.color = {1, 0.82, 0}; break;
    case 1: {
      constexpr Rgb markup[] = {{1, 0.94, 0}, kInsert, kAlert, {0.18, 0.62, 0.36}};
      style.color = markup[std::min<std::size_t>(detail, 3)];
      break;
    }
    case 2:
    case 3:
    case 4:
    case 14:
    case 15: style.color = kAlert, style.width = 2; break;
    case 5: style.color = {0, 0.4, 0.87}, style.width = 2; break;
    case 6:
    case 7:
    case 11:
    case 12: style.color = kBlack, style.width = 0; break;
    case 8:
    case 9: style.color = kBlack, style.width = 1.5; break;
    case 10:
      style.color = detail < StampKind::kCount ? appearance::stamp_color(static_cast<StampKind::Value>(detail))
                                               : appearance::stamp_color(StampKind::DynRevised);
      style.width = 2;
      break;
    case 13: style.color = kAlert, style.fill = kBlack; break;
    case 16: style.color = kBlack; break;
    default: style.color = kInsert; break;
  }
  return style;
}

}  // namespace tavrel::annot
