// Measurements: a distance, perimeter or area drawn on a page becomes a
// Line, PolyLine or Polygon annotation that carries its scale (/IT, /Measure,
// a caption and the private LVMeasureValue and LVMeasureLabel entries), and
// such annotations are read back and listed with their recomputed readings.
// Points are always in page user space.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "annot/model.h"
#include "cos/document.h"
#include "measure/error.h"
#include "measure/scale.h"

namespace tavrel::measure {

// In this order: the number is the kind's byte.
enum class MeasureKind : std::uint8_t { Distance, Perimeter, Area };

// "distance", "perimeter", "area": the annotation's /Subj and the CSV's Type.
std::string_view kind_text(MeasureKind kind);
// The annotation's /IT: "LineDimension", "PolyLineDimension",
// "PolygonDimension".
std::string_view kind_intent(MeasureKind kind);

// The bounds of a measurement, so that untrusted files cannot make the work
// explode (the self-intersection test is quadratic in the vertex count).
inline constexpr std::size_t kMaxVertices = 2048;
inline constexpr std::size_t kMaxVertexNumbers = 4096;
inline constexpr std::size_t kMaxLabelBytes = 512;
inline constexpr std::size_t kMaxListed = 100'000;

// A request to add one measurement; the points as drawn, not yet checked.
struct NewMeasurement {
  std::uint64_t page = 0;
  MeasureKind kind = MeasureKind::Distance;
  std::vector<Point> points;
  // The scale in force at the first point, chosen by the caller.
  Scale scale;
  // The user's caption, at most 512 bytes.
  std::string label;
  // At most 512 bytes.
  std::string author;
  std::optional<annot::Rgb> fill;
  annot::Rgb color{0, 0.47, 0.84};
  double opacity = 1;
  double width = 1;
  friend bool operator==(const NewMeasurement&, const NewMeasurement&) = default;
};

// The computed value of a measurement.
struct Reading {
  MeasureKind kind = MeasureKind::Distance;
  // `length` for a distance or perimeter, `area` for an area.
  double value = 0;
  // The scale's unit, or its area unit for an area.
  std::string unit;
  // The value with the scale's decimals (correctly rounded, ties to even),
  // a space and the unit: "12.50 ft".
  std::string label;
  // The last point minus the first, times the scale's x and y factors.
  double delta_x = 0;
  double delta_y = 0;
  // Degrees counter-clockwise from the positive x axis, -180 to 180.
  double angle = 0;
  // The sum of the scaled edges between consecutive points (an area's
  // closing edge not included), times the distance factor.
  double length = 0;
  // Areas of three or more points: the scaled shoelace area; else 0.
  double area = 0;
  friend bool operator==(const Reading&, const Reading&) = default;
};

// One measurement annotation read from a document.
struct Measurement {
  std::uint64_t page = 0;
  // Its position in the page's /Annots, every entry counted.
  std::uint64_t index = 0;
  // /NM, /T and LVMeasureLabel; empty when absent.
  std::string id;
  std::string author;
  std::string label;
  std::vector<Point> points;
  Scale scale;
  // Recomputed from the points and the scale.
  Reading reading;
  friend bool operator==(const Measurement&, const Measurement&) = default;
};

// A measurement annotation that could not be read, and why.
struct Unsupported {
  std::uint64_t page = 0;
  std::uint64_t index = 0;
  std::string reason;
  friend bool operator==(const Unsupported&, const Unsupported&) = default;
};

// A document's measurements in page order, then /Annots order.
struct Listing {
  std::vector<Measurement> measurements;
  std::vector<Unsupported> unsupported;
  // The listing stopped after examining 100,000 annotations.
  bool truncated = false;
};

// The shape checks of a new measurement: point count, distinct neighbours,
// and for areas a simple boundary (a ring given closed is accepted).
MeasureResult<> validate_geometry(MeasureKind kind, std::span<const Point> points);

// The reading of the points under the scale; also of half-drawn shapes
// (one point, repeated points), which read zeros. "measurement overflows
// its scale" when the value is not finite.
MeasureResult<Reading> reading(MeasureKind kind, std::span<const Point> points, const Scale& scale);

// Adds the measurement and gives its position in the page's /Annots. Fails
// before touching the document when the request is refused; a later
// failure leaves the new annotation in `doc`, so the caller works on a copy
// it can drop.
MeasureResult<std::size_t> add(cos::Document& doc, const NewMeasurement& request, const annot::Meta& meta);

// Every measurement of the document; an annotation that cannot be read is
// listed as unsupported with the reason. Never fails.
Listing list(const cos::Document& doc);

// One measurement annotation's dictionary read back.
MeasureResult<Measurement> read_measurement(const cos::Document& doc, const cos::Dict& dict, MeasureKind kind,
                                            std::uint64_t page, std::uint64_t index);

// The reference of the annotation at that position and a copy of its
// dictionary; an inline annotation is refused.
MeasureResult<std::pair<cos::ObjRef, cos::Dict>> annot(const cos::Document& doc, std::uint64_t page,
                                                       std::uint64_t index);

}  // namespace tavrel::measure
