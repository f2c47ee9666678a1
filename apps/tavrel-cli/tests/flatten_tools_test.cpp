// Flattening from a script: Fill & Sign marks baked in on saving, then
// comments and fields, the saved files read back by qpdf and pdftotext.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "cli_fixture.h"

namespace tavrel::cli {
namespace {

using cos::testing::capture;
using testing::qpdf_check;
using testing::run_cli;
using testing::TempDir;
using testing::write_file;

// One page: a note with its pop-up, a link, a hidden square, a square whose
// appearance is turned a quarter, a text comment "Ann" without appearance,
// a text field whose value "New" only a viewer would draw (its appearance
// still shows "Old"), and a drawn signature.
std::string annotated_pdf() {
  render::testing::PdfFixture pdf;
  const int catalog = pdf.reserve();
  const int pages = pdf.reserve();
  const int page = pdf.reserve();
  const int font = pdf.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
  const int content = pdf.add_stream("", "BT /F1 24 Tf 72 720 Td (Page) Tj ET");
  const auto at = [](int num) { return std::to_string(num) + " 0 R"; };
  const int note = pdf.reserve();
  const int popup = pdf.add("<< /Type /Annot /Subtype /Popup /Parent " + at(note) + " /Rect [100 500 200 550] >>");
  pdf.set(note, "<< /Type /Annot /Subtype /Text /Rect [50 500 70 520] /Contents (A note) /Popup " + at(popup) + " >>");
  const int link = pdf.add(
      "<< /Type /Annot /Subtype /Link /Rect [50 100 150 120] /Border [0 0 0] "
      "/A << /S /URI /URI (https://example.org/) >> >>");
  const int hidden = pdf.add("<< /Type /Annot /Subtype /Square /F 2 /Rect [300 300 350 350] /C [1 0 0] >>");
  const int turned_ap = pdf.add_stream("/Type /XObject /Subtype /Form /BBox [0 0 200 100] /Matrix [0 1 -1 0 0 0]",
                                       "0 0 1 rg 0 0 200 100 re f");
  const int turned = pdf.add("<< /Type /Annot /Subtype /Square /Rect [10 10 110 210] /C [0 0 1] /AP << /N " +
                             at(turned_ap) + " >> >>");
  const int ann = pdf.add(
      "<< /Type /Annot /Subtype /FreeText /Rect [300 400 500 440] /Contents (Ann) "
      "/DA (/Helv 12 Tf 0 g) >>");
  const int old_ap = pdf.add_stream(
      "/Type /XObject /Subtype /Form /BBox [0 0 200 30] /Resources << /Font << /Helv " + at(font) + " >> >>",
      "BT /Helv 12 Tf 2 10 Td (Old) Tj ET");
  const int field = pdf.add(
      "<< /Type /Annot /Subtype /Widget /FT /Tx /T (name) /V (New) /DA (/Helv 12 Tf 0 g) "
      "/Rect [300 600 500 630] /P " +
      at(page) + " /AP << /N " + at(old_ap) + " >> >>");
  const int ink_ap =
      pdf.add_stream("/Type /XObject /Subtype /Form /BBox [390 390 510 460]", "1 w 400 400 m 450 450 l 500 400 l S");
  const int ink = pdf.add(
      "<< /Type /Annot /Subtype /Ink /Subj (Signature) /InkList [[400 400 450 450 500 400]] "
      "/Rect [390 390 510 460] /AP << /N " +
      at(ink_ap) + " >> >>");
  pdf.set(page, "<< /Type /Page /Parent " + at(pages) + " /MediaBox [0 0 612 792] /Resources << /Font << /F1 " +
                    at(font) + " >> >> /Contents " + at(content) + " /Annots [" + at(note) + " " + at(popup) + " " +
                    at(link) + " " + at(hidden) + " " + at(turned) + " " + at(ann) + " " + at(field) + " " + at(ink) +
                    "] >>");
  pdf.set(pages, "<< /Type /Pages /Kids [" + at(page) + "] /Count 1 >>");
  pdf.set(catalog, "<< /Type /Catalog /Pages " + at(pages) + " /AcroForm << /Fields [" + at(field) +
                       "] /NeedAppearances true /DA (/Helv 12 Tf 0 g) /DR << /Font << /Helv " + at(font) +
                       " >> >> >> >>");
  return pdf.build(catalog);
}

// qpdf's JSON of the objects still referenced (a qpdf rewrite drops the
// others), without white space.
std::string live_objects(const std::filesystem::path& path) {
  const std::string copy = path.string() + ".qpdf";
  const auto run = capture(
      {"sh", "-c",
       "qpdf '" + path.string() + "' '" + copy + "' && qpdf --json --json-key=qpdf '" + copy + "' | tr -d ' \\n'"});
  return run && run->status == 0 ? run->out : "qpdf failed";
}

// The /Subtype names in that JSON, each once.
std::set<std::string> subtypes(const std::string& json) {
  std::set<std::string> out;
  const std::string key = "\"/Subtype\":\"/";
  for (std::size_t at = json.find(key); at != std::string::npos; at = json.find(key, at + 1)) {
    const std::size_t start = at + key.size();
    out.insert(json.substr(start, json.find('"', start) - start));
  }
  return out;
}

TEST(FlattenTools, FillAndSignOnSavingThenEverything) {
  TempDir dir;
  write_file(dir / "in.pdf", annotated_pdf());
  const auto path = [&](const char* name) { return (dir / name).string(); };
  write_file(dir / "steps.json", R"([{"tool": "doc_open", "args": {"path": ")" + path("in.pdf") + R"("}},
    {"tool": "doc_save", "args": {"doc": 1, "path": ")" +
                                     path("signed.pdf") + R"(", "flatten_fill_sign": true}},
    {"tool": "doc_flatten", "args": {"doc": 1}},
    {"tool": "doc_save", "args": {"doc": 1, "path": ")" +
                                     path("flat.pdf") + R"("}},
    {"tool": "doc_flatten", "args": {"doc": 1, "comments": false, "fields": false}}])");
  const auto r = run_cli({"run", "--script", path("steps.json")});
  EXPECT_EQ(r.err, "tavrel-cli: step 5 (doc_flatten): nothing to flatten\n");
  EXPECT_NE(r.out.find("\"undo\": \"Flatten\""), std::string::npos) << r.out;

  // Saving with flatten_fill_sign takes the signature only.
  EXPECT_EQ(subtypes(live_objects(dir / "signed.pdf")),
            (std::set<std::string>{"Type1", "Form", "Text", "Popup", "Link", "Square", "FreeText", "Widget"}));

  const auto flat = dir / "flat.pdf";
  const auto checked = qpdf_check(flat);
  ASSERT_TRUE(checked);
  EXPECT_EQ(*checked, "");
  // What is left: the link and the hidden square, and no field.
  const std::string objects = live_objects(flat);
  EXPECT_EQ(subtypes(objects), (std::set<std::string>{"Type1", "Form", "Link", "Square"}));
  EXPECT_NE(objects.find("\"/Fields\":[]"), std::string::npos) << objects;
  const auto text = capture({"pdftotext", flat.string(), "-"});
  ASSERT_TRUE(text && text->status == 0);
  EXPECT_NE(text->out.find("New"), std::string::npos) << text->out;
  EXPECT_NE(text->out.find("Ann"), std::string::npos) << text->out;
  EXPECT_EQ(text->out.find("Old"), std::string::npos) << text->out;
}

}  // namespace
}  // namespace tavrel::cli
