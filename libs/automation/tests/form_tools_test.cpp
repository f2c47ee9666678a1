// The form field tools: tab order by pages or by one field, deleting a
// field, the resulting tab order, and their refusals.
#include <gtest/gtest.h>

#include "automation_fixture.h"

namespace tavrel::automation {
namespace {

using namespace testing;
using json::Array;
using json::Object;
using json::Value;

// An automation session with the two-page form open as document 1.
struct FormSession {
  TempDir dir;
  Automation a;
  FormSession() {
    const cos::SharedBuffer pdf = engine::testing::form_pdf();
    write_file(dir / "form.pdf", std::string_view(reinterpret_cast<const char*>(pdf->data()), pdf->size()));
    EXPECT_EQ(call_value(a, "doc_open", Object{{"path", (dir / "form.pdf").string()}})["doc"], Value(1));
  }
};

Value names(std::initializer_list<const char*> list) {
  Array out;
  for (const char* n : list) out.emplace_back(n);
  return Value(std::move(out));
}

TEST(FormTools, TabOrderOfPagesAndOfOneField) {
  FormSession s;
  const Value rows = call_value(s.a, "form_tab_order", args(R"({"doc": 1, "order": "rows"})"));
  EXPECT_EQ(rows["tab_order"], names({"b", "a", "orphan", "d"})) << json::write(rows);
  EXPECT_EQ(rows["undo"], Value("Set tab order"));

  // With a field, the order is not read.
  const Value moved = call_value(s.a, "form_tab_order", args(R"({"doc": 1, "field": "orphan", "order": "Row"})"));
  EXPECT_EQ(moved["tab_order"], names({"b", "orphan", "a", "d"})) << json::write(moved);
  const Value later = call_value(s.a, "form_tab_order", args(R"({"doc": 1, "field": "b", "move": "later"})"));
  EXPECT_EQ(later["tab_order"], names({"orphan", "b", "a", "d"})) << json::write(later);

  // Structure order on the first page only: its /Annots order, as moved.
  const Value first = call_value(s.a, "form_tab_order", args(R"({"doc": 1, "order": "structure", "pages": [1]})"));
  EXPECT_EQ(first["tab_order"], names({"orphan", "b", "a", "d"})) << json::write(first);
  EXPECT_EQ(s.a.session().get(engine::DocId{1})->editor->undo.size(), 4u);
}

TEST(FormTools, Refusals) {
  FormSession s;
  const std::pair<const char*, const char*> cases[] = {
      {R"({"doc": 1, "order": "Row"})", "unknown order \"Row\" (row, column, structure, annotations)"},
      {R"({"doc": 1})", "missing argument order"},
      {R"({"doc": 1, "field": "a", "move": "up"})", "move must be earlier or later, not \"up\""},
      {R"({"doc": 1, "field": 5})", "field must be a string"},
      {R"({"doc": 1, "field": "a", "move": true})", "move must be a string"},
      {R"({"doc": 1, "field": "a", "pages": [3]})", "page 3 is out of range: the document has 2 pages"},
      {R"({"doc": 1, "field": "a", "pages": []})", "pages must list at least one page"},
      {R"({"doc": 1, "field": "zz"})", "there is no field named \"zz\""},
      {R"({"doc": 1, "field": "loop"})", "there is no field named \"loop\""},
  };
  for (const auto& [arguments, message] : cases)
    EXPECT_EQ(call(s.a, "form_tab_order", args(arguments)), std::string("error: ") + message) << arguments;
  EXPECT_EQ(call(s.a, "form_delete_field", args(R"({"doc": 1, "field": "zz"})")),
            "error: there is no field named \"zz\" (see form_fields)");
  EXPECT_EQ(call(s.a, "form_delete_field", args(R"({"doc": 1})")), "error: form_delete_field: missing argument field");
  EXPECT_TRUE(s.a.session().get(engine::DocId{1})->editor->undo.empty());
}

TEST(FormTools, DeleteField) {
  FormSession s;
  const Value deleted = call_value(s.a, "form_delete_field", args(R"({"doc": 1, "field": "a"})"));
  EXPECT_EQ(deleted["undo"], Value("Delete field")) << json::write(deleted);
  EXPECT_EQ(deleted["dirty"], Value(true));
  EXPECT_EQ(s.a.tab_sequence(Args(args(R"({"doc": 1})"))).value(), names({"b", "orphan", "d"}));
}

TEST(FormTools, TabSequenceNamesEachRunOfAFieldOnce) {
  struct Case {
    const char* annots;
    std::initializer_list<const char*> order;
  };
  // Field x has the widgets 11 and 12, field y the widget 13.
  const Case cases[] = {
      {"[11 0 R 12 0 R 13 0 R]", {"x", "y"}},
      {"[11 0 R 13 0 R 12 0 R]", {"x", "y", "x"}},
      {"[13 0 R 12 0 R 11 0 R]", {"y", "x"}},
  };
  for (const Case& c : cases) {
    cos::testing::TestFile f;
    f.object(1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [10 0 R 13 0 R] >> >>");
    f.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    f.object(3, std::string("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots ") + c.annots + " >>");
    f.object(10, "<< /T (x) /FT /Tx /Kids [11 0 R 12 0 R] >>");
    f.object(11, "<< /Subtype /Widget /Parent 10 0 R /Rect [0 0 10 10] >>");
    f.object(12, "<< /Subtype /Widget /Parent 10 0 R /Rect [0 20 10 30] >>");
    f.object(13, "<< /Subtype /Widget /T (y) /FT /Tx /Rect [0 40 10 50] >>");
    f.xref_table("/Size 14 /Root 1 0 R");
    const cos::SharedBuffer pdf = f.buffer();
    TempDir dir;
    write_file(dir / "two.pdf", std::string_view(reinterpret_cast<const char*>(pdf->data()), pdf->size()));
    Automation a;
    ASSERT_EQ(call_value(a, "doc_open", Object{{"path", (dir / "two.pdf").string()}})["doc"], Value(1));
    EXPECT_EQ(a.tab_sequence(Args(args(R"({"doc": 1})"))).value(), names(c.order)) << c.annots;
  }
}

TEST(FormTools, DocumentWithoutFields) {
  TempDir dir;
  write_pdf(dir / "plain.pdf", 2);
  Automation a;
  ASSERT_EQ(call_value(a, "doc_open", Object{{"path", (dir / "plain.pdf").string()}})["doc"], Value(1));
  EXPECT_EQ(call_value(a, "form_tab_order", args(R"({"doc": 1, "order": "annotations"})"))["tab_order"],
            Value(Array{}));
}

}  // namespace
}  // namespace tavrel::automation
