// Adding fields of every kind: names, rectangles, the entries other viewers
// need, radio groups, and the refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "forms/author.h"
#include "forms/listing.h"
#include "forms_fixture.h"

namespace tavrel::forms {
namespace {

using testing::Doc;
using testing::names;
using F = author::NewField;

// Two pages without a form.
Doc plain() {
  // The second page refers to its /Annots through object 40 and the first page has none, so tests
  // can cover both ways of registering a widget.
  Doc d;
  d.pages({"", "/Annots 40 0 R"}).obj(40, "[]");
  return d;
}

// A form with the text fields "Price" and "Text1.a", the parent "Address"
// of "Address.Street", a radio group "Color" (one widget merged with the
// field) and a check box "Agree".
Doc with_form() {
  Doc d;
  // The first page lists the widgets, 11 and 16, while the form's /Fields lists their parents, 12
  // and 15. "Text1" and "Address" therefore exist only as the first part of a longer name.
  d.pages({"/Annots [10 0 R 11 0 R 13 0 R 14 0 R 16 0 R]", ""});
  d.form("/Fields [10 0 R 12 0 R 15 0 R 13 0 R 14 0 R] /DA (/Helv 0 Tf 0 g)");
  d.obj(10, "<< /Subtype /Widget /FT /Tx /T (Price) /Rect [0 0 50 20] >>");
  d.obj(12, "<< /T (Text1) /Kids [11 0 R] >>");
  d.obj(11, "<< /Subtype /Widget /FT /Tx /T (a) /Parent 12 0 R /Rect [0 0 50 20] >>");
  d.obj(15, "<< /T (Address) /Kids [16 0 R] >>");
  d.obj(16, "<< /Subtype /Widget /FT /Tx /T (Street) /Parent 15 0 R /Rect [0 0 50 20] >>");
  // Field and widget share object 13. /StructParent and the place in /Annots are there for the
  // test that splits it.
  d.obj(13,
        "<< /Type /Annot /Subtype /Widget /FT /Btn /Ff 49152 /T (Color) /V /Off /AS /Off /Rect [0 0 20 20] "
        "/P 100 0 R /StructParent 4 /AP << /N << /Red 90 0 R /Off 90 0 R >> >> >>");
  d.obj(14, "<< /Subtype /Widget /FT /Btn /T (Agree) /Rect [0 0 20 20] >>");
  return d;
}

// The object is held in a static, so the reference is good only until the next call. Copy the
// dictionary or finish with it before calling again. The object must exist and be a dictionary.
const cos::Dict& dict(const Doc& d, cos::ObjRef ref) {
  static cos::SharedObject held;
  held = d.doc.get(ref);
  return *held->as_dict();
}

// Gives an entry as PDF text, or "none" when the key is absent, so that a missing entry can be
// compared like any other.
std::string entry(const Doc& d, std::uint32_t num, std::string_view key) {
  const cos::Object* value = d.doc.get(num)->as_dict()->get(key);
  return value ? cos::writer::to_pdf(*value) : "none";
}

// The result points into the given vector, which has to be kept in a variable while it is used.
// Null when no field has the name.
const Field* named(const std::vector<Field>& fields, std::string_view name) {
  for (const Field& f : fields)
    if (f.name == name) return &f;
  return nullptr;
}

// One table for accepted and refused additions: the name returned or the message shown is compared
// with the same column, and only accepted ones go on to the checks of the new field.
TEST(AddField, NamesAndRefusals) {
  struct Case {
    const char* what;
    bool form;
    F kind;
    std::optional<std::string> name;
    Rect rect;
    // Counts from zero, while the message counts from one: page 2 of a two-page document is
    // refused as "page 3".
    std::size_t page;
    const char* result;  // the name, or the refusal
  };
  const Rect r{100, 100, 200, 120};
  // A generated name is a prefix with the first free number, and a number counts as used even if
  // it is only a parent: "Text1.a" makes the next text field "Text2". Radio buttons take their
  // name from the group in the kind, not from the name column. Surrounding spaces are trimmed from
  // both, and a name of nothing but spaces counts as none given.
  const Case cases[] = {
      {"first text field", false, F{F::Text{}}, std::nullopt, r, 0, "Text1"},
      {"Text1.a present", true, F{F::Text{}}, std::nullopt, r, 0, "Text2"},
      {"a name of spaces is none", false, F{F::CheckBox{}}, "   ", r, 0, "Check Box1"},
      {"trimmed", true, F{F::Text{}}, "  Total ", r, 1, "Total"},
      {"every prefix", false, F{F::Combo{}}, std::nullopt, r, 0, "Dropdown1"},
      {"list box", false, F{F::List{}}, std::nullopt, r, 0, "List Box1"},
      {"date", false, F{F::Date{}}, std::nullopt, r, 0, "Date1"},
      {"button", false, F{F::Button{"Go"}}, std::nullopt, r, 0, "Button1"},
      {"image", false, F{F::Image{}}, std::nullopt, r, 0, "Image1"},
      {"signature", false, F{F::Signature{}}, std::nullopt, r, 0, "Signature1"},
      {"a new radio group", false, F{F::Radio{"Choice1", std::nullopt}}, std::nullopt, r, 0, "Group1"},
      {"a group by its text", false, F{F::Radio{"A", " Size "}}, std::nullopt, r, 0, "Size"},
      {"corners in any order", false, F{F::Text{}}, std::nullopt, {200, 100, 100, 90}, 0, "Text1"},
      {"a period", false, F{F::Text{}}, "a.b", r, 0, "field names can't contain a period"},
      {"a group with a period", false, F{F::Radio{"A", "x.y"}}, std::nullopt, r, 0,
       "field names can't contain a period"},
      {"taken", true, F{F::Text{}}, "Price", r, 0, "a field named \"Price\" already exists"},
      {"a parent of a listed name", true, F{F::Text{}}, "Address", r, 0, "a field named \"Address\" already exists"},
      {"a radio group named like a text field", true, F{F::Radio{"A", "Price"}}, std::nullopt, r, 0,
       "a field named \"Price\" already exists"},
      {"page out of range", false, F{F::Text{}}, std::nullopt, r, 2, "page 3 does not exist"},
      {"too narrow", false, F{F::Text{}}, std::nullopt, {0, 0, 3, 100}, 0, "the field is too small"},
      {"NaN",
       false,
       F{F::Text{}},
       std::nullopt,
       {0, 0, std::numeric_limits<double>::quiet_NaN(), 100},
       0,
       "the field is too small"},
      {"infinite",
       false,
       F{F::Text{}},
       std::nullopt,
       {0, 0, 100, std::numeric_limits<double>::infinity()},
       0,
       "the field is too small"},
      {"export Off", false, F{F::Radio{"Off", std::nullopt}}, std::nullopt, r, 0,
       "a radio button needs an export value other than Off"},
      {"export of spaces", false, F{F::Radio{"  ", std::nullopt}}, std::nullopt, r, 0,
       "a radio button needs an export value other than Off"},
  };
  // Each case also with the listed names handed in, as a caller that holds
  // the listing does: the choice must be the same.
  for (const bool held : {false, true})
    for (const Case& c : cases) {
      // Each case starts from a new document, so earlier additions can't use up a name.
      Doc d = c.form ? with_form() : plain();
      const std::vector<Field> before = fields(d.doc);
      // The names are views into the listing, which must stay alive through the call to add_field.
      std::vector<std::string_view> listed_names;
      for (const Field& f : before) listed_names.push_back(f.name);
      auto added = held ? author::add_field(d.doc, c.page, c.rect, c.kind, c.name, listed_names)
                        : author::add_field(d.doc, c.page, c.rect, c.kind, c.name);
      const std::string got = added ? *added : added.error().display();
      EXPECT_EQ(got, c.result) << c.what << (held ? " (names held)" : "");
      if (!added) continue;
      const std::vector<Field> listed = fields(d.doc);
      const Field* field = named(listed, *added);
      ASSERT_NE(field, nullptr) << c.what;
      ASSERT_EQ(field->widgets.size(), 1u) << c.what;
      EXPECT_EQ(field->widgets[0].page, c.page) << c.what;
      // The corners may come in any order, but the stored rectangle has the smaller values first:
      // {200, 100, 100, 90} is listed as {100, 90, 200, 100}.
      const Rect expected{std::min(c.rect[0], c.rect[2]), std::min(c.rect[1], c.rect[3]),
                          std::max(c.rect[0], c.rect[2]), std::max(c.rect[1], c.rect[3])};
      EXPECT_EQ(field->widgets[0].rect, expected) << c.what;
      EXPECT_TRUE(dict(d, field->widgets[0].object).contains("AP")) << c.what;
    }
}

// Compares whole widget dictionaries as text, so an entry too many, one missing or one in another
// order fails as well as a wrong value.
TEST(AddField, EntriesOfEachKind) {
  struct Case {
    F kind;
    const char* widget;  // the whole widget dictionary, /P, /AP and /T left out
  };
  // The rectangle is given below with its corners swapped, and is expected here in order.
  const char* const common = "/Type /Annot/Subtype /Widget/Rect [100.0 90.0 200.0 100.0]/F 4";
  // Border and background of the plain kinds. The push button has another background and a
  // caption, and the image button has neither colour, so both spell out their dictionary in full.
  const char* const mk = "/MK <</BC [0.55 0.55 0.55]/BG [1.0 1.0 1.0]>>/BS <</W 1/S /S>>";
  // A leading % stands for the two shared strings. A plain text field has no /Ff at all, while a
  // list box without options set still has /Ff 0. The letter é, given as UTF-8, is expected as
  // UTF-16 with its byte order mark: <FEFF00E9>.
  const Case cases[] = {
      {F{F::Text{}}, "%/FT /Tx/DA (/Helv 12 Tf 0 g)"},
      {F{F::Text{true}}, "%/FT /Tx/DA (/Helv 12 Tf 0 g)/Ff 4096"},
      {F{F::Date{}},
       "%/FT /Tx/DA (/Helv 12 Tf 0 g)/AA <</F <</S /JavaScript/JS (AFDate_FormatEx\\(\"mm/dd/yyyy\"\\);)>>/K <</S "
       "/JavaScript/JS (AFDate_KeystrokeEx\\(\"mm/dd/yyyy\"\\);)>>>>"},
      {F{F::CheckBox{}}, "%/FT /Btn/V /Off/AS /Off/DA (/ZaDb 0 Tf 0 g)"},
      {F{F::Combo{{"A", "B"}, true}}, "%/FT /Ch/DA (/Helv 12 Tf 0 g)/Ff 393216/Opt [(A) (B)]"},
      {F{F::List{{"\xc3\xa9"}, false}}, "%/FT /Ch/DA (/Helv 12 Tf 0 g)/Ff 0/Opt [<FEFF00E9>]"},
      {F{F::List{{}, true}}, "%/FT /Ch/DA (/Helv 12 Tf 0 g)/Ff 2097152/Opt []"},
      {F{F::Button{"Send"}},
       "/Type /Annot/Subtype /Widget/Rect [100.0 90.0 200.0 100.0]/F 4/MK <</BC [0.55 0.55 0.55]/BG [0.86 0.86 "
       "0.86]/CA (Send)>>/BS <</W 1/S /S>>/FT /Btn/Ff 65536/DA (/Helv 0 Tf 0 g)"},
      {F{F::Image{}},
       "/Type /Annot/Subtype /Widget/Rect [100.0 90.0 200.0 100.0]/F 4/MK <</TP 1>>/BS <</W 1/S /S>>/FT /Btn/Ff "
       "65536/DA (/Helv 0 Tf 0 g)/A <</S /JavaScript/JS (event.target.buttonImportIcon\\(\\);)>>"},
      {F{F::Signature{}}, "%/FT /Sig"},
  };
  for (const Case& c : cases) {
    Doc d = plain();
    auto added = author::add_field(d.doc, 0, {200, 100, 100, 90}, c.kind, std::nullopt);
    ASSERT_TRUE(added) << c.widget;
    const std::vector<Field> listed = fields(d.doc);
    const Field* field = named(listed, *added);
    ASSERT_NE(field, nullptr);
    // Copied, not referenced, because the entries checked separately are removed from it below.
    cos::Dict widget = dict(d, field->object);
    EXPECT_EQ(widget.reference("P"), (cos::ObjRef{Doc::page(0), 0}));
    // The name is checked against the one returned, as it differs from kind to kind and would
    // clutter the table.
    EXPECT_EQ(cos::writer::to_pdf(*widget.get("T")), cos::writer::to_pdf(cos::Object(cos::PdfString::text(*added))));
    widget.remove("P");
    widget.remove("AP");
    widget.remove("T");
    std::string expected = c.widget;
    // Only the first % is replaced; a string without one is compared as it stands.
    if (const auto at = expected.find('%'); at != std::string::npos) expected.replace(at, 1, std::string(common) + mk);
    const std::string written = cos::writer::to_pdf(cos::Object(widget));
    EXPECT_EQ(written, "<<" + expected + ">>");
  }
}

// /R in /MK must follow the page's /Rotate so that the field reads upright on the turned page.
TEST(AddField, AWidgetOnATurnedPageTurnsWithIt) {
  // A negative turn is brought into the range of a full circle: -90 becomes 270. An unturned page
  // gets no /R instead of a zero.
  const std::pair<const char*, const char*> cases[] = {
      {"/Rotate 90", "<</BC [0.55 0.55 0.55]/BG [1.0 1.0 1.0]/R 90>>"},
      {"/Rotate -90", "<</BC [0.55 0.55 0.55]/BG [1.0 1.0 1.0]/R 270>>"},
      {"", "<</BC [0.55 0.55 0.55]/BG [1.0 1.0 1.0]>>"},
  };
  for (const auto& [page, mk] : cases) {
    Doc d;
    d.pages({page});
    auto added = author::add_field(d.doc, 0, {100, 100, 120, 250}, F{F::Text{}}, std::nullopt);
    ASSERT_TRUE(added) << page;
    const std::vector<Field> listed = fields(d.doc);
    const Field* field = named(listed, *added);
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(cos::writer::to_pdf(*dict(d, field->object).get("MK")), mk) << page;
  }
  // The image button keeps its own entries beside the turn.
  Doc d;
  // A separate document, since the one in the loop ends with each round.
  d.pages({"/Rotate 180"});
  auto image = author::add_field(d.doc, 0, {0, 50, 100, 150}, F{F::Image{}}, std::nullopt);
  ASSERT_TRUE(image);
  const std::vector<Field> listed = fields(d.doc);
  EXPECT_EQ(cos::writer::to_pdf(*dict(d, named(listed, *image)->object).get("MK")), "<</TP 1/R 180>>");
}

// Adds to a document that has no form yet, so the form itself has to be created and linked as well
// as the field.
TEST(AddField, FormAndPageRegistration) {
  Doc d = plain();
  // Taken before the addition, to show later that growing the separate /Annots array leaves the
  // page object alone.
  const std::string page = d.text(Doc::page(1));
  ASSERT_EQ(*author::add_field(d.doc, 1, {0, 0, 50, 20}, F{F::Text{}}, std::nullopt), "Text1");
  const auto form = d.doc.get(2)->as_dict()->reference("AcroForm");
  ASSERT_TRUE(form);
  // Read from the form directly and not through the listing, to prove that the widget is
  // registered in /Fields itself.
  const cos::Array* listed = d.doc.get(*form)->as_dict()->get("Fields")->as_array();
  ASSERT_EQ(listed->size(), 1u);
  const cos::ObjRef widget = *(*listed)[0].as_ref();
  EXPECT_EQ(d.text(40), "[" + std::to_string(widget.num) + " 0 R]") << "the indirect /Annots array grew";
  EXPECT_EQ(d.text(Doc::page(1)), page) << "the page is not rewritten";
  EXPECT_EQ(entry(d, widget.num, "T"), "(Text1)");
  // A check box's appearance has both states.
  auto check = author::add_field(d.doc, 0, {0, 0, 20, 20}, F{F::CheckBox{}}, std::nullopt);
  // Listed again after the addition; a listing made earlier doesn't contain the new field.
  const std::vector<Field> after = fields(d.doc);
  const Field* box = named(after, *check);
  const cos::Object* n = dict(d, box->object).get("AP")->as_dict()->get("N");
  EXPECT_TRUE(n->as_dict()->contains("Yes"));
  EXPECT_TRUE(n->as_dict()->contains("Off"));
  // An image button is drawn without border or background: its picture
  // fills it once it is set.
  auto image = author::add_field(d.doc, 0, {0, 50, 100, 150}, F{F::Image{}}, std::nullopt);
  const std::vector<Field> with_image = fields(d.doc);
  // For this button /N is a reference to one stream, not a dictionary of states as for the check
  // box above.
  const cos::Object* drawn = dict(d, named(with_image, *image)->object).get("AP")->as_dict()->get("N");
  const auto data = d.doc.get(*drawn->as_ref())->as_stream()->decoded();
  ASSERT_TRUE(data);
  // Nothing at all is drawn, not even a border.
  EXPECT_EQ(std::string(data->begin(), data->end()), "");
}

// The second call names an existing radio group, so it adds a button to it and returns the same
// name. Elsewhere a name in use is refused.
TEST(AddField, RadioGroups) {
  Doc d = plain();
  ASSERT_EQ(*author::add_field(d.doc, 0, {0, 0, 20, 20}, F{F::Radio{"Red", "Color"}}, std::nullopt), "Color");
  ASSERT_EQ(*author::add_field(d.doc, 1, {0, 0, 20, 20}, F{F::Radio{"Choice2", "Color"}}, std::nullopt), "Color");
  const std::vector<Field> listed = fields(d.doc);
  ASSERT_EQ(names(listed), std::vector<std::string>{"Color"});
  const Field& group = listed[0];
  EXPECT_EQ(group.kind, FieldKind::Radio);
  // The same flags as the radio group written by hand in with_form.
  EXPECT_EQ(group.flags, 49152u);
  // Adding buttons selects none of them.
  EXPECT_EQ(entry(d, group.object.num, "V"), "/Off");
  EXPECT_EQ(entry(d, group.object.num, "DA"), "(/ZaDb 0 Tf 0 g)");
  ASSERT_EQ(group.widgets.size(), 2u);
  // Widgets are listed in the order they were added, here across two pages, and each takes its
  // export value as its on-state.
  EXPECT_EQ(group.widgets[0].on_state, "Red");
  EXPECT_EQ(group.widgets[1].on_state, "Choice2") << "not the default Yes";
  const cos::Object* n = dict(d, group.widgets[1].object).get("AP")->as_dict()->get("N");
  // Just the button's own state and Off: a further state would be one that the group can't select.
  EXPECT_EQ(n->as_dict()->size(), 2u);
  EXPECT_TRUE(n->as_dict()->contains("Off"));
  const auto form = d.doc.get(2)->as_dict()->reference("AcroForm");
  EXPECT_EQ(d.doc.get(*form)->as_dict()->get("Fields")->as_array()->size(), 1u) << "a joined group adds no field";
  // The link back to the group is what makes the second widget part of it.
  EXPECT_EQ(entry(d, group.widgets[1].object.num, "Parent"), std::to_string(group.object.num) + " 0 R");
}

// "Color" begins as one object that is both field and widget. A second button needs a field with
// two kids, so the widget part has to move to an object of its own.
TEST(AddField, JoiningAMergedGroupSplitsIt) {
  Doc d = with_form();
  ASSERT_EQ(*author::add_field(d.doc, 1, {0, 0, 20, 20}, F{F::Radio{"Blue", "Color"}}, std::nullopt), "Color");
  const std::vector<Field> listed = fields(d.doc);
  const Field* group = named(listed, "Color");
  ASSERT_NE(group, nullptr);
  // The field keeps number 13, so the form's /Fields still refers to it and needs no change.
  EXPECT_EQ(group->object, (cos::ObjRef{13, 0}));
  ASSERT_EQ(group->widgets.size(), 2u);
  const cos::ObjRef split = group->widgets[0].object;
  // The old button is now a separate object, still first in the group and still with its state
  // "Red".
  EXPECT_NE(split, group->object);
  EXPECT_EQ(group->widgets[0].on_state, "Red");
  EXPECT_EQ(group->widgets[1].on_state, "Blue");
  // Entries that belong to the widget must leave the field, and those such as /StructParent go
  // with the widget to its new object.
  EXPECT_EQ(entry(d, 13, "Rect"), "none");
  EXPECT_EQ(entry(d, split.num, "StructParent"), "4");
  // The new number takes the place of 13 in the page's /Annots, third of five, so the order of the
  // annotations on the page stays the same.
  EXPECT_NE(d.text(Doc::page(0)).find("/Annots [10 0 R 11 0 R " + std::to_string(split.num) + " 0 R 14 0 R 16 0 R]"),
            std::string::npos)
      << d.text(Doc::page(0));
}

// The listing shows only "Text1.a" here, so a check against whole listed names would wrongly offer
// "Text1".
TEST(AddField, GeneratedNamesSkipParents) {
  Doc d;
  // The page has no /Annots; the field can be reached only through the form's /Fields.
  d.pages({""}).form("/Fields [12 0 R]");
  d.obj(12, "<< /T (Text1) /Kids [11 0 R] >>");
  d.obj(11, "<< /Subtype /Widget /FT /Tx /T (a) /Parent 12 0 R /Rect [0 0 50 20] >>");
  EXPECT_EQ(*author::add_field(d.doc, 0, {0, 0, 50, 20}, F{F::Text{}}, std::nullopt), "Text2");
  // Run on the same document, so "Text2" is now used by the first addition and the number moves on
  // by one.
  EXPECT_EQ(*author::add_field(d.doc, 0, {0, 0, 50, 20}, F{F::Text{}}, std::nullopt), "Text3");
}

}  // namespace
}  // namespace tavrel::forms
