// Measuring on the page through the document area: clicks, keys, the
// double click, snapping and its reach, Shift, the page a measurement
// belongs to, what is drawn, and the messages of scales and snapping.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "engine/measures.h"
#include "measure_canvas.h"

namespace tavrel::desktop::measure_ui {
namespace {

using testing::MeasureCanvas;
using testing::TestPage;

// The tests arm a tool, click at user-space points and then look in two places: m().points holds
// the measurement in progress, and queued_edits holds finished ones until applied() writes them
// into the document. Drawing is checked by counting shapes of exactly these two colours, alpha
// included, so both must match what the tool paints.
constexpr ui::Color32 kMeasureBlue{0, 120, 214, 255};
constexpr ui::Color32 kSnapGreen{46, 158, 92, 255};

// Looks at the shapes of the latest frame only, so a hover or click has to come first.
std::size_t painted(const ui::Harness& h, ui::Color32 color) {
  return static_cast<std::size_t>(
      std::ranges::count_if(h.shapes(), [&](const ui::PaintedShape& s) { return s.color == color; }));
}

TEST(MeasurePage, TwoPointToolsEndAtTheSecondClick) {
  MeasureCanvas c;
  c.arm(Tool::Distance);
  // The clock is not moved on, so the next press at this spot is the second of a double click.
  c.click(c.at(0, 50, 100), {}, false);
  c.click(c.at(0, 50, 100));  // the double click's second press
  EXPECT_EQ(c.m().points.size(), 1u) << "no duplicate point";
  EXPECT_TRUE(c.view().queued_edits.empty());
  // 122 − 50 is 72 points, which reads as 1.00 in without a scale. The finished measurement leaves
  // points at once and waits as a queued edit.
  c.click(c.at(0, 122, 100));
  EXPECT_TRUE(c.m().points.empty());
  const measure::Listing listing = c.applied();
  ASSERT_EQ(listing.measurements.size(), 1u);
  EXPECT_EQ(listing.measurements[0].reading.label, "1.00 in");
  EXPECT_EQ(listing.measurements[0].author, "Ada");
}

TEST(MeasurePage, AnAreaClosesOnItsFirstPoint) {
  MeasureCanvas c;
  c.arm(Tool::Area);
  for (const auto& [x, y] : {std::pair{20.0, 20.0}, {120.0, 20.0}, {120.0, 120.0}}) c.click(c.at(0, x, y));
  EXPECT_EQ(c.m().points.size(), 3u);
  // Lands 5 screen points from the first corner, since hypot(4, 3) is 5: near enough to close the
  // area instead of adding a corner.
  c.click(c.at(0, 20, 20) + ui::Vec2{4, 3});
  EXPECT_TRUE(c.m().points.empty());
  const measure::Listing listing = c.applied();
  ASSERT_EQ(listing.measurements.size(), 1u);
  EXPECT_EQ(listing.measurements[0].points.size(), 3u) << "no fourth point";
  EXPECT_EQ(listing.measurements[0].reading.kind, measure::MeasureKind::Area);
}

TEST(MeasurePage, KeysEndShortenAndDropAPerimeter) {
  MeasureCanvas c;
  c.arm(Tool::Perimeter);
  for (const double x : {20.0, 60.0, 100.0}) c.click(c.at(0, x, 50));
  // Takes back only the last point; Enter then ends the perimeter with the two that remain.
  c.key(ui::Key::Backspace);
  EXPECT_EQ(c.m().points.size(), 2u);
  c.key(ui::Key::Enter);
  EXPECT_TRUE(c.m().points.empty());
  EXPECT_EQ(c.view().queued_edits.size(), 1u);
  for (const double x : {20.0, 60.0}) c.click(c.at(0, x, 80));
  c.key(ui::Key::Escape);
  EXPECT_TRUE(c.m().points.empty());
  EXPECT_FALSE(c.m().page);
  // With nothing in progress Enter must queue nothing, so the count stays at 1.
  c.key(ui::Key::Enter);
  EXPECT_EQ(c.view().queued_edits.size(), 1u) << "Escape dropped the second";
  // A double click ends it too.
  for (const double x : {20.0, 60.0}) c.click(c.at(0, x, 120));
  // The first press adds the third point and the second, at the same place, ends the perimeter.
  // The measurement therefore has three points, not four.
  c.click(c.at(0, 100, 120), {}, false);
  c.click(c.at(0, 100, 120));
  EXPECT_EQ(c.view().queued_edits.size(), 2u);
  const measure::Listing listing = c.applied();
  ASSERT_EQ(listing.measurements.size(), 2u);
  // Edits are applied in the order they were queued: first the one ended by Enter, then the one
  // ended by the double click.
  EXPECT_EQ(listing.measurements[0].points.size(), 2u);
  EXPECT_EQ(listing.measurements[1].points.size(), 3u);
}

TEST(MeasurePage, ShiftKeepsTheDistanceOnA45DegreeRay) {
  MeasureCanvas c;
  c.arm(Tool::Distance);
  c.click(c.at(0, 50, 100));
  // 80 across and 6 up is about 4 degrees, so the nearest ray is the horizontal one. The point is
  // turned onto it at its full length of about 80.22, not projected, which would give 80.
  c.click(c.at(0, 130, 106), {.shift = true});
  const measure::Listing listing = c.applied();
  ASSERT_EQ(listing.measurements.size(), 1u);
  const auto& p = listing.measurements[0].points;
  ASSERT_EQ(p.size(), 2u);
  EXPECT_NEAR(p[1][1], p[0][1], 1e-6) << "horizontal";
  EXPECT_NEAR(p[1][0] - p[0][0], std::hypot(80.0, 6.0), 0.01) << "the same length";
}

TEST(MeasurePage, AClickOnAnotherPageStartsThere) {
  MeasureCanvas c({TestPage{}, TestPage{}, TestPage{}});
  c.arm(Tool::Perimeter);
  c.click(c.at(1, 20, 20));
  c.click(c.at(1, 60, 20));
  // A measurement stays on one page: the click on page index 2 becomes the first point there, and
  // the two points on the other page are no longer held.
  c.click(c.at(2, 20, 100));
  EXPECT_EQ(c.m().page, 2u);
  EXPECT_EQ(c.m().points.size(), 1u);
}

TEST(MeasurePage, DrawsOnlyAMeasurementInProgress) {
  // A line to snap to, from (50, 100) to (250, 100).
  MeasureCanvas c({TestPage{300, 200, "50 100 m 250 100 l S"}});
  c.arm(Tool::Distance);
  // Within snapping distance of the line, but no first point has been set, so nothing may be
  // drawn.
  c.hover(c.at(0, 52, 101));
  EXPECT_EQ(painted(c.h, kSnapGreen), 0u) << "not even the ring";
  EXPECT_EQ(painted(c.h, kMeasureBlue), 0u);
  c.click(c.at(0, 52, 101));
  ASSERT_EQ(c.m().points.size(), 1u);
  // The line itself is nearer, 1 point away at (52, 100), but the end point about 2.2 away takes
  // precedence.
  EXPECT_NEAR(c.m().points[0][0], 50, 1e-9) << "snapped to the end point";
  EXPECT_NEAR(c.m().points[0][1], 100, 1e-9);
  // The middle of the line is (150, 100), about 3.2 points from here. Snapped, the distance is 100
  // / 72 = 1.39 in; the raw pointer position would read 1.40.
  c.hover(c.at(0, 151, 103));
  EXPECT_GT(painted(c.h, kSnapGreen), 0u);
  EXPECT_TRUE(std::ranges::any_of(c.h.shapes(), [](const ui::PaintedShape& s) { return s.text == "Midpoint"; }));
  EXPECT_TRUE(std::ranges::any_of(c.h.shapes(), [](const ui::PaintedShape& s) { return s.text == "1.39 in"; }));
  ASSERT_TRUE(c.m().reading);
  EXPECT_NEAR(c.m().reading->value, 100.0 / 72, 1e-9) << "the live reading goes to the snapped point";
}

TEST(MeasurePage, TheSnapReachIsSixScreenPointsAtEveryZoom) {
  for (const float zoom : {0.5f, 1.0f, 4.0f}) {
    SCOPED_TRACE(zoom);
    MeasureCanvas c({TestPage{300, 200, "20 180 m 250 180 l S"}}, zoom);
    c.arm(Tool::Perimeter);
    // The offsets added to this are screen points, with y running down. The same offset therefore
    // covers twice the page distance at zoom 0.5 and a quarter of it at zoom 4.
    const ui::Vec2 end = c.at(0, 20, 180);
    c.click(end + ui::Vec2{0, 5.5f});
    // Well clear of the line, so it is an ordinary second point between the two under test.
    c.click(end + ui::Vec2{0, 40});
    // 60 × zoom moves 60 user-space points along the line at every zoom, away from its end, and
    // 6.5 screen points below it is just past the reach of six.
    c.click(end + ui::Vec2{0, 6.5f} + ui::Vec2{60, 0} * zoom);
    ASSERT_EQ(c.m().points.size(), 3u);
    EXPECT_EQ(c.m().points[0], (measure::Point{20, 180})) << "within reach";
    EXPECT_NE(c.m().points[2][1], 180) << "out of reach (the line's middle is farther away)";
    // The point stays where it was clicked, below the line: about y 178.4 at zoom 4 and 167 at
    // zoom 0.5.
    EXPECT_LT(c.m().points[2][1], 180);
  }
}

TEST(MeasurePage, CalibrationIsTheDisplayedDistanceAtEveryZoom) {
  for (const float zoom : {0.5f, 1.0f, 4.0f}) {
    SCOPED_TRACE(zoom);
    MeasureCanvas c({TestPage{}}, zoom);
    // Keeps the clicked positions exact, so only the conversion from screen to page is measured.
    c.m().snap = false;
    c.arm(Tool::Calibrate);
    c.click(c.at(0, 10, 190));
    c.click(c.at(0, 82, 190));
    // 82 − 10 is 72 on the page, although the clicks lie 36 screen points apart at zoom 0.5 and
    // 288 at zoom 4. Calibrating only hands over this length; it queues no measurement.
    EXPECT_NEAR(c.m().document_length, 72, 0.01);
    EXPECT_TRUE(c.m().points.empty());
    EXPECT_TRUE(c.view().queued_edits.empty());
  }
}

TEST(MeasurePage, ScaleProblemsAndThePointLimit) {
  {
    SCOPED_TRACE("a scale that cannot be read: its message, no point");
    MeasureCanvas c({TestPage{
        300, 200, "", "/VP [<< /Type /Viewport /BBox [0 0 300 200] /Measure " + testing::kFractional + " >>]"}});
    c.arm(Tool::Distance);
    c.click(c.at(0, 50, 50));
    // The scale is read before a point is accepted, so a failure leaves nothing to undo.
    EXPECT_EQ(c.m().message, "fractional measurement formats are not supported yet");
    EXPECT_TRUE(c.m().points.empty());
    EXPECT_EQ(painted(c.h, kMeasureBlue), 0u);
  }
  {
    SCOPED_TRACE("a viewport's scale is the measurement's");
    MeasureCanvas c(
        {TestPage{300, 200, "", "/VP [<< /Type /Viewport /BBox [0 0 150 200] /Measure " + testing::kFeet + " >>]"}});
    c.arm(Tool::Distance);
    // Both clicks lie inside the viewport, which ends at x 150. Its factor is 0.1 ft per point, so
    // 100 points read 10.00 ft.
    c.click(c.at(0, 10, 50));
    c.click(c.at(0, 110, 50));
    const measure::Listing listing = c.applied();
    ASSERT_EQ(listing.measurements.size(), 1u);
    EXPECT_EQ(listing.measurements[0].reading.label, "10.00 ft");
  }
  {
    SCOPED_TRACE("the 2049th point is ignored");
    MeasureCanvas c;
    c.arm(Tool::Perimeter);
    // A real click starts the measurement on its page; the list is then filled to the limit in
    // place of thousands of clicks.
    c.click(c.at(0, 10, 10));
    c.m().points.assign(kMaxPoints, measure::Point{1, 1});
    c.click(c.at(0, 100, 100));
    EXPECT_EQ(c.m().points.size(), kMaxPoints);
    EXPECT_EQ(c.m().points.back(), (measure::Point{1, 1}));
  }
}

// The kind of the point snapped to is listed beside the pointer for every
// kind: an end, a middle, a crossing and a point along a path.
TEST(MeasurePage, TheSnappedKindIsListedAsALabel) {
  // Each place is out of reach of the better-known kinds beside it: (60, 100) is 40 points from
  // both the end and the middle, and the crossing at (150, 100) is 10 from the upright line's own
  // middle at (150, 90).
  const struct {
    double x, y;
    std::string_view kind;
  } cases[] = {{20, 100, "Endpoint"}, {100, 100, "Midpoint"}, {150, 100, "Intersection"}, {60, 100, "Path"}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.kind);
    MeasureCanvas c({TestPage{300, 200, "20 100 m 180 100 l S 150 20 m 150 160 l S"}});
    c.arm(Tool::Distance);
    // Snapping is off for the first click and on for the hover, so the label can only come from
    // the point being hovered.
    c.m().snap = false;
    c.click(c.at(0, 250, 40));
    c.m().snap = true;
    // One screen point off the target, so the label shows a snap and not an exact hit.
    c.hover(c.at(0, k.x, k.y) + ui::Vec2{0, 1});
    std::vector<std::string> labels;
    for (const std::string_view kind : {"Endpoint", "Midpoint", "Intersection", "Path"}) {
      const ui::AccessNode* n = c.h.node(kind);
      if (n != nullptr && n->role == ui::Role::Label) labels.emplace_back(kind);
    }
    EXPECT_EQ(labels, std::vector<std::string>{std::string(k.kind)});
  }
}

TEST(MeasurePage, SnappingSaysWhatItLeavesOut) {
  measure::snap::Geometry cut;
  cut.truncated = true;
  measure::snap::Geometry unread;
  unread.unreadable = 1;
  measure::snap::Geometry crowded;
  // Every one of these lines passes through (100, 100), which gives 300 × 299 / 2 = 44850
  // crossings at a single spot.
  for (int i = 0; i < 300; ++i) crowded.edge({100.0 + i * 0.01, 0}, {100.0 - i * 0.01, 200});
  const struct {
    std::string_view name;
    std::expected<measure::snap::Geometry, std::string> geometry;
    std::string message;
  } cases[] = {
      {"failed", std::unexpected(std::string("measurement page does not exist")), "measurement page does not exist"},
      {"cut", cut, "This drawing exceeds the snapping limit; only the first paths are used."},
      {"unreadable", unread, "Some page content couldn't be read; snapping uses the rest."},
      {"crowded", crowded, "This area has too many overlapping paths; intersection snapping is limited."},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    MeasureCanvas c;
    c.arm(Tool::Distance);
    // Planted for page 0 at the current revision, so the hover uses it instead of fetching the
    // page's own drawing.
    c.m().geometry = MeasureView::Drawing{0, c.doc().revision, k.geometry};
    // Hovering alone brings up the message; no point has to be set first.
    c.hover(c.at(0, 100, 100));
    EXPECT_EQ(c.m().message, k.message);
  }
  // Without intersection snapping the crowd is not a problem.
  MeasureCanvas c;
  c.arm(Tool::Distance);
  // The same crowded drawing gives no message here, because the limit concerns only the search for
  // crossings.
  c.m().snap_intersections = false;
  c.m().geometry = MeasureView::Drawing{0, c.doc().revision, crowded};
  c.hover(c.at(0, 100, 100));
  EXPECT_FALSE(c.m().message);
}

TEST(MeasurePage, TheDrawingIsFetchedOncePerPageAndRevision) {
  MeasureCanvas c({TestPage{300, 200, "50 100 m 250 100 l S"}, TestPage{}});
  c.arm(Tool::Distance);
  // The first hover with a tool armed fetches the drawing, even though the pointer is 50 points
  // from the line.
  c.hover(c.at(0, 100, 150));
  ASSERT_TRUE(c.m().geometry);
  ASSERT_TRUE(c.m().geometry->result);
  EXPECT_EQ(c.m().geometry->result->segments.size(), 1u);
  // A stand-in kept for the same page and revision shows that nothing is
  // fetched again.
  c.m().geometry->result->segments.clear();
  c.hover(c.at(0, 110, 150));
  EXPECT_TRUE(c.m().geometry->result->segments.empty());
  // The revision belongs to the whole document, so this edit makes the kept drawing stale and the
  // next hover replaces the emptied one.
  ASSERT_TRUE(c.app.apply_edit(engine::Edit::RotatePages{{1}, 90}));
  c.hover(c.at(0, 100, 150));
  EXPECT_EQ(c.m().geometry->revision, c.doc().revision);
  EXPECT_EQ(c.m().geometry->result->segments.size(), 1u) << "a new revision: fetched again";
}

}  // namespace
}  // namespace tavrel::desktop::measure_ui
