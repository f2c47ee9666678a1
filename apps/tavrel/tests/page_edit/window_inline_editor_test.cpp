// A paragraph's text replaced in the inline editor of the running program on
// a virtual X display, driven with `tavrel-cli ui`: the saved file reads the
// new words where the old ones stood, the other paragraph is untouched,
// qpdf finds the file sound and the page renders as before outside the
// edited paragraph; a second editor ended with Escape changes nothing.
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <string>

#include "comments/comment_window.h"
#include "json/write.h"
#include "page_edit/page_edit_pdf.h"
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

TEST(DesktopPageEdit, TextTypedInTheInlineEditorReplacesTheParagraphInTheSavedFile) {
  VirtualDisplay x;
  ASSERT_TRUE(x.error().empty()) << x.error();
  testing::TempDir dir;
  testing::use_folders_of(dir, x);
  const fs::path pdf = dir.path / "paragraphs.pdf";
  testing::write_pdf_file(pdf,
                          testing::paragraph_bodies(0,
                                                    "BT /F1 14 Tf 72 700 Td (Alpha paragraph words) Tj ET\n"
                                                    "BT /F1 14 Tf 72 500 Td (Beta paragraph stays) Tj ET\n"),
                          "/Root 1 0 R");
  const std::map<std::string, Box> before = word_boxes(pdf);
  ASSERT_TRUE(before.contains("Alpha") && before.contains("Beta")) << testing::read_all(pdf);
  const Grey drawn = testing::render_grey(pdf);
  ASSERT_GT(drawn.w, 0);

  testing::Window w(dir, pdf);
  ASSERT_TRUE(w.ready) << testing::read_all(dir.path / "out.err");
  ASSERT_EQ(w.ui({"set", "key=quick", "value=edit-text"}).code, 0);
  const auto shown = w.page_rect(1);
  ASSERT_TRUE(shown) << json::write(w.state());
  const auto ok = [&](const std::vector<std::string>& words) {
    const testing::CliRun run = w.ui(words);
    ASSERT_EQ(run.code, 0) << words[0] << ": " << run.err;
  };
  const auto alpha = testing::on_screen(*shown, 0, 110, 704);
  ok({"click", "x=" + std::to_string(alpha[0]), "y=" + std::to_string(alpha[1])});
  ok({"key", "key=A", R"(modifiers=["ctrl"])"});
  ok({"type", "text=Gamma edited words"});
  ok({"key", "key=Enter", R"(modifiers=["ctrl"])"});
  ASSERT_TRUE(w.save());

  const std::string text = testing::pdftotext_page(pdf, 1);
  EXPECT_NE(text.find("Gamma edited words"), std::string::npos) << text;
  EXPECT_EQ(text.find("Alpha"), std::string::npos) << text;
  const std::map<std::string, Box> after = word_boxes(pdf);
  ASSERT_TRUE(after.contains("Beta") && after.contains("stays")) << text;
  for (std::size_t i = 0; i < 4; ++i) EXPECT_NEAR(after.at("Beta")[i], before.at("Beta")[i], 0.1);
  EXPECT_NE(testing::peer_output({"/usr/bin/qpdf", "--check", pdf.string()}), "failed");

  // Outside the old words' box (and the new ones'), every pixel as before.
  const Grey edited = testing::render_grey(pdf);
  ASSERT_EQ(edited.w, drawn.w);
  ASSERT_EQ(edited.h, drawn.h);
  Box skip{before.at("Alpha")[0], before.at("Alpha")[1], before.at("words")[2], before.at("words")[3]};
  for (const auto& [name, box] : after) {
    if (name.starts_with("Gamma") || name.starts_with("edited") || name.starts_with("words")) {
      skip = {std::min(skip[0], box[0]), std::min(skip[1], box[1]), std::max(skip[2], box[2]),
              std::max(skip[3], box[3])};
    }
  }
  EXPECT_EQ(testing::differing_outside(drawn, edited, skip, 3), 0u);

  // A second editor, on Beta, ended with Escape: Beta stays.
  const auto beta = testing::on_screen(*shown, 0, 100, 504);
  ok({"click", "x=" + std::to_string(beta[0]), "y=" + std::to_string(beta[1])});
  ok({"type", "text=lost "});
  ok({"key", "key=Escape"});
  ASSERT_TRUE(w.save());
  const std::string kept = testing::pdftotext_page(pdf, 1);
  EXPECT_NE(kept.find("Beta paragraph stays"), std::string::npos) << kept;
  EXPECT_EQ(kept.find("lost"), std::string::npos) << kept;
}

}  // namespace
}  // namespace tavrel::desktop
