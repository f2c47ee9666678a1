// The form field tools: adding a field and its picture, tab order by pages
// or by one field, deleting a field, the resulting tab order, and their
// refusals.
#include <gtest/gtest.h>

#include "automation_fixture.h"
#include "raw_png.h"

namespace tavrel::automation {
namespace {

using namespace testing;
using json::Array;
using json::Object;
using json::Value;

// Builds the JSON array that a tab order is compared with. Array equality is by position, so the
// sequence is checked as well as the set of names.
Value names(std::initializer_list<const char*> list) {
  Array out;
  for (const char* n : list) out.emplace_back(n);
  return Value(std::move(out));
}

// The calls build on each other: each expected order is the previous one with a single change
// applied, so reordering or removing a call changes the results after it.
TEST(FormTools, TabOrderOfPagesAndOfOneField) {
  FormSession s;
  const Value rows = call_value(s.a, "form_tab_order", args(R"({"doc": 1, "order": "rows"})"));
  EXPECT_EQ(rows["tab_order"], names({"b", "a", "orphan", "d"})) << json::write(rows);
  EXPECT_EQ(rows["undo"], Value("Set tab order"));

  // With a field, the order is not read.
  const Value moved = call_value(s.a, "form_tab_order", args(R"({"doc": 1, "field": "orphan", "order": "Row"})"));
  // No move is given, and orphan goes one place earlier, past a: earlier is the default. The order
  // "Row", which Refusals has rejected, does no harm here.
  EXPECT_EQ(moved["tab_order"], names({"b", "orphan", "a", "d"})) << json::write(moved);
  const Value later = call_value(s.a, "form_tab_order", args(R"({"doc": 1, "field": "b", "move": "later"})"));
  // b changes places with its successor: [b, orphan, a, d] becomes [orphan, b, a, d].
  EXPECT_EQ(later["tab_order"], names({"orphan", "b", "a", "d"})) << json::write(later);

  // Structure order on the first page only: its /Annots order, as moved.
  const Value first = call_value(s.a, "form_tab_order", args(R"({"doc": 1, "order": "structure", "pages": [1]})"));
  EXPECT_EQ(first["tab_order"], names({"orphan", "b", "a", "d"})) << json::write(first);
  // One step for each of the four calls above, the last included although it left the sequence as
  // it was.
  EXPECT_EQ(s.a.session().get(engine::DocId{1})->editor->undo.size(), 4u);
}

TEST(FormTools, Refusals) {
  FormSession s;
  // Without field the tool needs order, and with field it reads move instead. pages is checked in
  // both modes, counts from 1 and may not be an empty list. Order names are matched by case, so
  // "Row" fails where "row" is listed.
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
  // The two tools word an unknown field differently: this one points to form_fields,
  // form_tab_order does not. The texts are compared whole, so neither can be changed without its
  // test.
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
  // Asks tab_sequence directly, which reads the order without making an edit as form_tab_order
  // would. The deleted field has to be gone from the pages' order too, not just from the form's
  // list.
  EXPECT_EQ(s.a.tab_sequence(Args(args(R"({"doc": 1})"))).value(), names({"b", "orphan", "d"}));
}

// A field's name is given once for a run of neighbouring widgets and again when another field came
// between. In [11 13 12] the widgets belong to x, y, x, so x appears twice, while in [13 12 11]
// the two widgets of x are neighbours and yield one name.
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
  // A new file and a new Automation for each case, so the document id is 1 every time and no state
  // carries over.
  for (const Case& c : cases) {
    cos::testing::TestFile f;
    f.object(1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [10 0 R 13 0 R] >> >>");
    f.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    // The /Annots array is the one part that differs between the cases. The form's /Fields order
    // stays x, y, so a sequence taken from there would fail the last two.
    f.object(3, std::string("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots ") + c.annots + " >>");
    // The name and type stand on the parent, and widgets 11 and 12 have to find x through /Parent.
    // Object 13 is field and widget in one, so both layouts are covered.
    f.object(10, "<< /T (x) /FT /Tx /Kids [11 0 R 12 0 R] >>");
    f.object(11, "<< /Subtype /Widget /Parent 10 0 R /Rect [0 0 10 10] >>");
    f.object(12, "<< /Subtype /Widget /Parent 10 0 R /Rect [0 20 10 30] >>");
    f.object(13, "<< /Subtype /Widget /T (y) /FT /Tx /Rect [0 40 10 50] >>");
    f.xref_table("/Size 14 /Root 1 0 R");
    const cos::SharedBuffer pdf = f.buffer();
    TempDir dir;
    write_file(dir / "two.pdf", std::string_view(reinterpret_cast<const char*>(pdf->data()), pdf->size()));
    Automation a;
    // ASSERT, because tab_sequence below is unwrapped with value() and has nothing to read if the
    // file did not open.
    ASSERT_EQ(call_value(a, "doc_open", Object{{"path", (dir / "two.pdf").string()}})["doc"], Value(1));
    EXPECT_EQ(a.tab_sequence(Args(args(R"({"doc": 1})"))).value(), names(c.order)) << c.annots;
  }
}

// A document without a form is no error for form_tab_order: it answers with an empty array, not
// null.
TEST(FormTools, DocumentWithoutFields) {
  TempDir dir;
  write_pdf(dir / "plain.pdf", 2);
  Automation a;
  ASSERT_EQ(call_value(a, "doc_open", Object{{"path", (dir / "plain.pdf").string()}})["doc"], Value(1));
  EXPECT_EQ(call_value(a, "form_tab_order", args(R"({"doc": 1, "order": "annotations"})"))["tab_order"],
            Value(Array{}));
}

// A session with a generated two-page Letter document without a form.
struct PlainSession {
  TempDir dir;
  Automation a;
  PlainSession() {
    write_pdf(dir / "plain.pdf", 2);
    EXPECT_EQ(call_value(a, "doc_open", Object{{"path", (dir / "plain.pdf").string()}})["doc"], Value(1));
  }
  // arguments is the inside of a JSON object without its braces, placed after the doc member. The
  // raw reply is returned, so a caller can look at either a result or an "error: " text.
  std::string add(std::string_view arguments) {
    return call(a, "form_add_field", args(R"({"doc": 1, )" + std::string(arguments) + "}"));
  }
  // Searches the document's own field list and gives nullptr for an unknown name. The pointer
  // refers into that list, so it must not be kept across edits.
  const engine::FormField* field(std::string_view name) {
    for (const engine::FormField& f : *a.session().get(engine::DocId{1})->fields)
      if (f.name == name) return &f;
    return nullptr;
  }
};

TEST(FormTools, AddField) {
  PlainSession s;
  struct Case {
    const char* arguments;
    const char* field;  // the reply's "field", or the refusal
  };
  // The rows run in order on one document and some need earlier ones: the second radio joins the
  // group Color, and the name "Send" is taken by the button. A field without a name gets one from
  // its type, such as Text1 or Dropdown1. For rectangles, a width of 0.5 counts as empty, while
  // the reversed corners [2, 20, 0, 0] pass that check and are refused as too small.
  const Case cases[] = {
      {R"("page": 1, "type": "text", "rect": [10, "text", 20, 30, 40])", "Text1"},
      {R"("page": 2, "type": "date", "rect": [100, 100, 200, 120])", "Date1"},
      {R"("page": 1, "type": "radio", "group": "Color", "rect": [100, 200, 120, 220])", "Color"},
      {R"("page": 1, "type": "radio", "group": "Color", "export": "Blue", "rect": [130, 200, 150, 220])", "Color"},
      {R"("page": 1, "type": "combo", "options": ["A", "B"], "editable": true, "rect": [0, 300, 100, 320])",
       "Dropdown1"},
      {R"("page": 1, "type": "button", "name": "Send", "caption": "Go", "rect": [0, 400, 100, 420])", "Send"},
      {R"("page": 1, "type": "Text", "rect": [0, 0, 50, 20])", "error: unknown field type \"Text\""},
      {R"("page": 1, "type": "text", "rect": [0, 0, 50])", "error: rect must be 4 numbers"},
      {R"("page": 1, "type": "text")", "error: form_add_field: missing argument rect"},
      {R"("page": 1, "type": "text", "rect": "wide")", "error: rect must be 4 numbers"},
      {R"("page": 1, "type": "text", "rect": [0, 0, 0.5, 20])", "error: rect is empty"},
      {R"("page": 1, "type": "text", "rect": [2, 20, 0, 0])", "error: the field is too small"},
      {R"("page": 1, "type": "text", "name": "Send", "rect": [0, 0, 50, 20])",
       "error: a field named \"Send\" already exists"},
      {R"("page": 1, "type": "radio", "export": "Off", "rect": [0, 0, 50, 20])",
       "error: a radio button needs an export value other than Off"},
      {R"("page": 3, "type": "text", "rect": [0, 0, 50, 20])",
       "error: page 3 is out of range: the document has 2 pages"},
      {R"("page": 1, "type": "list", "options": [1], "rect": [0, 0, 50, 20])",
       "error: options must be an array of strings"},
  };
  for (const Case& c : cases) {
    const std::string reply = s.add(c.arguments);
    // A refusal is plain text and not JSON, so it is compared here and never reaches the parser.
    if (std::string(c.field).starts_with("error: ")) {
      EXPECT_EQ(reply, c.field) << c.arguments;
      continue;
    }
    const auto value = json::parse(reply);
    ASSERT_TRUE(value) << reply;
    EXPECT_EQ((*value)["field"], Value(c.field)) << c.arguments;
    EXPECT_EQ((*value)["undo"], Value("Add field")) << c.arguments;
  }
  // Displayed points from the top left: [10, 20, 30, 40] on a Letter page.
  ASSERT_NE(s.field("Text1"), nullptr);
  // The page is 792 points high, so y runs from 792 - 40 = 752 to 792 - 20 = 772, while x stays as
  // given.
  const engine::Rect4 expected{10, 752, 30, 772};
  for (std::size_t k = 0; k < 4; ++k) EXPECT_NEAR(s.field("Text1")->widgets[0].rect[k], expected[k], 1e-3);
  // Two calls with the group Color make one field with two widgets, not two fields of the same
  // name.
  EXPECT_EQ(s.field("Color")->widgets.size(), 2u);
  // 393216 is (1 << 17) + (1 << 18): the combo bit that tells a dropdown from a list, and the edit
  // bit from editable: true.
  EXPECT_EQ(s.field("Dropdown1")->flags, 393216u);
  // Six rows succeed, and the radio button that joined an existing group counts as a step of its
  // own.
  EXPECT_EQ(s.a.session().get(engine::DocId{1})->editor->undo.size(), 6u) << "refusals change nothing";
}

TEST(FormTools, SetImage) {
  PlainSession s;
  ASSERT_EQ(json::parse(s.add(R"("page": 1, "type": "image", "rect": [100, 100, 200, 200])"))->operator[]("field"),
            Value("Image1"));
  const std::vector<std::uint8_t> rows = {0, 10, 20, 30, 40, 50, 60};
  const auto png = create::testing::raw_png(2, 1, 2, false, rows);
  write_file(s.dir / "photo.png", std::string_view(reinterpret_cast<const char*>(png.data()), png.size()));
  const std::string path = (s.dir / "photo.png").string();
  // The undo label carries the field's name, unlike the fixed "Add field" and "Delete field".
  const Value set = call_value(s.a, "form_set_image", Object{{"doc", 1}, {"field", "Image1"}, {"path", path}});
  EXPECT_EQ(set["undo"], Value("Set the image of Image1")) << json::write(set);

  const std::string missing = (s.dir / "none.png").string();
  EXPECT_EQ(call(s.a, "form_set_image", Object{{"doc", 1}, {"field", "Image1"}, {"path", missing}}),
            "error: " + missing + ": No such file or directory (os error 2)");
  EXPECT_EQ(call(s.a, "form_set_image", Object{{"doc", 1}, {"field", "Nobody"}, {"path", path}}),
            "error: there is no field named \"Nobody\"");
  // Read whole, so a picture above 256 MiB is refused unread (a sparse file).
  const std::filesystem::path big = s.dir / "big.png";
  // resize_file extends the empty file to 268435457 bytes, one more than the limit, without
  // writing that much data.
  write_file(big, "");
  std::filesystem::resize_file(big, (std::uintmax_t{256} << 20) + 1);
  EXPECT_EQ(call(s.a, "form_set_image", Object{{"doc", 1}, {"field", "Image1"}, {"path", big.string()}}),
            "error: " + big.string() + ": the file is larger than 256 MiB");
  // A real text field is added first, so the refusal below comes from the field's type and not
  // from an unknown name.
  ASSERT_EQ(json::parse(s.add(R"("page": 1, "type": "text", "rect": [0, 0, 50, 20])"))->operator[]("field"),
            Value("Text1"));
  EXPECT_EQ(call(s.a, "form_set_image", Object{{"doc", 1}, {"field", "Text1"}, {"path", path}}),
            "error: Text1 is not a button or image field");
  // Adding the image field, setting its picture and adding the text field make three steps. The
  // refused calls in between add none.
  EXPECT_EQ(s.a.session().get(engine::DocId{1})->editor->undo.size(), 3u);
}

}  // namespace
}  // namespace tavrel::automation
