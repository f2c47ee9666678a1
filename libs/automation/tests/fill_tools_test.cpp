// The tools that list, fill and reset form fields: the records, the edits
// and their undo labels, and the refusals that change nothing.
#include <gtest/gtest.h>

#include <cstdio>

#include "automation_fixture.h"
#include "corpus.h"

namespace tavrel::automation {
namespace {

using namespace testing;
using json::Array;
using json::Object;
using json::Value;

// A check box "a", a text field "b" (max length 8, tooltip, number format,
// range 0..), radio groups "r" (options A and B) and "r2" (no options), both
// on their second button, a multi-select list "l" and a signature "sig".
cos::SharedBuffer fill_pdf() {
  cos::testing::TestFile f;
  // /Fields names the two radio groups by their parents 20 and 30, while the page's /Annots names
  // their kid widgets. The other four fields are field and widget in one object, so they stand in
  // both lists. A new field has to be entered in both.
  f.object(1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [10 0 R 11 0 R 20 0 R 30 0 R 40 0 R 41 0 R] >> >>");
  f.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  f.object(3,
           "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] "
           "/Annots [10 0 R 11 0 R 21 0 R 22 0 R 31 0 R 32 0 R 40 0 R 41 0 R] >>");
  f.object(5, "<< >>");
  f.object(10,
           "<< /Subtype /Widget /T (a) /FT /Btn /Rect [72.3 700 84 712] /AP << /N << /Yes 5 0 R /Off 5 0 R >> >> >>");
  // Two of the three scripts come back as data in the record: the format as type, decimals and
  // currency, the range as validate. The custom one under /C can't be expressed that way and is
  // reported as unsupported "calculate". The doubled backslashes leave \( and \) in the PDF, where
  // they escape parentheses within a literal string.
  f.object(11,
           "<< /Subtype /Widget /T (b) /FT /Tx /MaxLen 8 /TU (Amount) /Rect [100 700 200 720] "
           "/AA << /F << /S /JavaScript /JS (AFNumber_Format\\(2, 0, 0, 0, \"$\", true\\);) >> "
           "/V << /S /JavaScript /JS (AFRange_Validate\\(true, 0, false, 0\\);) >> "
           "/C << /S /JavaScript /JS (custom\\(\\);) >> >> >>");
  // /Ff 32768 is the radio flag, bit 16. /V /1 matches the on state of widget 22, and with /Opt
  // present that state counts from 0 into the options, so 1 means B.
  f.object(20, "<< /T (r) /FT /Btn /Ff 32768 /Opt [(A) (B)] /V /1 /Kids [21 0 R 22 0 R] >>");
  f.object(21, "<< /Subtype /Widget /Parent 20 0 R /Rect [0 600 12 612] /AP << /N << /0 5 0 R /Off 5 0 R >> >> >>");
  f.object(22, "<< /Subtype /Widget /Parent 20 0 R /Rect [20 600 32 612] /AP << /N << /1 5 0 R /Off 5 0 R >> >> >>");
  // Without /Opt the state names themselves serve as options and value, here "0" and "1".
  f.object(30, "<< /T (r2) /FT /Btn /Ff 32768 /V /1 /Kids [31 0 R 32 0 R] >>");
  f.object(31, "<< /Subtype /Widget /Parent 30 0 R /Rect [0 500 12 512] /AP << /N << /0 5 0 R /Off 5 0 R >> >> >>");
  f.object(32, "<< /Subtype /Widget /Parent 30 0 R /Rect [20 500 32 512] /AP << /N << /1 5 0 R /Off 5 0 R >> >> >>");
  // /Ff 2097152 is the multi-select flag, bit 22; it makes the value an array rather than a single
  // string.
  f.object(40, "<< /Subtype /Widget /T (l) /FT /Ch /Ff 2097152 /Opt [(x) (y)] /Rect [0 400 100 440] >>");
  f.object(41, "<< /Subtype /Widget /T (sig) /FT /Sig /Rect [0 300 100 340] >>");
  // /Size is one more than the highest object number, 41, and must grow with it.
  f.xref_table("/Size 42 /Root 1 0 R");
  return f.buffer();
}

// Opens the form in an Automation of its own, so that the document gets number 1, which the JSON
// arguments in the tests write out literally.
struct FillSession {
  TempDir dir;
  Automation a;
  // The check is an EXPECT because ASSERT returns from the function, which a constructor doesn't
  // allow. After a failed open the test body therefore still runs.
  FillSession() {
    const cos::SharedBuffer pdf = fill_pdf();
    write_file(dir / "fill.pdf", std::string_view(reinterpret_cast<const char*>(pdf->data()), pdf->size()));
    EXPECT_EQ(call_value(a, "doc_open", Object{{"path", (dir / "fill.pdf").string()}})["doc"], Value(1));
  }
  // Reads the editor's undo stack directly instead of through a tool; document 1 must be open.
  std::size_t undo_steps() { return a.session().get(engine::DocId{1})->editor->undo.size(); }
  // Lists the fields afresh on each call, so the record shows the state after the latest edit. An
  // unknown name gives a default Value.
  Value record(std::string_view name) {
    const Value listed = call_value(a, "form_fields", args(R"({"doc": 1})"));
    for (const Value& f : *listed["fields"].as_array())
      if (f["name"] == Value(std::string(name))) return f;
    return Value();
  }
};

TEST(FillTools, FieldRecords) {
  FillSession s;
  const Value listed = call_value(s.a, "form_fields", args(R"({"doc": 1})"));
  // Fields are counted, not widgets: the page has eight widgets, but each radio group with its two
  // buttons is one record.
  EXPECT_EQ(listed["count"], Value(6));
  const Value a = s.record("a");
  // The whole record is compared, so a key added to it breaks this test. The rect is measured from
  // the page top: 792 - 712 = 80 and 792 - 700 = 92.
  EXPECT_EQ(json::write(a),
            R"({"check_style":"check","name":"a","page":1,"read_only":false,"rect":[72.3,80.0,84.0,92.0],)"
            R"("required":false,"rotation":0,"type":"checkbox","value":false})");
  const Value b = s.record("b");
  // max is null because the second flag of AFRange_Validate is false, although a number follows
  // it. display is null while there is no value to format.
  EXPECT_EQ(
      json::write(b),
      R"({"display":null,"format":{"currency":"$","decimals":2,"type":"number"},"max_length":8,"multiline":false,)"
      R"("name":"b","page":1,"read_only":false,"rect":[100.0,72.0,200.0,92.0],"required":false,"rotation":0,)"
      R"("tooltip":"Amount","type":"text","unsupported_scripts":["calculate"],"validate":{"max":null,"min":0.0},)"
      R"("value":null})");
  EXPECT_EQ(s.record("r")["value"], Value("B"));
  EXPECT_EQ(json::write(s.record("r")["options"]), R"(["A","B"])");
  EXPECT_EQ(s.record("r2")["value"], Value("1"));
  EXPECT_EQ(json::write(s.record("r2")["options"]), R"(["0","1"])");
  // A multi-select list with nothing chosen has an empty array, unlike the empty text field, whose
  // value is null.
  EXPECT_EQ(s.record("l")["value"], Value(Array{}));
  EXPECT_EQ(json::write(s.record("l")["options"]), R"([{"label":"x","value":"x"},{"label":"y","value":"y"}])");
}

TEST(FillTools, FillingIsOneUndoStep) {
  FillSession s;
  // The number 1 is accepted for a text field and stored as the string "1". Two fields in one call
  // get the general label and share one step.
  const Value two = call_value(s.a, "form_fill", args(R"({"doc": 1, "values": {"b": 1, "a": true}})"));
  EXPECT_EQ(two["filled"], Value(2)) << json::write(two);
  EXPECT_EQ(two["undo"], Value("Fill in form"));
  EXPECT_EQ(s.record("b")["value"], Value("1"));
  // The field's own format script gives the display, two decimals and a leading $, while the value
  // stays as typed.
  EXPECT_EQ(s.record("b")["display"], Value("$1.00"));
  EXPECT_EQ(s.record("a")["value"], Value(true));
  EXPECT_EQ(s.undo_steps(), 1u);

  // A call with a single field puts the field's name in the label. The choices keep the order
  // given, not that of /Opt.
  const Value one = call_value(s.a, "form_fill", args(R"({"doc": 1, "values": {"l": ["y", "x"]}})"));
  EXPECT_EQ(one["undo"], Value("Fill in l"));
  EXPECT_EQ(json::write(s.record("l")["value"]), R"(["y","x"])");
  // A radio button is chosen by its option label, and null clears the group.
  call_value(s.a, "form_fill", args(R"({"doc": 1, "values": {"r": "A", "r2": null}})"));
  EXPECT_EQ(s.record("r")["value"], Value("A"));
  EXPECT_EQ(s.record("r2")["value"], Value());
  EXPECT_EQ(s.undo_steps(), 3u);
}

TEST(FillTools, RefusalsChangeNothing) {
  FillSession s;
  // Each case pairs the arguments with a part of the expected message. Two of them put a valid "a"
  // beside a bad field, so a fill that stopped halfway would leave the box checked. "-5" is
  // refused by the range script of "b".
  const std::pair<const char*, const char*> cases[] = {
      {R"({"doc": 1, "values": {"a": true, "zz": 1}})", "there is no field named \"zz\" (see form_fields)"},
      {R"({"doc": 1, "values": {"b": [1]}})",
       "b: use a string (text, radio option, choice), true/false (check box) or an array (multi-select list)"},
      {R"({"doc": 1, "values": {"l": ["x", 2]}})", "l: list values must be strings"},
      {R"({"doc": 1, "values": {}})", "values is empty"},
      {R"({"doc": 1, "values": [1]})", "values must be an object of field name \u2192 value"},
      {R"({"doc": 1, "values": {"b": "-5"}})", "Invalid value: must be greater than or equal to 0."},
      {R"({"doc": 1, "values": {"a": true, "sig": "x"}})",
       "\"sig\" is a signature field; sign it with Fill & Sign or a digital ID"},
      {R"({"doc": 1, "fields": ["b", "zz"]})", "there is no field named \"zz\""},
  };
  for (const auto& [arguments, message] : cases) {
    // The tool follows from the arguments: those containing "fields" go to form_reset. A fill case
    // must not contain that word anywhere, even in a value.
    const std::string tool =
        std::string_view(arguments).find("fields") != std::string_view::npos ? "form_reset" : "form_fill";
    const std::string got = call(s.a, tool, args(arguments));
    EXPECT_NE(got.find(message), std::string::npos) << arguments << ": " << got;
  }
  // The cases share one session, so these two checks after the loop cover them all.
  EXPECT_EQ(s.undo_steps(), 0u);
  EXPECT_EQ(s.record("a")["value"], Value(false));
}

TEST(FillTools, Reset) {
  FillSession s;
  call_value(s.a, "form_fill", args(R"({"doc": 1, "values": {"b": "7", "a": true}})"));
  // An empty list resets nothing, though the label still comes back; leaving "fields" out, as
  // further down, resets the whole form.
  const Value none = call_value(s.a, "form_reset", args(R"({"doc": 1, "fields": []})"));
  EXPECT_EQ(none["undo"], Value("Clear form")) << json::write(none);
  EXPECT_EQ(s.record("b")["value"], Value("7"));
  call_value(s.a, "form_reset", args(R"({"doc": 1, "fields": ["b"]})"));
  EXPECT_EQ(s.record("b")["value"], Value());
  EXPECT_EQ(s.record("a")["value"], Value(true));
  call_value(s.a, "form_reset", args(R"({"doc": 1})"));
  EXPECT_EQ(s.record("a")["value"], Value(false));

  // A document without a form: reset refuses, while listing succeeds with no records. The new
  // Automation starts numbering at 1 again.
  TempDir dir;
  write_pdf(dir / "plain.pdf");
  Automation a;
  ASSERT_EQ(call_value(a, "doc_open", Object{{"path", (dir / "plain.pdf").string()}})["doc"], Value(1));
  EXPECT_NE(call(a, "form_reset", args(R"({"doc": 1})")).find("the document has no form fields"), std::string::npos);
  EXPECT_EQ(call_value(a, "form_fields", args(R"({"doc": 1})")), Value(Object{{"count", 0}, {"fields", Array{}}}));
}

// A form as one from outside may come: two narrow text widgets whose
// appearances stand turned (one only by its /Matrix, one by /MK /R), and a
// list box of twenty options that shows four rows.
cos::SharedBuffer turned_pdf() {
  std::string options;
  for (int k = 0; k < 20; ++k) options += "(Option " + std::to_string(k) + ") ";
  cos::testing::TestFile f;
  f.object(1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [10 0 R 11 0 R 12 0 R] >> >>");
  f.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  f.object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [10 0 R 11 0 R 12 0 R] >>");
  // The matrix takes (x, y) to (15 - y, x), so the 80 by 15 box stands upright as 15 by 80, the
  // size of the widget's /Rect. The stream is empty, so text found later comes from the fill.
  f.stream(5, "", "/Type /XObject /Subtype /Form /BBox [0 0 80 15] /Matrix [0 1 -1 0 15 0]");
  f.object(10,
           "<< /Subtype /Widget /T (up) /FT /Tx /DA (/Helv 0 Tf 0 g) /Rect [100 600 115 680] "
           "/AP << /N 5 0 R >> >>");
  // This one has no appearance to take the turn from, just /R 270.
  f.object(11,
           "<< /Subtype /Widget /T (down) /FT /Tx /DA (/Helv 0 Tf 0 g) /Rect [200 600 215 680] "
           "/MK << /R 270 >> >>");
  f.object(12, "<< /Subtype /Widget /T (pick) /FT /Ch /DA (/Helv 10 Tf 0 g) /Rect [300 500 450 550] /Opt [" + options +
                   "] >>");
  f.xref_table("/Size 13 /Root 1 0 R");
  return f.buffer();
}

TEST(FillTools, TurnedWidgetsAndListBoxesShowTheirValues) {
  TempDir dir;
  Automation a;
  const cos::SharedBuffer pdf = turned_pdf();
  write_file(dir / "turned.pdf", std::string_view(reinterpret_cast<const char*>(pdf->data()), pdf->size()));
  EXPECT_EQ(call_value(a, "doc_open", Object{{"path", (dir / "turned.pdf").string()}})["doc"], Value(1));
  // "Option 17" lies far below the four rows shown, so it becomes visible only if the list is
  // scrolled to it.
  call_value(a, "form_fill", args(R"({"doc": 1, "values": {"up": "twelve", "down": "Val0", "pick": "Option 17"}})"));
  const std::string saved = (dir / "filled.pdf").string();
  call_value(a, "doc_save", Object{{"doc", 1}, {"path", saved}});

  const auto check = cos::testing::capture({"qpdf", "--check", saved}, true);
  ASSERT_TRUE(check);
  EXPECT_EQ(check->status, 0) << check->out;
  EXPECT_EQ(check->out.find("WARNING"), std::string::npos) << check->out;
  // With -bbox, pdftotext writes one element per word with its box in points, measured from the
  // page top.
  const auto text = cos::testing::capture({"pdftotext", "-bbox", saved, "-"});
  ASSERT_TRUE(text);
  // Each value whole, inside its widget (y downwards from the page top).
  const struct {
    const char* word;
    // The boxes are the widgets' /Rect with y flipped: for "up", 792 - 680 = 112 and 792 - 600 =
    // 192. The list is looked up by "17" because pdftotext splits "Option 17" at the space.
    double x0, y0, x1, y1;
  } expected[] = {{"twelve", 100, 112, 115, 192}, {"Val0", 200, 112, 215, 192}, {"17", 300, 242, 450, 292}};
  for (const auto& e : expected) {
    // Matching from the closing quote of the tag to </word> finds the value only as one whole
    // word, not cut or split.
    const std::string tail = std::string("\">") + e.word + "</word>";
    const std::size_t end = text->out.find(tail);
    ASSERT_NE(end, std::string::npos) << e.word << "\n" << text->out;
    // Searching backwards from the match lands on the opening tag of the same word, whose four
    // numbers are then read.
    const std::size_t start = text->out.rfind("<word ", end);
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    ASSERT_EQ(std::sscanf(text->out.c_str() + start, "<word xMin=\"%lf\" yMin=\"%lf\" xMax=\"%lf\" yMax=\"%lf\"", &x0,
                          &y0, &x1, &y1),
              4);
    EXPECT_GE(x0, e.x0 - 0.5) << e.word;
    EXPECT_GE(y0, e.y0 - 0.5) << e.word;
    EXPECT_LE(x1, e.x1 + 0.5) << e.word;
    EXPECT_LE(y1, e.y1 + 0.5) << e.word;
  }
}

}  // namespace
}  // namespace tavrel::automation
