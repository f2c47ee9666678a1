// Rectangles that the tools answer from single-precision numbers come out as
// their shortest decimals, and an overflowing coordinate as the largest
// single-precision value, never as null.
#include <gtest/gtest.h>
#include <unistd.h>

#include "automation_fixture.h"
#include "pdf_fixture.h"

namespace tavrel::automation {
namespace {

using testing::args;
using testing::call;

// A letter page with a square, a stamp reaching past every real, a link and
// a text field, each placed on hundredths that single precision cannot hold.
std::string marked_pdf() {
  // Catalog, tree and page get their object numbers first, because the objects refer to each
  // other: the field names its page before the page is written, and the page names the tree.
  render::testing::PdfFixture pdf;
  const int catalog = pdf.reserve();
  const int tree = pdf.reserve();
  const int page = pdf.reserve();
  const int square = pdf.add("<< /Type /Annot /Subtype /Square /Rect [100.01 92.6 272.4 200] /C [1 0 0] >>");
  // 1e400 is beyond even double precision, whose largest value is about 1.8e308.
  const int stamp = pdf.add("<< /Type /Annot /Subtype /Stamp /Rect [0 0 1e400 30] /Name /Approved >>");
  const int link = pdf.add(
      "<< /Type /Annot /Subtype /Link /Rect [72.3 700.7 200.1 720] /A << /S /URI /URI "
      "(https://example.com/) >> >>");
  const std::string p = std::to_string(page) + " 0 R";
  const int field =
      pdf.add("<< /Type /Annot /Subtype /Widget /FT /Tx /T (Name) /Rect [300.3 500.5 400.7 520.2] /P " + p + " >>");
  pdf.set(page, "<< /Type /Page /Parent " + std::to_string(tree) + " 0 R /MediaBox [0 0 612 792] /Annots [" +
                    std::to_string(square) + " 0 R " + std::to_string(stamp) + " 0 R " + std::to_string(link) +
                    " 0 R " + std::to_string(field) + " 0 R] >>");
  pdf.set(tree, "<< /Type /Pages /Kids [" + p + "] /Count 1 >>");
  // The field is listed both among the page's annotations and in the form's Fields, which makes it
  // a form field as well as a widget.
  pdf.set(catalog, "<< /Type /Catalog /Pages " + std::to_string(tree) + " 0 R /AcroForm << /Fields [" +
                       std::to_string(field) + " 0 R] >> >>");
  return pdf.build(catalog);
}

TEST(AnsweredRects, ShortestSinglePrecisionDecimals) {
  testing::TempDir dir;
  Automation a;
  // The root must be set before the calls below, which name ann.p12 and signed.pdf relative to it.
  a.set_root(std::filesystem::canonical(dir.path));
  testing::write_file(dir / "a.pdf", marked_pdf());
  ASSERT_EQ(testing::call_value(a, "doc_open", json::Object{{"path", (dir / "a.pdf").string()}})["doc"],
            json::Value(1));
  const std::string password = "pw-" + std::to_string(getpid());
  // Creates the identity that the signing case uses later. A JSON object starts with a brace and a
  // failure with "error: ", so one character tells them apart.
  ASSERT_EQ(call(a, "sign_id_create",
                 json::Object{{"name", "Ann Example"}, {"password", password}, {"path", "ann.p12"}, {"key", "p256"}})
                .substr(0, 1),
            "{");
  const json::Value signing = json::Object{{"doc", 1},
                                           {"id", "ann.p12"},
                                           {"password", password},
                                           {"out", "signed.pdf"},
                                           {"rect", args("[72, 72, 272, 122]")}};
  // Answers measure y down from the top of the 792-point page, while the file measures it up from
  // the bottom. The square's 92.6 to 200 becomes 792 - 200 = 592 to 792 - 92.6 = 699.4, and the
  // link's 700.7 to 720 becomes 72 to 91.3. The signing rectangle is given from the top already
  // and comes back unchanged.
  const struct {
    const char* tool;
    json::Value arguments;
    const char* rect;
  } cases[] = {
      {"comment_list", args(R"({"doc": 1})"), R"("rect":[100.01,592.0,272.4,699.4])"},
      {"comment_list", args(R"({"doc": 1})"), R"("rect":[0.0,762.0,3.4028235e38,792.0])"},
      {"link_list", args(R"({"doc": 1})"), R"("rect":[72.3,72.0,200.1,91.3])"},
      {"form_fields", args(R"({"doc": 1})"), R"("rect":[300.3,271.8,400.7,291.5])"},
      {"sign_document", signing, R"("rect":[72.0,72.0,272.0,122.0])"},
  };
  for (const auto& c : cases) {
    const std::string answer = call(a, c.tool, c.arguments);
    // Looks for the rectangle's exact text within the whole answer, since comparing parsed numbers
    // would not show extra digits.
    EXPECT_NE(answer.find(c.rect), std::string::npos) << c.tool << ": " << answer;
  }
}

}  // namespace
}  // namespace tavrel::automation
