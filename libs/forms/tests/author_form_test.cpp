// The shared authoring steps: the form set-up, registering fields and
// widgets, and the plain frame of buttons and signature fields.
#include <gtest/gtest.h>

#include <string>

#include "forms/author.h"
#include "forms/listing.h"
#include "forms_fixture.h"

namespace tavrel::forms {
namespace {

using testing::Doc;

// The adjacent literals join into one string with no separator, so each entry's closing >> runs
// straight into the next name. The text is spelled the way the expected strings in this file are,
// with no space between entries, so it can be spliced into them. The order Helv, TiRo, Cour is
// part of what is compared.
const char* const kFonts =
    "/Helv <</Type /Font/Subtype /Type1/BaseFont /Helvetica/Encoding /WinAnsiEncoding>>"
    "/TiRo <</Type /Font/Subtype /Type1/BaseFont /Times-Roman/Encoding /WinAnsiEncoding>>"
    "/Cour <</Type /Font/Subtype /Type1/BaseFont /Courier/Encoding /WinAnsiEncoding>>";

// Each case puts a different /AcroForm in the catalog and compares the whole text of the resulting
// form object, so key order counts. Entries already there keep their place and value, and /DA and
// /DR are appended only when absent. In the last case /Fields (x) stays as it is, although it is
// not an array.
TEST(EnsureForm, SetsUpTheFormDictionary) {
  struct Case {
    const char* what;
    const char* catalog_form;  // the catalog's /AcroForm entry; empty: none
    const char* objects;       // object 50's text, when given
    const char* expected;      // the form object afterwards
  };
  const std::string fonts = kFonts;
  // The cases hold pointers into this string through c_str(), so it has to stay alive and
  // unchanged until the loop ends.
  const std::string fresh = "<</Fields []/DA (/Helv 0 Tf 0 g)/DR <</Font <<" + fonts + ">>>>>>";
  const Case cases[] = {
      {"no form", "", "", fresh.c_str()},
      {"an inline form moves whole", "<< /NeedAppearances true /Fields [7 0 R] >>", "",
       "<</NeedAppearances true/Fields [7 0 R]/DA (/Helv 0 Tf 0 g)/DR <</Font <<%>>>>>>"},
      {"a reference to something else", "50 0 R", "(not a form)", fresh.c_str()},
      {"all three fonts: /DR untouched", "50 0 R",
       "<< /Fields [] /DA (/Cour 9 Tf 1 0 0 rg) /DR << /Font << /Helv 1 /TiRo 2 /Cour 3 >> >> >>",
       "<</Fields []/DA (/Cour 9 Tf 1 0 0 rg)/DR <</Font <</Helv 1/TiRo 2/Cour 3>>>>>>"},
      {"Helv alone gains two", "50 0 R", "<< /DR << /Font << /Helv 9 0 R >> >> /Fields (x) >>",
       "<</DR <</Font <</Helv 9 0 R/TiRo <</Type /Font/Subtype /Type1/BaseFont /Times-Roman/Encoding "
       "/WinAnsiEncoding>>/Cour <</Type /Font/Subtype /Type1/BaseFont /Courier/Encoding /WinAnsiEncoding>>>>>>"
       "/Fields (x)/DA (/Helv 0 Tf 0 g)>>"},
  };
  for (const Case& c : cases) {
    Doc d;
    d.pages({""});
    // With an empty text object 50 is not written here, and those cases do not refer to it.
    if (*c.objects) d.obj(50, c.objects);
    const std::string form = *c.catalog_form ? std::string(" /AcroForm ") + c.catalog_form : "";
    d.obj(2, "<< /Type /Catalog /Pages 1 0 R" + form + " >>");
    auto ref = author::ensure_form(d.doc);
    ASSERT_TRUE(ref) << c.what;
    std::string expected = c.expected;
    // The % in an expected text stands for the three font entries, which a constant literal cannot
    // take from kFonts. Only the first one is replaced, and texts without one are compared as they
    // are.
    if (const auto at = expected.find('%'); at != std::string::npos) expected.replace(at, 1, fonts);
    EXPECT_EQ(d.text(ref->num), expected) << c.what;
    EXPECT_NE(d.text(2).find("/AcroForm " + std::to_string(ref->num) + " 0 R"), std::string::npos) << c.what;
    // A referenced dictionary must be completed in its own object, so the number stays 50. For the
    // string object the test does not fix a number, only that the catalog points to whichever
    // object holds the new form.
    if (std::string(c.catalog_form) == "50 0 R" && std::string(c.objects) != "(not a form)") {
      EXPECT_EQ(ref->num, 50u) << c.what;
    }
  }
}

// Objects 60 and 61 could be shared with other users, so the missing fonts must go into a copy
// inside the form and not into the originals.
TEST(EnsureForm, IndirectResourcesBecomeInlineAndStay) {
  Doc d;
  d.pages({""}).form("/Fields [] /DR 60 0 R").obj(60, "<< /Font 61 0 R >>").obj(61, "<< /Helv 9 0 R >>");
  d.obj(2, "<< /Type /Catalog /Pages 1 0 R /AcroForm 50 0 R >>").obj(50, "<< /Fields [] /DR 60 0 R >>");
  ASSERT_TRUE(author::ensure_form(d.doc));
  EXPECT_EQ(d.text(60), "<</Font 61 0 R>>") << "the indirect objects are left as they were";
  EXPECT_EQ(d.text(61), "<</Helv 9 0 R>>");
  // Helv keeps its reference 9 0 R and TiRo follows it directly, which shows that both levels of
  // indirection, /DR and /Font, were written out inline.
  EXPECT_NE(d.text(50).find("/DR <</Font <</Helv 9 0 R/TiRo"), std::string::npos) << d.text(50);
}

TEST(EnsureForm, Refusals) {
  Doc d;
  // Without /Root there is no catalog to hang a form on, which is reported as a document without
  // form fields. A catalog of the wrong type, as below, is a Cos error naming the object instead.
  d.doc.trailer_mut().remove("Root");
  auto none = author::ensure_form(d.doc);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().display(), "the document has no form fields");

  Doc bad;
  bad.obj(2, "[1 2]");
  auto refused = author::ensure_form(bad.doc);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind(), FormError::Kind::Cos);
  EXPECT_EQ(refused.error().display(), "object 2 0 R is not a dictionary");
}

// The last argument, 9, is the object number of the annotation to append. A direct array grows in
// the page and a referenced one in its own object, while an absent or unusable /Annots is replaced
// by a new array in the page.
TEST(AddToPage, GrowsTheArrayWhereItLives) {
  struct Case {
    const char* page;      // the page's entries
    const char* expected;  // the page's /Annots afterwards, or object 40's text
    bool in_object;
  };
  const Case cases[] = {
      {"", "/Annots [9 0 R]", false},
      {"/Annots [3 0 R]", "/Annots [3 0 R 9 0 R]", false},
      {"/Annots 40 0 R", "[3 0 R 9 0 R]", true},
      {"/Annots 41 0 R", "/Annots [9 0 R]", false},  // a reference to a non-array
      {"/Annots (x)", "/Annots [9 0 R]", false},
  };
  for (const Case& c : cases) {
    Doc d;
    d.pages({c.page}).obj(40, "[3 0 R]").obj(41, "(keep me)");
    // The page text is taken before the call, so that the indirect case can show that only object
    // 40 changed.
    const std::string page = d.text(Doc::page(0));
    ASSERT_TRUE(author::add_to_page(d.doc, cos::ObjRef{Doc::page(0), 0}, 9)) << c.page;
    if (c.in_object) {
      EXPECT_EQ(d.text(40), c.expected);
      EXPECT_EQ(d.text(Doc::page(0)), page) << "the page is not rewritten";
    } else {
      EXPECT_NE(d.text(Doc::page(0)).find(c.expected), std::string::npos) << c.page << ": " << d.text(Doc::page(0));
    }
    // The page drops its reference to this string, but the object itself must survive.
    EXPECT_EQ(d.text(41), "(keep me)");
  }
  Doc d;
  d.obj(7, "[1]");
  auto refused = author::add_to_page(d.doc, cos::ObjRef{7, 0}, 9);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().display(), "object 7 0 R is not a dictionary");
}

// Unlike a page's /Annots, a referenced /Fields array is not grown in place: the content of object
// 51 is copied into the form and 9 0 R is added there. A /Fields that is not an array is replaced
// by a new one.
TEST(AddToFields, AppendsAndInlines) {
  Doc d;
  d.obj(50, "<< /Fields 51 0 R /DA (x) >>").obj(51, "[1 0 R]");
  author::add_to_fields(d.doc, cos::ObjRef{50, 0}, 9);
  EXPECT_EQ(d.text(50), "<</Fields [1 0 R 9 0 R]/DA (x)>>");
  d.obj(50, "<< /Fields (not an array) >>");
  author::add_to_fields(d.doc, cos::ObjRef{50, 0}, 9);
  EXPECT_EQ(d.text(50), "<</Fields [9 0 R]>>");
}

// The 1 wide border is inset by half its width, so a 100 by 20 box strokes 99 by 19 from 0.5 0.5.
// /R 90 swaps the sides to 20 by 100 and adds a matrix. A zero width is raised to 1, which leaves
// a stroke of 0.000. The /W 5 and dashed style in /BS do not affect the frame, and colours of one
// or four components draw nothing.
TEST(FrameOnly, ColoursAndBox) {
  struct Case {
    const char* widget;
    Rect rect;
    const char* content;
    double w, h;
    bool matrix;
  };
  const Case cases[] = {
      {"/MK << /BG [1 1 0] /BC [0 0 1] >>",
       {0, 0, 100, 20},
       "1 1 0 rg 0 0 100.000 20.000 re f\n0 0 1 RG 1 w 0.5 0.5 99.000 19.000 re S\n",
       100,
       20,
       false},
      {"/MK << /BG [1 1 0] /BC [0 0 1] /R 90 >>",
       {0, 0, 100, 20},
       "1 1 0 rg 0 0 20.000 100.000 re f\n0 0 1 RG 1 w 0.5 0.5 19.000 99.000 re S\n",
       20,
       100,
       true},
      {"/MK << /BC [0.25 0 1] >> /BS << /W 5 /S /D >>",
       {0, 0, 0, 10},
       "0.25 0 1 RG 1 w 0.5 0.5 0.000 9.000 re S\n",
       1,
       10,
       false},
      {"/MK << /BG [1] /BC [0 0 0 1] >>", {0, 0, 50, 50}, "", 50, 50, false},
      {"/MK 70 0 R", {0, 0, 50, 50}, "", 50, 50, false},  // only a direct /MK counts
      {"/MK << /BG 71 0 R >>", {0, 0, 50, 50}, "", 50, 50, false},
  };
  for (const Case& c : cases) {
    Doc d;
    d.obj(10, std::string("<< /Subtype /Widget ") + c.widget + " >>").obj(70, "<< /BG [1 1 1] >>").obj(71, "[1 1 1]");
    Widget w;
    // Only the object and the rectangle are set, since the colours come from the widget's
    // dictionary and the size from the rectangle.
    w.object = cos::ObjRef{10, 0};
    w.rect = c.rect;
    const author::PlainFrame frame = author::frame_only(d.doc, w);
    EXPECT_EQ(frame.content, c.content) << c.widget;
    EXPECT_EQ(frame.box.width, c.w) << c.widget;
    EXPECT_EQ(frame.box.height, c.h) << c.widget;
    EXPECT_EQ(frame.box.matrix.has_value(), c.matrix) << c.widget;
  }
}

TEST(FormStream, IsAFlateFormInItsBox) {
  const cos::Object stream = author::form_stream("q Q\n", FormBox{std::array<double, 6>{0, 1, -1, 0, 5, 0}, 4, 5},
                                                 cos::Dict{{"Font", cos::Object(cos::Dict{})}});
  const cos::Stream* s = stream.as_stream();
  ASSERT_NE(s, nullptr);
  // The expected text is exactly 132 characters long. What the writer puts after /Filter is cut
  // off before comparing, so a change to the expected dictionary needs a new count here.
  EXPECT_EQ(cos::writer::to_pdf(cos::Object(s->dict)).substr(0, 132),
            "<</Type /XObject/Subtype /Form/BBox [0.0 0.0 4.0 5.0]/Matrix [0.0 1.0 -1.0 0.0 5.0 0.0]/Resources "
            "<</Font <<>>>>/Filter /FlateDecode");
  // Decoding must give back the exact bytes passed in, which shows that the data really is
  // deflated as /Filter says.
  const auto data = s->decoded();
  ASSERT_TRUE(data);
  EXPECT_EQ(std::string(data->begin(), data->end()), "q Q\n");
}

}  // namespace
}  // namespace tavrel::forms
