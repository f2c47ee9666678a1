// Output buffers that never hold more than the bound.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>

#include "filters/filters.h"

namespace tavrel::filters::detail {

inline std::uint64_t sat_add(std::uint64_t a, std::uint64_t b) {
  return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}
inline std::uint64_t sat_mul(std::uint64_t a, std::uint64_t b) {
  if (a != 0 && b > std::numeric_limits<std::uint64_t>::max() / a) return std::numeric_limits<std::uint64_t>::max();
  return a * b;
}

// An empty buffer whose first allocation is the smaller of the bound and an
// estimate of the output.
inline Buffer presized(std::uint64_t estimate, std::uint64_t bound) {
  Buffer out;
  out.reserve(static_cast<std::size_t>(std::min(estimate, bound)));
  return out;
}

// Makes room for `extra` more bytes; the caller has checked that size + extra
// is within the bound, and the capacity never grows past the bound either.
inline void reserve_more(Buffer& out, std::size_t extra, std::uint64_t bound) {
  const std::size_t need = out.size() + extra;
  if (need <= out.capacity()) return;
  std::uint64_t next = std::max<std::uint64_t>({sat_mul(out.capacity(), 2), need, 4096});
  next = std::min<std::uint64_t>(next, std::max<std::uint64_t>(bound, need));
  out.reserve(static_cast<std::size_t>(next));
}

inline Failure corrupt(std::string_view filter, std::string message, Buffer partial = {}) {
  return Failure{std::move(partial), FilterError::corrupt(filter, std::move(message))};
}
inline Failure too_large(std::uint64_t bound) { return Failure{{}, FilterError::too_large(bound)}; }

// Up to `direct` bytes of output are inflated straight into a growing
// buffer; beyond that the output is first counted, so that a bomb never
// touches more memory than that, and a large stream is inflated once more
// into a buffer of its exact size. Output the caller expects (`expect`) is
// always inflated directly: its memory is reserved, and committed only as
// the output arrives.
inline constexpr std::uint64_t kDirectInflate = 64 << 20;
StepResult inflate_raw_direct(ByteSpan data, std::uint64_t bound, std::uint64_t direct, std::uint64_t expect = 0);

}  // namespace tavrel::filters::detail
