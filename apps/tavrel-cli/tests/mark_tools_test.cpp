// Headers, footers and watermarks put on pages from a script and taken off
// again, the saved files read back by pdftotext and qpdf.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "cli_fixture.h"

namespace tavrel::cli {
namespace {

using cos::testing::capture;
using testing::run_cli;
using testing::TempDir;
using testing::write_file;

// Giving the same number as first and last page limits the output to that page, and "-" sends it
// to standard output.
std::string text_of(const std::filesystem::path& path, int page) {
  const auto run = capture({"pdftotext", "-f", std::to_string(page), "-l", std::to_string(page), path.string(), "-"});
  return run && run->status == 0 ? run->out : "pdftotext failed";
}

std::string all_text(const std::filesystem::path& path) {
  const auto run = capture({"pdftotext", path.string(), "-"});
  return run && run->status == 0 ? run->out : "pdftotext failed";
}

// The words of the page that pdftotext -bbox finds, with their top and bottom.
struct Word {
  // The text is as it stands in the markup; entities are not decoded. Both edges are measured
  // downwards from the top of the displayed page.
  std::string text;
  double top = 0;
  double bottom = 0;
};

std::vector<Word> words(const std::filesystem::path& path, int page) {
  const auto run =
      capture({"pdftotext", "-bbox", "-f", std::to_string(page), "-l", std::to_string(page), path.string(), "-"});
  std::vector<Word> out;
  // A failed run gives no words, which the caller notices because it expects exactly one header
  // and one footer.
  if (!run || run->status != 0) return out;
  std::istringstream lines(run->out);
  for (std::string line; std::getline(lines, line);) {
    const auto at = line.find("<word ");
    if (at == std::string::npos) continue;
    // The key includes the opening quote, so std::stod starts at the first digit and stops at the
    // closing quote. The key must be present in the line.
    auto number = [&](std::string_view key) { return std::stod(line.substr(line.find(key) + key.size())); };
    // The word lies between the end of its opening tag and "</word>": in `<word yMin="28"
    // yMax="38">of</word>` this is the index of the "o".
    const auto open = line.find('>', at) + 1;
    out.push_back({line.substr(open, line.find("</word>") - open), number("yMin=\""), number("yMax=\"")});
  }
  return out;
}

// One script saves three files: the pages after turning page 2, the same pages with marks, and the
// pages after the marks are removed. The turn comes before the first save so that the first and
// last file differ only if removal left something behind or took too much.
TEST(MarkTools, HeaderFooterAndWatermarkOnAndOffAgain) {
  TempDir dir;
  write_file(dir / "three.pdf", testing::letter_pages(3));
  write_file(dir / "steps.json", R"([{"tool": "doc_open", "args": {"path": ")" + (dir / "three.pdf").string() +
                                     R"("}},
    {"tool": "page_rotate", "args": {"doc": 1, "degrees": 90, "pages": [2]}},
    {"tool": "doc_save", "args": {"doc": 1, "path": ")" +
                                     (dir / "original.pdf").string() +
                                     R"("}},
    {"tool": "doc_header_footer", "args": {"doc": 1, "header_center": "<<Page 1 of n>>",
                                           "footer_right": "<<Bates Number#4#98#A-#/X>>"}},
    {"tool": "doc_watermark", "args": {"doc": 1, "text": "DRAFT", "rotation": 0}},
    {"tool": "doc_save", "args": {"doc": 1, "path": ")" +
                                     (dir / "marked.pdf").string() +
                                     R"("}},
    {"tool": "doc_remove_marks", "args": {"doc": 1, "kind": "header_footer"}},
    {"tool": "doc_remove_marks", "args": {"doc": 1, "kind": "watermark"}},
    {"tool": "doc_save", "args": {"doc": 1, "path": ")" +
                                     (dir / "clean.pdf").string() + R"("}}])");
  const auto r = run_cli({"run", "--script", (dir / "steps.json").string()});
  ASSERT_EQ(r.code, 0) << r.err;

  const auto marked = dir / "marked.pdf";
  for (int page = 1; page <= 3; ++page) {
    const std::string text = text_of(marked, page);
    EXPECT_NE(text.find("Page " + std::to_string(page) + " of 3"), std::string::npos) << text;
    // The numbers start at 98 and are padded to four digits, so pages 1 to 3 read A-0098/X,
    // A-0099/X and A-0100/X. Page 3 is written out because 7 + 3 has two digits and would give
    // A-00910/X.
    const std::string bates = page == 3 ? "A-0100/X" : "A-009" + std::to_string(7 + page) + "/X";
    EXPECT_NE(text.find(bates), std::string::npos) << text;
    EXPECT_NE(text.find("DRAFT"), std::string::npos) << text;
    // Word boxes are given on the page as displayed (page 2 is turned).
    const double height = page == 2 ? 612 : 792;
    const auto found = words(marked, page);
    int header = 0, footer = 0;
    for (const Word& w : found) {
      if (w.text == "of") {
        ++header;
        EXPECT_GT(w.top, 36 - 1) << page;
        EXPECT_LT(w.bottom, 36 + 10) << page;
      }
      if (w.text.starts_with("A-0")) {
        ++footer;
        // The footer is measured from the displayed bottom edge: between 746 and 759 on an upright
        // page, between 566 and 579 on the turned one.
        EXPECT_GT(w.top, height - 36 - 10) << page;
        EXPECT_LT(w.bottom, height - 36 + 3) << page;
      }
    }
    // Exactly one of each also makes sure that the position checks in the loop were reached at
    // all.
    EXPECT_EQ(header, 1) << page;
    EXPECT_EQ(footer, 1) << page;
  }
  // qpdf gives a status other than 0 for warnings too, so the marked file must be free of them.
  const auto check = capture({"qpdf", "--check", marked.string()});
  EXPECT_TRUE(check && check->status == 0) << (check ? check->out : "");
  EXPECT_EQ(all_text(dir / "clean.pdf"), all_text(dir / "original.pdf"));
  const auto check_clean = capture({"qpdf", "--check", (dir / "clean.pdf").string()});
  EXPECT_TRUE(check_clean && check_clean->status == 0);
}

}  // namespace
}  // namespace tavrel::cli
