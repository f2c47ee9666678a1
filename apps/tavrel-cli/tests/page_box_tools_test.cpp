// Deleting pages, page boxes and the initial view run from a script on real
// files, the saved files read back by qpdf, mutool, pdftotext and pdfinfo.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "cli_fixture.h"
#include "json/write.h"

namespace tavrel::cli {
namespace {

namespace fs = std::filesystem;
using cos::testing::capture;
using testing::run_cli;
using testing::TempDir;
using testing::write_file;

// Runs scripts that delete pages, set page boxes and change the opening view, then judges the
// saved PDFs through outside programs instead of the project's own reader. Each test builds one
// JSON array of steps, in which the opened file is document 1, and compares the saved result with
// the same program's reading of the source. The helpers turn a failed program into a marker value
// such as -1, 0 or an empty list. Tests are skipped when the sample files are absent.
fs::path corpus(const std::string& name) { return fs::path(TAVREL_CORPUS_DIR) / "qpdf" / name; }

testing::CliRun script(const TempDir& dir, const std::string& steps) {
  write_file(dir / "steps.json", steps);
  return run_cli({"run", "--script", (dir / "steps.json").string()});
}

// The path goes into the JSON without escaping, so it must hold no quote or backslash.
std::string open_step(const fs::path& path) {
  return R"({"tool": "doc_open", "args": {"path": ")" + path.string() + R"("}})";
}

std::string text_of(const fs::path& file, int page) {
  // The same number as first and last page limits the output to one page, and the final dash sends
  // it to standard output.
  const auto run = capture({"pdftotext", "-f", std::to_string(page), "-l", std::to_string(page), file.string(), "-"});
  return run && run->status == 0 ? run->out : "pdftotext failed";
}

std::size_t outline_items(const fs::path& file) {
  const auto run = capture({"mutool", "show", file.string(), "outline"});
  if (!run || run->status != 0) return 0;
  std::size_t lines = 0;
  // mutool prints one row per outline item, so counting line ends counts the items at every level.
  for (char c : run->out) lines += c == '\n';
  return lines;
}

int page_count(const fs::path& file) {
  const auto run = capture({"qpdf", "--show-npages", file.string()});
  // The number is followed by a line end, at which stoi stops. No real page count equals -1, so a
  // failed run cannot match an expected count.
  return run && run->status == 0 ? std::stoi(run->out) : -1;
}

// pdfinfo's box of each page, as four numbers.
std::vector<std::array<double, 4>> boxes(const fs::path& file, const std::string& box) {
  // A page range makes pdfinfo print the boxes of each page on rows of their own that start with
  // "Page" and the number. Pages after 999 would not be listed.
  const auto run = capture({"pdfinfo", "-box", "-f", "1", "-l", "999", file.string()});
  std::vector<std::array<double, 4>> out;
  if (!run || run->status != 0) return out;
  std::istringstream lines(run->out);
  for (std::string line; std::getline(lines, line);) {
    // The space before the name and the colon after it make the match cover the whole box name.
    // The same two characters are the + 2 below: for CropBox the numbers start 9 characters after
    // the match.
    const std::size_t at = line.find(" " + box + ":");
    if (!line.starts_with("Page ") || at == std::string::npos) continue;
    std::array<double, 4> b{};
    std::istringstream(line.substr(at + box.size() + 2)) >> b[0] >> b[1] >> b[2] >> b[3];
    out.push_back(b);
  }
  return out;
}

TEST(PageBoxConsole, DeletingPagesOfRealFiles) {
  struct Case {
    const char* file;
    const char* steps;      // before the save
    std::vector<int> kept;  // the source's pages that remain, in order
  };
  // Page numbers in the steps count from 1 and refer to the document as it stands at that step. In
  // the last case the duplicate is made first, because deleting the only page would leave none.
  const Case cases[] = {
      {"page-labels-and-outlines.pdf", R"({"tool": "page_delete", "args": {"doc": 1, "pages": [1, 6, 30]}})",
       [] {
         // Pages 2 to 29 without 6, which makes 27.
         std::vector<int> kept;
         for (int p = 1; p <= 30; ++p)
           if (p != 1 && p != 6 && p != 30) kept.push_back(p);
         return kept;
       }()},
      {"link-annots.pdf", R"({"tool": "page_delete", "args": {"doc": 1, "pages": [2]}})", {1, 3, 4}},
      // One page: its copy stays and the original with its fields goes.
      {"form-fields-and-annotations.pdf",
       R"({"tool": "page_duplicate", "args": {"doc": 1, "pages": [1]}},
          {"tool": "page_delete", "args": {"doc": 1, "pages": [1]}})",
       {1}},
  };
  for (const Case& c : cases) {
    const fs::path source = corpus(c.file);
    if (!fs::exists(source)) GTEST_SKIP() << "no corpus";
    TempDir dir;
    const fs::path out = dir / "out.pdf";
    const auto r = script(dir, "[" + open_step(source) + ", " + c.steps +
                                   R"(, {"tool": "doc_save", "args": {"doc": 1, "path": ")" + out.string() + R"("}}])");
    ASSERT_EQ(r.code, 0) << c.file << r.err;
    const auto check = capture({"qpdf", "--check", out.string()});
    EXPECT_TRUE(check && check->status == 0) << c.file << (check ? check->out : "");
    // Deleting a page must not drop outline items, even those that pointed to it.
    EXPECT_EQ(outline_items(out), outline_items(source)) << c.file;
    // The count has to agree before the loop pairs page i + 1 of the output with the source page
    // kept there. With {1, 3, 4}, output page 2 is compared with source page 3.
    ASSERT_EQ(page_count(out), static_cast<int>(c.kept.size())) << c.file;
    for (std::size_t i = 0; i < c.kept.size(); ++i)
      EXPECT_EQ(text_of(out, static_cast<int>(i) + 1), text_of(source, c.kept[i])) << c.file << " page " << c.kept[i];
  }
}

// Each page's label as qpdf reads it (the label dictionary that applies to
// the page, with the page's own number), in JSON; an empty prefix (qpdf's
// "u:") is no prefix.
std::vector<std::string> labels(const fs::path& file) {
  const auto run = capture({"qpdf", "--json", "--json-key=pages", file.string()});
  std::vector<std::string> out;
  if (!run || run->status != 0) return out;
  auto parsed = json::parse(run->out);
  if (!parsed) return out;
  if (const json::Array* pages = (*parsed)["pages"].as_array())
    for (const json::Value& page : *pages) {
      std::string label = json::write(page["label"]);
      // The erased piece, comma included, is 10 characters long. A label with an empty prefix,
      // style /r and start 1 thus becomes {"/S":"/r","/St":1}.
      if (const std::size_t at = label.find(R"("/P":"u:",)"); at != std::string::npos) label.erase(at, 10);
      out.push_back(label);
    }
  return out;
}

TEST(PageBoxConsole, DeletingTheRomanPagesKeepsTheOtherLabels) {
  const fs::path source = corpus("page-labels-and-outlines.pdf");
  if (!fs::exists(source)) GTEST_SKIP() << "no corpus";
  TempDir dir;
  const fs::path out = dir / "out.pdf";
  const auto r = script(dir, "[" + open_step(source) + R"(,
    {"tool": "page_delete", "args": {"doc": 1, "pages": [3, 4, 5, 6, 7]}},
    {"tool": "doc_save", "args": {"doc": 1, "path": ")" +
                                 out.string() + R"("}}])");
  ASSERT_EQ(r.code, 0) << r.err;
  std::vector<std::string> expected = labels(source);
  // The size is asserted first because the next lines index and erase by position, and labels()
  // returns an empty list on failure.
  ASSERT_EQ(expected.size(), 30u);
  EXPECT_EQ(expected[2], R"({"/S":"/r","/St":1})");
  // Indexes 2 to 6 are pages 3 to 7, the ones the script deletes; the end of the range is not
  // included. The labels left must equal those of the output, so later pages keep their old
  // numbers instead of counting on from page 2.
  expected.erase(expected.begin() + 2, expected.begin() + 7);
  EXPECT_EQ(labels(out), expected);
}

TEST(PageBoxConsole, BoxesAndInitialView) {
  const fs::path source = corpus("link-annots.pdf");
  if (!fs::exists(source)) GTEST_SKIP() << "no corpus";
  TempDir dir;
  const fs::path inset = dir / "inset.pdf", one = dir / "one.pdf", view = dir / "view.pdf";
  // Saving does not close the document, so one session can write three snapshots, each showing the
  // state after the steps before it.
  const auto save = [](const fs::path& to) {
    return R"({"tool": "doc_save", "args": {"doc": 1, "path": ")" + to.string() + R"("}})";
  };
  // The order of steps matters. The view is read before the document list so that the list can
  // show that nothing was changed. The page_set_box call with neither margins nor rect stands
  // between the two box tests, so the 10-point margins do not carry over into the second file.
  const auto r = script(dir, "[" + open_step(source) + R"(,
    {"tool": "doc_initial_view", "args": {"doc": 1}},
    {"tool": "doc_list", "args": {}},
    {"tool": "page_set_box", "args": {"doc": 1, "margins": [10, 10, 10, 10]}}, )" +
                                 save(inset) + R"(,
    {"tool": "page_set_box", "args": {"doc": 1}},
    {"tool": "page_set_box", "args": {"doc": 1, "pages": [1], "rect": [0, 0, 100, 100]}}, )" +
                                 save(one) + R"(,
    {"tool": "doc_initial_view", "args": {"doc": 1, "magnification": 10000, "layout": "two_up", "page": 2,
                                          "display_title": true}}, )" +
                                 save(view) + "]");
  ASSERT_EQ(r.code, 0) << r.err;
  // Reading the view alone is no change: the document list shows no undo step.
  EXPECT_NE(r.out.find("\"undo\": null"), std::string::npos) << r.out;
  // The requested magnification of 10000 is limited to 6400 percent.
  EXPECT_NE(r.out.find("\"magnification\": \"Percent(6400.0)\""), std::string::npos) << r.out;

  const auto media = boxes(source, "MediaBox");
  const auto cropped = boxes(inset, "CropBox");
  ASSERT_EQ(cropped.size(), media.size());
  // Margins move each edge inwards from the media box: [0 0 612 792] with 10 on every side would
  // become [10 10 602 782].
  for (std::size_t i = 0; i < media.size(); ++i)
    EXPECT_EQ(cropped[i],
              (std::array<double, 4>{media[i][0] + 10, media[i][1] + 10, media[i][2] - 10, media[i][3] - 10}))
        << "page " << i + 1;
  const auto crop = boxes(source, "CropBox");
  const auto first = boxes(one, "CropBox");
  ASSERT_FALSE(first.empty());
  // The rect is measured from the top left corner of the crop box with y going down, whereas PDF
  // boxes count y upwards. In a crop box of [0 0 612 792], the rect 0, 0, 100, 100 becomes [0 692
  // 100 792].
  EXPECT_EQ(first[0], (std::array<double, 4>{crop[0][0], crop[0][3] - 100, crop[0][0] + 100, crop[0][3]}));

  const auto root = capture({"mutool", "show", view.string(), "trailer/Root"});
  ASSERT_TRUE(root && root->status == 0);
  // The file stores magnification as a factor, so 6400 percent appears as 64. The two nulls leave
  // the position on the page unchanged.
  for (const char* shown : {"/PageLayout /TwoPageLeft", "/DisplayDocTitle true", "/XYZ null null 64"})
    EXPECT_NE(root->out.find(shown), std::string::npos) << shown << "\n" << root->out;
  const auto check = capture({"qpdf", "--check", view.string()});
  EXPECT_TRUE(check && check->status == 0);
}

}  // namespace
}  // namespace tavrel::cli
