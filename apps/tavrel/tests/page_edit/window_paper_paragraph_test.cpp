// A justified paragraph of a typeset two-column page (Times, the spaces
// drawn as TJ displacements, an italic word on its second line) edited in
// the inline editor of the running program with `tavrel-cli ui`: a word
// added at its end leaves the lines before it where they were, the line
// pitch stays, and outside the paragraph's box every pixel is as before.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <array>
#include <map>
#include <string>

#include "comments/comment_window.h"
#include "fonts/standard.h"
#include "json/write.h"
#include "page_edit/pdf_words.h"
#include "peer_tools.h"
#include "test_files.h"
#include "virtual_display.h"

namespace tavrel::desktop {
namespace {

namespace fs = std::filesystem;

using Box = std::array<double, 4>;
using testing::Grey;
using testing::word_boxes;

// Size of the type and distance between baselines, in points. With the first baseline at 700, the
// paragraph's next two stand at 690.037 and 680.074.
constexpr double kSize = 8.966;
constexpr double kPitch = 9.963;

// One line: words of one font each in a TJ, the spaces stretched so that
// a justified line ends at `right`.
std::string line(const std::vector<std::pair<std::string, std::string>>& words, double x, double y,
                 std::optional<double> right) {
  // The widths of the words alone are summed first, since the gap is worked out from what they
  // leave of the line. Only F2 is measured as italic, which has to agree with the font resources
  // of the page built below.
  double used = 0;
  for (const auto& [font, word] : words) {
    const fonts::StandardFace face = font == "F2" ? fonts::StandardFace::TimesItalic : fonts::StandardFace::TimesRoman;
    used += fonts::standard_width(face, word, kSize);
  }
  // What the words leave is shared among the gaps, one fewer than the words. From 72 to 290 there
  // are 218 points: if ten words took 191 of them, each of the nine gaps would be 3 points. A lone
  // word, which would mean dividing by zero, and a line without `right` take a quarter of the font
  // size, about 2.24 points.
  const double space =
      right && words.size() > 1 ? (*right - x - used) / static_cast<double>(words.size() - 1) : 0.25 * kSize;
  std::string out = fmt::format("1 0 0 1 {} {:.3f} Tm\n", x, y);
  std::string current;
  std::string items;
  for (std::size_t i = 0; i < words.size(); ++i) {
    // A Tf cannot stand inside a TJ array, so a font change closes the open array first. The gap
    // after the previous word is already its last item, so it is not lost. `current` starts empty,
    // so the first word brings its Tf too.
    if (words[i].first != current) {
      if (!items.empty()) out += "[" + items + "] TJ\n";
      items.clear();
      current = words[i].first;
      out += fmt::format("/{} {} Tf\n", current, kSize);
    }
    // The word goes into a PDF string literal unescaped, so test text must hold no unbalanced
    // parenthesis and no backslash.
    items += "(" + words[i].second + ")";
    // TJ subtracts its numbers, in thousandths of the font size, so a widening gap is negative: 3
    // points become -334.597, and the quarter-size space -250.000. The last word gets none.
    if (i + 1 < words.size()) items += fmt::format("{:.3f}", -space * 1000 / kSize);
  }
  return out + "[" + items + "] TJ\n";
}

std::vector<std::pair<std::string, std::string>> roman(std::string_view text, std::string_view font = "F1") {
  std::vector<std::pair<std::string, std::string>> out;
  // For the last word `find` gives npos, which the minimum turns into the text's length; `at` then
  // passes the end and the loop stops. Two blanks in a row would yield an empty word.
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = std::min(text.find(' ', at), text.size());
    out.emplace_back(std::string(font), std::string(text.substr(at, end - at)));
    at = end + 1;
  }
  return out;
}

TEST(DesktopPageEdit, WordAddedToAJustifiedParagraphKeepsItsLinesPitchAndTheRestOfThePage) {
  VirtualDisplay x;
  ASSERT_TRUE(x.error().empty()) << x.error();
  testing::TempDir dir;
  testing::use_folders_of(dir, x);
  const fs::path pdf = dir.path / "paper.pdf";
  // Seven roman words, the italic one and six more roman ones: three TJ runs whose thirteen gaps
  // still share one stretched width.
  auto second = roman("with both edges, and a word in");
  second.emplace_back("F2", "italics");
  for (auto& w : roman("has a font of its own")) second.push_back(std::move(w));
  // The paragraph's last line has no right edge, which leaves room for the word added later. The
  // texts at y 600 and x 320 are there to be left unchanged.
  const std::string content =
      "BT\n" + line(roman("Typesetting a paper sets each line of a paragraph flush"), 72, 700, 290) +
      line(second, 72, 700 - kPitch, 290) + line(roman("between the words of the line."), 72, 700 - 2 * kPitch, {}) +
      line(roman("Below stands another paragraph of the left column."), 72, 600, {}) +
      line(roman("The right column holds its own text set apart."), 320, 700, {}) + "ET";
  testing::write_pdf_file(pdf,
                          {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                           "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << "
                           "/Font << /F1 5 0 R /F2 6 0 R >> >> >>",
                           "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
                           "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman >>",
                           "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Italic >>"},
                          "/Root 1 0 R");
  // Word boxes and pixels are taken now because saving writes to the same path.
  const std::map<std::string, Box> before = word_boxes(pdf);
  ASSERT_TRUE(before.contains("Typesetting") && before.contains("between")) << testing::read_all(pdf);
  const Grey drawn = testing::render_grey(pdf);
  ASSERT_GT(drawn.w, 0);

  testing::Window w(dir, pdf);
  ASSERT_TRUE(w.ready) << testing::read_all(dir.path / "out.err");
  ASSERT_EQ(w.ui({"set", "key=quick", "value=edit-text"}).code, 0);
  const auto shown = w.page_rect(1);
  ASSERT_TRUE(shown) << json::write(w.state());
  // A failed ASSERT leaves only the lambda: the test is marked failed, but the steps after it
  // still run.
  const auto ok = [&](const std::vector<std::string>& words) {
    const testing::CliRun run = w.ui(words);
    ASSERT_EQ(run.code, 0) << words[0] << ": " << run.err;
  };
  // Two points above the first baseline and 48 to the right of the paragraph's left edge, so the
  // click lands in its first line.
  const auto at = testing::on_screen(*shown, 0, 120, 702);
  ok({"click", "x=" + std::to_string(at[0]), "y=" + std::to_string(at[1])});
  // Selecting everything makes the typed text replace the paragraph. It is the old wording plus
  // one word, without line breaks, so the editor has to find the old breaks again.
  ok({"key", "key=A", R"(modifiers=["ctrl"])"});
  ok({"type",
      "text=Typesetting a paper sets each line of a paragraph flush with both edges, and a word in italics has a "
      "font of its own between the words of the line. Zebra"});
  ok({"key", "key=Enter", R"(modifiers=["ctrl"])"});
  ASSERT_TRUE(w.save());

  const std::map<std::string, Box> after = word_boxes(pdf);
  ASSERT_TRUE(after.contains("Zebra")) << testing::pdftotext_page(pdf, 1);
  // The lines before the last keep their words, their ends and their pitch.
  for (const std::string word : {"Typesetting", "flush", "with", "own", "between", "Below", "right"}) {
    SCOPED_TRACE(word);
    ASSERT_TRUE(after.contains(word));
    // Index 1 is the top edge, 0 and 2 the left and right ones. "flush" ends the first line, so
    // its right edge shows that the line is still justified.
    EXPECT_NEAR(after.at(word)[1], before.at(word)[1], 0.3);
    EXPECT_NEAR(after.at(word)[0], before.at(word)[0], 0.6);
    EXPECT_NEAR(after.at(word)[2], before.at(word)[2], 0.6);
  }
  // The same top as "between" means the new word joined the third line and did not start a fourth.
  EXPECT_NEAR(after.at("Zebra")[1], before.at("between")[1], 0.3);

  // Outside the paragraph's box and the added word's, every pixel as before.
  const Grey edited = testing::render_grey(pdf);
  ASSERT_EQ(edited.w, drawn.w);
  ASSERT_EQ(edited.h, drawn.h);
  // From the first word's top left corner to the right end of the first line and the bottom of the
  // last; the added word may widen it to the sides and downwards.
  Box skip{before.at("Typesetting")[0], before.at("Typesetting")[1], before.at("flush")[2], before.at("line.")[3]};
  const Box& zebra = after.at("Zebra");
  skip = {std::min(skip[0], zebra[0]), skip[1], std::max(skip[2], zebra[2]), std::max(skip[3], zebra[3])};
  EXPECT_EQ(testing::differing_outside(drawn, edited, skip, 2), 0u);
}

}  // namespace
}  // namespace tavrel::desktop
