// The Adler-32 checksum that ends a zlib stream.
#pragma once

#include <cstdint>

#include "filters/filters.h"

namespace tavrel::filters::detail {

// Adler-32 of `data` continued from `adler` (1 for a new sum), as zlib's
// adler32 gives it, with vector code where the processor has it: a page's
// PNG sums megabytes.
std::uint32_t adler32(std::uint32_t adler, ByteSpan data);

}  // namespace tavrel::filters::detail
