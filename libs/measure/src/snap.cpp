/*
 * Gathers the painted line work of a page as segments, endpoints and midpoints in page space, and
 * finds which of them a point should snap to. geometry() looks up the page and hands its contents
 * to a Walker, which follows the path operators under the current matrix and recurses into forms.
 * A path collects in a Geometry of its own and joins the result when a painting operator ends it.
 * The counts of bytes, streams and operations are shared by the page and its forms; reaching a
 * limit sets truncated and keeps what was gathered. snap() and intersection_limited() then read
 * the finished Geometry without changing it.
 */
#include "measure/snap.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <numbers>
#include <optional>
#include <set>
#include <span>
#include <string>

#include "content/budget.h"
#include "content/matrix.h"
#include "content/op.h"
#include "measure/page.h"

namespace tavrel::measure::snap {

// The limit published in the header and the content budget are separate constants; the build stops
// if one is changed without the other.
static_assert(kMaxOperations == content::PageBudget::kOperations);

namespace {

using content::Matrix;
using cos::Dict;
using cos::Object;

// Lengths and parameters at or below these count as nothing.
constexpr double kTiny = 1e-9;
// The square of kTiny, for comparing squared lengths without taking a root.
constexpr double kTinySquared = 1e-18;
// A better candidate must be nearer by more than this.
constexpr double kBetter = 1e-9;

// NaN, infinities and coordinates beyond kMaxCoordinate all fail here, so stored segments hold
// finite, bounded numbers.
bool usable(Point p) {
  return std::isfinite(p[0]) && std::isfinite(p[1]) && std::fabs(p[0]) <= kMaxCoordinate &&
         std::fabs(p[1]) <= kMaxCoordinate;
}

double dist(Point a, Point b) { return std::hypot(b[0] - a[0], b[1] - a[1]); }

// The point of the segment a → b nearest to p; a itself when the segment has
// no length.
Point nearest(Point a, Point b, Point p) {
  const double dx = b[0] - a[0], dy = b[1] - a[1];
  const double len2 = dx * dx + dy * dy;
  // Written as a negated >= so that a NaN length also returns a and never reaches the division.
  if (!(len2 >= kTinySquared)) return a;
  // t is 0 at a and 1 at b; the clamp keeps the answer on the segment. For a = (0, 0), b = (10,
  // 0), p = (12, 3), t is 120 / 100 = 1.2, clamped to 1, which gives b.
  const double t = std::clamp(((p[0] - a[0]) * dx + (p[1] - a[1]) * dy) / len2, 0.0, 1.0);
  return {a[0] + t * dx, a[1] + t * dy};
}

// The distance of `a` from `p` when it is at most `r`. A snap looks at every
// point and segment of the page, so those surely out of reach are passed
// over on their squared distance (a little wider than hypot's rounding)
// before hypot is paid for.
std::optional<double> within(Point a, Point p, double r) {
  const double dx = a[0] - p[0], dy = a[1] - p[1];
  if (dx * dx + dy * dy > r * r * (1 + 1e-9)) return std::nullopt;
  const double d = std::hypot(dx, dy);
  // The exact test. A NaN distance passes the squared comparison above and is turned away here.
  if (!(d <= r)) return std::nullopt;
  return d;
}

bool near_segment(const Segment& s, Point p, double r) { return within(nearest(s.a, s.b, p), p, r).has_value(); }

Point mid(Point a, Point b) { return {(a[0] + b[0]) / 2, (a[1] + b[1]) / 2}; }

// Compares against the room left, because testing a + b itself would come after the wrap.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

// The resolved dictionary of a resources entry (a dictionary, or a
// stream's), kept alive with the object holding it.
struct Resources {
  cos::SharedObject holder;
  const Dict* dict = nullptr;
};

// dict points into the object that holder keeps alive, so it must not be used after holder is
// gone. A null entry, or an object without a dictionary, leaves dict null.
Resources resources_of(const cos::Document& doc, const Object* entry) {
  if (!entry) return {};
  cos::SharedObject resolved = doc.resolve(*entry);
  const Dict* dict = resolved->dict_of();
  return {std::move(resolved), dict};
}

// Holds the state of one reading of one page. walk() decodes contents and passes them to ops(),
// ops() hands each Do to draw(), and draw() calls walk() again one level deeper. The counters are
// never reset in between, so nested forms spend from the same limits as the page. The document and
// the output are held by reference and must outlive the walker.
class Walker {
 public:
  Walker(const cos::Document& doc, Geometry& out) : doc_(doc), out_(out) {}

  // `form`, when the contents are a form drawn by reference, keys the
  // decoded bytes kept for the rest of the reading.
  void walk(const Object& contents, const Resources& resources, const Matrix& matrix, std::uint32_t depth,
            std::optional<cos::ObjRef> form = std::nullopt);

 private:
  // A form's content as decoded within `bound`; no bytes when that failed.
  struct Decoded {
    std::shared_ptr<const cos::Buffer> bytes;
    std::uint64_t bound = 0;
  };
  const Decoded& decode_form(const cos::Stream& stream, cos::ObjRef form);

  void ops(content::ByteSpan bytes, const Resources& resources, const Matrix& matrix, std::uint32_t depth);
  void draw(const Object& name, const Resources& resources, const Matrix& ctm, std::uint32_t depth);
  // The min keeps the unsigned subtraction from wrapping when decoded_ has gone past the limit.
  std::uint64_t budget_left() const { return kMaxDecodedBytes - std::min(decoded_, kMaxDecodedBytes); }

  const cos::Document& doc_;
  Geometry& out_;
  // The forms being drawn, so that none draws itself.
  std::set<cos::ObjRef> walking_;
  // A form drawn many times (a figure's symbol, a hostile page's twenty
  // draws of one huge form) is decoded once; each draw still counts its
  // bytes and operations against the page's budget.
  std::map<cos::ObjRef, Decoded> forms_;
  std::uint64_t decoded_ = 0;
  std::uint64_t streams_ = 0;
  std::uint64_t operations_ = 0;
};

// The returned reference points into forms_, a std::map, so it stays valid when other forms are
// added.
const Walker::Decoded& Walker::decode_form(const cos::Stream& stream, cos::ObjRef form) {
  const std::uint64_t bound = budget_left();
  const auto [at, added] = forms_.try_emplace(form);
  Decoded& kept = at->second;
  // The budget only shrinks: bytes within it, or a failure at a bound at
  // least as large, are what decoding again would give.
  const bool reusable = !added && (kept.bytes ? kept.bytes->size() <= bound : bound <= kept.bound);
  // After a failure at bound 1000, a budget of 400 reuses the failure. Kept bytes of size 300
  // serve a budget of 400, but at 200 left the stream is decoded again and the entry replaced.
  if (reusable) return kept;
  auto bytes = stream.decoded_within(bound);
  kept.bytes = bytes ? std::make_shared<const cos::Buffer>(std::move(*bytes)) : nullptr;
  kept.bound = bound;
  return kept;
}

void Walker::walk(const Object& contents, const Resources& resources, const Matrix& matrix, std::uint32_t depth,
                  std::optional<cos::ObjRef> form) {
  // The page's own contents are depth 0. Once truncated is set, each later walk ends here, so no
  // further form is decoded.
  if (depth > kMaxFormDepth || streams_ >= kMaxStreams || out_.truncated) {
    out_.truncated = true;
    return;
  }
  const cos::SharedObject resolved = doc_.resolve(contents);
  if (const cos::Stream* stream = resolved->as_stream()) {
    if (decoded_ >= kMaxDecodedBytes) {
      out_.truncated = true;
      return;
    }
    if (form) {
      // Copies the shared pointer, so the bytes stay alive through ops() whatever nested draws do
      // to the cache entry.
      const std::shared_ptr<const cos::Buffer> bytes = decode_form(*stream, *form).bytes;
      if (!bytes) {
        out_.unreadable = saturating_add(out_.unreadable, 1);
        return;
      }
      ops(content::ByteSpan(bytes->data(), bytes->size()), resources, matrix, depth);
      return;
    }
    auto bytes = stream->decoded_within(budget_left());
    if (!bytes) {
      out_.unreadable = saturating_add(out_.unreadable, 1);
      return;
    }
    ops(content::ByteSpan(bytes->data(), bytes->size()), resources, matrix, depth);
    return;
  }
  const cos::Array* pieces = resolved->as_array();
  // Contents that are neither a stream nor an array add nothing and are not counted as unreadable.
  if (!pieces) return;
  // The pieces are joined before parsing, so a path or matrix begun in one carries on in the next.
  // decoded_ does not move until ops() runs, which is why joined.size() is measured against this
  // budget here.
  const std::uint64_t budget = budget_left();
  cos::Buffer joined;
  for (const Object& piece : *pieces) {
    const cos::SharedObject element = doc_.resolve(piece);
    const cos::Stream* stream = element->as_stream();
    if (!stream) continue;
    // Also keeps the subtraction below from wrapping, since the added line breaks can carry joined
    // past the budget.
    if (joined.size() >= budget) {
      out_.truncated = true;
      break;
    }
    auto bytes = stream->decoded_within(budget - joined.size());
    if (!bytes) {
      out_.unreadable = saturating_add(out_.unreadable, 1);
      continue;
    }
    joined.insert(joined.end(), bytes->begin(), bytes->end());
    // Keeps tokens of neighbouring pieces apart: a piece ending in "10" before one starting with
    // "5 l" would otherwise read as 105.
    joined.push_back('\n');
  }
  ops(content::ByteSpan(joined.data(), joined.size()), resources, matrix, depth);
}

// A name that leads to no form, such as one for an image, is passed over without setting a flag.
void Walker::draw(const Object& name_operand, const Resources& resources, const Matrix& ctm, std::uint32_t depth) {
  const auto name = name_operand.as_name();
  if (!name || !resources.dict) return;
  const Object* xobjects_entry = resources.dict->get("XObject");
  if (!xobjects_entry) return;
  const cos::SharedObject xobjects = doc_.resolve(*xobjects_entry);
  const Dict* list = xobjects->as_dict();
  const Object* entry = list ? list->get(*name) : nullptr;
  if (!entry) return;
  const std::optional<cos::ObjRef> ref = entry->as_ref();
  // The form is already being drawn further up the chain; following it again would recurse until
  // the depth limit cut the page.
  if (ref && walking_.contains(*ref)) return;
  const cos::SharedObject form = doc_.resolve(*entry);
  const cos::Stream* stream = form->as_stream();
  if (!stream || stream->dict.name("Subtype") != "Form") return;

  Matrix matrix;
  if (const Object* m = stream->dict.get("Matrix")) {
    const cos::SharedObject array = doc_.resolve(*m);
    if (const cos::Array* numbers = array->as_array())
      matrix = Matrix::from_operands(*numbers).value_or(Matrix::identity());
  }
  Resources own = resources_of(doc_, stream->dict.get("Resources"));
  // A form without resources of its own resolves its names in those of the content that draws it.
  const Resources& used = own.dict ? own : resources;
  if (ref) walking_.insert(*ref);
  // The form's matrix applies first, then the matrix in force where it is drawn.
  walk(*form, used, matrix.then(ctm), depth + 1, ref);
  // Removed once the draw is over, so the same form may be drawn again later; what is barred is a
  // form inside itself.
  if (ref) walking_.erase(*ref);
}

// Matrix, saved stack and path are local to the call, so a form can't disturb the path or the
// matrix of the content drawing it.
void Walker::ops(content::ByteSpan bytes, const Resources& resources, const Matrix& matrix, std::uint32_t depth) {
  decoded_ = saturating_add(decoded_, bytes.size());
  streams_ = saturating_add(streams_, 1);
  const std::uint64_t allowed = kMaxOperations - std::min(operations_, kMaxOperations);
  const content::Parsed parsed = content::parse(bytes, static_cast<std::size_t>(allowed));
  operations_ = saturating_add(operations_, parsed.ops.size());
  if (parsed.cut) out_.truncated = true;

  Matrix ctm = matrix;
  std::vector<Matrix> saved;
  std::optional<Point> current;
  std::optional<Point> start;
  // Closing lines that a fill would add. They wait apart from the path because a stroke leaves
  // open subpaths open.
  std::vector<Segment> pending;
  // The path being collected; its limits count what the page holds.
  Geometry path;
  const auto restart = [&] {
    path = Geometry{};
    pending.clear();
    current.reset();
    start.reset();
  };
  restart();

  // Points are transformed as their operator is read, so a later cm doesn't move what the path
  // already holds.
  const auto at = [&](double x, double y) {
    const content::Point p = ctm.apply({x, y});
    return Point{p.x, p.y};
  };
  // A fill closes every open subpath; false, with the page truncated, when
  // too many wait.
  const auto close_candidate = [&] {
    // Nothing to add when no subpath was begun, or when it already ends where it started, as after
    // h or re.
    if (!current || !start || dist(*current, *start) <= kTiny) return true;
    if (pending.size() >= kMaxPendingClosings) {
      out_.truncated = true;
      return false;
    }
    pending.push_back({*current, *start});
    return true;
  };
  const auto paint = [&] {
    out_.segments.insert(out_.segments.end(), path.segments.begin(), path.segments.end());
    out_.endpoints.insert(out_.endpoints.end(), path.endpoints.begin(), path.endpoints.end());
    out_.midpoints.insert(out_.midpoints.end(), path.midpoints.begin(), path.midpoints.end());
    out_.truncated = out_.truncated || path.truncated;
    restart();
  };
  const auto curve_to = [&](Point p1, Point p2, Point p3) {
    // Needs a current point; the operators that call this check for one first.
    const Point p0 = *current;
    if (!usable(p0) || !usable(p1) || !usable(p2) || !usable(p3)) return;
    const std::size_t before = path.segments.size();
    path.curve(p0, p1, p2, p3);
    // Just the curve's own ends and middle become snap points, not the joints made by flattening
    // it. The middle is the curve at t = 1/2, weighted 1, 3, 3, 1: control heights 0, 8, 8, 0 give
    // 48 / 8 = 6.
    if (path.segments.size() > before)
      path.target({p0, p3},
                  Point{(p0[0] + 3 * p1[0] + 3 * p2[0] + p3[0]) / 8, (p0[1] + 3 * p1[1] + 3 * p2[1] + p3[1]) / 8});
    current = p3;
  };

  for (const content::Op& op : parsed.ops) {
    // A form drawn while this path is open paints into the page too.
    path.held_segments = out_.segments.size();
    // Set anew for each operator, because restart() replaces path and a form may have added to the
    // page since.
    path.held_points = out_.endpoints.size() + out_.midpoints.size();
    if (path.segment_count() >= kMaxSegments || path.point_count() >= kMaxSnapPoints) {
      out_.truncated = true;
      return;
    }
    const std::string_view name = op.operator_name;
    if (name == "q") {
      if (saved.size() >= kMaxSavedMatrices) {
        out_.truncated = true;
        return;
      }
      saved.push_back(ctm);
    } else if (name == "Q") {
      if (saved.empty()) {
        // A Q without a matching q goes back to the matrix this content started with.
        ctm = matrix;
      } else {
        ctm = saved.back();
        saved.pop_back();
      }
    } else if (name == "cm") {
      if (op.operands.size() >= 6) {
        const auto m = Matrix::from_operands(std::span(op.operands).last(6));
        // The new matrix applies before the old one. With a scale of 2 in force, a move by 10
        // takes x = 1 to 11 and then to 22.
        if (m) ctm = m->then(ctm);
      }
    } else if (name == "m") {
      const auto n = op.nums<2>();
      if (!n) continue;
      // The subpath being left is noted in case the path is filled; current and start are about to
      // be overwritten.
      if (!close_candidate()) return;
      start = current = at((*n)[0], (*n)[1]);
    } else if (name == "l") {
      const auto n = op.nums<2>();
      if (!n || !current) continue;
      const Point p = at((*n)[0], (*n)[1]);
      path.edge(*current, p);
      current = p;
    } else if (name == "c") {
      const auto n = op.nums<6>();
      if (!n || !current) continue;
      curve_to(at((*n)[0], (*n)[1]), at((*n)[2], (*n)[3]), at((*n)[4], (*n)[5]));
    } else if (name == "v") {
      const auto n = op.nums<4>();
      if (!n || !current) continue;
      // v uses the current point as its first control point; y, below, uses its end point as its
      // second.
      curve_to(*current, at((*n)[0], (*n)[1]), at((*n)[2], (*n)[3]));
    } else if (name == "y") {
      const auto n = op.nums<4>();
      if (!n || !current) continue;
      const Point p3 = at((*n)[2], (*n)[3]);
      curve_to(at((*n)[0], (*n)[1]), p3, p3);
    } else if (name == "h") {
      if (!current || !start) continue;
      path.edge(*current, *start);
      // With current back at start, a fill that follows finds nothing left to close and adds no
      // second edge.
      current = start;
    } else if (name == "re") {
      const auto n = op.nums<4>();
      if (!n) continue;
      if (!close_candidate()) return;
      const auto [x, y, w, h] = *n;
      // Each corner is transformed by itself, so the rectangle stays right under rotation or skew.
      const Point corners[4] = {at(x, y), at(x + w, y), at(x + w, y + h), at(x, y + h)};
      for (int i = 0; i < 4; ++i) path.edge(corners[i], corners[(i + 1) % 4]);
      start = current = corners[0];
    } else if (name == "S") {
      paint();
    } else if (name == "s") {
      // Closes the last subpath alone; earlier ones stay as they were drawn, and restart() drops
      // their pending closings.
      if (current && start) path.edge(*current, *start);
      paint();
    } else if (name == "f" || name == "F" || name == "f*" || name == "B" || name == "B*" || name == "b" ||
               name == "b*") {
      if (!close_candidate()) return;
      // For (0, 0), (10, 0), (10, 10) a fill adds the edge back to (0, 0), making three; S would
      // leave two.
      for (const Segment& s : pending) {
        path.edge(s.a, s.b);
        if (path.truncated) break;
      }
      paint();
    } else if (name == "n") {
      // Like painting, the flag only ever gains: a path ended unpainted
      // after a limit was hit must not hide that the page was cut short.
      out_.truncated = out_.truncated || path.truncated;
      restart();
    } else if (name == "Do") {
      if (!op.operands.empty()) draw(op.operands.front(), resources, ctm, depth);
    }
  }
}

}  // namespace

std::string_view kind_text(SnapKind kind) {
  switch (kind) {
    case SnapKind::Endpoint: return "Endpoint";
    case SnapKind::Midpoint: return "Midpoint";
    case SnapKind::Intersection: return "Intersection";
    case SnapKind::Path: return "Path";
  }
  // Reached just for a value outside the enumeration.
  return "Endpoint";
}

void Geometry::edge(Point a, Point b) {
  if (segment_count() >= kMaxSegments) {
    truncated = true;
    return;
  }
  if (!usable(a) || !usable(b) || dist(a, b) <= kTiny) return;
  segments.push_back({a, b});
  // The segment is kept even when the points are full, so path and intersection snaps still see
  // it. Its three points go in together and may pass the limit by up to two.
  if (point_count() < kMaxSnapPoints) {
    endpoints.push_back(a);
    endpoints.push_back(b);
    midpoints.push_back(mid(a, b));
  } else {
    truncated = true;
  }
}

// Halves the curve until its control points lie within kFlatness of the chord, then stores the
// chord. Started at 0 splits, a curve gives at most 2^kMaxCurveSplits segments. Snap points are
// left to target().
void Geometry::curve(Point p0, Point p1, Point p2, Point p3, int splits) {
  if (segment_count() >= kMaxSegments) {
    truncated = true;
    return;
  }
  if (splits < kMaxCurveSplits) {
    const double flatness = std::max(dist(nearest(p0, p3, p1), p1), dist(nearest(p0, p3, p2), p2));
    if (flatness > kFlatness) {
      const Point p01 = mid(p0, p1), p12 = mid(p1, p2), p23 = mid(p2, p3);
      const Point p012 = mid(p01, p12), p123 = mid(p12, p23);
      // The point at t = 1/2, shared by both halves so they join exactly. For (0, 0), (0, 8), (8,
      // 8), (8, 0) it is (4, 6).
      const Point half = mid(p012, p123);
      curve(p0, p01, p012, half, splits + 1);
      curve(half, p123, p23, p3, splits + 1);
      return;
    }
  }
  if (usable(p0) && usable(p3) && dist(p0, p3) > kTiny) segments.push_back({p0, p3});
}

void Geometry::target(std::array<Point, 2> ends, Point middle) {
  if (point_count() >= kMaxSnapPoints) {
    truncated = true;
    return;
  }
  endpoints.push_back(ends[0]);
  endpoints.push_back(ends[1]);
  midpoints.push_back(middle);
}

// An empty optional means that nothing lies within r; errors are kept for an unusable point or
// radius.
MeasureResult<std::optional<Snap>> Geometry::snap(Point p, double r, SnapOptions options) const {
  if (!usable(p)) return std::unexpected(invalid(std::string(kGeometryMessage)));
  if (!std::isfinite(r) || r < 0 || r > kMaxRadius)
    return std::unexpected(invalid("snap tolerance must be between 0 and 10000 user units"));

  std::optional<Snap> best;
  const auto offer = [&](Point candidate, SnapKind kind) {
    const std::optional<double> d = within(candidate, p, r);
    // Kinds are offered in a fixed order and a later one must be clearly nearer, so on a tie an
    // endpoint wins over a midpoint, and a midpoint over an intersection.
    if (d && (!best || *d < best->distance - kBetter)) best = Snap{candidate, *d, kind};
  };
  if (options.endpoints)
    for (const Point e : endpoints) offer(e, SnapKind::Endpoint);
  if (options.midpoints)
    for (const Point m : midpoints) offer(m, SnapKind::Midpoint);
  if (options.intersections) {
    std::vector<const Segment*> near;
    for (const Segment& s : segments) {
      // Bounds the pairwise loop below. Segments are taken in stored order, not by distance;
      // intersection_limited() tells when some were left out.
      if (near.size() == kMaxNearSegments) break;
      if (near_segment(s, p, r)) near.push_back(&s);
    }
    for (std::size_t i = 0; i < near.size(); ++i) {
      const Segment& s1 = *near[i];
      const double d1x = s1.b[0] - s1.a[0], d1y = s1.b[1] - s1.a[1];
      for (std::size_t j = i + 1; j < near.size(); ++j) {
        const Segment& s2 = *near[j];
        const double d2x = s2.b[0] - s2.a[0], d2y = s2.b[1] - s2.a[1];
        const double cross = d1x * d2y - d1y * d2x;
        // Parallel and nearly parallel segments have no single crossing, and the division needs a
        // cross product away from zero.
        if (!std::isfinite(cross) || std::fabs(cross) < 1e-12) continue;
        const double wx = s2.a[0] - s1.a[0], wy = s2.a[1] - s1.a[1];
        // s and t are the places along each segment where they meet. For (0, 0)–(10, 0) and (4,
        // -2)–(4, 6), cross is 80, s = 32 / 80 = 0.4 and t = 20 / 80 = 0.25, which gives (4, 0).
        const double s = (wx * d2y - wy * d2x) / cross;
        const double t = (wx * d1y - wy * d1x) / cross;
        if (s < 0 || s > 1 || t < 0 || t > 1) continue;
        // Two segments near p may still cross far from it; offer() checks the distance.
        offer({s1.a[0] + s * d1x, s1.a[1] + s * d1y}, SnapKind::Intersection);
      }
    }
  }
  // Tried last and when nothing else was found, because the nearest point of a segment is never
  // farther than its ends or middle and would nearly always win.
  if (options.paths && !best)
    for (const Segment& s : segments) offer(nearest(s.a, s.b, p), SnapKind::Path);
  return best;
}

// Exactly kMaxNearSegments is still complete; it takes one more to return true.
bool Geometry::intersection_limited(Point p, double r) const {
  std::size_t count = 0;
  for (const Segment& s : segments)
    if (near_segment(s, p, r) && ++count > kMaxNearSegments) return true;
  return false;
}

MeasureResult<Geometry> geometry(const cos::Document& doc, std::uint64_t index) {
  auto found = page(doc, index);
  if (!found) return std::unexpected(found.error());
  const Dict& dict = found->first;
  Geometry out;
  const Object* contents = dict.get("Contents");
  // A page without contents is an empty geometry, not an error.
  if (!contents) return out;
  const Resources resources = resources_of(doc, dict.get("Resources"));
  Walker(doc, out).walk(*contents, resources, Matrix::identity(), 0);
  return out;
}

// Keeps the distance from the anchor and rounds the direction to a multiple of 45 degrees. From
// (0, 0), (10, 1) lies at about 5.7 degrees and becomes (10.05, 0). When q is the anchor, the
// distance is 0 and the anchor comes back.
Point constrain(Point anchor, Point q) {
  const double d = dist(anchor, q);
  const double step = std::numbers::pi / 4;
  const double theta = std::round(std::atan2(q[1] - anchor[1], q[0] - anchor[0]) / step) * step;
  return {anchor[0] + d * std::cos(theta), anchor[1] + d * std::sin(theta)};
}

}  // namespace tavrel::measure::snap
