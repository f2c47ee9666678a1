/*
 * Turns page selection text such as "1-3, 7" into a list of zero-based page indexes, in the order
 * asked for and with duplicates kept. select_pages splits the text into pieces and resolves them
 * as labels, ranges or single pages, while select_listed takes ready indexes and only checks their
 * bounds. Both finish in narrow, which applies the subset and the reversal and refuses an empty
 * result. A label wins over a number: on a page labelled "5", the text "5" means that page, not
 * the fifth.
 */
#include "print/range.h"

#include <fmt/format.h>

#include <algorithm>
#include <limits>

#include "platform/text.h"

namespace tavrel::print::range {

namespace {

// The match is exact, case included, and the first page wins when several share a label. The
// position found serves directly as a page index, so labels must run parallel to the pages.
std::optional<std::size_t> label_index(std::string_view text, std::span<const std::string> labels) {
  const auto it = std::find(labels.begin(), labels.end(), text);
  if (it == labels.end()) return std::nullopt;
  return static_cast<std::size_t>(it - labels.begin());
}

bool dashed_label(std::string_view text, std::span<const std::string> labels) {
  const auto at = label_index(text, labels);
  return at && labels[*at].find('-') != std::string::npos;
}

// An optional "+" and digits only, within 64 bits.
std::optional<std::uint64_t> page_number(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t n = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Tested before multiplying, since unsigned overflow would wrap silently. For the largest
    // value, 18446744073709551615, the last digit 5 still passes with n at 1844674407370955161,
    // and a 6 there is refused.
    if (n > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return std::nullopt;
    n = n * 10 + digit;
  }
  return n;
}

PrintError out_of_range(std::uint64_t n, std::size_t count) {
  return PrintError::invalid(fmt::format("page {} is out of range (1\u2013{})", n, count));
}

// Both ends are included, and a start after the end counts down: a = 4 and b = 2 append 4, 3, 2.
void append_range(std::vector<std::size_t>& out, std::size_t a, std::size_t b) {
  if (a <= b) {
    for (std::size_t i = a; i <= b; ++i) out.push_back(i);
  } else {
    // The test comes before the decrement, so the body sees a down to b and the loop also ends for
    // b = 0, where an unsigned i >= b would never turn false.
    for (std::size_t i = a + 1; i-- > b;) out.push_back(i);
  }
}

// A range around one "-" where one side is a label holding "-"; none when
// the split does not fit.
std::optional<std::pair<std::size_t, std::size_t>> labelled_range(std::string_view piece, std::size_t dash,
                                                                  std::size_t count,
                                                                  std::span<const std::string> labels) {
  const std::string_view start = platform::trim_white_space(piece.substr(0, dash));
  const std::string_view end = platform::trim_white_space(piece.substr(dash + 1));
  // Without such a label on either side the split is left to the plain path in select_pages, which
  // reports what is wrong with a side instead of returning none.
  if (!dashed_label(start, labels) && !dashed_label(end, labels)) return std::nullopt;
  std::size_t a = 0, b = 0;
  if (!start.empty()) {
    auto p = page_of(start, count, labels);
    if (!p) return std::nullopt;
    a = *p;
  }
  if (end.empty()) {
    // count - 1 would wrap around for a document without pages.
    if (count == 0) return std::nullopt;
    b = count - 1;
  } else {
    auto p = page_of(end, count, labels);
    if (!p) return std::nullopt;
    b = *p;
  }
  return std::pair{a, b};
}

}  // namespace

PrintResult<std::size_t> page_of(std::string_view text, std::size_t count, std::span<const std::string> labels) {
  text = platform::trim_white_space(text);
  if (auto at = label_index(text, labels)) return *at;
  const auto n = page_number(text);
  if (!n) return std::unexpected(PrintError::invalid(platform::quoted(text) + " is not a page number or label"));
  if (*n < 1 || *n > count) return std::unexpected(out_of_range(*n, count));
  return static_cast<std::size_t>(*n - 1);
}

PrintResult<std::vector<std::size_t>> select_pages(std::size_t count, std::optional<std::string_view> text,
                                                   std::span<const std::string> labels, PageSubset subset,
                                                   bool reverse) {
  const std::string_view whole = text ? platform::trim_white_space(*text) : std::string_view();
  std::vector<std::size_t> out;
  if (whole.empty()) {
    out.reserve(count);
    for (std::size_t i = 0; i < count; ++i) out.push_back(i);
    return narrow(std::move(out), subset, reverse);
  }
  const bool any_dashed =
      std::any_of(labels.begin(), labels.end(), [](const std::string& l) { return l.find('-') != std::string::npos; });
  std::size_t from = 0;
  // A trailing separator leaves from equal to the size, which substr still accepts and which gives
  // an empty piece; without one, cut + 1 lies past the size and ends the loop.
  while (from <= whole.size()) {
    const std::size_t cut = std::min(whole.find_first_of(",;", from), whole.size());
    const std::string_view piece = platform::trim_white_space(whole.substr(from, cut - from));
    from = cut + 1;
    if (piece.empty()) continue;
    // The whole piece is tried first, so that a label "A-1" is not taken for a range.
    if (auto at = label_index(piece, labels)) {
      out.push_back(*at);
      continue;
    }
    bool done = false;
    if (any_dashed) {
      // With labels "A-1" and "A-2", the piece "A-1-A-2" does not fit at its first dash ("A" and
      // "1-A-2"), but fits at the second.
      for (std::size_t dash = piece.find('-'); dash != std::string_view::npos && !done;
           dash = piece.find('-', dash + 1)) {
        if (auto r = labelled_range(piece, dash, count, labels)) {
          append_range(out, r->first, r->second);
          done = true;
        }
      }
    }
    if (done) continue;
    // An open side means the first or the last page: "-3" starts at index 0 and "2-" runs to count
    // - 1.
    const std::size_t dash = piece.find('-');
    if (dash == std::string_view::npos) {
      auto p = page_of(piece, count, labels);
      if (!p) return std::unexpected(p.error());
      out.push_back(*p);
      continue;
    }
    const std::string_view start = platform::trim_white_space(piece.substr(0, dash));
    const std::string_view end = platform::trim_white_space(piece.substr(dash + 1));
    std::size_t a = 0;
    std::size_t b = count == 0 ? 0 : count - 1;
    if (!start.empty()) {
      auto p = page_of(start, count, labels);
      if (!p) return std::unexpected(p.error());
      a = *p;
    }
    if (!end.empty()) {
      auto p = page_of(end, count, labels);
      if (!p) return std::unexpected(p.error());
      b = *p;
    }
    append_range(out, a, b);
  }
  return narrow(std::move(out), subset, reverse);
}

PrintResult<std::vector<std::size_t>> select_listed(std::size_t count, std::span<const std::size_t> list,
                                                    PageSubset subset, bool reverse) {
  for (const std::size_t i : list) {
    if (i >= count) {
      // The message counts from one, but adding one to the largest value would show page 0.
      const std::uint64_t n = i == std::numeric_limits<std::size_t>::max() ? i : i + 1;
      return std::unexpected(out_of_range(n, count));
    }
  }
  return narrow(std::vector<std::size_t>(list.begin(), list.end()), subset, reverse);
}

// Odd and even go by position in the list, not by page number: of the indexes 4, 5, 6, 7 Odd keeps
// 4 and 6. The reversal comes after, so the same pages are kept either way; here it gives 6, 4.
PrintResult<std::vector<std::size_t>> narrow(std::vector<std::size_t> list, PageSubset subset, bool reverse) {
  if (subset != PageSubset::All) {
    const std::size_t first = subset == PageSubset::Odd ? 0 : 1;
    std::vector<std::size_t> kept;
    for (std::size_t i = first; i < list.size(); i += 2) kept.push_back(list[i]);
    list = std::move(kept);
  }
  if (reverse) std::reverse(list.begin(), list.end());
  if (list.empty()) return std::unexpected(PrintError::no_pages());
  return list;
}

}  // namespace tavrel::print::range
