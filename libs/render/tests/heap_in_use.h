// What the program's heap holds now, for tests of memory let go.
#pragma once

#include <malloc.h>

#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer runtime's count (its interface header is not installed).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace tavrel::render::testing {

// Bytes in use: every thread's arena and the blocks given their own mapping
// (under the address sanitizer, whose allocator glibc's counts do not see,
// the sanitizer's own count).
inline std::size_t heap_in_use() {
#if defined(__SANITIZE_ADDRESS__)
  return __sanitizer_get_current_allocated_bytes();
#else
  const struct mallinfo2 info = ::mallinfo2();
  return info.uordblks + info.hblkhd;
#endif
}

}  // namespace tavrel::render::testing
