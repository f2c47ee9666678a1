// The appearance builder: the preparation every kind shares, then one
// drawing per kind, from the dictionary's own direct entries. Whatever the
// dictionary holds, the answer is a stream or none.
#include <algorithm>
#include <cmath>

#include "annot/appearance.h"
#include "annot/dict.h"
#include "cos/writer.h"
#include "one_line.h"
#include "platform/text.h"

namespace tavrel::annot::appearance {
namespace {

using Content = std::string;

constexpr Rgb kBlack{0, 0, 0};
constexpr Rgb kWhite{1, 1, 1};
constexpr Rgb kBlue{0, 0.47, 0.84};

// What every kind starts from.
struct Prepared {
  Prepared(const cos::Dict& d, std::string_view k) : dict(d), kind(k) {}

  // Held by reference, so the dictionary has to outlive this object; kind is likewise a view that
  // owns no bytes.
  const cos::Dict& dict;
  std::string_view kind;
  // build sorts the corners so that x0 does not exceed x1, nor y0 y1, and the drawings below rely
  // on that. turned_free_text later swaps in a rectangle at the origin.
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool cloudy = false;
  double opacity = 1;
  // The colour of /C, empty when the dictionary gives none. Each kind decides what that means:
  // line, markup and ink refuse, caret and the marks take a default, and squares, circles and
  // polygons leave out the outline.
  std::optional<Rgb> stroke;
  double w = 1;
  // Operators in drawing order. build may already have put the graphics state here, so the kinds
  // append and do not assign.
  Content content;
  // Moved into the finished form, so each entry has to be set before that call.
  cos::Dict resources;

  double width() const { return x1 - x0; }
  double height() const { return y1 - y0; }
  Rect rect() const { return {x0, y0, x1, y1}; }
};

// Takes a null pointer, so a lookup of a missing key can be passed straight in and defaulted with
// value_or.
std::optional<double> number(const cos::Object* value) { return value ? value->as_f64() : std::nullopt; }

const cos::Dict* direct_dict(const cos::Dict& dict, std::string_view key) {
  const cos::Object* value = dict.get(key);
  return value ? value->dict_of() : nullptr;
}

// Folds every result other than a real colour into none, a malformed entry included. A bad /IC
// therefore reads as no fill, whereas build refuses the whole drawing for an invalid /C.
std::optional<Rgb> colour_of(const cos::Dict& dict, std::string_view key) {
  const ColorEntry entry = color(dict, key);
  if (entry.kind == ColorEntry::Kind::Color) return entry.rgb;
  return std::nullopt;
}

std::vector<Point> pairs(std::span<const double> numbers) {
  std::vector<Point> points;
  points.reserve(numbers.size() / 2);
  // The bound i + 1 drops a trailing odd number: 1 2 3 gives the single point (1, 2), and one
  // number alone gives no point.
  for (std::size_t i = 0; i + 1 < numbers.size(); i += 2) points.push_back({numbers[i], numbers[i + 1]});
  return points;
}

// The two line-ending names of /LE: none for anything but an array of
// exactly two names that both name an ending.
std::optional<std::array<std::string_view, 2>> ending_names(const cos::Dict& dict) {
  const cos::Object* value = dict.get("LE");
  const cos::Array* items = value ? value->as_array() : nullptr;
  if (!items || items->size() != 2) return std::nullopt;
  std::array<std::string_view, 2> names;
  for (std::size_t i = 0; i < 2; ++i) {
    const auto name = (*items)[i].as_name();
    if (!name || !known_ending(*name)) return std::nullopt;
    names[i] = *name;
  }
  return names;
}

// The characters of UTF-8 text: its bytes that start one.
std::size_t characters(std::string_view text) {
  // UTF-8 continuation bytes have the form 10xxxxxx, so masking with 0xC0 leaves 0x80 for them. A
  // two-byte letter such as C3 A9 counts once.
  return static_cast<std::size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// The key has to stay Helv, because finish and free_text select the font as /Helv in their Tf
// operators.
cos::Dict helvetica() { return cos::Dict{{"Helv", standard_font("Helvetica")}}; }

// The measurement caption of lines, polygons and connected lines, then the
// form over the rectangle.
cos::Stream finish(Prepared& p, bool caption) {
  if (caption) {
    const cos::Object* value = p.dict.get("LVMeasureValue");
    const cos::PdfString* s = value ? value->as_string() : nullptr;
    const std::string text = s ? s->to_text() : std::string();
    // A caption over 256 characters is left out, but the shape is still drawn; a value that is not
    // a string is treated the same way.
    if (s && characters(text) <= 256) {
      // Measured at size 10 to agree with the Tf below; changing one without the other puts the
      // caption off centre. With x0 100, x1 200 and a text 40 wide, it starts at (300 - 40) / 2 =
      // 130 and ends at 170.
      const double tw = fonts::helvetica_width(text, 10);
      p.content += rg(p.stroke.value_or(kBlue));
      p.content += OneLine()({}, "BT /Helv 10 Tf")({((p.x0 + p.x1) - tw) / 2, p.y1 - 12},
                                                   "Td " + fonts::literal(fonts::win_ansi(text)) + " Tj ET")
                       .done();
      p.resources.set("Font", helvetica());
    }
  }
  return form(p.rect(), p.content, std::move(p.resources));
}

// The painting operator of closed shapes and connected lines.
std::string_view paint(bool stroked, bool filled, double w) {
  // PDF draws a line of width 0 as the thinnest the device can show, so a width of 0 drops the
  // stroke here. With nothing left to paint the answer is n, since a path still has to be ended by
  // an operator.
  if (stroked) {
    if (filled) return w > 0 ? "B\n" : "f\n";
    return w > 0 ? "S\n" : "n\n";
  }
  return filled ? "f\n" : "n\n";
}

std::optional<cos::Stream> line(Prepared& p) {
  const auto l = nums(p.dict, "L");
  // A coordinate that is infinite or not a number cannot be written as a PDF number, so it refuses
  // the line.
  if (!l || l->size() != 4 || !std::all_of(l->begin(), l->end(), [](double v) { return std::isfinite(v); }))
    return std::nullopt;
  if (!p.stroke) return std::nullopt;
  std::array<std::string_view, 2> endings{"None", "None"};
  // A missing /LE means plain ends, but one that is present and malformed refuses the whole line.
  if (p.dict.contains("LE")) {
    const auto names = ending_names(p.dict);
    if (!names) return std::nullopt;
    endings = *names;
  }
  const Rgb fill = colour_of(p.dict, "IC").value_or(*p.stroke);
  const Point a{(*l)[0], (*l)[1]}, b{(*l)[2], (*l)[3]};
  p.content += rg_stroke(*p.stroke) + rg(fill) + annot::line({p.w}, "w 1 J 1 j") + dash(p.dict);
  // The dash pattern is reset after the stroke so that the endings drawn next have solid outlines.
  p.content += OneLine()({a[0], a[1]}, "m")({b[0], b[1]}, "l S").done() + "[] 0 d\n";
  // The end being decorated comes first and the opposite end second, which gives each ending its
  // direction; hence a, b and then b, a.
  if (!line_end(p.content, endings[0], a, b, p.w) || !line_end(p.content, endings[1], b, a, p.w)) return std::nullopt;
  return finish(p, true);
}

// A squiggle's steps along a bottom edge of length `length`.
std::uint64_t squiggle_steps(double length, double step) {
  // Rounded up, so a length of 10 with a step of 3 gives 4 steps. The result stays within 1 and
  // 10000: the upper bound is tested before the cast, which would be undefined for a huge or
  // infinite value, and a length of 0 or a NaN ends up as 1, so that markup can divide by it.
  const double n = std::ceil(length / step);
  std::uint64_t steps = 0;
  if (n >= 1) steps = n >= 10000 ? 10000 : static_cast<std::uint64_t>(n);
  return steps == 0 ? 1 : steps;
}

// One quadrilateral of /QuadPoints: p1 and p2 are the ends of the top edge, p3 and p4 those of the
// bottom edge. up leads from p3 to p1 along the left side, and h is its length.
struct QuadGeometry {
  Point p1, p2, p3, p4, up;
  double h;
};

// Reads eight numbers without checking; markup guarantees them by requiring a multiple of 8.
QuadGeometry quad_at(std::span<const double> q) {
  QuadGeometry g{{q[0], q[1]}, {q[2], q[3]}, {q[4], q[5]}, {q[6], q[7]}, {}, 0};
  g.up = {g.p1[0] - g.p3[0], g.p1[1] - g.p3[1]};
  g.h = std::hypot(g.up[0], g.up[1]);
  return g;
}

// Used both for counting and for drawing, so the limit checked beforehand matches the pieces
// written. A height of 12 gives a step of 3; heights under 6 get the minimum of 1.5.
double squiggle_step(double h) { return std::max(0.25 * h, 1.5); }

std::optional<cos::Stream> markup(Prepared& p) {
  const auto quads = nums(p.dict, "QuadPoints");
  if (!quads || quads->empty() || quads->size() % 8 != 0 || !p.stroke) return std::nullopt;
  const Rgb c = *p.stroke;
  const std::span<const double> all(*quads);
  if (p.kind == "Squiggly") {
    // The squiggles of all quadrilaterals are summed before any is drawn. Each is capped at 10000
    // steps, but their number is not, so the total needs its own limit.
    std::uint64_t total = 0;
    for (std::size_t at = 0; at < all.size(); at += 8) {
      const QuadGeometry g = quad_at(all.subspan(at, 8));
      total += squiggle_steps(std::hypot(g.p4[0] - g.p3[0], g.p4[1] - g.p3[1]), squiggle_step(g.h));
      if (total > kMaxPieces) return std::nullopt;
    }
  }
  for (std::size_t at = 0; at < all.size(); at += 8) {
    const std::span<const double> q = all.subspan(at, 8);
    const QuadGeometry g = quad_at(q);
    if (p.kind == "Highlight") {
      // The corners are visited in the order 1, 2, 4, 3. The points are stored as two edges
      // running the same way, so taking them in stored order would cross the outline over itself.
      p.content +=
          rg(c) + OneLine()({q[0], q[1]}, "m")({q[2], q[3]}, "l")({q[6], q[7]}, "l")({q[4], q[5]}, "l h f").done();
    } else if (p.kind == "Underline" || p.kind == "StrikeOut") {
      // The line's position as a fraction of the way from the bottom edge to the top. At a height
      // of 12, an underline sits 0.96 above the bottom and a strike-out 5.04.
      const double f = p.kind == "Underline" ? 0.08 : 0.42;
      const double lw = std::min(std::max(0.07 * g.h, 0.5), 3.0);
      const Point s{g.p3[0] + f * g.up[0], g.p3[1] + f * g.up[1]};
      // The right end is measured along the right side, from p4 to p2, and not with up, so the
      // line follows a quadrilateral whose sides differ.
      const Point e{g.p4[0] + f * (g.p2[0] - g.p4[0]), g.p4[1] + f * (g.p2[1] - g.p4[1])};
      p.content += rg_stroke(c) + annot::line({lw}, "w") + OneLine()({s[0], s[1]}, "m")({e[0], e[1]}, "l S").done();
    } else {
      const double a = std::max(0.06 * g.h, 0.75);
      const Point d{g.p4[0] - g.p3[0], g.p4[1] - g.p3[1]};
      const std::uint64_t n = squiggle_steps(std::hypot(d[0], d[1]), squiggle_step(g.h));
      const double lw = std::min(std::max(0.05 * g.h, 0.5), 2.0);
      // A quadrilateral without height has no direction of its own; it takes straight up, which
      // avoids dividing by zero.
      const Point u = g.h > 0 ? Point{g.up[0] / g.h, g.up[1] / g.h} : Point{0, 1};
      p.content += rg_stroke(c) + annot::line({lw}, "w 1 j");
      // Writes n + 1 points, with the even ones raised by 2a. For a height of 12 and a bottom edge
      // of 10, a is 0.75 and n is 4, so the points lie at 0, 2.5, 5, 7.5 and 10 with offsets 1.5,
      // 0, 1.5, 0 and 1.5.
      for (std::uint64_t i = 0; i <= n; ++i) {
        const double t = static_cast<double>(i) / static_cast<double>(n);
        const double off = i % 2 == 0 ? 2 * a : 0;
        p.content +=
            annot::line({g.p3[0] + t * d[0] + off * u[0], g.p3[1] + t * d[1] + off * u[1]}, i == 0 ? "m" : "l");
      }
      p.content += "S\n";
    }
  }
  return finish(p, false);
}

std::optional<cos::Stream> ink(Prepared& p) {
  const cos::Object* value = p.dict.get("InkList");
  const cos::Array* strokes = value ? value->as_array() : nullptr;
  if (!p.stroke || !strokes) return std::nullopt;
  p.content += rg_stroke(*p.stroke) + annot::line({p.w}, "w 1 J 1 j");
  for (const cos::Object& stroke : *strokes) {
    const auto numbers = nums(stroke);
    // One unreadable stroke refuses the whole drawing, while a stroke with fewer than two numbers
    // is merely skipped below.
    if (!numbers) return std::nullopt;
    const std::vector<Point> points = pairs(*numbers);
    if (points.empty()) continue;
    const Point& first = points.front();
    p.content += annot::line({first[0], first[1]}, "m");
    if (points.size() == 1) {
      // A single point gets a tiny segment, which the round caps set above turn into a dot as wide
      // as the pen.
      p.content += annot::line({first[0] + 0.01, first[1]}, "l");
    } else if (points.size() == 2) {
      p.content += annot::line({points[1][0], points[1][1]}, "l");
    } else {
      p.content += smooth_curve(points);
    }
    p.content += "S\n";
  }
  return finish(p, false);
}

std::optional<cos::Stream> caret(Prepared& p) {
  const double cx = (p.x0 + p.x1) / 2, W = p.width(), H = p.height();
  p.content += rg(p.stroke.value_or(kBlue));
  // Two mirrored curves climb from the bottom corners to the middle of the top edge. In a 20 by 20
  // box at the origin the first runs from (0, 0) to (10, 20) with control points (8, 4) and (10,
  // 15).
  p.content += OneLine()({p.x0, p.y0}, "m")({cx - 0.1 * W, p.y0 + 0.2 * H, cx, p.y1 - 0.25 * H, cx, p.y1}, "c")(
                   {cx, p.y1 - 0.25 * H, cx + 0.1 * W, p.y0 + 0.2 * H, p.x1, p.y0}, "c h f")
                   .done();
  return finish(p, false);
}

std::optional<cos::Stream> square_or_circle(Prepared& p) {
  const std::optional<Rgb> fill = colour_of(p.dict, "IC");
  // With neither colour there is nothing to paint, yet the answer is an empty form and not a
  // refusal.
  if (!fill && !p.stroke) return finish(p, false);
  if (fill) p.content += rg(*fill);
  // A stroke lies half on each side of its path, so the path is inset by half the width to keep
  // the border inside the rectangle. A width of 4 in a box from 0 to 100 puts the path at 2 and
  // 98.
  const double half = p.w / 2;
  const double bx0 = p.x0 + half, by0 = p.y0 + half, bx1 = p.x1 - half, by1 = p.y1 - half;
  if (p.stroke) p.content += rg_stroke(*p.stroke) + annot::line({p.w}, "w") + dash(p.dict);
  if (p.kind == "Square") {
    p.content += annot::line({bx0, by0, bx1 - bx0, by1 - by0}, "re");
  } else {
    p.content += ellipse(bx0, by0, bx1, by1);
  }
  p.content += paint(p.stroke.has_value(), fill.has_value(), p.w);
  return finish(p, false);
}

std::optional<cos::Stream> redact(Prepared& p) {
  const auto quads = nums(p.dict, "QuadPoints");
  if (!quads || quads->empty() || quads->size() % 8 != 0) return std::nullopt;
  // The outline has a fixed width of 1 and does not use the annotation's border width.
  p.content += rg_stroke(p.stroke.value_or(Rgb{0.89, 0.13, 0.13})) + "1 w\n";
  for (std::size_t at = 0; at < quads->size(); at += 8) {
    const double* q = quads->data() + at;
    p.content += OneLine()({q[0], q[1]}, "m")({q[2], q[3]}, "l")({q[6], q[7]}, "l")({q[4], q[5]}, "l h S").done();
  }
  return finish(p, false);
}

std::optional<cos::Stream> polygon(Prepared& p) {
  const auto vertices = nums(p.dict, "Vertices");
  // At least two whole points are required. The endings below depend on this, as they read a
  // neighbour for the first and the last point.
  if (!vertices || vertices->size() < 4 || vertices->size() % 2 != 0 ||
      !std::all_of(vertices->begin(), vertices->end(), [](double v) { return std::isfinite(v); }))
    return std::nullopt;
  const std::vector<Point> points = pairs(*vertices);
  const bool closed = p.kind == "Polygon";
  std::optional<Rgb> fill;
  std::optional<std::array<std::string_view, 2>> endings;
  // /LE is not looked at for a polygon, so a malformed one there does no harm. For a connected
  // line /IC colours the endings and not the interior.
  if (closed) {
    fill = colour_of(p.dict, "IC");
  } else if (p.dict.contains("LE")) {
    endings = ending_names(p.dict);
    if (!endings) return std::nullopt;
  }
  double radius = 0;
  if (p.cloudy) {
    const cos::Dict* be = direct_dict(p.dict, "BE");
    const double intensity = std::clamp(number(be ? be->get("I") : nullptr).value_or(1), 0.5, 2.0);
    // The radius grows with the border: a width of 2 at intensity 1 gives 1.5 * 2 + 6 = 9, and
    // intensity 2 doubles it to 18.
    radius = intensity * (1.5 * std::max(p.w, 0.0) + 6);
    // Counted before anything is drawn, so that a huge cloud costs nothing.
    if (cloud_arcs(points, radius) > kMaxPieces) return std::nullopt;
  }
  if (fill) p.content += rg(*fill);
  if (p.stroke) p.content += rg_stroke(*p.stroke) + annot::line({p.w}, "w 1 J 1 j") + dash(p.dict);
  if (p.cloudy) {
    p.content += cloud_path(points, radius);
  } else {
    p.content += annot::line({points[0][0], points[0][1]}, "m");
    for (std::size_t i = 1; i < points.size(); ++i) p.content += annot::line({points[i][0], points[i][1]}, "l");
    if (closed) p.content += "h\n";
  }
  p.content += paint(p.stroke.has_value(), fill.has_value(), p.w);
  if (endings && p.stroke) {
    // Set after the path has been painted, because PDF allows no colour or dash change between
    // building a path and painting it.
    p.content += "[] 0 d\n" + rg(colour_of(p.dict, "IC").value_or(*p.stroke));
    const std::size_t k = points.size() - 1;
    // Each ending is given its own point and then the neighbouring one, so it follows the first or
    // the last segment and not the whole line.
    if (!line_end(p.content, (*endings)[0], points[0], points[1], p.w) ||
        !line_end(p.content, (*endings)[1], points[k], points[k - 1], p.w))
      return std::nullopt;
  }
  return finish(p, true);
}

std::optional<cos::Stream> outline_stamp(Prepared& p, const cos::Array& outline) {
  p.content += rg(p.stroke.value_or(kBlack));
  const double W = p.width(), H = p.height();
  for (const cos::Object& element : outline) {
    const cos::Array* items = element.as_array();
    if (!items) continue;
    std::vector<double> numbers;
    for (const cos::Object& item : *items) {
      // Items that are not numbers are skipped, so the remaining numbers close up before they are
      // paired.
      if (const auto v = item.as_f64()) numbers.push_back(*v);
    }
    const std::vector<Point> points = pairs(numbers);
    // The points are fractions of the rectangle, which lets the outline scale with it: with x0 10
    // and a width of 40, an x of 0.25 lands at 20.
    for (std::size_t i = 0; i < points.size(); ++i)
      p.content += annot::line({p.x0 + points[i][0] * W, p.y0 + points[i][1] * H}, i == 0 ? "m" : "l");
    if (numbers.size() >= 6) p.content += "h\n";
  }
  // One even-odd fill covers all outlines together, so an outline inside another cuts a hole.
  // Filling each separately would lose the holes.
  p.content += "f*\n";
  return form(p.rect(), p.content, std::move(p.resources));
}

std::optional<cos::Stream> picture_stamp(Prepared& p, cos::ObjRef picture) {
  const cos::Object* image = p.dict.get("LVPictureImage");
  const bool image_mode = image && image->as_bool() == true;
  // PDF draws an image into a unit square, so in image mode the scale is the rectangle's full
  // size. Otherwise the picture has its own size to divide by: 100 wide over 50 gives a scale of
  // 2.
  double sx = p.width(), sy = p.height();
  if (!image_mode) {
    const auto size = nums(p.dict, "LVPictureSize");
    // Written as a negated comparison so that a NaN is refused along with zero and negative sizes,
    // before the divisions below.
    if (!size || size->size() != 2 || !((*size)[0] > 0) || !((*size)[1] > 0)) return std::nullopt;
    sx /= (*size)[0];
    sy /= (*size)[1];
  }
  p.content += OneLine()({}, "q")({sx, 0, 0, sy, p.x0, p.y0}, "cm /Pic Do Q").done();
  p.resources.set("XObject", cos::Dict{{"Pic", cos::Object(picture)}});
  cos::Stream stream = form(p.rect(), p.content, std::move(p.resources));
  if (image_mode) {
    const PictureTurn turn = picture_turn(p.dict);
    if (turn.quarters != 0) stream.dict.set("Matrix", num_array(quarter_turn(turn.quarters)));
  }
  return stream;
}

std::optional<cos::Stream> mark(Prepared& p, std::string_view name) {
  const Rgb c = p.stroke.value_or(kBlack);
  // Stroke widths and the dot's radius follow the shorter side, so they do not swell in a long,
  // narrow rectangle.
  const double W = p.width(), H = p.height(), m = std::min(W, H);
  if (name == "LVDot") {
    const double r = 0.3 * m, cx = p.x0 + W / 2, cy = p.y0 + H / 2;
    p.content += rg(c) + ellipse(cx - r, cy - r, cx + r, cy + r) + "f\n";
  } else if (name == "LVLine") {
    const double lw = std::min(std::max(H, 0.5), 2.0);
    const double ym = p.y0 + H / 2;
    p.content += rg_stroke(c) + annot::line({lw}, "w 1 J") + OneLine()({p.x0, ym}, "m")({p.x1, ym}, "l S").done();
  } else if (name == "LVCross") {
    const double a = p.x0 + 0.18 * W, b = p.y0 + 0.18 * H, cc = p.x1 - 0.18 * W, d = p.y1 - 0.18 * H;
    p.content += rg_stroke(c) + annot::line({0.12 * m}, "w 1 J") +
                 OneLine()({a, b}, "m")({cc, d}, "l")({a, d}, "m")({cc, b}, "l S").done();
  } else {
    p.content += rg_stroke(c) + annot::line({0.12 * m}, "w 1 J 1 j") +
                 OneLine()({p.x0 + 0.15 * W, p.y0 + 0.5 * H}, "m")({p.x0 + 0.4 * W, p.y0 + 0.2 * H}, "l")(
                     {p.x0 + 0.88 * W, p.y0 + 0.85 * H}, "l S")
                     .done();
  }
  return finish(p, false);
}

std::optional<cos::Stream> stamp_kind(Prepared& p) {
  // The order matters: an outline wins over a picture, and a picture over the name. An /LVPicture
  // that is not a reference falls through to the name.
  if (const cos::Object* outline = p.dict.get("LVOutline"); outline && outline->as_array())
    return outline_stamp(p, *outline->as_array());
  if (const cos::Object* picture = p.dict.get("LVPicture")) {
    if (const auto ref = picture->as_ref()) return picture_stamp(p, *ref);
  }
  const auto name = p.dict.name("Name");
  if (!name) return std::nullopt;
  if (*name == "LVDot" || *name == "LVLine" || *name == "LVCross" || *name == "LVCheck") return mark(p, *name);
  const cos::Object* flag = p.dict.get("LVStamp");
  const auto kind = StampKind::from_name(*name);
  // A known stamp name is not enough; without /LVStamp set to true the stamp is not redrawn.
  if (!flag || flag->as_bool() != true || !kind) return std::nullopt;
  const cos::Object* by = p.dict.get("LVByLine");
  const cos::PdfString* by_line = by ? by->as_string() : nullptr;
  const std::string by_text = by_line ? by_line->to_text() : std::string();
  // The content gathered so far is not handed over, so the opacity is passed on its own. by_text
  // is a local that the view points into, so it has to live until this call returns.
  return stamp(*kind, p.rect(), p.stroke.value_or(stamp_color(*kind)),
               by_line ? std::optional<std::string_view>(by_text) : std::nullopt, p.opacity, std::move(p.resources));
}

std::optional<cos::Stream> icon(Prepared& p, bool note) {
  const auto name = p.dict.name("Name");
  const std::string text = name ? platform::utf8_lossy(*name) : std::string(note ? "Note" : "PushPin");
  p.content += note ? note_icon(text, p.stroke.value_or(Rgb{1, 0.82, 0})) : attach_icon(text, p.stroke.value_or(kBlue));
  // The box is always 20 by 20, whatever the rectangle. build_key depends on this when it leaves
  // the rectangle's values out of the key.
  return form({0, 0, 20, 20}, p.content, std::move(p.resources));
}

// Text boxes, typewriter text and callouts: the leader line, the background,
// the border and the text wrapped into the box and clipped to it.
std::optional<cos::Stream> free_text(Prepared& p) {
  const DefaultAppearance da = parse_da(p.dict);
  const Rgb ink{da.red, da.green, da.blue};
  const double size = da.font_size;
  // Without /BS or /Border a text box has no border, so border_width is not consulted.
  const double bw = p.dict.contains("BS") || p.dict.contains("Border") ? border_width(p.dict) : 0;
  double bx0 = p.x0, by0 = p.y0, bx1 = p.x1, by1 = p.y1;
  bool turned = false;
  if (p.dict.contains("CL")) {
    const auto cl = nums(p.dict, "CL");
    if (!cl || (cl->size() != 4 && cl->size() != 6)) return std::nullopt;
    const auto box = callout_box(p.dict, p.rect());
    if (!box) return std::nullopt;
    bx0 = (*box)[0];
    by0 = (*box)[1];
    bx1 = (*box)[2];
    by1 = (*box)[3];
    // A callout box under one unit either way is refused, and so is a NaN, because the comparison
    // is negated.
    if (!(bx1 - bx0 >= 1) || !(by1 - by0 >= 1)) return std::nullopt;
    std::string_view ending = "None";
    // Here /LE is a single name, unlike the pair that ending_names reads for lines.
    if (const cos::Object* le = p.dict.get("LE")) {
      const auto name = le->as_name();
      if (!name || !known_ending(*name)) return std::nullopt;
      ending = *name;
    }
    if (!std::all_of(cl->begin(), cl->end(), [](double v) { return std::isfinite(v); })) return std::nullopt;
    const std::vector<Point> points = pairs(*cl);
    // The leader stays visible at 0.5 even when the box has no border.
    const double lw = std::max(bw, 0.5);
    p.content += rg_stroke(ink) + rg(p.stroke.value_or(kWhite)) + annot::line({lw}, "w 1 J 1 j");
    for (std::size_t i = 0; i < points.size(); ++i)
      p.content += annot::line({points[i][0], points[i][1]}, i == 0 ? "m" : "l");
    p.content += "S\n";
    if (!line_end(p.content, ending, points[0], points[1], lw)) return std::nullopt;
    // A turned callout's box is laid out as its text stands, then turned
    // into place; its leader stays in page space.
    if (const int turn = text_box_turn(p.dict); turn != 0) {
      const double w = bx1 - bx0, h = by1 - by0;
      // For 90 degrees the layout's x axis runs up the page from the lower right corner. A box
      // from (10, 20) to (110, 60) is laid out 40 wide and 100 high; its (0, 0) lands at (110, 20)
      // and its (40, 100) at (10, 60).
      std::string cm = annot::line({0, 1, -1, 0, bx1, by0}, "cm");
      if (turn == 180) cm = annot::line({-1, 0, 0, -1, bx1, by1}, "cm");
      if (turn == 270) cm = annot::line({0, -1, 1, 0, bx0, by1}, "cm");
      // This q is closed by the Q after the text, which the turned flag triggers; the two have to
      // stay paired.
      p.content += "q\n" + cm;
      bx0 = 0;
      by0 = 0;
      bx1 = turn == 180 ? w : h;
      by1 = turn == 180 ? h : w;
      turned = true;
    }
  }
  const double BW = bx1 - bx0, BH = by1 - by0;
  // In a text box /C is the background, while the border and the text take their colour from the
  // default appearance.
  if (p.stroke) p.content += rg(*p.stroke) + annot::line({bx0, by0, BW, BH}, "re f");
  if (bw > 0) {
    p.content += rg_stroke(ink) + annot::line({bw}, "w") + dash(p.dict) +
                 annot::line({bx0 + bw / 2, by0 + bw / 2, BW - bw, BH - bw}, "re S") + "[] 0 d\n";
  }

  const cos::Object* contents = p.dict.get("Contents");
  const cos::PdfString* s = contents ? contents->as_string() : nullptr;
  const std::string text = s ? s->to_text() : std::string();
  const cos::Object* q = p.dict.get("Q");
  // 1 centres and 2 aligns right; any other value, or none, aligns left.
  const std::int64_t align = q ? q->as_int().value_or(0) : 0;
  const double pad = bw + 2;
  // Kept at 1 or more so that wrapping has a positive width even when the padding uses up the box.
  const double avail = std::max(BW - 2 * pad, 1.0);
  p.content += annot::line({bx0, by0, BW, BH}, "re W n") + "BT\n/Helv " + n(size) + " Tf\n" + rg(ink);
  double y = (by1 - pad) - 0.9 * size;
  for (const std::string& text_line : fonts::wrap(text, size, avail)) {
    // Lines are drawn until the baseline is more than one font size below the box, and the clip
    // trims what sticks out. For a box from 0 to 40 with size 10 and padding 3, baselines 28, 16,
    // 4 and -8 are drawn and -20 stops the loop.
    if (y < by0 - size) break;
    const double tw = fonts::helvetica_width(text_line, size);
    double x = bx0 + pad;
    if (align == 1) x = bx0 + pad + (avail - tw) / 2;
    if (align == 2) x = bx1 - pad - tw;
    p.content += placed(x, y, text_line);
    y -= 1.2 * size;
  }
  p.content += turned ? "ET\nQ\n" : "ET\n";
  p.resources.set("Font", helvetica());
  // The form covers the annotation's whole rectangle and not just the text box, so a callout's
  // leader has room.
  return form(p.rect(), p.content, std::move(p.resources));
}

// A text box whose /Rotate turns its text: laid out in the rectangle as
// the text stands, then turned into it by the form's matrix.
std::optional<cos::Stream> turned_free_text(Prepared& p) {
  // A callout is turned inside free_text, so it counts as unturned here; otherwise it would be
  // turned twice.
  const int turn = p.dict.contains("CL") ? 0 : text_box_turn(p.dict);
  if (turn == 0) return free_text(p);
  const bool across = turn != 180;
  // Taken before the corners are overwritten, since both are computed from them. For a quarter
  // turn, a 200 by 50 rectangle becomes a layout 50 wide and 200 high.
  const double w = p.width(), h = p.height();
  p.x0 = 0;
  p.y0 = 0;
  p.x1 = across ? h : w;
  p.y1 = across ? w : h;
  std::optional<cos::Stream> stream = free_text(p);
  if (!stream) return stream;
  stream->dict.set("Matrix", num_array(quarter_turn(turn / 90)));
  return stream;
}

}  // namespace

int text_box_turn(const cos::Dict& dict) {
  const cos::Object* r = dict.get("Rotate");
  const std::int64_t turn = r ? r->as_int().value_or(0) : 0;
  // Anything but these three angles counts as upright, 360 and -90 included. Callers can therefore
  // divide by 90 and get 1, 2 or 3.
  return turn == 90 || turn == 180 || turn == 270 ? static_cast<int>(turn) : 0;
}

Rgb stamp_color(StampKind kind) {
  switch (kind) {
    case StampKind::Approved:
    case StampKind::Completed:
    case StampKind::Final:
    case StampKind::Accepted:
    case StampKind::DynApproved:
    case StampKind::DynReceived:
    case StampKind::DynReviewed: return {0.13, 0.55, 0.13};
    case StampKind::Confidential:
    case StampKind::NotApproved:
    case StampKind::NotForPublicRelease:
    case StampKind::Void:
    case StampKind::Rejected:
    case StampKind::DynConfidential: return {0.8, 0.1, 0.1};
    case StampKind::InitialHere:
    case StampKind::SignHere:
    case StampKind::Witness: return {0.85, 0.35, 0.05};
    // A kind not listed above gets blue, so a newly added one does too unless it is given a case.
    default: return {0.1, 0.3, 0.7};
  }
}

// Two icons with equal keys have the same look, so an entry that build or icon newly reads has to
// join the list below. Other kinds have no key, as their drawings depend on more than these
// entries.
std::optional<std::string> build_key(const cos::Dict& dict) {
  const auto kind = dict.name("Subtype");
  if (kind != "Text" && kind != "FileAttachment") return std::nullopt;
  // What build and icon read of an icon's dictionary, each entry as its
  // key and value written; of its rectangle, only whether it has four
  // numbers.
  const auto rect = nums(dict, "Rect");
  cos::Buffer written;
  written.push_back(rect && rect->size() == 4 ? '4' : '-');
  // The fixed order makes the key independent of the dictionary's own order, and writing each name
  // keeps a missing entry from being mistaken for another.
  for (const std::string_view key : {"Subtype", "Measure", "LVMeasureValue", "BE", "CA", "C", "BS", "Border", "Name"}) {
    if (const cos::Object* value = dict.get(key)) {
      cos::writer::write_name(key, written);
      written.push_back(' ');
      cos::writer::serialize(*value, written);
    }
  }
  // Past a kilobyte (a hostile colour or name), the look is drawn anew each
  // time rather than a key that large kept for every note.
  constexpr std::size_t kMaxKey = 1024;
  if (written.size() > kMaxKey) return std::nullopt;
  return std::string(written.begin(), written.end());
}

std::optional<cos::Stream> build(const cos::Dict& dict) {
  // A measurement is redrawn only with its caption text.
  if (dict.contains("Measure") && !dict.contains("LVMeasureValue")) return std::nullopt;
  const auto kind = dict.name("Subtype");
  if (!kind) return std::nullopt;
  const auto rect = nums(dict, "Rect");
  if (!rect || rect->size() != 4) return std::nullopt;

  Prepared p(dict, *kind);
  // fmin and fmax pass over a number that is not one.
  p.x0 = std::fmin((*rect)[0], (*rect)[2]);
  p.y0 = std::fmin((*rect)[1], (*rect)[3]);
  p.x1 = std::fmax((*rect)[0], (*rect)[2]);
  p.y1 = std::fmax((*rect)[1], (*rect)[3]);
  if (const cos::Dict* be = direct_dict(dict, "BE")) {
    const cos::Object* style = be->get("S");
    p.cloudy = style && style->is_name("C");
  }
  // The cloudy border is implemented for polygons alone; other kinds are refused rather than drawn
  // with a plain edge.
  if (p.cloudy && p.kind != "Polygon") return std::nullopt;
  // A missing or non-numeric /CA means opaque, and values outside the range are clamped: 1.7
  // becomes 1.
  p.opacity = std::min(1.0, std::max(0.0, number(dict.get("CA")).value_or(1)));
  const ColorEntry c = color(dict, "C");
  if (c.kind == ColorEntry::Kind::Invalid) return std::nullopt;
  if (c.kind == ColorEntry::Kind::Color) p.stroke = c.rgb;
  p.w = border_width(dict);
  const bool highlight = p.kind == "Highlight";
  // Written before any drawing so that it governs all that follows. Highlights need it even when
  // opaque, because the Multiply blend keeps the text beneath them readable.
  if (p.opacity < 1 || highlight) {
    cos::Dict state{{"Type", cos::Object::name("ExtGState")}};
    if (highlight) state.set("BM", cos::Object::name("Multiply"));
    // PDF keeps separate opacities, CA for strokes and ca for fills; both are set because many
    // kinds use both.
    state.set("CA", cos::Object::real(p.opacity));
    state.set("ca", cos::Object::real(p.opacity));
    p.resources.set("ExtGState", cos::Dict{{"GS0", cos::Object(std::move(state))}});
    p.content += "/GS0 gs\n";
  }

  const std::string_view k = p.kind;
  if (k == "Text") return icon(p, true);
  if (k == "FileAttachment") return icon(p, false);
  if (k == "Line") return line(p);
  if (k == "Highlight" || k == "Underline" || k == "StrikeOut" || k == "Squiggly") return markup(p);
  if (k == "Ink") return ink(p);
  if (k == "Stamp") return stamp_kind(p);
  if (k == "Caret") return caret(p);
  if (k == "Square" || k == "Circle") return square_or_circle(p);
  if (k == "Redact") return redact(p);
  if (k == "Polygon" || k == "PolyLine") return polygon(p);
  if (k == "FreeText") return turned_free_text(p);
  return std::nullopt;
}

}  // namespace tavrel::annot::appearance
