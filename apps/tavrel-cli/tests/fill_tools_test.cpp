// Filling a generated form from a script: values of every kind, the
// calculated fields, the signature field refused, and the saved file read
// back by qpdf and by a renderer's text after flattening.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "cli_fixture.h"
#include "engine_fixture.h"
#include "json/write.h"

namespace tavrel::cli {
namespace {

using cos::testing::capture;
using testing::run_cli;
using testing::TempDir;
using testing::write_file;

// A price and a quantity, their product (a currency format and a product
// calculation), a notation field one more than the product, a name, a check
// box, a radio group of S and M, a multi-select list and a signature field.
cos::SharedBuffer order_form() {
  cos::testing::TestFile f;
  // /Fields lists the radio group 16 but not its two buttons, while the page's /Annots lists the
  // buttons 17 and 18 but not the group, which has no rectangle of its own. /CO puts the product
  // (13) before the notation field (14), which reads the product's result.
  f.object(1,
           "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [10 0 R 11 0 R 12 0 R 13 0 R 14 0 R 15 0 R "
           "16 0 R 19 0 R 20 0 R] /DA (/Helv 0 Tf 0 g) /CO [13 0 R 14 0 R] >> >>");
  f.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  f.object(3,
           "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] "
           "/Annots [10 0 R 11 0 R 12 0 R 13 0 R 14 0 R 15 0 R 17 0 R 18 0 R 19 0 R 20 0 R] >>");
  // One empty form serves as the appearance of each button state. What matters for the check box
  // and the radio buttons is the state names, not what is drawn.
  f.object(5, "<< /Type /XObject /Subtype /Form /BBox [0 0 12 12] /Length 0 >>\nstream\n\nendstream");
  f.object(10, "<< /Type /Annot /Subtype /Widget /P 3 0 R /T (name) /FT /Tx /Rect [50 700 250 720] >>");
  f.object(11, "<< /Type /Annot /Subtype /Widget /P 3 0 R /T (price) /FT /Tx /Rect [50 670 250 690] >>");
  f.object(12, "<< /Type /Annot /Subtype /Widget /P 3 0 R /T (qty) /FT /Tx /Rect [50 640 250 660] >>");
  // The two actions do different work: /C computes the value from price and qty, and /F only
  // shapes how it is shown. That is why the test expects a stored 3703.5 beside a displayed
  // $3,703.50.
  f.object(13,
           "<< /Type /Annot /Subtype /Widget /P 3 0 R /T (product) /FT /Tx /Rect [50 610 250 630] /AA << "
           "/F << /S /JavaScript /JS (AFNumber_Format\\(2, 0, 0, 0, \"$\", true\\);) >> "
           "/C << /S /JavaScript /JS (AFSimple_Calculate\\(\"PRD\", new Array\\(\"price\", \"qty\"\\)\\);) >> >> >>");
  // The whole script is a JavaScript comment, so running it as code would yield nothing; the value
  // has to come from reading the text between BVCALC and EVCALC.
  f.object(14,
           "<< /Type /Annot /Subtype /Widget /P 3 0 R /T (notation) /FT /Tx /Rect [50 580 250 600] /AA << "
           "/C << /S /JavaScript /JS (/** BVCALC product + 1 EVCALC **/) >> >> >>");
  f.object(15,
           "<< /Type /Annot /Subtype /Widget /P 3 0 R /T (agree) /FT /Btn /Rect [50 550 62 562] "
           "/AP << /N << /Yes 5 0 R /Off 5 0 R >> >> /AS /Off >>");
  // /Opt gives the export values in the order of the kids, whose on states are named by index: /0
  // is S and /1 is M. Filling in "M" must therefore store /1.
  f.object(16, "<< /T (size) /FT /Btn /Ff 49152 /Opt [(S) (M)] /Kids [17 0 R 18 0 R] >>");
  f.object(17,
           "<< /Type /Annot /Subtype /Widget /P 3 0 R /Parent 16 0 R /Rect [50 520 62 532] "
           "/AP << /N << /0 5 0 R /Off 5 0 R >> >> /AS /Off >>");
  f.object(18,
           "<< /Type /Annot /Subtype /Widget /P 3 0 R /Parent 16 0 R /Rect [70 520 82 532] "
           "/AP << /N << /1 5 0 R /Off 5 0 R >> >> /AS /Off >>");
  // The flag is bit 22, multi-select, without which the list could not hold both red and blue.
  f.object(19,
           "<< /Type /Annot /Subtype /Widget /P 3 0 R /T (colours) /FT /Ch /Ff 2097152 "
           "/Opt [(red) (green) (blue)] /Rect [50 440 250 500] >>");
  f.object(20, "<< /Type /Annot /Subtype /Widget /P 3 0 R /T (sig) /FT /Sig /Rect [50 380 250 420] >>");
  f.xref_table("/Size 21 /Root 1 0 R");
  return f.buffer();
}

// Gives each test its own folder with a fresh order.pdf, so a form saved by one test can't reach
// another. The folder lives as long as the struct.
struct OrderDir {
  TempDir dir;
  OrderDir() {
    const cos::SharedBuffer pdf = order_form();
    write_file(dir / "order.pdf", std::string_view(reinterpret_cast<const char*>(pdf->data()), pdf->size()));
  }
  // Takes the steps as JSON objects joined by commas, without the outer brackets, and puts
  // doc_open in front of them. The caller's first step is therefore step 2 in error messages, and
  // the form is doc 1.
  testing::CliRun script(const std::string& steps) const {
    write_file(dir / "steps.json",
               R"([{"tool": "doc_open", "args": {"path": ")" + (dir / "order.pdf").string() + R"("}}, )" + steps + "]");
    return run_cli({"run", "--script", (dir / "steps.json").string()});
  }
};

TEST(FillTools, FilledFormSavedAndReadBack) {
  OrderDir f;
  const auto r = f.script(R"({"tool": "form_fill", "args": {"doc": 1, "values": {"name": "Ann", "price": 1234.5,
      "qty": 3, "agree": true, "size": "M", "colours": ["red", "blue"]}}},
    {"tool": "form_fields", "args": {"doc": 1}},
    {"tool": "doc_save", "args": {"doc": 1}})");
  ASSERT_EQ(r.code, 0) << r.err;
  // Six counts the values given by the script; product and notation, which are calculated, are not
  // among them.
  EXPECT_NE(r.out.find(R"("filled": 6)"), std::string::npos) << r.out;
  // 1234.5 × 3 = 3703.5, shown with the dollar sign, a thousands comma and two decimals; the
  // notation field adds 1 and gets 3704.5.
  EXPECT_NE(r.out.find(R"("display": "$3,703.50")"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(R"("value": "3703.5")"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(R"("value": "3704.5")"), std::string::npos) << r.out;

  const std::string saved = (f.dir / "order.pdf").string();
  const auto check = capture({"qpdf", "--check", saved}, true);
  ASSERT_TRUE(check);
  EXPECT_EQ(check->status, 0) << check->out;
  EXPECT_EQ(check->out.find("WARNING"), std::string::npos) << check->out;

  const auto listed = capture({"qpdf", "--json", "--json-key=acroform", saved});
  ASSERT_TRUE(listed);
  const auto report = json::parse(listed->out);
  ASSERT_TRUE(report);
  std::map<std::string, std::string> values;
  // Each value is kept as JSON text, so strings, names and arrays compare alike. In qpdf's JSON a
  // text string starts with "u:" and a name with "/".
  for (const json::Value& field : *(*report)["acroform"]["fields"].as_array())
    if (const std::string* name = field["fullname"].as_string()) values[*name] = json::write(field["value"]);
  EXPECT_EQ(values["name"], "\"u:Ann\"");
  EXPECT_EQ(values["product"], "\"u:3703.5\"");
  EXPECT_EQ(values["notation"], "\"u:3704.5\"");
  EXPECT_EQ(values["agree"], "\"/Yes\"");
  EXPECT_EQ(values["size"], "\"/1\"");
  EXPECT_EQ(values["colours"], R"(["u:red","u:blue"])");

  const std::string flat = (f.dir / "flat.pdf").string();
  // Flattening bakes existing appearances into the page. The name and product widgets started
  // without any, so finding their text afterwards shows that filling wrote them.
  const auto flattened = capture({"qpdf", "--flatten-annotations=all", saved, flat}, true);
  ASSERT_TRUE(flattened);
  // qpdf exits with 3 when it succeeded with warnings, which is accepted here; the saved form
  // itself had to pass its check with none.
  ASSERT_TRUE(flattened->status == 0 || flattened->status == 3) << flattened->out;
  const auto text = capture({"pdftotext", flat, "-"});
  ASSERT_TRUE(text);
  EXPECT_NE(text->out.find("Ann"), std::string::npos) << text->out;
  EXPECT_NE(text->out.find("$3,703.50"), std::string::npos) << text->out;
}

TEST(FillTools, SignatureFieldRefused) {
  OrderDir f;
  const auto r = f.script(R"({"tool": "form_fill", "args": {"doc": 1, "values": {"sig": "x"}}})");
  EXPECT_EQ(r.code, 1);
  // The whole error text is compared, so a change to the wording, the step number or the line end
  // fails here.
  EXPECT_EQ(r.err,
            "tavrel-cli: step 2 (form_fill): \"sig\" is a signature field; sign it with Fill & Sign or a digital ID\n");
}

}  // namespace
}  // namespace tavrel::cli
