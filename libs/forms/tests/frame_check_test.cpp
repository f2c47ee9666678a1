// The shared pieces of widget appearances (rotation, box, colour operators,
// the frame) and the on and Off appearances of check boxes and radio
// buttons, byte for byte.
#include <gtest/gtest.h>

#include "cos/writer.h"
#include "forms/appearance.h"
#include "forms/listing.h"
#include "forms/look.h"
#include "forms_fixture.h"

namespace tavrel::forms {
namespace {

using testing::Doc;
using testing::parse;

// The frame of a widget dictionary given in PDF syntax, in a box of w by h.
appearance::Frame frame_of(const std::string& widget, double w, double h) {
  // The widgets in these tests hold their values in place, so an empty document is enough for
  // frame to resolve against.
  const cos::Document doc = cos::Document::new_empty();
  return appearance::frame(doc, *parse(widget).as_dict(), w, h);
}

// The object must be a stream. A decoding failure returns a marker text, so it cannot pass for the
// empty content that several tests expect.
std::string content_of(const cos::Object& stream) {
  const auto data = stream.as_stream()->decoded();
  return data ? std::string(data->begin(), data->end()) : "(undecodable)";
}

// The angle is rounded and brought into 0 to 359, and what is then no multiple of 90 counts as 0.
// So 450 gives 90, -450 plus 720 gives 270, and 89.6 rounds to 90. A string such as (90) is not
// read as a number, and 1e400 gives 0 as well.
TEST(AppearanceFrame, Rotation) {
  const std::pair<const char*, int> cases[] = {
      {"450", 90},    {"-90", 270},  {"45", 0},   {"89.6", 90}, {"10000000.5", 0},
      {"180.0", 180}, {"-450", 270}, {"(90)", 0}, {"1e400", 0}, {"270", 270},
  };
  const cos::Document doc = cos::Document::new_empty();
  for (const auto& [r, degrees] : cases) {
    const cos::Object widget = parse(std::string("<< /MK << /R ") + r + " >> >>");
    EXPECT_EQ(appearance::mk_rotation(doc, *widget.as_dict()), degrees) << r;
  }
}

// The box starts at the origin whatever the rectangle's position, and a quarter turn swaps its
// sides. The matrix turns the box back onto the widget's area: at 90 degrees a point (x, y) goes
// to (100 - y, x), so the corner (20, 100) of the turned box lands on (0, 20). Without rotation
// there is no matrix.
TEST(AppearanceFrame, BoxTurnedByTheRotation) {
  using M = std::array<double, 6>;
  const Rect rect{10, 20, 110, 40};
  EXPECT_EQ(appearance::form_box(rect, 0), (FormBox{std::nullopt, 100, 20}));
  EXPECT_EQ(appearance::form_box(rect, 90), (FormBox{M{0, 1, -1, 0, 100, 0}, 20, 100}));
  EXPECT_EQ(appearance::form_box(rect, 180), (FormBox{M{-1, 0, 0, -1, 100, 20}, 100, 20}));
  EXPECT_EQ(appearance::form_box(rect, 270), (FormBox{M{0, -1, 1, 0, 0, 20}, 20, 100}));
  // A rectangle of zero width is a box one point wide.
  EXPECT_EQ(appearance::form_box({5, 5, 5, 30}, 0), (FormBox{std::nullopt, 1, 25}));

  // The new entries go behind those already in the dictionary, and the exact text comparison
  // depends on that order.
  cos::Dict dict{{"Type", cos::Object::name("XObject")}};
  appearance::set_form_box(dict, appearance::form_box(rect, 90));
  EXPECT_EQ(cos::writer::to_pdf(cos::Object(dict)),
            "<</Type /XObject/BBox [0.0 0.0 20.0 100.0]/Matrix [0.0 1.0 -1.0 0.0 100.0 0.0]>>");
}

TEST(AppearanceFrame, ColourOperators) {
  const cos::Document doc = cos::Document::new_empty();
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"[1 0.5 0]", "1 0.5 0 rg"},
      {"[0.2]", "0.2 g"},
      {"[0 0 0 0]", "0 0 0 0 k"},
      {"[0.5 0.5]", std::nullopt},
      {"[0.2 (x) 0.4 0.6]", "0.2 0.4 0.6 rg"},
      {"[]", std::nullopt},
      {"[1 1 1 1 1]", std::nullopt},
      {"(red)", std::nullopt},
  };
  for (const auto& [array, op] : cases) {
    const cos::Object mk = parse(std::string("<< /BG ") + array + " >>");
    EXPECT_EQ(appearance::color_array(doc, mk.as_dict(), "BG"), op) << array;
  }
  // A widget without /MK is passed as a null dictionary and simply has no colour.
  EXPECT_EQ(appearance::color_array(doc, nullptr, "BG"), std::nullopt);

  // Stroke operators are the fill operators in capitals. A fill without operands, or with an
  // operator other than g, rg and k, becomes black.
  const std::pair<const char*, const char*> strokes[] = {
      {"0.2 g", "0.2 G"}, {"1 0 0 rg", "1 0 0 RG"}, {"0 0 0 0 k", "0 0 0 0 K"}, {"g", "0 G"}, {"1 2 cs", "0 G"},
  };
  for (const auto& [fill, stroke] : strokes) EXPECT_EQ(appearance::stroke_op(fill), stroke) << fill;
}

TEST(AppearanceFrame, Frames) {
  // The worked case: a 100 by 20 widget with a blue border on pale yellow.
  const auto worked = frame_of("<< /MK << /BC [0 0 1] /BG [1 1 0.8] >> >>", 100, 20);
  // The background is filled first so that the border lies on top. A stroke is centred on its
  // path, so the rectangle is moved in by half the line width: 0.5 at each side leaves 99 by 19.
  // The final "[] 0 d" returns to solid lines.
  EXPECT_EQ(worked.content, "1 1 0.8 rg\n0 0 100 20 re f\n0 0 1 RG\n1 w\n0.5 0.5 99 19 re S\n[] 0 d\n");
  EXPECT_EQ(worked.inset, 1);

  struct Case {
    const char* widget;
    const char* content;
    // The distance from the edge that the border takes up. It equals the line width for the plain
    // styles and twice that for /B and /I, whose bevel lies inside the border.
    double inset;
  };
  // A border needs a usable /BC and a width above zero. The width is 1 when /BS has no /W, and the
  // dash is [3] when none is given. /Dashed is not /D, so it draws a solid line. /U draws one line
  // at half its width above the bottom instead of a rectangle.
  const Case cases[] = {
      {"<< >>", "", 0},
      {"<< /MK << /BC [0.2] >> /BS << /W 0 >> >>", "", 0},
      {"<< /MK << /BC [0.2] >> /BS << /W -2 >> >>", "", 0},
      {"<< /MK << /BG [0.5 0.5] >> >>", "", 0},
      {"<< /MK << /BC [0 0 0 0] >> >>", "0 0 0 0 K\n1 w\n0.5 0.5 99 19 re S\n[] 0 d\n", 1},
      {"<< /MK << /BC [0] >> /BS << /W 2 /S /D >> >>", "0 G\n2 w\n[3] 0 d\n1 1 98 18 re S\n[] 0 d\n", 2},
      {"<< /MK << /BC [0] >> /BS << /S /Dashed >> >>", "0 G\n1 w\n0.5 0.5 99 19 re S\n[] 0 d\n", 1},
      {"<< /MK << /BC [0] >> /BS << /W 2 /S /U >> >>", "0 G\n2 w\n0 1 m 100 1 l S\n", 2},
      {"<< /MK << /BC [0] >> /BS << /S /B >> >>",
       "0 G\n1 w\n0.5 0.5 99 19 re S\n[] 0 d\n1 g\n1 1 m 1 19 l 99 19 l 98 18 l 2 18 l 2 2 l f\n"
       "0.5 g\n99 19 m 99 1 l 1 1 l 2 2 l 98 2 l 98 18 l f\n",
       2},
      {"<< /MK << /BC [0] >> /BS << /S /I >> >>",
       "0 G\n1 w\n0.5 0.5 99 19 re S\n[] 0 d\n0.5 g\n1 1 m 1 19 l 99 19 l 98 18 l 2 18 l 2 2 l f\n"
       "0.75 g\n99 19 m 99 1 l 1 1 l 2 2 l 98 2 l 98 18 l f\n",
       2},
  };
  for (const Case& c : cases) {
    const auto f = frame_of(c.widget, 100, 20);
    EXPECT_EQ(f.content, c.content) << c.widget;
    EXPECT_EQ(f.inset, c.inset) << c.widget;
  }
}

// A check box "c" (widget 10) and a radio group "r" (widget 11), both with
// the widget entries given.
Doc buttons(const std::string& rect, const std::string& widget) {
  // Both fields sit in one document so that a test can pick either by name with the same widget
  // entries.
  Doc d;
  d.pages({"/Annots [10 0 R 11 0 R]"});
  // The radio group differs from the check box only by /Ff 32768, the PDF flag for radio buttons.
  d.form("/Fields [20 0 R 21 0 R]")
      .obj(20, "<< /T (c) /FT /Btn /Kids [10 0 R] >>")
      .obj(10, "<< /Subtype /Widget /Parent 20 0 R /Rect " + rect + " " + widget + " >>")
      .obj(21, "<< /T (r) /FT /Btn /Ff 32768 /Kids [11 0 R] >>")
      .obj(11, "<< /Subtype /Widget /Parent 21 0 R /Rect " + rect + " " + widget + " >>");
  return d;
}

// What states_of found. The dictionaries are copies, so they do not depend on the stream objects
// they were read from.
struct States {
  std::string on_name;
  std::string on;
  std::string off;
  cos::Dict on_dict;
  cos::Dict off_dict;
};

// Builds the two appearances for the first widget of the named field and checks the shape of the
// result on the way, so the tests only compare contents. The field must exist and have a widget.
States states_of(Doc& d, std::string_view field, std::string_view on_state = "Yes") {
  Field f;
  for (Field& each : fields(d.doc))
    if (each.name == field) f = each;
  // This adds the two streams to the document and returns the dictionary meant for /AP. The widget
  // itself is not changed.
  const cos::Object ap = appearance::check_box_states(d.doc, f.widgets.at(0), f.kind, on_state);
  const cos::Dict& normal = *ap.as_dict()->get("N")->as_dict();
  // Only the normal appearance is made, with no rollover or down entries.
  EXPECT_EQ(ap.as_dict()->size(), 1u);
  EXPECT_EQ(normal.size(), 2u);
  States s;
  // The on state comes first and Off second. The lookups below rely on this order, because the
  // name of the on state varies.
  s.on_name = normal.entries().at(0).first;
  EXPECT_EQ(normal.entries().at(1).first, "Off");
  // Both states are references to objects in the document, not streams written in place.
  const cos::SharedObject on = d.doc.get(*normal.entries().at(0).second.as_ref());
  const cos::SharedObject off = d.doc.get(*normal.get("Off")->as_ref());
  EXPECT_EQ(normal.entries().at(0).second.as_ref()->gen, 0);
  s.on = content_of(*on);
  s.off = content_of(*off);
  s.on_dict = on->as_stream()->dict;
  s.off_dict = off->as_stream()->dict;
  return s;
}

// The tick scales with the side of the box: 0.22 × 12 is 2.64, 0.42 × 12 is 5.04, and the line is
// a tenth of the side, 1.2. The border does not shrink it.
TEST(AppearanceCheck, TheWorkedCheckBox) {
  Doc d = buttons("[0 0 12 12]", "/MK << /BC [0 0 0] /CA (4) >>");
  const States s = states_of(d, "c");
  const std::string frame = "0 0 0 RG\n1 w\n0.5 0.5 11 11 re S\n[] 0 d\n";
  EXPECT_EQ(s.on_name, "Yes");
  EXPECT_EQ(s.on, frame + "0 G\n1.2 w 1 J 1 j\n2.64 6 m 5.04 3.36 l 9.6 9 l S\n");
  EXPECT_EQ(s.off, frame);
  // The widget is not rotated, so neither stream has a /Matrix.
  for (const cos::Dict* dict : {&s.on_dict, &s.off_dict})
    EXPECT_EQ(cos::writer::to_pdf(cos::Object(*dict)),
              "<</Type /XObject/Subtype /Form/BBox [0.0 0.0 12.0 12.0]/Filter /FlateDecode>>");
}

// The box is 10 by 10, so coordinates read as tenths of the side. The circle has a radius of 2.5,
// and its curves use control points 0.5523 × 2.5 = 1.381 from the axes. Each mark sets its own
// colour and does not rely on the frame.
TEST(AppearanceCheck, MarksOfEveryStyle) {
  struct Case {
    const char* widget;
    const char* field;
    const char* mark;
  };
  const Case cases[] = {
      // Without /MK /CA a radio button gets a filled circle, a check box the tick.
      {"", "r",
       "0 g\n7.5 5 m 7.5 6.381 6.381 7.5 5 7.5 c 3.619 7.5 2.5 6.381 2.5 5 c 2.5 3.619 3.619 2.5 5 2.5 c 6.381 2.5 7.5 "
       "3.619 7.5 5 c f\n"},
      {"", "c", "0 G\n1 w 1 J 1 j\n2.2 5 m 4.2 2.8 l 8 7.5 l S\n"},
      {"/MK << /CA (8) >>", "c", "0 G\n1 w 1 J\n2.5 2.5 m 7.5 7.5 l S\n2.5 7.5 m 7.5 2.5 l S\n"},
      {"/MK << /CA (n) >>", "r", "0 g\n2.8 2.8 4.4 4.4 re f\n"},
      {"/MK << /CA (u) >>", "c", "0 g\n5 8 m 8 5 l 5 2 l 2 5 l h f\n"},
      {"/MK << /CA (H) >>", "c",
       "0 g\n5 8.2 m 4.281 5.989 l 1.957 5.989 l 3.837 4.622 l 3.119 2.411 l 5 3.778 l 6.881 2.411 l 6.163 4.622 l "
       "8.043 5.989 l 5.719 5.989 l h f\n"},
  };
  for (const Case& c : cases) {
    Doc d = buttons("[0 0 10 10]", c.widget);
    const States s = states_of(d, c.field);
    EXPECT_EQ(s.on, c.mark) << c.widget << " " << c.field;
    // The Off stream of a widget without /MK colours and /BS is empty.
    EXPECT_EQ(s.off, "") << c.widget;
  }

  // A wide widget: the mark is sized by the smaller side and centred.
  Doc wide = buttons("[0 0 200 10]", "/MK << /CA (n) >>");
  // The smaller side is 10, so the square is 4.4 wide. Centred at x = 100 it starts at 100 - 2.2 =
  // 97.8.
  EXPECT_EQ(states_of(wide, "c").on, "0 g\n97.8 2.8 4.4 4.4 re f\n");
  // A tiny widget still gets a line width of 1.
  Doc tiny = buttons("[0 0 2 2]", "");
  // A tenth of the side would be 0.2, which is raised to 1. The points still scale, so 0.22 × 2
  // gives 0.44.
  EXPECT_EQ(states_of(tiny, "c").on, "0 G\n1 w 1 J 1 j\n0.44 1 m 0.84 0.56 l 1.6 1.5 l S\n");
}

TEST(AppearanceCheck, RotatedWidgetsAndStateNames) {
  Doc d = buttons("[0 0 30 10]", "/MK << /R 90 /BC [1 0 0] >>");
  // The state name is given as PDF spells it, with #20 for the space, and the dictionary key holds
  // the decoded name.
  const States s = states_of(d, "c", "On#20Top");
  EXPECT_EQ(s.on_name, "On Top");
  for (const cos::Dict* dict : {&s.on_dict, &s.off_dict}) {
    EXPECT_EQ(cos::writer::to_pdf(*dict->get("BBox")), "[0.0 0.0 10.0 30.0]");
    EXPECT_EQ(cos::writer::to_pdf(*dict->get("Matrix")), "[0.0 1.0 -1.0 0.0 30.0 0.0]");
  }
  // The frame is drawn in the turned box of 10 by 30, so the border measures 9 by 29 and the
  // /Matrix does the turning.
  EXPECT_EQ(s.off, "1 0 0 RG\n1 w\n0.5 0.5 9 29 re S\n[] 0 d\n");
  // Nothing else of the document changed: two new objects, the widget as it was.
  EXPECT_EQ(d.text(10), "<</Subtype /Widget/Parent 20 0 R/Rect [0 0 30 10]/MK <</R 90/BC [1 0 0]>>>>");
}

}  // namespace
}  // namespace tavrel::forms
