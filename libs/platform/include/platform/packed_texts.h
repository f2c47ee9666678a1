// Texts packed at compile time into one block of characters, each found by
// its index. A table held this way needs no relocation when the program is
// loaded, where a table of pointers or string views has every entry patched
// with the load address (and each page of them copied) at every start.
//
//   constexpr std::array<std::string_view, 3> kTexts = {"one", "two", "three"};
//   constexpr auto kPacked = platform::pack_texts<platform::packed_bytes(kTexts)>(kTexts);
//   kPacked[1] == "two"
//
// kTexts is then read only by the compiler; only kPacked is in the program.
// Under clang's default limit of constant-evaluation steps one table holds
// about 250 KB of texts.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tavrel::platform {

template <std::size_t Bytes, std::size_t Count>
struct PackedTexts {
  std::array<char, Bytes> bytes{};
  std::array<std::uint32_t, Count + 1> starts{};

  constexpr std::string_view operator[](std::size_t i) const {
    return {bytes.data() + starts[i], starts[i + 1] - starts[i]};
  }
  static constexpr std::size_t size() { return Count; }
};

template <std::size_t Count>
consteval std::size_t packed_bytes(const std::array<std::string_view, Count>& texts) {
  // Indexed loops: GCC 12 takes a range-for over the array for a
  // modification of the constant it reads.
  std::size_t total = 0;
  for (std::size_t i = 0; i < Count; ++i) total += texts[i].size();
  return total;
}

template <std::size_t Bytes, std::size_t Count>
consteval PackedTexts<Bytes, Count> pack_texts(const std::array<std::string_view, Count>& texts) {
  static_assert(Bytes <= UINT32_MAX);
  PackedTexts<Bytes, Count> out;
  // Plain pointers: clang counts each step of the copy against its limit
  // on constant evaluation, and a checked index costs several.
  char* to = out.bytes.data();
  std::uint32_t at = 0;
  for (std::size_t i = 0; i < Count; ++i) {
    out.starts[i] = at;
    const char* from = texts[i].data();
    for (const char* end = from + texts[i].size(); from != end;) *to++ = *from++;
    at += static_cast<std::uint32_t>(texts[i].size());
  }
  out.starts[Count] = at;
  return out;
}

}  // namespace tavrel::platform
