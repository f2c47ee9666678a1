/*
 * Checks page labels from single numbers up to whole documents: formatting a number in a style,
 * numbering a span of pages, reading the /PageLabels number tree within its limits, writing ranges
 * back, and moving them when pages come or go. Results are viewed in two ways. tree shows the
 * exact syntax stored in the catalog, while labels_of reads the ranges back and works out what
 * each page shows. Refused calls are compared by their full error text, and number_pages must also
 * leave the document's snapshot unchanged. Page indexes are 0-based throughout, while the numbers
 * shown normally start at 1.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "organize/labels.h"
#include "organize/pages.h"
#include "organize_fixture.h"

namespace tavrel::organize::labels {
namespace {

using testing::Doc;
using testing::syntax;

// The label of every page, from the ranges as read.
std::vector<std::string> labels_of(const cos::Document& doc) {
  const std::vector<LabelRange> ranges = checked_ranges(doc).value();
  std::vector<std::string> out;
  const std::size_t count = page_count(doc).value();
  for (std::size_t page = 0; page < count; ++page) {
    const LabelRange* range = nullptr;
    // There is no break, so the last match wins, which relies on checked_ranges returning ranges
    // in ascending order. With ranges at 0 and 4, page 5 matches both and takes the one at 4.
    for (const LabelRange& r : ranges)
      if (r.first_page <= page) range = &r;
    // A page before the first range has no range and shows its 1-based position.
    out.push_back(range ? range->prefix + range->style.format(range->number(page).value()) : std::to_string(page + 1));
  }
  return out;
}

// The catalog's /PageLabels tree as syntax.
std::string tree(const Doc& d) {
  // Object 2 is the catalog in these documents. The value is resolved before printing, so a direct
  // tree and a referenced one look the same.
  const cos::Object* value = d.doc.get(2)->dict_of()->get("PageLabels");
  if (value == nullptr) return "(none)";
  return syntax(d.doc.resolve(*value).get());
}

std::vector<std::string> split(const std::string& text) {
  std::vector<std::string> out;
  std::size_t from = 0;
  // Each single space ends a piece, and the text after the last space is added below, so labels
  // used with this helper must not contain spaces.
  for (std::size_t at; (at = text.find(' ', from)) != std::string::npos; from = at + 1)
    out.push_back(text.substr(from, at - from));
  out.push_back(text.substr(from));
  return out;
}

Doc with_labels(int pages, const std::string& nums) {
  // Only the catalog is replaced; the page tree stays at object 1, which the new catalog must
  // therefore name.
  Doc d = Doc::flat(pages);
  d.obj(2, "<< /Type /Catalog /Pages 1 0 R /PageLabels << /Nums [" + nums + "] >> >>");
  return d;
}

TEST(Format, Styles) {
  struct Case {
    LabelStyle style;
    std::uint32_t n;
    const char* text;
  };
  // Letters repeat instead of counting on as in a spreadsheet: 53 is two full rounds of 26 plus 1,
  // so A is written three times. Zero is empty in Roman but "a" in letters. 1025000 would need
  // 1025 m's, and 26625 would need 1025 letters, each one over the limit.
  const Case cases[] = {
      {LabelStyle::Decimal, 0, "0"},
      {LabelStyle::Decimal, 4294967295u, "4294967295"},
      {LabelStyle::UpperRoman, 4, "IV"},
      {LabelStyle::LowerRoman, 1994, "mcmxciv"},
      {LabelStyle::LowerRoman, 0, ""},
      {LabelStyle::LowerAlpha, 26, "z"},
      {LabelStyle::LowerAlpha, 27, "aa"},
      {LabelStyle::LowerAlpha, 52, "zz"},
      {LabelStyle::UpperAlpha, 53, "AAA"},
      {LabelStyle::LowerAlpha, 0, "a"},
      {LabelStyle::None, 7, ""},
      // Longer than 1024 bytes: the decimal digits instead.
      {LabelStyle::LowerRoman, 1025000, "1025000"},
      {LabelStyle::LowerAlpha, 26 * 1024 + 1, "26625"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.style.format(c.n), c.text) << c.n;
  // 26 * 1024 is the largest number that fits, with z written 1024 times.
  EXPECT_EQ(LabelStyle(LabelStyle::LowerAlpha).format_checked(26 * 1024, 1024).value().size(), 1024u);
  // format_checked reports an error where format falls back to digits. The second argument is the
  // limit, here 2 against the three digits of 100; the message names 1024 all the same.
  EXPECT_EQ(LabelStyle(LabelStyle::Decimal).format_checked(100, 2).error().display(),
            "Page labels could not be processed: a label exceeds 1024 UTF-8 bytes");
}

TEST(NumberPages, PartOfTheDocument) {
  Doc d = Doc::flat(10);
  ASSERT_TRUE(number_pages(d.doc, 2, 4, LabelStyle::LowerRoman, "", 1));
  // Once a tree exists, the pages before the span need a range of their own at 0. The pages after
  // it keep their old numbers: page index 5 showed 6, hence /St 6. A start of 1 is left out.
  EXPECT_EQ(tree(d), "<</Nums [0 <</S /D>> 2 <</S /r>> 5 <</S /D/St 6>>]>>");
  EXPECT_EQ(labels_of(d.doc), split("1 2 i ii iii 6 7 8 9 10"));

  // Plain numbers everywhere need no tree.
  ASSERT_TRUE(number_pages(d.doc, 0, 9, LabelStyle::Decimal, "", 1));
  EXPECT_EQ(tree(d), "(none)");

  // A span that reaches the last page needs no continuation; start 0 counts as 1.
  ASSERT_TRUE(number_pages(d.doc, 7, 9, LabelStyle::UpperAlpha, "", 0));
  EXPECT_EQ(tree(d), "<</Nums [0 <</S /D>> 7 <</S /A>>]>>");
}

TEST(NumberPages, OtherRangesKeepTheirLabels) {
  Doc d = with_labels(10, "0 << /S /r >> 4 << /S /D >>");
  ASSERT_TRUE(number_pages(d.doc, 6, 7, LabelStyle::UpperAlpha, "A-", 1));
  // The range at 4 is cut in two. Its second part starts at page 8 with 1 + (8 - 4) = 5, so pages
  // 8 and 9 read as they did before.
  EXPECT_EQ(tree(d), "<</Nums [0 <</S /r>> 4 <</S /D>> 6 <</S /A/P (A-)>> 8 <</S /D/St 5>>]>>");
  EXPECT_EQ(labels_of(d.doc), split("i ii iii iv 1 2 A-A A-B 5 6"));
  // Numbering the same pages as they were merges the ranges back.
  ASSERT_TRUE(number_pages(d.doc, 6, 7, LabelStyle::Decimal, "", 3));
  EXPECT_EQ(tree(d), "<</Nums [0 <</S /r>> 4 <</S /D>>]>>");
}

TEST(NumberPages, Refusals) {
  struct Case {
    std::size_t first, last;
    LabelStyle style;
    std::string prefix;
    std::uint32_t start;
    const char* error;
  };
  // The last page index is inclusive, so 10 is one too far in a ten-page document, and a first
  // page after the last is refused by naming the first. With a 1023-byte prefix, pages 0 to 9 fail
  // on the label 10, whose two digits make 1025 bytes. Starting at 4294967295, the second page
  // would need a number beyond 32 bits. Too many letters is an error here, not a fallback to
  // digits.
  const Case cases[] = {
      {0, 10, LabelStyle::Decimal, "", 1, "page 10 does not exist"},
      {4, 3, LabelStyle::Decimal, "", 1, "page 4 does not exist"},
      {0, 0, LabelStyle::Decimal, std::string(1025, 'p'), 1,
       "Page labels could not be processed: a prefix exceeds 1024 UTF-8 bytes"},
      // Every styled number has at least one character.
      {0, 0, LabelStyle::Decimal, std::string(1024, 'p'), 1,
       "Page labels could not be processed: a label exceeds 1024 UTF-8 bytes"},
      {0, 9, LabelStyle::Decimal, std::string(1023, 'p'), 1,
       "Page labels could not be processed: a label exceeds 1024 UTF-8 bytes"},
      {0, 1, LabelStyle::Decimal, "", 4294967295u, "Page labels could not be processed: a page number overflows"},
      {0, 0, LabelStyle::LowerAlpha, "", 26 * 1024 + 1,
       "Page labels could not be processed: a label exceeds 1024 UTF-8 bytes"},
  };
  for (const Case& c : cases) {
    Doc d = Doc::flat(10);
    // A refusal must leave no partial change, so checks have to be finished before the first
    // write.
    const std::string before = testing::snapshot(d.doc);
    const auto failed = number_pages(d.doc, c.first, c.last, c.style, c.prefix, c.start);
    ASSERT_FALSE(failed) << c.error;
    EXPECT_EQ(failed.error().display(), c.error);
    EXPECT_EQ(testing::snapshot(d.doc), before) << c.error;
  }
  // A 1023-byte prefix takes the numbers up to 9; 1024 bytes take the
  // prefix alone.
  Doc d = Doc::flat(10);
  ASSERT_TRUE(number_pages(d.doc, 0, 8, LabelStyle::Decimal, std::string(1023, 'p'), 1));
  ASSERT_TRUE(number_pages(d.doc, 9, 9, LabelStyle::None, std::string(1024, 'q'), 1));
  EXPECT_EQ(labels_of(d.doc)[8], std::string(1023, 'p') + "9");
  EXPECT_EQ(labels_of(d.doc)[9], std::string(1024, 'q'));
}

TEST(CheckSpans, RomanNumeralsAreMeasuredWithoutBuildingThem) {
  // 1 to 10: the longest is viii; 1 to 5000: mmmmdccclxxxviii (4 + 12).
  struct Case {
    std::size_t prefix;
    std::uint64_t pages;
    bool fits;
  };
  // The longest label is not the last one: 8 is longer than 10, and 4888 is longer than 5000. Four
  // bytes for viii fit after a prefix of 1020 but not 1021; sixteen for 4888 fit after 1008 but
  // not 1009.
  const Case cases[] = {{1020, 10, true}, {1021, 10, false}, {1008, 5000, true}, {1009, 5000, false}};
  for (const Case& c : cases) {
    const LabelRange range{0, LabelStyle::LowerRoman, std::string(c.prefix, 'p'), 1};
    EXPECT_EQ(check_spans({&range, 1}, c.pages).has_value(), c.fits) << c.prefix << " " << c.pages;
  }
  // Ranges past the last page, unstyled ranges and a document without pages
  // are not measured.
  const LabelRange late{20, LabelStyle::Decimal, std::string(1024, 'p'), 1};
  const LabelRange plain{0, LabelStyle::None, std::string(1024, 'p'), 1};
  EXPECT_TRUE(check_spans({&late, 1}, 10));
  EXPECT_TRUE(check_spans({&plain, 1}, 10));
  EXPECT_TRUE(check_spans({&late, 1}, 0));
}

TEST(Reading, ValuesAndLimits) {
  struct Case {
    const char* nums;
    // A range without a style has an empty name, which leaves two colons together; an empty prefix
    // is left out along with its colon.
    const char* ranges;  // "first:style:prefix:start" each, or the error
  };
  // A /St that is zero, negative or fractional reads as 1, while 3.0 counts as the integer 3. Keys
  // must be whole and not negative: 2.0 is kept, but 2.5, -1 and /x are skipped, as is a pair
  // whose value is no dictionary. The unknown style /Q becomes no style, and its prefix is still
  // read through object 9. A first number above 32 bits is an error for a styled range but is
  // capped at 4294967295 for an unstyled one.
  const Case cases[] = {
      {"0 << /St 0 >> 1 << /S /D /St -4 >> 2 << /S /r /St 2.5 >> 3 << /S /A /St 3.0 >>", "0::1 1:D:1 2:r:1 3:A:3"},
      {"4 << /S /a >> 4 << /S /R /P (x) >> 1 7 6", "4:R:x:1"},  // the later pair wins; an odd key is ignored
      {"2.0 << /S /D >> 2.5 << /S /r >> -1 << /S /r >> /x << >> 3 7 5 << /S /Q /P 9 0 R >>", "2:D:1 5::y:1"},
      {"0 << /S /D /St 4294967296 >>",
       "Page labels could not be processed: a first number exceeds the supported integer range"},
      {"0 << /St 99999999999 >>", "0::4294967295"},
      {"0 << /P 10 0 R >>",
       "Page labels could not be processed: a number tree reference is cyclic or too deeply nested"},
  };
  for (const Case& c : cases) {
    Doc d = with_labels(3, c.nums);
    // Object 10 refers to itself, which gives the last case its cycle.
    d.obj(9, "(y)").obj(10, "10 0 R");
    const auto read = checked_ranges(d.doc);
    std::string shown;
    if (!read) shown = read.error().display();
    // On failure value_or yields an empty list, so shown holds either the error or the ranges,
    // never both.
    for (const LabelRange& r : read.value_or(std::vector<LabelRange>{})) {
      shown += (shown.empty() ? "" : " ") + std::to_string(r.first_page) + ":" + std::string(r.style.name()) + ":" +
               (r.prefix.empty() ? "" : r.prefix + ":") + std::to_string(r.start);
    }
    EXPECT_EQ(shown, c.ranges) << c.nums;
  }
}

TEST(Reading, HostileTrees) {
  struct Case {
    std::string tree;  // the /PageLabels value; objects 20 onwards as needed
    const char* error;
  };
  // Sharing a node is refused even without a loop, as in the first case, where 20 is listed twice.
  // A prefix of 1025 bytes passes the raw limit and fails only after decoding, so the two limits
  // are tested apart. Objects 30 and 31 refer to each other.
  const Case cases[] = {
      {"<< /Kids [20 0 R 20 0 R] >>",
       "Page labels could not be processed: the number tree repeats a node or contains a cycle"},
      {"20 0 R",
       "Page labels could not be processed: the number tree repeats a node or contains a cycle"},  // 20 names itself as
                                                                                                   // a kid
      {"<< /Nums [0 << /P (" + std::string(2051, 'x') + ") >>] >>",
       "Page labels could not be processed: a raw prefix exceeds 2050 bytes"},
      {"<< /Nums [0 << /P (" + std::string(1025, 'x') + ") >>] >>",
       "Page labels could not be processed: a decoded prefix exceeds 1024 UTF-8 bytes"},
      {"<< /Nums 30 0 R >>",
       "Page labels could not be processed: a number tree reference is cyclic or too deeply nested"},
  };
  for (const Case& c : cases) {
    Doc d = Doc::flat(1);
    d.obj(2, "<< /Type /Catalog /Pages 1 0 R /PageLabels " + c.tree + " >>")
        .obj(20, "<< /Kids [20 0 R] >>")
        .obj(30, "31 0 R")
        .obj(31, "30 0 R");
    const auto read = checked_ranges(d.doc);
    ASSERT_FALSE(read) << c.error;
    EXPECT_EQ(read.error().display(), c.error);
    // number_pages has to read the existing ranges first, so it passes on the same error instead
    // of replacing a tree it could not read.
    EXPECT_EQ(number_pages(d.doc, 0, 0, LabelStyle::LowerRoman, "", 1).error().display(), c.error);
  }

  // 33 levels (depth 0 to 32) are read; a node at depth 33 is refused.
  for (int levels : {33, 34}) {
    Doc d = Doc::flat(1);
    // Builds a chain in which object 40 + depth has the next one as its only kid and the last
    // holds the entries. With 34 levels the leaf is object 73 at depth 33.
    for (int depth = 0; depth < levels; ++depth) {
      const std::string below =
          depth + 1 < levels ? "/Kids [" + std::to_string(41 + depth) + " 0 R]" : "/Nums [0 << /S /r >>]";
      d.obj(40 + depth, "<< " + below + " >>");
    }
    d.obj(2, "<< /Type /Catalog /Pages 1 0 R /PageLabels 40 0 R >>");
    const auto read = checked_ranges(d.doc);
    if (levels == 33)
      EXPECT_EQ(read.value().size(), 1u);
    else
      EXPECT_EQ(read.error().display(), "Page labels could not be processed: the number tree is too deep");
  }

  // The budget: 200,000 entries and nodes.
  Doc wide = Doc::flat(1);
  std::string nums;
  // The value 7 is no dictionary, so these pairs yield no ranges, yet they still use up the
  // budget. Together with the node that holds them they make 200,001.
  for (int i = 0; i < 200'000; ++i) nums += std::to_string(i) + " 7 ";
  wide.obj(2, "<< /Type /Catalog /Pages 1 0 R /PageLabels << /Nums [" + nums + "] >> >>");
  EXPECT_EQ(checked_ranges(wide.doc).error().display(),
            "Page labels could not be processed: the number tree has too many entries");
}

TEST(SetRanges, ChecksAndWritesOneNode) {
  Doc d = Doc::flat(3);
  // A first number of 0 is refused here, although number_pages takes it as 1. The last start page
  // is 2 to the power of 63, one more than a signed 64-bit integer can hold.
  const std::vector<LabelRange> bad[] = {
      {{0, LabelStyle::Decimal, "", 0}},
      {{0, LabelStyle::Decimal, "", 1}, {0, LabelStyle::LowerRoman, "", 1}},
      {{9223372036854775808u, LabelStyle::Decimal, "", 1}},
  };
  const char* errors[] = {
      "Page labels could not be processed: range starts and first numbers must be valid positive PDF integers",
      "Page labels could not be processed: range start pages must be unique",
      "Page labels could not be processed: range starts and first numbers must be valid positive PDF integers"};
  for (std::size_t i = 0; i < std::size(bad); ++i)
    EXPECT_EQ(set_page_label_ranges(d.doc, bad[i]).error().display(), errors[i]);
  // These ranges are all equal, so their start pages repeat too; getting the count error shows
  // that the size is checked before uniqueness.
  EXPECT_EQ(set_page_label_ranges(d.doc, std::vector<LabelRange>(kMaxRanges + 1)).error().display(),
            "Page labels could not be processed: the number tree has too many entries");
  EXPECT_EQ(tree(d), "(none)");
  // The input is out of order on purpose, and the tree is written sorted by page. The accented
  // prefix becomes UTF-16 with a byte order mark while plain ASCII stays literal, and a start of 7
  // is kept even without a style.
  ASSERT_TRUE(set_page_label_ranges(d.doc, {{2, LabelStyle::None, "Cover", 7}, {0, LabelStyle::UpperRoman, "É", 1}}));
  EXPECT_EQ(tree(d), "<</Nums [0 <</S /R/P <FEFF00C9>>> 2 <</P (Cover)/St 7>>]>>");
}

// Inserting and removing pages: keys move with their pages; a range whose
// first page goes starts at its next page with that page's number; a range
// left without pages goes; inserted pages continue the range before them.
TEST(ShiftLabels, Table) {
  // Ten pages: i ii iii iv 1 2 3 A B C.
  const std::string nums = "0 << /S /r >> 4 << /S /D >> 7 << /S /A >>";
  struct Case {
    const char* what;
    // Entry i gives the old index of new page i, or nullopt for an inserted page. An old index
    // that does not appear was deleted.
    std::vector<std::optional<std::size_t>> origins;
    const char* labels;
    const char* tree;
  };
  using O = std::optional<std::size_t>;
  const O n = std::nullopt;
  // Take the range whose first page is deleted: old page 4 is gone, so new page 4 is old page 5,
  // which showed 2. The range therefore stays at key 4 with /St 2, and the letters move from 7 to
  // 6. With a blank page at a range start, the blank takes v from the Roman range before it, and
  // the decimal range moves to 5 and still begins at 1.
  const Case cases[] = {
      {"front matter deleted", {4, 5, 6, 7, 8, 9}, "1 2 3 A B C", "<</Nums [0 <</S /D>> 3 <</S /A>>]>>"},
      {"a range's first page deleted",
       {0, 1, 2, 3, 5, 6, 7, 8, 9},
       "i ii iii iv 2 3 A B C",
       "<</Nums [0 <</S /r>> 4 <</S /D/St 2>> 6 <</S /A>>]>>"},
      {"a whole range deleted", {0, 1, 2, 3, 7, 8, 9}, "i ii iii iv A B C", "<</Nums [0 <</S /r>> 4 <</S /A>>]>>"},
      {"a page inside a range deleted",
       {0, 1, 2, 3, 4, 6, 7, 8, 9},
       "i ii iii iv 1 2 A B C",
       "<</Nums [0 <</S /r>> 4 <</S /D>> 6 <</S /A>>]>>"},
      {"a blank page at 0",
       {n, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9},
       "i ii iii iv v 1 2 3 A B C",
       "<</Nums [0 <</S /r>> 5 <</S /D>> 8 <</S /A>>]>>"},
      {"a blank page inside a range",
       {0, 1, 2, 3, 4, 5, n, 6, 7, 8, 9},
       "i ii iii iv 1 2 3 4 A B C",
       "<</Nums [0 <</S /r>> 4 <</S /D>> 8 <</S /A>>]>>"},
      {"a blank page at a range start",
       {0, 1, 2, 3, n, 4, 5, 6, 7, 8, 9},
       "i ii iii iv v 1 2 3 A B C",
       "<</Nums [0 <</S /r>> 5 <</S /D>> 8 <</S /A>>]>>"},
      {"a blank page at the end",
       {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, n},
       "i ii iii iv 1 2 3 A B C D",
       "<</Nums [0 <</S /r>> 4 <</S /D>> 7 <</S /A>>]>>"},
  };
  for (const Case& c : cases) {
    // The page count is already the new one while the tree still has the old keys, which is the
    // state shift_labels expects.
    Doc d = with_labels(static_cast<int>(c.origins.size()), nums);
    ASSERT_TRUE(shift_labels(d.doc, c.origins)) << c.what;
    EXPECT_EQ(labels_of(d.doc), split(c.labels)) << c.what;
    EXPECT_EQ(tree(d), c.tree) << c.what;
  }
  // The first range starting at a page other than 0, and no labels at all.
  Doc late = with_labels(4, "2 << /S /r >>");
  // Old page 2 becomes page 3 and its range moves with it. The blank page at 0 has no range before
  // it, so it gets a plain number.
  ASSERT_TRUE(shift_labels(late.doc, std::vector<O>{n, 0, 1, 2}));
  EXPECT_EQ(labels_of(late.doc), split("1 2 3 i"));
  Doc plain = Doc::flat(3);
  const std::string before = testing::snapshot(plain.doc);
  // Without a tree nothing may be written, not even ranges that would give the same plain numbers.
  ASSERT_TRUE(shift_labels(plain.doc, std::vector<O>{0, n, 1}));
  EXPECT_EQ(testing::snapshot(plain.doc), before);
  // A key that only continues the range before it is no key of its own.
  Doc folded = with_labels(3, "0 << /S /D >> 2 << /S /D /St 3 >>");
  // Old page 1 is deleted. Had the key at 2 been kept, its page would move to index 1 and still
  // show 3; since it is folded into the first range, the pages simply read 1 and 2.
  ASSERT_TRUE(shift_labels(folded.doc, std::vector<O>{0, 2}));
  EXPECT_EQ(tree(folded), "(none)");
}

TEST(ShiftLabels, InsertingABlankPage) {
  Doc d = with_labels(10, "0 << /S /r >> 4 << /S /D >>");
  // The blank page goes into the Roman range, which grows to five pages and pushes the decimal
  // range from 4 to 5.
  ASSERT_TRUE(insert_blank_page(d.doc, 2, 100, 100));
  EXPECT_EQ(labels_of(d.doc), split("i ii iii iv v 1 2 3 4 5 6"));
  // Index 99 is far beyond the eleven pages. The call still succeeds, and the added page continues
  // the last range with 7.
  ASSERT_TRUE(insert_blank_page(d.doc, 99, 100, 100));
  EXPECT_EQ(labels_of(d.doc), split("i ii iii iv v 1 2 3 4 5 6 7"));
  // A tree that cannot be read is left as it is; the page goes in.
  Doc broken = Doc::flat(2);
  // Object 20 lists itself as a kid, so reading the ranges fails with the cycle error.
  broken.obj(2, "<< /Type /Catalog /Pages 1 0 R /PageLabels 20 0 R >>").obj(20, "<< /Kids [20 0 R] >>");
  ASSERT_TRUE(insert_blank_page(broken.doc, 0, 100, 100));
  EXPECT_EQ(syntax(broken.doc.get(2)->dict_of()->get("PageLabels")), "20 0 R");
  EXPECT_EQ(page_count(broken.doc).value(), 3u);
}

}  // namespace
}  // namespace tavrel::organize::labels
