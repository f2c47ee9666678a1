// The vocabulary of widget appearances: number text, DA strings read and
// patched, colours read as RGB, a field's look read and patched, and the
// check style.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "forms/listing.h"
#include "forms/look.h"
#include "forms_fixture.h"

namespace tavrel::forms {
namespace {

using author::BorderStyle;
using author::CheckStyle;
using author::FieldFont;
using author::Look;
using author::LookPatch;
using author::Rgb;
using testing::Doc;

// Rounding happens on the stored double, so ties need care: 0.0625 is held exactly and goes to the
// even digit, "0.062", while 0.1875 goes up to "0.188" for the same reason. 0.0005 is stored
// slightly above the half and gives "0.001". A negative value that rounds to nothing loses its
// sign, so "-0" is not written. Infinity and NaN become "0", since PDF number syntax has no form
// for either.
TEST(AppearanceNumbers, ThreeDecimalsWithoutTrailingZeros) {
  const std::pair<double, const char*> cases[] = {
      {12, "12"},
      {0.5, "0.5"},
      {1.23456, "1.235"},
      {-0.0004, "0"},
      {1000.0001, "1000"},
      {-2.5, "-2.5"},
      {0.0625, "0.062"},
      {0.1875, "0.188"},
      {-0.00049, "0"},
      {0.0005, "0.001"},
      {std::numeric_limits<double>::infinity(), "0"},
      {std::nan(""), "0"},
  };
  for (const auto& [x, text] : cases) EXPECT_EQ(appearance::n(x), text) << x;
}

TEST(AppearanceDa, Parsing) {
  using appearance::Da;
  // The expected value lists font name, colour operator text and size. The colour stays as text,
  // so its operands and operator can be written back as they were found.
  struct Case {
    const char* da;
    Da parsed;
  };
  // A part that is missing or unusable falls back on its own: Helv, "0 g" or size 0. The last
  // valid operator of each kind wins, so "1 0 0 rg 0 g" ends as "0 g". Sizes are held to 0..300,
  // which turns -3 into 0 and 500 into 300. Plain operands keep their spelling, even "2 g" or
  // "1."; in the four-operand case with exponents only -1e308 and 2E-1 are rewritten, to 0 and
  // 0.2.
  const Case cases[] = {
      {"", {"Helv", "0 g", 0}},
      {"/F1 -3 Tf", {"F1", "0 g", 0}},
      {"/F1 500 Tf", {"F1", "0 g", 300}},
      {"//F1 9 Tf", {"F1", "0 g", 9}},
      {"/F1 x Tf", {"F1", "0 g", 0}},
      {"1 0 0 rg 0 g", {"Helv", "0 g", 0}},
      {"x y z rg", {"Helv", "0 g", 0}},
      {"0 g /Cour 10.5 Tf 0.1 0.2 0.3 0.4 k", {"Cour", "0.1 0.2 0.3 0.4 k", 10.5}},
      {"2 g", {"Helv", "2 g", 0}},
      {"/A 5 Tf\t/B\n7 Tf .5 0 1. rg", {"B", ".5 0 1. rg", 7}},
      // Operands a reader would not take as numbers are written plain, within 0..1.
      {"/Helv 10 Tf 1e308 1e308 1e308 rg", {"Helv", "1 1 1 rg", 10}},
      {"1e-320 g", {"Helv", "0 g", 0}},
      {"-1e308 +.5 2E-1 -0.25 k", {"Helv", "0 +.5 0.2 -0.25 k", 0}},
      {"1e400 g", {"Helv", "0 g", 0}},
  };
  for (const Case& c : cases) EXPECT_EQ(appearance::parse_da(c.da), c.parsed) << c.da;
}

TEST(AppearanceDa, WritingAndPatching) {
  // A newly made string always states its colour with three operands and rg, black included. Its
  // size range here is 0..100, narrower than the 0..300 that patching accepts: 250 becomes 100 and
  // -3 becomes 0.
  EXPECT_EQ(author::da_string(FieldFont::Courier, 10.5, {1, 0, 0}), "/Cour 10.5 Tf 1 0 0 rg");
  EXPECT_EQ(author::da_string(FieldFont::Helvetica, 250, {0, 0, 0}), "/Helv 100 Tf 0 0 0 rg");
  EXPECT_EQ(author::da_string(FieldFont::TimesRoman, -3, {0.25, 0.5, 1}), "/TiRo 0 Tf 0.25 0.5 1 rg");

  // Members left unset in a patch mean "keep what is there", so each of these patches touches only
  // the operators it names.
  LookPatch courier_blue;
  courier_blue.font = FieldFont::Courier;
  courier_blue.text_color = Rgb{0, 0, 1};
  LookPatch times;
  times.font = FieldFont::TimesRoman;
  LookPatch red;
  red.text_color = Rgb{1, 0, 0};
  struct Case {
    const char* da;
    // An empty size keeps the size in the string; it is not the same as 0.
    std::optional<double> size;
    LookPatch patch;
    const char* patched;
  };
  // An operator that is absent is appended at the end, as with times on "0.5 g 2 Tz", where the
  // new font gets size 0. "x g" does not count as a colour because its operand is no number, so it
  // stays and the red is added after it. Unrelated operators such as Tz are carried through.
  const Case cases[] = {
      {"/Helv 0 Tf 0 g", 12, courier_blue, "/Cour 12 Tf 0 0 1 rg"},
      {"0.5 g 2 Tz", std::nullopt, times, "0.5 g 2 Tz /TiRo 0 Tf"},
      {"/Helv 9 Tf 0 g", 250, {}, "/Helv 250 Tf 0 g"},
      {"/Helv 9 Tf 0 g", 400, {}, "/Helv 300 Tf 0 g"},
      {"/Helv 9 Tf 0 g", -1, {}, "/Helv 0 Tf 0 g"},
      // Only the last font operator and the last colour change.
      {"/A 5 Tf /B 7 Tf", 8, {}, "/A 5 Tf /B 8 Tf"},
      {"0 g /F 9 Tf 0 0 0 1 k", std::nullopt, red, "0 g /F 9 Tf 1 0 0 rg"},
      {"/F 9 Tf x g", std::nullopt, red, "/F 9 Tf x g 1 0 0 rg"},
      // Nothing to change: the text as it was, spacing included.
      {"/F  9 Tf", std::nullopt, {}, "/F  9 Tf"},
  };
  for (const Case& c : cases) EXPECT_EQ(author::patch_da(c.da, c.size, c.patch), c.patched) << c.da;
}

// A text field "t" with one widget (object 10) and a check box "c" and a
// radio group "r" whose widgets carry the entries given.
Doc looks(const std::string& widget, const std::string& field_da = "/DA (/Helv 0 Tf 0 g)",
          const std::string& button_widget = "") {
  // Field and widget are separate objects here, so an entry can be placed on either one and
  // inheritance can be tested. The 32768 in /Ff is the radio flag, which is what sets "r" apart
  // from the check box "c". Objects 30 and 31 hang from nothing; they are targets for references
  // in the widget entries.
  Doc d;
  d.pages({"/Annots [10 0 R 11 0 R 12 0 R]"});
  d.form("/Fields [20 0 R 21 0 R 22 0 R]")
      .obj(20, "<< /T (t) /FT /Tx " + field_da + " /Kids [10 0 R] >>")
      .obj(10, "<< /Subtype /Widget /Parent 20 0 R /Rect [0 0 100 20] " + widget + " >>")
      .obj(21, "<< /T (c) /FT /Btn /Kids [11 0 R] >>")
      .obj(11, "<< /Subtype /Widget /Parent 21 0 R /Rect [0 0 12 12] " + button_widget + " >>")
      .obj(22, "<< /T (r) /FT /Btn /Ff 32768 /Kids [12 0 R] >>")
      .obj(12, "<< /Subtype /Widget /Parent 22 0 R /Rect [0 0 12 12] " + button_widget + " >>")
      .obj(30, "[0 0 1]")
      .obj(31, "<< /BC [1 0 0] >>");
  return d;
}

// Returns a copy. A missing name is recorded as a failure, but the test carries on with an empty
// Field, so later mismatches may be a result of this one.
Field field_named(const cos::Document& doc, std::string_view name) {
  for (Field& f : fields(doc))
    if (f.name == name) return f;
  ADD_FAILURE() << "no field " << name;
  return {};
}

Look look_of(const Doc& d, std::string_view name = "t") { return author::look(d.doc, field_named(d.doc, name)); }

TEST(AppearanceLook, ColoursReadAsRgb) {
  struct Case {
    const char* bc;
    std::optional<Rgb> rgb;
  };
  // The count of numbers picks the colour space: one is grey, three RGB, four CMYK, and other
  // counts give no colour. Non-numbers are dropped before counting, so [0.2 (x) 0.4 0.6] is read
  // as three. A reference in place of the whole array is followed, but one inside it is skipped
  // even though object 30 exists.
  const Case cases[] = {
      {"[0 0 0 0]", Rgb{1, 1, 1}},
      {"[0 0 0 1]", Rgb{0, 0, 0}},
      {"[1]", Rgb{1, 1, 1}},
      {"[0.5 0.5]", std::nullopt},
      {"[0.2 (x) 0.4 0.6]", Rgb{0.2, 0.4, 0.6}},
      {"[0.1 0.2 0.3]", Rgb{0.1, 0.2, 0.3}},
      {"30 0 R", Rgb{0, 0, 1}},
      // Members behind references are skipped.
      {"[0.2 30 0 R 0.4 0.6]", Rgb{0.2, 0.4, 0.6}},
      {"[]", std::nullopt},
      {"(red)", std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(look_of(looks(std::string("/MK << /BC ") + c.bc + " >>")).border, c.rgb) << c.bc;
  // A null object means the entry is absent, and gives no colour instead of failing.
  EXPECT_EQ(author::rgb_of(looks("").doc, nullptr), std::nullopt);
}

TEST(AppearanceLook, ReadFromTheFirstWidget) {
  // The fixture's "/Helv 0 Tf 0 g" must read as the same look as a default-constructed Look, so
  // the defaults of the struct and of the reader have to change together.
  Look plain;
  EXPECT_EQ(look_of(looks("")), plain);

  // The widget's own /DA wins over the field's Helvetica. Its CMYK 0 0 0 1 comes back as RGB
  // black, and /MK is read through the reference to object 31, which has a border but no fill.
  const Look full = look_of(looks("/MK 31 0 R /BS << /W 2.5 /S /I >> /DA (/Cour 9 Tf 0 0 0 1 k)"));
  EXPECT_EQ(full.border, (Rgb{1, 0, 0}));
  EXPECT_EQ(full.fill, std::nullopt);
  EXPECT_EQ(full.width, 2.5);
  EXPECT_EQ(full.style, BorderStyle::Inset);
  EXPECT_EQ(full.text_color, (Rgb{0, 0, 0}));
  EXPECT_EQ(full.font, FieldFont::Courier);

  struct Case {
    const char* widget;
    const char* field_da;
    BorderStyle style;
    Rgb text;
    FieldFont font;
  };
  // /S must be the one-letter name: /Dashed is not known and falls back to Solid. A /DA that is
  // not a string, as in "/DA 5", is passed over in favour of the field's. Both the short resource
  // names and the full font names are recognised, and an unknown one such as F1 reads as
  // Helvetica. A /DA without a colour gives black.
  const Case cases[] = {
      {"/BS << /S /D >>", "/DA (/Times-Roman 0 Tf 0.5 g)", BorderStyle::Dashed, {0.5, 0.5, 0.5}, FieldFont::TimesRoman},
      {"/BS << /S /Dashed >>", "/DA (/TiRo 0 Tf 1 0 0 rg)", BorderStyle::Solid, {1, 0, 0}, FieldFont::TimesRoman},
      {"/BS << /S /U >> /DA 5", "/DA (/Courier 0 Tf)", BorderStyle::Underline, {0, 0, 0}, FieldFont::Courier},
      {"/BS << /S /B >> /DA (/F1 0 Tf 0 1 0 rg)", "", BorderStyle::Beveled, {0, 1, 0}, FieldFont::Helvetica},
  };
  for (const Case& c : cases) {
    const Look look = look_of(looks(c.widget, c.field_da));
    EXPECT_EQ(look.style, c.style) << c.widget;
    EXPECT_EQ(look.text_color, c.text) << c.widget;
    EXPECT_EQ(look.font, c.font) << c.widget;
    // None of these cases has a /W, so the width must be the default of 1.
    EXPECT_EQ(look.width, 1) << c.widget;
  }

  // A field without widgets: the defaults with the colour and font of its DA.
  Doc bare;
  bare.pages({""});
  bare.form("/Fields [20 0 R]").obj(20, "<< /T (t) /FT /Tx /DA (/TiRo 0 Tf 0 0 1 rg) >>");
  Look expected;
  expected.text_color = {0, 0, 1};
  expected.font = FieldFont::TimesRoman;
  EXPECT_EQ(look_of(bare), expected);
}

TEST(AppearanceLook, PatchingAWidget) {
  LookPatch patch;
  patch.border = Rgb{0, 0, 1};
  // Clear removes the fill, whereas leaving the member unset would keep it.
  patch.fill = LookPatch::Clear{};
  patch.width = 2;
  patch.style = BorderStyle::Dashed;

  // Direct entries are rewritten in the widget; an existing key keeps its place.
  Doc direct = looks("/MK << /BG [1 1 1] /BC [0 0 0] /R 90 >> /BS << /W 1 >>");
  ASSERT_TRUE(author::patch_widget_look(direct.doc, {10, 0}, patch));
  // /BG is gone, /BC holds the new blue, and /R, which the patch does not cover, survives. The
  // dashed style adds /D [3] because the widget had no dash array of its own.
  EXPECT_EQ(direct.text(10),
            "<</Subtype /Widget/Parent 20 0 R/Rect [0 0 100 20]/MK <</BC [0.0 0.0 1.0]/R 90>>"
            "/BS <</W 2.0/S /D/D [3]>>>>");

  // A referenced /MK is changed where it is; an existing dash stays.
  Doc shared = looks("/MK 31 0 R /BS << /D [1 2] >>");
  // With border and width unset, the /BC in object 31 stays and no /W is added to the widget.
  // Writing into object 31 affects every widget that refers to it.
  LookPatch fill_only;
  fill_only.fill = Rgb{1, 1, 0.5};
  fill_only.style = BorderStyle::Dashed;
  ASSERT_TRUE(author::patch_widget_look(shared.doc, {10, 0}, fill_only));
  EXPECT_EQ(shared.text(31), "<</BC [1 0 0]/BG [1.0 1.0 0.5]>>");
  EXPECT_EQ(shared.text(10), "<</Subtype /Widget/Parent 20 0 R/Rect [0 0 100 20]/MK 31 0 R/BS <</D [1 2]/S /D>>>>");

  // A patch of DA members alone reads nothing; a widget that is not a
  // dictionary is refused before anything is written.
  LookPatch da_only;
  da_only.font = FieldFont::Courier;
  Doc broken = looks("");
  // Replaces the widget with a bare number, which makes the order of checks visible: the first
  // patch succeeds only because it never looks at the object.
  broken.obj(10, "42");
  EXPECT_TRUE(author::patch_widget_look(broken.doc, {10, 0}, da_only));
  const auto refused = author::patch_widget_look(broken.doc, {10, 0}, patch);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().display(), "the widget is not a dictionary");
  EXPECT_EQ(broken.text(10), "42");
}

TEST(AppearanceLook, CheckStyles) {
  struct Case {
    const char* widget;
    CheckStyle box;
    CheckStyle radio;
  };
  // The /CA characters are ZapfDingbats codes. A known one decides the style for both kinds of
  // button, so "4" gives a radio button a check. Anything else, whether empty, longer than one
  // character, a name instead of a string, or an unknown letter, falls back to Check for the box
  // and Circle for the radio.
  const Case cases[] = {
      {"", CheckStyle::Check, CheckStyle::Circle},
      {"/MK << /CA (4) >>", CheckStyle::Check, CheckStyle::Check},
      {"/MK << /CA (l) >>", CheckStyle::Circle, CheckStyle::Circle},
      {"/MK << /CA (8) >>", CheckStyle::Cross, CheckStyle::Cross},
      {"/MK << /CA (u) >>", CheckStyle::Diamond, CheckStyle::Diamond},
      {"/MK << /CA (n) >>", CheckStyle::Square, CheckStyle::Square},
      {"/MK << /CA (H) >>", CheckStyle::Star, CheckStyle::Star},
      {"/MK << /CA () >>", CheckStyle::Check, CheckStyle::Circle},
      {"/MK << /CA (44) >>", CheckStyle::Check, CheckStyle::Circle},
      {"/MK << /CA /4 >>", CheckStyle::Check, CheckStyle::Circle},
      {"/MK << /CA (x) >>", CheckStyle::Check, CheckStyle::Circle},
  };
  for (const Case& c : cases) {
    // The same entry goes to both buttons, so one document answers both columns of the case.
    const Doc d = looks("", "", c.widget);
    EXPECT_EQ(author::check_style(d.doc, field_named(d.doc, "c")), c.box) << c.widget;
    EXPECT_EQ(author::check_style(d.doc, field_named(d.doc, "r")), c.radio) << c.widget;
  }
  const std::pair<CheckStyle, const char*> labels[] = {{CheckStyle::Check, "Check"},   {CheckStyle::Circle, "Circle"},
                                                       {CheckStyle::Cross, "Cross"},   {CheckStyle::Diamond, "Diamond"},
                                                       {CheckStyle::Square, "Square"}, {CheckStyle::Star, "Star"}};
  for (const auto& [style, label] : labels) EXPECT_EQ(style.label(), label);
  EXPECT_EQ(author::label(BorderStyle::Underline), "Underline");
  EXPECT_EQ(author::label(FieldFont::TimesRoman), "Times Roman");
}

}  // namespace
}  // namespace tavrel::forms
