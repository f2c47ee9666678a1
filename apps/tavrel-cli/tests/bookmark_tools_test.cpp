// The bookmark tools and page numbering run from a script, the saved files
// read back by mutool.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli_fixture.h"
#include "json/write.h"

namespace tavrel::cli {
namespace {

using cos::testing::capture;
using testing::run_cli;
using testing::TempDir;
using testing::write_file;

// Runs the steps (JSON text, without the brackets) after opening `pdf` as
// document 1, and returns the results printed, one JSON value each.
std::vector<json::Value> script(const TempDir& dir, const std::filesystem::path& pdf, const std::string& steps) {
  // The path is put into the JSON as it is, so it must hold no quote or backslash. The opening
  // step comes first in the list, so results[0] is its answer and the first step given is
  // results[1]. A comma already stands after it, so `steps` must hold at least one step and end
  // without a comma.
  write_file(dir / "steps.json",
             R"([{"tool": "doc_open", "args": {"path": ")" + pdf.string() + R"("}}, )" + steps + "]");
  const auto r = run_cli({"run", "--script", (dir / "steps.json").string()});
  EXPECT_EQ(r.code, 0) << r.err;
  // Each result is printed pretty, ending with a line that closes it.
  std::vector<json::Value> out;
  std::size_t from = 0;
  // Only a brace at the start of a line ends a result; the indented braces of nested objects do
  // not match. With "\n}\n" found at 10, the value is the 12 characters 0 to 11, brace included,
  // and the next search starts at 13.
  for (std::size_t end; (end = r.out.find("\n}\n", from)) != std::string::npos; from = end + 3) {
    auto value = json::parse(std::string_view(r.out).substr(from, end + 2 - from));
    EXPECT_TRUE(value) << r.out.substr(from, end + 2 - from);
    // Text that does not parse still takes a place, as null, so the indexes keep matching the
    // steps.
    out.push_back(value ? std::move(*value) : json::Value());
  }
  return out;
}

// A saved document with `count` top-level bookmarks on one page.
std::filesystem::path with_bookmarks(const TempDir& dir, int count) {
  const auto path = dir / ("b" + std::to_string(count) + ".pdf");
  write_file(path, testing::letter_pages(1));
  std::string steps;
  for (int i = 1; i <= count; ++i)
    steps += R"({"tool": "bookmark_add", "args": {"doc": 1, "page": 1, "title": "B)" + std::to_string(i) + R"("}}, )";
  // Each step added above ends in a comma, so the save can follow directly, even when `count` is
  // 0. Without the save the next script would open the file with no bookmarks.
  script(dir, path, steps + R"({"tool": "doc_save", "args": {"doc": 1}})");
  return path;
}

// Counts the outermost rows only, not children nested in them. A missing list counts as 0 too.
std::size_t rows(const json::Value& listing) {
  const json::Array* list = listing["bookmarks"].as_array();
  return list ? list->size() : 0;
}

TEST(BookmarkTools, ListingInBatches) {
  TempDir dir;
  const auto many = with_bookmarks(dir, 250);
  // Three reads of 250 bookmarks: the default batch of 100, the last 50 from offset 200, and an
  // offset past the end, which answers an empty list and no error.
  const auto results = script(dir, many, R"({"tool": "bookmark_list", "args": {"doc": 1}},
    {"tool": "bookmark_list", "args": {"doc": 1, "offset": 200}},
    {"tool": "bookmark_list", "args": {"doc": 1, "offset": 300}})");
  ASSERT_EQ(results.size(), 4u);
  EXPECT_EQ(rows(results[1]), 100u);
  EXPECT_EQ(results[1]["next"], json::Value(100));
  // Offsets count from 0 and paths from 1: the batch ends with path [100], and "next" 100 is the
  // offset of bookmark 101.
  EXPECT_EQ(results[1]["bookmarks"].as_array()->back()["path"], json::Value(json::Array{100}));
  EXPECT_EQ(rows(results[2]), 50u);
  EXPECT_TRUE(results[2]["next"].is_null());
  EXPECT_EQ(rows(results[3]), 0u);
  EXPECT_TRUE(results[3]["next"].is_null());

  // Exactly one batch: the listing looks one further before it offers more.
  const auto hundred = script(dir, with_bookmarks(dir, 100), R"({"tool": "bookmark_list", "args": {"doc": 1}})");
  ASSERT_EQ(hundred.size(), 2u);
  EXPECT_EQ(rows(hundred[1]), 100u);
  EXPECT_TRUE(hundred[1]["next"].is_null());
}

TEST(BookmarkTools, ABatchThatStartsInsideASubtree) {
  TempDir dir;
  const auto pdf = dir / "a.pdf";
  write_file(pdf, testing::letter_pages(3));
  // Counted depth first, A is at offset 0, A1 at 1 and A2 at 2, so a limit of 2 cuts between the
  // two children of A.
  const auto results = script(dir, pdf, R"({"tool": "bookmark_add", "args": {"doc": 1, "page": 1, "title": "A"}},
    {"tool": "bookmark_add", "args": {"doc": 1, "page": 2, "title": "A1", "parent": [1]}},
    {"tool": "bookmark_add", "args": {"doc": 1, "page": 3, "title": "A2", "parent": [1]}},
    {"tool": "bookmark_list", "args": {"doc": 1, "limit": 2}},
    {"tool": "bookmark_list", "args": {"doc": 1, "limit": 2, "offset": 2}})");
  ASSERT_EQ(results.size(), 6u);
  EXPECT_EQ(json::write(results[4]),
            R"({"bookmarks":[{"children":[{"children":[],"open":false,"page":2,"path":[1,1],"title":"A1"}],)"
            R"("open":true,"page":1,"path":[1],"title":"A"}],"next":2,"truncated":false})");
  // A2 is listed without its parent, which belonged to the batch before; its path [1,2] still
  // tells where it hangs.
  EXPECT_EQ(json::write(results[5]),
            R"({"bookmarks":[{"children":[],"open":false,"page":3,"path":[1,2],"title":"A2"}],"next":null,)"
            R"("truncated":false})");
}

TEST(BookmarkTools, PageNumberAnswersTheLabels) {
  TempDir dir;
  const auto pdf = dir / "n.pdf";
  write_file(pdf, testing::letter_pages(4));
  const auto results =
      script(dir, pdf, R"({"tool": "page_number", "args": {"doc": 1, "from": 2, "to": 3, "style": "lower-roman"}})");
  ASSERT_EQ(results.size(), 2u);
  // The list covers the whole document. Numbering starts anew at the first page of the range, so
  // page 2 is "i", while pages 1 and 4 outside it keep their plain numbers.
  EXPECT_EQ(results[1]["labels"], json::Value(json::Array{"1", "i", "ii", "4"}));
}

TEST(BookmarkTools, SavedBookmarksAsMutoolShowsThem) {
  TempDir dir;
  const auto pdf = dir / "out.pdf";
  write_file(pdf, testing::letter_pages(3));
  script(dir, pdf, R"({"tool": "bookmark_add", "args": {"doc": 1, "page": 2, "title": "Second"}},
    {"tool": "bookmark_add", "args": {"doc": 1, "page": 3, "title": "Third"}},
    {"tool": "bookmark_move", "args": {"doc": 1, "path": [2], "position": 1}},
    {"tool": "doc_save", "args": {"doc": 1}})");
  const auto shown = capture({"mutool", "show", pdf.string(), "outline"});
  ASSERT_TRUE(shown && shown->status == 0);
  EXPECT_EQ(shown->out,
            "|\t\"Third\"\t#page=3&zoom=nan,nan,nan\n"
            "|\t\"Second\"\t#page=2&zoom=nan,nan,nan\n");
  // qpdf exits with 0 only when it finds neither errors nor warnings.
  const auto check = capture({"qpdf", "--check", pdf.string()});
  EXPECT_TRUE(check && check->status == 0);
}

}  // namespace
}  // namespace tavrel::cli
