/*
 * Creates measurement annotations and reads them back with their values computed anew. add checks
 * a request, computes its reading, has annot::add_annotation store a plain shape, then writes the
 * measurement's own keys into that annotation and has its appearance drawn. list walks the
 * annotations of the pages, picks those whose /IT names a measurement kind and sorts them into
 * measurements and unsupported entries. Both ways go through validate_geometry and reading, so a
 * stored measurement meets the same geometry rules again when it is listed.
 */
#include "measure/measurement.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

#include "annot/add.h"
#include "annot/change.h"
#include "cos/stored_items.h"
#include "measure/page.h"
#include "model/page.h"
#include "platform/number_text.h"

namespace tavrel::measure {
namespace {

using cos::Array;
using cos::Dict;
using cos::Object;

// Closer than this, two vertices are the same point.
constexpr double kSamePoint = 1e-6;
// 180 / pi, which turns the radians of atan2 into degrees.
constexpr double kDegrees = 57.29577951308232;

template <class T = void>
MeasureResult<T> fail(std::string_view message) {
  return std::unexpected(invalid(std::string(message)));
}

// Twice the signed area of the triangle that a and b span: (1,0) with (0,1) gives 1, swapped it
// gives -1, and parallel vectors give 0.
double cross(Point a, Point b) { return a[0] * b[1] - a[1] * b[0]; }
Point minus(Point a, Point b) { return {a[0] - b[0], a[1] - b[1]}; }

bool points_within_bounds(std::span<const Point> points) {
  // The count is tested first, so an overlong list is refused without a look at its coordinates.
  return points.size() <= kMaxVertices &&
         std::ranges::all_of(points, [](const Point& p) { return within_bounds(std::span<const double>(p)); });
}

// Whether two consecutive points of the list are the same point.
bool repeats(std::span<const Point> points) {
  // The step from the last point back to the first is not looked at. Lists of fewer than two
  // points never enter the loop and repeat nothing.
  for (std::size_t i = 1; i < points.size(); ++i)
    if (distance(points[i - 1], points[i]) < kSamePoint) return true;
  return false;
}

// Whether edges i < j of the closed ring cross; edges that share a vertex
// and parallel edges do not count.
bool edges_cross(std::span<const Point> ring, std::size_t i, std::size_t j) {
  const std::size_t n = ring.size();
  // Edge n - 1 ends where edge 0 starts, so that pair shares a vertex too. With four vertices, the
  // pairs (0, 2) and (1, 3) are the ones that get past this line.
  if (j < i + 2 || (i == 0 && j == n - 1)) return false;
  const Point pi = ring[i];
  const Point d1 = minus(ring[(i + 1) % n], pi);
  const Point pj = ring[j];
  const Point d2 = minus(ring[(j + 1) % n], pj);
  const double d = cross(d1, d2);
  if (!std::isfinite(d) || std::fabs(d) < 1e-12) return false;
  const Point between = minus(pj, pi);
  // Solves pi + s * d1 = pj + t * d2. The edges meet when both s and t lie in 0 to 1, ends
  // included, so an edge that merely touches a vertex of another counts as crossing. For
  // (0,0)-(2,2) against (0,2)-(2,0), d is -8 and both crosses are -4, which puts the meeting point
  // at s = t = 0.5.
  const double s = cross(between, d2) / d;
  const double t = cross(between, d1) / d;
  return s >= 0 && s <= 1 && t >= 0 && t <= 1;
}

// Whether two edges of the closed ring cross. Only edges whose bounding
// boxes meet can cross, so the edges are swept in order of their left ends
// and each is tested against those still open beside it: a ring of a
// thousand vertices is not a million pair tests.
bool self_intersects(std::span<const Point> ring) {
  struct Box {
    double x0, x1, y0, y1;
    // The edge's number in the ring, kept here because sorting the boxes loses it. Edge i runs
    // from vertex i to the next one, and the last edge closes the ring.
    std::size_t edge;
  };
  const std::size_t n = ring.size();
  std::vector<Box> boxes(n);
  for (std::size_t i = 0; i < n; ++i) {
    const Point a = ring[i], b = ring[(i + 1) % n];
    // Widened by a rounding's worth, so that boxes that touch meet.
    const auto pad = [](double u, double v) { return (std::fabs(u) + std::fabs(v) + 1) * 1e-12; };
    const double px = pad(a[0], b[0]), py = pad(a[1], b[1]);
    boxes[i] = {std::min(a[0], b[0]) - px, std::max(a[0], b[0]) + px, std::min(a[1], b[1]) - py,
                std::max(a[1], b[1]) + py, i};
  }
  std::sort(boxes.begin(), boxes.end(), [](const Box& a, const Box& b) { return a.x0 < b.x0; });
  std::vector<Box> open;
  for (const Box& box : boxes) {
    // Boxes arrive with rising x0, so one that ends left of this box cannot meet a later box
    // either and is dropped for good. Those that stay overlap this box in x, which leaves y to be
    // compared.
    std::erase_if(open, [&](const Box& o) { return o.x1 < box.x0; });
    // The sweep meets edges by position, not by number, while edges_cross expects the smaller
    // number first for its test of neighbours; hence the min and max.
    for (const Box& o : open)
      if (o.y1 >= box.y0 && box.y1 >= o.y0 && edges_cross(ring, std::min(o.edge, box.edge), std::max(o.edge, box.edge)))
        return true;
    open.push_back(box);
  }
  return false;
}

annot::Shape shape_of(const NewMeasurement& request) {
  // Expects points that validate_geometry has passed, since front and back need a list that is not
  // empty. Where an area's list repeats its first point at the end, the polygon gets that copy as
  // well.
  const std::vector<Point>& points = request.points;
  switch (request.kind) {
    case MeasureKind::Distance:
      return annot::Shape{
          annot::Shape::Line{annot::LineEnding::None, annot::LineEnding::OpenArrow, points.front(), points.back()}};
    case MeasureKind::Perimeter:
      return annot::Shape{annot::Shape::PolyLine{annot::LineEnding::None, annot::LineEnding::None, points}};
    case MeasureKind::Area: break;
  }
  return annot::Shape{annot::Shape::Polygon{false, points}};
}

// The kind named by an annotation's /IT, when it is a measurement's.
std::optional<MeasureKind> kind_of(const Dict& dict) {
  const Object* intent = dict.get("IT");
  const auto name = intent ? intent->as_name() : std::nullopt;
  if (!name) return std::nullopt;
  // Compares against kind_intent, the same table add writes /IT from, so the two cannot drift
  // apart. PolyLineDimension, for one, gives Perimeter.
  for (MeasureKind kind : {MeasureKind::Distance, MeasureKind::Perimeter, MeasureKind::Area})
    if (*name == kind_intent(kind)) return kind;
  return std::nullopt;
}

MeasureResult<std::vector<Point>> read_points(const cos::Document& doc, const Dict& dict, MeasureKind kind) {
  const Object* entry = dict.get(kind == MeasureKind::Distance ? "L" : "Vertices");
  if (!entry) return fail<std::vector<Point>>("measurement has no vertices");
  // A list of its own is read without being kept in the document's cache:
  // thousands of long vertex lists would otherwise stay in memory.
  Object own;
  // entry is turned to point at own, which is why own is declared outside this block: it has to
  // live as long as the array taken from it.
  if (const auto ref = entry->as_ref()) {
    if (auto loaded = doc.read_uncached(ref->num)) own = std::move(*loaded);
    entry = &own;
  }
  const Array* numbers = entry->as_array();
  if (!numbers) return fail<std::vector<Point>>("invalid measurement vertices");
  // Checked before the vector is allocated, so the file cannot ask for more than the limit. An odd
  // count would leave the last x without a y.
  if (numbers->size() > kMaxVertexNumbers || numbers->size() % 2 != 0)
    return fail<std::vector<Point>>("invalid measurement vertex count");
  std::vector<Point> points(numbers->size() / 2);
  for (std::size_t i = 0; i < numbers->size(); ++i) {
    const Object& element = (*numbers)[i];
    // An element may itself be a reference; a direct number is read without the detour through
    // resolve.
    const std::optional<double> v = element.as_ref() ? doc.resolve(element)->as_f64() : element.as_f64();
    if (!v) return fail<std::vector<Point>>("invalid vertex");
    // Number i belongs to point i / 2, as x when i is even and y when it is odd: number 5 is the y
    // of point 2.
    points[i / 2][i % 2] = *v;
  }
  return points;
}

}  // namespace

std::string_view kind_text(MeasureKind kind) {
  static constexpr std::string_view kTexts[] = {"distance", "perimeter", "area"};
  // The order of the table has to match the values of the enumerators. The modulo keeps the index
  // inside the table even for a value that is none of them.
  return kTexts[static_cast<std::size_t>(kind) % 3];
}

std::string_view kind_intent(MeasureKind kind) {
  static constexpr std::string_view kIntents[] = {"LineDimension", "PolyLineDimension", "PolygonDimension"};
  // These names end up in files as /IT. Changing one makes measurements stored under the old name
  // invisible to kind_of, and so to list.
  return kIntents[static_cast<std::size_t>(kind) % 3];
}

MeasureResult<> validate_geometry(MeasureKind kind, std::span<const Point> points) {
  // Has to come first: NaN coordinates would break the ordering that the sort in self_intersects
  // relies on, and would pass the distance tests, whose comparisons are false for NaN.
  if (!points_within_bounds(points)) return fail(kGeometryMessage);
  if (kind == MeasureKind::Distance && points.size() != 2) return fail("distance needs exactly two points");
  if (kind == MeasureKind::Perimeter && points.size() < 2) return fail("perimeter needs at least two points");
  if (kind == MeasureKind::Area) {
    if (points.size() < 3) return fail("area needs at least three points");
    // A ring may repeat its first point to close itself, and that copy is left out of the checks
    // below. Kept in, A, B, C, A would give C-A and A-B numbers that are no longer adjacent, and
    // their shared point A would count as a crossing. From four points on, dropping one still
    // leaves three. The caller's list is not changed.
    if (points.size() >= 4 && distance(points.back(), points.front()) < kSamePoint)
      points = points.first(points.size() - 1);
  }
  if (repeats(points)) return fail("adjacent measurement vertices must be distinct");
  if (kind == MeasureKind::Area && self_intersects(points)) return fail("area boundary must not intersect itself");
  return {};
}

MeasureResult<Reading> reading(MeasureKind kind, std::span<const Point> points, const Scale& scale) {
  // The number of points a kind needs is not checked here but in validate_geometry. With fewer
  // than two points the length simply comes out as 0.
  if (!points_within_bounds(points)) return fail<Reading>(kGeometryMessage);
  if (auto valid = scale.validate(); !valid) return std::unexpected(valid.error());
  Reading r;
  r.kind = kind;
  if (!points.empty()) {
    // For a list of more than two points, the deltas and the angle describe the straight run from
    // the first point to the last, not the path between them. They are scaled before atan2, so the
    // angle is that of the measured object when x and y have different scales.
    r.delta_x = (points.back()[0] - points.front()[0]) * scale.x;
    r.delta_y = (points.back()[1] - points.front()[1]) * scale.y;
  }
  r.angle = std::atan2(r.delta_y, r.delta_x) * kDegrees;
  double length = 0;
  // Each leg is scaled by axis before its length is taken, because one factor applied afterwards
  // could not serve two scales. With x = 1 and y = 2, the leg (3, 2) measures hypot(3, 4) = 5.
  for (std::size_t i = 1; i < points.size(); ++i)
    length += std::hypot((points[i][0] - points[i - 1][0]) * scale.x, (points[i][1] - points[i - 1][1]) * scale.y);
  r.length = length * scale.distance_factor;
  if (kind == MeasureKind::Area && points.size() >= 3) {
    // Adds up a fan of triangles around the first point. The crosses are signed, so in a concave
    // ring the parts that lie outside cancel out, and fabs then removes the direction in which the
    // ring was drawn. The rectangle (0,0), (4,0), (4,3), (0,3) gives 12 + 12 = 24, so its area is
    // 12 before scaling.
    double twice = 0;
    for (std::size_t i = 1; i + 1 < points.size(); ++i)
      twice += cross(minus(points[i], points[0]), minus(points[i + 1], points[0]));
    r.area = std::fabs(twice / 2) * scale.x * scale.y * scale.area_factor;
  }
  r.value = kind == MeasureKind::Area ? r.area : r.length;
  r.unit = kind == MeasureKind::Area ? scale.area_unit : scale.unit;
  r.label = platform::fixed_decimals_even(r.value, scale.precision) + " " + r.unit;
  if (!std::isfinite(r.value)) return fail<Reading>("measurement overflows its scale");
  return r;
}

MeasureResult<std::size_t> add(cos::Document& doc, const NewMeasurement& request, const annot::Meta& meta) {
  if (auto valid = validate_geometry(request.kind, request.points); !valid) return std::unexpected(valid.error());
  const auto read = reading(request.kind, request.points, request.scale);
  if (!read) return std::unexpected(read.error());
  // Valid geometry can still measure nothing: (0,0), (1,0), (2,0) passes as an area, having
  // distinct neighbours and no crossing, yet encloses 0.
  if (!(read->value > 0)) return fail<std::size_t>("measurement must have a positive length or area");
  // The limit counts bytes, so text with multi-byte characters reaches it with fewer characters.
  if (request.label.size() > kMaxLabelBytes || request.author.size() > kMaxLabelBytes)
    return fail<std::size_t>("measurement label and author must be at most 512 bytes");
  // Built before add_annotation, so that a scale that cannot be written is refused while the
  // document is still untouched.
  auto measure = request.scale.dictionary();
  if (!measure) return std::unexpected(measure.error());

  const annot::NewAnnotation annotation{request.page,    shape_of(request), request.color, request.fill,
                                        request.opacity, request.width,     read->label,   request.author};
  const auto index = annot::add_annotation(doc, annotation, meta);
  if (!index) return std::unexpected(MeasureError::annot(index.error()));

  // add_annotation hands back just a place on the page, so the annotation is looked up for its
  // reference and a copy of its dictionary. The edits below go into that copy and reach the
  // document through update_dict.
  auto found = measure::annot(doc, request.page, *index);
  if (!found) return std::unexpected(found.error());
  const cos::ObjRef ref = found->first;
  Dict& dict = found->second;
  // kind_of recognises the annotation by /IT, and /Measure carries the scale from which
  // read_checked computes the value again. LVMeasureValue is a text of the result and is not
  // consulted there.
  dict.set("IT", Object::name(kind_intent(request.kind)));
  dict.set("Measure", Object(std::move(*measure)));
  dict.set("Subj", Object(cos::PdfString::text(kind_text(request.kind))));
  dict.set("LVMeasureLabel", Object(cos::PdfString::text(request.label)));
  dict.set("LVMeasureValue", Object(cos::PdfString::text(read->label)));
  if (request.kind == MeasureKind::Distance) {
    // Arrows at both ends, where shape_of asks for one at the end point alone.
    dict.set("LE", Object(Array{Object::name("OpenArrow"), Object::name("OpenArrow")}));
    dict.set("Cap", Object(true));
    dict.set("CP", Object::name("Top"));
  }
  // Room for the caption that the appearance draws 12 points below the
  // top: at least 40 wide (6 per byte of the text) and 16 taller.
  if (const Object* rect = dict.get("Rect"); rect && rect->as_array() && rect->as_array()->size() == 4) {
    // The numbers are copied out because setting Rect below replaces the object that rect points
    // at. If one of the four is not a number, the rectangle stays as it is.
    std::array<double, 4> r{};
    bool numbers = true;
    for (std::size_t i = 0; i < 4; ++i) {
      const auto v = (*rect->as_array())[i].as_f64();
      numbers = numbers && v.has_value();
      r[i] = v.value_or(0);
    }
    if (numbers) {
      const double cx = (r[0] + r[2]) / 2;
      // Half of the width the caption needs. A label of 10 bytes needs 60, so h is 30; one of 5
      // bytes would need 30 but gets the least width of 40, so h is 20. The min and max below
      // widen the rectangle around its centre and leave one that is already wider alone.
      const double h = std::max(6.0 * static_cast<double>(read->label.size()), 40.0) / 2;
      dict.set("Rect", nums(std::min(r[0], cx - h), r[1], std::max(r[2], cx + h), r[3] + 16));
    }
  }
  // Stored before set_appearance, which gets no more than the reference and so has to find the
  // finished dictionary in the document. dict is moved from here and must not be used afterwards.
  auto stored = doc.update_dict(ref.num, ref.gen, [&](Dict& d) { d = std::move(dict); });
  if (!stored) return fail<std::size_t>(stored.error().display());
  if (auto drawn = annot::set_appearance(doc, ref); !drawn) return std::unexpected(MeasureError::annot(drawn.error()));
  return *index;
}

namespace {

// The points of a measurement, checked for its kind. A vertex list that
// several measurements name is read and checked once a listing: a small
// file whose measurements name a few long lists again and again costs what
// its lists cost. At most a million points are kept for this.
class VertexLists {
 public:
  MeasureResult<std::vector<Point>> checked(const cos::Document& doc, const Dict& dict, MeasureKind kind) {
    const Object* entry = dict.get(kind == MeasureKind::Distance ? "L" : "Vertices");
    const auto ref = entry ? entry->as_ref() : std::nullopt;
    // A direct list belongs to this one dictionary, so there is nothing to share and it is not
    // kept.
    if (!ref) return read(doc, dict, kind);
    // The kind is part of the key because the verdict depends on it: a list of two points passes
    // as a perimeter and fails as an area.
    const Key key{ref->num, ref->gen, kind};
    // The kept list is copied out, so read_checked may move the points from its result without
    // emptying the entry.
    if (const auto found = lists_.find(key); found != lists_.end()) return found->second;
    auto points = read(doc, dict, kind);
    const std::size_t size = points ? points->size() : 0;
    // Failures are kept as well, at a size of 0, so a bad list named many times is read once. A
    // list that would push the total over the limit is returned but not kept, and a shorter one
    // after it may still fit.
    if (held_ + size <= kMaxHeld) {
      held_ += size;
      lists_.emplace(key, points);
    }
    return points;
  }

 private:
  using Key = std::tuple<std::uint32_t, std::uint16_t, MeasureKind>;
  static constexpr std::size_t kMaxHeld = 1'000'000;
  std::map<Key, MeasureResult<std::vector<Point>>> lists_;
  // The number of points held in lists_, which must grow together with it.
  std::size_t held_ = 0;

  static MeasureResult<std::vector<Point>> read(const cos::Document& doc, const Dict& dict, MeasureKind kind) {
    auto points = read_points(doc, dict, kind);
    if (!points) return points;
    if (auto valid = validate_geometry(kind, *points); !valid) return std::unexpected(valid.error());
    return points;
  }
};

MeasureResult<Measurement> read_checked(const cos::Document& doc, const Dict& dict, MeasureKind kind,
                                        std::uint64_t page, std::uint64_t index, VertexLists& lists) {
  const Object* measure = dict.get("Measure");
  if (!measure) return fail<Measurement>("measurement has no scale");
  // The scale is read before the points, so a measurement with an unusable scale costs no reading
  // of vertices.
  auto scale = Scale::read(doc, *measure);
  if (!scale) return std::unexpected(scale.error());
  auto points = lists.checked(doc, dict, kind);
  if (!points) return std::unexpected(points.error());
  auto computed = reading(kind, *points, *scale);
  if (!computed) return std::unexpected(computed.error());
  Measurement m;
  m.page = page;
  m.index = index;
  m.id = text(dict, "NM");
  m.author = text(dict, "T");
  m.label = text(dict, "LVMeasureLabel");
  // Moved this late because reading needed both the points and the scale above.
  m.points = std::move(*points);
  m.scale = std::move(*scale);
  m.reading = std::move(*computed);
  return m;
}

}  // namespace

MeasureResult<Measurement> read_measurement(const cos::Document& doc, const Dict& dict, MeasureKind kind,
                                            std::uint64_t page, std::uint64_t index) {
  // Used for this one call, so nothing is shared between calls. The kind is taken from the caller
  // and not compared with the dictionary's /IT.
  VertexLists lists;
  return read_checked(doc, dict, kind, page, index, lists);
}

Listing list(const cos::Document& doc) {
  Listing listing;
  VertexLists lists;
  // Runs across all pages, not per page.
  std::size_t examined = 0;
  const std::vector<model::Page> pages = model::pages(doc);
  for (std::size_t p = 0; p < pages.size(); ++p) {
    const Object* entry = pages[p].dict.get("Annots");
    if (!entry) continue;
    const cos::SharedObject resolved = doc.resolve(*entry);
    const Array* annots = resolved->as_array();
    if (!annots) continue;
    for (std::size_t i = 0; i < annots->size(); ++i) {
      // Counts entries of /Annots whether or not they are measurements, so the limit bounds the
      // work and not just the result. Exactly kMaxListed entries are still listed in full; one
      // more ends the listing with what was found so far.
      if (++examined > kMaxListed) {
        listing.truncated = true;
        return listing;
      }
      // Read, not kept: a file of many comments stays out of memory.
      const cos::SharedObject element = cos::resolve_unkept(doc, (*annots)[i]);
      const Dict* dict = element->dict_of();
      if (!dict) continue;
      const auto kind = kind_of(*dict);
      if (!kind) continue;
      // p and i count from 0 and name the page and the place in its /Annots, the same pair that
      // annot takes. They are not a running number of measurements.
      auto m = read_checked(doc, *dict, *kind, p, i, lists);
      // A measurement that cannot be read is reported with its message, and the listing goes on
      // with the next one.
      if (m)
        listing.measurements.push_back(std::move(*m));
      else
        listing.unsupported.push_back(Unsupported{p, i, m.error().display()});
    }
  }
  return listing;
}

MeasureResult<std::pair<cos::ObjRef, Dict>> annot(const cos::Document& doc, std::uint64_t page_index,
                                                  std::uint64_t index) {
  using Found = std::pair<cos::ObjRef, Dict>;
  // Returns whatever annotation stands at that place, without checking that it is a measurement.
  // The dictionary is a copy, so changes to it have to be written back under the returned
  // reference.
  auto found = page(doc, page_index);
  if (!found) return std::unexpected(found.error());
  const Object* entry = found->first.get("Annots");
  if (!entry) return fail<Found>("page has no annotations");
  const cos::SharedObject resolved = doc.resolve(*entry);
  const Array* annots = resolved->as_array();
  if (!annots || index >= annots->size()) return fail<Found>("measurement annotation does not exist");
  // An annotation written directly into the array has no object number under which a changed
  // dictionary could be stored.
  const auto ref = (*annots)[index].as_ref();
  if (!ref) return fail<Found>("inline measurement annotations cannot be edited yet");
  const cos::SharedObject object = doc.get(*ref);
  const Dict* dict = object->dict_of();
  if (!dict) return fail<Found>("invalid annotation dictionary");
  return Found{*ref, *dict};
}

}  // namespace tavrel::measure
