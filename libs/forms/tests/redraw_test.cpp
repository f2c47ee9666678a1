// Redrawing a field from the document, push-button captions and icons, and a
// picture made a button's icon.
#include <gtest/gtest.h>

#include <string>

#include "forms/author.h"
#include "forms/listing.h"
#include "forms_fixture.h"

namespace tavrel::forms {
namespace {

using testing::Doc;
using testing::snapshot;

// The decoded content of the normal appearance of the widget `num`.
std::string normal_content(const Doc& d, std::uint32_t num) {
  // Each missing step returns a phrase instead of stopping the test, so a failed comparison shows
  // how far the path from widget to /AP to /N got. Only an /N that is a reference to a stream is
  // followed; a dictionary of states, as check boxes have, gives "no /N reference".
  const cos::SharedObject widget = d.doc.get(num);
  const cos::Object* ap = widget->as_dict()->get("AP");
  if (!ap || !ap->as_dict()) return "no /AP";
  const cos::Object* n = ap->as_dict()->get("N");
  if (!n || !n->as_ref()) return "no /N reference";
  const cos::SharedObject stream = d.doc.get(*n->as_ref());
  if (!stream->as_stream()) return "not a stream";
  const auto data = stream->as_stream()->decoded();
  return data ? std::string(data->begin(), data->end()) : "undecodable";
}

// Follows the same path without checks, so it may be called only on a widget already redrawn with
// a single stream as /N and with /Resources in it.
std::string resources_of(const Doc& d, std::uint32_t num) {
  const cos::SharedObject widget = d.doc.get(num);
  const auto n = widget->as_dict()->get("AP")->as_dict()->get("N")->as_ref();
  return cos::writer::to_pdf(*d.doc.get(*n)->as_stream()->dict.get("Resources"));
}

// One page holding a push button "B" (object 10) with the widget entries
// given, an icon stream 20 with the /BBox given, and a text field "T" (11).
Doc button(std::string_view entries, std::string_view icon_box = "[0 0 50 25]") {
  // The value 65536 in /Ff is the flag that makes a /Btn field a push button. The text field "T"
  // is there for the tests that need a field of another kind.
  Doc d;
  d.pages({"/Annots [10 0 R 11 0 R]"}).form("/Fields [10 0 R 11 0 R]");
  d.obj(10, "<< /Type /Annot /Subtype /Widget /FT /Btn /Ff 65536 /T (B) " + std::string(entries) + " >>");
  d.obj(11, "<< /Type /Annot /Subtype /Widget /FT /Tx /T (T) /V (hello) /Rect [0 0 100 20] >>");
  d.stream(20, "0 g 0 0 50 25 re f", "/Type /XObject /Subtype /Form /BBox " + std::string(icon_box));
  return d;
}

// The icon is scaled to fit a box one point inside the widget and centred. For 50 by 25 in 100 by
// 30 the scale is min(98/50, 28/25) = 1.12, and x is (100 - 56) / 2 = 22. A box starting at (10,
// 10) shifts this by 11.2, to 10.8 and -10.2. The caption is centred too: "OK" is 20.23 wide at
// size 14, so it starts at 39.885, and its baseline lies 0.35 of the size below the middle, 15 -
// 4.9 = 10.1.
TEST(RedrawField, PushButtonCaptionsAndIcons) {
  struct Case {
    const char* what;
    const char* entries;
    const char* icon_box;
    const char* content;
  };
  // Icons that cannot be scaled draw nothing and still count as success: a box without width, an
  // icon that is no reference to a stream, and sides of -1e308 and 1e308, whose difference
  // overflows to infinity.
  const Case cases[] = {
      {"caption", "/Rect [0 0 100 30] /MK << /CA (OK) >>", "[0 0 50 25]",
       "BT /Helv 14.00 Tf 0 g 1 0 0 1 39.885 10.100 Tm (OK) Tj ET\n"},
      {"3 points high", "/Rect [0 0 100 3] /MK << /CA (OK) >>", "[0 0 50 25]",
       "BT /Helv 4.00 Tf 0 g 1 0 0 1 47.110 0.100 Tm (OK) Tj ET\n"},
      {"/TP 0: icon and caption", "/Rect [0 0 100 30] /MK << /CA (OK) /I 20 0 R /TP 0 >>", "[0 0 50 25]",
       "q 1.120000 0 0 1.120000 22.000 1.000 cm /Icon Do Q\nBT /Helv 14.00 Tf 0 g 1 0 0 1 39.885 10.100 Tm (OK) Tj "
       "ET\n"},
      {"/TP 1: the icon only", "/Rect [0 0 100 30] /MK << /CA (OK) /I 20 0 R /TP 1.0 >>", "[10 10 60 35]",
       "q 1.120000 0 0 1.120000 10.800 -10.200 cm /Icon Do Q\n"},
      {"an icon without width", "/Rect [0 0 100 30] /MK << /I 20 0 R /TP 1 >>", "[0 0 0 10]", ""},
      {"a direct icon stream", "/Rect [0 0 100 30] /MK << /I << /BBox [0 0 5 5] >> /TP 1 >>", "[0 0 50 25]", ""},
      {"an icon box of overflowing sides", "/Rect [0 0 100 30] /MK << /I 20 0 R >>", "[-1e308 0 1e308 5]", ""},
      {"frame and caption", "/Rect [0 0 40 20] /MK << /BG [1 1 1] /BC [0 0 0] /CA (Go) >>", "[0 0 50 25]",
       "1 1 1 rg 0 0 40.000 20.000 re f\n0 0 0 RG 1 w 0.5 0.5 39.000 19.000 re S\nBT /Helv 9.60 Tf 0 g 1 0 0 1 "
       "13.597 6.640 Tm (Go) Tj ET\n"},
  };
  for (const Case& c : cases) {
    // A new document for each row keeps one redraw from leaving objects for the next.
    Doc d = button(c.entries, c.icon_box);
    ASSERT_TRUE(author::redraw_field(d.doc, "B")) << c.what;
    EXPECT_EQ(normal_content(d, 10), c.content) << c.what;
    const std::string resources = resources_of(d, 10);
    // The resources must name the icon exactly when the content draws it, so both searches have to
    // agree.
    EXPECT_EQ(resources.find("/XObject <</Icon 20 0 R>>") != std::string::npos,
              std::string(c.content).find("/Icon") != std::string::npos)
        << c.what << ": " << resources;
  }
}

TEST(RedrawField, EveryKindKeepsStateAndValue) {
  // Objects 90 to 92 are not defined here, so no old drawing can be reused. The radio button's
  // on-state "b" can still be read from the keys of its /N dictionary.
  Doc d;
  d.pages({"/Annots [10 0 R 11 0 R 12 0 R 14 0 R]"}).form("/Fields [10 0 R 11 0 R 13 0 R 14 0 R]");
  d.obj(10, "<< /Subtype /Widget /FT /Tx /T (T) /V (hi) /Rect [0 0 100 20] /AP << /N 90 0 R /D 91 0 R >> >>");
  d.obj(11, "<< /Subtype /Widget /FT /Btn /T (C) /V /Off /AS /Off /Rect [0 0 20 20] >>");
  // A radio field keeps /V in the parent, object 13, while /AS sits on its widget, object 12; a
  // redraw has to leave both alone.
  d.obj(13, "<< /FT /Btn /Ff 49152 /T (R) /V /b /Kids [12 0 R] >>");
  d.obj(12,
        "<< /Subtype /Widget /Parent 13 0 R /AS /b /Rect [0 0 20 20] /AP << /N << /b 92 0 R /Off 92 0 R >> >> "
        ">>");
  d.obj(14, "<< /Subtype /Widget /FT /Sig /T (S) /Rect [0 0 60 20] /MK << /BC [1 0 0] >> >>");
  ASSERT_TRUE(author::redraw_field(d.doc, "T"));
  EXPECT_NE(normal_content(d, 10).find("(hi) Tj"), std::string::npos) << normal_content(d, 10);
  // A /D kept from before would show the old look while the mouse button is down.
  EXPECT_EQ(d.doc.get(10)->as_dict()->get("AP")->as_dict()->get("D"), nullptr) << "no state of /N left for /D";

  ASSERT_TRUE(author::redraw_field(d.doc, "C"));
  // For a button with states, /N is a dictionary inside /AP itself, so normal_content cannot be
  // used here.
  const cos::Object* check = d.doc.get(11)->as_dict()->get("AP")->as_dict()->get("N");
  EXPECT_NE(check->as_dict()->get("Yes"), nullptr) << "a check box without on-state gets Yes";
  EXPECT_NE(check->as_dict()->get("Off"), nullptr);
  EXPECT_EQ(d.doc.get(11)->as_dict()->name("AS"), "Off");

  ASSERT_TRUE(author::redraw_field(d.doc, "R"));
  const cos::Object* radio = d.doc.get(12)->as_dict()->get("AP")->as_dict()->get("N");
  EXPECT_NE(radio->as_dict()->get("b"), nullptr);
  EXPECT_EQ(d.doc.get(12)->as_dict()->name("AS"), "b");
  EXPECT_EQ(d.doc.get(13)->as_dict()->name("V"), "b");

  ASSERT_TRUE(author::redraw_field(d.doc, "S"));
  // Only the border is drawn, inset by half its width of 1, which makes 60 by 20 into 59 by 19. No
  // text means no font, hence the empty resources.
  EXPECT_EQ(normal_content(d, 14), "1 0 0 RG 1 w 0.5 0.5 59.000 19.000 re S\n");
  EXPECT_EQ(resources_of(d, 14), "<<>>");
}

TEST(RedrawField, Refusals) {
  Doc d = button("/Rect [0 0 100 30]");
  // A refused call must leave the document as it was, which comparing snapshots shows.
  const std::string before = snapshot(d.doc);
  auto missing = author::redraw_field(d.doc, "X");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().display(), "there is no field named \"X\"");
  EXPECT_EQ(snapshot(d.doc), before);

  // The first of two fields of one name is redrawn; a widget that is not a
  // dictionary fails with the object layer's error.
  Doc twice;
  // First means first in /Fields: object 12 stands ahead of object 11 there although its number is
  // higher.
  twice.pages({"/Annots [10 0 R 11 0 R]"}).form("/Fields [12 0 R 11 0 R]");
  twice.obj(12, "<< /FT /Tx /T (A) /Kids [10 0 R 13 0 R] >>");
  twice.obj(10, "<< /Subtype /Widget /Parent 12 0 R /Rect [0 0 50 20] >>");
  twice.obj(13, "<< /Subtype /Widget /Parent 12 0 R /Rect [0 0 50 20] >>");
  twice.obj(11, "<< /Subtype /Widget /FT /Tx /T (A) /Rect [0 0 50 20] >>");
  ASSERT_TRUE(author::redraw_field(twice.doc, "A"));
  EXPECT_TRUE(twice.doc.get(10)->as_dict()->contains("AP"));
  EXPECT_FALSE(twice.doc.get(11)->as_dict()->contains("AP"));
}

TEST(RedrawField, EveryUnsignedFieldAtOnce) {
  // Two fields of one name are both redrawn; a signed signature is not.
  Doc d;
  // Unlike redraw_field, which stops at the first match, this goes through the fields themselves,
  // so a shared name hides none. The /V of object 12 is what marks it as signed; without one, a
  // signature field is redrawn like the rest.
  d.pages({"/Annots [10 0 R 11 0 R 12 0 R]"}).form("/Fields [10 0 R 11 0 R 12 0 R]");
  d.obj(10, "<< /Subtype /Widget /FT /Tx /T (A) /V (one) /Rect [0 0 50 20] >>");
  d.obj(11, "<< /Subtype /Widget /FT /Tx /T (A) /V (two) /Rect [0 0 50 20] >>");
  d.obj(12, "<< /Subtype /Widget /FT /Sig /T (S) /V 13 0 R /Rect [0 0 60 20] >>");
  d.obj(13, "<< /Type /Sig >>");
  ASSERT_TRUE(author::redraw_unsigned_fields(d.doc));
  EXPECT_NE(normal_content(d, 10).find("(one) Tj"), std::string::npos) << normal_content(d, 10);
  EXPECT_NE(normal_content(d, 11).find("(two) Tj"), std::string::npos) << normal_content(d, 11);
  EXPECT_FALSE(d.doc.get(12)->as_dict()->contains("AP"));
}

// The icon form wraps the picture in a matrix of its pixel size, and a size of 0 by 0 is raised to
// 1 by 1. An existing /MK keeps its /CA and /TP, a missing or malformed one is replaced by a new
// dictionary with /TP 1. Setting the icon also redraws the button, through the same drawing as in
// the caption table.
TEST(SetButtonIcon, IconFormAndMk) {
  struct Case {
    const char* entries;
    std::uint32_t w, h;
    const char* icon_content;
    const char* mk;  // the widget's /MK afterwards, icon reference left out
  };
  const Case cases[] = {
      {"/Rect [0 0 100 30]", 0, 0, "q 1 0 0 1 0 0 cm /Im0 Do Q\n", "<</I %/TP 1>>"},
      {"/Rect [0 0 100 30] /MK 40 0 R", 640, 480, "q 640 0 0 480 0 0 cm /Im0 Do Q\n", "<</CA (Hi)/TP 0/I %>>"},
      {"/Rect [0 0 100 30] /MK (bad)", 3, 2, "q 3 0 0 2 0 0 cm /Im0 Do Q\n", "<</I %/TP 1>>"},
  };
  for (const Case& c : cases) {
    Doc d = button(c.entries);
    d.obj(40, "<< /CA (Hi) /TP 0 >>");
    // The data is no real picture: the form only refers to object 30.
    d.stream(30, "picture", "/Type /XObject /Subtype /Image /Width 1 /Height 1");
    ASSERT_TRUE(author::set_button_icon(d.doc, "B", cos::ObjRef{30, 0}, c.w, c.h)) << c.entries;
    const cos::Object* mk = d.doc.get(10)->as_dict()->get("MK");
    ASSERT_TRUE(mk->as_dict()) << "always direct";
    const auto icon = mk->as_dict()->reference("I");
    ASSERT_TRUE(icon);
    std::string expected = c.mk;
    // The number of the new icon form is not known beforehand, so the row has a % in its place.
    expected.replace(expected.find('%'), 1, std::to_string(icon->num) + " 0 R");
    EXPECT_EQ(cos::writer::to_pdf(*mk), expected);
    const cos::SharedObject form = d.doc.get(*icon);
    const auto data = form->as_stream()->decoded();
    EXPECT_EQ(std::string(data->begin(), data->end()), c.icon_content);
    EXPECT_EQ(cos::writer::to_pdf(*form->as_stream()->dict.get("Resources")), "<</XObject <</Im0 30 0 R>>>>");
    EXPECT_EQ(form->as_stream()->dict.get("Matrix"), nullptr);
    EXPECT_NE(normal_content(d, 10).find("cm /Icon Do Q"), std::string::npos) << "redrawn with the icon";
    // Other widgets may refer to the same /MK object, so the change has to go into a copy held by
    // this widget.
    EXPECT_EQ(d.text(40), "<</CA (Hi)/TP 0>>") << "an indirect /MK object is left as it was";
  }
}

TEST(SetButtonIcon, Refusals) {
  Doc d = button("/Rect [0 0 100 30]");
  const std::string before = snapshot(d.doc);
  // "T" exists but is of the wrong kind, "none" does not exist; the single snapshot afterwards
  // covers both refusals.
  auto text = author::set_button_icon(d.doc, "T", cos::ObjRef{30, 0}, 1, 1);
  ASSERT_FALSE(text);
  EXPECT_EQ(text.error().display(), "T is not a button or image field");
  auto missing = author::set_button_icon(d.doc, "none", cos::ObjRef{30, 0}, 1, 1);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().display(), "there is no field named \"none\"");
  EXPECT_EQ(snapshot(d.doc), before);
}

}  // namespace
}  // namespace tavrel::forms
