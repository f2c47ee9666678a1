// form_merge_data over data files and filled forms written by the test, and
// form_detect_fields over a flat page: results, refusals and the one undo
// step.
#include <gtest/gtest.h>

#include "automation_fixture.h"

namespace tavrel::automation {
namespace {

using namespace testing;
using json::Object;

// Names and values go into the PDF strings unescaped, so they must not hold backslashes or
// unbalanced parentheses. An empty list gives an empty /Fields array, which is still a valid form
// data file.
std::string fdf(const std::vector<std::pair<std::string, std::string>>& values) {
  std::string fields;
  for (const auto& [name, value] : values) fields += "<< /T (" + name + ") /V (" + value + ") >> ";
  return "%FDF-1.2\n1 0 obj\n<< /FDF << /Fields [" + fields + "] >> >>\nendobj\ntrailer\n<< /Root 1 0 R >>\n%%EOF\n";
}

// Nothing is escaped here either: a & or < in a name or value would break the XML.
std::string xfdf(const std::vector<std::pair<std::string, std::string>>& values) {
  std::string fields;
  for (const auto& [name, value] : values)
    fields += "<field name=\"" + name + "\"><value>" + value + "</value></field>";
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><xfdf xmlns=\"http://ns.adobe.com/xfdf/\"><fields>" + fields +
         "</fields></xfdf>";
}

// A filled form: a text field A holding 7.
std::string filled_pdf() {
  render::testing::PdfFixture pdf;
  // The objects refer to one another in a circle (page to widget, widget to page, tree to page),
  // so the numbers are reserved before any body is written.
  const int catalog = pdf.reserve();
  const int tree = pdf.reserve();
  const int widget = pdf.reserve();
  const int page = pdf.add("<< /Type /Page /Parent " + std::to_string(tree) + " 0 R /MediaBox [0 0 612 792] /Annots [" +
                           std::to_string(widget) + " 0 R] >>");
  pdf.set(widget, "<< /Type /Annot /Subtype /Widget /FT /Tx /T (A) /V (7) /Rect [50 700 250 720] /P " +
                      std::to_string(page) + " 0 R >>");
  pdf.set(tree, "<< /Type /Pages /Kids [" + std::to_string(page) + " 0 R] /Count 1 >>");
  pdf.set(catalog, "<< /Type /Catalog /Pages " + std::to_string(tree) + " 0 R /AcroForm << /Fields [" +
                       std::to_string(widget) + " 0 R] >> >>");
  return pdf.build(catalog);
}

TEST(FormMergeData, Tables) {
  struct Case {
    // what labels a failure. The files are written and passed in the order given, which is also
    // the order of the rows. OUT in result stands for the output path, known only at run time.
    const char* what;
    std::vector<std::pair<const char*, std::string>> files;
    std::string result;
    std::string table;
  };
  // Columns are the union of the field names in the order first met, with one row per file: A and
  // B come from the first file, C from the second, and a field a file lacks stays empty, as in
  // "3,,4". A file without fields still gives its row, hence two line ends, while no files leave
  // just the header's.
  const std::vector<Case> cases = {
      {"two XFDF files",
       {{"a.xfdf", xfdf({{"A", "1"}, {"B", "2"}})}, {"b.xfdf", xfdf({{"A", "3"}, {"C", "4"}})}},
       R"({"columns":3,"path":"OUT","rows":2})",
       "A,B,C\n1,2,\n3,,4\n"},
      // The kind is told by content: a PDF form named .fdf, an FDF named .pdf.
      {"a PDF form and an FDF file",
       {{"form.fdf", filled_pdf()}, {"data.pdf", fdf({{"B", "x"}})}},
       R"({"columns":2,"path":"OUT","rows":2})",
       "A,B\n7,\n,x\n"},
      {"a value with a comma",
       {{"a.fdf", fdf({{"A", "1,5"}})}},
       R"({"columns":1,"path":"OUT","rows":1})",
       "A\n\"1,5\"\n"},
      // One field name holding a comma is one column.
      {"a name with a comma",
       {{"a.fdf", fdf({{"P,Q", "1"}})}},
       R"({"columns":1,"path":"OUT","rows":1})",
       "\"P,Q\"\n1\n"},
      {"no fields", {{"a.fdf", fdf({})}}, R"({"columns":0,"path":"OUT","rows":1})", "\n\n"},
      {"no files", {}, R"({"columns":0,"path":"OUT","rows":0})", "\n"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    json::Array paths;
    for (const auto& [name, bytes] : c.files) {
      write_file(dir / name, bytes);
      paths.emplace_back((dir / name).string());
    }
    const std::string out = (dir / "table.csv").string();
    Automation a;
    std::string expected = c.result;
    // The path is put into the JSON as it is, so it must need no JSON escaping. Each result has to
    // contain OUT, or replace throws.
    expected.replace(expected.find("OUT"), 3, out);
    EXPECT_EQ(call(a, "form_merge_data", Object{{"paths", std::move(paths)}, {"path", out}}), expected) << c.what;
    EXPECT_EQ(read_file(out), c.table) << c.what;
  }
}

TEST(FormMergeData, RefusalsWriteNothing) {
  TempDir dir;
  write_file(dir / "a.fdf", fdf({{"A", "1"}}));
  write_file(dir / "notes.txt", "just some words\n");
  // The output exists beforehand, so a refusal that had already truncated or rewritten it would
  // show.
  write_file(dir / "table.csv", "before\n");
  const std::string out = (dir / "table.csv").string();
  const std::string good = (dir / "a.fdf").string();
  struct Case {
    json::Value arguments;
    // Empty means that any text starting with "error: " will do.
    std::string result;
  };
  // The first case puts a good file before the bad one: a row already read must not reach the
  // output.
  const std::vector<Case> cases = {
      {Object{{"paths", json::Array{good, (dir / "notes.txt").string()}}, {"path", out}},
       "error: " + (dir / "notes.txt").string() + ": this file isn't XFDF, FDF, XML or text form data"},
      {Object{{"paths", json::Array{(dir / "missing.fdf").string()}}, {"path", out}}, ""},
      {Object{{"paths", json::Array{good}}, {"path", 5}}, "error: path must be a string"},
      {Object{{"paths", "a.fdf"}, {"path", out}}, "error: paths must be an array of strings"},
  };
  for (const Case& c : cases) {
    Automation a;
    const std::string got = call(a, "form_merge_data", c.arguments);
    if (c.result.empty())
      EXPECT_TRUE(got.starts_with("error: ")) << got;
    else
      EXPECT_EQ(got, c.result);
    EXPECT_EQ(read_file(out), "before\n");
  }
  // Outside the root folder.
  TempDir root;
  // The root is a different, empty folder, so the input lies outside it while the relative output
  // name would fall inside. The call must fail and leave no t.csv there.
  Automation confined;
  confined.set_root(root.path);
  EXPECT_TRUE(call(confined, "form_merge_data", Object{{"paths", json::Array{good}}, {"path", "t.csv"}})
                  .starts_with("error: "));
  EXPECT_FALSE(fs::exists(root / "t.csv"));
}

// One letter page of the content, with Helvetica as F1.
std::string flat_pdf(const std::string& content) {
  return render::testing::one_page(content, "/MediaBox [0 0 612 792]",
                                   "/Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >>");
}

// Like the fill tests' session, it relies on the first document opened being number 1.
struct FlatSession {
  TempDir dir;
  Automation a;
  explicit FlatSession(const std::string& content) {
    write_file(dir / "flat.pdf", flat_pdf(content));
    EXPECT_EQ(call_value(a, "doc_open", Object{{"path", (dir / "flat.pdf").string()}})["doc"], json::Value(1));
  }
  std::size_t undo_steps() { return a.session().get(engine::DocId{1})->editor->undo.size(); }
};

TEST(FormDetectFields, ListsAddsAndRefuses) {
  // A label and its rule, and a box whose inset edges round to 10.13, 36.0,
  // 100.0 and 64.0.
  FlatSession s("BT /F1 10 Tf 72 700 Td (Name:) Tj ET 130 698 m 330 698 l S 9.125 35.004 91.875 30 re S");
  // The name is the label without its colon, and the unlabelled box gets a numbered one. Here y
  // runs upwards from the page bottom, unlike the rects of form_fields.
  const std::string listed = R"({"fields":[{"kind":"text","name":"Name","page":1,"rect":[130.0,699.0,330.0,715.0]},)"
                             R"({"kind":"text","name":"Text1","page":1,"rect":[10.13,36.0,100.0,64.0]}]})";
  EXPECT_EQ(call(s.a, "form_detect_fields", args(R"({"doc": 1, "add": false})")), listed);
  EXPECT_EQ(s.undo_steps(), 0u);
  // 0 is not taken for false; otherwise a loosely typed call could edit the document.
  EXPECT_EQ(call(s.a, "form_detect_fields", args(R"({"doc": 1, "add": 0})")), "error: add must be true or false");
  EXPECT_EQ(s.undo_steps(), 0u);
  EXPECT_EQ(call(s.a, "form_detect_fields", args(R"({"doc": 1, "pages": [2]})")),
            "error: page 2 is out of range: the document has 1 pages");
  EXPECT_EQ(call(s.a, "form_detect_fields", args(R"({"doc": 1, "pages": "1"})")),
            "error: pages must be an array of integers");
  // A null add counts as left out, and the default is to add. The answer is the same list as
  // before, but now both fields are created in one undo step.
  EXPECT_EQ(call(s.a, "form_detect_fields", args(R"({"doc": 1, "pages": [1], "add": null})")), listed);
  EXPECT_EQ(s.undo_steps(), 1u);
  EXPECT_EQ(s.a.session().get(engine::DocId{1})->editor->undo.back().label, "Detect form fields");
  // Found again, every blank now has its field.
  EXPECT_EQ(call(s.a, "form_detect_fields", args(R"({"doc": 1})")), R"({"fields":[]})");
  // A run that finds nothing new adds no step.
  EXPECT_EQ(s.undo_steps(), 1u);
}

// add is left out, so this run would edit; with no blanks on the page it must not leave an empty
// undo step.
TEST(FormDetectFields, NoBlanksNoStep) {
  FlatSession s("BT /F1 10 Tf 72 700 Td (Just text) Tj ET");
  EXPECT_EQ(call(s.a, "form_detect_fields", args(R"({"doc": 1})")), R"({"fields":[]})");
  EXPECT_EQ(s.undo_steps(), 0u);
}

}  // namespace
}  // namespace tavrel::automation
