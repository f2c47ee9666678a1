// Page labels: the page numbers a viewer shows instead of the page
// positions (roman front matter, a lettered appendix). They are kept in the
// catalog's /PageLabels number tree, whose keys are 0-based page indices and
// whose values say the style (/S), the prefix (/P) and the first number
// (/St) of the range that starts there.
//
// The tree is read defensively (a budget of entries, a depth limit and
// reference chains of bounded length), every limit of the labels is checked
// before anything changes, and the tree is written back as one flat node.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "cos/document.h"
#include "organize/error.h"

namespace tavrel::organize::labels {

// The longest prefix, and the longest label, in UTF-8 bytes.
inline constexpr std::size_t kMaxLabelBytes = 1024;
// The most ranges a written tree holds.
inline constexpr std::size_t kMaxRanges = 199'999;
// What every refusal of page-label processing begins with.
inline constexpr std::string_view kRefusal = "Page labels could not be processed: ";

// A numbering style.
class LabelStyle {
 public:
  // In this order (the order of the style codes 0 to 5).
  enum Value : std::uint8_t { Decimal, UpperRoman, LowerRoman, UpperAlpha, LowerAlpha, None };

  constexpr LabelStyle(Value value = Decimal) : value_(value) {}
  constexpr operator Value() const { return value_; }

  // The style of an /S name (D, R, r, A or a); None for anything else.
  static LabelStyle from_name(std::string_view name);
  // The /S name; empty for None.
  std::string_view name() const;

  // The numeric part of the label of number `n`, or Invalid "a label
  // exceeds 1024 UTF-8 bytes" when it would be longer than `limit` bytes.
  OrganizeResult<std::string> format_checked(std::uint32_t n, std::size_t limit) const;
  // format_checked with the limit 1024; the decimal digits when that fails.
  std::string format(std::uint32_t n) const;

 private:
  Value value_;
};

// One range of the tree.
struct LabelRange {
  std::uint64_t first_page = 0;
  LabelStyle style;
  std::string prefix;
  // The number of the range's first page.
  std::uint32_t start = 1;

  // The number of a page of the range (for None, `start`): Invalid "a page
  // number is too large" or "a page number overflows" when there is none.
  OrganizeResult<std::uint32_t> number(std::uint64_t page) const;

  friend bool operator==(const LabelRange&, const LabelRange&) = default;
};

// Labels the pages `first` to `last` (0-based, inclusive) with the style,
// prefix and first number (0 counts as 1); every other page keeps its label.
OrganizeResult<> number_pages(cos::Document& doc, std::size_t first, std::size_t last, LabelStyle style,
                              std::string_view prefix, std::uint32_t start);

// The document's ranges sorted by first page, the last read of each first
// page kept; none without a /PageLabels entry. Fails when the tree breaks a
// limit.
OrganizeResult<std::vector<LabelRange>> checked_ranges(const cos::Document& doc);

// Reads one node of the number tree into `ranges`, taking its entries from
// the shared `budget` and recording each node reference in `visited`.
OrganizeResult<> read_label_node(const cos::Document& doc, const cos::Object& node, unsigned depth, std::size_t& budget,
                                 std::unordered_set<cos::ObjRef>& visited, std::vector<LabelRange>& ranges);

// Checks that every label of the pages the (sorted) ranges cover fits the
// limits, without building the labels.
OrganizeResult<> check_spans(std::span<const LabelRange> ranges, std::uint64_t page_count);

// Makes the ranges the document's page labels, one flat node; an empty list
// removes /PageLabels.
OrganizeResult<> set_page_label_ranges(cos::Document& doc, std::vector<LabelRange> ranges);

// Carries the labels along after pages were inserted or removed: `origins`
// gives, for each page of the new order, the 0-based index it had before
// the change, or none for a page that was inserted. Keys move with their
// pages; a range whose first page went starts at its next remaining page
// with that page's number; a range left without pages goes; inserted pages
// continue the range before them (at the front: the first range, which then
// starts at page 0). The result is merged and written as number_pages
// writes; a label tree that cannot be read is left as it is.
OrganizeResult<> shift_labels(cos::Document& doc, std::span<const std::optional<std::size_t>> origins);
// shift_labels after `count` pages were inserted at position `at` (at most
// `old_count`) among `old_count` pages.
OrganizeResult<> shift_labels_inserted(cos::Document& doc, std::size_t old_count, std::size_t at, std::size_t count);

}  // namespace tavrel::organize::labels
