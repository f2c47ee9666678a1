// The comparison tools from a console script on two generated documents:
// the changes against pdftotext's word boxes, the comments in the saved
// file read back by qpdf, the report's text and a visual region.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <regex>

#include "cli_fixture.h"
#include "json/write.h"

namespace tavrel::cli {
namespace {

using cos::testing::capture;
using namespace testing;

// Documents are numbered in the order they are created, so 1 is the old text and 2 the new one. In
// each comparison step "doc" is the new side and "other" the old, and swapping them would turn the
// insertion into a deletion.
TEST(CompareTools, ScriptComparesMarksAndReports) {
  TempDir dir;
  const std::string saved = (dir / "new.pdf").string(), report = (dir / "report.pdf").string();
  // The text passes through fmt, so each brace of the JSON is doubled; the two single pairs take
  // the saved file's path and the report's path, in that order.
  write_file(dir / "steps.json", fmt::format(R"([
    {{"tool": "doc_create", "args": {{"from": "text", "text": "The quick brown fox over the lazy dog"}}}},
    {{"tool": "doc_create", "args": {{"from": "text", "text": "The quick red fox jumps over the lazy dog"}}}},
    {{"tool": "doc_compare", "args": {{"doc": 2, "other": 1, "visual": true}}}},
    {{"tool": "doc_compare_mark", "args": {{"doc": 2, "other": 1}}}},
    {{"tool": "doc_save", "args": {{"doc": 2, "path": "{}"}}}},
    {{"tool": "doc_compare_report", "args": {{"doc": 2, "other": 1, "path": "{}"}}}}])",
                                             saved, report));
  const CliRun run = run_cli({"run", "--script", (dir / "steps.json").string()});
  ASSERT_EQ(run.code, 0) << run.err;
  const std::vector<json::Value> got = answers(run.out);
  // There is one answer for each step, so got[2] below belongs to doc_compare and got[3] to
  // doc_compare_mark.
  ASSERT_EQ(got.size(), 6u) << run.out;

  const json::Value& compared = got[2];
  // "brown" turned into "red" counts as one replacement, not as a deletion and an insertion. With
  // "jumps" added, the 8 old words become 9.
  EXPECT_EQ(compared["replaced"], json::Value(1));
  EXPECT_EQ(compared["inserted"], json::Value(1));
  EXPECT_EQ(compared["deleted"], json::Value(0));
  EXPECT_EQ(compared["old_words"], json::Value(8));
  EXPECT_EQ(compared["new_words"], json::Value(9));
  const json::Array& changes = *compared["changes"].as_array();
  ASSERT_EQ(changes.size(), 2u);
  EXPECT_EQ(changes[0]["old"]["text"], json::Value("brown"));
  EXPECT_EQ(changes[0]["new"]["text"], json::Value("red"));
  EXPECT_EQ(changes[1]["kind"], json::Value("inserted"));
  EXPECT_EQ(changes[1]["new"]["text"], json::Value("jumps"));
  const json::Array& visual = *compared["visual"].as_array();
  ASSERT_FALSE(visual.empty());
  EXPECT_EQ(visual[0]["page"], json::Value(1));

  // The new side's boxes hold pdftotext's boxes of the same words (y from
  // the top there), within half a point: the two readers measure a glyph's
  // height from different font figures.
  const auto boxes = capture({"pdftotext", "-bbox", saved, "-"});
  ASSERT_TRUE(boxes && boxes->status == 0);
  for (const json::Value& change : changes) {
    const std::string word = *change["new"]["text"].as_string();
    std::smatch m;
    // The word goes into the pattern as it is, which works because "red" and "jumps" have no
    // special characters. The quote and bracket before it and the "<" after it make the match a
    // whole word.
    ASSERT_TRUE(std::regex_search(
        boxes->out, m,
        std::regex(R"re(xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">)re" + word + "<")))
        << word;
    // A rectangle is left, bottom, right, top with y going up, so pdftotext's yMax gives the
    // bottom edge. With yMin 72 and yMax 86 on a page 792 high, the bottom may be at most 706.5
    // and the top must be at least 719.5.
    const json::Array& r = *change["new"]["rects"].as_array()->at(0).as_array();
    const auto at = [&](std::size_t i) { return *r.at(i).as_f64(); };
    EXPECT_LE(at(0), std::stod(m[1]) + 0.5) << word;
    EXPECT_GE(at(2), std::stod(m[3]) - 0.5) << word;
    EXPECT_LE(at(1), 792 - std::stod(m[4]) + 0.5) << word;
    EXPECT_GE(at(3), 792 - std::stod(m[2]) - 0.5) << word;
  }

  // Each of the two changes gets one comment on the new document, the replacement as well as the
  // insertion.
  EXPECT_EQ(json::write(got[3]), R"({"comments":2})");
  EXPECT_EQ(qpdf_check(saved), std::optional<std::string>(""));
  const auto objects = capture({"qpdf", "--json", saved});
  ASSERT_TRUE(objects && objects->status == 0);
  const auto count = [&](const std::string& pattern) {
    // The expression needs a name of its own because the iterators keep a pointer to it while they
    // run.
    const std::regex re(pattern);
    return std::distance(std::sregex_iterator(objects->out.begin(), objects->out.end(), re), std::sregex_iterator());
  };
  // The pattern relies on qpdf listing /Subtype directly before /T, and on the "u:" it puts before
  // text strings.
  EXPECT_EQ(count(R"("/Subtype": "/Highlight",\s*"/T": "u:Compare")"), 2) << objects->out;

  const auto text = capture({"pdftotext", report, "-"});
  ASSERT_TRUE(text && text->status == 0);
  EXPECT_NE(text->out.find("2 changes: 1 replaced, 1 inserted, 0 deleted."), std::string::npos) << text->out;
}

}  // namespace
}  // namespace tavrel::cli
