#include "annot/kinds.h"

#include <algorithm>
#include <utility>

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

}  // namespace tavrel::annot
