// The field property tool: choosing one field or many, the property keys
// and their refusals, bulk changes that apply to all or none, and one undo.
#include <gtest/gtest.h>

#include "automation_fixture.h"
#include "forms/listing.h"
#include "test_file.h"

namespace tavrel::automation {
namespace {

using namespace testing;
using json::Object;
using json::Value;

// One page with the text fields "a" ([100 680 200 700]) and "b", the locked
// text field "L", the check box "Agree" and the text field "Floating", whose
// widget is on no page.
cos::SharedBuffer props_pdf() {
  // Object 14 has no /P and is absent from the page's /Annots, so the form lists a field that no
  // page shows. /F 132 is 128 + 4, where 128 is the locked bit, and /Ff 4194304 is 1 << 22, the
  // bit that turns spell checking off. The tests below count from these starting values.
  cos::testing::TestFile f;
  f.object(1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [10 0 R 11 0 R 12 0 R 13 0 R 14 0 R] >> >>");
  f.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  f.object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [10 0 R 11 0 R 12 0 R 13 0 R] >>");
  f.object(10, "<< /Type /Annot /Subtype /Widget /T (a) /FT /Tx /Rect [100 680 200 700] /P 3 0 R >>");
  f.object(11, "<< /Type /Annot /Subtype /Widget /T (b) /FT /Tx /Ff 4194304 /Rect [100 640 200 660] /P 3 0 R >>");
  f.object(12, "<< /Type /Annot /Subtype /Widget /T (L) /FT /Tx /F 132 /Rect [100 600 200 620] /P 3 0 R >>");
  f.object(13, "<< /Type /Annot /Subtype /Widget /T (Agree) /FT /Btn /Rect [100 560 120 580] /P 3 0 R >>");
  f.object(14, "<< /Type /Annot /Subtype /Widget /T (Floating) /FT /Tx /Rect [0 0 100 20] >>");
  f.xref_table("/Size 15 /Root 1 0 R");
  return f.buffer();
}

// Opens the fixture as document 1, the id that doc() and the JSON arguments below rely on. dir is
// declared before a, so it is destroyed after it and the folder outlives the automation that
// opened a file in it.
struct PropsSession {
  TempDir dir;
  Automation a;
  PropsSession() {
    const cos::SharedBuffer pdf = props_pdf();
    write_file(dir / "form.pdf", std::string_view(reinterpret_cast<const char*>(pdf->data()), pdf->size()));
    EXPECT_EQ(call_value(a, "doc_open", Object{{"path", (dir / "form.pdf").string()}})["doc"], Value(1));
  }
  engine::Document& doc() { return *a.session().get(engine::DocId{1}); }
  // Lists the fields afresh from the graph at each call, so a test sees the state after the latest
  // edit or undo. The result refers into a static vector that the next call overwrites: read what
  // is needed before calling again. An unknown name gives a default-constructed Field instead of a
  // failure.
  const forms::Field& field(std::string_view name) {
    static std::vector<forms::Field> listed;
    listed = forms::fields(doc().editor->graph);
    for (const forms::Field& f : listed)
      if (f.name == name) return f;
    static const forms::Field none;
    return none;
  }
};

// JSON text of distinct names: many_names(2) gives ["f0","f1"]. Because no name repeats, a list of
// 1001 fails for its length and not for a duplicate.
std::string many_names(std::size_t count) {
  std::string out = "[";
  for (std::size_t i = 0; i < count; ++i) out += (i ? ",\"f" : "\"f") + std::to_string(i) + "\"";
  return out + "]";
}

// Displayed geometry is converted in single precision.
void expect_near(const forms::Rect& got, const forms::Rect& expected) {
  for (std::size_t i = 0; i < 4; ++i) EXPECT_NEAR(got[i], expected[i], 1e-3) << i;
}

TEST(FormPropsTool, Refusals) {
  PropsSession s;
  // The rows also fix which complaint wins. In ["zz", "b", "zz"] the repeat is reported although
  // zz does not exist, and {"Comb": 1} fails for its value where {"Comb": true} fails for its
  // name. name and rect are refused beside fields even when the list holds a single name, and
  // empty flags and appearance objects count as no change. The arguments are std::string because
  // the row with 1001 names is assembled at run time.
  const std::pair<std::string, const char*> cases[] = {
      {R"({"doc": 1})", "give either field or fields, not both"},
      {R"({"doc": 1, "field": "a", "fields": ["b"], "read_only": true})", "give either field or fields, not both"},
      {R"({"doc": 1, "field": 5})", "field must be a string"},
      {R"({"doc": 1, "fields": []})", "fields must contain between 1 and 1000 names"},
      {R"({"doc": 1, "fields": )" + many_names(1001) + "}", "fields must contain between 1 and 1000 names"},
      {R"({"doc": 1, "fields": "a"})", "fields must be an array of field names"},
      {R"({"doc": 1, "fields": ["a", 1]})", "fields must be an array of strings"},
      {R"({"doc": 1, "fields": ["zz", "b", "zz"]})", "field \"zz\" is listed more than once"},
      {R"({"doc": 1, "fields": ["a"], "name": "x"})", "name applies to one field; use field instead of fields"},
      {R"({"doc": 1, "fields": ["a"], "rotation": 90, "rect": [0, 0, 1, 1]})",
       "rect applies to one field; use field instead of fields"},
      {R"({"doc": 1, "field": "a"})", "nothing to change"},
      {R"({"doc": 1, "field": "a", "flags": {}, "appearance": {}})", "nothing to change"},
      {R"({"doc": 1, "field": "a", "flags": {"Comb": true}})", "unknown flag \"Comb\""},
      {R"({"doc": 1, "field": "a", "flags": {"Comb": 1}})", "flags.Comb must be true or false"},
      {R"({"doc": 1, "field": "a", "flags": true})", "flags must be an object of booleans"},
      {R"({"doc": 1, "field": "a", "rotation": 45})", "rotation must be 0, 90, 180 or 270, not 45"},
      {R"({"doc": 1, "field": "a", "rotation": 360})", "rotation must be 0, 90, 180 or 270, not 360"},
      {R"({"doc": 1, "field": "a", "rotation": -90})", "rotation must be 0, 90, 180 or 270, not -90"},
      {R"({"doc": 1, "field": "a", "rect": [1, 2, 3]})", "rect must be 4 numbers"},
      {R"({"doc": 1, "field": "a", "align": "Center"})", "unknown alignment \"Center\" (left, center, right)"},
      {R"({"doc": 1, "field": "a", "check_style": "tick"})",
       "unknown check style \"tick\" (check, circle, cross, diamond, square, star)"},
      {R"({"doc": 1, "field": "a", "max_length": -1})", "max_length must be 0 (no limit) or more"},
      {R"({"doc": 1, "field": "a", "read_only": 1})", "read_only must be true or false"},
      {R"({"doc": 1, "field": "a", "format": {"type": "Number"}})",
       "unknown format type \"Number\" (none, number, percent, date, time, zip, zip4, phone, ssn, mask)"},
      {R"({"doc": 1, "field": "a", "appearance": {"fill": "teal"}})",
       "\"teal\" is not a colour (use #RRGGBB or a name)"},
      {R"({"doc": 1, "field": "Floating", "rect": [0, 0, 50, 50]})", "Floating is not on a page"},
      {R"({"doc": 1, "field": "zz", "tooltip": "x"})", "there is no field named \"zz\" (see form_fields)"},
      {R"({"doc": 1, "fields": ["a", "b", "zz"], "read_only": true})",
       "there is no field named \"zz\" (see form_fields)"},
      {R"({"doc": 1, "fields": ["a", "L", "b"], "read_only": true})", "L is locked: unlock it first"},
      {R"({"doc": 1, "field": "a", "check_style": "star"})", "only check boxes and radio buttons have a check style"},
      {R"({"doc": 1, "field": "a", "flags": {"comb": true}})", "a comb of characters needs a character limit"},
      {R"({"doc": 1, "field": "a", "font_size": -1})", "font size must be a finite, non-negative number"},
  };
  for (const auto& [arguments, message] : cases)
    EXPECT_EQ(call(s.a, "form_set_props", args(arguments)), std::string("error: ") + message) << arguments;
  // The rows share one session, so a change left behind by a refused call would show here. The row
  // ["a", "L", "b"] names a before the locked L: applied one by one, a would keep read_only and
  // its flags would read 1.
  EXPECT_TRUE(s.doc().editor->undo.empty());
  EXPECT_EQ(s.field("a").flags, 0u);
  EXPECT_EQ(s.field("b").flags, 4194304u);
}

TEST(FormPropsTool, PropertiesAsWritten) {
  PropsSession s;
  // Sends a change that must succeed and checks its undo label. The calls run in sequence on one
  // document, so an expected value may build on the calls before it.
  const auto set = [&](std::string_view arguments) {
    const Value result = call_value(s.a, "form_set_props", args(arguments));
    EXPECT_EQ(result["undo"], Value("Change field properties")) << arguments << ": " << json::write(result);
    return result;
  };
  set(R"({"doc": 1, "field": "b", "flags": {"scroll": false, "spell_check": true}})");
  // b starts at 1 << 22. Allowing spell checking clears that bit and refusing scrolling sets 1 <<
  // 23, because both bits forbid what the property names allow.
  EXPECT_EQ(s.field("b").flags, 1u << 23);
  set(R"({"doc": 1, "field": "b", "flags": {"rich_text": true, "sort": true, "scroll": true}})");
  // scroll: true clears 1 << 23 again, which leaves the bits of rich_text (1 << 25) and sort (1 <<
  // 19).
  EXPECT_EQ(s.field("b").flags, (1u << 25) | (1u << 19));
  set(R"({"doc": 1, "field": "a", "align": "centre"})");
  EXPECT_EQ(s.field("a").alignment, 1);
  set(R"({"doc": 1, "field": "a", "align": "center", "max_length": 0, "default": ""})");
  EXPECT_EQ(s.field("a").alignment, 1);
  set(R"({"doc": 1, "field": "Agree", "check_style": "CIRCLE"})");
  // Agree is the fourth entry of /Fields, hence index 3. The style name is matched without regard
  // to case, unlike align, where Refusals has "Center" turned down.
  EXPECT_EQ((*s.doc().fields)[3].check_style, forms::author::CheckStyle::Circle);
  set(R"({"doc": 1, "field": "Agree", "check_style": "square"})");
  EXPECT_EQ((*s.doc().fields)[3].check_style, forms::author::CheckStyle::Square);

  // A displayed rectangle (a string among the numbers skipped) and a turn.
  set(R"({"doc": 1, "field": "a", "rect": [10, "x", 20, 110, 40]})");
  // Without the "x" the rectangle is [10, 20, 110, 40], measured from the top left. On a page 792
  // high, y becomes 792 - 40 = 752 and 792 - 20 = 772.
  expect_near(s.field("a").widgets[0].rect, {10, 752, 110, 772});
  set(R"({"doc": 1, "field": "a", "rotation": 90})");
  // The turn keeps the centre (60, 762) and swaps the 100 by 20 size, so x is 60 ± 10 and y is 762
  // ± 50. The top at 812 lies above the page's 792: the box is not clamped to the page.
  expect_near(s.field("a").widgets[0].rect, {50, 712, 70, 812});
  EXPECT_EQ(s.field("a").widgets[0].rotation, 90);

  const Value renamed = set(R"({"doc": 1, "field": "a", "name": " total ", "tooltip": "Sum"})");
  // The spaces around the name are trimmed, and the reply carries the new name, which later calls
  // have to use.
  EXPECT_EQ(renamed["field"], Value("total"));
  EXPECT_EQ(s.field("total").tooltip, "Sum");
  const Value same = set(R"({"doc": 1, "field": "total", "required": true})");
  EXPECT_EQ(same["field"], Value("total"));
  const Value one = set(R"({"doc": 1, "fields": ["total"], "required": false})");
  // The reply's shape follows the argument: fields gives back an array even for one name, while
  // field gives a string.
  EXPECT_EQ(json::write(one["fields"]), R"(["total"])");
}

TEST(FormPropsTool, BulkChangesApplyToAllOrNone) {
  PropsSession s;
  const std::size_t steps = s.doc().editor->undo.size();
  // L is locked in the file, and Refusals shows that this stops a bulk change. Here the same call
  // unlocks it, which lets read_only through.
  const Value done = call_value(s.a, "form_set_props",
                                args(R"({"doc": 1, "fields": ["a", "L", "b"], "read_only": true, "locked": false})"));
  EXPECT_EQ(json::write(done["fields"]), R"(["a","L","b"])") << json::write(done);
  // Three fields changed, yet the undo stack grows by one step.
  EXPECT_EQ(s.doc().editor->undo.size(), steps + 1);
  EXPECT_EQ(s.field("a").flags, 1u);
  EXPECT_EQ(s.field("L").flags, 1u);
  EXPECT_FALSE(s.field("L").locked());
  // read_only is bit 0 and is added to what a field already has: 4194304 + 1 for b, whose spell
  // checking bit stays.
  EXPECT_EQ(s.field("b").flags, 4194305u);
  EXPECT_EQ(call_value(s.a, "edit_undo", args(R"({"doc": 1})"))["undone"], Value("Change field properties"));
  // The single undo restores the three fields together, including the lock on L that the call had
  // lifted.
  EXPECT_EQ(s.field("a").flags, 0u);
  EXPECT_TRUE(s.field("L").locked());
  EXPECT_EQ(s.field("b").flags, 4194304u);
}

}  // namespace
}  // namespace tavrel::automation
