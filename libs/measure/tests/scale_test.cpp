/*
 * Checks the life of a measurement scale: made from a factor or by calibration, validated, written
 * as a dictionary and read back, then attached to a region of a page and looked up by point.
 * Reading is driven by PDF snippets, while the viewport tests go through set_scale and scale_at on
 * the same document, so the order of calls decides which viewport is found. A point outside the
 * viewports gets a default scale in inches. The last tests convert points between the displayed
 * page and user space.
 */
#include "measure/scale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "cos/writer.h"
#include "measure_fixture.h"

namespace tavrel::measure {
namespace {

using namespace testing;

// Inches in one unit of default user space, about 0.0139. Tests compare it with exact equality, so
// the code under test must arrive at the same double.
constexpr double kInch = 1.0 / 72;

// A measure dictionary around the given D number format and extra entries.
std::string measure_text(std::string_view d_format, std::string_view extra = "") {
  // d_format lands inside the D array, so an empty string gives an empty array and two
  // dictionaries give a compound unit. extra lands at the level of the measure dictionary, which
  // is where Y and CYX belong.
  return "<< /Type /Measure /Subtype /RL /R (1 in = 10 ft) /X [<< /U (ft) /C 10 /F /D /D 100 >>] /D [" +
         std::string(d_format) + "] /A [<< /U (sq ft) /C 1 >>] " + std::string(extra) + ">>";
}

// Folds success and failure into one string, so that a table row can expect either with a single
// comparison.
std::string error_of(const MeasureResult<Scale>& r) { return r ? std::string("ok") : r.error().display(); }

TEST(Scale, MadeScaleRoundTripsThroughItsDictionary) {
  const auto scale = Scale::make(kInch, "in", 2);
  ASSERT_TRUE(scale) << scale.error().display();
  EXPECT_EQ(scale->ratio, "1 pt = 0.013888888888888888 in");
  EXPECT_EQ(scale->area_unit, "in^2");
  EXPECT_EQ(scale->x, scale->y);

  const auto dict = scale->dictionary();
  ASSERT_TRUE(dict);
  // With x equal to y the X format serves both axes, so neither Y nor the factor CYX that goes
  // with it is written.
  EXPECT_FALSE(dict->contains("Y"));
  EXPECT_FALSE(dict->contains("CYX"));
  // Both sides pass through the same writer, so the layout of the expected literal does not
  // matter, but the difference between 1 and 1.0 does.
  EXPECT_EQ(cos::writer::to_pdf(Object(*dict)),
            cos::writer::to_pdf(
                pdf("<< /Type /Measure /Subtype /RL /R (1 pt = 0.013888888888888888 in) "
                    "/X [<< /Type /NumberFormat /U (in) /C 0.013888888888888888 /F /D /D 100 /FD true /SS () >>] "
                    "/D [<< /Type /NumberFormat /U (in) /C 1.0 /F /D /D 100 /FD true /SS () >>] "
                    "/A [<< /Type /NumberFormat /U (in^2) /C 1.0 /F /D /D 100 /FD true /SS () >>] >>")));
  const cos::Document empty = cos::Document::new_empty();
  EXPECT_EQ(Scale::read(empty, Object(*dict)), scale);
  // Through its written form too.
  EXPECT_EQ(Scale::read(empty, pdf(cos::writer::to_pdf(Object(*dict)))), scale);
}

TEST(Scale, PrecisionZeroAndDistinctYFactors) {
  const cos::Document empty = cos::Document::new_empty();
  auto whole = Scale::make(2, "m", 0);
  ASSERT_TRUE(whole);
  const Dict d = *whole->dictionary();
  const Dict x = *d.get("X")->as_array()->front().as_dict();
  // Precision 0 is written as format R without D. Otherwise D is 10 to the power of the precision:
  // 100 for 2 places, 1000 for 3.
  EXPECT_EQ(x.name("F"), "R");
  EXPECT_FALSE(x.contains("D"));
  EXPECT_EQ(Scale::read(empty, Object(d))->precision, 0);

  Scale tall = *Scale::make(2, "m", 3);
  // make gives both axes the same factor, so y is changed afterwards to force a separate Y format.
  // Both axes are still in metres, hence a CYX of 1.
  tall.y = 5;
  const Dict t = *tall.dictionary();
  ASSERT_TRUE(t.contains("Y"));
  EXPECT_EQ(*t.get("CYX"), Object::real(1.0));
  EXPECT_EQ(t.get("Y")->as_array()->front().as_dict()->get("C")->as_f64(), 5);
  EXPECT_EQ(*t.get("Y")->as_array()->front().as_dict()->get("D"), Object(1000));
  EXPECT_EQ(Scale::read(empty, Object(t)), tall);
}

TEST(Scale, ReadingNumberFormats) {
  const cos::Document empty = cos::Document::new_empty();
  // D sets the precision by its power of ten: 1 gives 0, 100 gives 2 and 1000000 gives 6. A
  // missing D, a fraction such as 2.5 or a string falls back to 2, while 8, -100 and 10000000 are
  // refused. With format R the D entry is not consulted, so D 8 passes with precision 0.
  const struct {
    std::string text;
    std::string result;  // "ok" or the error
    // Compared only when reading succeeds; the 0 in the error rows has no meaning.
    int precision;
  } cases[] = {
      {measure_text("<< /U (ft) /C 1 >>"), "ok", 2},
      {measure_text("<< /U (ft) /C 1 /D 1000000 >>"), "ok", 6},
      {measure_text("<< /U (ft) /C 1 /D 1 >>"), "ok", 0},
      {measure_text("<< /U (ft) /C 1 /F /R /D 8 >>"), "ok", 0},
      {measure_text("<< /U (ft) /C 1 /D 100.0 >>"), "ok", 2},
      {measure_text("<< /U (ft) /C 1 /D 2.5 >>"), "ok", 2},
      {measure_text("<< /U (ft) /C 1 /D (100) >>"), "ok", 2},
      {measure_text("<< /U (ft) /C 1 /D 8 >>"), "unsupported measurement precision", 0},
      {measure_text("<< /U (ft) /C 1 /D 10000000 >>"), "unsupported measurement precision", 0},
      {measure_text("<< /U (ft) /C 1 /D -100 >>"), "unsupported measurement precision", 0},
      {measure_text("<< /U (ft) /C 1 /F /F >>"), "fractional measurement formats are not supported yet", 0},
      {measure_text("<< /U (ft) /C 1 /F /T >>"), "fractional measurement formats are not supported yet", 0},
      {measure_text("<< /U (m) /C 1 >>"), "different coordinate and distance units are not supported yet", 0},
      {measure_text("<< /U (ft) >>"), "missing conversion factor", 0},
      {measure_text("<< /U (ft) /C (1) >>"), "missing conversion factor", 0},
      {measure_text("<< /U (ft) /C 0 >>"), "scale factors must be finite and between 1e-12 and 1e12", 0},
      {measure_text("<< /U (ft) /C 1e13 >>"), "scale factors must be finite and between 1e-12 and 1e12", 0},
      {measure_text("<< /U (ft) /C 1 >> << /U (in) /C 12 >>"), "compound measurement units are not supported yet", 0},
      {measure_text(""), "compound measurement units are not supported yet", 0},
      {measure_text("/ft"), "invalid number format dictionary", 0},
      {measure_text("<< /U (ft) /C 1 >>", "/Y [<< /U (ft) /C 2 >>]"), "Y scale requires CYX for lengths and areas", 0},
      {measure_text("<< /U (ft) /C 1 >>", "/Y 3 /CYX 1"), "invalid measurement number format", 0},
      {"<< /Subtype /GEO /X [<< /U (ft) /C 1 >>] >>", "only rectilinear measurement scales are supported", 0},
      {"<< /X [<< /U (ft) /C 1 >>] /D [<< /U (ft) /C 1 >>] >>", "measurement scale lacks a number format", 0},
      {"<< /Subtype 7 /X [<< /U (ft) /C 1 >>] /D [<< /U (ft) /C 1 >>] /A [<< /U (ft) /C 1 >>] >>", "ok", 2},
      {"<< /X [<< /U /ft /C 1 >>] /D [<< /C 1 >>] /A [<< /U (ft) /C 1 >>] >>",
       "unit labels must be 1 to 24 printable characters", 0},
      {"[1 2]", "invalid measure dictionary", 0},
  };
  for (const auto& c : cases) {
    const auto scale = Scale::read(empty, pdf(c.text));
    EXPECT_EQ(error_of(scale), c.result) << c.text;
    if (scale) {
      EXPECT_EQ(scale->precision, c.precision) << c.text;
    }
  }
  const auto read = Scale::read(empty, pdf(measure_text("<< /U (ft) /C 1 >>", "/Y [<< /U (ft) /C 2 >>] /CYX 0.5")));
  ASSERT_TRUE(read);
  EXPECT_EQ(read->x, 10);
  // The Y factor is multiplied by CYX: 2 * 0.5 = 1. X keeps its own factor of 10.
  EXPECT_EQ(read->y, 1);
  EXPECT_EQ(read->unit, "ft");
  EXPECT_EQ(read->area_unit, "sq ft");
  EXPECT_EQ(read->ratio, "1 in = 10 ft");
}

TEST(Scale, ReadFollowsReferences) {
  // References are placed at three depths: the measure dictionary itself, the whole D array, and a
  // single element inside the X array. The factor 3 can only come from that element.
  Pages doc(1);
  const ObjRef format = doc.add("[<< /U (ft) /C 1 >>]");
  const ObjRef element = doc.add("<< /U (ft) /C 3 >>");
  const ObjRef measure = doc.add("<< /X [" + std::to_string(element.num) + " 0 R] /D " + std::to_string(format.num) +
                                 " 0 R /A [<< /U (ft2) /C 1 >>] >>");
  const auto scale = Scale::read(doc.doc, Object(measure));
  ASSERT_TRUE(scale) << scale.error().display();
  EXPECT_EQ(scale->x, 3);
  EXPECT_EQ(error_of(Scale::read(doc.doc, Object(ObjRef{99, 0}))), "invalid measure dictionary");
}

TEST(Scale, Validation) {
  // Exactly at the limit for a unit. The area unit made from it is longer, so the limit of 24 must
  // not be applied to that label when the scale is validated.
  const std::string unit24(24, 'u');
  // Length is counted in characters, not bytes, and blank or control characters are found after
  // decoding: E3 80 80 is the ideographic space U+3000 and C2 85 is the control character U+0085.
  // An empty ratio is allowed, and 256 characters is the longest accepted.
  struct Case {
    std::string unit;
    std::string ratio;
    std::string result;
  } cases[] = {
      {unit24, "", "ok"},
      {std::string(12, 'u') + std::string(12, '\xC3') /* invalid bytes count as characters */, "", "ok"},
      {"\xC2\xB5m", "", "ok"},
      {std::string(25, 'u'), "", "unit labels must be 1 to 24 printable characters"},
      {"", "", "unit labels must be 1 to 24 printable characters"},
      {"  \xE3\x80\x80", "", "unit labels must be 1 to 24 printable characters"},
      {"f\tt", "", "unit labels must be 1 to 24 printable characters"},
      {"f\xC2\x85t", "", "unit labels must be 1 to 24 printable characters"},
      {"ft", std::string(256, 'r'), "ok"},
      {"ft", std::string(257, 'r'), "invalid scale ratio"},
      {"ft", "1\n2", "invalid scale ratio"},
      {"ft", "1\x7F", "invalid scale ratio"},
  };
  for (const auto& c : cases) {
    auto scale = Scale::make(1, c.unit, 2);
    // A bad unit is already refused by make. A bad ratio can only be tested by overwriting the
    // field, since make composes its own, and then validate has to catch it.
    if (scale) {
      scale->ratio = c.ratio;
      EXPECT_EQ(scale->validate() ? std::string("ok") : scale->validate().error().display(), c.result) << c.unit;
    } else {
      EXPECT_EQ(scale.error().display(), c.result) << c.unit;
    }
  }
  // A unit of 24 characters makes an area unit of 26.
  EXPECT_EQ(Scale::make(1, unit24, 2)->area_unit.size(), 26u);

  Scale scale = *Scale::make(1, "ft", 2);
  // The list type is spelled out because NAN and INFINITY are floats, and a braced list mixing
  // them with doubles has no single type to deduce. NAN matters here because it compares false
  // with both bounds, so a check for being outside the range would let it through.
  for (double bad : std::initializer_list<double>{0.0, -1.0, 1e-13, 1e13, NAN, INFINITY}) {
    for (double Scale::*field : {&Scale::x, &Scale::y, &Scale::distance_factor, &Scale::area_factor}) {
      // A fresh copy for each field, so that exactly one factor is bad and the error can be put
      // down to it.
      Scale s = scale;
      s.*field = bad;
      EXPECT_EQ(s.validate().error().display(), "scale factors must be finite and between 1e-12 and 1e12") << bad;
    }
  }
  // Both bounds are inclusive.
  EXPECT_TRUE(Scale::make(1e-12, "ft", 2));
  EXPECT_TRUE(Scale::make(1e12, "ft", 2));
  EXPECT_EQ(error_of(Scale::make(1, "ft", 7)), "precision must be between 0 and 6 decimal places");
  EXPECT_EQ(Scale::make(1, "ft", 2)->ratio, "1 pt = 1 ft");
}

TEST(Scale, Calibration) {
  // A segment 72 units long declared to be 1 in gives 1 / 72 in per unit, the same factor as
  // kInch.
  const auto scale = Scale::calibrate({0, 0}, {72, 0}, 1, "in", 2);
  ASSERT_TRUE(scale);
  EXPECT_EQ(scale->x, kInch);
  EXPECT_EQ(scale->ratio, "1 pt = 0.013888888888888888 in");
  // Coinciding points have length zero, which would leave the factor as a division by zero.
  EXPECT_EQ(error_of(Scale::calibrate({0, 0}, {0, 0}, 1, "in", 2)), "calibration needs two distinct points");
  for (double bad : std::initializer_list<double>{0.0, -1.0, NAN, INFINITY})
    EXPECT_EQ(error_of(Scale::calibrate({0, 0}, {72, 0}, bad, "in", 2)),
              "calibration distance must be finite and positive");
  // The coordinate is finite but too large, so it is refused as geometry before any factor is
  // considered.
  EXPECT_EQ(error_of(Scale::calibrate({0, 0}, {2e9, 0}, 1, "in", 2)), kGeometryMessage);
}

// Viewports "A" over [0 0 300 300] at 1 ft per unit and "B" over
// [200 200 400 400] at 2 m per unit, then a five-number box.
Pages two_viewports() {
  Pages doc(1);
  // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in a
  // function that returns one. set_scale appends, so B comes after A and wins where they overlap,
  // from 200 to 300 on both axes.
  EXPECT_TRUE(set_scale(doc.doc, 0, {0, 0, 300, 300}, "A", *Scale::make(1, "ft", 2)));
  EXPECT_TRUE(set_scale(doc.doc, 0, {200, 200, 400, 400}, "B", *Scale::make(2, "m", 1)));
  return doc;
}

TEST(Viewports, TheLastContainingViewportDecides) {
  Pages doc = two_viewports();
  EXPECT_EQ(scale_at(doc.doc, 0, {250, 250})->unit, "m");
  EXPECT_EQ(scale_at(doc.doc, 0, {100, 100})->unit, "ft");
  EXPECT_EQ(scale_at(doc.doc, 0, {300, 0})->unit, "ft");  // on the edge
  EXPECT_EQ(scale_at(doc.doc, 0, {400, 400})->unit, "m");
  // Outside both boxes the page's default scale applies, which is in inches.
  EXPECT_EQ(scale_at(doc.doc, 0, {500, 500})->unit, "in");
  EXPECT_EQ(error_of(scale_at(doc.doc, 0, {NAN, 0})), kGeometryMessage);
  EXPECT_EQ(error_of(scale_at(doc.doc, 1, {0, 0})), "measurement page does not exist");

  // Later viewports that cannot be used are passed over; one without a
  // scale, or with a scale that cannot be read, is refused.
  Array vp = *doc.page(0).get("VP")->as_array();
  const Object b = vp[1];
  // None of these entries has a readable scale, so treating one as a match would give an error
  // instead of m. The first even has a bad Measure, which shows that the box is judged before the
  // scale is looked at.
  for (const char* unusable : {"<< /BBox [0 0 600 600 1] /Measure 5 >>", "<< /BBox [0 0 600] >>",
                               "<< /BBox [0 0 (600) 600] >>", "<< /Measure 5 >>", "7", "<< /BBox 12 0 R >>"}) {
    // Appended to a copy, so each entry is tried alone as the last viewport.
    Array with = vp;
    with.push_back(pdf(unusable));
    edit_page(doc, 0, "VP", Object(with));
    EXPECT_EQ(scale_at(doc.doc, 0, {250, 250})->unit, "m") << unusable;
  }
  // The corners are given in reverse order, yet the box still contains the point. Being last it
  // decides, and the lookup does not fall back to B behind it.
  vp.push_back(pdf("<< /BBox [600 600 0 0] >>"));
  edit_page(doc, 0, "VP", Object(vp));
  EXPECT_EQ(error_of(scale_at(doc.doc, 0, {250, 250})), "viewport has no measurement scale");
  vp.back() = pdf("<< /BBox [0 0 600 600] /Measure << /Subtype /GEO >> >>");
  edit_page(doc, 0, "VP", Object(vp));
  EXPECT_EQ(error_of(scale_at(doc.doc, 0, {250, 250})), "only rectilinear measurement scales are supported");

  // A VP that is not an array is refused for lookup and for adding alike; set_scale does not
  // replace it with a new array.
  edit_page(doc, 0, "VP", pdf("<< >>"));
  EXPECT_EQ(error_of(scale_at(doc.doc, 0, {250, 250})), "invalid page viewports");
  const auto refused = set_scale(doc.doc, 0, {0, 0, 1, 1}, "C", *Scale::make(1, "ft", 2));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().display(), "invalid page viewports");
}

TEST(Viewports, DefaultScaleFollowsTheUserUnit) {
  // The default factor is the user unit divided by 72. A value of 0.5 counts as 1, 100000 is held
  // to 75000, and a string is ignored.
  const struct {
    const char* user_unit;
    double inches;
  } cases[] = {{nullptr, kInch}, {"2", 2.0 / 72}, {"0.5", kInch}, {"100000", 75000.0 / 72}, {"(2)", kInch}};
  for (const auto& c : cases) {
    Pages doc(1);
    // A null entry leaves UserUnit out of the page altogether.
    if (c.user_unit) edit_page(doc, 0, "UserUnit", pdf(c.user_unit));
    const auto scale = scale_at(doc.doc, 0, {10, 10});
    ASSERT_TRUE(scale);
    EXPECT_EQ(scale->x, c.inches) << (c.user_unit ? c.user_unit : "none");
    EXPECT_EQ(scale->unit, "in");
    EXPECT_EQ(scale->precision, 2);
  }
  EXPECT_EQ(scale_at(Pages(1).doc, 0, {0, 0})->ratio, "1 pt = 0.013888888888888888 in");
  Pages referenced(1);
  edit_page(referenced, 0, "UserUnit", Object(referenced.add("2")));
  EXPECT_EQ(scale_at(referenced.doc, 0, {0, 0})->x, 2.0 / 72);
}

TEST(Viewports, SetScaleRefusals) {
  Pages doc(1);
  const Scale ft = *Scale::make(1, "ft", 2);
  const std::string positive = "viewport needs a positive rectangle and a name of at most 256 bytes";
  // Captures the document by reference, so each call acts on the same page and a successful one
  // would leave a viewport behind for the checks that follow.
  auto error = [&](const Rect& r, std::string_view name, const Scale& s) {
    const auto done = set_scale(doc.doc, 0, r, name, s);
    return done ? std::string("ok") : done.error().display();
  };
  EXPECT_EQ(error({10, 0, 10, 5}, "A", ft), positive);
  EXPECT_EQ(error({0, 5, 10, 5}, "A", ft), positive);
  // Reversed corners are refused when a viewport is written, although lookup accepts them in an
  // existing box.
  EXPECT_EQ(error({10, 0, 0, 5}, "A", ft), positive);
  EXPECT_EQ(error({0, 0, 10, 5}, std::string(257, 'n'), ft), positive);
  EXPECT_EQ(error({0, 0, INFINITY, 5}, "A", ft), std::string(kGeometryMessage));
  Scale bad = ft;
  // Set directly on the field, past the check in make, so set_scale has to validate the scale it
  // is given.
  bad.precision = 9;
  EXPECT_EQ(error({0, 0, 10, 5}, "A", bad), "precision must be between 0 and 6 decimal places");
  // Must come before the first successful call: it proves that the refusals above left the page
  // untouched.
  EXPECT_FALSE(doc.page(0).contains("VP"));
  EXPECT_EQ(error({0, 0, 10, 5}, std::string(256, 'n'), ft), "ok");
  EXPECT_EQ(set_scale(doc.doc, 3, {0, 0, 10, 5}, "A", ft).error().display(), "measurement page does not exist");
}

TEST(Viewports, APageHoldsAtMost1024) {
  Pages doc(1);
  const Scale ft = *Scale::make(1, "ft", 2);
  // The placeholders have no box and could never match a point, but they still count towards the
  // limit: 1023 + 1 = 1024 is accepted and the next is refused.
  Array many(1023, pdf("<< /Type /Viewport >>"));
  edit_page(doc, 0, "VP", Object(many));
  ASSERT_TRUE(set_scale(doc.doc, 0, {0, 0, 10, 10}, "last", ft));
  EXPECT_EQ(doc.page(0).get("VP")->as_array()->size(), 1024u);
  const auto refused = set_scale(doc.doc, 0, {0, 0, 10, 10}, "more", ft);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().display(), "page has too many measurement viewports");
  EXPECT_EQ(doc.page(0).get("VP")->as_array()->size(), 1024u);
}

TEST(Viewports, AnIndirectArrayIsReplacedInPlace) {
  Pages doc(1);
  const ObjRef element = doc.add("<< /Type /Viewport /BBox [0 0 200 200] /Measure << /Subtype /GEO >> >>");
  const ObjRef array = doc.add("[" + std::to_string(element.num) + " 0 R]");
  edit_page(doc, 0, "VP", Object(array));
  const Dict page = doc.page(0);
  ASSERT_TRUE(set_scale(doc.doc, 0, {0, 0, 100, 100}, "Site", *Scale::make(0.5, "m", 2)));
  // The page still refers to the same array object; only the contents of that object have grown.
  EXPECT_EQ(doc.page(0), page);
  const Array vp = *doc.doc.get(array)->as_array();
  ASSERT_EQ(vp.size(), 2u);
  // The existing element stays a reference and is not expanded into the array.
  EXPECT_EQ(vp[0], Object(element));
  EXPECT_EQ(vp[1].as_dict()->get("Name")->as_string()->to_text(), "Site");
  EXPECT_EQ(cos::writer::to_pdf(*vp[1].as_dict()->get("BBox")), "[0.0 0.0 100.0 100.0]");
  EXPECT_EQ(scale_at(doc.doc, 0, {10, 10})->unit, "m");
  // The point (150, 150) lies outside Site but inside the older viewport, so that one's unreadable
  // scale is reported. At (10, 10) both contain the point and Site, being last, decides.
  EXPECT_EQ(error_of(scale_at(doc.doc, 0, {150, 150})), "only rectilinear measurement scales are supported");
}

TEST(ViewPoints, UserSpaceAndBack) {
  Pages plain(1);
  // The view measures y downwards from the top and user space upwards from the bottom, so on a
  // page 792 high 100 becomes 792 - 100 = 692.
  EXPECT_EQ(view_to_user(plain.doc, 0, {100, 100}), (Point{100, 692}));
  EXPECT_EQ(user_to_view(plain.doc, 0, {100, 692}), (Point{100, 100}));

  // A round trip cannot reveal a mistake that both directions share, so fixed points are also
  // checked before and after this loop. The crop box moves the origin to (36, 72) and shrinks the
  // page to 500 by 628, and it is combined with a user unit of 2.
  for (int rotation : {0, 90, 180, 270}) {
    for (bool offset : {false, true}) {
      Pages doc(1);
      edit_page(doc, 0, "Rotate", Object(rotation));
      if (offset) edit_page(doc, 0, "CropBox", pdf("[36 72 536 700]"));
      edit_page(doc, 0, "UserUnit", Object(offset ? 2 : 1));
      for (const Point p : {Point{0, 0}, Point{100, 100}, Point{333.25, 17.5}}) {
        const auto user = view_to_user(doc.doc, 0, p);
        ASSERT_TRUE(user);
        const auto back = user_to_view(doc.doc, 0, *user);
        ASSERT_TRUE(back);
        // Compared with a tolerance because scaling and shifting there and back may round.
        EXPECT_NEAR((*back)[0], p[0], 1e-9) << rotation << " " << offset;
        EXPECT_NEAR((*back)[1], p[1], 1e-9) << rotation << " " << offset;
      }
    }
  }
  Pages turned(1);
  edit_page(turned, 0, "Rotate", Object(90));
  // Displayed 792 wide and 612 high: the displayed top-left corner is the
  // user-space origin.
  EXPECT_EQ(view_to_user(turned.doc, 0, {0, 0}), (Point{0, 0}));
  EXPECT_EQ(view_to_user(plain.doc, 0, {2e9, 0}).error().display(), kGeometryMessage);
  EXPECT_EQ(user_to_view(plain.doc, 0, {NAN, 0}).error().display(), kGeometryMessage);
  EXPECT_EQ(user_to_view(plain.doc, 1, {0, 0}).error().display(), "measurement page does not exist");
}

// Whole numbers are written as reals too, with a decimal point.
TEST(Nums, FourReals) { EXPECT_EQ(cos::writer::to_pdf(nums(1, 2.5, -3, 0)), "[1.0 2.5 -3.0 0.0]"); }

}  // namespace
}  // namespace tavrel::measure
