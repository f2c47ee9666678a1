// How the combine page shows its files, as saved: 0 grid, 1 list, and the
// cards' zoom.
#pragma once

#include <cstdint>

namespace tavrel::desktop {

struct CombineLook {
  std::uint8_t view = 0;
  float zoom = 1.0f;
};

}  // namespace tavrel::desktop
