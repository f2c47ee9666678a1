// The measuring tools of the window: the tool a measurement is taken with,
// each tab's measuring state (the measurement in progress, the scale draft
// of the measuring panel, the snapping switches and the caches of the
// document's measurements and of one page's drawing), and what ends or
// drops a measurement. Nothing here writes the document: a finished
// measurement is one queued edit.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/edit.h"
#include "measure/measurement.h"
#include "measure/snap.h"

namespace tavrel::engine {
class Document;
}

namespace tavrel::desktop {
struct CanvasTool;
struct RoomContext;
}  // namespace tavrel::desktop

namespace tavrel::desktop::measure_ui {

// The tools by the names the option "quick" gives them after "measure-",
// in the tools' order.
inline constexpr std::array<std::string_view, 4> kMeasureTools = {"distance", "perimeter", "area", "calibrate"};

class Tool {
 public:
  enum Value : std::uint8_t { Distance, Perimeter, Area, Calibrate };
  constexpr Tool(Value v = Distance) : v_(v) {}    // NOLINT: a value of the enumeration
  constexpr operator Value() const { return v_; }  // NOLINT

  // The tool named exactly so in `kMeasureTools`.
  static std::optional<Tool> from_name(std::string_view name);
  // The measuring tool armed on the canvas; none with another tool.
  static std::optional<Tool> armed(const CanvasTool& tool);
  // The canvas tool that measures with this one.
  CanvasTool canvas_tool() const;
  // What a finished measurement is: a perimeter, an area, else a distance.
  measure::MeasureKind kind() const;

 private:
  Value v_;
};

// The vertices one measurement may have.
inline constexpr std::size_t kMaxPoints = measure::kMaxVertices;

struct MeasureView {
  // The measurement in progress: its page, its vertices (user space) and the
  // scale at its first point; the panel's reading (live, or of a saved
  // measurement picked in the list).
  std::optional<std::size_t> page;
  // The page whose scale the draft was last loaded from.
  std::optional<std::size_t> draft_page;
  std::vector<measure::Point> points;
  // The scale draft's unit, the viewport name a scale is stored under, and
  // the caption of every new measurement.
  std::string unit = "in";
  std::string viewport_name = "Drawing scale";
  std::string label;
  std::optional<measure::Reading> reading;
  std::optional<measure::Scale> scale;
  // The tools' last problem, shown in red in the panel.
  std::optional<std::string> message;
  // The document's saved measurements at a revision.
  struct Listing {
    std::uint64_t revision = 0;
    std::expected<measure::Listing, std::string> result;
  };
  std::optional<Listing> listing;
  // One page's drawing as snapping sees it, at a revision.
  struct Drawing {
    std::size_t page = 0;
    std::uint64_t revision = 0;
    std::expected<measure::snap::Geometry, std::string> result;
  };
  std::optional<Drawing> geometry;
  // The snapping reach in screen points.
  double sensitivity = 6.0;
  // The scale draft: `document_length` points are `real_length` units.
  double document_length = 72.0;
  double real_length = 1.0;
  // x, y, width, height in displayed-page points, for a scale over part of
  // the page.
  std::array<double, 4> viewport{0, 0, 100, 100};
  bool snap_endpoints = true;
  bool snap_midpoints = true;
  bool snap_intersections = true;
  bool snap_paths = true;
  bool snap = true;
  bool entire_page = true;
  // The tool the measurement in progress was started with.
  std::optional<Tool> active_tool;
  std::uint8_t decimals = 2;

  // Drops the measurement in progress (page, points, reading, scale); the
  // draft, the switches, the caches, the message and the tool stay.
  void cancel();
  // The snap kinds switched on.
  measure::snap::SnapOptions snap_kinds() const;
};

// Ends the measurement in progress drawn with `tool` on `page` of `doc`:
// too few points say so and stay; a calibration takes the distance of two
// points on the displayed page as the draft's document length; a distance,
// perimeter or area with a scale becomes one edit appended to `pending`, by
// `author`. Every ending but too few points drops the measurement.
void finish(MeasureView& view, std::vector<engine::Edit>& pending, const engine::Document& doc, std::size_t page,
            Tool tool, std::string_view author);

// A command "measure.…": the tools panel shows the measuring section; the
// four tools' ids arm their tool on the active tab (dropping a measurement
// in progress); "measure.export" exports the measurements.
void command(RoomContext room, CanvasTool& canvas_tool, std::string_view id);

// The active tab's saved measurements as CSV: into "measurements.csv" of
// the export folder when one is set, else where a save dialog says; every
// outcome is a status message.
void export_csv(RoomContext room);

}  // namespace tavrel::desktop::measure_ui
