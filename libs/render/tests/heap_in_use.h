// What the program's heap holds now, for tests of memory let go.
#pragma once

#include <malloc.h>

#include <cstddef>

namespace tavrel::render::testing {

// Bytes in use: every thread's arena and the blocks given their own mapping.
inline std::size_t heap_in_use() {
  const struct mallinfo2 info = ::mallinfo2();
  return info.uordblks + info.hblkhd;
}

}  // namespace tavrel::render::testing
