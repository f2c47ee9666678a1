// The JavaScript and field-script tools run from one script over a generated
// three-page form, the saved file read back by qpdf.
#include <gtest/gtest.h>

#include <string>

#include "cli_fixture.h"
#include "engine_fixture.h"

namespace tavrel::cli {
namespace {

using cos::testing::capture;
using testing::run_cli;
using testing::TempDir;
using testing::write_file;

// Amount (3) and Total on the first of three pages.
std::string three_page_form() {
  // The bodies are numbered from 1 in list order: 1 is the catalog, 2 the page tree, 3 to 5 the
  // pages, 6 the form, 7 Amount and 8 Total. The references are written to match, so a body put in
  // the middle means renumbering those after it.
  const cos::SharedBuffer pdf = engine::testing::pdf_of(
      {"<< /Type /Catalog /Pages 2 0 R /AcroForm 6 0 R >>", "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>",
       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [7 0 R 8 0 R] >>",
       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>",
       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>", "<< /Fields [7 0 R 8 0 R] /DA (/Helv 0 Tf 0 g) >>",
       "<< /Type /Annot /Subtype /Widget /T (Amount) /FT /Tx /V (3) /Rect [10 700 200 720] /P 3 0 R >>",
       "<< /Type /Annot /Subtype /Widget /T (Total) /FT /Tx /Rect [10 650 200 670] /P 3 0 R >>"},
      "/Root 1 0 R");
  return std::string(reinterpret_cast<const char*>(pdf->data()), pdf->size());
}

// qpdf's objects of the file, with references followed.
struct QpdfObjects {
  // Owns the parsed report. The functions below hand out references into it, so it has to outlive
  // them.
  json::Value report;
  // In qpdf's JSON the value of "qpdf" is a pair, a header at 0 and the map of objects at 1.
  const json::Value& objects() const { return (*report.as_object()->find("qpdf")->as_array())[1]; }
  // Follows one reference: "7 0 R" is looked up as "obj:7 0 R" and its "value" returned. A direct
  // value comes back as it is, so the test need not know which form the writer chose.
  const json::Value& get(const json::Value& ref) const {
    static const json::Value none;
    const std::string* text = ref.as_string();
    if (!text || !text->ends_with(" R")) return ref;
    const json::Value* object = objects().as_object()->find("obj:" + *text);
    return object ? (*object)["value"] : none;
  }
};

// Step 11 turns JavaScript off, so step 12 is meant to fail: the run ends with code 1, yet the
// answers of the earlier steps are printed and step 10 has already saved out.pdf.
TEST(ScriptTools, OneScriptOverAForm) {
  TempDir dir;
  write_file(dir / "form.pdf", three_page_form());
  // The delimiter j is needed because scripts such as this.print() are followed by a quote, which
  // would end a plain raw string.
  write_file(dir / "steps.json", R"j([{"tool": "doc_open", "args": {"path": ")j" + (dir / "form.pdf").string() +
                                     R"j("}},
    {"tool": "js_enabled", "args": {}},
    {"tool": "js_run", "args": {"doc": 1, "script": "'hi'"}},
    {"tool": "js_run", "args": {"doc": 1, "script": "app.alert('x');console.println('c');this.print()"}},
    {"tool": "js_run", "args": {"doc": 1, "script": "this.getField('Amount').value = 5; this.resetForm()"}},
    {"tool": "edit_undo", "args": {"doc": 1}},
    {"tool": "form_set_script", "args": {"doc": 1, "field": "Total", "event": "calculate",
                                         "script": "event.value=2;console.println('calc')"}},
    {"tool": "js_set_document_script", "args": {"doc": 1, "name": "init", "script": "var rate = 2;"}},
    {"tool": "form_set_actions", "args": {"doc": 1, "field": "Total", "actions": [
      {"trigger": "mouse_up", "url": "https://example.org/"}, {"trigger": "on_blur", "page": 3}]}},
    {"tool": "doc_save", "args": {"doc": 1, "path": ")j" +
                                     (dir / "out.pdf").string() + R"j("}},
    {"tool": "js_enabled", "args": {"enabled": false}},
    {"tool": "js_run", "args": {"doc": 1, "script": "1"}}])j");
  const auto r = run_cli({"run", "--script", (dir / "steps.json").string()});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("step 12 (js_run): JavaScript is turned off (Preferences ▸ JavaScript)"), std::string::npos)
      << r.err;
  // Each text may stand anywhere in the output, so the order of the answers is not checked. The
  // "calc" line shows that setting a calculate script also runs it.
  for (const char* expected : {
           R"({
  "enabled": true
})",
           R"({
  "alerts": [],
  "console": [],
  "error": null,
  "requests": [],
  "result": "hi"
})",
           R"({
  "alerts": [
    "x"
  ],
  "console": [
    "c"
  ],
  "error": null,
  "requests": [
    {
      "print": true
    }
  ],
  "result": null
})",
           R"("undone": "Run JavaScript")",
           R"({
  "console": [
    "calc"
  ],
  "errors": [],
  "event": "calculate",
  "field": "Total"
})",
           R"("name": "init",)",
       })
    EXPECT_NE(r.out.find(expected), std::string::npos) << expected << "\n" << r.out;

  const auto qpdf = capture({"qpdf", "--json", "--json-key=qpdf", (dir / "out.pdf").string()});
  ASSERT_TRUE(qpdf && qpdf->status == 0);
  auto parsed = json::parse(qpdf->out);
  ASSERT_TRUE(parsed);
  const QpdfObjects file{std::move(*parsed)};
  const json::Value& trailer = (*file.objects().as_object()->find("trailer"))["value"];
  const json::Value& catalog = file.get(trailer["/Root"]);
  // A name tree lists keys and values in turn, so one script gives two elements: its name, then a
  // reference to its action. qpdf marks text strings with "u:".
  const json::Array& names = *file.get(file.get(catalog["/Names"])["/JavaScript"])["/Names"].as_array();
  ASSERT_EQ(names.size(), 2u);
  EXPECT_EQ(names[0], json::Value("u:init"));
  EXPECT_EQ(file.get(names[1])["/JS"], json::Value("u:var rate = 2;"));
  const json::Value& form = file.get(catalog["/AcroForm"]);
  const json::Array& order = *form["/CO"].as_array();
  // Total is the second entry of /Fields in three_page_form(). The reference itself is kept, since
  // /CO must name that same object.
  const json::Value& total_ref = form["/Fields"].as_array()->at(1);
  const json::Value& total = file.get(total_ref);
  ASSERT_FALSE(order.empty());
  EXPECT_EQ(order.back(), total_ref);
  EXPECT_EQ(total["/T"], json::Value("u:Total"));
  EXPECT_EQ(file.get(total["/A"])["/URI"], json::Value("u:https://example.org/"));
  const json::Value& blur = file.get(file.get(total["/AA"])["/Bl"]);
  EXPECT_EQ(blur["/S"], json::Value("/GoTo"));
  // Page 3 of the step is index 2 of /Kids.
  const json::Value& third_page = file.get(file.get(catalog["/Pages"])["/Kids"]).as_array()->at(2);
  EXPECT_EQ(blur["/D"], json::Value(json::Array{third_page, json::Value("/Fit")}));
}

}  // namespace
}  // namespace tavrel::cli
