// Where the characters of a right-to-left test line stand when it is set
// as a reader sees it: the logical order reversed, but runs of digits read
// left to right.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string_view>
#include <vector>

namespace tavrel::cos::testing {

// The logical indexes of the characters from the left.
inline std::vector<std::size_t> seen_from_left(std::u32string_view logical) {
  std::vector<std::size_t> order;
  for (std::size_t i = logical.size(); i-- > 0;) order.push_back(i);
  const auto digit = [&](std::size_t i) { return logical[i] >= U'0' && logical[i] <= U'9'; };
  for (auto a = order.begin(); a != order.end();) {
    const auto b = std::find_if_not(a, order.end(), digit);
    std::reverse(a, b);
    a = b == a ? a + 1 : b;
  }
  return order;
}

}  // namespace tavrel::cos::testing
