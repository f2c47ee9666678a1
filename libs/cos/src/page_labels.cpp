/*
 * Spells numbers as repeated letters or roman numerals, in lower case, and gives nothing when the
 * text would outgrow the caller's limit or kMaxLength.
 */
#include "cos/page_labels.h"

#include <algorithm>
#include <string_view>
#include <utility>

namespace tavrel::cos::page_labels {

std::optional<std::string> alpha(std::uint64_t n, std::size_t limit) {
  // The letter repeats instead of carrying: 26 is "z", 27 has k = 26 and so count 2 and "aa", 28
  // is "bb". Zero reads as 1.
  const std::uint64_t k = n == 0 ? 0 : n - 1;
  const std::uint64_t count = k / 26 + 1;
  if (count > std::min(limit, kMaxLength)) return std::nullopt;
  return std::string(static_cast<std::size_t>(count), static_cast<char>('a' + k % 26));
}

std::optional<std::string> roman(std::uint64_t n, std::size_t limit) {
  static constexpr std::pair<std::uint64_t, std::string_view> kTable[] = {
      {1000, "m"}, {900, "cm"}, {500, "d"}, {400, "cd"}, {100, "c"}, {90, "xc"}, {50, "l"},
      {40, "xl"},  {10, "x"},   {9, "ix"},  {5, "v"},    {4, "iv"},  {1, "i"}};
  const std::size_t cap = std::min(limit, kMaxLength);
  std::string text;
  for (const auto& [value, letters] : kTable) {
    const std::uint64_t q = n / value;
    n %= value;
    if (q == 0) continue;
    // q * letters.size() may not fit; compare by division instead.
    if (q > (cap - text.size()) / letters.size()) return std::nullopt;
    for (std::uint64_t i = 0; i < q; ++i) text += letters;
  }
  // Zero matches no entry and gives an empty string.
  return text;
}

}  // namespace tavrel::cos::page_labels
