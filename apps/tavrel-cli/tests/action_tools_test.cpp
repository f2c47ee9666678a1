// Batch actions through the protocol server confined to a folder: the
// results read back by the PDF tools of other makers.
#include <gtest/gtest.h>

#include "cli_fixture.h"
#include "json/write.h"

namespace tavrel::cli {
namespace {

using namespace testing;
using json::Value;

// Sends the protocol server one batch of `action_list` and `action_run` calls on small PDFs in a
// temporary folder, then inspects the saved files with pdftotext, pdfinfo, pdfdetach and qpdf.
// Reply i belongs to call i, so inserting or moving a call shifts the indexes used in the checks
// after it. Each run writes to its own output folder, which keeps the results apart. When a
// program yields no result, `tool_output` gives empty text, so the search in it fails as an
// ordinary expectation.
std::string tool_output(std::vector<std::string> argv) {
  auto run = cos::testing::capture(argv, true);
  return run ? run->out : "";
}

// A page with XMP metadata, an attached file and a comment.
std::string distributable_pdf() {
  render::testing::PdfFixture pdf;
  // The page names its parent and the parent lists the page, so the numbers are reserved before
  // either body is written.
  const int catalog = pdf.reserve();
  const int pages = pdf.reserve();
  const int xmp = pdf.add_stream("/Type /Metadata /Subtype /XML",
                                 "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF "
                                 "xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'/></x:xmpmeta>");
  const int file = pdf.add_stream("/Type /EmbeddedFile", "attached words");
  const int spec =
      pdf.add("<< /Type /Filespec /F (notes.txt) /UF (notes.txt) /EF << /F " + std::to_string(file) + " 0 R >> >>");
  const int note = pdf.add("<< /Type /Annot /Subtype /Text /Rect [72 700 92 720] /Contents (Check this) >>");
  const int content = pdf.add_stream("", "BT /F1 24 Tf 72 600 Td (Body) Tj ET");
  const int font = pdf.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  const int page =
      pdf.add("<< /Type /Page /Parent " + std::to_string(pages) +
              " 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 " + std::to_string(font) +
              " 0 R >> >> /Contents " + std::to_string(content) + " 0 R /Annots [" + std::to_string(note) + " 0 R] >>");
  pdf.set(pages, "<< /Type /Pages /Kids [" + std::to_string(page) + " 0 R] /Count 1 >>");
  // The attachment hangs on a chain: the name tree in the catalog leads to the file specification,
  // and that leads to the embedded stream.
  pdf.set(catalog, "<< /Type /Catalog /Pages " + std::to_string(pages) + " 0 R /Metadata " + std::to_string(xmp) +
                       " 0 R /Names << /EmbeddedFiles << /Names [(notes.txt) " + std::to_string(spec) +
                       " 0 R] >> >> >>");
  return pdf.build(catalog);
}

TEST(ActionToolsConsole, ActionsOverFilesReadBackByOtherTools) {
  TempDir dir;
  // Two inputs share the name a.pdf in different folders, so writing both into "o" forces a name
  // clash.
  std::filesystem::create_directories(dir / "i1");
  std::filesystem::create_directories(dir / "i2");
  write_file(dir / "i1" / "a.pdf", letter_pages(3));
  write_file(dir / "i2" / "a.pdf", letter_pages(3));
  write_file(dir / "d.pdf", distributable_pdf());
  const std::filesystem::path signed_pdf = std::filesystem::path(TAVREL_CORPUS_DIR) / "qpdf" / "digitally-signed.pdf";
  // The signed file is optional. Without it the sixth call is still sent, which keeps the reply
  // count at six, and its result is not looked at.
  const bool with_signed = std::filesystem::exists(signed_pdf);
  if (with_signed) std::filesystem::copy_file(signed_pdf, dir / "signed.pdf");
  const auto replies =
      mcp(dir,
          {{"action_list", "{}"},
           {"action_run",
            R"({"action": "Mark as Confidential", "folder": "o", "paths": ["i1/a.pdf", "i2/a.pdf", "nope.pdf"]})"},
           {"action_run", R"({"action": "Add Page Numbers", "folder": "n", "paths": ["i1/a.pdf"]})"},
           {"action_run",
            R"({"steps": [{"step": "set_title", "arg": "Quarterly"}], "folder": "t", "paths": ["i1/a.pdf"]})"},
           {"action_run", R"({"action": "Prepare for Distribution", "folder": "p", "paths": ["d.pdf"]})"},
           {"action_run", R"({"action": "Sanitize Documents", "folder": "s", "paths": ["signed.pdf"]})"}},
          (dir / "").parent_path().string());
  ASSERT_EQ(replies.size(), 6u);
  // These totals, five actions and twelve steps, must change along with the built-in lists.
  EXPECT_EQ(replies[0]["actions"].as_array()->size(), 5u);
  EXPECT_EQ(replies[0]["steps"].as_array()->size(), 12u);

  // The missing nope.pdf gets an entry of its own with an error and does not stop the files named
  // before it.
  const json::Array& marked = *replies[1]["files"].as_array();
  ASSERT_EQ(marked.size(), 3u) << json::write(replies[1]);
  EXPECT_EQ(marked[0]["output"], Value((dir / "o" / "a.pdf").string()));
  // The second a.pdf is given a number instead of replacing the first result.
  EXPECT_EQ(marked[1]["output"], Value((dir / "o" / "a (2).pdf").string()));
  EXPECT_EQ(json::write(marked[1]["log"]), R"(["Add watermark"])");
  EXPECT_TRUE(marked[2]["error"].is_string());
  // The diagonal letters come out one per line, in drawing order with -raw.
  std::string letters = tool_output({"pdftotext", "-raw", (dir / "o" / "a.pdf").string(), "-"});
  // Dropping white space joins the letters again: "C", "O", "N" on three lines become "CON". The
  // cast is needed because isspace is undefined for negative char values.
  std::erase_if(letters, [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; });
  EXPECT_NE(letters.find("CONFIDENTIAL"), std::string::npos) << letters;

  // Only page 2 is extracted, so the match shows that the number follows the page and that the
  // total is the document's three.
  EXPECT_NE(tool_output({"pdftotext", "-f", "2", "-l", "2", (dir / "n" / "a.pdf").string(), "-"}).find("Page 2 of 3"),
            std::string::npos);
  // This run passed its own list of steps instead of the name of an action.
  EXPECT_NE(tool_output({"pdfinfo", (dir / "t" / "a.pdf").string()}).find("Quarterly"), std::string::npos);

  const Value& prepared = (*replies[4]["files"].as_array())[0];
  EXPECT_EQ(prepared["log"].as_array()->size(), 3u) << json::write(prepared);
  EXPECT_NE(tool_output({"pdfdetach", "-list", (dir / "p" / "d.pdf").string()}).find("0 embedded files"),
            std::string::npos);
  EXPECT_TRUE(qpdf_check(dir / "p" / "d.pdf"));

  if (with_signed) {
    const Value& refused = (*replies[5]["files"].as_array())[0];
    EXPECT_TRUE(refused["error"].is_string()) << json::write(refused);
    // A refused file must leave no output behind, not even an unchanged copy.
    EXPECT_FALSE(std::filesystem::exists(dir / "s" / "signed.pdf"));
  }
}

}  // namespace
}  // namespace tavrel::cli
