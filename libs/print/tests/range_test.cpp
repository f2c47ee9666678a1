// Page-range texts, labels, listed pages, odd/even and reverse.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "print/range.h"

namespace tavrel::print::range {
namespace {

using Pages = std::vector<std::size_t>;

// One row: the arguments of a single call and its outcome. Pages in want are zero-based indexes in
// print order, so page 1 of the text is index 0.
struct Case {
  std::optional<std::string> text;
  PageSubset subset = PageSubset::All;
  bool reverse = false;
  Pages want;
  std::string error;  // empty: success
};

// Runs each row against the same count and labels. The vectors are compared whole, so order and
// repeats count. A failed ASSERT leaves only this helper and skips the rows after it.
void check(std::size_t count, const std::vector<std::string>& labels, const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.value_or("(absent)"));
    const auto got = select_pages(count, c.text, labels, c.subset, c.reverse);
    if (c.error.empty()) {
      ASSERT_TRUE(got) << got.error().display();
      EXPECT_EQ(*got, c.want);
    } else {
      ASSERT_FALSE(got);
      EXPECT_EQ(got.error().display(), c.error);
    }
  }
}

TEST(SelectPages, TenPagesWithoutLabels) {
  const Pages all = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  // A falling range counts down, a repeated page stays repeated, and empty pieces are skipped. Odd
  // and Even go by position in the selection, not by page number: "2-7" selects indexes 1 to 6,
  // Odd keeps the first, third and fifth (1, 3, 5), and reversing comes last, giving 5, 3, 1. That
  // is why "4" with Even selects nothing.
  check(10, {},
        {
            {std::nullopt, PageSubset::All, false, all, ""},
            {"", PageSubset::All, false, all, ""},
            {"   ", PageSubset::All, false, all, ""},
            {"1-3, 6, 9-", PageSubset::All, false, {0, 1, 2, 5, 8, 9}, ""},
            {"-3", PageSubset::All, false, {0, 1, 2}, ""},
            {"-", PageSubset::All, false, all, ""},
            {"5-3", PageSubset::All, false, {4, 3, 2}, ""},
            {"1,,3;", PageSubset::All, false, {0, 2}, ""},
            {"+2", PageSubset::All, false, {1}, ""},
            {"2, 2", PageSubset::All, false, {1, 1}, ""},
            {"0", PageSubset::All, false, {}, "page 0 is out of range (1\u201310)"},
            {"12-", PageSubset::All, false, {}, "page 12 is out of range (1\u201310)"},
            {"abc", PageSubset::All, false, {}, "\"abc\" is not a page number or label"},
            {"1-2-3", PageSubset::All, false, {}, "\"2-3\" is not a page number or label"},
            {"-2-", PageSubset::All, false, {}, "\"2-\" is not a page number or label"},
            {"1 2", PageSubset::All, false, {}, "\"1 2\" is not a page number or label"},
            {"99999999999999999999",
             PageSubset::All,
             false,
             {},
             "\"99999999999999999999\" is not a page number or label"},
            {"1-5", PageSubset::Even, false, {1, 3}, ""},
            {"2-7", PageSubset::Odd, true, {5, 3, 1}, ""},
            {"1-3", PageSubset::All, true, {2, 1, 0}, ""},
            {"4", PageSubset::Even, false, {}, "there are no pages to print"},
        });
}

TEST(SelectPages, LabelsWinAndDashedLabelsMakeRanges) {
  // Index 4 carries the label "1", so the text "1" gives index 4 and not the first page. "A-1" is
  // matched whole before its dash can split it into a range.
  check(6, {"i", "ii", "A-1", "A-2", "1", "2"},
        {
            {"ii", PageSubset::All, false, {1}, ""},
            {"A-1", PageSubset::All, false, {2}, ""},
            {"A-1-A-2", PageSubset::All, false, {2, 3}, ""},
            {"ii-A-2", PageSubset::All, false, {1, 2, 3}, ""},
            {"1", PageSubset::All, false, {4}, ""},
            {"A-2-", PageSubset::All, false, {3, 4, 5}, ""},
            {"i-ii", PageSubset::All, false, {0, 1}, ""},
        });
}

TEST(SelectListed, EveryIndexBelowTheCount) {
  // Reversing turns the given order around: 3, 1 becomes 1, 3.
  EXPECT_EQ(*select_listed(10, Pages{3, 1}, PageSubset::All, true), (Pages{1, 3}));
  const auto bad = select_listed(10, Pages{2, 10, 11}, PageSubset::All, false);
  ASSERT_FALSE(bad);
  // Input is zero-based but the message is one-based: index 10 is the first bad one and is
  // reported as page 11.
  EXPECT_EQ(bad.error().display(), "page 11 is out of range (1\u201310)");
  const auto none = select_listed(10, Pages{}, PageSubset::All, false);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().kind(), PrintError::Kind::NoPages);
}

}  // namespace
}  // namespace tavrel::print::range
