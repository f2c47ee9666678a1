// A custom stamp: one the user made from a page of a file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tavrel::desktop::comments {

// A stamp the user made from a file.
struct CustomStamp {
  std::string category;
  std::string name;
  // The source file's name.
  std::string file;
  std::shared_ptr<const std::vector<std::uint8_t>> data;
  // The page of the source used.
  std::uint64_t page = 0;
};

// A stamp's source file holds at most this many bytes.
inline constexpr std::size_t kMaxStampBytes = 4u << 20;

}  // namespace tavrel::desktop::comments
