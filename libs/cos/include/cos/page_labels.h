// The numerals of the letter and roman page-label styles, in lower case.
// Page values can be anything a document stores, so a numeral longer than
// the caller's limit (never more than 1024 bytes) is refused, not built.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tavrel::cos::page_labels {

inline constexpr std::size_t kMaxLength = 1024;

// a..z, then aa..zz, aaa..; 0 counts as 1.
std::optional<std::string> alpha(std::uint64_t n, std::size_t limit);
// Roman numerals with thousands as repeated m; 0 gives the empty text.
std::optional<std::string> roman(std::uint64_t n, std::size_t limit);

}  // namespace tavrel::cos::page_labels
