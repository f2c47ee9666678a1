// The measuring panel on the harness: what it shows with and without a
// document, snapping and viewport controls, the scale draft of each page,
// Apply scale, and the saved measurements with their rows.
#include <gtest/gtest.h>

#include "comments/panel/comment_view.h"
#include "engine/measures.h"
#include "measure_canvas.h"
#include "platform/number_text.h"

namespace tavrel::desktop::measure_ui {
namespace {

using testing::MeasureCanvas;
using testing::TestPage;
using ui::AccessAction;
using ui::Role;

TEST(MeasurePanel, WithoutADocumentOnlyAsksForOne) {
  ui::Harness h{{400, 800}};
  testing::PoolApp app;
  h.frame([&](ui::Ui& ui) { panel_body(app.panel_context(), ui); });
  std::vector<std::string> labels;
  for (const ui::AccessNode& n : h.access_tree().nodes) {
    if (n.label) labels.push_back(*n.label);
  }
  EXPECT_EQ(labels, std::vector<std::string>{"Open a PDF to measure it."});
}

TEST(MeasurePanel, ToolsSnappingAndTheViewportFields) {
  MeasureCanvas c;
  c.panel();
  c.ask("Area", Role::Button, AccessAction::Click);
  EXPECT_EQ(Tool::armed(c.app.canvas_tool), Tool::Area);
  ASSERT_NE(c.node("Area", Role::Button), nullptr);
  EXPECT_EQ(c.node("Area", Role::Button)->selected, true);
  EXPECT_EQ(c.node("Distance", Role::Button)->selected, false);

  c.ask("Endpoints", Role::CheckBox, AccessAction::Click);
  EXPECT_FALSE(c.m().snap_endpoints);
  c.ask("Snap to drawing", Role::CheckBox, AccessAction::Click);
  for (const std::string_view hidden : {"Endpoints", "Midpoints", "Intersections", "Paths", "Sensitivity"}) {
    EXPECT_FALSE(c.shows(hidden)) << hidden;
  }
  EXPECT_FALSE(c.m().snap_endpoints) << "kept while hidden";
  EXPECT_TRUE(c.m().snap_midpoints);
  c.ask("Snap to drawing", Role::CheckBox, AccessAction::Click);
  EXPECT_TRUE(c.shows("Sensitivity"));

  EXPECT_FALSE(c.shows("X:"));
  c.ask("Entire page", Role::CheckBox, AccessAction::Click);
  for (const std::string_view field : {"X:", "Y:", "Width:", "Height:"}) {
    EXPECT_NE(c.node(field, Role::TextInput), nullptr) << field;
  }
  ASSERT_NE(c.node("pt", Role::TextInput), nullptr);
  EXPECT_EQ(c.node("pt", Role::TextInput)->min_value, 0.000001) << "a length of 0 cannot be entered";

  c.ask("Calibrate from two points", Role::Button, AccessAction::Click);
  EXPECT_EQ(Tool::armed(c.app.canvas_tool), Tool::Calibrate);
}

TEST(MeasurePanel, ApplyStoresTheDraftOverThePageOrItsViewport) {
  MeasureCanvas c({TestPage{300, 200}, TestPage{300, 200}});
  c.panel();
  c.ask("Entire page", Role::CheckBox, AccessAction::Click);
  c.ask("X:", Role::TextInput, AccessAction::SetValue, 100);
  c.ask("Y:", Role::TextInput, AccessAction::SetValue, 50);
  c.ask("Width:", Role::TextInput, AccessAction::SetValue, 100);
  c.ask("Height:", Role::TextInput, AccessAction::SetValue, 100);
  c.ask("pt", Role::TextInput, AccessAction::SetValue, 36);
  c.ask("Real length", Role::TextInput, AccessAction::SetValue, 3);
  c.m().unit = "ft";
  c.ask("Apply scale", Role::Button, AccessAction::Click);
  ASSERT_EQ(c.view().queued_edits.size(), 1u);
  ASSERT_TRUE(c.app.process_pending_edits());
  // Displayed y runs down: the rectangle is user (100, 50)..(200, 150).
  const auto inside = c.doc().measurement_scale(0, {150, 100});
  ASSERT_TRUE(inside);
  EXPECT_EQ(inside->unit, "ft");
  EXPECT_NEAR(inside->x * inside->distance_factor, 3.0 / 36, 1e-12);
  const auto outside = c.doc().measurement_scale(0, {150, 160});
  ASSERT_TRUE(outside);
  EXPECT_EQ(outside->unit, "in");

  // The draft of another page without a scale: 72 points = 1 in.
  c.m().document_length = 5;
  c.m().decimals = 4;
  c.view().go_to_page(1);
  c.panel();
  EXPECT_EQ(c.m().document_length, 72);
  EXPECT_NEAR(c.m().real_length, 1, 1e-12);
  EXPECT_EQ(c.m().unit, "in");
  EXPECT_EQ(c.m().decimals, 2);
  // Back on the first page the draft comes from the page's default again
  // (the point (0, 0) lies outside the viewport).
  c.view().go_to_page(0);
  c.panel();
  EXPECT_EQ(c.m().unit, "in");

  // Entire page: the page's whole rectangle; an impossible ratio says why.
  c.ask("Entire page", Role::CheckBox, AccessAction::Click);
  c.m().unit = "m";
  c.m().real_length = 1;
  c.m().document_length = 100;
  c.ask("Apply scale", Role::Button, AccessAction::Click);
  ASSERT_TRUE(c.app.process_pending_edits());
  EXPECT_EQ(c.doc().measurement_scale(0, {1, 1})->unit, "m");
  EXPECT_EQ(c.doc().measurement_scale(0, {299, 199})->unit, "m");
  c.m().real_length = 1e12;
  c.m().document_length = 0.000001;
  c.ask("Apply scale", Role::Button, AccessAction::Click);
  EXPECT_TRUE(c.view().queued_edits.empty());
  ASSERT_TRUE(c.m().message);
  EXPECT_TRUE(c.shows(*c.m().message));
}

// On a page of two-point user units the stored ratio speaks of the panel's
// points, as the draft does, and a calibrated length shows to a thousandth.
TEST(MeasurePanel, OnAPageOfLargerUnitsTheStoredRatioIsThePanels) {
  MeasureCanvas c({TestPage{300, 200, "", "/UserUnit 2"}});
  c.panel();
  std::vector<engine::Edit> pending;
  c.m().page = 0;
  c.m().points = {{10, 10}, {151.7325, 10}};
  finish(c.m(), pending, c.doc(), 0, Tool::Calibrate, "Ada");
  EXPECT_EQ(c.m().document_length, 283.465);
  c.m().real_length = 100;
  c.m().unit = "mm";
  c.panel();
  ASSERT_NE(c.node("pt", Role::TextInput), nullptr);
  EXPECT_EQ(c.node("pt", Role::TextInput)->value, "283.465");
  c.ask("Apply scale", Role::Button, AccessAction::Click);
  ASSERT_TRUE(c.app.process_pending_edits());
  const auto stored = c.doc().measurement_scale(0, {1, 1});
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->ratio, "1 pt = " + platform::shortest_decimal(100 / 283.465) + " mm");
  // The draft read back from the stored scale: the same ratio.
  c.m().draft_page = 5;
  c.panel();
  EXPECT_EQ(c.m().document_length, 72);
  EXPECT_NEAR(c.m().real_length / c.m().document_length, 100 / 283.465, 1e-9);
}

TEST(MeasurePanel, ApplyNeedsLeaveToComment) {
  // Printing only: no adding or changing of comments.
  MeasureCanvas c({}, 1, "user", engine::testing::encrypted_pdf(-4 & ~32));
  c.panel();
  ASSERT_NE(c.node("Apply scale", Role::Button), nullptr);
  EXPECT_TRUE(c.node("Apply scale", Role::Button)->disabled);
  MeasureCanvas open;
  open.panel();
  EXPECT_FALSE(open.node("Apply scale", Role::Button)->disabled);
}

const std::string kMeasure = "/Measure << /X [<< /U (ft) /C 1 >>] /D [<< /U (ft) /C 1 >>] /A [<< /U (ft2) /C 1 >>] >>";

TEST(MeasurePanel, SavedMeasurementsAndTheirRows) {
  const std::string bad = "<< /Type /Annot /Subtype /Line /Rect [0 0 1 1] /IT /LineDimension /L [0 0 10 0] >>";
  const std::string hall = "<< /Type /Annot /Subtype /Line /Rect [0 0 20 10] /IT /LineDimension /L [0 0 12.5 0] " +
                           kMeasure + " /LVMeasureLabel (Hall) >>";
  MeasureCanvas c({TestPage{300, 200, "", "/Annots [" + bad + "]"}, TestPage{},
                   TestPage{300, 200, "", "/Annots [" + bad + " " + hall + "]"}});
  c.app.canvas_tool = Tool(Tool::Distance).canvas_tool();
  c.panel();
  EXPECT_TRUE(c.shows("Saved measurements: 1"));
  const ui::AccessNode* unsupported = c.node("Unsupported measurements: 2", Role::Label);
  ASSERT_NE(unsupported, nullptr);
  EXPECT_EQ(unsupported->description, "Page 1: measurement has no scale\nPage 3: measurement has no scale");
  EXPECT_FALSE(c.shows("Page 1: measurement has no scale")) << "only the supported ones are rows";

  ASSERT_EQ(c.view().page, 0u);
  c.ask("Page 3: 12.50 ft Hall", Role::Button, AccessAction::Click);
  EXPECT_EQ(c.view().page, 2u);
  EXPECT_EQ(c.view().comments->selected, (CommentRef{2, 1}));
  EXPECT_EQ(c.app.canvas_tool, CanvasTool::select());
  ASSERT_TRUE(c.m().reading);
  EXPECT_EQ(c.m().reading->label, "12.50 ft");
  ASSERT_TRUE(c.m().scale);
  EXPECT_TRUE(c.shows("12.50 ft"));
  EXPECT_TRUE(c.shows("X: 12.500   Y: 0.000"));
  EXPECT_TRUE(c.shows("Angle: 0.00\u00b0"));
  EXPECT_FALSE(c.m().page) << "no measurement started";

  // A caption left out still ends the row in a space.
  measure::Measurement m;
  m.page = 2;
  m.reading.label = "12.50 ft";
  EXPECT_EQ(row_text(m), "Page 3: 12.50 ft ");
  m.page = std::numeric_limits<std::uint64_t>::max();
  EXPECT_TRUE(row_text(m).starts_with("Page 18446744073709551615: ")) << "saturating";

  // The list follows the document: a new measurement shows after its edit.
  measure::NewMeasurement more;
  more.page = 1;
  more.points = {{0, 0}, {72, 0}};
  more.scale = *measure::Scale::make(1.0 / 72, "in", 2);
  ASSERT_TRUE(c.app.apply_edit(engine::measure_edit(more)));
  c.panel();
  EXPECT_TRUE(c.shows("Saved measurements: 2"));
  EXPECT_TRUE(c.shows("Page 2: 1.00 in "));
}

}  // namespace
}  // namespace tavrel::desktop::measure_ui
