// XObject resource entries that no content names, removed from the
// dictionaries that belong to a single page. Conservative: a name that occurs
// in any decodable stream counts as used, and any doubt about a stream's
// bytes removes nothing.
#pragma once

#include <cstdint>
#include <expected>
#include <span>

#include "cos/document.h"
#include "optimize/optimize.h"

namespace tavrel::optimize::unused {

// Decoded bytes scanned at most, and how often the progress is asked.
inline constexpr std::uint64_t kScanLimit = 1ull << 31;
inline constexpr std::uint64_t kScanCheckpoint = 64ull << 20;

// The number of entries removed; Cancelled, or Cos when a place to rewrite
// is no dictionary any more.
std::expected<std::uint64_t, OptimizeError> remove_unused(cos::Document& doc, std::span<const cos::ObjRef> pages,
                                                          const Progress& progress);

}  // namespace tavrel::optimize::unused
