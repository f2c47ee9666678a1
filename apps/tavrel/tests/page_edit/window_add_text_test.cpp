// Text boxes added with the Add text tool in the running program on a
// virtual X display, driven with `tavrel-cli ui`: a box typed and ended by
// a click elsewhere is saved where it was clicked (read back by pdftotext),
// and a second box ended with Escape adds nothing.
#include <gtest/gtest.h>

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

TEST(DesktopAddText, ATypedBoxIsSavedWhereItWasClickedAndEscapeAddsNothing) {
  VirtualDisplay x;
  ASSERT_TRUE(x.error().empty()) << x.error();
  testing::TempDir dir;
  testing::use_folders_of(dir, x);
  const fs::path pdf = dir.path / "paragraphs.pdf";
  testing::write_pdf_file(pdf, testing::paragraph_bodies(), "/Root 1 0 R");

  testing::Window w(dir, pdf);
  ASSERT_TRUE(w.ready) << testing::read_all(dir.path / "out.err");
  ASSERT_EQ(w.ui({"set", "key=quick", "value=add-text"}).code, 0);
  const auto shown = w.page_rect(1);
  ASSERT_TRUE(shown) << json::write(w.state());
  const auto ok = [&](const std::vector<std::string>& words) {
    const testing::CliRun run = w.ui(words);
    ASSERT_EQ(run.code, 0) << words[0] << ": " << run.err;
  };
  const auto click = [&](double ux, double uy) {
    const auto at = testing::on_screen(*shown, 0, ux, uy);
    ok({"click", "x=" + std::to_string(at[0]), "y=" + std::to_string(at[1])});
  };
  click(100, 400);
  ok({"type", "text=Added by hand"});
  click(100, 250);
  // The second box is dropped.
  ok({"type", "text=Never kept"});
  ok({"key", "key=Escape"});
  ASSERT_TRUE(w.save());

  const std::string text = testing::pdftotext_page(pdf, 1);
  EXPECT_NE(text.find("Added by hand"), std::string::npos) << text;
  EXPECT_EQ(text.find("Never"), std::string::npos) << text;
  const auto words = testing::word_boxes(pdf);
  ASSERT_TRUE(words.contains("Added")) << text;
  // pdftotext measures from the top: the click stood 392 points down.
  const auto& box = words.at("Added");
  EXPECT_GE(box[0], 100 - 0.5);
  EXPECT_LE(box[0], 106);
  EXPECT_GE(box[1], 392 - 0.5);
  EXPECT_LE(box[1], 398);
  EXPECT_NE(testing::peer_output({"/usr/bin/qpdf", "--check", pdf.string()}), "failed");
}

}  // namespace
}  // namespace tavrel::desktop
