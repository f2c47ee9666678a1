// Flate data inflated a piece at a time, for readers that go through a
// stream once and need not hold its output whole.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>

#include "filters/filters.h"

namespace tavrel::filters::flate {

// The same output as inflate, handed to `sink` a piece at a time. `sink`
// returns false to stop early (that is no error). On an error the pieces
// already handed on are the partial output that inflate would give.
std::expected<void, FilterError> inflate_each(ByteSpan data, std::uint64_t bound,
                                              const std::function<bool(ByteSpan)>& sink);

}  // namespace tavrel::filters::flate
