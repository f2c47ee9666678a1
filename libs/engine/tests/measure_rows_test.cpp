// Measurements and drawing scales added through the engine: one undoable
// step each with its label, and the measurement queries.
#include <gtest/gtest.h>

#include "engine/measures.h"
#include "engine/session.h"
#include "measure/scale.h"
#include "measure/snap.h"
#include "test_file.h"

namespace tavrel::engine {
namespace {

// Builds a one-page file whose page has no content stream. The 612 by 792 box matters below: the
// conversion checks subtract from the height of 792.
cos::SharedBuffer blank_page() {
  cos::testing::TestFile f;
  f.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  f.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  f.object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>");
  f.xref_table("/Size 4 /Root 1 0 R");
  return f.buffer();
}

// The scale is 1/72 inch per point with two decimals, so 72 points read "1.00 in". The expected
// readings below all rest on this, and only the kind and the points vary between calls.
measure::NewMeasurement measurement(measure::MeasureKind kind, std::vector<measure::Point> points) {
  measure::NewMeasurement m;
  m.kind = kind;
  m.points = std::move(points);
  m.scale = *measure::Scale::make(1.0 / 72, "in", 2);
  m.author = "Ann";
  return m;
}

class MeasureRowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fixed clock keeps the engine from reading the real time, so the edits behave the same in
    // every run.
    session.set_clock([] { return std::int64_t{1767603780}; });
    id = *session.open("a.pdf", std::nullopt, blank_page(), std::nullopt);
  }
  Document& doc() { return *session.get(id); }
  // The readings of the listing, in order.
  std::vector<std::string> readings() {
    std::vector<std::string> out;
    // Held: the loop would otherwise walk a temporary that is already gone.
    const auto listing = doc().measurements();
    // The labels are copied into `out`, so the result stays valid after the listing is released.
    for (const auto& m : listing->measurements) out.push_back(m.reading.label);
    return out;
  }
  Session session;
  DocId id;
};

// Each step is applied, undone and redone before the next one, so the edits build on each other in
// one document. The order of the table therefore matters.
TEST_F(MeasureRowsTest, EachKindAndAScaleAreUndoableSteps) {
  using K = measure::MeasureKind;
  // Half a metre per point with one decimal, unlike the inch scale, so the lookups after the loop
  // can tell which of the two scales answered.
  const measure::Scale metres = *measure::Scale::make(0.5, "m", 1);
  // `readings` is the whole listing after the step, not just the new entry. The perimeter runs
  // along two sides of 72 points and is not closed: 144 / 72 gives "2.00 in". The area is 72 by 72
  // points, one square inch. Setting a scale adds no reading and leaves the three existing labels
  // in inches.
  const struct {
    Edit edit;
    std::string label;
    std::vector<std::string> readings;
  } steps[] = {
      {measure_edit(measurement(K::Distance, {{100, 700}, {172, 700}})), "Measure distance", {"1.00 in"}},
      {measure_edit(measurement(K::Perimeter, {{100, 100}, {172, 100}, {172, 172}})),
       "Measure perimeter",
       {"1.00 in", "2.00 in"}},
      {measure_edit(measurement(K::Area, {{300, 100}, {372, 100}, {372, 172}, {300, 172}})),
       "Measure area",
       {"1.00 in", "2.00 in", "1.00 in^2"}},
      {scale_edit(0, {0, 0, 612, 396}, "Site", metres), "Set measurement scale", {"1.00 in", "2.00 in", "1.00 in^2"}},
  };
  // The listing expected after an undo: empty for the first step, then the readings of the step
  // before.
  std::vector<std::string> before;
  for (const auto& step : steps) {
    SCOPED_TRACE(step.label);
    ASSERT_TRUE(session.apply(id, step.edit));
    EXPECT_EQ(doc().editor->undo.back().label, step.label);
    EXPECT_EQ(readings(), step.readings);
    EXPECT_EQ(*session.undo(id), step.label);
    EXPECT_EQ(readings(), before);
    EXPECT_EQ(*session.redo(id), step.label);
    EXPECT_EQ(readings(), step.readings);
    before = step.readings;
  }
  // The "Site" rectangle reaches up to y = 396, so (10, 10) gets its metres, while (10, 500) lies
  // above it and still answers in inches.
  EXPECT_EQ(doc().measurement_scale(0, {10, 10}), metres);
  EXPECT_EQ(doc().measurement_scale(0, {10, 500})->unit, "in");
  EXPECT_EQ(doc().measurement_scale(3, {10, 10}).error(), "measurement page does not exist");
  // View coordinates count y from the top and user coordinates from the bottom: 792 - 100 = 692.
  // The next line goes the other way with the same numbers.
  EXPECT_EQ(doc().measurement_to_user(0, {100, 100}), (MeasurePoint{100, 692}));
  EXPECT_EQ(doc().measurement_to_view(0, {100, 692}), (MeasurePoint{100, 100}));
  // A coordinate as large as 2e9 is refused with the geometry error instead of being converted.
  EXPECT_EQ(doc().measurement_to_user(0, {2e9, 0}).error(), measure::kGeometryMessage);
}

// All refusals share one document, so any trace left by an earlier one would also show up in the
// checks of the later ones.
TEST_F(MeasureRowsTest, ARefusedMeasurementChangesNothing) {
  const std::uint64_t revision = doc().revision;
  // The area's points are ordered as a bow tie: the edge (0,0)-(10,10) crosses (10,0)-(0,10) at
  // (5,5). The distance is only half a point long, and the rectangle runs backwards from x = 10 to
  // x = 0. The last two edits carry no payload at all.
  const struct {
    Edit edit;
    std::string error;
  } refused[] = {
      {measure_edit(measurement(measure::MeasureKind::Area, {{0, 0}, {10, 10}, {10, 0}, {0, 10}})),
       "area boundary must not intersect itself"},
      {measure_edit(measurement(measure::MeasureKind::Distance, {{0, 0}, {0.5, 0}})), "invalid line (too short)"},
      {scale_edit(0, {10, 0, 0, 10}, "Back", *measure::Scale::make(1, "ft", 2)),
       "viewport needs a positive rectangle and a name of at most 256 bytes"},
      {Edit::Measure{}, "the new measurement is missing"},
      {Edit::SetScale{}, "the drawing scale is missing"},
  };
  for (const auto& r : refused) {
    const auto applied = session.apply(id, r.edit);
    ASSERT_FALSE(applied);
    EXPECT_EQ(applied.error().display(), r.error);
    // The revision is compared with the one taken before the loop, so a refused edit may not even
    // bump the counter.
    EXPECT_EQ(doc().revision, revision);
    EXPECT_TRUE(doc().editor->undo.empty());
    EXPECT_TRUE(doc().measurements()->measurements.empty());
  }
}

// The single stroked line in the content stream must come back as one segment with its coordinates
// unchanged. Pages count from zero, so page 1 of this one-page file is an error.
TEST(MeasurePaths, ThePageDrawingThroughTheEngine) {
  cos::testing::TestFile f;
  f.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  f.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  f.object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>");
  f.stream(4, "0 0 m 100 0 l S");
  f.xref_table("/Size 5 /Root 1 0 R");
  Session session;
  const DocId id = *session.open("a.pdf", std::nullopt, f.buffer(), std::nullopt);
  const auto paths = session.get(id)->measurement_paths(0);
  ASSERT_TRUE(paths) << paths.error();
  EXPECT_EQ(paths->segments, (std::vector<measure::snap::Segment>{{{0, 0}, {100, 0}}}));
  EXPECT_EQ(session.get(id)->measurement_paths(1).error(), "measurement page does not exist");
}

}  // namespace
}  // namespace tavrel::engine
