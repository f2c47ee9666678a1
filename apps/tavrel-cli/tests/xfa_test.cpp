// Dynamic XFA forms from the console: laid out when opened, reported by
// info, filled and saved over the automation server.
#include <gtest/gtest.h>

#include "cli_fixture.h"
#include "json/write.h"

namespace tavrel::cli::testing {
namespace {

// A form of a heading, a name field and a repeatable row of one field, with
// 80 rows of data; `dynamic` asks for the layout, else the AcroForm lists a
// field of its own and the form is static. `other` replaces the template.
std::string xfa_form(bool dynamic, std::optional<std::string> other = std::nullopt) {
  // Eighty entries, "Item 0" to "Item 79", exceed the 50 that the layout takes, so the repeatable
  // row always meets its limit in these tests.
  std::string rows;
  for (int i = 0; i < 80; ++i) rows += "<row><v>Item " + std::to_string(i) + "</v></row>";
  render::testing::PdfFixture pdf;
  // The catalog's and page tree's numbers are reserved before their contents exist, because the
  // page names its parent and the page tree names the page in turn.
  const int catalog = pdf.reserve();
  const int pages = pdf.reserve();
  const int page = pdf.add("<< /Type /Page /Parent " + std::to_string(pages) + " 0 R /MediaBox [0 0 612 792] >>");
  pdf.set(pages, "<< /Type /Pages /Kids [" + std::to_string(page) + " 0 R] /Count 1 >>");
  // The XFA array's streams read as one XML document when joined in order: this one opens the xdp
  // element, the template and datasets sit inside it, and the postamble closes it.
  const int preamble = pdf.add_stream("", "<xdp:xdp xmlns:xdp='http://ns.adobe.com/xdp/'>");
  const int tmpl = pdf.add_stream(
      "",
      other
          ? *other
          : "<template xmlns='http://www.xfa.org/schema/xfa-template/3.3/'><subform name='form1' layout='tb'><pageSet>"
            "<pageArea><contentArea x='0.5in' y='0.5in' w='7.5in' h='10in'/><medium short='8.5in' long='11in'/>"
            "</pageArea></pageSet><draw name='title' w='300pt' h='20pt'><value><text>Quarterly claim "
            "form</text></value>"
            "</draw><field name='name' w='200pt' h='20pt'/><subform name='row' layout='tb'><occur min='0' max='-1'/>"
            "<field name='v' w='200pt' h='18pt'/></subform></subform></template>");
  // Data binds to the template by name, so form1, name, row and v must match the subforms and
  // fields above. The row's occur element, with min 0 and max -1, lets it repeat once for each
  // entry.
  const int data = pdf.add_stream("",
                                  "<xfa:datasets xmlns:xfa='http://www.xfa.org/schema/xfa-data/1.0/'><xfa:data><form1>"
                                  "<name>Ann</name>" +
                                      rows + "</form1></xfa:data></xfa:datasets>");
  const int postamble = pdf.add_stream("", "</xdp:xdp>");
  // The widget is added to both kinds of form, but only the static one lists it in its AcroForm.
  const int widget = pdf.add("<< /Type /Annot /Subtype /Widget /FT /Tx /T (name) /Rect [0 0 10 10] >>");
  auto ref = [](int n) { return std::to_string(n) + " 0 R"; };
  const std::string fields = dynamic ? "[]" : "[" + ref(widget) + "]";
  pdf.set(catalog, "<< /Type /Catalog /Pages " + ref(pages) + (dynamic ? " /NeedsRendering true" : "") +
                       " /AcroForm << /Fields " + fields + " /XFA [(preamble) " + ref(preamble) + " (template) " +
                       ref(tmpl) + " (datasets) " + ref(data) + " (postamble) " + ref(postamble) + "] >> >>");
  return pdf.build(catalog);
}

json::Value info(const std::filesystem::path& file) {
  const CliRun run = run_cli({"info", file.string()});
  EXPECT_EQ(run.code, 0) << run.err;
  // Output that does not parse becomes a default value, so the caller's own expectations fail
  // instead of the helper stopping the test.
  return json::parse(run.out).value_or(json::Value());
}

TEST(CliXfa, InfoLaysOutOnlyDynamicForms) {
  TempDir dir;
  write_file(dir / "dynamic.pdf", xfa_form(true));
  write_file(dir / "static.pdf", xfa_form(false));
  const json::Value dynamic = info(dir / "dynamic.pdf");
  EXPECT_EQ(json::write(dynamic["xfa"]), "\"dynamic\"");
  // Fields are the name plus 50 rows, 51. The heading and name take 20 points each and the rows 50
  // × 18 = 900, so 940 points flow through a content area of 10 inches, or 720 points, and need
  // two pages.
  EXPECT_EQ(json::write(dynamic["xfa_layout"]),
            R"({"fields":51,"pages":2,"warnings":["row: only the first 50 of 80 data entries are laid out"]})");
  const json::Value fixed = info(dir / "static.pdf");
  EXPECT_EQ(json::write(fixed["xfa"]), "\"static\"");
  EXPECT_EQ(json::write(fixed["xfa_layout"]), "null");
}

TEST(CliXfa, InfoCarriesTheWarningsOfALayoutThatFailed) {
  const std::string ns = "<template xmlns='http://www.xfa.org/schema/xfa-template/3.3/'>";
  std::string deep = ns;
  for (int i = 0; i < 5000; ++i) deep += "<subform name='s' layout='tb'>";
  for (int i = 0; i < 5000; ++i) deep += "</subform>";
  deep += "</template>";
  // The first case pins the whole message. The deeply nested one pins only the opening, so its
  // reason may be worded differently.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {ns + "</template>",
       "This dynamic XFA form could not be laid out: the XFA template could not be read: the template has no root "
       "subform"},
      {deep, "This dynamic XFA form could not be laid out: "},
  };
  for (const auto& [tmpl, warning] : cases) {
    TempDir dir;
    write_file(dir / "form.pdf", xfa_form(true, tmpl));
    const json::Value summary = info(dir / "form.pdf");
    EXPECT_EQ(json::write(summary["xfa_layout"]), "null");
    const std::string warnings = json::write(summary["warnings"]);
    ASSERT_NE(summary["warnings"].as_array(), nullptr);
    EXPECT_EQ(summary["warnings"].as_array()->size(), 1u) << warnings;
    // The comparison runs on the written JSON array, hence the bracket and quote before the
    // expected text.
    EXPECT_TRUE(warnings.starts_with("[\"" + warning)) << warnings;
  }
}

TEST(CliXfa, FilledAndSavedFormKeepsItsLayoutAndData) {
  TempDir dir;
  write_file(dir / "form.pdf", xfa_form(true));
  // All three calls go to one server run, since the fill and the save name the document opened by
  // the first as 1.
  const auto replies = mcp(dir, {{"doc_open", R"({"path":")" + (dir / "form.pdf").string() + R"("})"},
                                 {"form_fill", R"({"doc":1,"values":{"name":"Bob & Co"}})"},
                                 {"doc_save", R"({"doc":1,"path":")" + (dir / "saved.pdf").string() + R"("})"}});
  ASSERT_EQ(replies.size(), 3u);
  EXPECT_EQ(replies[0]["pages"].as_u64(), 2u);
  EXPECT_EQ(replies[1]["filled"].as_u64(), 1u);
  EXPECT_EQ(qpdf_check(dir / "saved.pdf"), "");
  // Opened again, the form is read back from its record, not laid out anew.
  const json::Value saved = info(dir / "saved.pdf");
  EXPECT_EQ(saved["pages"].as_u64(), 2u);
  EXPECT_EQ(saved["xfa_layout"]["pages"].as_u64(), 2u);
  // QDF mode writes streams uncompressed, so the saved datasets can be searched as plain text.
  const auto data =
      cos::testing::capture({"qpdf", "--qdf", "--object-streams=disable", (dir / "saved.pdf").string(), "-"}, true);
  ASSERT_TRUE(data);
  // The ampersand typed as a plain character must be escaped in the saved XML, or the datasets
  // would no longer parse.
  EXPECT_NE(data->out.find("<name>Bob &amp; Co</name>"), std::string::npos);
}

}  // namespace
}  // namespace tavrel::cli::testing
