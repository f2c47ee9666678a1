/*
 * A small value type naming an indirect object, usable as a key in both ordered and hashed
 * containers.
 */
#pragma once

#include <compare>
#include <cstdint>
#include <functional>
#include <string>

namespace tavrel::cos {

// An indirect reference: object number and generation.
struct ObjRef {
  std::uint32_t num = 0;
  std::uint16_t gen = 0;

  // "12 0 R"
  std::string shown() const;

  // Member order decides: number first, then generation.
  friend auto operator<=>(const ObjRef&, const ObjRef&) = default;
  friend bool operator==(const ObjRef&, const ObjRef&) = default;
};

}  // namespace tavrel::cos

template <>
struct std::hash<tavrel::cos::ObjRef> {
  std::size_t operator()(const tavrel::cos::ObjRef& r) const noexcept {
    // The generation fills the low 16 bits, so distinct references pack to distinct values: 12 0 R
    // gives 786432.
    return std::hash<std::uint64_t>{}((std::uint64_t{r.num} << 16) | r.gen);
  }
};
