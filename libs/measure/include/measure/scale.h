// Drawing scales: how lengths on a page translate into real-world units.
// A scale is kept in PDF as a rectilinear measure dictionary, inside a
// measurement annotation or in a viewport of a page (an entry of its /VP
// array, which gives a scale to a rectangle of the page). Also the
// conversion of points between the displayed page and page user space,
// since measurements are stored in user space.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "annot/kinds.h"
#include "cos/document.h"
#include "measure/error.h"

namespace tavrel::measure {

// (x, y) in page user space (y upwards) or in the displayed page (y down).
using Point = annot::Point;
// x0, y0, x1, y1.
using Rect = annot::Rect;

// The bounds of what a scale holds, so that its labels can be shown and
// written without further checks.
inline constexpr double kMinFactor = 1e-12;
inline constexpr double kMaxFactor = 1e12;
inline constexpr std::uint8_t kMaxPrecision = 6;
inline constexpr std::size_t kMaxUnitChars = 24;
// The area unit of a scale the program makes is the unit followed by "^2",
// so it may be two characters longer.
inline constexpr std::size_t kMaxAreaUnitChars = kMaxUnitChars + 2;
inline constexpr std::size_t kMaxRatioBytes = 256;
// Viewport names, in bytes.
inline constexpr std::size_t kMaxViewportName = 256;
// A page holds at most this many viewports written by set_scale.
inline constexpr std::size_t kMaxViewports = 1024;
// Coordinates of points and rectangles, in absolute value.
inline constexpr double kMaxCoordinate = 1e9;

struct Scale {
  // Measurement units per user-space unit along x.
  double x = 1;
  // The same along y, in x units.
  double y = 1;
  // The unit of x and of distances.
  std::string unit;
  // Distance units per x unit.
  double distance_factor = 1;
  // Area units per square x unit.
  double area_factor = 1;
  std::string area_unit;
  // Decimal places shown, 0 to 6.
  std::uint8_t precision = 2;
  // The scale ratio as shown to users; may be empty.
  std::string ratio;

  // `units_per_point` units of `unit` per user-space unit: both factors 1,
  // the area unit "{unit}^2", the ratio "1 pt = {units_per_point} {unit}"
  // with the number's shortest exact decimal text; refused as validate
  // refuses it.
  static MeasureResult<Scale> make(double units_per_point, std::string_view unit, std::uint8_t precision);
  // The scale under which the two user-space points are `distance` units of
  // `unit` apart.
  static MeasureResult<Scale> calibrate(Point p1, Point p2, double distance, std::string_view unit,
                                        std::uint8_t precision);
  // Reads a measure dictionary (direct, or through a reference). Measure
  // dictionaries this program cannot interpret are refused with the reason
  // ("fractional measurement formats are not supported yet", ...).
  static MeasureResult<Scale> read(const cos::Document& doc, const cos::Object& measure);

  // Factors finite and within 1e-12..1e12, precision at most 6, units of 1
  // to 24 printable characters (the area unit 26), not blank, and a ratio
  // of at most 256 bytes without control characters.
  MeasureResult<> validate() const;
  // The measure dictionary (/Type /Measure, /Subtype /RL, /R, /X, /Y and
  // /CYX when y differs from x, /D, /A), after validate.
  MeasureResult<cos::Dict> dictionary() const;

  friend bool operator==(const Scale&, const Scale&) = default;
};

// An array of the four numbers as Reals, in order.
cos::Object nums(double a, double b, double c, double d);

// The scale in force at a user-space point of a page: that of the last
// viewport in the page's /VP whose box holds the point (edges included),
// else the page's default, inches at two decimals
// (min(UserUnit, 75000) / 72 inches per unit).
MeasureResult<Scale> scale_at(const cos::Document& doc, std::uint64_t page, Point point);

// Adds a viewport named `name` over the rectangle (lower-left to
// upper-right, user space) with the scale, after the page's others, so
// that it wins where they overlap. An indirect /VP array is replaced under
// its own object number.
MeasureResult<> set_scale(cos::Document& doc, std::uint64_t page, const Rect& rect, std::string_view name,
                          const Scale& scale);

// A point of the displayed page (crop box, rotation and user unit applied,
// origin top-left, y down) in page user space, and back.
MeasureResult<Point> view_to_user(const cos::Document& doc, std::uint64_t page, Point view);
MeasureResult<Point> user_to_view(const cos::Document& doc, std::uint64_t page, Point user);
// user_to_view of each (page, point), in order, each page read once.
std::vector<MeasureResult<Point>> users_to_view(const cos::Document& doc,
                                                std::span<const std::pair<std::uint64_t, Point>> points);

// hypot(b.x - a.x, b.y - a.y).
double distance(Point a, Point b);

// Whether every coordinate is finite and at most 1e9 in absolute value.
bool within_bounds(std::span<const double> coordinates);

}  // namespace tavrel::measure
