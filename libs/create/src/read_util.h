// Small helpers of the image readers: big-endian numbers read from checked
// positions, and the file error under the caller's name.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "create/error.h"

namespace tavrel::create::detail {

inline std::uint16_t be16(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] << 8 | b[at + 1]);
}
inline std::uint32_t be32(std::span<const std::uint8_t> b, std::size_t at) {
  return std::uint32_t{b[at]} << 24 | std::uint32_t{b[at + 1]} << 16 | std::uint32_t{b[at + 2]} << 8 | b[at + 3];
}
inline std::uint64_t be64(std::span<const std::uint8_t> b, std::size_t at) {
  return std::uint64_t{be32(b, at)} << 32 | be32(b, at + 4);
}
inline bool begins(std::span<const std::uint8_t> b, std::string_view prefix) {
  return b.size() >= prefix.size() &&
         std::string_view(reinterpret_cast<const char*>(b.data()), prefix.size()) == prefix;
}

inline std::unexpected<CreateError> file_error(std::string_view name, std::string message) {
  return std::unexpected(CreateError::file(std::string(name), std::move(message)));
}

}  // namespace tavrel::create::detail
