// The measurement tools: distances, perimeters and areas added as
// measurement comments that carry their drawing scale, a reading computed
// without adding anything, the saved measurements listed or written as CSV,
// a point snapped to the page's vector drawing, and the drawing scale of a
// page region read or set. Points at the boundary are displayed points of
// the page (top-left origin, y down); inside, page user space through the
// engine's measurement conversions.
#include "measure_tools.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "automation/paths.h"
#include "engine/measures.h"
#include "measure/csv.h"
#include "measure/measurement.h"
#include "measure/snap.h"

namespace tavrel::automation {
namespace {

using json::Array;
using json::Object;
using json::Value;
using measure::MeasureKind;
using measure::Point;

template <class T>
using R = ToolResult<T>;

ToolError invalid(std::string text) { return ToolError::invalid(std::move(text)); }

// The author of a measurement the call does not name.
constexpr std::string_view kAuthor = "Tavrel";

// JSON has no way to write infinity or NaN, so such a reading becomes a default Value instead of a
// number.
Value number(double v) { return std::isfinite(v) ? Value(v) : Value(); }

Value point_value(Point p) { return Array{number(p[0]), number(p[1])}; }

Value scale_value(const measure::Scale& s) {
  return Object{{"area_factor", number(s.area_factor)},
                {"area_unit", s.area_unit},
                {"distance_factor", number(s.distance_factor)},
                {"precision", static_cast<std::uint64_t>(s.precision)},
                {"ratio", s.ratio},
                {"unit", s.unit},
                {"x", number(s.x)},
                {"y", number(s.y)}};
}

Value reading_value(const measure::Reading& r) {
  return Object{{"angle", number(r.angle)},
                {"area", number(r.area)},
                {"delta_x", number(r.delta_x)},
                {"delta_y", number(r.delta_y)},
                {"kind", std::string(measure::kind_text(r.kind))},
                {"label", r.label},
                {"length", number(r.length)},
                {"unit", r.unit},
                {"value", number(r.value)}};
}

// A displayed point in the page's user space; the engine's message when it
// cannot be converted.
R<Point> to_user(const engine::Document& doc, std::size_t page, Point view) {
  // Goes from displayed to user space. Tools convert their input with this before they ask the
  // engine for scales, paths or snaps.
  auto user = doc.measurement_to_user(page, view);
  if (!user) return std::unexpected(ToolError::failed(std::move(user.error())));
  return *user;
}

// The way back, for points that go into an answer.
R<Point> to_view(const engine::Document& doc, std::size_t page, Point user) {
  auto view = doc.measurement_to_view(page, user);
  if (!view) return std::unexpected(ToolError::failed(std::move(view.error())));
  return *view;
}

// Keeps the points together with the document and page they were converted for, so callers need
// not look those up again. The document is borrowed, not owned.
struct Points {
  engine::Document* doc = nullptr;
  std::size_t page = 0;
  // In user space.
  std::vector<Point> points;
};

// The page and the argument "points" in user space; an empty list when the
// array is empty (the callers decide what that means).
R<Points> measurement_points(Automation& a, const Args& args) {
  auto page = a.page(args);
  if (!page) return std::unexpected(page.error());
  auto doc = a.doc(args);
  if (!doc) return std::unexpected(doc.error());
  const json::Value* given = args.get("points");
  const Array* list = given ? given->as_array() : nullptr;
  if (!list) return std::unexpected(invalid("points must be arrays of [x,y]"));
  // Tested before the reserve and the conversions, so an oversized list costs no further work.
  if (list->size() > measure::kMaxVertices)
    return std::unexpected(invalid("at most 2048 measurement vertices are allowed"));
  Points out{*doc, *page, {}};
  out.points.reserve(list->size());
  for (const Value& item : *list) {
    const Array* pair = item.as_array();
    if (!pair || pair->size() != 2) return std::unexpected(invalid("each measurement point needs two coordinates"));
    // The type is tested first, so a coordinate that is not a JSON number is refused as invalid
    // whatever as_f64() would make of it.
    const auto x = (*pair)[0].is_number() ? (*pair)[0].as_f64() : std::nullopt;
    if (!x) return std::unexpected(invalid("invalid x coordinate"));
    const auto y = (*pair)[1].is_number() ? (*pair)[1].as_f64() : std::nullopt;
    if (!y) return std::unexpected(invalid("invalid y coordinate"));
    const std::array<double, 2> xy{*x, *y};
    // The limit applies to the displayed coordinates as the caller gave them, before the engine
    // converts them.
    if (!measure::within_bounds(xy))
      return std::unexpected(invalid("measurement coordinates must be finite and within 1e9 points"));
    auto user = to_user(**doc, *page, xy);
    if (!user) return std::unexpected(user.error());
    out.points.push_back(*user);
  }
  return out;
}

// The drawing scale in force at a user-space point of the page.
R<measure::Scale> scale_at(const engine::Document& doc, std::size_t page, Point user) {
  // The scale depends on the position as well as the page, because measure_scale() can set one for
  // a region. The point must already be in user space.
  auto scale = doc.measurement_scale(page, user);
  if (!scale) return std::unexpected(ToolError::failed(std::move(scale.error())));
  return std::move(*scale);
}

// An optional text argument: absent or null gives `fallback`.
R<std::string> text_or(const Args& args, std::string_view key, std::string_view fallback) {
  // Two layers are unpacked: the outer one is an error, which is passed on, and the inner one is
  // an optional that is empty when there is nothing to use.
  auto text = args.opt_str(key);
  if (!text) return std::unexpected(text.error());
  return std::string(text->value_or(fallback));
}

// Shared by the three tools that add a comment; they differ just in `kind`. Everything is read and
// checked before the edit is applied, so a bad argument leaves the document unchanged.
R<Value> measurement_add(Automation& a, const Args& args, MeasureKind kind) {
  auto points = measurement_points(a, args);
  if (!points) return std::unexpected(points.error());
  if (points->points.empty()) return std::unexpected(invalid("measurement needs points"));
  // The scale at the first point holds for the whole measurement, even if later points lie in a
  // region with another scale. The empty test above must come first, since front() needs an
  // element.
  auto scale = scale_at(*points->doc, points->page, points->points.front());
  if (!scale) return std::unexpected(scale.error());
  auto label = text_or(args, "label", "");
  if (!label) return std::unexpected(label.error());
  auto author = text_or(args, "author", kAuthor);
  if (!author) return std::unexpected(author.error());
  measure::NewMeasurement m;
  m.page = points->page;
  m.kind = kind;
  // The points are moved out here, so any use of them, such as the scale lookup above, has to come
  // earlier.
  m.points = std::move(points->points);
  m.scale = std::move(*scale);
  m.label = std::move(*label);
  m.author = std::move(*author);
  return a.apply(args, engine::measure_edit(std::move(m)));
}

R<Value> measure_distance(Automation& a, const Args& args) { return measurement_add(a, args, MeasureKind::Distance); }
R<Value> measure_perimeter(Automation& a, const Args& args) { return measurement_add(a, args, MeasureKind::Perimeter); }
R<Value> measure_area(Automation& a, const Args& args) { return measurement_add(a, args, MeasureKind::Area); }

// Takes the same points and scale lookup as measurement_add(), but returns the computed reading
// and never calls apply(), so the document is not changed.
R<Value> measure_info(Automation& a, const Args& args) {
  auto points = measurement_points(a, args);
  if (!points) return std::unexpected(points.error());
  // Distance is the kind when "type" is absent. A "type" that is present but not a string is an
  // error, not a reason to fall back.
  MeasureKind kind = MeasureKind::Distance;
  if (const json::Value* type = args.get("type")) {
    const std::string* name = type->as_string();
    if (!name) return std::unexpected(invalid("type must be a string"));
    constexpr MeasureKind kinds[] = {MeasureKind::Distance, MeasureKind::Perimeter, MeasureKind::Area};
    // Names are compared with kind_text(), the same source reading_value() uses for "kind", so a
    // kind from an answer can be passed back as "type". The match is exact, including case.
    const auto* found = std::ranges::find_if(kinds, [&](MeasureKind k) { return measure::kind_text(k) == *name; });
    if (found == std::end(kinds)) return std::unexpected(invalid("type must be distance, perimeter or area"));
    kind = *found;
  }
  if (points->points.empty()) return std::unexpected(invalid("measurement needs points"));
  auto scale = scale_at(*points->doc, points->page, points->points.front());
  if (!scale) return std::unexpected(scale.error());
  // Works on user-space points, the same space in which the scale was looked up.
  auto reading = measure::reading(kind, points->points, *scale);
  if (!reading) return std::unexpected(failed(reading.error()));
  return Object{{"reading", reading_value(*reading)}, {"scale", scale_value(*scale)}};
}

// Collects the measurements of the whole document. measure_list() filters them by page afterwards,
// while measure_export() writes all of them.
R<measure::Listing> listing(Automation& a, const Args& args) {
  auto doc = a.doc(args);
  if (!doc) return std::unexpected(doc.error());
  auto list = (*doc)->measurements();
  if (!list) return std::unexpected(ToolError::failed(std::move(list.error())));
  return std::move(*list);
}

// The listing is written as it is made: on a file of many measurements
// the answer's text runs to hundreds of megabytes, many times the listing.
R<std::vector<Content>> measure_list(Automation& a, const Args& args) {
  auto list = listing(a, args);
  if (!list) return std::unexpected(list.error());
  auto page = args.opt_int("page");
  if (!page) return std::unexpected(page.error());
  // Pages below 1 name the first; a page past the last names none.
  std::optional<std::uint64_t> only;
  // The value is raised to 1 before the subtraction, so the cast to unsigned cannot wrap: page 3
  // gives index 2, and 0 or -4 give index 0.
  if (*page) only = static_cast<std::uint64_t>(std::max<std::int64_t>(**page, 1) - 1);
  // Dereferenced without a check because listing() has already resolved the same document from the
  // same arguments.
  const engine::Document& doc = **a.doc(args);
  // Captures by value, since a copy goes into the streaming callback, which outlives this call.
  const auto listed = [only](std::uint64_t p) { return !only || p == *only; };

  // Every point converted in one call, which reads each page once.
  std::vector<std::pair<engine::PageIndex, Point>> users;
  // Flattens the points of the listed measurements into one sequence. The callback walks the
  // measurements in the same order with the same filter, and both loops must stay alike or points
  // would land on the wrong measurement.
  for (const measure::Measurement& m : list->measurements) {
    if (!listed(m.page)) continue;
    for (const Point p : m.points) users.emplace_back(m.page, p);
  }
  auto converted = doc.measurement_to_view_all(users);
  users = {};
  std::vector<Point> views;
  views.reserve(converted.size());
  // One point that cannot be converted fails the whole call. This happens before any output is
  // written, while an error can still be returned in place of an answer.
  for (const auto& view : converted) {
    if (!view) return std::unexpected(ToolError::failed(view.error()));
    views.push_back(*view);
  }
  converted = {};
  // The callback runs after this function has returned, so it needs its own hold on the data.
  // Sharing one constant copy makes the callback cheap to copy, and since it holds no reference to
  // the document, it does not depend on the document staying open.
  auto held =
      std::make_shared<const std::pair<measure::Listing, std::vector<Point>>>(std::move(*list), std::move(views));
  std::vector<Content> out;
  out.emplace_back(Streamed{[held, listed](json::Stream& s) {
    const auto& [listing, views] = *held;
    const auto& measurements = listing.measurements;
    s.begin_object();
    s.key("count");
    // "count" is written before the array, so the matching measurements are counted in a pass of
    // their own. Unsupported entries are not included.
    s.value(static_cast<std::uint64_t>(
        std::ranges::count_if(measurements, [&](const measure::Measurement& m) { return listed(m.page); })));
    s.key("measurements");
    s.begin_array();
    // A single iterator runs through the flat list across all measurements. If the first has 2
    // points and the second 3, they take positions 0 to 1 and 2 to 4.
    auto view = views.begin();
    for (const measure::Measurement& m : measurements) {
      if (!listed(m.page)) continue;
      Array points;
      points.reserve(m.points.size());
      for (std::size_t i = 0; i < m.points.size(); ++i) points.push_back(point_value(*view++));
      std::vector<json::Member> members;
      members.reserve(8);
      members.push_back({"author", m.author});
      members.push_back({"id", m.id});
      // Indexes and pages are counted from 0 inside and from 1 in the answer. The index is the one
      // stored with the measurement, not its position in this filtered list.
      members.push_back({"index", m.index + 1});
      members.push_back({"label", m.label});
      members.push_back({"page", m.page + 1});
      members.push_back({"points", std::move(points)});
      members.push_back({"reading", reading_value(m.reading)});
      members.push_back({"scale", scale_value(m.scale)});
      s.value(Object(std::move(members)));
    }
    s.end();
    s.key("truncated");
    // Describes the listing of the whole document, so it can be true even when the requested page
    // is complete.
    s.value(listing.truncated);
    s.key("unsupported");
    s.begin_array();
    // The page filter applies here too. Each entry says where the measurement is and why it could
    // not be read as one.
    for (const measure::Unsupported& u : listing.unsupported)
      if (listed(u.page)) s.value(Object{{"index", u.index + 1}, {"page", u.page + 1}, {"reason", u.reason}});
    // Closes the "unsupported" array; the next call closes the outer object.
    s.end();
    s.end();
  }});
  return out;
}

R<Value> measure_snap(Automation& a, const Args& args) {
  auto page = a.page(args);
  if (!page) return std::unexpected(page.error());
  auto at = args.nums<2>("at");
  if (!at) return std::unexpected(at.error());
  // nums() succeeds with an empty optional when "at" is missing, so that case needs its own error.
  if (!*at) return std::unexpected(invalid("snapping needs at"));
  const engine::Document& doc = **a.doc(args);
  auto user = to_user(doc, *page, **at);
  if (!user) return std::unexpected(user.error());
  auto geometry = doc.measurement_paths(*page);
  if (!geometry) return std::unexpected(ToolError::failed(std::move(geometry.error())));

  measure::snap::SnapOptions options;
  // Pairs each argument with the option it sets. An argument that is not given turns its kind of
  // snap on, so a caller passes false to exclude one.
  for (auto [key, flag] : {std::pair<std::string_view, bool*>{"endpoints", &options.endpoints},
                           {"midpoints", &options.midpoints},
                           {"intersections", &options.intersections},
                           {"paths", &options.paths}}) {
    auto given = args.opt_bool(key);
    if (!given) return std::unexpected(given.error());
    *flag = given->value_or(true);
  }
  auto tolerance = args.opt_num("tolerance");
  if (!tolerance) return std::unexpected(tolerance.error());
  // The tolerance is measured horizontally on the displayed page.
  auto reach = to_user(doc, *page, {(**at)[0] + tolerance->value_or(6), (**at)[1]});
  if (!reach) return std::unexpected(reach.error());
  // The tolerance is given in displayed points but the geometry is in user space. For "at" (100,
  // 50) and the default of 6, the points (100, 50) and (106, 50) are both converted, and the
  // distance between the results is the search radius.
  const double radius = measure::distance(*user, *reach);

  // Stays false when intersections were not asked for, because a limit on them could not have
  // affected the answer then.
  const bool limited = options.intersections && geometry->intersection_limited(*user, radius);
  auto found = geometry->snap(*user, radius, options);
  if (!found) return std::unexpected(failed(found.error()));
  // Finding nothing within the radius is not an error: "snap" is then left as a default Value.
  Value target;
  if (*found) {
    auto view = to_view(doc, *page, (*found)->point);
    if (!view) return std::unexpected(view.error());
    std::string kind(measure::snap::kind_text((*found)->kind));
    std::ranges::transform(kind, kind.begin(), [](char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; });
    // The distance is taken between displayed points, so it is in the same units as the
    // "tolerance" argument and not in user space.
    target = Object{
        {"distance", number(measure::distance(**at, *view))}, {"kind", std::move(kind)}, {"point", point_value(*view)}};
  }
  return Object{{"intersection_limited", limited},
                {"segments", static_cast<std::uint64_t>(geometry->segments.size())},
                {"snap", std::move(target)},
                {"truncated", geometry->truncated}};
}

// Has three modes: "points" calibrates from two points, "units_per_point" sets the ratio directly,
// and with neither the scale in force is read and returned without an edit. Both setting modes go
// on to the region and the edit below.
R<Value> measure_scale(Automation& a, const Args& args) {
  auto page = a.page(args);
  if (!page) return std::unexpected(page.error());
  engine::Document& doc = **a.doc(args);
  auto precision = args.opt_int("precision");
  if (!precision) return std::unexpected(precision.error());
  // The range test that follows also protects the later casts to std::uint8_t: 256 would wrap to 0
  // and pass for a valid precision.
  const std::int64_t decimals = precision->value_or(2);
  // 7 to 255 are the scale's to refuse, with its own words.
  if (decimals < 0 || decimals > 255) return std::unexpected(invalid("precision must be between 0 and 6"));
  auto unit = text_or(args, "unit", "in");
  if (!unit) return std::unexpected(unit.error());

  // Looked up before the branches, because the calibration branch has to refuse it when both
  // arguments are given.
  const json::Value* per_point = args.get("units_per_point");
  std::optional<measure::Scale> scale;
  if (args.get("points")) {
    if (per_point) return std::unexpected(invalid("pass calibration points or units_per_point, not both"));
    auto points = measurement_points(a, args);
    if (!points) return std::unexpected(points.error());
    // measurement_points() allows anything from an empty list to the vertex limit, so the exact
    // count is checked here, before the two elements are used.
    if (points->points.size() != 2) return std::unexpected(invalid("scale calibration needs exactly two points"));
    auto distance = args.opt_num("distance");
    if (!distance) return std::unexpected(distance.error());
    if (!*distance) return std::unexpected(invalid("calibration needs a real-world distance"));
    // The points are already in user space, so the factor relates user-space length to the real
    // distance given in `unit`.
    auto made = measure::Scale::calibrate(points->points[0], points->points[1], **distance, *unit,
                                          static_cast<std::uint8_t>(decimals));
    if (!made) return std::unexpected(failed(made.error()));
    scale = std::move(*made);
  } else if (per_point) {
    auto units = args.opt_num("units_per_point");
    if (!units) return std::unexpected(units.error());
    // One displayed point measures that many units.
    auto origin = to_user(doc, *page, {0, 0});
    if (!origin) return std::unexpected(origin.error());
    auto step = to_user(doc, *page, {1, 0});
    if (!step) return std::unexpected(step.error());
    auto made = measure::Scale::calibrate(*origin, *step, **units, *unit, static_cast<std::uint8_t>(decimals));
    if (!made) return std::unexpected(failed(made.error()));
    scale = std::move(*made);
  } else {
    auto at = args.nums<2>("at");
    if (!at) return std::unexpected(at.error());
    // Without "at", the scale is read at the top-left corner of the displayed page.
    auto user = to_user(doc, *page, at->value_or(std::array<double, 2>{0, 0}));
    if (!user) return std::unexpected(user.error());
    auto current = scale_at(doc, *page, *user);
    if (!current) return std::unexpected(current.error());
    // Reading ends here, so "rect" and "name" play no part in it.
    return Object{{"scale", scale_value(*current)}};
  }

  auto rect = args.nums<4>("rect");
  if (!rect) return std::unexpected(rect.error());
  std::array<double, 4> view{0, 0, 0, 0};
  if (*rect) {
    // Two opposite corners in displayed points, as x, y, x, y. They may come in either order,
    // because the box is sorted after conversion.
    view = **rect;
    if (!measure::within_bounds(view))
      return std::unexpected(invalid("viewport coordinates must be within 1e9 points"));
  } else if (*page < doc.info.pages.size()) {
    // Without "rect", the scale covers the whole displayed page.
    view = {0, 0, doc.info.pages[*page].width, doc.info.pages[*page].height};
  }
  auto corner0 = to_user(doc, *page, {view[0], view[1]});
  if (!corner0) return std::unexpected(corner0.error());
  auto corner1 = to_user(doc, *page, {view[2], view[3]});
  if (!corner1) return std::unexpected(corner1.error());
  // Conversion can flip or turn the axes, so the corners are sorted again into minimum and
  // maximum. Corners that convert to (0, 792) and (612, 0), for example, give the box 0, 0, 612,
  // 792.
  const engine::Rect4 box{std::min((*corner0)[0], (*corner1)[0]), std::min((*corner0)[1], (*corner1)[1]),
                          std::max((*corner0)[0], (*corner1)[0]), std::max((*corner0)[1], (*corner1)[1])};
  auto name = text_or(args, "name", "Drawing scale");
  if (!name) return std::unexpected(name.error());

  // Built before the edit, because the next statement moves the scale away.
  Value written = scale_value(*scale);
  auto summary = a.apply(args, engine::scale_edit(*page, box, std::move(*name), std::move(*scale)));
  if (!summary) return summary;
  // Adds the new scale to the edit's own summary, which must be a JSON object for this to work.
  summary->as_object()->insert("scale", std::move(written));
  return summary;
}

R<Value> measure_export(Automation& a, const Args& args) {
  auto list = listing(a, args);
  if (!list) return std::unexpected(list.error());
  // The whole text is made in memory before the output path is looked at, so a document that
  // cannot be listed leaves the target file untouched.
  const std::string text = measure::csv(list->measurements);
  auto out = args.str("out");
  if (!out) return std::unexpected(out.error());
  auto path = a.resolve(*out, true);
  if (!path) return std::unexpected(path.error());
  if (auto written = write_atomic(*path, text); !written) return std::unexpected(written.error());
  // "count" is the number of measurements written. For the unsupported ones this answer gives just
  // their number; measure_list() gives the reasons.
  return Object{{"count", static_cast<std::uint64_t>(list->measurements.size())},
                {"path", lossy_text(*path)},
                {"truncated", list->truncated},
                {"unsupported", static_cast<std::uint64_t>(list->unsupported.size())}};
}

}  // namespace

void install_measure_tools(Automation& automation) {
  // Static storage keeps the table valid after this function returns. The entries share one
  // signature: each takes the automation and the arguments and returns a single JSON value.
  static constexpr std::pair<std::string_view, ValueTool> kTools[] = {
      {"measure_distance", &measure_distance}, {"measure_perimeter", &measure_perimeter},
      {"measure_area", &measure_area},         {"measure_info", &measure_info},
      {"measure_snap", &measure_snap},         {"measure_scale", &measure_scale},
      {"measure_export", &measure_export},
  };
  install_value_tools(automation, kTools);
  // Installed on its own because it returns a list of contents holding a streamed item, which does
  // not fit the signature of the table above.
  automation.install("measure_list", &measure_list);
}

}  // namespace tavrel::automation
