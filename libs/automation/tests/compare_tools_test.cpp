// doc_compare, doc_compare_mark and doc_compare_report: the arguments in
// their order, the JSON they answer, and what they change or write.
#include <gtest/gtest.h>

#include "automation_fixture.h"

namespace tavrel::automation::testing {
namespace {

using Pages = std::vector<std::vector<std::string>>;

cos::SharedBuffer shared(const std::string& bytes) {
  return std::make_shared<const cos::Buffer>(bytes.begin(), bytes.end());
}

// Opens the older document as 1 and the newer as 2.
void open_pair(Automation& a, const std::string& older, const std::string& newer) {
  ASSERT_EQ(a.session().open("old.pdf", std::nullopt, shared(older), std::nullopt)->value, 1u);
  ASSERT_EQ(a.session().open("new.pdf", std::nullopt, shared(newer), std::nullopt)->value, 2u);
}

TEST(CompareTools, ArgumentsAnswersAndRefusals) {
  struct Case {
    const char* what;
    const char* tool;
    Pages older, newer;
    const char* arguments;
    std::vector<std::string> has;
    std::vector<std::string> lacks = {};
  };
  const Pages text = {{"The quick brown fox"}};
  const Pages edited = {{"The slow brown fox jumps"}, {"over the dog"}};
  const Pages blank(2, std::vector<std::string>{});
  const Case cases[] = {
      {"one document twice",
       "doc_compare",
       text,
       edited,
       R"({"doc": 2, "other": 2})",
       {R"({"changes":[],"deleted":0,"identical":true,"inserted":0,"new_words":8,"old_words":8,"replaced":0,"visual":[]})"}},
      // Without words the comparison cannot tell the two apart.
      {"two scans",
       "doc_compare",
       blank,
       blank,
       R"({"doc": 2, "other": 1})",
       {R"({"changes":[],"deleted":0,"identical":null,"inserted":0,"new_words":0,"old_words":0,"replaced":0,"visual":[]})"}},
      {"two scans marked", "doc_compare_mark", blank, blank, R"({"doc": 2, "other": 1})", {R"({"comments":0})"}},
      {"other negative", "doc_compare", text, edited, R"({"doc": 2, "other": -1})", {"error: no open document -1"}},
      {"other not open", "doc_compare_mark", text, edited, R"({"doc": 2, "other": 3})", {"error: no open document 3"}},
      {"other a text",
       "doc_compare_report",
       text,
       edited,
       R"({"doc": 2, "other": "1", "path": "x.pdf"})",
       {"error: other must be an integer"}},
      {"doc before other",
       "doc_compare",
       text,
       edited,
       R"({"doc": 5, "other": -1})",
       {"error: no open document with id 5"}},
      {"every change by default",
       "doc_compare",
       text,
       edited,
       R"({"doc": 2, "other": 1})",
       {R"("changes":[{"kind":"replaced")", R"("text":"quick"}})", R"(},{"kind":"inserted")",
        R"("deleted":0,"identical":false,"inserted":1,"new_words":8,"old_words":4,"replaced":1,"visual":[])"}},
      {"limit 0 lists one",
       "doc_compare",
       text,
       edited,
       R"({"doc": 2, "other": 1, "limit": 0})",
       {R"("changes":[{"kind":"replaced")", R"("inserted":1,)", R"("replaced":1,)"},
       {R"(},{"kind")"}},
      {"limit -5 lists one",
       "doc_compare",
       text,
       edited,
       R"({"doc": 2, "other": 1, "limit": -5})",
       {R"("inserted":1,)"},
       {R"(},{"kind")"}},
      {"limit above the count",
       "doc_compare",
       text,
       edited,
       R"({"doc": 2, "other": 1, "limit": 9})",
       {R"(},{"kind":"inserted")"}},
      {"limit with a fraction",
       "doc_compare",
       text,
       edited,
       R"({"doc": 2, "other": 1, "limit": 2.0})",
       {"error: limit must be an integer"}},
      {"visual a text",
       "doc_compare",
       text,
       edited,
       R"({"doc": 2, "other": 1, "visual": "true"})",
       {"error: visual must be true or false"}},
      {"visual: the pages both have",
       "doc_compare",
       {{"a b c"}, {"d e f"}, {"g h i"}},
       {{"a X c"}, {"d e f"}, {"g h Y"}, {}, {}},
       R"({"doc": 2, "other": 1, "visual": true})",
       {R"("visual":[{"page":1,"rect":[)", R"(]},{"page":3,"rect":[)"},
       {R"("page":2)", R"("page":4)", R"("page":5)"}},
      // Inserted after the older document's last word, on its second page.
      {"an insertion's old side",
       "doc_compare",
       {{"one"}, {"two"}},
       {{"one"}, {"two three"}},
       R"({"doc": 2, "other": 1})",
       {R"({"changes":[{"kind":"inserted","new":{"page":2,"rects":[[)", R"("old":{"page":2,"rects":[],"text":""}})"}},
      {"marking identical documents",
       "doc_compare_mark",
       text,
       text,
       R"({"doc": 2, "other": 1})",
       {R"({"comments":0})"}},
      {"marking changes", "doc_compare_mark", text, edited, R"({"doc": 2, "other": 1})", {R"({"comments":2})"}},
      {"a report without a path",
       "doc_compare_report",
       text,
       edited,
       R"({"doc": 2, "other": 1})",
       {"missing argument path"}},
      {"a report path of another type",
       "doc_compare_report",
       text,
       edited,
       R"({"doc": 2, "other": 1, "path": 5})",
       {"error: path must be a string"}},
  };
  for (const Case& c : cases) {
    TempDir dir;
    Automation a;
    a.set_root(fs::canonical(dir.path));
    open_pair(a, text_pdf(c.older), text_pdf(c.newer));
    const std::size_t undo = a.session().get(engine::DocId{2})->editor->undo.size();
    const std::string got = call(a, c.tool, args(c.arguments));
    for (const std::string& part : c.has) EXPECT_NE(got.find(part), std::string::npos) << c.what << ": " << got;
    for (const std::string& part : c.lacks) EXPECT_EQ(got.find(part), std::string::npos) << c.what << ": " << got;
    // Only a mark that made comments leaves a step; nothing writes a file
    // but a report that was asked for one.
    const std::size_t steps = a.session().get(engine::DocId{2})->editor->undo.size() - undo;
    EXPECT_EQ(steps, got == R"({"comments":2})" ? 1u : 0u) << c.what;
    EXPECT_TRUE(fs::is_empty(dir.path)) << c.what;
  }
}

TEST(CompareTools, RectanglesInHundredthsHalvesAwayFromZero) {
  // Words placed at x 100.125 and 72.004.
  render::testing::PdfFixture pdf;
  const int catalog = pdf.reserve();
  const int tree = pdf.reserve();
  const int font = pdf.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  const int stream =
      pdf.add_stream("", "BT /F1 12 Tf 100.125 700 Td (first) Tj ET BT /F1 12 Tf 72.004 600 Td (second) Tj ET");
  const int page = pdf.add("<< /Type /Page /Parent " + std::to_string(tree) +
                           " 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 " + std::to_string(font) +
                           " 0 R >> >> /Contents " + std::to_string(stream) + " 0 R >>");
  pdf.set(tree, "<< /Type /Pages /Kids [" + std::to_string(page) + " 0 R] /Count 1 >>");
  pdf.set(catalog, "<< /Type /Catalog /Pages " + std::to_string(tree) + " 0 R >>");
  Automation a;
  open_pair(a, text_pdf({{}}), pdf.build(catalog));
  const json::Value got = call_value(a, "doc_compare", args(R"({"doc": 2, "other": 1})"));
  // The first number of each of the inserted words' two boxes.
  const std::string text = json::write(got);
  EXPECT_NE(text.find(R"("rects":[[100.13,)"), std::string::npos) << text;
  EXPECT_NE(text.find(R"(],[72.0,)"), std::string::npos) << text;
}

TEST(CompareTools, TheReportIsWrittenWhereAsked) {
  TempDir dir;
  Automation a;
  open_pair(a, text_pdf({{"The quick brown fox"}}), text_pdf({{"The quick red fox"}}));
  const std::string path = (dir / "report.pdf").string();
  const json::Value got = call_value(a, "doc_compare_report", json::Object{{"doc", 2}, {"other", 1}, {"path", path}});
  const std::string written = read_file(dir / "report.pdf");
  EXPECT_EQ(got, (json::Value(json::Object{{"bytes", written.size()}, {"path", path}})));
  EXPECT_EQ(written.substr(0, 5), "%PDF-");
  EXPECT_EQ(a.session().documents().size(), 2u);
}

}  // namespace
}  // namespace tavrel::automation::testing
