// Changing field properties: the refusals, each property as it is written,
// the lock, renaming, the calculation order, rotation and the look.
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
using P = author::FieldProps;

// NaN compares false with every number, so a plain range test such as `x < 0` lets it through. The
// cases that use it pass only if the value is also checked for being finite.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Page 0 holds: the text field "Total" (object 10, merged, [0 0 100 20], in
// /CO), "Address.Street" (11) and "Address.Zip" (12) under "Address" (13,
// /Ff 2 inherited), the top-level text field "Road" (14), the combo box
// "Pick" (15), the check box "Agree" (16), the radio group "Color" (17) with
// the widgets 18 and 19, and the text field "Note" (20) with a separate
// widget (21) that has its own /DA.
Doc form() {
  // Every call builds a new document, so a test can change or replace objects without touching
  // another test's form. A later `d.obj` with the same number replaces the object, which several
  // tests below rely on.
  Doc d;
  d.pages({"/Annots [10 0 R 11 0 R 12 0 R 14 0 R 15 0 R 16 0 R 18 0 R 19 0 R 21 0 R]"});
  // /CO lists object 10 before 14, so a move of "Total" to the end of the calculation order shows
  // up in the array.
  d.form("/Fields [10 0 R 13 0 R 14 0 R 15 0 R 16 0 R 17 0 R 20 0 R] /DA (/Helv 0 Tf 0 g) /CO [10 0 R 14 0 R]");
  const std::string widget = "/Type /Annot /Subtype /Widget /P 100 0 R ";
  d.obj(10, "<< " + widget + "/FT /Tx /T (Total) /Rect [0 0 100 20] /DA (/Helv 10 Tf 0 g) >>");
  // The two children carry no /Ff of their own, so the 2 set here reaches them by inheritance
  // only.
  d.obj(13, "<< /T (Address) /Ff 2 /Kids [11 0 R 12 0 R] >>");
  d.obj(11, "<< " + widget + "/FT /Tx /T (Street) /Parent 13 0 R /Rect [0 30 100 50] >>");
  d.obj(12, "<< " + widget + "/FT /Tx /T (Zip) /Parent 13 0 R /Rect [0 60 100 80] >>");
  d.obj(14, "<< " + widget + "/FT /Tx /T (Road) /Rect [0 90 100 110] >>");
  d.obj(15, "<< " + widget + "/FT /Ch /Ff 131072 /T (Pick) /Opt [(x)] /Rect [0 120 100 140] >>");
  d.obj(16, "<< " + widget + "/FT /Btn /T (Agree) /Rect [0 150 20 170] /AP << /N << /Yes 90 0 R /Off 90 0 R >> >> >>");
  d.obj(17, "<< /FT /Btn /Ff 49152 /T (Color) /Kids [18 0 R 19 0 R] >>");
  d.obj(18, "<< " + widget + "/Parent 17 0 R /Rect [0 180 20 200] /AP << /N << /Red 90 0 R /Off 90 0 R >> >> >>");
  d.obj(19, "<< " + widget + "/Parent 17 0 R /Rect [30 180 50 200] /AP << /N << /Blue 90 0 R /Off 90 0 R >> >> >>");
  d.obj(20, "<< /FT /Tx /T (Note) /DA (/Helv 11 Tf 0 g) /Kids [21 0 R] >>");
  d.obj(21, "<< " + widget + "/Parent 20 0 R /Rect [0 210 100 230] /DA (/Cour 9 Tf 0 g) >>");
  // The check box and the radio widgets all point at this one stream. Only the state names in
  // their /AP dictionaries differ, and those names are what a default value or a listing works
  // with.
  d.stream(90, "");
  return d;
}

// Gives one entry of object `num` as PDF text, or "none" when the key is absent. A reference is
// written as a reference and not followed. The object must exist and be a dictionary, since
// neither is checked before use.
std::string entry(const Doc& d, std::uint32_t num, std::string_view key) {
  const cos::Object* value = d.doc.get(num)->as_dict()->get(key);
  return value ? cos::writer::to_pdf(*value) : "none";
}

// Folds both outcomes into one string, so a single EXPECT_EQ can check either the full name a
// successful call returns or the exact text of its error.
std::string result(const FormResult<std::string>& r) { return r ? *r : r.error().display(); }

// Each refusal is compared by its whole message, so a case also fails when the request is turned
// down for a different reason than the one it is about.
TEST(SetProps, Refusals) {
  struct Case {
    const char* what;
    // The full name with its periods, as "Address.Street", not the /T of one object.
    const char* field;
    P props;
    const char* message;
  };
  // Builds a request from a lambda that sets only what the case is about. Everything else stays
  // unset, and the result can be written inline in the table.
  const auto with = [](auto set) {
    P p;
    set(p);
    return p;
  };
  // Most bad numbers lie just past a limit: 1.5 for a colour that ends at 1, 12.5 for a width that
  // ends at 12, 3 for an alignment that ends at 2. A loosened limit would therefore show up here.
  const Case cases[] = {
      {"NaN size", "Total", with([](P& p) { p.font_size = kNaN; }), "font size must be a finite, non-negative number"},
      {"negative size", "Total", with([](P& p) { p.font_size = -1; }),
       "font size must be a finite, non-negative number"},
      {"look and patch", "Total", with([](P& p) { p.look = author::Look{}, p.look_patch = author::LookPatch{}; }),
       "give an appearance patch or a complete look, not both"},
      {"patch colour", "Total", with([](P& p) {
         p.look_patch = author::LookPatch{.fill = author::Rgb{0, 1.5, 0}};
       }),
       "appearance colours must be finite RGB values between 0 and 1"},
      {"patch text colour", "Total", with([](P& p) {
         p.look_patch = author::LookPatch{.text_color = author::Rgb{kNaN, 0, 0}};
       }),
       "appearance colours must be finite RGB values between 0 and 1"},
      {"patch width", "Total", with([](P& p) { p.look_patch = author::LookPatch{.width = 12.5}; }),
       "border width must be between 0 and 12 points"},
      {"no such field", "Nope", P{}, "there is no field named \"Nope\""},
      {"rotation widget", "Total", with([](P& p) {
         // Widgets are indexed from 0 in a request but counted from 1 in messages: index 1 on the
         // single-widget "Total" is reported as widget 2.
         p.rotation = {{1, 90}};
       }),
       "Total has no widget 2"},
      {"rotation 45", "Total", with([](P& p) {
         p.rotation = {{0, 45}};
       }),
       "rotation must be 0, 90, 180 or 270 degrees"},
      {"period", "Address.Street", with([](P& p) { p.name = "Road.1"; }),
       "field names can't be empty or contain a period"},
      {"blank", "Address.Street", with([](P& p) { p.name = "   "; }), "field names can't be empty or contain a period"},
      {"a sibling's name", "Address.Street", with([](P& p) { p.name = "Zip"; }),
       "a field named \"Address.Zip\" already exists"},
      {"a parent's name", "Road", with([](P& p) { p.name = "Address"; }), "a field named \"Address\" already exists"},
      {"comb without limit", "Total", with([](P& p) {
         // "Total" has no /MaxLen and the request brings none, so there is no number of cells to
         // divide the comb into.
         p.flag_changes = {{0x1000000, true}};
       }),
       "a comb of characters needs a character limit"},
      {"comb with no limit given", "Total", with([](P& p) {
         // `max_length` is an optional inside an optional. Leaving it unset means no change, while
         // a set outer value with an empty inner one asks for the limit to be removed. Both forms
         // leave the comb without a limit.
         p.flag_changes = {{0x1000000, true}}, p.max_length = std::optional<std::uint64_t>{};
       }),
       "a comb of characters needs a character limit"},
      {"alignment", "Total", with([](P& p) { p.alignment = 3; }), "alignment is 0 (left), 1 (centre) or 2 (right)"},
      {"no options", "Pick", with([](P& p) { p.options = std::vector<std::string>{}; }),
       "a list needs at least one option"},
      {"check style of text", "Total", with([](P& p) { p.check_style = author::CheckStyle::Star; }),
       "only check boxes and radio buttons have a check style"},
      {"scripts of a check box", "Agree", with([](P& p) { p.format = af::Format{af::Format::Special{0}}; }),
       "only text fields and drop-down lists have format, validate and calculate scripts"},
      {"rect widget", "Total", with([](P& p) {
         p.rect = {{2, {0, 0, 50, 50}}};
       }),
       "Total has no widget 3"},
      {"rect narrow", "Total", with([](P& p) {
         // The box is 50 high but only 3 wide, and a side under 4 points is refused.
         p.rect = {{0, {0, 0, 3, 50}}};
       }),
       "the field is too small"},
      {"rect NaN", "Total", with([](P& p) {
         // A NaN corner gives a NaN width, which must be refused as well although it is not less
         // than any minimum.
         p.rect = {{0, {0, 0, kNaN, 50}}};
       }),
       "the field is too small"},
  };
  // A new form for each case keeps one request from affecting the next.
  for (const Case& c : cases) {
    Doc d = form();
    EXPECT_EQ(result(author::set_props(d.doc, c.field, c.props)), c.message) << c.what;
  }
  // Negative zero is equal to zero, so it passes the non-negative check although its sign bit is
  // set.
  Doc d = form();
  EXPECT_EQ(result(author::set_props(d.doc, "Total", with([](P& p) { p.font_size = -0.0; }))), "Total");
}

// A request with nothing set is not a no-op: the field gets its effective flags written into its
// own dictionary, and its appearance is drawn.
TEST(SetProps, AnEmptyRequestWritesTheInheritedFlagsAndRedraws) {
  Doc d = form();
  // Makes sure the 2 found after the call was written by the call and was not in the object from
  // the start.
  ASSERT_EQ(entry(d, 11, "Ff"), "none");
  EXPECT_EQ(result(author::set_props(d.doc, "Address.Street", P{})), "Address.Street");
  EXPECT_EQ(entry(d, 11, "Ff"), "2");
  EXPECT_NE(entry(d, 11, "AP"), "none");
}

// The steps build on each other in one document: lock, be refused, lock again, unlock together
// with a change, then clear the tooltip.
TEST(SetProps, LockingAndUnlocking) {
  Doc d = form();
  P lock;
  lock.locked = true;
  EXPECT_EQ(result(author::set_props(d.doc, "Total", lock)), "Total");
  // 128 is the locked bit of the annotation flags /F. The field had no /F before, so it stands
  // alone.
  EXPECT_EQ(entry(d, 10, "F"), "128");
  EXPECT_EQ(entry(d, 10, "AP"), "none") << "a lock alone redraws nothing";
  P tooltip;
  tooltip.tooltip = "Sum";
  EXPECT_EQ(result(author::set_props(d.doc, "Total", tooltip)), "Total is locked: unlock it first");
  lock.locked = true;
  EXPECT_EQ(result(author::set_props(d.doc, "Total", lock)), "Total") << "locking again is a change of the lock";
  // The same tooltip request now also carries the unlock. One call may therefore unlock a field
  // and change it, with no separate unlock first.
  tooltip.locked = false;
  EXPECT_EQ(result(author::set_props(d.doc, "Total", tooltip)), "Total");
  // Clearing the last bit leaves /F in place with the value 0, unlike /TU below, which is removed
  // when it becomes empty.
  EXPECT_EQ(entry(d, 10, "F"), "0");
  EXPECT_EQ(entry(d, 10, "TU"), "(Sum)");
  // Starts from an empty request so that `locked = false` is not sent again; the field is already
  // unlocked at this point.
  tooltip = P{};
  tooltip.tooltip = "";
  ASSERT_TRUE(author::set_props(d.doc, "Total", tooltip));
  EXPECT_EQ(entry(d, 10, "TU"), "none");
}

TEST(SetProps, HidingAndShowingEveryWidget) {
  Doc d = form();
  P lock;
  lock.locked = true;
  ASSERT_TRUE(author::set_props(d.doc, "Color", lock));
  P hide;
  hide.hidden = true;
  EXPECT_EQ(result(author::set_props(d.doc, "Color", hide)), "Color") << "a locked field may still be hidden";
  // 128 for locked plus 2 for hidden. Both widgets of the group must have it, as the flags sit on
  // the widgets and not on the field object 17.
  EXPECT_EQ(entry(d, 18, "F"), "130");
  EXPECT_EQ(entry(d, 19, "F"), "130");
  EXPECT_EQ(entry(d, 18, "AP"), entry(form(), 18, "AP")) << "hiding alone redraws nothing";
  // Replaces the second widget with one whose /F is 34, that is 32 (NoView) plus 2 (hidden), and
  // without the lock bit. The two widgets now start from different flags, so the next call must
  // work on each one's own value.
  d.obj(19, "<< /Type /Annot /Subtype /Widget /P 100 0 R /Parent 17 0 R /F 34 /Rect [30 180 50 200] >>");
  P show;
  show.hidden = false;
  ASSERT_TRUE(author::set_props(d.doc, "Color", show));
  // 130 less the hidden bit 2 leaves 128.
  EXPECT_EQ(entry(d, 18, "F"), "128") << "showing keeps the lock";
  EXPECT_EQ(entry(d, 19, "F"), "0") << "showing clears NoView too";
  const Listing listing = fields_with_adopted(d.doc);
  for (const Field& f : listing.fields) {
    if (f.name == "Color") {
      // Index 1 is object 19, the second entry in the /Kids of the group.
      EXPECT_FALSE(f.widgets.at(1).hidden);
    }
  }
}

TEST(SetProps, Renaming) {
  Doc d = form();
  P p;
  // The full name contains a period, which a new name may not have, yet it is accepted here
  // because it equals the field's present name.
  p.name = "Address.Street";
  EXPECT_EQ(result(author::set_props(d.doc, "Address.Street", p)), "Address.Street");
  EXPECT_EQ(entry(d, 11, "T"), "(Street)");
  // A top-level "Road" does not stand in the way of "Address.Road".
  p.name = " Road ";
  EXPECT_EQ(result(author::set_props(d.doc, "Address.Street", p)), "Address.Road");
  EXPECT_EQ(entry(d, 11, "T"), "(Road)");
  // A rename redraws the field, although its object had no appearance before.
  EXPECT_NE(entry(d, 11, "AP"), "none");
  std::vector<std::string> names = testing::names(fields(d.doc));
  // The renamed field keeps its place in the listing, because only its /T changes and not the
  // /Kids array of its parent.
  EXPECT_EQ(names, (std::vector<std::string>{"Total", "Address.Road", "Address.Zip", "Road", "Pick", "Agree", "Color",
                                             "Note"}));
  // A field's own last component is no change.
  p.name = "Road";
  EXPECT_EQ(result(author::set_props(d.doc, "Address.Road", p)), "Address.Road");
}

TEST(SetProps, FlagsLimitsOptionsAndDefaults) {
  Doc d = form();
  P comb;
  // Each entry pairs a mask with the state its bits should get. The request asks for multi-line
  // and password as well as the comb, which exclude each other.
  comb.flag_changes = {{0x1000 | 0x2000, true}, {0x1000000, true}};
  comb.max_length = std::optional<std::uint64_t>{5};
  ASSERT_EQ(result(author::set_props(d.doc, "Total", comb)), "Total");
  // 16777216 is 0x1000000, the comb bit alone; 0x1000 and 0x2000 have been dropped.
  EXPECT_EQ(entry(d, 10, "Ff"), "16777216") << "comb clears multi-line and password";
  EXPECT_EQ(entry(d, 10, "MaxLen"), "5");
  P no_limit;
  // The inner optional is empty, so the limit is removed. The comb has to be switched off in the
  // same request, or it would be refused for lacking a limit.
  no_limit.max_length = std::optional<std::uint64_t>{};
  no_limit.flag_changes = {{0x1000000, false}};
  ASSERT_TRUE(author::set_props(d.doc, "Total", no_limit));
  EXPECT_EQ(entry(d, 10, "MaxLen"), "none");

  P sort;
  // The options are given unsorted and 0x80000 turns on sorting in the same request, so the array
  // must be written in sorted order, not in the order given.
  sort.options = std::vector<std::string>{"b", "A", "c"};
  sort.flag_changes = {{0x80000, true}};
  sort.alignment = 2;
  ASSERT_TRUE(author::set_props(d.doc, "Pick", sort));
  EXPECT_EQ(entry(d, 15, "Opt"), "[(A) (b) (c)]");
  EXPECT_EQ(entry(d, 15, "Q"), "2");

  P yes;
  // One request is used on two kinds of field: the check box stores the value as a name, /Yes, to
  // match its state name, and the text field stores it as a string, (Yes).
  yes.default_value = std::optional<std::string>{"Yes"};
  ASSERT_TRUE(author::set_props(d.doc, "Agree", yes));
  EXPECT_EQ(entry(d, 16, "DV"), "/Yes");
  ASSERT_TRUE(author::set_props(d.doc, "Total", yes));
  EXPECT_EQ(entry(d, 10, "DV"), "(Yes)");
  yes.default_value = std::optional<std::string>{};
  ASSERT_TRUE(author::set_props(d.doc, "Total", yes));
  EXPECT_EQ(entry(d, 10, "DV"), "none");

  P plain;
  plain.read_only = true;
  plain.required = true;
  plain.multiline = true;
  ASSERT_TRUE(author::set_props(d.doc, "Agree", plain));
  // 1 for read-only plus 2 for required; the multi-line bit 0x1000 would have made it 4099.
  EXPECT_EQ(entry(d, 16, "Ff"), "3") << "multi-line is for text fields only";
}

TEST(SetProps, ScriptsAndTheCalculationOrder) {
  Doc d = form();
  // Reads /CO afresh on each call, going from object 2 through its /AcroForm entry. It gives
  // "none" when the array is absent.
  const auto order = [&] {
    const cos::Object* form_ref = d.doc.get(2)->as_dict()->get("AcroForm");
    const cos::SharedObject held = d.doc.resolve(*form_ref);
    const cos::Object* co = held->as_dict()->get("CO");
    return co ? cos::writer::to_pdf(*co) : "none";
  };
  P sum;
  sum.calculate = af::Calculate{af::Calculate::Simple{{"Road"}, af::Operation::Sum}};
  ASSERT_TRUE(author::set_props(d.doc, "Total", sum));
  EXPECT_EQ(order(), "[14 0 R 10 0 R]") << "moved to the end";
  // The backslashes are part of the PDF text: the writer escapes parentheses inside a literal
  // string, and C++ needs each backslash doubled.
  EXPECT_EQ(entry(d, 10, "AA"),
            "<</C <</S /JavaScript/JS (AFSimple_Calculate\\(\"SUM\", new Array\\(\"Road\"\\)\\);)>>>>");

  P none;
  none.calculate = af::Calculate{af::Calculate::None{}};
  ASSERT_TRUE(author::set_props(d.doc, "Total", none));
  // Without a calculation the field leaves /CO, while "Road" keeps its entry.
  EXPECT_EQ(order(), "[14 0 R]");
  EXPECT_EQ(entry(d, 10, "AA"), "none") << "an empty /AA is removed";

  P mask;
  mask.format = af::Format{af::Format::Mask{"99"}};
  ASSERT_TRUE(author::set_props(d.doc, "Total", mask));
  EXPECT_EQ(entry(d, 10, "AA"), "<</K <</S /JavaScript/JS (AFSpecial_KeystrokeEx\\(\"99\"\\);)>>>>");
  P range;
  // A lower bound of 0 and no upper one. The script gets a true or false before each bound, and
  // the unused upper bound is passed as false with a 0 to fill its place.
  range.validate = std::optional<af::Validate>{af::Validate{0, std::nullopt}};
  ASSERT_TRUE(author::set_props(d.doc, "Total", range));
  // Only searched for, not compared whole, because /AA still holds the keystroke script of the
  // mask set before.
  EXPECT_NE(entry(d, 10, "AA").find("/V <</S /JavaScript/JS (AFRange_Validate\\(true, 0, false, 0\\);)>>"),
            std::string::npos);
  // Both scripts go in one request. /AA disappears only once its last entry is gone.
  P cleared;
  cleared.format = af::Format{af::Format::None{}};
  cleared.validate = std::optional<af::Validate>{};
  ASSERT_TRUE(author::set_props(d.doc, "Total", cleared));
  EXPECT_EQ(entry(d, 10, "AA"), "none");
}

TEST(SetProps, RotationTurnsTheRectangle) {
  Doc d = form();
  P turn;
  turn.rotation = {{0, 90}};
  ASSERT_TRUE(author::set_props(d.doc, "Total", turn));
  // The rectangle turns about its centre. [0 0 100 20] has its centre at (50, 10); with width 20
  // and height 100 it reaches from 40 to 60 across and from -40 to 60 upwards.
  EXPECT_EQ(entry(d, 10, "Rect"), "[40.0 -40.0 60.0 60.0]");
  EXPECT_EQ(entry(d, 10, "MK"), "<</R 90>>");
  turn.rotation = {{0, 270}};
  ASSERT_TRUE(author::set_props(d.doc, "Total", turn));
  EXPECT_EQ(entry(d, 10, "Rect"), "[40.0 -40.0 60.0 60.0]") << "sideways to sideways keeps the rectangle";
  turn.rotation = {{0, 0}};
  ASSERT_TRUE(author::set_props(d.doc, "Total", turn));
  EXPECT_EQ(entry(d, 10, "Rect"), "[0.0 0.0 100.0 20.0]");
  // The angle 0 is not written. /MK held nothing but /R, so the whole dictionary goes.
  EXPECT_EQ(entry(d, 10, "MK"), "none");
  // With a rectangle given, the rectangle holds.
  turn.rotation = {{0, 90}};
  // The box is already 20 wide and 100 high. Swapping its sides for the turn would give [-30 50 70
  // 70], so the expected numbers show that no swap takes place.
  turn.rect = {{0, {10, 10, 30, 110}}};
  ASSERT_TRUE(author::set_props(d.doc, "Total", turn));
  EXPECT_EQ(entry(d, 10, "Rect"), "[10.0 10.0 30.0 110.0]");
  // A turn that leaves less than 4 points is refused.
  Doc thin = form();
  // At 3 points high, the field would become 3 points wide after a quarter turn.
  thin.obj(10, "<< /Type /Annot /Subtype /Widget /P 100 0 R /FT /Tx /T (Total) /Rect [0 0 100 3] >>");
  P again;
  again.rotation = {{0, 90}};
  EXPECT_EQ(result(author::set_props(thin.doc, "Total", again)), "the field is too small");
}

// Turning sideways and back writes the numbers the rectangle had, whatever
// their decimals: the turn is computed without rounding.
TEST(SetProps, RotationBackRestoresTheRectangle) {
  // Decimals such as 0.1 have no exact binary form, so halving and adding in plain floating point
  // could give back a slightly different number.
  for (const char* rect : {"[72.12 700.3 172.9608 720.5]", "[0.1 0.2 40.9608 30.7]", "[-3.25 0.001 51.001 9.5]"}) {
    Doc d = form();
    d.obj(10, std::string("<< /Type /Annot /Subtype /Widget /P 100 0 R /FT /Tx /T (Total) /Rect ") + rect + " >>");
    // Taken through the same writer as the later values, so that the comparison is between numbers
    // written alike and not with the spelling in the source.
    const std::string before = entry(d, 10, "Rect");
    // All turns run on one document, so any drift would add up. The list goes sideways and back
    // several times, by way of both 90 and 270 and ending on both 0 and 180.
    for (const std::uint32_t degrees : {90u, 0u, 180u, 270u, 0u, 270u, 90u, 180u}) {
      P turn;
      turn.rotation = {{0, degrees}};
      ASSERT_TRUE(author::set_props(d.doc, "Total", turn)) << rect;
      // At 90 and 270 the sides are swapped, so only the upright angles can be compared with the
      // start.
      if (degrees == 0 || degrees == 180) {
        EXPECT_EQ(entry(d, 10, "Rect"), before) << rect << " " << degrees;
      }
    }
  }
}

TEST(SetProps, LookFontAndCheckStyle) {
  Doc d = form();
  P colour;
  // A patch changes only the members it names: the font and size in /DA stay as they were, and
  // just the colour operator `0 g` becomes `1 0 0 rg`.
  colour.look_patch = author::LookPatch{.text_color = author::Rgb{1, 0, 0}};
  ASSERT_TRUE(author::set_props(d.doc, "Total", colour));
  EXPECT_EQ(entry(d, 10, "DA"), "(/Helv 10 Tf 1 0 0 rg)");
  ASSERT_TRUE(author::set_props(d.doc, "Note", colour));
  EXPECT_EQ(entry(d, 20, "DA"), "(/Helv 11 Tf 1 0 0 rg)");
  // The widget's own /DA takes precedence over the field's, so changing only object 20 would not
  // recolour what is drawn. Each string keeps its own font and size.
  EXPECT_EQ(entry(d, 21, "DA"), "(/Cour 9 Tf 1 0 0 rg)") << "the widget's own /DA";

  P size;
  // A size of 0 is a valid value, which PDF takes as automatic sizing, and must not be mistaken
  // for "not given".
  size.font_size = 0;
  ASSERT_TRUE(author::set_props(d.doc, "Note", size));
  EXPECT_EQ(entry(d, 20, "DA"), "(/Helv 0 Tf 1 0 0 rg)");
  EXPECT_EQ(entry(d, 21, "DA"), "(/Cour 0 Tf 1 0 0 rg)");

  P look;
  // A complete look replaces every part, so afterwards both /DA strings name Courier in black and
  // the earlier red is gone. The size is not part of the look and comes from `font_size`.
  look.look = author::Look{author::Rgb{0, 0, 1},        std::nullopt,         2,
                           author::BorderStyle::Dashed, author::Rgb{0, 0, 0}, author::FieldFont::Courier};
  look.font_size = 8;
  ASSERT_TRUE(author::set_props(d.doc, "Note", look));
  EXPECT_EQ(entry(d, 20, "DA"), "(/Cour 8 Tf 0 0 0 rg)");
  EXPECT_EQ(entry(d, 21, "DA"), "(/Cour 8 Tf 0 0 0 rg)");
  EXPECT_EQ(entry(d, 21, "BS"), "<</W 2.0/S /D/D [3]>>");
  // The second colour was left empty, so /MK gets the border colour only.
  EXPECT_EQ(entry(d, 21, "MK"), "<</BC [0.0 0.0 1.0]>>");

  P star;
  star.check_style = author::CheckStyle::Star;
  ASSERT_TRUE(author::set_props(d.doc, "Color", star));
  // The check style is kept on each widget as its /CA caption; H is the star in the ZapfDingbats
  // font.
  EXPECT_EQ(entry(d, 18, "MK"), "<</CA (H)>>");
  EXPECT_EQ(entry(d, 19, "MK"), "<</CA (H)>>");
}

// The appearance drawn with the change equals the one drawn from a fresh
// listing afterwards: the field as changed is what the redraw saw.
TEST(SetProps, TheRedrawSeesTheChangedField) {
  // Gives the decoded content of the normal appearance followed by the stream's dictionary, so a
  // difference in entries such as the bounding box counts as well as one in the drawing. The
  // widget must already have an /AP with a stream under /N.
  const auto normal = [](const Doc& d, std::uint32_t widget) {
    const cos::Object* ap = d.doc.get(widget)->as_dict()->get("AP");
    const cos::SharedObject n = d.doc.resolve(*ap->as_dict()->get("N"));
    const auto bytes = n->as_stream()->decoded();
    return std::string(bytes->begin(), bytes->end()) + cos::writer::to_pdf(cos::Object(n->as_stream()->dict));
  };
  struct Case {
    const char* what;
    const char* field;
    // The object that holds the /AP. It is the field itself when the two are merged, but 21 for
    // "Note", whose field is 20.
    std::uint32_t widget;
    P props;
  };
  const auto with = [](auto set) {
    P p;
    set(p);
    return p;
  };
  const Case cases[] = {
      {"size and alignment", "Total", 10, with([](P& p) { p.font_size = 14, p.alignment = 1; })},
      {"comb", "Total", 10, with([](P& p) {
         p.flag_changes = {{0x1000000, true}}, p.max_length = std::optional<std::uint64_t>{5};
       })},
      {"format", "Total", 10, with([](P& p) {
         p.format = af::Format{af::Format::Number{2, 0, 0, "$", true}};
       })},
      {"place", "Total", 10, with([](P& p) {
         // The left edge, 200, is greater than the right, 100; the corners may come in either
         // order.
         p.rect = {{0, {200, 300, 100, 340}}};
       })},
      {"turn", "Total", 10, with([](P& p) {
         p.rotation = {{0, 90}};
       })},
      {"rename and look", "Address.Street", 11,
       with([](P& p) { p.name = "Road", p.look_patch = author::LookPatch{.font = author::FieldFont::Courier}; })},
      {"sorted options", "Pick", 15, with([](P& p) {
         p.options = std::vector<std::string>{"b", "A"}, p.flag_changes = {{0x80000, true}};
       })},
      {"a separate widget", "Note", 21,
       with([](P& p) { p.multiline = true, p.font_size = 6, p.look_patch = author::LookPatch{.width = 3}; })},
  };
  for (const Case& c : cases) {
    Doc d = form();
    // These replacements give the fields values, so there is text whose size, format and place can
    // differ between the two drawings.
    d.obj(10, "<< /Type /Annot /Subtype /Widget /P 100 0 R /FT /Tx /T (Total) /Rect [0 0 100 20] /V (12.5) >>");
    d.obj(15,
          "<< /Type /Annot /Subtype /Widget /P 100 0 R /FT /Ch /Ff 131072 /T (Pick) /Opt [(x)] /V (A) "
          "/Rect [0 120 100 140] >>");
    // Here the widget has no /DA, unlike in `form()`, so its font must come from the field.
    d.obj(21, "<< /Type /Annot /Subtype /Widget /P 100 0 R /Parent 20 0 R /Rect [0 210 100 230] >>");
    d.obj(20, "<< /FT /Tx /T (Note) /DA (/Helv 11 Tf 0 g) /V (a b c d e f g h) /Kids [21 0 R] >>");
    // The returned name is needed below: after a rename the field can no longer be found under
    // `c.field`.
    auto changed = author::set_props(d.doc, c.field, c.props);
    ASSERT_TRUE(changed) << c.what << ": " << changed.error().display();
    // Must be taken before the redraw, which replaces the appearance that `set_props` drew.
    const std::string drawn = normal(d, c.widget);
    ASSERT_TRUE(author::redraw_field(d.doc, *changed)) << c.what;
    EXPECT_EQ(drawn, normal(d, c.widget)) << c.what;
  }
}

}  // namespace
}  // namespace tavrel::forms
