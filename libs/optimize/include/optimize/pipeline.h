// The whole reduction run over an open document, and the two measures of a
// stream that its Flate pass uses.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>

#include "cos/document.h"
#include "optimize/optimize.h"

namespace tavrel::optimize {

// Streams with fewer stored bytes are never compressed again.
inline constexpr std::uint64_t kMinFlateLength = 64;

// Changes `doc` step by step: a run that fails or is cancelled leaves the
// changes made so far, so callers run it on a private copy. It frees no
// object; a full rewrite leaves behind what is no longer referred to.
std::expected<OptimizeCounts, OptimizeError> optimize_with_progress(cos::Document& doc,
                                                                    const OptimizeSettings& settings,
                                                                    const Progress& progress);

// The dictionary written with its exact /Length, plus the data; object
// headers and stream keywords are not counted. None on overflow.
std::optional<std::uint64_t> stored_len(const cos::Stream& stream);
// The stream without its outer ASCIIHex or ASCII85 encoding, when that is
// smaller.
std::optional<cos::Stream> strip_ascii_wrapper(const cos::Stream& stream);

}  // namespace tavrel::optimize
