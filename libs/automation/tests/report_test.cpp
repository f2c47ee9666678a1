// The document report of doc_info, the security description that
// doc_unprotect answers, and the rectangles they show.
#include <gtest/gtest.h>

#include "automation_fixture.h"
#include "corpus.h"
#include "pdf_fixture.h"

namespace tavrel::automation {
namespace {

using namespace testing;
using cos::testing::capture;
using json::Value;

// Two pages (the second turned 90°): an outline A (A1, A2), B without a
// target; on page 2 a note, a web link and a layer link that names one
// known and one unknown layer; a text field that sits on no page.
std::string report_pdf() {
  // PDF objects name each other by number. The catalog and the page tree are therefore reserved
  // first and filled with set() once the numbers of their children are known.
  render::testing::PdfFixture pdf;
  const int catalog = pdf.reserve();
  const int pages = pdf.reserve();
  // A standard font without a descriptor or font file, hence "embedded":false and "subset":false
  // in the report.
  const int font = pdf.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  const int content = pdf.add_stream("", "BT /F1 12 Tf 72 700 Td (Hello) Tj ET");
  const int layer = pdf.add("<< /Type /OCG /Name (Notes) >>");
  const std::string parent = " /Parent " + std::to_string(pages) + " 0 R";
  const std::string resources = " /Resources << /Font << /F1 " + std::to_string(font) + " 0 R >> >>";
  const int page1 = pdf.add("<< /Type /Page" + parent + " /MediaBox [0 0 612 792]" + resources + " /Contents " +
                            std::to_string(content) + " 0 R >>");
  // This page is turned a quarter clockwise, so a user-space point (x, y) is shown y from the left
  // and x from the top. The report swaps the pairs: [100 200 120 220] becomes [200,100,220,120].
  const int note = pdf.add(
      "<< /Type /Annot /Subtype /Text /Rect [100 200 120 220] /Contents (Hi) /T (Ann) /NM (n1) /M (D:20240102030405Z) "
      ">>");
  const int web =
      pdf.add("<< /Type /Annot /Subtype /Link /Rect [10 10 50 30] /A << /S /URI /URI (https://example.org/) >> >>");
  // No object 99 is ever added, so the second target resolves to no layer and must be reported as
  // null, not dropped. /PreserveRB is false because true is the PDF default, and a reader that
  // ignored the entry would go unnoticed.
  const int switcher =
      pdf.add("<< /Type /Annot /Subtype /Link /Rect [10 40 50 60] /A << /S /SetOCGState /State [/OFF " +
              std::to_string(layer) + " 0 R /Toggle 99 0 R] /PreserveRB false >> >>");
  const int page2 =
      pdf.add("<< /Type /Page" + parent + " /MediaBox [0 0 612 792] /Rotate 90" + resources + " /Annots [" +
              std::to_string(note) + " 0 R " + std::to_string(web) + " 0 R " + std::to_string(switcher) + " 0 R] >>");
  pdf.set(pages,
          "<< /Type /Pages /Kids [" + std::to_string(page1) + " 0 R " + std::to_string(page2) + " 0 R] /Count 2 >>");

  const int outlines = pdf.reserve();
  // All four are reserved before any is written, as siblings, parents and children point at each
  // other in both directions.
  const int a = pdf.reserve(), a1 = pdf.reserve(), a2 = pdf.reserve(), b = pdf.reserve();
  auto ref = [](int n) { return std::to_string(n) + " 0 R"; };
  pdf.set(outlines, "<< /Type /Outlines /First " + ref(a) + " /Last " + ref(b) + " /Count 2 >>");
  pdf.set(a, "<< /Title (A) /Parent " + ref(outlines) + " /Next " + ref(b) + " /First " + ref(a1) + " /Last " +
                 ref(a2) + " /Count 2 /Dest [" + ref(page1) + " /Fit] >>");
  pdf.set(a1, "<< /Title (A1) /Parent " + ref(a) + " /Next " + ref(a2) + " /Dest [" + ref(page2) + " /Fit] >>");
  // A2 follows A1 but points back to page 1, so a report that took pages from the outline's order
  // rather than from /Dest would fail.
  pdf.set(a2, "<< /Title (A2) /Parent " + ref(a) + " /Prev " + ref(a1) + " /Dest [" + ref(page1) + " /Fit] >>");
  // No /Dest and no action: the item must still be listed, with a null page.
  pdf.set(b, "<< /Title (B) /Parent " + ref(outlines) + " /Prev " + ref(a) + " >>");
  // A field without /Rect or a widget, and in no page's /Annots, so its page is null.
  const int field = pdf.add("<< /FT /Tx /T (name) /V (Ann) /TU (Your name) >>");
  pdf.set(catalog, "<< /Type /Catalog /Pages " + ref(pages) + " /Outlines " + ref(outlines) +
                       " /OCProperties << /OCGs [" + ref(layer) + "] /D << /ON [" + ref(layer) + "] >> >>" +
                       " /AcroForm << /Fields [" + ref(field) + "] >> >>");
  // The information dictionary holds a title only, which is why the author is expected to be null.
  return pdf.build(catalog, "/Info << /Title (Report) >>");
}

// Most parts are compared as written JSON, so an added or missing key fails as surely as a wrong
// value. The keys inside each object are expected in alphabetical order.
TEST(DocInfo, ReportsWhatTheOverviewKnows) {
  TempDir dir;
  write_file(dir / "r.pdf", report_pdf());
  Automation a;
  ASSERT_EQ(call_value(a, "doc_open", json::Object{{"path", (dir / "r.pdf").string()}})["doc"], Value(1));
  const Value report = call_value(a, "doc_info", args(R"({"doc": 1})"));
  ASSERT_TRUE(report.is_object()) << json::write(report);

  EXPECT_EQ(report["security"], args(R"({"protected": false})"));
  // Compared with what summary() gives for the live document, not with a literal, so this checks
  // that the two agree rather than what the summary contains.
  EXPECT_EQ(report["document"], summary(*a.session().get(engine::DocId{1})));
  EXPECT_EQ(report["title"], Value("Report"));
  EXPECT_EQ(report["author"], Value());
  EXPECT_EQ(report["xfa"], Value());
  EXPECT_EQ(report["xfa_layout"], Value());
  EXPECT_EQ(report["pdf_version"], Value("1.7"));
  EXPECT_EQ(report["file_size"], Value(fs::file_size(dir / "r.pdf")));
  // Sizes are those of the page as displayed: the second has the same 612 by 792 media box but,
  // turned by 90, reports 792 by 612.
  EXPECT_EQ(json::write(report["pages"]), R"([{"height":792.0,"label":"1","page":1,"rotation":0,"width":612.0},)"
                                          R"({"height":612.0,"label":"2","page":2,"rotation":90,"width":792.0}])");
  EXPECT_EQ(json::write(report["outline"]),
            R"([{"children":[{"children":[],"page":2,"title":"A1"},{"children":[],"page":1,"title":"A2"}],)"
            R"("page":1,"title":"A"},{"children":[],"page":null,"title":"B"}])");
  EXPECT_EQ(report["outline_more"], Value(false));
  // The modified time is spliced in from the report itself, so the comparison covers the other
  // keys whatever form the time has. The two link annotations on the page must not appear here, as
  // they are listed under links.
  EXPECT_EQ(json::write(report["annotations"]),
            R"([{"author":"Ann","contents":"Hi","in_reply_to":null,"modified":)" +
                json::write(report["annotations"].as_array()->at(0)["modified"]) +
                R"(,"name":"n1","page":2,"rect":[200.0,100.0,220.0,120.0],"type":"Text"}])");
  // Rectangles are turned like the note's: the web link's [10 10 50 30] is shown as [10,10,30,50],
  // the layer link's [10 40 50 60] as [40,10,60,50].
  EXPECT_EQ(json::write(report["links"]),
            R"([{"page":2,"rect":[10.0,10.0,30.0,50.0],"target":{"uri":"https://example.org/"}},)"
            R"({"page":2,"rect":[40.0,10.0,60.0,50.0],"target":{"layers":[{"layer":"Notes","state":"off"},)"
            R"({"layer":null,"state":"toggle"}],"preserve_rb":false}}])");
  EXPECT_EQ(json::write(report["layers"]), R"([{"name":"Notes","visible":true}])");
  EXPECT_EQ(json::write(report["fields"]),
            R"([{"has_actions":false,"kind":"Text","name":"name","page":null,"tooltip":"Your name","value":"Ann"}])");
  EXPECT_EQ(json::write(report["fonts"]),
            R"([{"embedded":false,"encoding":null,"kind":"Type1","name":"Helvetica","subset":false}])");
  // A list with nothing in it is an empty array, unlike the missing single values above, which are
  // null.
  for (const char* key : {"attachments", "warnings", "repairs", "xfa_warnings"})
    EXPECT_EQ(report[key], Value(json::Array{})) << key;
}

TEST(DocInfo, NothingIsReadFromTheFile) {
  TempDir dir;
  write_pdf(dir / "one.pdf");
  Automation a;
  ASSERT_EQ(call_value(a, "doc_open", json::Object{{"path", (dir / "one.pdf").string()}})["doc"], Value(1));
  const Value before = call_value(a, "doc_info", args(R"({"doc": 1})"));
  // With the file gone, the second report can match only if its values, the file size among them,
  // were kept from opening.
  fs::remove(dir / "one.pdf");
  EXPECT_EQ(call_value(a, "doc_info", args(R"({"doc": 1})")), before);
  EXPECT_EQ(call(a, "doc_info", args(R"({"doc": 2})")), "error: no open document with id 2 (see doc_list)");
}

// Encrypted by qpdf with AES-256, printing at low quality only.
bool qpdf_encrypt(const fs::path& in, const fs::path& out) {
  // qpdf takes the user password, the owner password and the key length by position, and the lone
  // "--" ends the encryption options before the file names.
  const auto run =
      capture({"qpdf", "--encrypt", "user", "owner", "256", "--print=low", "--", in.string(), out.string()});
  // Both parts are needed: the first covers a run without a result, the second a qpdf that ran and
  // failed.
  return run && run->status == 0;
}

// The same file is opened twice with different passwords and becomes two documents, so the
// permissions must belong to the opened document and not to the path.
TEST(DocInfo, PermissionsAsTheUserAndAsTheOwner) {
  TempDir dir;
  write_pdf(dir / "plain.pdf");
  ASSERT_TRUE(qpdf_encrypt(dir / "plain.pdf", dir / "locked.pdf"));
  Automation a;
  ASSERT_EQ(
      call_value(a, "doc_open", json::Object{{"path", (dir / "locked.pdf").string()}, {"password", "user"}})["doc"],
      Value(1));
  ASSERT_EQ(
      call_value(a, "doc_open", json::Object{{"path", (dir / "locked.pdf").string()}, {"password", "owner"}})["doc"],
      Value(2));
  EXPECT_EQ(json::write(call_value(a, "doc_info", args(R"({"doc": 1})"))["security"]),
            R"({"accessibility":true,"annotate":true,"assemble":true,"copy":true,"fill_forms":true,)"
            R"("method":"AES, 256-bit","modify":true,"opened_as_owner":false,"pending":false,"printing":"low",)"
            R"("protected":true})");
  // The owner is not bound by the restrictions, so printing is "high" here although the file was
  // written with --print=low.
  EXPECT_EQ(json::write(call_value(a, "doc_info", args(R"({"doc": 2})"))["security"]),
            R"({"accessibility":true,"annotate":true,"assemble":true,"copy":true,"fill_forms":true,)"
            R"("method":"AES, 256-bit","modify":true,"opened_as_owner":true,"pending":false,"printing":"high",)"
            R"("protected":true})");

  // 40-bit (revision 2) allowing nothing: /P -64 has bits 9 to 12 set, which
  // that revision does not define, so they allow nothing either.
  const auto weak =
      capture({"qpdf", "--allow-weak-crypto", "--encrypt", "user", "owner", "40", "--print=n", "--modify=n",
               "--extract=n", "--annotate=n", "--", (dir / "plain.pdf").string(), (dir / "weak.pdf").string()});
  // qpdf needs --allow-weak-crypto before it writes RC4 at all. Asserting here keeps a failed run
  // from showing up later as a puzzling open error.
  ASSERT_TRUE(weak && weak->status == 0);
  ASSERT_EQ(call_value(a, "doc_open", json::Object{{"path", (dir / "weak.pdf").string()}, {"password", "user"}})["doc"],
            Value(3));
  // The command turned off printing, modifying, extracting and annotating only. Accessibility,
  // assembling and form filling must come out false as well, with no bits of their own in this
  // revision.
  EXPECT_EQ(json::write(call_value(a, "doc_info", args(R"({"doc": 3})"))["security"]),
            R"({"accessibility":false,"annotate":false,"assemble":false,"copy":false,"fill_forms":false,)"
            R"("method":"RC4, 40-bit","modify":false,"opened_as_owner":false,"pending":false,"printing":"none",)"
            R"("protected":true})");
}

TEST(DocUnprotect, TheSavedFileIsNoLongerEncrypted) {
  TempDir dir;
  write_pdf(dir / "plain.pdf", 2);
  ASSERT_TRUE(qpdf_encrypt(dir / "plain.pdf", dir / "locked.pdf"));
  Automation a;
  ASSERT_EQ(
      call_value(a, "doc_open", json::Object{{"path", (dir / "locked.pdf").string()}, {"password", "owner"}})["doc"],
      Value(1));
  // The answer already shows the new state, before anything is saved. The removal is an undo step,
  // and a second call is refused because the open document counts, not the file on disk, which is
  // still encrypted.
  const Value answer = call_value(a, "doc_unprotect", args(R"({"doc": 1})"));
  EXPECT_EQ(answer["undo"], Value("Remove security")) << json::write(answer);
  EXPECT_EQ(answer["security"], args(R"({"protected": false})"));
  EXPECT_EQ(call(a, "doc_unprotect", args(R"({"doc": 1})")), "error: the document isn't protected");

  // The save has to be a full rewrite: an incremental one would append to the original bytes,
  // which are encrypted.
  ASSERT_EQ(call_value(a, "doc_save", json::Object{{"doc", 1}, {"path", (dir / "open.pdf").string()}})["incremental"],
            Value(false));
  const auto encrypted = capture({"qpdf", "--is-encrypted", (dir / "open.pdf").string()});
  // Only the run itself is asserted, since this qpdf option answers through its exit status and a
  // nonzero one is the wanted result.
  ASSERT_TRUE(encrypted);
  EXPECT_EQ(encrypted->status, 2);  // not encrypted
  // The status above says nothing about the file's structure, so qpdf also reads it through.
  const auto check = capture({"qpdf", "--check", (dir / "open.pdf").string()});
  EXPECT_TRUE(check && check->status == 0);
}

}  // namespace
}  // namespace tavrel::automation
