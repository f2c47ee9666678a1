/*
 * Exercises measurements from raw points to finished files: which shapes are accepted, what they
 * read, how they are written as annotations, and how they are listed again. The tests build small
 * documents in memory, and expected errors are compared by their display text. Some go on to write
 * the document and open it again, to show that a listing does not depend on objects still being in
 * memory. The last one also hands its file to qpdf and pdftoppm.
 */
#include "measure/measurement.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>

#include "cos/writer.h"
#include "measure/csv.h"
#include "measure/page.h"
#include "measure_fixture.h"
#include "peer_render.h"

namespace tavrel::measure {
namespace {

namespace fs = std::filesystem;
using namespace testing;

// At this scale 72 units read as 1 in, which makes the expected values easy to work out.
const Scale kInches = *Scale::make(1.0 / 72, "in", 2);
// Shared by every annotation these tests add; "nm-1" comes back as the id in the listing.
const annot::Meta kMeta{"nm-1", "D:20260105090300Z"};

// Turns a result into one string, "ok" or the message, so that a table can hold successes and
// failures alike.
std::string error_of(const MeasureResult<>& r) { return r ? std::string("ok") : r.error().display(); }
template <class T>
std::string error_of(const MeasureResult<T>& r) {
  return r ? std::string("ok") : r.error().display();
}

// Page, label and author keep their defaults; tests that need others set them afterwards.
NewMeasurement request(MeasureKind kind, std::vector<Point> points, const Scale& scale = kInches) {
  NewMeasurement m;
  m.kind = kind;
  m.points = std::move(points);
  m.scale = scale;
  return m;
}

// The rows sit on both sides of each rule: 1e9 is accepted as a coordinate and 1.000001e9 is not.
// A last vertex that repeats the first is allowed for a perimeter or an area, while any other
// adjacent repeat is refused. A ring without area passes here; add() is what refuses it.
TEST(MeasureGeometry, ShapesRefusedAndAccepted) {
  using K = MeasureKind;
  const std::string distinct = "adjacent measurement vertices must be distinct";
  const struct {
    K kind;
    std::vector<Point> points;
    std::string result;
  } cases[] = {
      {K::Distance, {{0, 0}}, "distance needs exactly two points"},
      {K::Distance, {{0, 0}, {1, 0}, {2, 0}}, "distance needs exactly two points"},
      {K::Distance, {{5, 5}, {5, 5}}, distinct},
      {K::Distance, {{0, 0}, {1e9, -1e9}}, "ok"},
      {K::Distance, {{0, 0}, {1.000001e9, 0}}, std::string(kGeometryMessage)},
      {K::Distance, {{0, 0}, {NAN, 0}}, std::string(kGeometryMessage)},
      {K::Perimeter, {{0, 0}}, "perimeter needs at least two points"},
      {K::Perimeter, {{0, 0}, {10, 0}, {10, 0}}, distinct},
      {K::Perimeter, {{0, 0}, {10, 0}, {0, 0}}, "ok"},
      {K::Area, {{0, 0}, {10, 0}}, "area needs at least three points"},
      {K::Area, {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}, "ok"},
      {K::Area, {{0, 0}, {10, 0}, {0, 0}}, "ok"},
      {K::Area, {{0, 0}, {10, 0}, {10, 0}, {0, 10}}, distinct},
      {K::Area, {{0, 0}, {10, 10}, {10, 0}, {0, 10}}, "area boundary must not intersect itself"},
      {K::Area, {{0, 0}, {10, 0}, {10, 10}, {5, -5}}, "area boundary must not intersect itself"},
      {K::Area, {{0, 0}, {10, 0}, {20, 0}, {5, 0}}, "ok"},  // collinear overlaps are not crossings
      {K::Area, {{0, 0}, {10, 0}, {10, 10}, {5, 0}, {0, 10}}, "area boundary must not intersect itself"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(error_of(validate_geometry(c.kind, c.points)), c.result) << kind_text(c.kind) << " " << c.points.size();

  std::vector<Point> many(2049, Point{0, 0});
  // x grows with i, so neighbours are distinct and the number of points is the one thing that can
  // be refused. 2049 points fail and 2048 pass.
  for (std::size_t i = 0; i < many.size(); ++i) many[i] = {static_cast<double>(i), static_cast<double>(i % 2)};
  EXPECT_EQ(error_of(validate_geometry(K::Perimeter, many)), kGeometryMessage);
  many.pop_back();
  EXPECT_EQ(error_of(validate_geometry(K::Perimeter, many)), "ok");
}

// The crossing test against every pair of edges, on rings where only far
// apart edges cross (the last two vertices of a circle swapped), random
// rings whose edges cross often or never, and rings of long edges.
TEST(MeasureGeometry, CrossingsAsEveryPairOfEdgesFindsThem) {
  // The plain quadratic answer that validate_geometry is held to.
  const auto pairwise = [](std::vector<Point> ring) {
    // A closing vertex that repeats the first is dropped.
    if (ring.size() >= 4 && ring.back() == ring.front()) ring.pop_back();
    const std::size_t n = ring.size();
    const auto minus = [](Point a, Point b) { return Point{a[0] - b[0], a[1] - b[1]}; };
    const auto cross = [](Point a, Point b) { return a[0] * b[1] - a[1] * b[0]; };
    for (std::size_t i = 0; i < n; ++i)
      for (std::size_t j = i + 2; j < n; ++j) {
        // The first and last edges share vertex 0, just as edges i and i + 1 share a vertex, so
        // their meeting is no crossing.
        if (i == 0 && j == n - 1) continue;
        const Point d1 = minus(ring[(i + 1) % n], ring[i]), d2 = minus(ring[(j + 1) % n], ring[j]);
        const double d = cross(d1, d2);
        // Parallel edges are passed over, so collinear overlaps do not count.
        if (std::fabs(d) < 1e-12) continue;
        const Point between = minus(ring[j], ring[i]);
        const double s = cross(between, d2) / d, t = cross(between, d1) / d;
        // The ends are included, so touching counts. In the ring (0, 0), (10, 0), (10, 10), (5,
        // 0), (0, 10), the edge down to (5, 0) meets the first edge at s = 0.5, t = 1.
        if (s >= 0 && s <= 1 && t >= 0 && t <= 1) return true;
      }
    return false;
  };
  std::vector<std::vector<Point>> rings;
  // From the smallest ring that can cross itself to the largest number of vertices accepted.
  for (const std::size_t n : {4u, 5u, 64u, 2048u}) {
    std::vector<Point> circle(n);
    for (std::size_t i = 0; i < n; ++i) {
      const double a = 2 * 3.141592653589793 * static_cast<double>(i) / static_cast<double>(n);
      circle[i] = {std::round(500 + 400 * std::cos(a)), std::round(500 + 400 * std::sin(a))};
    }
    rings.push_back(circle);
    // For four points the swap turns a diamond into a bow tie: the edge from (500, 900) to (500,
    // 100) then meets the one from (100, 500) to (900, 500).
    std::swap(circle[n - 1], circle[n - 2]);
    rings.push_back(circle);
  }
  std::uint32_t seed = 7;
  // A fixed seed gives the same rings on every run. The unsigned arithmetic wraps by definition,
  // and the shift keeps the upper 16 bits.
  const auto next = [&] { return (seed = seed * 1664525u + 1013904223u) >> 16; };
  for (int r = 0; r < 300; ++r) {
    // From 3 to 14 vertices.
    std::vector<Point> ring(3 + next() % 12);
    // Small grids give shared points and collinear edges; wide ones long edges.
    const std::uint32_t span = r % 3 == 0 ? 4 : r % 3 == 1 ? 1000 : 100000;
    for (Point& p : ring) p = {static_cast<double>(next() % span), static_cast<double>(next() % span)};
    rings.push_back(ring);
  }
  int crossing = 0;
  for (const auto& ring : rings) {
    const auto result = validate_geometry(MeasureKind::Area, ring);
    // Told apart by message, because a ring can also be refused for other reasons, which say
    // nothing about crossings.
    const bool refused = !result && result.error().display() == "area boundary must not intersect itself";
    if (!result && !refused) continue;  // repeated vertices
    EXPECT_EQ(refused, pairwise(ring)) << ring.size() << " vertices";
    crossing += refused;
  }
  // Guards the comparison itself: if hardly any ring crossed, agreement would prove little.
  EXPECT_GT(crossing, 50);
}

TEST(MeasureReading, Values) {
  // A square of 72 by 72 units, so 1 in by 1 in at kInches.
  const std::vector<Point> square{{300, 100}, {372, 100}, {372, 172}, {300, 172}};
  const auto area = reading(MeasureKind::Area, square, kInches);
  ASSERT_TRUE(area);
  EXPECT_EQ(area->value, 1);
  EXPECT_EQ(area->label, "1.00 in^2");
  EXPECT_EQ(area->unit, "in^2");
  // The length runs along the points as given, three sides of 1 in; the closing side is not
  // counted.
  EXPECT_EQ(area->length, 3);
  const std::vector<Point> closed{{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}};
  const Scale one = *Scale::make(1, "m", 1);
  // The closing vertex makes no difference to the area: both forms of the ring give 100.
  EXPECT_EQ(reading(MeasureKind::Area, closed, one)->area, 100);
  EXPECT_EQ(reading(MeasureKind::Area, std::vector<Point>(closed.begin(), closed.end() - 1), one)->area, 100);
  // Three points on a line enclose nothing, and reading() reports that as zero rather than as an
  // error.
  EXPECT_EQ(reading(MeasureKind::Area, std::vector<Point>{{0, 0}, {5, 0}, {10, 0}}, one)->label, "0.0 m^2");

  const auto down = reading(MeasureKind::Distance, std::vector<Point>{{0, 0}, {0, -10}}, one);
  // Angles are in degrees with y pointing up, so straight down is -90; straight left, below, is
  // 180 and not -180.
  EXPECT_EQ(down->angle, -90);
  EXPECT_EQ(down->delta_y, -10);
  EXPECT_EQ(down->label, "10.0 m");
  EXPECT_EQ(reading(MeasureKind::Distance, std::vector<Point>{{0, 0}, {-10, 0}}, one)->angle, 180);

  // Distinct factors along x and y, and the distance factor.
  Scale stretched = one;
  stretched.y = 2;
  stretched.distance_factor = 10;
  // The steps are 3 along x and 2 × 2 = 4 along y, so the length is (3 + 4) × 10 = 70. The deltas
  // stay at 3 and 4, without the distance factor.
  const auto r = reading(MeasureKind::Perimeter, std::vector<Point>{{0, 0}, {3, 0}, {3, 2}}, stretched);
  EXPECT_EQ(r->length, 70);
  EXPECT_EQ(r->delta_x, 3);
  EXPECT_EQ(r->delta_y, 4);

  // Half-drawn shapes read zeros; 12.5 at two decimals; a tie to even.
  EXPECT_EQ(reading(MeasureKind::Distance, std::vector<Point>{{1, 1}}, one)->value, 0);
  // Even with no points at all the label has its unit and decimals.
  EXPECT_EQ(reading(MeasureKind::Area, std::vector<Point>{}, one)->label, "0.0 m^2");
  Scale ft = *Scale::make(1, "ft", 2);
  EXPECT_EQ(reading(MeasureKind::Distance, std::vector<Point>{{0, 0}, {12.5, 0}}, ft)->label, "12.50 ft");
  ft.precision = 1;
  // 0.25 is exact in binary, so it really lies halfway between 0.2 and 0.3.
  EXPECT_EQ(reading(MeasureKind::Distance, std::vector<Point>{{0, 0}, {0.25, 0}}, ft)->label, "0.2 ft");

  // The bounds of points and factors keep the largest reading finite.
  Scale huge = *Scale::make(1e12, "km", 2);
  huge.area_factor = huge.distance_factor = 1e12;
  std::vector<Point> wide(2048);
  // After the first edge the points leap between two opposite corners of the allowed range, about
  // 2.83e9 units a time. Times both factors of 1e12 that is about 2.83e33 for an edge, and 2048
  // points stay far below the largest double.
  for (std::size_t i = 0; i < wide.size(); ++i) wide[i] = {i % 2 ? 1e9 : -1e9, i < 2 || i % 2 ? -1e9 : 1e9};
  EXPECT_EQ(error_of(reading(MeasureKind::Area, wide, huge)), "ok");
  EXPECT_EQ(error_of(reading(MeasureKind::Perimeter, wide, huge)), "ok");
  Scale broken = one;
  // The fields of a scale can be changed after make() has checked them, so reading() has to check
  // them again.
  broken.unit = "";
  EXPECT_EQ(error_of(reading(MeasureKind::Distance, std::vector<Point>{{0, 0}, {1, 0}}, broken)),
            "unit labels must be 1 to 24 printable characters");
}

// Each test gets a fresh document of one page.
class MeasureAdd : public ::testing::Test {
 protected:
  Pages doc{1};

  MeasureResult<std::size_t> add_one(const NewMeasurement& m) { return add(doc.doc, m, kMeta); }
  // Follows the reference at this place in the page's Annots and returns a copy of the dictionary.
  // The entry must exist and be indirect, since nothing is checked on the way.
  Dict annotation(std::size_t index) const {
    return *doc.doc.get(*doc.page(0).get("Annots")->as_array()->at(index).as_ref())->dict_of();
  }
};

TEST_F(MeasureAdd, WritesTheMeasurementEntries) {
  NewMeasurement m = request(MeasureKind::Distance, {{100, 700}, {172, 700}});
  m.label = "wall";
  m.author = "Ann";
  const auto index = add_one(m);
  ASSERT_TRUE(index) << index.error().display();
  EXPECT_EQ(*index, 0u);
  const Dict d = annotation(0);
  EXPECT_EQ(d.name("Subtype"), "Line");
  EXPECT_EQ(d.name("IT"), "LineDimension");
  // Compared as written PDF, so the type counts as well as the text: the parentheses show a
  // string, not a name.
  EXPECT_EQ(cos::writer::to_pdf(*d.get("Subj")), "(distance)");
  EXPECT_EQ(cos::writer::to_pdf(*d.get("Contents")), "(1.00 in)");
  // The measured value and the user's label are separate entries; Contents repeats the value, not
  // the label.
  EXPECT_EQ(cos::writer::to_pdf(*d.get("LVMeasureValue")), "(1.00 in)");
  EXPECT_EQ(cos::writer::to_pdf(*d.get("LVMeasureLabel")), "(wall)");
  EXPECT_EQ(cos::writer::to_pdf(*d.get("LE")), "[/OpenArrow /OpenArrow]");
  EXPECT_EQ(*d.get("Cap"), Object(true));
  EXPECT_EQ(d.name("CP"), "Top");
  // Reading the stored dictionary must give back an equal scale, not just a similar one.
  EXPECT_EQ(Scale::read(doc.doc, *d.get("Measure")), kInches);
  EXPECT_TRUE(d.contains("AP"));

  // The caption's room: at least 40 wide, centred, and 16 taller.
  const auto rect = annot::pair_points(d, "Rect");
  ASSERT_TRUE(rect);
  const double x0 = (*rect)[0][0], y0 = (*rect)[0][1], x1 = (*rect)[1][0], y1 = (*rect)[1][1];
  // The line itself is 72 wide, so here the minimum of 40 plays no part; the shorter line below is
  // the one that tests it.
  EXPECT_GE(x1 - x0, 72);
  EXPECT_GE(y1, 700 + 16);
  EXPECT_LE(y0, 700);

  const auto shorter = add_one(request(MeasureKind::Distance, {{300, 300}, {302, 300}}, *Scale::make(1, "m", 0)));
  ASSERT_TRUE(shorter) << shorter.error().display();
  const auto small = annot::pair_points(annotation(1), "Rect");
  EXPECT_GE((*small)[1][0] - (*small)[0][0], 40);
  // 301 is the middle of the line from 300 to 302; the tolerance leaves room for parts that do not
  // lie evenly about it.
  EXPECT_NEAR(((*small)[1][0] + (*small)[0][0]) / 2, 301, 6);
  const Dict listed = annotation(1);
  // With no decimals the value has no decimal point either.
  EXPECT_EQ(cos::writer::to_pdf(*listed.get("LVMeasureValue")), "(2 m)");

  // The same measurements seen through list(), which must give back the label, author, id and
  // exact points that were added.
  const Listing listing = list(doc.doc);
  ASSERT_EQ(listing.measurements.size(), 2u);
  const Measurement& first = listing.measurements[0];
  EXPECT_EQ(first.label, "wall");
  EXPECT_EQ(first.author, "Ann");
  EXPECT_EQ(first.id, "nm-1");
  EXPECT_EQ(first.points, (std::vector<Point>{{100, 700}, {172, 700}}));
  EXPECT_EQ(first.reading.label, "1.00 in");
}

TEST_F(MeasureAdd, RefusalsLeaveThePageAsItWas) {
  // Taken before any attempt. Comparing the page's dictionary after each refusal shows that no
  // Annots entry was begun.
  const Dict page = doc.page(0);
  NewMeasurement m = request(MeasureKind::Distance, {{0, 0}, {10, 0}});
  struct Case {
    NewMeasurement request;
    std::string error;
  };
  std::vector<Case> cases;
  cases.push_back({request(MeasureKind::Distance, {{0, 0}}), "distance needs exactly two points"});
  // This ring passes validate_geometry, so the refusal has to come from the check on the reading.
  cases.push_back(
      {request(MeasureKind::Area, {{0, 0}, {10, 0}, {0, 0}}), "measurement must have a positive length or area"});
  cases.push_back(
      {request(MeasureKind::Area, {{0, 0}, {5, 0}, {10, 0}}), "measurement must have a positive length or area"});
  Scale bad = kInches;
  // A tab is a control character, which a ratio may not hold.
  bad.ratio = "a\tb";
  cases.push_back({request(MeasureKind::Distance, {{0, 0}, {10, 0}}, bad), "invalid scale ratio"});
  m.label = std::string(513, 'l');
  cases.push_back({m, "measurement label and author must be at most 512 bytes"});
  // Cleared before the next case, so that each request breaks one rule.
  m.label.clear();
  m.author = std::string(513, 'a');
  cases.push_back({m, "measurement label and author must be at most 512 bytes"});
  m.author.clear();
  // The document has one page, numbered 0.
  m.page = 4;
  cases.push_back({m, "page 4 does not exist"});
  for (const auto& c : cases) {
    EXPECT_EQ(error_of(add_one(c.request)), c.error);
    EXPECT_EQ(doc.page(0), page) << c.error;
  }
  m.page = 0;
  // 512 bytes in both fields is the largest request accepted, which shows that the 513 above was
  // refused for its length.
  m.label = std::string(512, 'l');
  m.author = std::string(512, 'a');
  EXPECT_EQ(error_of(add_one(m)), "ok");
}

TEST(MeasureList, UnsupportedAndSkipped) {
  Pages doc(2);
  // The scale that the rows share, one inch to a unit on every axis, so that lengths read as the
  // plain distances.
  const std::string measure = "/Measure << /X [<< /U (in) /C 1 >>] /D [<< /U (in) /C 1 >>] /A [<< /U (in2) /C 1 >>] >>";
  Array entries;
  // Row 0 is sound, rows 1 to 7 each fail for a different reason, and row 8 is flat but readable.
  // Rows 9 and 10 are not measurements and must appear in neither list. The place in this table is
  // the index expected below.
  for (const std::string& text : std::vector<std::string>{
           "<< /Subtype /Line /IT /LineDimension /L [0 0 10 0] " + measure + " /T (Bo) /NM (x) >>",
           "<< /Subtype /Line /IT /LineDimension /L [0 0 10 0] >>",
           "<< /Subtype /PolyLine /IT /PolyLineDimension /Vertices [0 0 10 0 5] " + measure + " >>",
           "<< /IT /PolygonDimension /Vertices [0 0 10 0 5 5] /Measure << /X [<< /U (in) /C 1 /F /F >>] >> >>",
           "<< /IT /PolygonDimension " + measure + " >>",
           "<< /IT /PolygonDimension /Vertices 5 " + measure + " >>",
           "<< /IT /PolygonDimension /Vertices [0 0 10 (0) 5 5] " + measure + " >>",
           "<< /IT /PolygonDimension /Vertices [0 0 10 10 10 0 0 10] " + measure + " >>",
           "<< /IT /PolygonDimension /Vertices [0 0 5 0 10 0] " + measure + " >>",
           "<< /Subtype /Line /IT /LineArrow /L [0 0 10 0] " + measure + " >>",
           "<< /Subtype /Square >>",
       })
    entries.push_back(Object(doc.add(text)));
  entries.push_back(pdf("<< /IT /LineDimension /L [0 0 20 0] " + measure + " >>"));  // inline: listed too
  // Not a dictionary at all, so it is skipped without a report.
  entries.push_back(pdf("12"));
  doc.list(0, entries);
  // An Annots entry that is no array yields nothing for its page and must not spoil the listing of
  // the other.
  edit_page(doc, 1, "Annots", pdf("<< >>"));

  const Listing listing = list(doc.doc);
  EXPECT_FALSE(listing.truncated);
  ASSERT_EQ(listing.measurements.size(), 3u);
  EXPECT_EQ(listing.measurements[0].author, "Bo");
  EXPECT_EQ(listing.measurements[0].id, "x");
  EXPECT_EQ(listing.measurements[0].reading.value, 10);
  EXPECT_EQ(listing.measurements[1].index, 8u);
  EXPECT_EQ(listing.measurements[1].reading.value, 0);  // a collinear area read from a file
  // The index is the place in the Annots array, with skipped and unsupported entries counted.
  EXPECT_EQ(listing.measurements[2].index, 11u);
  EXPECT_EQ(listing.measurements[2].reading.value, 20);
  // Page, index and reason, in the order of the array. Row 2 has five numbers, which cannot be
  // paired into points.
  const std::vector<Unsupported> expected{
      {0, 1, "measurement has no scale"},
      {0, 2, "invalid measurement vertex count"},
      {0, 3, "fractional measurement formats are not supported yet"},
      {0, 4, "measurement has no vertices"},
      {0, 5, "invalid measurement vertices"},
      {0, 6, "invalid vertex"},
      {0, 7, "area boundary must not intersect itself"},
  };
  EXPECT_EQ(listing.unsupported, expected);

  // Read from its file, the listing is the same and keeps none of the
  // annotations it read.
  const auto bytes = cos::writer::write_full(doc.doc, {});
  ASSERT_TRUE(bytes);
  // Opened from bytes, so nothing is in memory until the listing asks for it.
  const auto opened = cos::Document::open(std::make_shared<const cos::Buffer>(std::move(*bytes)));
  ASSERT_TRUE(opened);
  const Listing from_file = list(*opened);
  EXPECT_EQ(from_file.measurements, listing.measurements);
  EXPECT_EQ(from_file.unsupported, listing.unsupported);
  std::size_t read = 0;
  for (const std::uint32_t num : opened->object_numbers()) {
    const auto stored = opened->stored_entries(num, [](std::string_view key) { return key == "IT"; });
    if (!stored || !stored->as_dict()->contains("IT")) continue;
    ++read;
    EXPECT_FALSE(opened->held(num)) << num;
  }
  // Rows 0 to 9 have an IT entry. The square has none, and the inline measurement has no object
  // number of its own. The count also proves that the loop above checked something.
  EXPECT_EQ(read, 10u);

  Pages big(1);
  std::string many = "<< /IT /PolygonDimension /Vertices [";
  // 4098 numbers make 2049 points, one more than allowed. All of them are equal, so the reason
  // also shows that the count is checked before the points.
  for (int i = 0; i < 4098; ++i) many += "0 ";
  big.list(0, Array{Object(big.add(many + "] " + measure + " >>"))});
  ASSERT_EQ(list(big.doc).unsupported.size(), 1u);
  EXPECT_EQ(list(big.doc).unsupported[0].reason, "invalid measurement vertex count");
}

// Vertex lists that several measurements name are read once a listing, and
// each measurement still gets what its own kind makes of them: a ring that
// crosses itself is a perimeter but no area, a list that is no list fails
// every measurement that names it.
TEST(MeasureList, SharedVertexListsServeEachKind) {
  Pages doc(1);
  const std::string measure = "/Measure << /X [<< /U (in) /C 1 >>] /D [<< /U (in) /C 1 >>] /A [<< /U (in2) /C 1 >>] >>";
  const std::string crossing = std::to_string(doc.add("[0 0 10 10 10 0 0 10]").num) + " 0 R";
  const std::string square = std::to_string(doc.add("[0 0 10 0 10 10 0 10]").num) + " 0 R";
  const std::string line = std::to_string(doc.add("[0 0 0 30]").num) + " 0 R";
  const std::string broken = std::to_string(doc.add("(no list)").num) + " 0 R";
  // Kinds 0, 2, 3 and 4 can be read; 1, 5 and 6 cannot. The crossing, square and broken lists are
  // each named by two different kinds.
  const std::string kinds[] = {
      "/IT /PolyLineDimension /Vertices " + crossing,
      "/IT /PolygonDimension /Vertices " + crossing,
      "/IT /PolygonDimension /Vertices " + square,
      "/IT /PolyLineDimension /Vertices " + square,
      "/IT /LineDimension /L " + line,
      "/IT /PolygonDimension /Vertices " + broken,
      "/IT /LineDimension /L " + broken,
  };
  Array entries;
  // Three rounds, so every list is met again after both good and bad uses of it.
  for (int round = 0; round < 3; ++round)
    for (std::size_t k = 0; k < std::size(kinds); ++k)
      entries.push_back(Object(doc.add("<< " + kinds[k] + " " + measure + " /NM (m" + std::to_string(round) + "-" +
                                       std::to_string(k) + ") >>")));
  doc.list(0, entries);
  const Listing listing = list(doc.doc);
  // Four readable kinds in three rounds make 12, and three unreadable ones make 9.
  ASSERT_EQ(listing.measurements.size(), 12u);
  ASSERT_EQ(listing.unsupported.size(), 9u);
  // In order: the crossing ring as an open line (two diagonals and one side of 10), the square's
  // area, three sides of the square, and the single line.
  const double values[] = {2 * std::sqrt(200.0) + 10, 100, 30, 30};
  for (std::size_t i = 0; i < listing.measurements.size(); ++i) {
    const Measurement& m = listing.measurements[i];
    // Maps the place among the readable ones back to the kind: 0, 1, 2, 3 become 0, 2, 3, 4. For i
    // = 5 that is round 1 and kind 2, so index 7 + 2 = 9.
    const std::size_t k = i % 4 == 0 ? 0 : i % 4 + 1;
    EXPECT_EQ(m.index, i / 4 * std::size(kinds) + k);
    EXPECT_EQ(m.id, "m" + std::to_string(i / 4) + "-" + std::to_string(k));
    EXPECT_NEAR(m.reading.value, values[i % 4], 1e-9) << m.id;
    EXPECT_EQ(m.points.size(), k == 4 ? 2u : 4u) << m.id;
  }
  for (std::size_t i = 0; i < listing.unsupported.size(); ++i) {
    // The kinds that fail, in the order they come in each round.
    const std::size_t k = std::array<std::size_t, 3>{1, 5, 6}[i % 3];
    EXPECT_EQ(listing.unsupported[i].index, i / 3 * std::size(kinds) + k);
    EXPECT_EQ(listing.unsupported[i].reason,
              k == 1 ? "area boundary must not intersect itself" : "invalid measurement vertices");
  }
}

TEST(MeasureList, StopsAfter100000Annotations) {
  Pages doc(2);
  const ObjRef measurement = doc.add(
      "<< /IT /LineDimension /L [0 0 10 0] /Measure << /X [<< /U (in) /C 1 >>] /D [<< /U (in) /C 1 >>] "
      "/A [<< /U (in2) /C 1 >>] >> >>");
  // One object referenced 99,999 times fills the array cheaply, and the measurement then stands as
  // the 100,000th entry, the last one looked at.
  Array first(99'999, Object(doc.add("<< /Subtype /Square >>")));
  first.push_back(Object(measurement));
  doc.list(0, first);
  doc.list(1, Array{Object(measurement), Object(measurement)});
  const Listing listing = list(doc.doc);
  // The two entries on the second page are past the limit, so they are missing from the list and
  // the flag says so.
  EXPECT_TRUE(listing.truncated);
  ASSERT_EQ(listing.measurements.size(), 1u);
  EXPECT_EQ(listing.measurements[0].index, 99'999u);

  doc.list(1, Array{});
  // Exactly 100,000 entries are a complete listing; the flag needs one more.
  EXPECT_FALSE(list(doc.doc).truncated);
}

TEST(MeasureAnnot, FindsOnlyIndirectDictionaries) {
  Pages doc(2);
  const ObjRef square = doc.add("<< /Subtype /Square >>");
  // One entry of each sort: a reference to a dictionary, a dictionary written in place, and a
  // reference to something else.
  doc.list(0, Array{Object(square), pdf("<< /Subtype /Square >>"), Object(doc.add("[1 2]"))});
  const auto found = annot(doc.doc, 0, 0);
  ASSERT_TRUE(found);
  // The reference comes back with the dictionary, so a caller can update the object it came from.
  EXPECT_EQ(found->first, square);
  EXPECT_EQ(found->second.name("Subtype"), "Square");
  EXPECT_EQ(error_of(annot(doc.doc, 0, 1)), "inline measurement annotations cannot be edited yet");
  EXPECT_EQ(error_of(annot(doc.doc, 0, 2)), "invalid annotation dictionary");
  // One past the last of three entries.
  EXPECT_EQ(error_of(annot(doc.doc, 0, 3)), "measurement annotation does not exist");
  EXPECT_EQ(error_of(annot(doc.doc, 1, 0)), "page has no annotations");
  // Pages count from 0, so 2 is one past the end of this document.
  EXPECT_EQ(error_of(annot(doc.doc, 2, 0)), "measurement page does not exist");
}

// A Letter page with the viewport "Site" over its lower half at 0.5 m per
// unit: a distance in the upper half at the page's default scale, and a
// perimeter and an area in the viewport. The file and its CSV stay in the
// working folder as measurements.pdf and measurements.csv for a look.
TEST(MeasureFile, OtherProgramsReadTheMeasurements) {
  Pages doc(1);
  ASSERT_TRUE(set_scale(doc.doc, 0, {0, 0, 612, 396}, "Site", *Scale::make(0.5, "m", 2)));
  struct Drawn {
    MeasureKind kind;
    std::vector<Point> points;
    std::string label, author;
    std::string value;
  } drawn[] = {
      {MeasureKind::Distance, {{100, 700}, {172, 700}}, "", "", "1.00 in"},
      {MeasureKind::Perimeter, {{100, 100}, {172, 100}, {172, 172}}, "", "", "72.00 m"},
      {MeasureKind::Area, {{300, 100}, {372, 100}, {372, 172}, {300, 172}}, "=SUM(A1)", "Ann \"A\", PE", "1296.00 m^2"},
  };
  for (const Drawn& d : drawn) {
    // The scale is looked up at the first point. (100, 700) lies above the viewport's top at 396
    // and gets the default of 1/72 in; the other two start inside it. There the perimeter is 144 ×
    // 0.5 = 72 m and the area 5184 × 0.25 = 1296 m^2.
    NewMeasurement m = request(d.kind, d.points, *scale_at(doc.doc, 0, d.points.front()));
    m.label = d.label;
    m.author = d.author;
    ASSERT_TRUE(add(doc.doc, m, kMeta));
  }
  const auto bytes = cos::writer::write_full(doc.doc, {});
  ASSERT_TRUE(bytes);
  const fs::path pdf_file = fs::absolute("measurements.pdf");
  const fs::path csv_file = fs::absolute("measurements.csv");
  const Listing listing = list(doc.doc);
  ASSERT_EQ(listing.measurements.size(), 3u);
  const std::string text = csv(listing.measurements);
  {
    // The block around these streams closes both files, so the bytes are on disk before other
    // programs open them.
    std::ofstream out(pdf_file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
    std::ofstream csv_out(csv_file, std::ios::binary | std::ios::trunc);
    csv_out << text;
  }
  // The label that looks like a formula is guarded with an apostrophe here, while the annotation
  // keeps it as typed.
  EXPECT_EQ(text,
            "Page,Index,Type,Value,Unit,Label,Author,Scale\r\n"
            "1,1,distance,1,\"in\",\"\",\"\",\"1 pt = 0.013888888888888888 in\"\r\n"
            "1,2,perimeter,72,\"m\",\"\",\"\",\"1 pt = 0.5 m\"\r\n"
            "1,3,area,1296,\"m^2\",\"'=SUM(A1)\",\"Ann \"\"A\"\", PE\",\"1 pt = 0.5 m\"\r\n");

  // Read back from the written file.
  const auto written = cos::Document::open(std::make_shared<const cos::Buffer>(*bytes));
  ASSERT_TRUE(written);
  const Listing reread = list(*written);
  ASSERT_EQ(reread.measurements.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    const auto found = annot(*written, 0, i);
    // Stops the test before found is dereferenced.
    ASSERT_TRUE(found);
    const Dict& d = found->second;
    EXPECT_EQ(d.name("IT"), kind_intent(drawn[i].kind));
    EXPECT_EQ(written->resolve(*d.get("Measure"))->dict_of()->name("Subtype"), "RL");
    // The stored text and the freshly computed label must agree, so a viewer that shows the text
    // and a program that measures again give the same value.
    EXPECT_EQ(measure::text(d, "LVMeasureValue"), drawn[i].value);
    EXPECT_EQ(reread.measurements[i].reading.label, drawn[i].value);
  }

  using annot::peers::run;
  const auto check = run({"/usr/bin/qpdf", "--check", pdf_file.string()});
  // exit is empty when there is no exit status to look at, so it is checked before its code is
  // read.
  ASSERT_TRUE(check.exit);
  // qpdf ends with 0 when its check finds neither errors nor warnings.
  EXPECT_EQ(check.exit->code, 0) << check.out << check.err;
  const fs::path stem = fs::absolute("measurements-poppler");
  // At 72 dots per inch one unit is one pixel, which keeps the picture small. With -singlefile the
  // output is the stem plus ".ppm", without a page number.
  const auto poppler = run({"/usr/bin/pdftoppm", "-r", "72", "-singlefile", pdf_file.string(), stem.string()});
  ASSERT_TRUE(poppler.exit);
  EXPECT_EQ(poppler.exit->code, 0);
  // pdftoppm can report a damaged file on its error output and still end with 0, so silence is
  // required too.
  EXPECT_EQ(poppler.err, "");
  // The picture is removed; the PDF and the CSV stay.
  fs::remove(stem.string() + ".ppm");
}

}  // namespace
}  // namespace tavrel::measure
