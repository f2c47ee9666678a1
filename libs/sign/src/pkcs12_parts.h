// What the PKCS #12 reader's parts share: their error texts and the bound on
// iteration counts.
#pragma once

#include <fmt/format.h>

#include <cstdint>
#include <string_view>

#include "sign/pkcs12.h"

namespace tavrel::sign::pkcs12 {

// Fuzzing builds hold counts lower, so that one input cannot take seconds.
#ifdef TAVREL_FUZZING
inline constexpr std::uint64_t kIterationLimit = 100'000;
#else
inline constexpr std::uint64_t kIterationLimit = kMaxIterations;
#endif

// The malformed-data error "PKCS #12: {what}".
inline std::unexpected<SignError> broken(std::string_view what) {
  return std::unexpected(SignError::malformed(fmt::format("PKCS #12: {}", what)));
}

// A count read from a file, refused above the limit before any derivation
// runs (so it also fits 32 bits).
inline SignResult<std::uint32_t> iterations(std::uint64_t count) {
  if (count > kIterationLimit)
    return std::unexpected(
        SignError::not_supported(fmt::format("PKCS #12 iteration count {} (more than {})", count, kIterationLimit)));
  return static_cast<std::uint32_t>(count);
}

}  // namespace tavrel::sign::pkcs12
