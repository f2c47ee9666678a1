// Moving, resizing and erasing comments.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "annot/appearance.h"
#include "annot/dict.h"
#include "annot/geometry.h"
#include "annot/read.h"
#include "annot_fixture.h"
#include "cos/writer.h"

namespace tavrel::annot {
namespace {

using namespace annot::testing;

// The second string is what the tests expect in /M after a change. Annotations that begin with /M
// (old) or with no /M therefore show whether a call wrote to them.
const Meta kMeta{"id-3", "D:20260105090300Z"};

// A page whose /Annots holds the given annotations written in PDF syntax,
// where "@i" stands for a reference to the i-th of them.
struct Page {
  // One page, so every test that uses this struct addresses its annotations on page 0. The
  // position in the initializer list, the index passed to the library and the index into refs are
  // the same number.
  Pages p{1};
  std::vector<ObjRef> refs;

  // An annotation may name one that is added after it, as a drawing names its pop-up with "@1", so
  // the object numbers have to be known before anything is added. They are predicted as following
  // the last page's number: if that is 3, the first annotation is 4 and "@1" turns into "5 0 R".
  explicit Page(std::initializer_list<std::string> texts) {
    const std::uint32_t first = p.pages.back().num + 1;
    Array list;
    for (std::string text : texts) {
      // The search restarts from the beginning after each replacement and still ends, because the
      // inserted text holds no "@". One digit is read after the sign, so a text can refer to
      // annotations 0 to 9.
      for (std::size_t at = text.find('@'); at != std::string::npos; at = text.find('@')) {
        text.replace(at, 2, std::to_string(first + static_cast<std::uint32_t>(text[at + 1] - '0')) + " 0 R");
      }
      refs.push_back(p.add(text));
      // The references written above are right only if add hands out consecutive numbers, and this
      // checks it for each annotation. It is an EXPECT because googletest's fatal assertions can't
      // be used in a constructor.
      EXPECT_EQ(refs.back().num, first + refs.size() - 1);
      list.emplace_back(refs.back());
    }
    p.list(0, std::move(list));
  }
  Dict dict(std::size_t i = 0) const { return p.dict(refs[i]); }
  // A key that can't be read as numbers gives an empty list, so the comparison in the test fails
  // with a readable difference instead of dereferencing an empty optional.
  std::vector<double> numbers(std::string_view key, std::size_t i = 0) const {
    return appearance::nums(dict(i), key).value_or(std::vector<double>{});
  }
  // The strokes of /InkList as flat number lists.
  std::vector<std::vector<double>> strokes(std::size_t i = 0) const {
    // Meant for an /InkList whose entries are all direct arrays of numbers, since each one is
    // dereferenced unchecked. The move test has a reference among its strokes and therefore looks
    // at the entries itself.
    std::vector<std::vector<double>> out;
    // The dictionary is returned by value, so it needs a name here: the loop below walks an array
    // inside it, which would be gone if the temporary had ended first.
    const Dict d = dict(i);
    for (const Object& s : *d.get("InkList")->as_array()) {
      std::vector<double> flat;
      for (const Object& n : *s.as_array()) flat.push_back(*n.as_f64());
      out.push_back(flat);
    }
    return out;
  }
};

std::string message(const AnnotError& e) { return e.display(); }

// The first annotation carries every kind of point list at once, the second is its pop-up and the
// third has an indirect /Rect. With an offset of (10, -5), the numbers at even positions grow by
// 10 and those at odd positions shrink by 5, so a swapped axis shows up in each list.
TEST(Move, ShiftsEveryPointListAndThePopUp) {
  Page page(
      {"<< /Type /Annot /Subtype /FreeText /Rect [0 0 100 50] /L [1 2 3 4 5] /CL [0 0 10 10 20 20] "
       "/QuadPoints [0 10 100 10 0 0 100 0] /Vertices [1 1 2 2] /InkList [[0 0 5 5] 7 0 R] "
       "/RD [1 2 3 4] /Popup @1 >>",
       "<< /Type /Annot /Subtype /Popup /Rect [200 200 300 300 9] /M (old) >>",
       "<< /Type /Annot /Subtype /Square /Rect 9 0 R >>"});
  ASSERT_TRUE(move_annotation(page.p.doc, 0, 0, 10, -5, kMeta));
  EXPECT_EQ(page.numbers("Rect"), (std::vector<double>{10, -5, 110, 45}));
  // Only the first four of /L; everything of /CL, /QuadPoints and /Vertices.
  EXPECT_EQ(page.numbers("L"), (std::vector<double>{11, -3, 13, -1, 5}));
  EXPECT_EQ(page.numbers("CL"), (std::vector<double>{10, -5, 20, 5, 30, 15}));
  EXPECT_EQ(page.numbers("QuadPoints"), (std::vector<double>{10, 5, 110, 5, 10, -5, 110, -5}));
  EXPECT_EQ(page.numbers("Vertices"), (std::vector<double>{11, -4, 12, -3}));
  // /RD holds margins measured from the rectangle, not positions on the page, so a move must leave
  // it as it was.
  EXPECT_EQ(page.numbers("RD"), (std::vector<double>{1, 2, 3, 4}));
  // A copy, because the dictionary it comes from is a temporary that ends with this statement.
  const Array ink = *page.dict().get("InkList")->as_array();
  EXPECT_EQ(appearance::nums(ink[0]), (std::vector<double>{10, -5, 15, 0}));
  EXPECT_EQ(ink[1], Object(ref(7)));  // a referenced stroke stays
  EXPECT_EQ(*page.dict().get("M"), Object::string("D:20260105090300Z"));
  // Numbers become reals; the pop-up's /M is left alone.
  EXPECT_TRUE(std::holds_alternative<double>(page.dict().get("Rect")->as_array()->at(0).variant()));
  // The pop-up moves by the same offset although the call named the drawing's comment alone. Its
  // fifth number, 9, is no coordinate and stays.
  EXPECT_EQ(page.numbers("Rect", 1), (std::vector<double>{210, 195, 310, 295, 9}));
  EXPECT_EQ(*page.dict(1).get("M"), Object::string("old"));

  // An indirect /Rect is not shifted.
  ASSERT_TRUE(move_annotation(page.p.doc, 0, 2, 10, -5, kMeta));
  EXPECT_EQ(*page.dict(2).get("Rect"), Object(ref(9)));

  // The offset is checked before the comment is looked up.
  for (const double dx : {1e7, -1e7, std::nan(""), HUGE_VAL}) {
    // Page 5 and comment 9 don't exist here, so a lookup made first would have produced a
    // different text. Both signs, a value that is no number and infinity are tried.
    auto refused = move_annotation(page.p.doc, 5, 9, dx, 0, kMeta);
    ASSERT_FALSE(refused) << dx;
    EXPECT_EQ(message(refused.error()), "invalid offset");
  }
  EXPECT_EQ(message(move_annotation(page.p.doc, 0, 9, 1, 1, kMeta).error()),
            "there is no comment 10 on page 1");  // counted from 1
}

// A drawing's points are mapped from the box inside its margins to the new one, whereas a stamp
// keeps its points-free appearance and gets a new /Rect. The margins are the gaps between the old
// /Rect and the bounds of the strokes.
TEST(Resize, DrawingsKeepTheirMarginsAndStampsTheirAppearance) {
  Page page({"<< /Type /Annot /Subtype /Ink /C [0 0 1] /Rect [0 0 100 100] /InkList [[10 10 50 90 90 10]] >>",
             "<< /Type /Annot /Subtype /Ink /C [0 0 1] /Rect [0 0 100 100] /InkList [[10 50 90 50]] >>",
             "<< /Type /Annot /Subtype /Stamp /Rect [0 0 100 30] /AP << /N 9 0 R >> >>"});
  // The corners are given in reverse and must be stored sorted. The ink spans 10 to 90 in a box of
  // 100, so the margins are 10 on each side; in the new box x runs from 10 to 190 and y from 10 to
  // 90. The middle point's x of 50 lies halfway and lands on 100.
  ASSERT_TRUE(set_rect(page.p.doc, 0, 0, {200, 100, 0, 0}, kMeta));
  EXPECT_EQ(page.numbers("Rect"), (std::vector<double>{0, 0, 200, 100}));
  EXPECT_EQ(page.strokes(), (std::vector<std::vector<double>>{{10, 10, 100, 90, 190, 10}}));
  // The drawing started without /AP, so its presence shows that resizing built an appearance.
  EXPECT_TRUE(page.dict().contains("AP"));

  // A flat drawing sits on the middle of the inner box.
  ASSERT_TRUE(set_rect(page.p.doc, 0, 1, {0, 0, 200, 300}, kMeta));
  // All points share y = 50, so the stroke has no height to scale by. The margins above and below
  // are 50 each, the inner box runs from 50 to 250 in the new height of 300, and its middle is
  // 150.
  EXPECT_EQ(page.strokes(1), (std::vector<std::vector<double>>{{10, 150, 190, 150}}));

  // Half a point wide: too small for a drawing, enough for a stamp.
  auto thin = set_rect(page.p.doc, 0, 0, {0, 0, 0.5, 100}, kMeta);
  ASSERT_FALSE(thin);
  EXPECT_EQ(message(thin.error()), "invalid rectangle (too small)");
  // Kept from before the resize, to be compared with the result below. The appearance reference
  // can stay because PDF viewers fit a stamp's appearance to its /Rect.
  const Dict stamp = page.dict(2);
  ASSERT_TRUE(set_rect(page.p.doc, 0, 2, {10, 10, 10.5, 40}, kMeta));
  Dict resized = page.dict(2);
  EXPECT_EQ(page.numbers("Rect", 2), (std::vector<double>{10, 10, 10.5, 40}));
  EXPECT_EQ(*resized.get("AP"), *stamp.get("AP"));
  // With the old /Rect put back and /M taken out, the dictionary must equal the one from before,
  // which proves that resizing a stamp touches no other key.
  resized.set("Rect", *stamp.get("Rect"));
  resized.remove("M");
  EXPECT_EQ(resized, stamp);
  // The lower limit for stamps still excludes a rectangle without any width.
  EXPECT_FALSE(set_rect(page.p.doc, 0, 2, {10, 10, 10, 40}, kMeta));
}

// The requested box is large enough for any kind, so the refusal comes from the /Subtype alone.
// That name also opens the message.
TEST(Resize, RefusesKindsWithoutABox) {
  for (const char* kind : {"Line", "Polygon", "Highlight", "Text"}) {
    Page page({std::string("<< /Type /Annot /Subtype /") + kind + " /Rect [0 0 10 10] >>"});
    auto refused = set_rect(page.p.doc, 0, 0, {0, 0, 50, 50}, kMeta);
    ASSERT_FALSE(refused) << kind;
    EXPECT_EQ(message(refused.error()), std::string(kind) + " comments can't be resized");
  }
  // Neither an empty array nor a bare number counts as a stroke, so this /InkList has entries but
  // nothing to resize.
  Page empty({"<< /Type /Annot /Subtype /Ink /C [0 0 1] /Rect [0 0 10 10] /InkList [[] 5] >>"});
  EXPECT_EQ(message(set_rect(empty.p.doc, 0, 0, {0, 0, 50, 50}, kMeta).error()), "the drawing has no strokes");
}

TEST(Erase, SplitsStrokesAndKeepsWhatItMisses) {
  // Two strokes: a line across the middle and one far above it.
  Page page(
      {"<< /Type /Annot /Subtype /Ink /C [0 0 1] /Rect [0 0 100 100] /M (old) "
       "/InkList [[0 50 100 50] [0 90 33 91 100 90]] >>"});
  // More than 400 points from either stroke. A miss is a success that returns false, not an error,
  // and it must not write a new /M.
  const Point far[] = {{500, 500}};
  auto missed = erase_ink(page.p.doc, 0, 0, far, 5, kMeta);
  ASSERT_TRUE(missed);
  EXPECT_FALSE(*missed);
  EXPECT_EQ(*page.dict().get("M"), Object::string("old"));

  // An upright path at x = 51 with radius 5 reaches from x = 46 to 56. The samples at 47.5, 50,
  // 52.5 and 55 fall within it, so the left piece ends at 45 and the right one starts at 57.5. The
  // other stroke is at least 30 points away from the path.
  const Point cut[] = {{51, 40}, {51, 60}};
  auto erased = erase_ink(page.p.doc, 0, 0, cut, 5, kMeta);
  ASSERT_TRUE(erased) << erased.error().display();
  EXPECT_TRUE(*erased);
  const auto strokes = page.strokes();
  ASSERT_EQ(strokes.size(), 3u);
  // The line is resampled every 2.5 points and loses what lies within 5 of
  // x = 51; the stroke above keeps its own three points.
  EXPECT_EQ(strokes[0].front(), 0);
  // The list is flat, so the second number from the end is the x of the last point. A tolerance is
  // used because samples are computed as fractions of the segment.
  EXPECT_NEAR(strokes[0][strokes[0].size() - 2], 45, 1e-9);
  EXPECT_NEAR(strokes[1].front(), 57.5, 1e-9);
  EXPECT_EQ(strokes[1][strokes[1].size() - 2], 100);
  EXPECT_EQ(strokes[2], (std::vector<double>{0, 90, 33, 91, 100, 90}));
  // Without /BS the ink is framed 1.5 points wide.
  EXPECT_EQ(page.numbers("Rect"), (std::vector<double>{-1.5, 48.5, 101.5, 92.5}));
  EXPECT_EQ(*page.dict().get("M"), Object::string("D:20260105090300Z"));

  // The frame grows with the border width: /W 3 gives a margin of 2.5 on each side. Radius 1 means
  // samples every 0.5, and those at 99, 99.5 and 100 are lost, so the ink ends at 98.5 and the
  // right edge is 98.5 + 2.5 = 101.
  Page wide(
      {"<< /Type /Annot /Subtype /Ink /C [0 0 1] /Rect [0 0 100 100] /BS << /W 3 >> /InkList [[0 50 100 50]] >>"});
  const Point end[] = {{100, 50}};
  ASSERT_TRUE(erase_ink(wide.p.doc, 0, 0, end, 1, kMeta));
  EXPECT_EQ(wide.numbers("Rect"), (std::vector<double>{-2.5, 47.5, 101, 52.5}));
}

// The path runs past both ends of the stroke, so no sample survives and there is no drawing left
// to store. Its pop-up must leave /Annots with it, while the unrelated square stays listed.
TEST(Erase, RubbingEverythingOutDeletesTheDrawingAndItsPopUp) {
  Page page({"<< /Type /Annot /Subtype /Ink /C [0 0 1] /Rect [0 0 100 100] /InkList [[0 50 100 50]] /Popup @1 >>",
             "<< /Type /Annot /Subtype /Popup /Rect [0 0 10 10] /Parent @0 >>",
             "<< /Type /Annot /Subtype /Square /Rect [0 0 10 10] >>"});
  const Point across[] = {{-10, 50}, {110, 50}};
  auto erased = erase_ink(page.p.doc, 0, 0, across, 3, kMeta);
  ASSERT_TRUE(erased);
  EXPECT_TRUE(*erased);
  EXPECT_EQ(page.p.listed(0), (std::vector<std::uint32_t>{page.refs[2].num}));
}

TEST(Erase, Refusals) {
  Page page({"<< /Type /Annot /Subtype /Ink /C [0 0 1] /Rect [0 0 100 100] /InkList [[0 50 100 50]] >>",
             "<< /Type /Annot /Subtype /Square /Rect [0 0 10 10] >>"});
  const Point one[] = {{0, 0}};
  const Point beyond[] = {{1e7, 0}};
  // The index picks the drawing (0) or the square (1). The path is a view into the arrays above,
  // which must outlive the table.
  struct Case {
    std::uint64_t index;
    std::span<const Point> path;
    double radius;
    const char* text;
  };
  const Case cases[] = {
      {0, one, 0, "invalid eraser path"},
      {0, one, -1, "invalid eraser path"},
      {0, one, std::nan(""), "invalid eraser path"},
      {0, {}, 5, "invalid eraser path"},
      {0, beyond, 5, "invalid eraser path"},
      {1, one, 5, "only drawings can be erased"},
  };
  for (const Case& c : cases) {
    auto refused = erase_ink(page.p.doc, 0, c.index, c.path, c.radius, kMeta);
    ASSERT_FALSE(refused) << c.text;
    EXPECT_EQ(message(refused.error()), c.text);
  }

  // The drawing's points decide, not its samples: 500 segments long enough
  // for 2,000 samples each (a million) are erased, one point more than the
  // limit is refused before any number is read.
  auto drawing_of = [](Pages& pages, std::uint64_t points, double step) {
    Array stroke;
    for (std::uint64_t i = 0; i < points; ++i) {
      stroke.emplace_back(i % 2 ? step : 0.0);
      stroke.emplace_back(static_cast<double>(i) * 0.001);
    }
    const ObjRef drawing = ref(pages.doc.add(Dict{{"Type", Object::name("Annot")},
                                                  {"Subtype", Object::name("Ink")},
                                                  {"C", Object(Array{Object(0), Object(0), Object(1)})},
                                                  {"InkList", Object(Array{Object(std::move(stroke))})}}));
    pages.list(0, Array{Object(drawing)});
    return drawing;
  };
  Pages long_segments(1);
  // At radius 1 the sampling distance is 0.5, so a segment of 10,000 points would ask for 20,000
  // samples and is held at 2,000. The eraser at (0, 0) touches the very first point.
  drawing_of(long_segments, 501, 10'000);
  auto erased = erase_ink(long_segments.doc, 0, 0, one, 1, kMeta);
  ASSERT_TRUE(erased) << erased.error().display();
  EXPECT_TRUE(*erased);
  Pages large(1);
  const ObjRef drawing = drawing_of(large, kMaxErasePoints + 1, 1);
  auto refused = erase_ink(large.doc, 0, 0, one, 1, kMeta);
  ASSERT_FALSE(refused);
  EXPECT_EQ(message(refused.error()), "the drawing is too large to erase");
  // The refused drawing has no /M, which shows that nothing was written before the size was
  // checked.
  EXPECT_FALSE(large.doc.get(drawing)->dict_of()->contains("M"));

  // Read from a file, the drawing is told too large, or locked, before its
  // numbers are read, whether it stands in the file's body or, as this
  // program's saves keep dictionaries, in an object stream.
  for (const auto& [flags, compact] : {std::pair{0, false}, {128, false}, {0, true}, {128, true}}) {
    SCOPED_TRACE(compact ? "in an object stream" : "in the body");
    Pages stored(1);
    const ObjRef big = drawing_of(stored, kMaxErasePoints + 1, 1);
    Dict locked = *stored.doc.get(big)->dict_of();
    locked.set("F", Object(std::int64_t{flags}));
    stored.doc.set(big.num, 0, Object(std::move(locked)));
    cos::writer::WriteOptions options;
    options.compact = compact;
    const auto bytes = cos::writer::write_full(stored.doc, options);
    ASSERT_TRUE(bytes);
    auto opened = cos::Document::open(std::make_shared<const cos::Buffer>(*bytes));
    ASSERT_TRUE(opened);
    auto told = erase_ink(*opened, 0, 0, one, 1, kMeta);
    ASSERT_FALSE(told);
    EXPECT_EQ(message(told.error()), flags ? "the comment is locked" : "the drawing is too large to erase");
    const auto pages = page_refs(*opened);
    ASSERT_TRUE(pages);
    // The drawing's number is looked up afresh in the opened document, so the check doesn't depend
    // on the writer having kept the old numbers.
    const auto at = annots(*opened, pages->front()).at(0).as_ref();
    ASSERT_TRUE(at);
    EXPECT_FALSE(opened->held(at->num)) << "the drawing's numbers were read";
  }
}

// The pieces left as the rule has them: every stroke resampled, each sample
// tested against every piece of the path, runs of two samples or more kept.
std::vector<std::vector<Point>> resampled_pieces(const std::vector<Point>& stroke, std::span<const Point> path,
                                                 double radius) {
  // Distance from a sample to the nearest place on the path. A path of one point has no segments,
  // so it is handled on its own; otherwise the loop would find nothing and miss everything.
  auto hit = [&](const Point& p) {
    double best = INFINITY;
    if (path.size() == 1) return std::hypot(p[0] - path[0][0], p[1] - path[0][1]) <= radius;
    for (std::size_t i = 0; i + 1 < path.size(); ++i) {
      const Point& q = path[i];
      const double rx = path[i + 1][0] - q[0], ry = path[i + 1][1] - q[1];
      const double rr = rx * rx + ry * ry;
      // The share of the way along the segment where the sample projects, clamped to its ends. For
      // the segment (51, 40) to (51, 60) and the sample (55, 50) it is 200 / 400 = 0.5, and the
      // distance is 4. A repeated path point has length 0 and is measured as a point, which avoids
      // dividing by zero.
      const double t = rr > 0 ? std::clamp(((p[0] - q[0]) * rx + (p[1] - q[1]) * ry) / rr, 0.0, 1.0) : 0.0;
      best = std::fmin(best, std::hypot(p[0] - (q[0] + t * rx), p[1] - (q[1] + t * ry)));
    }
    return best <= radius;
  };
  std::vector<Point> samples;
  for (std::size_t i = 0; i + 1 < stroke.size(); ++i) {
    const Point &a = stroke[i], &b = stroke[i + 1];
    const double q = std::hypot(b[0] - a[0], b[1] - a[1]) / (radius / 2);
    // Steps are at most half the radius long: a segment of 100 at radius 5 gives 40. A segment
    // without length still gives one sample, and the comparison comes before the cast so that a
    // huge quotient never has to fit an int.
    const int n = q < 2000 ? std::max(1, static_cast<int>(std::ceil(q))) : 2000;
    // The end of the segment is left out because it is the start of the next one; a corner would
    // otherwise appear twice. The stroke's last point is added after the loop, so the stroke must
    // not be empty.
    for (int j = 0; j < n; ++j) {
      const double t = static_cast<double>(j) / n;
      samples.push_back({a[0] + t * (b[0] - a[0]), a[1] + t * (b[1] - a[1])});
    }
  }
  samples.push_back(stroke.back());
  std::vector<std::vector<Point>> out;
  std::vector<Point> run;
  for (const Point& p : samples) {
    if (!hit(p)) {
      run.push_back(p);
      continue;
    }
    if (run.size() >= 2) out.push_back(run);
    run.clear();
  }
  // A run that reaches the end of the stroke has no hit after it to close it, so it is stored
  // here.
  if (run.size() >= 2) out.push_back(run);
  return out;
}

// Compares erase_ink with the plain version above on strokes that are awkward in different ways:
// long segments, points far closer together than the sampling step, and corners. In the grazed
// case the left turns at x = 0 lie exactly 2 from the path. In the last case (50, 0) lies exactly
// 5 from the eraser, and a distance equal to the radius counts as a hit.
TEST(Erase, LeavesThePiecesOfTheResampledStrokes) {
  const std::vector<Point> zigzag = [] {
    std::vector<Point> v;
    for (int i = 0; i < 400; ++i) v.push_back({i % 2 ? 500.0 : 0.0, 100 + i * 0.37});
    return v;
  }();
  const std::vector<Point> sine = [] {
    std::vector<Point> v;
    for (int i = 0; i < 3000; ++i) v.push_back({10 + i * 0.05, 200 + 20 * std::sin(i * 0.01)});
    return v;
  }();
  const std::vector<Point> steep = [] {
    std::vector<Point> v;
    for (int i = 0; i < 10'000; ++i) v.push_back({50 + i * 0.0005, 400 + 100 * std::sin(i * 0.0005 / 20)});
    return v;
  }();
  const std::vector<Point> corner = {{0, 0}, {100, 0}, {100, 100}, {0, 100.5}};
  const struct {
    const char* name;
    const std::vector<Point>& stroke;
    std::vector<Point> path;
    double radius;
  } cases[] = {
      {"a zig-zag under a dragged eraser", zigzag, {{100, 90}, {130, 160}, {400, 230}}, 6},
      {"a zig-zag under one point", zigzag, {{250, 150}}, 3},
      {"a zig-zag grazed at its ends", zigzag, {{-2, 80}, {-2, 300}}, 2},
      {"a dense sine cut across", sine, {{40, 150}, {40, 250}, {80, 250}, {80, 150}}, 1.5},
      {"a dense sine under a tiny eraser", sine, {{15, 200 + 20 * std::sin(1.0)}}, 0.01},
      {"a steep sine of close points crossed", steep, {{52, 90}, {52.5, 250}, {53, 620}}, 0.5},
      {"corners swept", corner, {{-10, 50}, {50, -10}, {110, 50}, {50, 110.25}}, 4},
      {"corners touched exactly at the radius", corner, {{50, 5}}, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string list;
    // The default format writes the shortest text that reads back as the same double, which the
    // exact comparisons below depend on.
    for (const Point& p : c.stroke) list += fmt::format("{} {} ", p[0], p[1]);
    Page page({"<< /Type /Annot /Subtype /Ink /C [0 0 1] /Rect [0 0 600 400] /InkList [[" + list + "]] >>"});
    const auto expected = resampled_pieces(c.stroke, c.path, c.radius);
    auto erased = erase_ink(page.p.doc, 0, 0, c.path, c.radius, kMeta);
    ASSERT_TRUE(erased) << erased.error().display();
    ASSERT_TRUE(*erased);
    const auto strokes = page.strokes();
    ASSERT_EQ(strokes.size(), expected.size());
    for (std::size_t i = 0; i < strokes.size(); ++i) {
      // Each piece begins and ends where the rule's does, and every point
      // of it is one of the rule's samples, in order.
      const auto& got = strokes[i];
      const auto& want = expected[i];
      ASSERT_GE(got.size(), 4u);
      EXPECT_EQ((Point{got[0], got[1]}), want.front()) << i;
      EXPECT_EQ((Point{got[got.size() - 2], got.back()}), want.back()) << i;
      std::size_t at = 0;
      // The search moves forward through the expected samples and never back, so a point out of
      // order or not among them runs off the end. A piece may have fewer points than the rule's,
      // as skipped samples are accepted.
      for (std::size_t k = 0; k + 1 < got.size(); k += 2) {
        while (at < want.size() && want[at] != Point{got[k], got[k + 1]}) ++at;
        ASSERT_LT(at, want.size()) << "piece " << i << " point " << k / 2;
      }
    }
  }
}

// /F 132 is Locked (128) plus Print (4), so the lock has to be tested as a bit and not as the
// whole value. Each request would otherwise succeed in kind: the eraser, for one, sits on the
// stroke. The final comparison also rules out a new /M.
TEST(Geometry, LockedCommentsRefuseEveryChange) {
  Page page({"<< /Type /Annot /Subtype /Ink /F 132 /Rect [0 0 100 100] /InkList [[0 50 100 50]] >>"});
  const Dict before = page.dict();
  const Point at[] = {{50, 50}};
  EXPECT_EQ(message(move_annotation(page.p.doc, 0, 0, 1, 1, kMeta).error()), "the comment is locked");
  EXPECT_EQ(message(set_rect(page.p.doc, 0, 0, {0, 0, 50, 50}, kMeta).error()), "the comment is locked");
  EXPECT_EQ(message(erase_ink(page.p.doc, 0, 0, at, 5, kMeta).error()), "the comment is locked");
  EXPECT_EQ(page.dict(), before);
}

}  // namespace
}  // namespace tavrel::annot
