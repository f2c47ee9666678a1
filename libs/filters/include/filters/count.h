// A count of the decoding work done in this process, for tests that show a
// reader needing only dictionaries decoded nothing.
#pragma once

#include <cstdint>

namespace tavrel::filters {

// How many non-empty filter chains this process has run so far.
std::uint64_t chains_decoded();

}  // namespace tavrel::filters
