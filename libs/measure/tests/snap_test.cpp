#include "measure/snap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "filters/count.h"
#include "measure_fixture.h"

namespace tavrel::measure::snap {
namespace {

using namespace testing;
using annot::testing::ref;

// A one-page document whose content and forms the test writes.
struct Drawn {
  Pages doc{1};

  ObjRef stream(std::string_view content, std::string_view dict = "<< >>") {
    Dict d = *pdf(dict).as_dict();
    return ref(doc.doc.add(Object(cos::Stream::from_raw(std::move(d), cos::Buffer(content.begin(), content.end())))));
  }
  // A form drawing `content`, with the given extra dictionary entries.
  ObjRef form(std::string_view content, std::string_view entries = "") {
    return stream(content, "<< /Type /XObject /Subtype /Form /BBox [0 0 1000 1000] " + std::string(entries) + " >>");
  }
  void contents(Object value) { edit_page(doc, 0, "Contents", std::move(value)); }
  void draw(std::string_view content) { contents(Object(stream(content))); }
  // The page's /XObject resources, written as PDF: "/F 5 0 R".
  void xobjects(const std::string& entries) {
    edit_page(doc, 0, "Resources", pdf("<< /XObject << " + entries + " >> >>"));
  }
  Geometry geometry() const {
    auto g = snap::geometry(doc.doc, 0);
    EXPECT_TRUE(g) << g.error().display();
    return g ? std::move(*g) : Geometry{};
  }
};

Geometry of(std::string_view content) {
  Drawn d;
  d.draw(content);
  return d.geometry();
}

std::string named(const ObjRef& r) { return std::to_string(r.num) + " 0 R"; }

std::string repeat(std::string_view text, std::size_t n) {
  std::string out;
  out.reserve(text.size() * n);
  for (std::size_t i = 0; i < n; ++i) out += text;
  return out;
}

// One curve that halves down to 4,096 pieces, stroked.
constexpr std::string_view kBigCurve = "0 0 m 0 1e7 1e7 1e7 1e7 0 c S\n";
// `n` segments, each stroked alone: big curves first, then single lines,
// so that the snap-point limit is not reached first.
std::string segments(std::size_t n) {
  const std::size_t curves = std::min<std::size_t>(n / 4096, 4);
  return repeat(kBigCurve, curves) + repeat("0 0 m 1 1 l S\n", n - curves * 4096);
}

std::vector<Segment> segs(std::initializer_list<std::array<double, 4>> list) {
  std::vector<Segment> out;
  for (const auto& [a, b, c, d] : list) out.push_back({{a, b}, {c, d}});
  return out;
}

TEST(SnapGeometry, PathsOfSmallContents) {
  const struct {
    std::string_view content;
    std::vector<Segment> segments;
  } cases[] = {
      {"0 0 m 100 0 l S", segs({{0, 0, 100, 0}})},
      {"0 0 m 100 0 l n", {}},
      {"0 0 m 100 0 l W n", {}},
      // A fill closes the subpath; a stroke does not.
      {"0 0 m 100 0 l 100 100 l f", segs({{0, 0, 100, 0}, {100, 0, 100, 100}, {100, 100, 0, 0}})},
      {"0 0 m 100 0 l 100 100 l S", segs({{0, 0, 100, 0}, {100, 0, 100, 100}})},
      {"0 0 m 100 0 l 100 100 l s", segs({{0, 0, 100, 0}, {100, 0, 100, 100}, {100, 100, 0, 0}})},
      {"0 0 m 100 0 l 100 100 l h S", segs({{0, 0, 100, 0}, {100, 0, 100, 100}, {100, 100, 0, 0}})},
      {"10 0 0 10 0 0 cm 0 0 m 1 0 l S", segs({{0, 0, 10, 0}})},
      {"q 10 0 0 10 0 0 cm Q 0 0 m 1 0 l S", segs({{0, 0, 1, 0}})},
      {"Q Q 2 0 0 2 0 0 cm Q 0 0 m 1 0 l S", segs({{0, 0, 1, 0}})},
      {"1 2 3 4 5 cm 0 0 m 1 0 l S", segs({{0, 0, 1, 0}})},
      {"5 5 10 20 re f", segs({{5, 5, 15, 5}, {15, 5, 15, 25}, {15, 25, 5, 25}, {5, 25, 5, 5}})},
      // Without a current point a line draws nothing; too short or too far
      // lines are dropped, the current point still moves.
      {"100 0 l 0 0 m 1e-10 0 l 2e9 0 l 5 5 l 6 5 l S", segs({{5, 5, 6, 5}})},
      {"0 0 m (x) 100 0 l /N 1 m 50 50 l S", segs({{0, 0, 100, 0}, {100, 0, 50, 50}})},
      {"BT /F1 12 Tf (text) Tj ET 0 0 100 100 re W n", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(of(c.content).segments, c.segments) << c.content;
}

TEST(SnapGeometry, EndsAndMiddlesAndSnapOfOneLine) {
  const Geometry g = of("0 0 m 100 0 l S");
  EXPECT_EQ(g.endpoints, (std::vector<Point>{{0, 0}, {100, 0}}));
  EXPECT_EQ(g.midpoints, (std::vector<Point>{{50, 0}}));
  EXPECT_EQ(g.unreadable, 0u);
  EXPECT_FALSE(g.truncated);

  const auto all = g.snap({49, 1}, 5, {});
  ASSERT_TRUE(all && *all);
  EXPECT_EQ(**all, (Snap{{50, 0}, std::hypot(1, 1), SnapKind::Midpoint}));
  const auto path = g.snap({49, 1}, 5, {false, false, false, true});
  ASSERT_TRUE(path && *path);
  EXPECT_EQ(**path, (Snap{{49, 0}, 1, SnapKind::Path}));
  EXPECT_EQ(*g.snap({49, 10}, 5, {}), std::nullopt);
  // The radius is inclusive.
  EXPECT_EQ((*g.snap({100, 3}, 3, {}))->kind, SnapKind::Endpoint);
}

TEST(SnapGeometry, CurvesBecomeFlatPiecesWithTheirOwnTargets) {
  // A quarter circle of radius 100.
  constexpr double k = 0.5522847498 * 100;
  const Geometry g = of("100 0 m 100 " + std::to_string(k) + " " + std::to_string(k) + " 100 0 100 c S");
  ASSERT_GT(g.segments.size(), 8u);
  EXPECT_EQ(g.segments.front().a, (Point{100, 0}));
  EXPECT_EQ(g.segments.back().b, (Point{0, 100}));
  for (std::size_t i = 0; i < g.segments.size(); ++i) {
    const Segment& s = g.segments[i];
    if (i > 0) {
      EXPECT_EQ(s.a, g.segments[i - 1].b);
    }
    // Every piece's chord lies within the flatness of the arc (the cubic
    // itself is within 0.03 of the circle).
    const Point middle{(s.a[0] + s.b[0]) / 2, (s.a[1] + s.b[1]) / 2};
    EXPECT_NEAR(std::hypot(s.a[0], s.a[1]), 100, 0.03);
    EXPECT_LE(100 - std::hypot(middle[0], middle[1]), kFlatness + 0.03);
  }
  EXPECT_EQ(g.endpoints, (std::vector<Point>{{100, 0}, {0, 100}}));
  ASSERT_EQ(g.midpoints.size(), 1u);
  EXPECT_NEAR(g.midpoints[0][0], 70.71, 0.01);
  EXPECT_NEAR(g.midpoints[0][1], 70.71, 0.01);

  // v and y repeat the current point or the last one.
  EXPECT_EQ(of("0 0 m 0 0 10 0 v S").endpoints, (std::vector<Point>{{0, 0}, {10, 0}}));
  EXPECT_EQ(of("0 0 m 5 5 10 0 y S").midpoints, (std::vector<Point>{{6.875, 1.875}}));
  // A curve with a point out of bounds is ignored; the current point stays.
  EXPECT_EQ(of("0 0 m 1 1 2e9 2 3 0 c 5 0 l S").segments, segs({{0, 0, 5, 0}}));
  // Halving stops after 4,096 pieces.
  EXPECT_EQ(of(kBigCurve).segments.size(), 4096u);
}

TEST(SnapGeometry, FormsAreFollowedOnceEachTimeTheyAreDrawn) {
  {  // A form that draws itself is walked once.
    Drawn d;
    const ObjRef f = d.form("");
    const std::string content = "0 0 m 1 0 l S /F Do";
    d.doc.doc.set(f.num, 0,
                  Object(cos::Stream::from_raw(
                      *pdf("<< /Subtype /Form /Resources << /XObject << /F " + named(f) + " >> >> >>").as_dict(),
                      cos::Buffer(content.begin(), content.end()))));
    d.xobjects("/F " + named(f));
    d.draw("/F Do");
    const Geometry g = d.geometry();
    EXPECT_EQ(g.segments, segs({{0, 0, 1, 0}}));
    EXPECT_FALSE(g.truncated);
  }
  {  // Drawn twice, counted twice; its matrix applied after the page's.
    Drawn d;
    const ObjRef f = d.form("0 0 m 1 0 l S", "/Matrix [1 0 0 1 5 5]");
    d.xobjects("/F " + named(f));
    d.draw("/F Do 2 0 0 2 0 0 cm /F Do");
    EXPECT_EQ(d.geometry().segments, segs({{5, 5, 6, 5}, {10, 10, 12, 10}}));
  }
  {  // An unmatched Q inside a form returns to the form's starting matrix.
    Drawn d;
    const ObjRef f = d.form("5 0 0 5 0 0 cm Q 0 0 m 1 0 l S", "/Matrix [2 0 0 2 0 0]");
    d.xobjects("/F " + named(f));
    d.draw("3 0 0 3 0 0 cm /F Do");
    EXPECT_EQ(d.geometry().segments, segs({{0, 0, 6, 0}}));
  }
  {  // Images are not followed; the form's own resources are used.
    Drawn d;
    const ObjRef image = d.stream("0 0 m 1 0 l S", "<< /Subtype /Image /Width 1 /Height 1 >>");
    const ObjRef inner = d.form("0 0 m 7 0 l S");
    const ObjRef outer = d.form("/Im Do /G Do", "/Resources << /XObject << /G " + named(inner) + " >> >>");
    d.xobjects("/Im " + named(image) + " /F " + named(outer));
    d.draw("/Im Do /F Do /G Do");
    EXPECT_EQ(d.geometry().segments, segs({{0, 0, 7, 0}}));
  }
  {  // A content array is one stream; an undecodable piece is counted.
    Drawn d;
    const ObjRef a = d.stream("0 0 m");
    const ObjRef bad = d.stream("xxxx", "<< /Filter /NoSuchFilter >>");
    const ObjRef b = d.stream("9 0 l S");
    d.contents(pdf("[" + named(a) + " " + named(bad) + " 12 " + named(b) + "]"));
    const Geometry g = d.geometry();
    EXPECT_EQ(g.segments, segs({{0, 0, 9, 0}}));
    EXPECT_EQ(g.unreadable, 1u);
  }
  {
    Drawn d;
    d.contents(Object(d.stream("xxxx", "<< /Filter /NoSuchFilter >>")));
    EXPECT_EQ(d.geometry().unreadable, 1u);
  }
  {  // No content at all, and a page that does not exist.
    const Pages blank(1);
    EXPECT_TRUE(geometry(blank.doc, 0)->segments.empty());
    EXPECT_EQ(geometry(blank.doc, 1).error().display(), "measurement page does not exist");
  }
}

TEST(SnapGeometry, AFormDrawnManyTimesIsDecodedOnce) {
  Drawn d;
  const std::string content = "0 0 m 1 0 l S";
  const ObjRef f = ref(d.doc.doc.add(
      Object(cos::Stream::flate(*pdf("<< /Type /XObject /Subtype /Form /BBox [0 0 1000 1000] >>").as_dict(),
                                std::span(reinterpret_cast<const std::uint8_t*>(content.data()), content.size())))));
  d.xobjects("/F " + named(f));
  d.draw(repeat("1 0 0 1 0 1 cm /F Do\n", 20));
  const std::uint64_t before = filters::chains_decoded();
  const Geometry g = d.geometry();
  EXPECT_EQ(filters::chains_decoded() - before, 1u);
  ASSERT_EQ(g.segments.size(), 20u);
  EXPECT_EQ(g.segments.back(), (Segment{{0, 20}, {1, 20}}));
}

TEST(SnapGeometry, TargetsRankedByKindThenDistance) {
  Geometry g;
  g.endpoints = {{2, 0}};
  g.midpoints = {{1.9999999995, 0}};
  EXPECT_EQ((*g.snap({0, 0}, 5, {}))->kind, SnapKind::Endpoint);
  g.midpoints = {{1.999999998, 0}};
  EXPECT_EQ((*g.snap({0, 0}, 5, {}))->kind, SnapKind::Midpoint);

  // A crossing away from every end and middle.
  Geometry cross;
  cross.segments = segs({{0, 0, 100, 0}, {30, -20, 30, 80}});
  cross.endpoints = {{0, 0}, {100, 0}, {30, -20}, {30, 80}};
  cross.midpoints = {{50, 0}, {30, 30}};
  EXPECT_EQ(**cross.snap({31, 1}, 5, {}), (Snap{{30, 0}, std::hypot(1, 1), SnapKind::Intersection}));
  EXPECT_EQ((*cross.snap({31, 1}, 5, {true, true, false, true}))->kind, SnapKind::Path);
}

TEST(SnapGeometry, CrossingsAreSearchedAmongTheFirst256NearSegments) {
  // Parallel verticals, then one horizontal crossing them all.
  const auto crossing = [](std::size_t verticals) {
    Geometry g;
    for (std::size_t i = 0; i < verticals; ++i) {
      const double x = 0.001 * static_cast<double>(i);
      g.segments.push_back({{x, -10}, {x, 10}});
    }
    g.segments.push_back({{-10, 0.5}, {10, 0.5}});
    return g;
  };
  const SnapOptions crossings{false, false, true, false};
  const Geometry limit = crossing(255);
  EXPECT_EQ((*limit.snap({0, 0.5}, 1, crossings))->kind, SnapKind::Intersection);
  EXPECT_FALSE(limit.intersection_limited({0, 0.5}, 1));
  const Geometry over = crossing(299);
  EXPECT_EQ(*over.snap({0, 0.5}, 1, crossings), std::nullopt);
  EXPECT_TRUE(over.intersection_limited({0, 0.5}, 1));
  EXPECT_FALSE(over.intersection_limited({500, 500}, 1));
}

TEST(SnapGeometry, RefusedPointsAndRadii) {
  const Geometry g = of("0 0 m 100 0 l S");
  const std::string radius = "snap tolerance must be between 0 and 10000 user units";
  const struct {
    Point p;
    double r;
    std::string error;  // empty: accepted
  } cases[] = {
      {{0, 0}, 10'000, ""},
      {{0, 0}, 0, ""},
      {{0, 0}, 10'000.5, radius},
      {{0, 0}, -1, radius},
      {{0, 0}, std::nan(""), radius},
      {{0, 0}, INFINITY, radius},
      {{1e9, -1e9}, 1, ""},
      {{2e9, 0}, 1, std::string(kGeometryMessage)},
      {{0, std::nan("")}, 1, std::string(kGeometryMessage)},
  };
  for (const auto& c : cases) {
    const auto r = g.snap(c.p, c.r, {});
    EXPECT_EQ(r ? "" : r.error().display(), c.error) << c.p[0] << " " << c.r;
  }
}

TEST(SnapGeometry, ConstrainKeepsTheDistanceAt45DegreeSteps) {
  const struct {
    Point anchor, point, expected;
  } cases[] = {
      {{0, 0}, {10, 4}, {std::hypot(10, 4), 0}},
      {{0, 0}, {10, 6}, {std::hypot(10, 6) / std::sqrt(2), std::hypot(10, 6) / std::sqrt(2)}},
      {{5, 5}, {5, -5}, {5, -5}},
      {{0, 0}, {-10, -1}, {-std::hypot(10, 1), 0}},
      {{1, 1}, {1, 1}, {1, 1}},
  };
  for (const auto& c : cases) {
    const Point p = constrain(c.anchor, c.point);
    EXPECT_NEAR(p[0], c.expected[0], 1e-9);
    EXPECT_NEAR(p[1], c.expected[1], 1e-9);
    EXPECT_NEAR(distance(c.anchor, p), distance(c.anchor, c.point), 1e-9);
  }
  EXPECT_NEAR(constrain({0, 0}, {10, 4})[0], 10.77, 0.01);
  EXPECT_NEAR(constrain({0, 0}, {10, 6})[1], 8.24, 0.01);
}

// Each limit, just within and just past it.
TEST(SnapGeometry, LimitsAtTheirBoundaries) {
  {
    // A path that reaches the limit before it is painted is dropped…
    const Geometry within = of(segments(kMaxSegments - 1));
    EXPECT_EQ(within.segments.size(), kMaxSegments - 1);
    EXPECT_FALSE(within.truncated);
    const Geometry past = of(segments(kMaxSegments));
    EXPECT_EQ(past.segments.size(), kMaxSegments - 1);
    EXPECT_TRUE(past.truncated);
    // …and a fill's closing segments stop at it: 20,001 segments asked for
    // give 20,000, and the flag stays after a later path ended unpainted.
    std::string closing;
    for (int i = 0; i < 5; ++i) closing += std::to_string(i * 10) + " 0 m " + std::to_string(i * 10 + 1) + " 1 l ";
    const Geometry filled = of(segments(kMaxSegments - 9) + closing + "f 0 0 m 5 5 l n");
    EXPECT_EQ(filled.segments.size(), kMaxSegments);
    EXPECT_TRUE(filled.truncated);
  }
  {  // Three points a segment are added while fewer than 40,000 are held;
     // a path past the limit is dropped.
    const std::size_t lines = kMaxSnapPoints / 3;
    const Geometry within = of(repeat("0 0 m 1 1 l S ", lines));
    EXPECT_EQ(within.endpoints.size() + within.midpoints.size(), 3 * lines);
    EXPECT_FALSE(within.truncated);
    const Geometry past = of(repeat("0 0 m 1 1 l S ", lines + 1));
    EXPECT_EQ(past.segments.size(), lines);
    EXPECT_TRUE(past.truncated);
  }
  for (const std::size_t saved : {kMaxSavedMatrices, kMaxSavedMatrices + 1}) {
    const Geometry g = of(repeat("q ", saved) + "0 0 m 1 0 l S");
    EXPECT_EQ(g.segments.size(), saved == kMaxSavedMatrices ? 1u : 0u);
    EXPECT_EQ(g.truncated, saved > kMaxSavedMatrices);
  }
  for (const std::size_t closings : {kMaxPendingClosings, kMaxPendingClosings + 1}) {
    // Lines too far to keep still leave a closing segment to add.
    const Geometry g = of(repeat("0 0 m 2e9 0 l ", closings) + "f 0 0 m 1 0 l S");
    EXPECT_EQ(g.truncated, closings > kMaxPendingClosings) << closings;
    EXPECT_EQ(g.segments.size(), closings > kMaxPendingClosings ? 0u : 1u);
  }
  for (const std::uint64_t ops : {kMaxOperations, kMaxOperations + 1}) {
    const Geometry g = of(repeat("n ", ops - 3) + "0 0 m 1 0 l S");
    EXPECT_EQ(g.segments.size(), ops > kMaxOperations ? 0u : 1u);
    EXPECT_EQ(g.truncated, ops > kMaxOperations);
  }
  for (const std::uint64_t streams : {kMaxStreams, kMaxStreams + 1}) {
    Drawn d;
    d.xobjects("/F " + named(d.form("0 0 m 1 0 l S")));
    d.draw(repeat("/F Do ", streams - 1));
    const Geometry g = d.geometry();
    EXPECT_EQ(g.segments.size(), kMaxStreams - 1);
    EXPECT_EQ(g.truncated, streams > kMaxStreams);
  }
  for (const std::uint32_t depth : {kMaxFormDepth, kMaxFormDepth + 1}) {
    // A chain of forms, the deepest drawing a line.
    Drawn d;
    ObjRef next = d.form("0 0 m 1 0 l S");
    for (std::uint32_t i = 1; i < depth; ++i)
      next = d.form("/N Do", "/Resources << /XObject << /N " + named(next) + " >> >>");
    d.xobjects("/N " + named(next));
    d.draw("/N Do");
    const Geometry g = d.geometry();
    EXPECT_EQ(g.segments.size(), depth > kMaxFormDepth ? 0u : 1u);
    EXPECT_EQ(g.truncated, depth > kMaxFormDepth);
  }
  {  // Decoded bytes: the page's content and the forms it draws together.
    const std::string form_content = "0 0 m 2 0 l S";
    const auto drawn = [&](std::uint64_t total) {
      Drawn d;
      d.xobjects("/F " + named(d.form(form_content)));
      std::string page = "0 0 m 1 0 l S /F Do";
      page += std::string(total - form_content.size() - page.size(), ' ');
      d.draw(page);
      return d.geometry();
    };
    const Geometry within = drawn(kMaxDecodedBytes);
    EXPECT_EQ(within.segments.size(), 2u);
    EXPECT_EQ(within.unreadable, 0u);
    EXPECT_FALSE(within.truncated);
    // Past the budget, the form is refused by the bounded decoding.
    const Geometry past = drawn(kMaxDecodedBytes + 1);
    EXPECT_EQ(past.segments.size(), 1u);
    EXPECT_EQ(past.unreadable, 1u);
    // With the budget spent, nothing more is walked.
    Drawn full;
    full.xobjects("/F " + named(full.form(form_content)));
    full.draw("0 0 m 1 0 l S /F Do" + std::string(kMaxDecodedBytes - 19, ' '));
    EXPECT_EQ(full.geometry().segments.size(), 1u);
    EXPECT_TRUE(full.geometry().truncated);
  }
}

// A limit hit in a form stays reported when the page later ends a path
// without painting it.
TEST(SnapGeometry, EndingAPathUnpaintedKeepsTheTruncation) {
  Drawn d;
  d.xobjects("/F " + named(d.form(repeat("q ", kMaxSavedMatrices + 1))));
  d.draw("/F Do 0 0 m 1 0 l S 0 0 m 5 5 l n");
  const Geometry g = d.geometry();
  EXPECT_EQ(g.segments, segs({{0, 0, 1, 0}}));
  EXPECT_TRUE(g.truncated);
}

}  // namespace
}  // namespace tavrel::measure::snap
