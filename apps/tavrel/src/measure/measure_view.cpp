/*
 * Turns points picked on a page into a queued measurement edit, or into a calibration length. A
 * tool is looked up by name and travels inside the CanvasTool as an index, from which armed()
 * recovers it. finish() reads the points and scale gathered in the view, appends to the pending
 * edits and then clears the view through cancel().
 */
#include "measure/measure_view.h"

#include <cmath>
#include <utility>

#include "canvas/area/canvas_tool.h"
#include "engine/measures.h"
#include "engine/session.h"
#include "ui/i18n.h"

namespace tavrel::desktop::measure_ui {

namespace i18n = ui::i18n;

// The position in kMeasureTools is cast straight to Value, so the two must keep the same order.
std::optional<Tool> Tool::from_name(std::string_view name) {
  if (const auto i = tool_choice(kMeasureTools, name)) return Tool(static_cast<Value>(*i));
  return std::nullopt;
}

std::optional<Tool> Tool::armed(const CanvasTool& tool) {
  if (tool.kind != CanvasTool::Kind::Measure || tool.choice >= kMeasureTools.size()) return std::nullopt;
  return Tool(static_cast<Value>(tool.choice));
}

CanvasTool Tool::canvas_tool() const { return {CanvasTool::Kind::Measure, static_cast<std::uint32_t>(v_)}; }

measure::MeasureKind Tool::kind() const {
  switch (v_) {
    case Perimeter: return measure::MeasureKind::Perimeter;
    case Area: return measure::MeasureKind::Area;
    default: return measure::MeasureKind::Distance;
  }
}

// Label, snap choices and document_length survive, so a calibration result outlasts the reset.
void MeasureView::cancel() {
  page.reset();
  points.clear();
  reading.reset();
  scale.reset();
}

measure::snap::SnapOptions MeasureView::snap_kinds() const {
  return {snap_endpoints, snap_midpoints, snap_intersections, snap_paths};
}

void finish(MeasureView& view, std::vector<engine::Edit>& pending, const engine::Document& doc, std::size_t page,
            Tool tool, std::string_view author) {
  const std::size_t needed = tool == Tool::Area ? 3 : 2;
  // Too few points leaves the view as it is, so the user can go on adding them.
  if (tool != Tool::Calibrate && view.points.size() < needed) {
    view.message = i18n::fmt(i18n::t("This measurement needs at least {n} points."), {{"n", std::to_string(needed)}});
    return;
  }
  if (tool == Tool::Calibrate) {
    // Any other number of points just ends the calibration without a new length.
    if (view.points.size() == 2) {
      const auto a = doc.measurement_to_view(page, view.points[0]);
      const auto b = doc.measurement_to_view(page, view.points[1]);
      // To a thousandth of a point, as the panel shows its other numbers.
      if (a && b) view.document_length = std::round(measure::distance(*a, *b) * 1000) / 1000;
    }
    view.cancel();
    return;
  }
  if (!view.scale) return;
  measure::NewMeasurement m;
  m.page = page;
  m.kind = tool.kind();
  // Copied, because cancel() below empties the view's own list.
  m.points = view.points;
  m.scale = *view.scale;
  m.label = view.label;
  m.author = std::string(author);
  pending.emplace_back(engine::measure_edit(std::move(m)));
  view.cancel();
}

}  // namespace tavrel::desktop::measure_ui
