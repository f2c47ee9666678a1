// Snapping a measurement point to what a page draws: the painted vector
// paths of its content (forms included) as straight segments in user space,
// with their ends, middles and crossings as snap targets, and the 45-degree
// lock around an anchor. Extraction is bounded so that a hostile page cannot
// make it, or a snap, unbounded.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "cos/document.h"
#include "measure/error.h"
#include "measure/scale.h"

namespace tavrel::measure::snap {

// The limits of one page's geometry.
inline constexpr std::size_t kMaxSegments = 20'000;
// End points and middle points together; the three points of one segment
// are added together while fewer are held.
inline constexpr std::size_t kMaxSnapPoints = 40'000;
// The page's content and every form drawn, each drawing counted again.
inline constexpr std::uint64_t kMaxDecodedBytes = std::uint64_t{16} << 20;
// Content streams walked, each drawing of a form being one.
inline constexpr std::uint64_t kMaxStreams = 4'096;
// Forms drawn inside forms, below the page content.
inline constexpr std::uint32_t kMaxFormDepth = 31;
// Saved matrices (q without Q) of one content stream.
inline constexpr std::size_t kMaxSavedMatrices = 256;
// Closing segments a fill still has to add, in one path.
inline constexpr std::size_t kMaxPendingClosings = 20'000;
// Operations read on one page, forms included as often as they are drawn:
// the page readers' common bound, which keeps the parsed operations of a
// page within memory.
inline constexpr std::uint64_t kMaxOperations = 500'000;
// Segments near the point searched for crossings (the search is quadratic).
inline constexpr std::size_t kMaxNearSegments = 256;
// The largest snap radius, in user units.
inline constexpr double kMaxRadius = 10'000;
// A curve piece lies within this distance of its chord…
inline constexpr double kFlatness = 0.2;
// …unless it took this many halvings (so at most 4,096 pieces a curve).
inline constexpr int kMaxCurveSplits = 12;

struct Segment {
  Point a;
  Point b;
  friend bool operator==(const Segment&, const Segment&) = default;
};

struct SnapOptions {
  bool endpoints = true;
  bool midpoints = true;
  bool intersections = true;
  bool paths = true;
};

// In this order.
enum class SnapKind : std::uint8_t { Endpoint, Midpoint, Intersection, Path };

// "Endpoint", "Midpoint", "Intersection", "Path".
std::string_view kind_text(SnapKind kind);

struct Snap {
  Point point{};
  // From the query point.
  double distance = 0;
  SnapKind kind = SnapKind::Endpoint;
  friend bool operator==(const Snap&, const Snap&) = default;
};

// The snapping geometry of one page, in user space.
struct Geometry {
  // Each longer than 1e-9, every coordinate finite and within 1e9; curves
  // as their flattened pieces.
  std::vector<Segment> segments;
  // Both ends of every straight segment and of every curve (not of its
  // pieces).
  std::vector<Point> endpoints;
  // The middle of every straight segment and the point at parameter ½ of
  // every curve.
  std::vector<Point> midpoints;
  // Content streams that could not be decoded and were skipped.
  std::uint64_t unreadable = 0;
  // A limit stopped the extraction or dropped geometry.
  bool truncated = false;
  // Segments and snap points held elsewhere that the limits count too: a
  // path being collected counts what the page holds already, so that no
  // painting takes the page past a limit.
  std::size_t held_segments = 0;
  std::size_t held_points = 0;

  // The target nearest to `point` within `radius` (inclusive): an end point,
  // else a middle point, else a crossing of two of the first 256 segments
  // near the point, each only when nearer than the best so far by more than
  // 1e-9; a point on a segment only when none of these is in reach. Refuses
  // a point that is not finite or beyond 1e9, and a radius that is not
  // between 0 and 10,000.
  MeasureResult<std::optional<Snap>> snap(Point point, double radius, SnapOptions options) const;
  // More segments lie within `radius` than snap searches for crossings.
  bool intersection_limited(Point point, double radius) const;

  // Adds the segment a → b (with its ends and middle as targets); drops,
  // silently, one too short or out of bounds, and sets `truncated` when a
  // limit is reached.
  void edge(Point a, Point b);
  // Adds the Bézier curve as pieces within kFlatness of their chords.
  void curve(Point p0, Point p1, Point p2, Point p3, int splits = 0);
  // Records a curve's two ends and its middle as targets.
  void target(std::array<Point, 2> ends, Point middle);

  std::size_t segment_count() const { return held_segments + segments.size(); }
  std::size_t point_count() const { return held_points + endpoints.size() + midpoints.size(); }
};

// The painted vector paths of a page (0-based). Only failure: "measurement
// page does not exist"; unreadable streams are counted and limits reported
// in the geometry.
MeasureResult<Geometry> geometry(const cos::Document& doc, std::uint64_t page);

// `point` turned about `anchor` to the nearest multiple of 45 degrees, at the
// same distance (halves round away from zero).
Point constrain(Point anchor, Point point);

}  // namespace tavrel::measure::snap
