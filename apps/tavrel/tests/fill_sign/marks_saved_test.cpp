// Fill & Sign marks as other programs read the saved file: a check, a line,
// typed text and a drawn signature placed by clicks of their tools, listed
// by qpdf with their kinds and markers, and drawn by pdftoppm inside their
// rectangles.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "app/tavrel_app.h"
#include "comments/qpdf_annotations.h"
#include "fill_sign/marks.h"
#include "peer_tools.h"
#include "recording_app.h"
#include "test_files.h"

namespace tavrel::desktop {
namespace {

namespace fs = std::filesystem;
using fill_sign::FillTool;
using testing::text_of;

// A grey image as pdftoppm writes it (binary PGM); empty when it is not one.
struct Grey {
  int width = 0;
  int height = 0;
  std::string pixels;
  static Grey read(const std::string& pgm) {
    std::istringstream in(pgm);
    std::string magic;
    int depth = 0;
    Grey g;
    in >> magic >> g.width >> g.height >> depth;
    in.get();
    if (magic != "P5" || depth != 255 || g.width <= 0 || g.height <= 0) return {};
    g.pixels.assign(std::istreambuf_iterator<char>(in), {});
    if (g.pixels.size() != static_cast<std::size_t>(g.width) * g.height) return {};
    return g;
  }
  // Some pixel inside the page rectangle (at 72 dpi: one pixel a point) is
  // dark.
  bool inked(const std::vector<double>& r) const {
    for (int y = static_cast<int>(height - r[3]); y < static_cast<int>(height - r[1]); ++y) {
      for (int x = static_cast<int>(r[0]); x < static_cast<int>(r[2]); ++x) {
        if (x < 0 || y < 0 || x >= width || y >= height) continue;
        if (static_cast<unsigned char>(pixels[static_cast<std::size_t>(y) * width + x]) < 128) return true;
      }
    }
    return false;
  }
};

TEST(FillSignSaved, MarksReadByPeers) {
  testing::TempDir dir;
  testing::RecordingApp app;
  testing::open_tab(
      app, "letter.pdf",
      engine::testing::pdf_of({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                               "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>"},
                              "/Root 1 0 R"));
  const engine::DocId id = app.tabs[0].doc_id;
  const engine::PageInfo page = app.session.get(id)->info.pages[0];
  const std::optional<fill_sign::SavedSig> drawn =
      fill_sign::saved_sig::Drawn{fill_sign::Strokes{{{0, 0.05f}, {0.4f, 0.2f}, {0.8f, 0.05f}}}};
  const std::expected<std::string, std::string> today = "12/30/2026";
  std::optional<fill_sign::TypeBox> box;
  const auto click = [&](FillTool tool, std::array<double, 2> at) {
    auto outcome = fill_sign::page_click(0, page, at, tool, box, drawn, std::nullopt, today, "Ada");
    if (outcome.edit) {
      ASSERT_TRUE(app.apply_edit(std::move(*outcome.edit)));
    }
  };
  click(FillTool::Check, {100, 700});
  click(FillTool::Line, {100, 650});
  click(FillTool::Text, {100, 600});
  box->text = "Hello Fill";
  click(FillTool::Text, {300, 300});
  click(FillTool::Signature, {100, 500});

  const fs::path saved = dir.path / "saved.pdf";
  ASSERT_TRUE(app.save_doc_to(id, saved.string()));
  EXPECT_NE(testing::peer_output({"/usr/bin/qpdf", "--check", saved.string()}), "failed");
  const auto listing = json::parse(testing::peer_output({"/usr/bin/qpdf", "--json", saved.string()}));
  ASSERT_TRUE(listing);
  const auto pages = testing::annotations_of(*listing);
  ASSERT_EQ(pages.size(), 1u);
  ASSERT_EQ(pages[0].size(), 4u);
  const Grey picture = Grey::read(testing::peer_output({"/usr/bin/pdftoppm", "-r", "72", "-gray", saved.string()}));
  ASSERT_EQ(picture.width, 612);
  ASSERT_EQ(picture.height, 792);

  struct Want {
    std::string subtype;
    std::string name;  // /Name of a stamp, /IT of text, /Subj of ink
  };
  const std::vector<Want> wants = {
      {"/Stamp", "/LVCheck"}, {"/Stamp", "/LVLine"}, {"/FreeText", "/FreeTextTypeWriter"}, {"/Ink", "Signature"}};
  for (std::size_t i = 0; i < wants.size(); ++i) {
    const json::Value& a = pages[0][i];
    SCOPED_TRACE(wants[i].name);
    EXPECT_EQ(text_of(a["/Subtype"]), wants[i].subtype);
    if (wants[i].subtype == "/Stamp") {
      EXPECT_EQ(text_of(a["/Name"]), wants[i].name);
    }
    if (wants[i].subtype == "/FreeText") {
      EXPECT_EQ(text_of(a["/IT"]), wants[i].name);
      EXPECT_EQ(text_of(a["/Contents"]), "u:Hello Fill");
    }
    if (wants[i].subtype == "/Ink") {
      EXPECT_EQ(text_of(a["/Subj"]), "u:Signature");
    }
    EXPECT_EQ(a["/LVFillSign"], json::Value(true));
    const std::vector<double> rect = testing::numbers(a["/Rect"]);
    ASSERT_EQ(rect.size(), 4u);
    EXPECT_TRUE(picture.inked(rect)) << "nothing drawn inside its rectangle";
  }
}

}  // namespace
}  // namespace tavrel::desktop
