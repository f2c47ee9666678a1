// Fill & Sign marks placed in the running program on a virtual X display:
// a checkmark clicked on the page and saved, and text typed into the text
// tool's box, dropped with Escape and kept with Enter, read back by qpdf.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "comments/comment_window.h"
#include "peer_tools.h"
#include "virtual_display.h"

namespace tavrel::desktop {
namespace {

namespace fs = std::filesystem;

// A blank Letter page in a file of the test's own folders.
struct LetterPage {
  LetterPage() {
    testing::use_folders_of(dir, x);
    testing::write_pdf_file(pdf,
                            {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                             "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>"},
                            "/Root 1 0 R");
  }
  VirtualDisplay x;
  testing::TempDir dir;
  fs::path pdf = dir.path / "form.pdf";
};

TEST(DesktopFillSignMarks, ACheckmarkClickedOnThePageIsSaved) {
  LetterPage f;
  ASSERT_TRUE(f.x.error().empty()) << f.x.error();
  testing::Window w(f.dir, f.pdf);
  ASSERT_TRUE(w.ready) << testing::read_all(f.dir.path / "out.err");
  const auto page = w.page_rect(1);
  ASSERT_TRUE(page) << json::write(w.state());
  const fs::path& pdf = f.pdf;
  ASSERT_EQ(w.ui({"set", "key=quick", "value=fill-check"}).code, 0);
  const auto at = testing::on_screen(*page, 0, 200, 600);
  ASSERT_EQ(w.ui({"click", "x=" + std::to_string(at[0]), "y=" + std::to_string(at[1])}).code, 0);
  ASSERT_TRUE(w.save());

  const auto listing = json::parse(testing::peer_output({"/usr/bin/qpdf", "--json", pdf.string()}));
  ASSERT_TRUE(listing);
  const auto pages = testing::annotations_of(*listing);
  ASSERT_EQ(pages.size(), 1u);
  ASSERT_EQ(pages[0].size(), 1u) << json::write(*listing).substr(0, 2000);
  const json::Value& mark = pages[0][0];
  EXPECT_EQ(mark["/Subtype"], json::Value("/Stamp"));
  EXPECT_EQ(mark["/Name"], json::Value("/LVCheck"));
  EXPECT_EQ(mark["/LVFillSign"], json::Value(true));
  const std::vector<double> r = testing::numbers(mark["/Rect"]);
  ASSERT_EQ(r.size(), 4u);
  EXPECT_NEAR(r[2] - r[0], 12, 0.01);
  EXPECT_NEAR(r[3] - r[1], 12, 0.01);
  EXPECT_NEAR((r[0] + r[2]) / 2, 200, 1.5);
  EXPECT_NEAR((r[1] + r[3]) / 2, 600, 1.5);
}

TEST(DesktopFillSignMarks, TypedTextIsDroppedWithEscapeAndKeptWithEnter) {
  LetterPage f;
  ASSERT_TRUE(f.x.error().empty()) << f.x.error();
  testing::Window w(f.dir, f.pdf);
  ASSERT_TRUE(w.ready) << testing::read_all(f.dir.path / "out.err");
  const auto page = w.page_rect(1);
  ASSERT_TRUE(page) << json::write(w.state());
  const fs::path& pdf = f.pdf;
  const auto ok = [&](const std::vector<std::string>& words) { ASSERT_EQ(w.ui(words).code, 0) << words[0]; };
  ok({"set", "key=quick", "value=fill-text"});
  const auto at = testing::on_screen(*page, 0, 200, 400);
  const std::string px = "x=" + std::to_string(at[0]), py = "y=" + std::to_string(at[1]);
  ok({"click", px, py});
  ok({"type", "text=Gone"});
  ok({"key", "key=Escape"});
  ok({"click", px, py});
  ok({"type", "text=Hello Fill"});
  ok({"key", "key=Enter"});
  ASSERT_TRUE(w.save());

  const auto listing = json::parse(testing::peer_output({"/usr/bin/qpdf", "--json", pdf.string()}));
  ASSERT_TRUE(listing);
  const auto pages = testing::annotations_of(*listing);
  ASSERT_EQ(pages.size(), 1u);
  ASSERT_EQ(pages[0].size(), 1u) << json::write(*listing).substr(0, 2000);
  EXPECT_EQ(pages[0][0]["/Subtype"], json::Value("/FreeText"));
  EXPECT_EQ(pages[0][0]["/Contents"], json::Value("u:Hello Fill"));
}

}  // namespace
}  // namespace tavrel::desktop
