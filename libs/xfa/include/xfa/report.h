// What laying a form out into a document did, as the document engine shows
// it to the user.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tavrel::xfa {

struct Report {
  std::vector<std::string> warnings;
  std::uint64_t pages = 0;
  std::uint64_t fields = 0;
  // Length of the XFA text laid out; 0 when read back from a layout record.
  std::uint64_t xfa_bytes = 0;
  friend bool operator==(const Report&, const Report&) = default;
};

}  // namespace tavrel::xfa
