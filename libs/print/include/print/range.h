// What a user or a tool says about pages ("1-3, 6, 9-", page labels, odd or
// even pages, reverse order) as the zero-based page indices to print or copy.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "print/error.h"

namespace tavrel::print {

// Odd and even count positions in the selection, not page numbers.
enum class PageSubset : std::uint8_t { All, Odd, Even };

}  // namespace tavrel::print

namespace tavrel::print::range {

// The pages a range text names, in its order, repeats kept; every page when
// the text is absent or blank. Pieces are cut at "," and ";"; a piece is a
// label, a page number, or a range "a-b" (either end may be left out; a
// range may run backwards), where labels holding "-" are tried first.
PrintResult<std::vector<std::size_t>> select_pages(std::size_t count, std::optional<std::string_view> text,
                                                   std::span<const std::string> labels, PageSubset subset,
                                                   bool reverse);
// Pages already chosen, each below `count`, then narrowed.
PrintResult<std::vector<std::size_t>> select_listed(std::size_t count, std::span<const std::size_t> list,
                                                    PageSubset subset, bool reverse);
// One page reference: a label (its first page) or a number from 1 to `count`.
PrintResult<std::size_t> page_of(std::string_view text, std::size_t count, std::span<const std::string> labels);
// Keeps every other entry for Odd or Even, then reverses when asked; an
// empty result is "there are no pages to print".
PrintResult<std::vector<std::size_t>> narrow(std::vector<std::size_t> list, PageSubset subset, bool reverse);

}  // namespace tavrel::print::range
