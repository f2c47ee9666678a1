// The export tools over small documents written by the tests: page pictures,
// the images that pages use, and page text, each written into a folder.
#include <gtest/gtest.h>

#include "../src/export_tools.h"
#include "automation_fixture.h"
#include "engine/image_export.h"
#include "pdf_fixture.h"
#include "png_reader.h"

namespace tavrel::automation {
namespace {

using namespace testing;
using json::Object;
using json::Value;

// The width of a PNG file, from its header.
std::uint32_t png_width(const std::string& file) { return file.size() > 24 ? be32(file, 16) : 0; }

// Called once to build the PDF and again to compare the exported file with it, so it must give the
// same bytes each time.
std::string red_jpeg() {
  std::vector<std::uint8_t> rgba;
  // Four bytes per pixel, red and opaque: 16 × 16 pixels make 1024 bytes.
  for (int i = 0; i < 16 * 16; ++i) rgba.insert(rgba.end(), {255, 0, 0, 255});
  const auto file = engine::image_export::encode_jpeg(16, 16, rgba, 90).value();
  return std::string(file.begin(), file.end());
}

// Five letter pages: page 1 shows "A" and draws two gray images and a Lab
// image, page 2 shows "B  " and draws a JPEG, pages 3 to 5 are empty.
std::string report_pdf() {
  render::testing::PdfFixture pdf;
  // The catalog and the page tree get their numbers first because the pages name the tree as their
  // parent before the tree can be written. The order of adding fixes all object numbers; a test
  // below expects the Lab image to be object 6.
  const int catalog = pdf.reserve();
  const int tree = pdf.reserve();
  const int font = pdf.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  // Pictures are square. The data must be side × side × components long unless a filter is given:
  // 4 and 9 bytes for the gray ones, 12 for the 2 × 2 Lab one.
  auto image = [&](std::string space, int side, std::string filter, std::string data) {
    return pdf.add_stream("/Type /XObject /Subtype /Image /Width " + std::to_string(side) + " /Height " +
                              std::to_string(side) + " /ColorSpace " + space + " /BitsPerComponent 8" + filter,
                          data);
  };
  const int gray1 = image("/DeviceGray", 2, "", std::string(4, '\x40'));
  const int gray2 = image("/DeviceGray", 3, "", std::string(9, '\x80'));
  const int lab = image("[/Lab << /WhitePoint [1 1 1] >>]", 2, "", std::string(12, '\0'));
  // The JPEG file goes into the stream whole, with DCTDecode as its filter, so an export can hand
  // back the same bytes.
  const int jpeg = image("/DeviceRGB", 16, " /Filter /DCTDecode", red_jpeg());
  auto ref = [](int n) { return std::to_string(n) + " 0 R"; };
  struct PageSpec {
    std::string text;
    std::string xobjects;
  };
  // The images are named in each page's resources; the content stream built below shows text
  // alone. Page 2 names the first gray image again, which makes it a duplicate for the export to
  // notice. The spaces after B test how line ends are trimmed.
  const std::vector<PageSpec> pages = {
      {"A", "/I1 " + ref(gray1) + " /I2 " + ref(gray2) + " /L " + ref(lab)},
      {"B  ", "/J " + ref(jpeg) + " /I1 " + ref(gray1)},
      {"", ""},
      {"", ""},
      {"", ""},
  };
  std::string kids;
  for (const PageSpec& p : pages) {
    const int content = pdf.add_stream("", "BT /F1 12 Tf 72 700 Td (" + p.text + ") Tj ET");
    // Each reference needs the space added after it, or the numbers of neighbouring pages would
    // run together in /Kids.
    kids += ref(pdf.add("<< /Type /Page /Parent " + ref(tree) + " /MediaBox [0 0 612 792] /Resources << /Font << /F1 " +
                        ref(font) + " >> /XObject << " + p.xobjects + " >> >> /Contents " + ref(content) + " >>")) +
            " ";
  }
  // Written last, when the references to all pages are known.
  pdf.set(tree, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) + " >>");
  pdf.set(catalog, "<< /Type /Catalog /Pages " + ref(tree) + " >>");
  return pdf.build(catalog);
}

struct Exporting {
  TempDir dir;
  Automation a;
  Exporting() {
    write_file(dir / "report.pdf", report_pdf());
    write_file(dir / "banner.pdf", render::testing::one_page("", "/MediaBox [0 0 14400 72]"));
    // The opening order gives the ids the tests rely on: report.pdf is document 1 and banner.pdf
    // is document 2. The check is an EXPECT because a fatal ASSERT can't be used in a constructor.
    for (const char* name : {"report.pdf", "banner.pdf"})
      EXPECT_TRUE(call_value(a, "doc_open", Object{{"path", (dir / name).string()}}).is_object()) << name;
  }
  std::string path(std::string_view name) const { return (dir / name).string(); }
};

TEST(ExportTools, PagePictures) {
  Exporting e;
  // This folder doesn't exist yet; the first export has to create it.
  const std::string out = e.path("out");
  Value result =
      call_value(e.a, "doc_export_images", Object{{"doc", 1}, {"folder", out}, {"pages", json::Array{2, 5}}});
  EXPECT_EQ(result, (Object{{"count", 2},
                            {"files", json::Array{e.path("out/report_page_2.png"), e.path("out/report_page_5.png")}}}));
  // 150 dpi by default: 612 points are 1275 pixels.
  EXPECT_EQ(png_width(read_file(e.dir / "out/report_page_2.png")), 1275u);

  // Format names are matched exactly, so capitals are refused, and the name is "jpeg" although the
  // file written ends in .jpg.
  EXPECT_EQ(call(e.a, "doc_export_images", Object{{"doc", 1}, {"folder", out}, {"format", "JPG"}}),
            "error: unknown format \"JPG\" (png, jpeg, tiff)");
  result = call_value(e.a, "doc_export_images",
                      Object{{"doc", 1}, {"folder", out}, {"pages", json::Array{1}}, {"format", "tiff"}, {"dpi", 20}});
  EXPECT_EQ(result["files"], (json::Array{e.path("out/report_page_1.tif")}));
  // The four bytes that open a little-endian TIFF. The length is given because the last one is a
  // zero byte, which would otherwise end the string early.
  EXPECT_EQ(read_file(e.dir / "out/report_page_1.tif").substr(0, 4), std::string("II*\0", 4));
  // Qualities at and beyond the ends of the usual scale are accepted, not refused.
  for (int quality : {0, 250}) {
    result = call_value(e.a, "doc_export_images",
                        Object{{"doc", 1},
                               {"folder", out},
                               {"pages", json::Array{1}},
                               {"format", "jpeg"},
                               {"dpi", 20},
                               {"quality", quality}});
    EXPECT_EQ(result["files"], (json::Array{e.path("out/report_page_1.jpg")})) << quality;
  }

  // The banner (14,400 by 72 points) at 1200 dpi is held to 8,192 pixels
  // across: 40.96 dpi. At 5 dpi it is drawn at 18 and not listed.
  result = call_value(e.a, "doc_export_images", Object{{"doc", 2}, {"folder", out}, {"dpi", 1200}});
  // The 40.96 dpi in use is reported as 40: the fraction is cut off, not rounded up to 41.
  EXPECT_EQ(result["lower_dpi"], (json::Array{Object{{"dpi", 40}, {"page", 1}}}));
  EXPECT_EQ(png_width(read_file(e.dir / "out/banner_page_1.png")), 8192u);
  // The whole object is compared, so a lower_dpi entry would fail the test. The file name is the
  // one written a moment ago, and its new width below shows that an export replaces its earlier
  // file.
  result = call_value(e.a, "doc_export_images", Object{{"doc", 2}, {"folder", out}, {"dpi", 5}});
  EXPECT_EQ(result, (Object{{"count", 1}, {"files", json::Array{e.path("out/banner_page_1.png")}}}));
  // At 18 dpi, 14,400 points are 200 inches × 18 = 3600 pixels.
  EXPECT_EQ(png_width(read_file(e.dir / "out/banner_page_1.png")), 3600u);

  // Unsaved edits are drawn: page 2 turned is 1650 pixels across.
  ASSERT_TRUE(call_value(e.a, "page_rotate", args(R"({"doc": 1, "degrees": 90, "pages": [2]})")).is_object());
  // The earlier export left this file 1275 pixels wide. After the turn the 792-point side lies
  // across: 792 / 72 × 150 = 1650, so a stale file would not pass.
  call_value(e.a, "doc_export_images", Object{{"doc", 1}, {"folder", out}, {"pages", json::Array{2}}});
  EXPECT_EQ(png_width(read_file(e.dir / "out/report_page_2.png")), 1650u);
}

TEST(ExportTools, AllImagesOnceWithWhatWasSkipped) {
  Exporting e;
  const Value result = call_value(e.a, "doc_export_all_images", Object{{"doc", 1}, {"folder", e.path("images")}});
  // Image numbers run through the whole document and don't restart on a page, hence 0003 on page
  // 2. The gray image that page 2 shares with page 1 appears once, and the skipped Lab image uses
  // up no number.
  const json::Array files = {
      Object{{"height", 2}, {"page", 1}, {"path", e.path("images/report_Page_1_Image_0001.png")}, {"width", 2}},
      Object{{"height", 3}, {"page", 1}, {"path", e.path("images/report_Page_1_Image_0002.png")}, {"width", 3}},
      Object{{"height", 16}, {"page", 2}, {"path", e.path("images/report_Page_2_Image_0003.jpg")}, {"width", 16}},
  };
  // The Lab image is object 6 (catalog, tree, font, two gray images first).
  const json::Array skipped = {Object{{"object", 6}, {"page", 1}, {"reason", "Lab images can't be exported yet"}}};
  EXPECT_EQ(result, (Object{{"count", 3}, {"files", files}, {"skipped", skipped}}));
  // The JPEG comes out byte for byte as it was stored, without being decoded and encoded again.
  EXPECT_EQ(read_file(e.dir / "images/report_Page_2_Image_0003.jpg"), red_jpeg());

  // min_size: negative counts as 0; 3 leaves the 2 × 2 image out.
  EXPECT_EQ(call_value(e.a, "doc_export_all_images",
                       Object{{"doc", 1}, {"folder", e.path("all")}, {"min_size", -5}})["count"],
            Value(3));
  // The limit is inclusive: the 3 × 3 image stays in beside the 16 × 16 one.
  EXPECT_EQ(
      call_value(e.a, "doc_export_all_images", Object{{"doc", 1}, {"folder", e.path("big")}, {"min_size", 3}})["count"],
      Value(2));
}

TEST(ExportTools, TextAndFailures) {
  Exporting e;
  const Value result =
      call_value(e.a, "doc_export_text", Object{{"doc", 1}, {"pages", json::Array{1, 2}}, {"path", e.path("t.txt")}});
  // Spaces at the end of a line are dropped, each page's text ends with a newline, and a form feed
  // stands between pages, not after the last. That makes the 5 bytes reported below.
  EXPECT_EQ(read_file(e.dir / "t.txt"), "A\n\fB\n");
  EXPECT_EQ(result, (Object{{"bytes", 5}, {"pages", 2}, {"path", e.path("t.txt")}}));

  // A folder that is a file.
  EXPECT_EQ(call(e.a, "doc_export_all_images", Object{{"doc", 1}, {"folder", e.path("t.txt")}}),
            "error: " + e.path("t.txt") + ": Not a directory (os error 20)");
  EXPECT_EQ(call(e.a, "doc_export_images", Object{{"doc", 1}, {"folder", e.path("t.txt")}}),
            "error: " + e.path("t.txt") + ": Not a directory (os error 20)");
  // Ids 1 and 2 are taken by the fixture, so 3 is the first one not open.
  EXPECT_EQ(call(e.a, "doc_export_text", Object{{"doc", 3}, {"path", e.path("u.txt")}}),
            "error: no open document with id 3 (see doc_list)");
}

TEST(ExportTools, OfficeFormatByExtension) {
  Exporting e;
  // A folder that carries the name of an output file, for the last case of the table.
  fs::create_directory(e.dir / "report.docx");
  struct Case {
    const char* file;
    int doc;
    const char* format;  // or the error
  };
  const std::string unsupported = "error: unsupported extension \"\" (docx, html or rtf)";
  // With document 9, a bad extension is reported first and a good one leads to the unknown
  // document, so the extension is checked before the id. A name that is nothing but ".docx" has no
  // extension.
  for (const Case& c : std::vector<Case>{
           {"a.DOCX", 1, "docx"},
           {"a.htm", 1, "html"},
           {"a.html", 1, "html"},
           {"a.Rtf", 1, "rtf"},
           {"empty.rtf", 2, "rtf"},  // a document without text
           {"a.doc", 1, "error: unsupported extension \"doc\" (docx, html or rtf)"},
           {"a.Rtf.txt", 1, "error: unsupported extension \"txt\" (docx, html or rtf)"},
           {"report", 1, unsupported.c_str()},
           {".docx", 1, unsupported.c_str()},
           {"a.", 1, unsupported.c_str()},
           {"a.pdf", 9, "error: unsupported extension \"pdf\" (docx, html or rtf)"},
           {"a.docx", 9, "error: no open document with id 9 (see doc_list)"},
           {"report.docx", 1, "error: "},  // then the path and "is a folder, not a file"
       }) {
    const std::string path = e.path(c.file);
    // Hides the args() helper inside the loop; the call after the loop uses the helper again.
    const Object args{{"doc", c.doc}, {"path", path}};
    if (std::string_view(c.format).starts_with("error: ")) {
      EXPECT_TRUE(call(e.a, "doc_export_office", args).starts_with(c.format)) << c.file;
      // The folder was there before the call, so its existence says nothing about a refused
      // export.
      if (std::string_view(c.file) != "report.docx") {
        EXPECT_FALSE(fs::exists(path)) << c.file;
      }
      continue;
    }
    const Value result = call_value(e.a, "doc_export_office", args);
    const std::string written = read_file(path);
    // The format reported is the settled name, not the extension as typed: "a.htm" gives "html"
    // and "a.Rtf" gives "rtf".
    EXPECT_EQ(result, (Object{{"bytes", written.size()}, {"format", c.format}, {"path", path}})) << c.file;
  }
  // A .docx file is a zip archive, and these are the bytes that open one.
  EXPECT_TRUE(read_file(e.dir / "a.DOCX").starts_with("PK\x03\x04"));
  EXPECT_TRUE(read_file(e.dir / "a.htm").starts_with("<!DOCTYPE html>"));
  // Without text the file is still a complete RTF document: a header, the font table and no
  // paragraphs.
  EXPECT_EQ(read_file(e.dir / "empty.rtf"), "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Helvetica;}}\n}");
  // The folder stays a folder, and the argument errors keep their kind.
  EXPECT_EQ(call(e.a, "doc_export_office", Object{{"doc", 1}, {"path", e.path("report.docx")}}),
            "error: " + e.path("report.docx") + ": is a folder, not a file");
  EXPECT_TRUE(fs::is_directory(e.dir / "report.docx"));
  // Called directly because the call() helper gives back just the message, and here the kind of
  // the error matters.
  const auto refused = e.a.call("doc_export_office", args(R"({"doc": 1, "path": "x.doc"})"));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind(), ToolError::Kind::Invalid);
}

TEST(ExportTools, NameStem) {
  struct Case {
    const char* name;
    const char* stem;
  };
  // A trailing ".pdf" is taken off repeatedly, and ".PDF" as well once it is last, so "a.PDF.pdf"
  // becomes "a". Mixed case such as ".Pdf" stays, and a name that is all extension leaves an empty
  // stem.
  for (const Case c : {Case{"report.pdf", "report"}, Case{"a.PDF.pdf", "a"}, Case{"scan.Pdf", "scan.Pdf"},
                       Case{"x.pdf.pdf", "x"}, Case{".pdf", ""}})
    EXPECT_EQ(export_stem(c.name), c.stem) << c.name;
}

}  // namespace
}  // namespace tavrel::automation
