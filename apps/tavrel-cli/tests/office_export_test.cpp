// Office export from a script: a two-page document with a bold heading, body
// text, red accented text and a picture, exported as DOCX, HTML and RTF and
// read back by python-docx, unzip and xmllint.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "cli_fixture.h"
#include "office_readers.h"

namespace tavrel::cli {
namespace {

namespace fs = std::filesystem;
using testing::run_script;
using testing::TempDir;
using testing::write_file;

// Builds a two-page PDF in memory, has one script run open it and export it three times, then
// checks each export for the same content. The fixture's text is chosen for the checks: angle
// brackets and an ampersand need escaping in markup, an accented letter needs converting, and
// size, weight and colour must survive. The script runs once and must end with code 0 before an
// export is read. The exported files are read as raw bytes, so the comparisons see exactly what
// was written.
std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string report_pdf() {
  render::testing::PdfFixture pdf;
  // The catalog and page tree numbers are reserved before their bodies exist, because each page
  // names its parent while the tree's Kids list needs the finished page numbers. Both bodies are
  // filled in with set() at the end.
  const int catalog = pdf.reserve();
  const int pages = pdf.reserve();
  const int bold = pdf.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold /Encoding /WinAnsiEncoding >>");
  const int plain = pdf.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
  // The length 12 (2 x 2 pixels x 3 bytes) is passed explicitly: the samples contain zero bytes,
  // and a string built from the literal alone would stop at the first one.
  const int image =
      pdf.add_stream("/Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 8",
                     std::string("\xff\x00\x00\x00\xff\x00\x00\x00\xff\xff\xff\xff", 12));
  const std::string resources = "/Resources << /Font << /F1 " + std::to_string(bold) + " 0 R /F2 " +
                                std::to_string(plain) + " 0 R >> /XObject << /Im0 " + std::to_string(image) +
                                " 0 R >> >>";
  // The heading differs from the body in size (24 against 11) and in font. \xe9 is the accented e
  // in WinAnsiEncoding, and the cm matrix draws the picture 200 by 100 points.
  const int first = pdf.add_stream("",
                                   "BT /F1 24 Tf 72 720 Td (Results <Q3> & more) Tj ET "
                                   "BT /F2 11 Tf 72 680 Td (The body of the report says little.) Tj ET "
                                   "1 0 0 rg BT /F2 11 Tf 72 640 Td (caf\xe9 in red) Tj ET "
                                   "q 200 0 0 100 72 400 cm /Im0 Do Q");
  const int second = pdf.add_stream("", "BT /F2 11 Tf 72 720 Td (The second page.) Tj ET");
  std::string kids;
  for (int content : {first, second}) {
    kids += std::to_string(pdf.add("<< /Type /Page /Parent " + std::to_string(pages) + " 0 R /MediaBox [0 0 612 792] " +
                                   resources + " /Contents " + std::to_string(content) + " 0 R >>")) +
            " 0 R ";
  }
  pdf.set(pages, "<< /Type /Pages /Kids [" + kids + "] /Count 2 >>");
  pdf.set(catalog, "<< /Type /Catalog /Pages " + std::to_string(pages) + " 0 R >>");
  return pdf.build(catalog);
}

TEST(OfficeScript, WordHtmlAndRtfOfAReport) {
  TempDir dir;
  write_file(dir / "report.pdf", report_pdf());
  // The JSON array is left open here. Each export adds a step with a leading comma, and the
  // closing bracket comes only in the run_script call.
  std::string steps = R"([{"tool": "doc_open", "args": {"path": ")" + (dir / "report.pdf").string() + R"("}})";
  for (const char* name : {"report.docx", "report.html", "report.rtf"}) {
    steps += R"(, {"tool": "doc_export_office", "args": {"doc": 1, "path": ")" + (dir / name).string() + R"("}})";
  }
  const auto r = run_script(dir, steps + "]");
  ASSERT_EQ(r.code, 0) << r.err << r.out;
  EXPECT_NE(r.out.find("\"format\": \"docx\""), std::string::npos) << r.out;

  const fs::path docx = dir / "report.docx";
  // Taking the parent of a made-up entry yields the temporary folder itself as a path.
  EXPECT_EQ(office::testing::package_faults(docx, (dir / "parts").parent_path()), "");
  const auto summary = office::testing::docx_summary(docx);
  ASSERT_TRUE(summary.ok) << summary.out;
  for (std::string_view line :
       {"P\tHeading 1\tResults <Q3> & more\n", "P\tNormal\tcaf\xc3\xa9 in red\n", "PICTURES\t1\n", "TITLE\treport\n"}) {
    EXPECT_NE(summary.out.find(line), std::string::npos) << line << "\n" << summary.out;
  }
  // The second PDF page has to begin with an explicit page break in the document body.
  EXPECT_NE(office::testing::parts_by_name(slurp(docx))["word/document.xml"].find("<w:br w:type=\"page\"/>"),
            std::string::npos);

  const std::string html = slurp(dir / "report.html");
  EXPECT_EQ(office::testing::html_faults(dir / "report.html"), "");
  // In HTML the brackets and ampersand become entities, and iVBOR is how base64 of the PNG
  // signature begins, so the picture is embedded as PNG.
  for (std::string_view part : {"<title>report</title>", "<h1>Results &lt;Q3&gt; &amp; more</h1>",
                                "<p style=\"color:#FF0000\">caf\xc3\xa9 in red</p>",
                                "src=\"data:image/png;base64,iVBOR", "<hr>\n<p>The second page.</p>"}) {
    EXPECT_NE(html.find(part), std::string::npos) << part << "\n" << html;
  }
  const std::string rtf = slurp(dir / "report.rtf");
  // RTF counts font sizes in half points, so 24 becomes fs48 and 11 becomes fs22. The colour table
  // starts with an empty entry, which makes red number 1, hence cf1. The accented e is written as
  // u233 with a question mark as its fallback.
  for (std::string_view part : {"{\\colortbl;\\red255\\green0\\blue0;}\n", "{\\pard\\fs48\\b Results <Q3> & more\\par}",
                                "{\\pard\\fs22\\cf1 caf\\u233? in red\\par}", "\\page\n"}) {
    EXPECT_NE(rtf.find(part), std::string::npos) << part << "\n" << rtf;
  }
}

}  // namespace
}  // namespace tavrel::cli
