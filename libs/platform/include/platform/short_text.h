// A short text held in place: a table of these needs no relocation when the
// program is loaded, where a table of pointers or string views has every
// entry patched with the load address (and each page of them copied) at
// every start. A literal longer than the room does not compile.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tavrel::platform {

template <std::size_t Room>
struct ShortText {
  static_assert(Room > 0 && Room < 256);

  constexpr ShortText() = default;
  template <std::size_t N>
  requires(N - 1 <= Room) consteval ShortText(const char (&literal)[N]) : size_(static_cast<std::uint8_t>(N - 1)) {
    for (std::size_t i = 0; i + 1 < N; ++i) bytes_[i] = literal[i];
  }

  constexpr std::string_view view() const { return {bytes_, size_}; }
  constexpr operator std::string_view() const { return view(); }
  constexpr std::size_t size() const { return size_; }
  constexpr bool empty() const { return size_ == 0; }

 private:
  char bytes_[Room] = {};
  std::uint8_t size_ = 0;
};

}  // namespace tavrel::platform
