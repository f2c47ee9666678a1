// Page labels of the overview: styles, prefixes, ranges, and the bounds that
// keep a hostile number tree from costing time, memory or wrong labels.
#include <gtest/gtest.h>

#include "inspect_files.h"

namespace tavrel::inspect {
namespace {

using testing::Reader;
using Objects = std::map<std::uint32_t, std::string>;

struct Labelled {
  std::vector<std::string> labels;
  std::vector<std::string> warnings;
};

// The labels of a document of `pages` pages whose catalog has the given
// /PageLabels value, with further objects from 100 on.
Labelled labels(const std::string& page_labels, std::size_t pages, Reader reader, const Objects& extra = {}) {
  std::map<std::uint32_t, std::string> kids;
  for (std::uint32_t n = 0; n < pages; ++n) kids[3 + n] = "";
  Objects objects = testing::document_objects(kids, page_labels.empty() ? "" : "/PageLabels " + page_labels);
  for (const auto& [num, body] : extra) objects[num] = body;
  auto view = testing::open_view(testing::pdf_file(objects), reader);
  Labelled out;
  if (!view) return out;
  const DocInfo info = testing::walk(*view);
  for (const PageInfo& p : info.pages) out.labels.push_back(p.label);
  out.warnings = info.warnings;
  return out;
}

std::string skipped(std::string_view why) {
  return "Page labels were skipped: " + std::string(why) + "; using physical page numbers.";
}

class PageLabels : public ::testing::TestWithParam<Reader> {};

TEST_P(PageLabels, StylesPrefixesAndRanges) {
  const std::string prefix1024(1024, 'p');
  const struct {
    std::string tree;
    std::size_t pages;
    std::vector<std::string> labels;
    std::vector<std::string> warnings;
  } cases[] = {
      {"", 3, {"1", "2", "3"}, {}},
      {"<< /Nums [0 << /S /r >>] >>", 4, {"i", "ii", "iii", "iv"}, {}},
      {"<< /Nums [0 << /S /R /St 0 >>] >>", 2, {"I", "II"}, {}},
      {"<< /Nums [0 << /S /D /St -5 >>] >>", 2, {"1", "2"}, {}},
      {"<< /Nums [0 << /S /r >> 4 << /S /D /P (A-) >>] >>", 6, {"i", "ii", "iii", "iv", "A-1", "A-2"}, {}},
      {"<< /Nums [0 << /S /a >> 1 << /S /a /St 26 >>] >>", 4, {"a", "z", "aa", "bb"}, {}},
      {"<< /Nums [0 << /S /A >> 1 << /S /A /St 26 >>] >>", 4, {"A", "Z", "AA", "BB"}, {}},
      {"<< /Nums [1 << /P (Cover) >>] >>", 3, {"1", "Cover", "Cover"}, {}},
      // A prefix is shown as stored: blanks, tabs and NULs are part of it.
      {"<< /Nums [0 << /S /D /P (App ) >>] >>", 2, {"App 1", "App 2"}, {}},
      {"<< /Nums [0 << /S /r /P (x\\t) >> 1 << /S /D /P <4100> >>] >>",
       2,
       {"x\ti", std::string("A\0"
                            "1",
                            3)},
       {}},
      {"<< /Nums [0 << /S /d /P (x) >> 1 << /S /Dx >> 2 << /S /D /St 7 /P <FEFF00E9> >>] >>",
       3,
       {"x", "2", "\u00e97"},
       {}},
      // Ranges that do not start on the first page leave it alone; entries
      // of the wrong kind are skipped.
      {"<< /Nums [2 << /S /D >> -1 << /S /r >> 1 (x) 1.0 << /S /r >> 3] >>", 3, {"1", "2", "1"}, {}},
      {"<< /Nums [0 << /S /D /P (" + prefix1024 + ") >> 2 << /S /D /P (" + prefix1024 + ") >>] >>",
       3,
       {"1", "2", "3"},
       {"Page labels: labels from page 1 exceed 1024 UTF-8 bytes; those pages show their physical page numbers.",
        "Page labels: labels from page 3 exceed 1024 UTF-8 bytes; those pages show their physical page numbers."}},
      {"<< /Nums [0 << /S /r >> 3 << /S /D >> 3 << /S /a >>] >>",
       5,
       {"i", "ii", "iii", "a", "b"},
       {"Page labels: a range starts on page 4 twice; the later one is used."}},
      // Kids are read last first, so of equal starts the first kid's wins.
      {"<< /Kids [100 0 R 101 0 R] >>",
       2,
       {"i", "ii"},
       {"Page labels: a range starts on page 1 twice; the later one is used."}},
      {"999 0 R", 2, {"1", "2"}, {skipped("a number tree reference is missing or cyclic")}},
      {"<< /Nums [0 << /S /r >>] /Kids [100 0 R 102 0 R] >>",
       2,
       {"1", "2"},
       {skipped("the number tree repeats a node or contains a cycle")}},
      {"<< /Nums [0 << /S /r /P (" + std::string(2051, 'p') + ") >>] >>",
       1,
       {"1"},
       {skipped("a raw prefix exceeds 2050 bytes")}},
      {"<< /Nums [0 << /S /r /P (" + std::string(1025, 'p') + ") >>] >>",
       1,
       {"1"},
       {skipped("a decoded prefix exceeds 1024 UTF-8 bytes")}},
      {"<< /Nums [0 << /S /D /St 9223372036854775807 >>] >>", 1, {"9223372036854775807"}, {}},
      {"<< /Nums [0 << /S /a /St 26625 >>] >>",
       1,
       {"1"},
       {"Page labels: labels from page 1 exceed 1024 UTF-8 bytes; those pages show their physical page numbers."}},
  };
  const Objects extra = {
      {100, "<< /Nums [0 << /S /r >>] >>"},
      {101, "<< /Nums [0 << /S /D >>] >>"},
      {102, "<< /Kids [1 0 R 103 0 R] >>"},
      {103, "<< /Kids [102 0 R] >>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tree.substr(0, 80));
    const Labelled got = labels(c.tree, c.pages, GetParam(), extra);
    EXPECT_EQ(got.labels, c.labels);
    EXPECT_EQ(got.warnings, c.warnings);
  }
}

TEST_P(PageLabels, ACycleChangesNoLabelAtAll) {
  // The root's own ranges would label the pages, but a kid leads back to it.
  Objects extra = {{100, "<< /Nums [0 << /S /r >>] /Kids [100 0 R] >>"}};
  const Labelled got = labels("100 0 R", 2, GetParam(), extra);
  EXPECT_EQ(got.labels, (std::vector<std::string>{"1", "2"}));
  EXPECT_EQ(got.warnings, std::vector<std::string>{skipped("the number tree repeats a node or contains a cycle")});
}

TEST_P(PageLabels, NestingIsBoundedAt32Levels) {
  // A chain of `levels` kids below the root, the last holding the range.
  const auto chain = [](std::uint32_t levels) {
    Objects extra;
    for (std::uint32_t i = 0; i < levels; ++i) {
      extra[100 + i] = "<< /Kids [" + std::to_string(101 + i) + " 0 R] >>";
    }
    extra[100 + levels] = "<< /Nums [0 << /S /A >>] >>";
    return extra;
  };
  EXPECT_EQ(labels("100 0 R", 1, GetParam(), chain(32)).labels, std::vector<std::string>{"A"});
  const Labelled deep = labels("100 0 R", 1, GetParam(), chain(33));
  EXPECT_EQ(deep.labels, std::vector<std::string>{"1"});
  EXPECT_EQ(deep.warnings, std::vector<std::string>{skipped("the number tree is too deep")});
}

INSTANTIATE_TEST_SUITE_P(Readers, PageLabels, ::testing::Values(Reader::Lazy, Reader::Fallback), testing::reader_name);

TEST(PageLabelBounds, EntriesAreBudgeted) {
  // 200,000 pairs in one /Nums array outrun the budget with the root node.
  std::string nums;
  nums.reserve(200000 * 8);
  for (int i = 0; i < 200000; ++i) nums += "0 1 ";
  const Labelled got = labels("<< /Nums [" + nums + "] >>", 1, Reader::Lazy);
  EXPECT_EQ(got.warnings, std::vector<std::string>{skipped("the number tree has too many entries")});
}

}  // namespace
}  // namespace tavrel::inspect
