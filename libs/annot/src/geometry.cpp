#include "annot/geometry.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "annot/change.h"
#include "annot/dict.h"
#include "annot/read.h"
#include "annot/review.h"
#include "cos/followed.h"
#include "stored.h"

namespace tavrel::annot {
namespace {

constexpr double kLimit = 10'000'000;

bool in_range(double v) { return std::isfinite(v) && std::fabs(v) < kLimit; }

AnnotError too_small() { return AnnotError::message("invalid rectangle (too small)"); }

using cos::followed;

// The numbers of an array, each element resolved, other elements skipped.
std::vector<double> resolved_numbers(const cos::Document& doc, const cos::Array& items) {
  std::vector<double> out;
  out.reserve(items.size());
  for (const cos::Object& item : items) {
    cos::SharedObject holder;
    const cos::Object* v = followed(doc, item, holder);
    if (const auto n = v ? v->as_f64() : std::nullopt) out.push_back(*n);
  }
  return out;
}

// The strokes of /InkList: the list and each stroke resolved; a stroke's
// numbers (elements resolved, others skipped) in pairs, a trailing odd
// number dropped; an element that is no array gives an empty stroke.
std::vector<Stroke> ink_strokes(const cos::Document& doc, const cos::Dict& dict) {
  std::vector<Stroke> out;
  const cos::Object* entry = dict.get("InkList");
  if (!entry) return out;
  cos::SharedObject list_holder;
  const cos::Object* list = followed(doc, *entry, list_holder);
  const cos::Array* strokes = list ? list->as_array() : nullptr;
  if (!strokes) return out;
  out.reserve(strokes->size());
  for (const cos::Object& element : *strokes) {
    Stroke stroke;
    cos::SharedObject holder;
    const cos::Object* value = followed(doc, element, holder);
    if (const cos::Array* items = value ? value->as_array() : nullptr) {
      const std::vector<double> numbers = resolved_numbers(doc, *items);
      stroke.reserve(numbers.size() / 2);
      for (std::size_t i = 0; i + 1 < numbers.size(); i += 2) stroke.push_back({numbers[i], numbers[i + 1]});
    }
    out.push_back(std::move(stroke));
  }
  return out;
}

cos::Object stroke_array(const std::vector<Stroke>& strokes) {
  cos::Array out;
  out.reserve(strokes.size());
  for (const Stroke& stroke : strokes) {
    std::vector<double> flat;
    flat.reserve(2 * stroke.size());
    for (const Point& p : stroke) {
      flat.push_back(p[0]);
      flat.push_back(p[1]);
    }
    out.push_back(num_array(flat));
  }
  return cos::Object(std::move(out));
}

Rect normalised(const Rect& r) {
  return {std::min(r[0], r[2]), std::min(r[1], r[3]), std::max(r[0], r[2]), std::max(r[1], r[3])};
}

// The strokes mapped into `rect` with the margins between the old frame and
// the ink kept; a drawing flat on one axis is centred on it.
AnnotResult<> resize_ink(cos::Document& doc, cos::ObjRef ref, cos::Dict dict, const Rect& rect, const Meta& meta) {
  std::vector<Stroke> strokes = ink_strokes(doc, dict);
  const std::optional<Rect> ink = bounds(std::span<const Stroke>(strokes));
  if (!ink) return std::unexpected(AnnotError::message("the drawing has no strokes"));
  Rect frame = *ink;
  if (const cos::Object* entry = dict.get("Rect")) {
    cos::SharedObject holder;
    const cos::Object* value = followed(doc, *entry, holder);
    if (const cos::Array* items = value ? value->as_array() : nullptr) {
      const std::vector<double> numbers = resolved_numbers(doc, *items);
      if (numbers.size() == 4) frame = normalised({numbers[0], numbers[1], numbers[2], numbers[3]});
    }
  }
  const Rect n = normalised(rect);
  if (!std::all_of(n.begin(), n.end(), in_range)) return std::unexpected(too_small());
  Rect inner{};
  for (std::size_t axis = 0; axis < 2; ++axis) {
    const double lo = std::max(0.0, (*ink)[axis] - frame[axis]);
    const double hi = std::max(0.0, frame[axis + 2] - (*ink)[axis + 2]);
    inner[axis] = n[axis] + lo;
    inner[axis + 2] = n[axis + 2] - hi;
    if (inner[axis + 2] < inner[axis]) return std::unexpected(too_small());
  }
  if (n[2] - n[0] < 1 || n[3] - n[1] < 1) return std::unexpected(too_small());

  for (Stroke& stroke : strokes) {
    for (Point& p : stroke) {
      for (std::size_t axis = 0; axis < 2; ++axis) {
        const double from = (*ink)[axis], extent = (*ink)[axis + 2] - from;
        const double to = inner[axis], room = inner[axis + 2] - to;
        p[axis] = extent > 0 ? to + (p[axis] - from) / extent * room : to + room / 2;
      }
    }
  }
  dict.set("InkList", stroke_array(strokes));
  dict.set("Rect", num_array(n));
  touch(dict, meta);
  if (auto stored = store(doc, ref, std::move(dict)); !stored) return stored;
  return set_appearance(doc, ref);
}

AnnotResult<> resize_stamp(cos::Document& doc, cos::ObjRef ref, cos::Dict dict, const Rect& rect, const Meta& meta) {
  const Rect n = normalised(rect);
  if (!std::all_of(n.begin(), n.end(), in_range) || !(n[2] - n[0] > 0) || !(n[3] - n[1] > 0))
    return std::unexpected(too_small());
  dict.set("Rect", num_array(n));
  touch(dict, meta);
  return store(doc, ref, std::move(dict));
}

// Adds dx to the numbers at even positions and dy to those at odd ones,
// among the first `count`; other elements stay.
void shift(cos::Array& items, double dx, double dy, std::size_t count) {
  const std::size_t end = std::min(count, items.size());
  for (std::size_t i = 0; i < end; ++i) {
    if (const auto v = items[i].as_f64()) items[i] = cos::Object::real(*v + (i % 2 == 0 ? dx : dy));
  }
}

// Shifts the entry when it is a direct array.
void shift_entry(cos::Dict& dict, std::string_view key, double dx, double dy, std::size_t count) {
  cos::Object* value = dict.get_mut(key);
  if (cos::Array* items = value ? value->as_array_mut() : nullptr) shift(*items, dx, dy, count);
}

constexpr std::size_t kAll = static_cast<std::size_t>(-1);

// The eraser: a hit is a point within the radius of the path, a single
// point or its segments (its pieces).
class Eraser {
 public:
  Eraser(std::span<const Point> path, double radius) : path_(path), radius_(radius) {
    const Rect box = *bounds(path);
    near_ = {box[0] - radius, box[1] - radius, box[2] + radius, box[3] + radius};
  }

  bool hits(const Point& p) const {
    if (!near(p)) return false;
    for (std::size_t i = 0; i < pieces(); ++i)
      if (hits(p, i)) return true;
    return false;
  }

  // The samples of a segment, at most half a radius apart and at most 2,000.
  std::uint64_t steps(const Point& a, const Point& b) const {
    const double q = std::hypot(b[0] - a[0], b[1] - a[1]) / (radius_ / 2);
    if (!(q < 2000)) return 2000;
    return std::max<std::uint64_t>(1, static_cast<std::uint64_t>(std::ceil(q)));
  }

  static Point sample(const Point& a, const Point& b, std::uint64_t j, std::uint64_t n) {
    const double t = static_cast<double>(j) / static_cast<double>(n);
    return Point{a[0] + t * (b[0] - a[0]), a[1] + t * (b[1] - a[1])};
  }

  // The samples j < n of the segment from a to b that the eraser hits, as
  // sorted ranges [first, last] that neither overlap nor touch. Each piece
  // of the path hits one range of a line (the points within the radius of
  // a segment form a convex shape): it is found from where the line meets
  // that shape, its ends then settled by the same test as hits(), so that
  // a long segment costs its pieces, not its samples.
  void hit_ranges(const Point& a, const Point& b, std::uint64_t n,
                  std::vector<std::pair<std::uint64_t, std::uint64_t>>& out) const {
    out.clear();
    const double lo_x = std::fmin(a[0], b[0]), hi_x = std::fmax(a[0], b[0]);
    const double lo_y = std::fmin(a[1], b[1]), hi_y = std::fmax(a[1], b[1]);
    if (hi_x < near_[0] || lo_x > near_[2] || hi_y < near_[1] || lo_y > near_[3]) return;
    if (n <= kFewSamples) {
      for (std::uint64_t j = 0; j < n; ++j)
        if (hits(sample(a, b, j, n))) add(out, j, j);
      return;
    }
    for (std::size_t i = 0; i < pieces(); ++i) {
      const Point& q = path_[i];
      const Point& e = path_.size() == 1 ? q : path_[i + 1];
      if (hi_x < std::fmin(q[0], e[0]) - radius_ || lo_x > std::fmax(q[0], e[0]) + radius_ ||
          hi_y < std::fmin(q[1], e[1]) - radius_ || lo_y > std::fmax(q[1], e[1]) + radius_)
        continue;
      const auto [t0, t1] = crossing(a, b, q, e);
      if (!(t0 <= t1) || t1 < 0 || t0 > 1) continue;
      const double nn = static_cast<double>(n);
      // One sample more on each side than the crossing gives, then trimmed.
      std::uint64_t first = t0 <= 0 ? 0 : static_cast<std::uint64_t>(std::fmax(0.0, std::ceil(t0 * nn) - 1));
      std::uint64_t last =
          std::min<std::uint64_t>(n - 1, static_cast<std::uint64_t>(std::floor(std::fmin(t1, 1.0) * nn)) + 1);
      auto hit = [&](std::uint64_t j) {
        const Point p = sample(a, b, j, n);
        return near(p) && hits(p, i);
      };
      while (first <= last && !hit(first)) ++first;
      if (first > last) continue;
      while (last > first && !hit(last)) --last;
      while (first > 0 && hit(first - 1)) --first;
      while (last + 1 < n && hit(last + 1)) ++last;
      add(out, first, last);
    }
    std::sort(out.begin(), out.end());
    std::size_t kept = 0;
    for (std::size_t k = 0; k < out.size(); ++k) {
      if (kept > 0 && out[k].first <= out[kept - 1].second + 1)
        out[kept - 1].second = std::max(out[kept - 1].second, out[k].second);
      else
        out[kept++] = out[k];
    }
    out.resize(kept);
  }

 private:
  // Segments of this many samples or fewer are tested sample by sample.
  static constexpr std::uint64_t kFewSamples = 16;

  static void add(std::vector<std::pair<std::uint64_t, std::uint64_t>>& out, std::uint64_t first, std::uint64_t last) {
    out.emplace_back(first, last);
  }

  std::size_t pieces() const { return path_.size() == 1 ? 1 : path_.size() - 1; }

  // Outside the path's box grown by the radius nothing can be hit; a point
  // that is not a number never is.
  bool near(const Point& p) const {
    return p[0] >= near_[0] && p[0] <= near_[2] && p[1] >= near_[1] && p[1] <= near_[3];
  }

  bool hits(const Point& p, std::size_t i) const {
    const Point& q = path_[i];
    if (path_.size() == 1) return std::hypot(p[0] - q[0], p[1] - q[1]) <= radius_;
    const double rx = path_[i + 1][0] - q[0], ry = path_[i + 1][1] - q[1];
    const double rr = rx * rx + ry * ry;
    const double t = rr > 0 ? std::clamp(((p[0] - q[0]) * rx + (p[1] - q[1]) * ry) / rr, 0.0, 1.0) : 0.0;
    return std::hypot(p[0] - (q[0] + t * rx), p[1] - (q[1] + t * ry)) <= radius_;
  }

  // Where the line a + t (b − a) is within a little more than the radius of
  // the segment from q to e: [t0, t1], empty when t0 > t1. The shape is the
  // two end discs and the band between them.
  std::pair<double, double> crossing(const Point& a, const Point& b, const Point& q, const Point& e) const {
    const double r = radius_ * (1 + 1e-9) + 1e-9;
    const double dx = b[0] - a[0], dy = b[1] - a[1];
    const double dd = dx * dx + dy * dy;
    double lo = std::numeric_limits<double>::infinity(), hi = -lo;
    auto disc = [&](const Point& c) {
      const double fx = a[0] - c[0], fy = a[1] - c[1];
      const double half_b = fx * dx + fy * dy, cc = fx * fx + fy * fy - r * r;
      const double det = half_b * half_b - dd * cc;
      if (!(det >= 0)) return;
      const double root = std::sqrt(det);
      lo = std::fmin(lo, (-half_b - root) / dd);
      hi = std::fmax(hi, (-half_b + root) / dd);
    };
    disc(q);
    const double vx = e[0] - q[0], vy = e[1] - q[1];
    const double vv = vx * vx + vy * vy;
    if (vv > 0) {
      disc(e);
      // Along the piece, 0 to |v|²; across it, within r |v|.
      const double fx = a[0] - q[0], fy = a[1] - q[1];
      const double len = std::sqrt(vv);
      double t0 = -std::numeric_limits<double>::infinity(), t1 = -t0;
      auto clip = [&](double f0, double f1, double low, double high) {
        if (f1 == 0) {
          if (!(f0 >= low && f0 <= high)) t0 = 1, t1 = 0;
          return;
        }
        const double u = (low - f0) / f1, w = (high - f0) / f1;
        t0 = std::fmax(t0, std::fmin(u, w));
        t1 = std::fmin(t1, std::fmax(u, w));
      };
      clip(fx * vx + fy * vy, dx * vx + dy * vy, 0, vv);
      clip(vx * fy - vy * fx, vx * dy - vy * dx, -r * len, r * len);
      if (t0 <= t1) lo = std::fmin(lo, t0), hi = std::fmax(hi, t1);
    }
    return {lo, hi};
  }

  std::span<const Point> path_;
  double radius_;
  Rect near_{};
};

// The points of /InkList as its arrays count them (each pair of elements),
// without reading a number.
std::uint64_t ink_points(const cos::Document& doc, const cos::Dict& dict) {
  const cos::Object* entry = dict.get("InkList");
  if (!entry) return 0;
  cos::SharedObject list_holder;
  const cos::Object* list = followed(doc, *entry, list_holder);
  const cos::Array* strokes = list ? list->as_array() : nullptr;
  if (!strokes) return 0;
  std::uint64_t points = 0;
  for (const cos::Object& element : *strokes) {
    cos::SharedObject holder;
    const cos::Object* value = followed(doc, element, holder);
    if (const cos::Array* items = value ? value->as_array() : nullptr) points += items->size() / 2;
  }
  return points;
}

// The refusal of erasing entry `index` of page `page` that its lock or its
// size gives, or none. Told from the file's bytes, the numbers passed over
// unbuilt, while the drawing is stored plainly and not read yet: reading
// millions of numbers would take longer than the refusal may.
std::optional<std::string_view> early_refusal(cos::Document& doc, std::uint64_t page, std::uint64_t index,
                                              bool path_ok) {
  const auto refusal = [&](const cos::Dict& d, auto points) -> std::optional<std::string_view> {
    if (dict_flags(doc, d) & 128) return "the comment is locked";
    if (path_ok && is_kind(d, "Ink") && points() > kMaxErasePoints) return "the drawing is too large to erase";
    return std::nullopt;
  };
  // An entry that names a plainly stored dictionary names the comment that
  // annot_ref finds.
  if (const auto pages = page_refs(doc); pages && page < pages->size()) {
    const cos::Array list = annots(doc, (*pages)[page]);
    const auto ref = index < list.size() ? list[index].as_ref() : std::nullopt;
    if (const auto stored = ref ? doc.stored_item_counts(ref->num, "InkList") : std::nullopt) {
      return refusal(stored->others, [&] {
        std::uint64_t points = 0;
        for (const std::uint64_t items : stored->sizes) points += items / 2;
        return points;
      });
    }
  }
  const auto refs = annot_ref(doc, page, index);
  if (!refs) return std::nullopt;
  const cos::SharedObject held = doc.get(refs->second);
  const cos::Dict* d = held ? held->dict_of() : nullptr;
  return d ? refusal(*d, [&] { return ink_points(doc, *d); }) : std::nullopt;
}

}  // namespace

AnnotResult<> set_rect(cos::Document& doc, std::uint64_t page, std::uint64_t index, const Rect& rect,
                       const Meta& meta) {
  auto found = unlocked(doc, page, index);
  if (!found) return std::unexpected(found.error());
  auto& [ref, dict] = *found;
  if (is_kind(dict, "Ink")) return resize_ink(doc, ref, std::move(dict), rect, meta);
  if (is_kind(dict, "Stamp")) return resize_stamp(doc, ref, std::move(dict), rect, meta);
  if (is_kind(dict, "Square") || is_kind(dict, "Circle") || is_kind(dict, "FreeText"))
    return apply_text_box(doc, ref, rect, meta);
  return std::unexpected(AnnotError::message(fmt::format("{} comments can't be resized", subtype_text(dict))));
}

AnnotResult<> move_annotation(cos::Document& doc, std::uint64_t page, std::uint64_t index, double dx, double dy,
                              const Meta& meta) {
  if (!in_range(dx) || !in_range(dy)) return std::unexpected(AnnotError::message("invalid offset"));
  auto found = unlocked(doc, page, index);
  if (!found) return std::unexpected(found.error());
  auto& [ref, dict] = *found;
  const std::optional<cos::ObjRef> popup = dict.reference("Popup");
  shift_entry(dict, "Rect", dx, dy, 4);
  shift_entry(dict, "QuadPoints", dx, dy, kAll);
  shift_entry(dict, "L", dx, dy, 4);
  shift_entry(dict, "CL", dx, dy, kAll);
  shift_entry(dict, "Vertices", dx, dy, kAll);
  if (cos::Object* ink = dict.get_mut("InkList")) {
    if (cos::Array* strokes = ink->as_array_mut()) {
      for (cos::Object& stroke : *strokes) {
        if (cos::Array* items = stroke.as_array_mut()) shift(*items, dx, dy, kAll);
      }
    }
  }
  touch(dict, meta);
  if (auto stored = store(doc, ref, std::move(dict)); !stored) return stored;
  if (!popup) return {};
  const cos::SharedObject target = doc.get(*popup);
  if (!target || !target->dict_of()) return {};
  auto moved = doc.update_dict(popup->num, popup->gen, [&](cos::Dict& d) { shift_entry(d, "Rect", dx, dy, 4); });
  if (!moved) return std::unexpected(AnnotError::cos(moved.error()));
  return {};
}

AnnotResult<bool> erase_ink(cos::Document& doc, std::uint64_t page, std::uint64_t index, std::span<const Point> path,
                            double radius, const Meta& meta) {
  // Counted before the dictionary is copied: the work grows with the
  // points, and the copy of a drawing of millions alone would take longer
  // than erasing one within the limit.
  // The refusals keep their order: a locked comment, another kind and a bad
  // path are named first.
  const bool path_ok =
      !path.empty() && std::isfinite(radius) && radius > 0 &&
      std::all_of(path.begin(), path.end(), [](const Point& p) { return in_range(p[0]) && in_range(p[1]); });
  if (const auto refused = early_refusal(doc, page, index, path_ok))
    return std::unexpected(AnnotError::message(std::string(*refused)));
  auto found = unlocked(doc, page, index);
  if (!found) return std::unexpected(found.error());
  auto& [ref, dict] = *found;
  if (!is_kind(dict, "Ink")) return std::unexpected(AnnotError::message("only drawings can be erased"));
  if (!path_ok) return std::unexpected(AnnotError::message("invalid eraser path"));

  const std::vector<Stroke> strokes = ink_strokes(doc, dict);
  const Eraser eraser(path, radius);

  std::vector<Stroke> left;
  bool changed = false;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> hit;
  for (const Stroke& stroke : strokes) {
    // The run of samples the eraser missed since its last hit, kept as the
    // first and last sample of each segment it covers: those between lie on
    // the line joining them, so the shape is the resampled one's.
    std::vector<Stroke> pieces;
    Stroke run;
    std::uint64_t run_samples = 0;
    bool touched = false;
    auto cut = [&] {
      touched = true;
      if (run_samples >= 2) pieces.push_back(std::move(run));
      run.clear();
      run_samples = 0;
    };
    auto keep = [&](const Point& from, const Point& to, std::uint64_t count) {
      run.push_back(from);
      if (count > 1) run.push_back(to);
      run_samples += count;
    };
    if (stroke.size() == 1) {
      if (eraser.hits(stroke[0])) cut();
    } else if (stroke.size() > 1) {
      for (std::size_t i = 0; i + 1 < stroke.size(); ++i) {
        const Point& a = stroke[i];
        const Point& b = stroke[i + 1];
        const std::uint64_t n = eraser.steps(a, b);
        eraser.hit_ranges(a, b, n, hit);
        std::uint64_t at = 0;
        for (const auto& [first, last] : hit) {
          if (first > at) keep(Eraser::sample(a, b, at, n), Eraser::sample(a, b, first - 1, n), first - at);
          cut();
          at = last + 1;
        }
        if (at < n) keep(Eraser::sample(a, b, at, n), Eraser::sample(a, b, n - 1, n), n - at);
      }
      if (eraser.hits(stroke.back())) {
        cut();
      } else {
        run.push_back(stroke.back());
        ++run_samples;
      }
    }
    if (!touched) {
      // Untouched strokes keep their own points, not their samples.
      if (!stroke.empty()) left.push_back(stroke);
      continue;
    }
    changed = true;
    if (run_samples >= 2) pieces.push_back(std::move(run));
    for (Stroke& piece : pieces) left.push_back(std::move(piece));
  }
  if (!changed) return false;
  if (left.empty()) {
    if (auto deleted = delete_annotation(doc, page, index); !deleted) return std::unexpected(deleted.error());
    return true;
  }

  const std::optional<double> w = border_style_width(dict);
  const double margin = w ? *w / 2 + 1 : 1.5;
  const Rect box = *bounds(std::span<const Stroke>(left));
  dict.set("InkList", stroke_array(left));
  dict.set("Rect", num_array(std::array{box[0] - margin, box[1] - margin, box[2] + margin, box[3] + margin}));
  touch(dict, meta);
  if (auto stored = store(doc, ref, std::move(dict)); !stored) return std::unexpected(stored.error());
  if (auto drawn = set_appearance(doc, ref); !drawn) return std::unexpected(drawn.error());
  return true;
}

}  // namespace tavrel::annot
