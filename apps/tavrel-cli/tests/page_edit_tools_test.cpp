// The page text and image tools run from a script, the saved file read back
// by pdftotext, pdfimages and qpdf.
#include <gtest/gtest.h>

#include <string>

#include "cli_fixture.h"

namespace tavrel::cli {
namespace {

using cos::testing::capture;
using testing::run_cli;
using testing::TempDir;
using testing::write_file;

// Helvetica "Alpha line" and "Beta line"; one 4 × 2 image drawn 200 × 100
// at (50, 500) and 100 × 50 at (300, 500).
std::string picture_pdf() {
  render::testing::PdfFixture pdf;
  // The object numbers are taken before the dictionaries exist because page and page tree refer to
  // each other; set() fills both in once the page has its number.
  const int catalog = pdf.reserve();
  const int pages = pdf.reserve();
  const int font = pdf.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
  // 4 × 2 samples at 8 bits of gray take exactly the 8 bytes given, so Width, Height and the
  // string must change together.
  const int image = pdf.add_stream(
      "/Type /XObject /Subtype /Image /Width 4 /Height 2 /ColorSpace /DeviceGray "
      "/BitsPerComponent 8",
      std::string("\x20\x40\x60\x80\xA0\xC0\xE0\xFF", 8));
  // The second Td is relative to the start of the first line, which puts "Beta line" at y = 680.
  // Each image has its own q/Q pair, since cm multiplies into the current matrix and the second
  // image would otherwise be placed in the space scaled by the first.
  const int content = pdf.add_stream("",
                                     "BT /F1 12 Tf 72 700 Td (Alpha line) Tj 0 -20 Td (Beta line) Tj ET "
                                     "q 200 0 0 100 50 500 cm /Im0 Do Q q 100 0 0 50 300 500 cm /Im0 Do Q");
  const int page = pdf.add("<< /Type /Page /Parent " + std::to_string(pages) +
                           " 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 " + std::to_string(font) +
                           " 0 R >> /XObject << /Im0 " + std::to_string(image) + " 0 R >> >> /Contents " +
                           std::to_string(content) + " 0 R >>");
  pdf.set(pages, "<< /Type /Pages /Kids [" + std::to_string(page) + " 0 R] /Count 1 >>");
  pdf.set(catalog, "<< /Type /Catalog /Pages " + std::to_string(pages) + " 0 R >>");
  return pdf.build(catalog);
}

// The number of image rows of `pdfimages -list`.
int listed_images(const std::filesystem::path& path) {
  const auto run = capture({"pdfimages", "-list", path.string()});
  // -1 keeps a failed run apart from a list without images.
  if (!run || run->status != 0) return -1;
  int rows = 0;
  // A row is recognised by its right-aligned page column, so images on page 1 are what is counted.
  // The leading newline ties the match to the start of a line, where a 1 in a later column can't
  // be taken for a row.
  for (std::size_t at = run->out.find("\n   1 "); at != std::string::npos; at = run->out.find("\n   1 ", at + 1))
    ++rows;
  return rows;
}

TEST(PageEditTools, ImagesAndTextChangedAndSaved) {
  TempDir dir;
  write_file(dir / "p.pdf", picture_pdf());
  // The second page_images step reports the rectangles after both image edits, so the output holds
  // old and new positions. doc_save has no path and writes back to p.pdf, the file the peers read
  // below.
  write_file(dir / "steps.json", R"([
    {"tool": "doc_open", "args": {"path": ")" +
                                     (dir / "p.pdf").string() + R"("}},
    {"tool": "page_images", "args": {"doc": 1, "page": 1}},
    {"tool": "image_edit", "args": {"doc": 1, "page": 1, "image": 1, "action": "rotate"}},
    {"tool": "image_edit", "args": {"doc": 1, "page": 1, "image": 2, "action": "move", "rect": [10, 10, 110, 60]}},
    {"tool": "page_images", "args": {"doc": 1, "page": 1}},
    {"tool": "text_edit", "args": {"doc": 1, "page": 1, "line": 2, "text": "Gamma line"}},
    {"tool": "image_save", "args": {"doc": 1, "page": 1, "image": 1, "path": ")" +
                                     (dir / "picture").string() + R"("}},
    {"tool": "doc_save", "args": {"doc": 1}}])");
  const auto r = run_cli({"run", "--script", (dir / "steps.json").string()});
  ASSERT_EQ(r.code, 0) << r.err;
  // Blanks inside strings go too, which is why the edited text is looked for as "Gammaline".
  const auto compact = [](std::string text) {
    std::erase_if(text, [](char c) { return c == ' ' || c == '\n'; });
    return text;
  };
  const std::string out = compact(r.out);
  // The listing counts y downwards from the top of the 792-point page: the image at y = 500, 100
  // high, spans 792 - 600 = 192 to 792 - 500 = 292.
  EXPECT_NE(out.find(R"("name":"Im0","pixels":[4,2],"rect":[50.0,192.0,250.0,292.0])"), std::string::npos) << r.out;
  EXPECT_NE(out.find(R"("rect":[300.0,242.0,400.0,292.0])"), std::string::npos) << r.out;
  // A quarter turn swaps the sides about the centre (150, 242): 200 × 100 becomes 100 × 200, so x
  // runs from 100 to 200 and y from 142 to 342.
  EXPECT_NE(out.find(R"("rect":[100.0,142.0,200.0,342.0])"), std::string::npos) << r.out;
  EXPECT_NE(out.find(R"("rect":[10.0,10.0,110.0,60.0])"), std::string::npos) << r.out;
  EXPECT_NE(out.find(R"("line":{"font":"F1","text":"Gammaline"})"), std::string::npos) << r.out;
  EXPECT_NE(out.find(R"("format":"png")"), std::string::npos) << r.out;
  // The step named the file "picture"; the tool adds the extension of the format it reports.
  EXPECT_TRUE(std::filesystem::exists(dir / "picture.png"));

  const auto text = capture({"pdftotext", (dir / "p.pdf").string(), "-"});
  ASSERT_TRUE(text && text->status == 0);
  EXPECT_NE(text->out.find("Gamma"), std::string::npos) << text->out;
  EXPECT_EQ(text->out.find("Beta"), std::string::npos) << text->out;
  EXPECT_EQ(testing::qpdf_check(dir / "p.pdf"), "");
  EXPECT_EQ(listed_images(dir / "p.pdf"), 2);

  // Drawn by the peer where the listing says: the turned image stands
  // upright over its old centre, the moved one at its new place only.
  const auto drawn =
      capture({"pdftoppm", "-r", "72", "-singlefile", (dir / "p.pdf").string(), (dir / "drawn").string()});
  // At 72 dpi a pixel is a point, so the probes below use the coordinates of the listing as they
  // stand.
  ASSERT_TRUE(drawn && drawn->status == 0);
  const auto picture = testing::read_ppm(dir / "drawn.ppm");
  ASSERT_GT(picture.width, 0);
  EXPECT_TRUE(picture.inked({140, 160, 160, 330}));
  // This strip lies inside the old rectangle (x from 50 to 100) but left of the turned one, so ink
  // here would mean the image was drawn unturned as well.
  EXPECT_FALSE(picture.inked({55, 200, 95, 280}));
  EXPECT_TRUE(picture.inked({20, 15, 100, 55}));
  EXPECT_FALSE(picture.inked({310, 250, 390, 285}));
}

}  // namespace
}  // namespace tavrel::cli
