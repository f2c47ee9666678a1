// The hidden-information tools over the engine tests' page that holds every
// kind: the report, removal by category and sanitising, and the refusals.
#include <gtest/gtest.h>

#include "automation_fixture.h"

namespace tavrel::automation::testing {
namespace {

// Writes the page to disk, because doc_open takes a path, and opens it as document 1, which doc()
// and the arguments below assume. dir is declared before a and so is removed after it.
struct HiddenSession {
  TempDir dir;
  Automation a;
  HiddenSession() {
    const cos::SharedBuffer pdf = engine::testing::hidden_pdf();
    write_file(dir / "hidden.pdf", std::string_view(reinterpret_cast<const char*>(pdf->data()), pdf->size()));
    EXPECT_EQ(call_value(a, "doc_open", json::Object{{"path", (dir / "hidden.pdf").string()}})["doc"], json::Value(1));
  }
  engine::Document& doc() { return *a.session().get(engine::DocId{1}); }
};

// The whole reply is compared as text, so the order of the categories, their labels and the key
// order are all fixed. The total is the sum of the counts: 3 + 2 + 1 + 1 + 10 + 2 + 1 + 5 + 1 =
// 26.
TEST(HiddenTools, ReportsEveryCategoryInOrder) {
  HiddenSession s;
  EXPECT_EQ(call(s.a, "doc_hidden_info", args(R"({"doc": 1})")),
            R"({"categories":[)"
            R"({"category":"metadata","count":3,"label":"Metadata"},)"
            R"({"category":"attachments","count":2,"label":"File attachments"},)"
            R"({"category":"comments","count":1,"label":"Comments and markups"},)"
            R"({"category":"form-fields","count":1,"label":"Form fields"},)"
            R"({"category":"hidden-text","count":10,"label":"Hidden text"},)"
            R"({"category":"hidden-layers","count":2,"label":"Hidden layers"},)"
            R"({"category":"bookmarks","count":1,"label":"Bookmarks"},)"
            R"({"category":"links-actions-scripts","count":5,"label":"Links, actions and JavaScripts"},)"
            R"({"category":"private-data","count":1,"label":"Private data of other applications"}],"total":26})");
}

TEST(HiddenTools, RemovesTheListedCategoriesOrEverything) {
  HiddenSession s;
  const json::Value some =
      call_value(s.a, "doc_remove_hidden", args(R"({"doc": 1, "categories": ["comments", "hidden-text"]})"));
  // 1 comment and 10 pieces of hidden text make 11, which leaves 26 - 11 = 15 for the next call.
  // There a null categories means the same as none given: everything goes, under a different undo
  // label.
  EXPECT_EQ(some["removed"], json::Value(11)) << json::write(some);
  EXPECT_EQ(some["undo"], json::Value("Remove hidden information")) << json::write(some);
  const json::Value all = call_value(s.a, "doc_remove_hidden", args(R"({"doc": 1, "categories": null})"));
  EXPECT_EQ(all["removed"], json::Value(15)) << json::write(all);
  EXPECT_EQ(all["undo"], json::Value("Sanitize document")) << json::write(all);
  EXPECT_EQ(call_value(s.a, "doc_hidden_info", args(R"({"doc": 1})"))["total"], json::Value(0));
  // Sanitising what holds nothing is no failure.
  EXPECT_EQ(call_value(s.a, "doc_remove_hidden", args(R"({"doc": 1})"))["removed"], json::Value(0));
}

TEST(HiddenTools, Refusals) {
  HiddenSession s;
  struct Case {
    std::string arguments;
    std::string error;
  };
  const Case cases[] = {
      // Checked before the document is looked up.
      {R"({"doc": 7, "categories": []})", "error: categories is empty"},
      {R"({"doc": 7, "categories": ["comments", "x"]})", R"(error: unknown category "x" (see doc_hidden_info))"},
      {R"({"doc": 7})", "error: no open document with id 7 (see doc_list)"},
      {R"({"doc": 1, "categories": ["comments", "comments"]})", "error: there is no hidden information to remove"},
  };
  // Takes the comments out first, so the last row names a category that holds nothing. That is
  // refused for a listed category, whereas sanitising an empty document succeeds with 0. The step
  // count is read after this edit, which is itself undoable.
  ASSERT_TRUE(s.a.call("doc_remove_hidden", args(R"({"doc": 1, "categories": ["comments"]})")));
  const std::size_t steps = s.doc().editor->undo.size();
  for (const Case& c : cases) EXPECT_EQ(call(s.a, "doc_remove_hidden", args(c.arguments)), c.error) << c.arguments;
  EXPECT_EQ(s.doc().editor->undo.size(), steps);

  // Puts the document into the state of one that could not be read: no editor, and a reason set.
  // This has to come last, since the checks above go through the editor.
  s.doc().editor.reset();
  s.doc().unreadable = "damaged";
  EXPECT_EQ(call(s.a, "doc_hidden_info", args(R"({"doc": 1})")), "error: the document can't be read");
  EXPECT_EQ(call(s.a, "doc_remove_hidden", args(R"({"doc": 1})")), "error: the document can't be read");
}

}  // namespace
}  // namespace tavrel::automation::testing
