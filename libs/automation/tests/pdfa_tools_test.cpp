// The PDF/A tools: the level argument read before the document, the answer's
// keys, what a document declares, the conversion as one undoable step, and a
// document that can't be read.
#include <gtest/gtest.h>

#include "automation_fixture.h"
#include "pdf_fixture.h"

namespace tavrel::automation::testing {
namespace {

// A page painted in DeviceRGB, without metadata or fonts; `catalog` is added
// to its catalog.
struct PdfaSession {
  // Declared first so that the folder is removed only after the automation object, which has the
  // document open, is gone.
  TempDir dir;
  Automation a;
  explicit PdfaSession(const std::string& catalog = "") {
    write_file(dir / "a.pdf",
               render::testing::one_page("0 0 1 rg 0 0 10 10 re f", "/MediaBox [0 0 612 792]", "", catalog));
    // The tests rely on this id: their arguments say "doc": 1, and doc() looks up the same number.
    EXPECT_EQ(call_value(a, "doc_open", json::Object{{"path", (dir / "a.pdf").string()}})["doc"], json::Value(1));
  }
  engine::Document& doc() { return *a.session().get(engine::DocId{1}); }
};

// Expected text is compared as a whole, so the order of issues and of keys is part of the answer.
// "page" is null because both breaches concern the document and not one page.
const std::string kBreaches =
    R"("issues":[{"clause":"6.6.2.1","fixable":true,"message":"The document has no XMP metadata","page":null},)"
    R"({"clause":"6.2.3","fixable":true,"message":"Device colour is used, but there is no PDF/A output intent","page":null}])";
const std::string kNothingDeclared = R"("declared":{"output_intents":[],"pdfa":null,"pdfua":null})";

TEST(PdfaTools, LevelsAndAnswers) {
  PdfaSession s;
  const auto answer = [](std::string_view level) {
    return R"({"compliant":false,)" + kNothingDeclared + "," + kBreaches + R"(,"level":")" + std::string(level) +
           R"("})";
  };
  // A missing or null level means 2b; case, blanks and the "PDF/" prefix don't matter. The level
  // is checked before the document, so id 99 with a bad level reports the level, and only with an
  // acceptable one the unknown id.
  const struct {
    const char* arguments;
    std::string expected;
  } cases[] = {
      {R"({"doc": 1})", answer("PDF/A-2b")},
      {R"({"doc": 1, "level": null})", answer("PDF/A-2b")},
      {R"({"doc": 1, "level": "PDF/A-3B"})", answer("PDF/A-3b")},
      {R"({"doc": 1, "level": "pdfa3b"})", answer("PDF/A-3b")},
      {R"({"doc": 1, "level": "A 3 B"})", answer("PDF/A-3b")},
      {R"({"doc": 1, "level": "1b"})", R"(error: unknown PDF/A level "1b" (2b or 3b))"},
      {R"({"doc": 1, "level": "2\"b"})", R"(error: unknown PDF/A level "2\"b" (2b or 3b))"},
      {R"({"doc": 1, "level": 2})", "error: level must be a string"},
      {R"({"doc": 99, "level": 2})", "error: level must be a string"},
      {R"({"doc": 99, "level": "1b"})", R"(error: unknown PDF/A level "1b" (2b or 3b))"},
      {R"({"doc": 99})", "error: no open document with id 99 (see doc_list)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(call(s.a, "pdfa_verify", args(c.arguments)), c.expected) << c.arguments;
    // Only refused arguments are passed to the conversion: a successful one would change the
    // document that the remaining rows verify.
    if (c.expected.starts_with("error")) {
      EXPECT_EQ(call(s.a, "pdfa_convert", args(c.arguments)), c.expected) << c.arguments;
    }
  }
  // The refused conversions must not leave even an empty undo step.
  EXPECT_EQ(s.doc().editor->undo.size(), 0u);
}

TEST(PdfaTools, DeclaredConformanceWhateverTheLevel) {
  // The second output intent is empty on purpose: it is still listed, as "", rather than dropped.
  PdfaSession s("/Metadata 90 0 R /OutputIntents [<< /S /GTS_PDFX /OutputConditionIdentifier (FOGRA39) >> << >>]");
  // The fixture's objects end before 90: add the packet as an edit would.
  cos::Document& graph = s.doc().editor->graph;
  // Conformance A is neither of the levels the tool checks against, yet it is reported as
  // declared. "declared" repeats the document's own claim, whatever the verdict.
  const std::string packet = R"(<r pdfaid:part="3" pdfaid:conformance="A" pdfuaid:part="1"/>)";
  graph.set(90, 0, cos::Stream::from_raw({}, cos::Buffer(packet.begin(), packet.end())));
  const json::Value answer = call_value(s.a, "pdfa_verify", args(R"({"doc": 1})"));
  EXPECT_EQ(json::write(answer["declared"]), R"({"output_intents":["FOGRA39",""],"pdfa":"PDF/A-3a","pdfua":1})");
}

TEST(PdfaTools, ConversionIsOneStepThatUndoRestores) {
  PdfaSession s("/OpenAction << /S /JavaScript /JS (app.alert(1)) >>");
  // The whole answer is kept, so that after the undo one comparison covers the issues and the
  // declarations together.
  const std::string before = call(s.a, "pdfa_verify", args(R"({"doc": 1, "level": "3b"})"));
  EXPECT_EQ(call(s.a, "pdfa_convert", args(R"({"doc": 1, "level": "3b"})")),
            R"({"compliant":true,"declared":{"output_intents":["sRGB IEC61966-2.1"],"pdfa":"PDF/A-3b","pdfua":null},)"
            R"("issues":[],"level":"PDF/A-3b"})");
  ASSERT_EQ(s.doc().editor->undo.size(), 1u);
  EXPECT_EQ(s.doc().editor->undo.back().label, "Save as PDF/A-3b");
  // The script run on opening is removed by the conversion; this reads the graph itself, as the
  // answer doesn't list what was removed.
  EXPECT_FALSE(preflight::catalog(s.doc().editor->graph).contains("OpenAction"));
  ASSERT_TRUE(s.a.call("edit_undo", args(R"({"doc": 1})")));
  EXPECT_EQ(call(s.a, "pdfa_verify", args(R"({"doc": 1, "level": "3b"})")), before);
}

TEST(PdfaTools, ADocumentThatCannotBeReadIsNotCompliant) {
  PdfaSession s;
  // Puts the open document into the unreadable state by hand: it keeps its id but has no editor.
  // Verifying must then give an error, not "compliant": false, and the declarations come back
  // empty instead of reaching for the missing editor.
  s.doc().editor.reset();
  s.doc().unreadable = "damaged";
  EXPECT_EQ(call(s.a, "pdfa_verify", args(R"({"doc": 1})")), "error: the document can't be read for checking");
  EXPECT_EQ(s.doc().standards(), preflight::Declared{});
  EXPECT_EQ(call(s.a, "pdfa_convert", args(R"({"doc": 1})")), "error: this document can't be edited: damaged");
}

}  // namespace
}  // namespace tavrel::automation::testing
