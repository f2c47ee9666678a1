// Fill & Sign marks placed in the running program on a virtual X display:
// a checkmark clicked on the page and saved, and text typed into the text
// tool's box, dropped with Escape and kept with Enter, read back by qpdf.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "comments/comment_window.h"
#include "peer_tools.h"
#include "virtual_display.h"

namespace tavrel::desktop {
namespace {

namespace fs = std::filesystem;

// A blank Letter page in a file of the test's own folders, open in the
// running program.
struct LetterPage {
  LetterPage() {
    testing::use_folders_of(dir, x);
    testing::write_pdf_file(pdf,
                            {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                             "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>"},
                            "/Root 1 0 R");
    if (x.error().empty()) w = std::make_unique<testing::Window>(dir, pdf);
  }
  // What the program failed at.
  std::string error() const { return !w ? x.error() : testing::read_all(dir.path / "out.err"); }
  // The page's annotations in the file, as qpdf lists them.
  std::vector<json::Value> saved() const {
    const auto listing = json::parse(testing::peer_output({"/usr/bin/qpdf", "--json", pdf.string()}));
    if (!listing) return {};
    const auto pages = testing::annotations_of(*listing);
    return pages.size() == 1 ? pages[0] : std::vector<json::Value>{};
  }
  VirtualDisplay x;
  testing::TempDir dir;
  fs::path pdf = dir.path / "form.pdf";
  std::unique_ptr<testing::Window> w;
};

TEST(DesktopFillSignMarks, ACheckmarkClickedOnThePageIsSaved) {
  LetterPage f;
  ASSERT_TRUE(f.w && f.w->ready) << f.error();
  testing::Window& w = *f.w;
  const auto page = w.page_rect(1);
  ASSERT_TRUE(page) << json::write(w.state());
  ASSERT_EQ(w.ui({"set", "key=quick", "value=fill-check"}).code, 0);
  const auto at = testing::on_screen(*page, 0, 200, 600);
  ASSERT_EQ(w.ui({"click", "x=" + std::to_string(at[0]), "y=" + std::to_string(at[1])}).code, 0);
  ASSERT_TRUE(w.save());

  const auto marks = f.saved();
  ASSERT_EQ(marks.size(), 1u);
  const json::Value& mark = marks[0];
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
  ASSERT_TRUE(f.w && f.w->ready) << f.error();
  testing::Window& w = *f.w;
  const auto page = w.page_rect(1);
  ASSERT_TRUE(page) << json::write(w.state());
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

  const auto marks = f.saved();
  ASSERT_EQ(marks.size(), 1u) << "the text dropped with Escape is not there";
  EXPECT_EQ(marks[0]["/Subtype"], json::Value("/FreeText"));
  EXPECT_EQ(marks[0]["/Contents"], json::Value("u:Hello Fill"));
}

}  // namespace
}  // namespace tavrel::desktop
