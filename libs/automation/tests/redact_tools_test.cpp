// The marking and applying tools over a generated three-page file: where
// the marks go, how they look, what is reported, and the refusals.
#include <gtest/gtest.h>

#include "automation_fixture.h"
#include "redact/marks.h"

namespace tavrel::automation::testing {
namespace {

// One opened document per object, so the marks and undo steps of one case cannot leak into the
// next. The expected counts come from the text written here: "secret" stands twice on page 1 and
// once on page 3, which gives 3 marks on pages [1,3], while page 2 matches nothing that is
// searched for.
struct RedactSession {
  // Declared before the Automation, so it is destroyed after it and the directory outlives the
  // open document.
  TempDir dir;
  Automation a;
  RedactSession() {
    write_file(dir / "t.pdf", text_pdf({{"Alpha and beta", "the secret word", "ends here secret"},
                                        {"nothing to see"},
                                        {"a secret", "alpha again"}}));
    // The first document of a new Automation gets id 1, which doc() and the "doc": 1 in the calls
    // count on. gtest allows no ASSERT in a constructor, so a failed open is only recorded and the
    // constructor goes on.
    EXPECT_EQ(call_value(a, "doc_open", json::Object{{"path", (dir / "t.pdf").string()}})["doc"], json::Value(1));
  }
  engine::Document& doc() { return *a.session().get(engine::DocId{1}); }
  // Read from the editor's graph, so edits not yet saved are seen. The list is a copy and must be
  // fetched again after a call that changes marks.
  std::vector<redact::Mark> marks() { return redact::marks(doc().editor->graph); }
  std::string undo() { return doc().editor->undo.empty() ? "(none)" : doc().editor->undo.back().label; }
};

TEST(RedactTools, MarkingReportsAndRefuses) {
  struct Case {
    std::string arguments;  // besides "doc": 1
    // The result's keys that the tools add, or the refusal.
    std::string expected;
    // A case that names no label thereby also checks that its refusal left the undo stack empty.
    std::string undo = "(none)";
  };
  // What counts as given is decided per argument. whole_pages: false is the same as leaving it
  // out, but an empty overlay still clashes with code_set. The "x" in the five-item rect is
  // skipped, leaving four numbers, while three numbers are refused. In words, blank entries are
  // dropped and the rest trimmed, and matches ignore case; "Alpha" and " alpha " each mark the
  // same 2 places, and with "beta" that makes 2 + 2 + 1 = 5 marks, so overlapping marks are not
  // merged.
  const Case cases[] = {
      {R"j("whole_pages": false)j",
       "error: pass exactly one of rect (with page), find, words, pattern or whole_pages: true"},
      {R"j("whole_pages": true, "find": "secret")j",
       "error: pass exactly one of rect (with page), find, words, pattern or whole_pages: true"},
      {R"j("rect": [10, 20, "x", 30, 40], "page": 2)j", R"j("marked":1,"marks_pending":1,"pages_marked":[2])j",
       "Add redaction mark"},
      {R"j("rect": [1, 2, 3], "page": 2)j", "error: rect must be 4 numbers"},
      {R"j("rect": [10, 20, 30, 40], "page": 2, "pages": [9])j",
       "error: page 9 is out of range: the document has 3 pages"},
      {R"j("find": "secret")j", R"j("marked":3,"marks_pending":3,"pages_marked":[1,3])j", "Mark for redaction"},
      {R"j("find": "secret", "pages": [2])j", "error: nothing matched, so nothing was marked"},
      {R"j("words": ["Alpha", " alpha ", "", "beta"])j",
       R"j("marked":5,"marks_pending":5,"matched_words":[{"marked":2,"word":"Alpha"},{"marked":2,"word":"alpha"},)j"
       R"j({"marked":1,"word":"beta"}],"pages_marked":[1,3])j",
       "Mark for redaction"},
      {R"j("words": ["", "  "])j", "error: words must hold at least one non-empty word or phrase"},
      {R"j("pattern": "isbn")j", R"j(error: unknown pattern "isbn")j"},
      {R"j("overlay": "", "code_set": "foia", "codes": ["(b)(6)"], "whole_pages": true)j",
       "error: pass overlay or code_set with codes, not both"},
      {R"j("overlay": 5, "whole_pages": true)j", "error: overlay must be a string"},
      {R"j("code_set": ["foia"], "whole_pages": true)j", "error: code_set must be a string"},
      {R"j("code_set": "gdpr", "codes": ["(b)(6)"], "whole_pages": true)j",
       R"j(error: unknown code_set "gdpr"; allowed: foia, privacy-act)j"},
      {R"j("code_set": "privacy-act", "codes": ["(d)(5)", "(b)(6)"], "whole_pages": true)j",
       R"j(error: unknown code "(b)(6)"; allowed in U.S. Privacy Act: (d)(5), (j)(1), (j)(2), (k)(1), (k)(2), )j"
       R"j((k)(3), (k)(4), (k)(5), (k)(6), (k)(7))j"},
      {R"j("code_set": "privacy-act", "codes": [], "whole_pages": true)j",
       "error: codes is empty; allowed in U.S. Privacy Act: (d)(5), (j)(1), (j)(2), (k)(1), (k)(2), (k)(3), (k)(4), "
       "(k)(5), (k)(6), (k)(7)"},
      {R"j("codes": ["(b)(6)"], "whole_pages": true)j", "error: codes needs code_set"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    // A new session per case keeps marks_pending equal to marked.
    RedactSession s;
    std::string result = call(s.a, "redact_mark", args(R"j({"doc": 1, )j" + c.arguments + "}"));
    // Only the keys the tool adds to the document summary are compared.
    if (auto read = json::parse(result); read && read->is_object()) {
      json::Object added;
      // In alphabetical order, as in the expected strings. matched_words comes only with words, so
      // a missing key is skipped.
      for (const char* key : {"marked", "marks_pending", "matched_words", "pages_marked"})
        if (const json::Value* v = read->get(key)) added.insert(key, *v);
      result = json::write(json::Value(std::move(added)));
      // Cuts off the outer braces, so {"marked":3} compares as "marked":3. A refusal isn't JSON,
      // skips this block and is compared whole.
      result = result.substr(1, result.size() - 2);
    }
    EXPECT_EQ(result, c.expected);
    EXPECT_EQ(s.undo(), c.undo);
  }
}

TEST(RedactTools, MarksCoverWhatWasAskedWithTheirLook) {
  RedactSession s;
  // The phrase runs from the end of the first page's second line into its third: "the secret
  // word", "ends here secret".
  ASSERT_EQ(call_value(s.a, "redact_mark",
                       args(R"j({"doc": 1, "find": "word ends", "code_set": "foia", "codes": ["(b)(7)(C)", "(b)(6)"],
                                "fill": "#FF0000", "author": "Rae"})j"))["marked"],
            json::Value(1));
  std::vector<redact::Mark> marks = s.marks();
  ASSERT_EQ(marks.size(), 1u);
  EXPECT_EQ(marks[0].rects.size(), 2u) << "a match over two lines is one mark of two areas";
  // The codes were passed the other way round, so the overlay text does not follow the order of
  // the arguments.
  EXPECT_EQ(marks[0].overlay_text, "(b)(6), (b)(7)(C)");
  // Colour parts run from 0 to 1: FF is 255/255 = 1.
  EXPECT_EQ(marks[0].fill, (redact::Rgb{1, 0, 0}));
  const engine::Annotation& record = s.doc().info.annotations.back();
  EXPECT_EQ(record.author, "Rae");

  // A whole page: its media box, which here holds its crop box.
  ASSERT_EQ(call_value(s.a, "redact_mark", args(R"j({"doc": 1, "whole_pages": true, "pages": [2]})j"))["marked"],
            json::Value(1));
  marks = s.marks();
  ASSERT_EQ(marks.size(), 2u);
  // Marks count pages from 0, the tools from 1, so page 2 is stored as 1.
  EXPECT_EQ(marks[1].page, 1u);
  EXPECT_EQ(marks[1].rects, (std::vector<redact::Rect>{{0, 0, 612, 792}}));
  // The codes of the first call do not carry over to a mark made without a look of its own.
  EXPECT_EQ(marks[1].overlay_text, "");

  // Limited to page 2, this applies the whole-page mark and leaves the text mark on page 1
  // pending.
  const json::Value applied = call_value(s.a, "redact_apply", args(R"j({"doc": 1, "pages": [2]})j"));
  EXPECT_EQ(applied["applied"], json::Value(1));
  EXPECT_EQ(applied["marks_pending"], json::Value(1));
  EXPECT_EQ(s.undo(), "Apply redactions");
  // One mark is still pending here, so the refusal can only come from the page number. The next
  // call, without pages, then applies that remaining mark, and the one after it finds none.
  EXPECT_EQ(call(s.a, "redact_apply", args(R"j({"doc": 1, "pages": [4]})j")),
            "error: page 4 is out of range: the document has 3 pages");
  EXPECT_EQ(call_value(s.a, "redact_apply", args(R"j({"doc": 1})j"))["applied"], json::Value(1));
  EXPECT_EQ(call(s.a, "redact_apply", args(R"j({"doc": 1})j")),
            "error: there are no redaction marks to apply (see redact_mark)");
}

}  // namespace
}  // namespace tavrel::automation::testing
