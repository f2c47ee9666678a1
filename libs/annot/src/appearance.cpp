/*
 * Reads the entries of an annotation dictionary that decide how it looks, and builds the
 * content-stream text that draws it. The readers answer malformed values with a default, an empty
 * result or an invalid mark. The callout helpers go in pairs: callout_insets makes what
 * callout_box reads, and user_point undoes shown_point. The path builders return text or, for line
 * endings, append to the caller's, and form wraps finished content in a form XObject.
 * smooth_segments serves both the drawn curve and the rectangle worked out when an ink annotation
 * is added, so the two stay in step.
 */
#include "annot/appearance.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "annot/dict.h"
#include "one_line.h"
#include "platform/number_text.h"
#include "platform/text.h"

namespace tavrel::annot::appearance {
namespace {

// A dictionary held directly (a stream's dictionary too); references are
// not followed.
const cos::Dict* direct_dict(const cos::Dict& dict, std::string_view key) {
  const cos::Object* value = dict.get(key);
  return value ? value->dict_of() : nullptr;
}

}  // namespace

// Gives none both for a missing key and for a value that is no array of numbers; color tells the
// two apart by testing for the key first.
std::optional<std::vector<double>> nums(const cos::Dict& dict, std::string_view key) {
  const cos::Object* value = dict.get(key);
  return value ? nums(*value) : std::nullopt;
}

// Reads /RD in two orders: left, top, right, bottom, as callout_insets writes it, and left,
// bottom, right, top. The first holds unless the leader ends at the middle of an edge of the
// second box only. With rect {0, 0, 200, 100} and /RD [50 10 20 20] the boxes are {50, 20, 180,
// 90} and {50, 10, 180, 80}; a leader ending at (50, 45) picks the second. None when /RD is
// missing, has another count or a negative number.
std::optional<std::array<double, 4>> callout_box(const cos::Dict& dict, const std::array<double, 4>& rect) {
  const auto rd = nums(dict, "RD");
  if (!rd || rd->size() != 4 || !std::all_of(rd->begin(), rd->end(), [](double v) { return v >= 0; }))
    return std::nullopt;
  const std::array<double, 4> box{rect[0] + (*rd)[0], rect[1] + (*rd)[3], rect[2] - (*rd)[2], rect[3] - (*rd)[1]};
  const std::array<double, 4> earlier{rect[0] + (*rd)[0], rect[1] + (*rd)[1], rect[2] - (*rd)[2], rect[3] - (*rd)[3]};
  const auto cl = nums(dict, "CL");
  if (!cl || cl->size() != 6 || box == earlier) return box;
  // Where the leader line meets the box: this program has always ended it
  // at the middle of one of the box's edges.
  const double x = (*cl)[4], y = (*cl)[5];
  const auto at_middle = [&](const std::array<double, 4>& b) {
    // Leaves room for coordinates that were rounded when written.
    constexpr double kNear = 0.05;
    const auto near = [](double a, double c) { return std::fabs(a - c) <= kNear; };
    return (near(x, (b[0] + b[2]) / 2) && (near(y, b[1]) || near(y, b[3]))) ||
           (near(y, (b[1] + b[3]) / 2) && (near(x, b[0]) || near(x, b[2])));
  };
  return at_middle(earlier) && !at_middle(box) ? earlier : box;
}

// Matrices for anticlockwise quarter turns about the origin. The double remainder brings negative
// counts into 0 to 3: -1 gives 3.
std::array<double, 6> quarter_turn(int quarters) {
  static constexpr std::array<std::array<double, 6>, 4> kTurns = {{
      {1, 0, 0, 1, 0, 0},
      {0, 1, -1, 0, 0, 0},
      {-1, 0, 0, -1, 0, 0},
      {0, -1, 1, 0, 0, 0},
  }};
  return kTurns[static_cast<std::size_t>((quarters % 4 + 4) % 4)];
}

// Turns the point clockwise about the origin: at 90, (1, 0) goes to (0, -1). Negative turns are
// brought into 0 to 359 first, and an angle that is no quarter turn leaves the point as it is.
std::array<double, 2> shown_point(const std::array<double, 2>& p, int turn) {
  switch ((turn % 360 + 360) % 360) {
    case 90: return {p[1], -p[0]};
    case 180: return {-p[0], -p[1]};
    case 270: return {-p[1], p[0]};
    default: return p;
  }
}

// The opposite turn is the inverse: (2, 1) shown at 90 is (1, -2), and -90, taken as 270, brings
// back (2, 1).
std::array<double, 2> user_point(const std::array<double, 2>& p, int turn) { return shown_point(p, -turn); }

// Turning can swap which corner is lower left, so the corners are sorted again: {0, 0, 4, 2} at 90
// gives {0, -4, 2, 0}.
std::array<double, 4> shown_rect(const std::array<double, 4>& r, int turn) {
  const auto a = shown_point({r[0], r[1]}, turn);
  const auto b = shown_point({r[2], r[3]}, turn);
  return {std::fmin(a[0], b[0]), std::fmin(a[1], b[1]), std::fmax(a[0], b[0]), std::fmax(a[1], b[1])};
}

// Picks the edge in the turned frame, so left and right are as the reader sees them, then turns
// the point back. The sides win over top and bottom: for the box {100, 100, 200, 150} and a knee
// at (50, 300), unturned, the end is (100, 125). A knee between the sides takes the top middle
// when above the box, else the bottom middle.
std::array<double, 2> callout_end(const std::array<double, 4>& box, const std::array<double, 2>& knee, int turn) {
  const auto b = shown_rect(box, turn);
  const auto k = shown_point(knee, turn);
  const double my = (b[1] + b[3]) / 2;
  std::array<double, 2> end{(b[0] + b[2]) / 2, k[1] > b[3] ? b[3] : b[1]};
  if (b[0] > k[0]) {
    end = {b[0], my};
  } else if (k[0] > b[2]) {
    end = {b[2], my};
  }
  return user_point(end, turn);
}

// In the order left, top, right, bottom: rect {0, 0, 200, 100} and box {50, 20, 180, 90} give {50,
// 10, 20, 20}. The box must lie inside the rectangle, as callout_box rejects negative insets.
std::array<double, 4> callout_insets(const std::array<double, 4>& rect, const std::array<double, 4>& box) {
  return {box[0] - rect[0], rect[3] - box[3], rect[2] - box[2], box[1] - rect[1]};
}

// All or nothing: one item that is no number spoils the whole array. An empty array gives an empty
// list, not none.
std::optional<std::vector<double>> nums(const cos::Object& value) {
  const cos::Array* items = value.as_array();
  if (!items) return std::nullopt;
  std::vector<double> out;
  out.reserve(items->size());
  for (const cos::Object& item : *items) {
    const auto v = item.as_f64();
    if (!v) return std::nullopt;
    out.push_back(*v);
  }
  return out;
}

// The count of numbers picks the colour space: one is grey, three RGB, four CMYK. An empty array
// means no colour, the same as a missing key. Values are not clamped here.
ColorEntry color(const cos::Dict& dict, std::string_view key) {
  if (!dict.contains(key)) return ColorEntry::absent();
  const auto v = nums(dict, key);
  if (!v) return ColorEntry::invalid();
  switch (v->size()) {
    case 0: return ColorEntry::absent();
    case 1: return ColorEntry::color({(*v)[0], (*v)[0], (*v)[0]});
    case 3: return ColorEntry::color({(*v)[0], (*v)[1], (*v)[2]});
    case 4: {
      // A plain CMYK conversion in which black scales the rest: 1 0 0 0.5 gives (0, 0.5, 0.5).
      const double k = 1 - (*v)[3];
      return ColorEntry::color({(1 - (*v)[0]) * k, (1 - (*v)[1]) * k, (1 - (*v)[2]) * k});
    }
    default: return ColorEntry::invalid();
  }
}

// Looks at /W of /BS, then at the third number of /Border, then falls back to 1. A /BS without a
// numeric /W does not end the search, but a negative width does and counts as 0.
double border_width(const cos::Dict& dict) {
  if (const cos::Dict* bs = direct_dict(dict, "BS")) {
    const cos::Object* w = bs->get("W");
    if (const auto v = w ? w->as_f64() : std::nullopt) return *v > 0 ? *v : 0;
  }
  if (const auto border = nums(dict, "Border"); border && border->size() > 2)
    return (*border)[2] > 0 ? (*border)[2] : 0;
  return 1;
}

// Empty unless /BS has the style D. An empty, negative or unreadable /D keeps the single dash
// length 3. The text ends in a newline, so it can go straight before other operators.
std::string dash(const cos::Dict& dict) {
  const cos::Dict* bs = direct_dict(dict, "BS");
  const cos::Object* style = bs ? bs->get("S") : nullptr;
  if (!style || !style->is_name("D")) return {};
  std::vector<double> pattern{3};
  if (auto d = nums(*bs, "D"); d && !d->empty() && std::all_of(d->begin(), d->end(), [](double v) { return v >= 0; }))
    pattern = std::move(*d);
  std::string out = "[";
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (i > 0) out += ' ';
    out += n(pattern[i]);
  }
  out += "] 0 d\n";
  return out;
}

DefaultAppearance parse_da(const cos::Dict& dict) {
  DefaultAppearance da;
  const cos::Object* value = dict.get("DA");
  const cos::PdfString* s = value ? value->as_string() : nullptr;
  const std::string text = s ? platform::utf8_lossy(s->bytes) : std::string();
  const std::vector<std::string_view> tokens = platform::split_white_space(text);
  if (tokens.size() < 2) return da;
  // Plain decimals only: "inf", "nan" and overflowing digits are words.
  const auto number = [&](std::size_t i) { return platform::parse_decimal(tokens[i]); };
  // Here i is the last operand and i + 1 the operator. In "1 0 0 rg /Helv 12 Tf" the colour is
  // read at i = 2 from tokens 0 to 2, and the size at i = 5. Later operators override earlier
  // ones, and operands that do not parse leave the values as they were.
  for (std::size_t i = 0; i + 1 < tokens.size(); ++i) {
    const std::string_view op = tokens[i + 1];
    if (op == "g") {
      if (const auto v = number(i)) da.red = da.green = da.blue = *v;
    } else if (op == "rg" && i >= 2) {
      const auto r = number(i - 2), g = number(i - 1), b = number(i);
      if (r && g && b) da.red = *r, da.green = *g, da.blue = *b;
    } else if (op == "Tf") {
      if (const auto v = number(i); v && *v > 0) da.font_size = *v;
    }
  }
  da.red = std::clamp(da.red, 0.0, 1.0);
  da.green = std::clamp(da.green, 0.0, 1.0);
  da.blue = std::clamp(da.blue, 0.0, 1.0);
  da.font_size = std::min(da.font_size, 400.0);
  return da;
}

// Cuts down to whole quarter turns: 100 gives 90 and one quarter, -90 gives 270 and three. A
// missing or non-integer entry counts as no turn.
PictureTurn picture_turn(const cos::Dict& dict) {
  const cos::Object* value = dict.get("LVPictureRotate");
  const std::int64_t degrees = value ? value->as_int().value_or(0) : 0;
  std::int64_t r = degrees % 360;
  // The remainder keeps the sign of a negative angle, so it is moved up into 0 to 359.
  if (r < 0) r += 360;
  const int quarters = static_cast<int>(r / 90);
  return {quarters * 90, quarters};
}

bool known_ending(std::string_view bytes) { return platform::is_valid_utf8(bytes) && LineEnding::parse(bytes); }

std::string rg(const Rgb& c) { return line({c[0], c[1], c[2]}, "rg"); }
std::string rg_stroke(const Rgb& c) { return line({c[0], c[1], c[2]}, "RG"); }

namespace {
// The usual control-point distance, as a share of the radius, for drawing a quarter circle with
// one cubic curve.
constexpr double kKappa = 0.55228475;

// The arcs of one cloud edge: its length over the chord rounded half away
// from zero, 1 to 10000 (a chord of 0 gives the cap, one that is not a
// number a single arc).
int edge_arcs(double length, double chord) {
  double arcs = std::round(length / chord);
  // Written as a negated test so that a NaN is caught as well. Both limits must come before the
  // cast, as converting a NaN or an infinity to int is undefined.
  if (!(arcs >= 1)) arcs = 1;
  if (arcs > 10000) arcs = 10000;
  return static_cast<int>(arcs);
}

}  // namespace

// Four quarter arcs, anticlockwise from the rightmost point. The path is closed but not painted;
// the caller adds the operator.
std::string ellipse(double x0, double y0, double x1, double y1) {
  const double cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
  const double rx = (x1 - x0) / 2, ry = (y1 - y0) / 2;
  const double kx = kKappa * rx, ky = kKappa * ry;
  return line({cx + rx, cy}, "m") + line({cx + rx, cy + ky, cx + kx, cy + ry, cx, cy + ry}, "c") +
         line({cx - kx, cy + ry, cx - rx, cy + ky, cx - rx, cy}, "c") +
         line({cx - rx, cy - ky, cx - kx, cy - ry, cx, cy - ry}, "c") +
         line({cx + kx, cy - ry, cx + rx, cy - ky, cx + rx, cy}, "c") + "h\n";
}

// Splits each edge into equal steps near twice the radius and draws one outward arc per step. The
// path is closed but neither filled nor stroked.
std::string cloud_path(std::span<const Point> points, double radius) {
  std::string out;
  const std::size_t count = points.size();
  double twice_area = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const Point& a = points[i];
    const Point& b = points[(i + 1) % count];
    twice_area += a[0] * b[1] - a[1] * b[0];
  }
  // A positive area means the points run anticlockwise. The sign turns the offsets outward for
  // either direction: on an anticlockwise edge from (0, 0) to (10, 0) the arcs bulge downwards,
  // away from the shape.
  const double sign = twice_area < 0 ? -1 : 1;
  const double chord = 2 * radius;
  for (std::size_t i = 0; i < count; ++i) {
    const Point& a = points[i];
    const Point& b = points[(i + 1) % count];
    if (i == 0) out += line({a[0], a[1]}, "m");
    const double dx = b[0] - a[0], dy = b[1] - a[1];
    const double length = std::hypot(dx, dy);
    // Repeated points, such as a last one equal to the first, have no direction and would divide
    // by zero. The opening "m" is already written by then, so the path still starts properly.
    if (length < 0.000001) continue;
    const int k = edge_arcs(length, chord);
    const double step = length / k;
    const double ux = dx / length, uy = dy / length;
    // Two thirds of the step. A cubic with both control points offset by h rises to three quarters
    // of h, which is half the step: a step of 12 gives h = 8 and an arc 6 high, about a half
    // circle.
    const double h = step * 4.0 / 3.0 * 0.5;
    const double ox = sign * uy * h, oy = -sign * ux * h;
    for (int j = 0; j < k; ++j) {
      const double ax = a[0] + j * step * ux, ay = a[1] + j * step * uy;
      const double bx = a[0] + (j + 1) * step * ux, by = a[1] + (j + 1) * step * uy;
      out += line({ax + ox, ay + oy, bx + ox, by + oy, bx, by}, "c");
    }
  }
  out += "h\n";
  return out;
}

// Counts the curves cloud_path would write without building the text. It must keep the same skip
// and the same edge_arcs call: a square of side 40 with radius 5 has 4 arcs per edge, 16 in all.
std::uint64_t cloud_arcs(std::span<const Point> points, double radius) {
  std::uint64_t total = 0;
  const std::size_t count = points.size();
  for (std::size_t i = 0; i < count; ++i) {
    const Point& a = points[i];
    const Point& b = points[(i + 1) % count];
    const double length = std::hypot(b[0] - a[0], b[1] - a[1]);
    if (length < 0.000001) continue;
    total += static_cast<std::uint64_t>(edge_arcs(length, 2 * radius));
  }
  return total;
}

// A Catmull-Rom spline as Bézier segments: the curve passes through every point, and at the two
// ends the end point stands in for its missing neighbour. For (0, 0), (6, 0), (12, 6) the first
// segment has control points (1, 0) and (4, -1).
std::vector<Bezier> smooth_segments(std::span<const Point> points) {
  std::vector<Bezier> out;
  const std::size_t count = points.size();
  // Also guards the subtraction below, which would wrap round for an empty list.
  if (count < 2) return out;
  out.reserve(count - 1);
  for (std::size_t i = 0; i + 1 < count; ++i) {
    const Point& before = points[i == 0 ? 0 : i - 1];
    const Point& p = points[i];
    const Point& q = points[i + 1];
    const Point& after = points[std::min(i + 2, count - 1)];
    out.push_back({{p[0] + (q[0] - before[0]) / 6, p[1] + (q[1] - before[1]) / 6},
                   {q[0] - (after[0] - p[0]) / 6, q[1] - (after[1] - p[1]) / 6},
                   q});
  }
  return out;
}

// Has no "m" of its own, so the caller must already have moved to the first point.
std::string smooth_curve(std::span<const Point> points) {
  std::string out;
  for (const Bezier& s : smooth_segments(points))
    out += line({s.c1[0], s.c1[1], s.c2[0], s.c2[1], s.end[0], s.end[1]}, "c");
  return out;
}

// Draws the ending at `end`, with `other` giving the line's direction. False means an unknown name
// or numbers that are not finite, and then nothing has been appended. "None" and a line of no
// length succeed without drawing.
bool line_end(std::string& text, std::string_view name, const Point& end, const Point& other, double width) {
  if (name == "None") return true;
  if (!known_ending(name)) return false;
  const double dx = other[0] - end[0], dy = other[1] - end[1];
  const double length = std::hypot(dx, dy);
  if (!std::isfinite(dx) || !std::isfinite(dy) || !std::isfinite(length)) return false;
  if (length == 0) return true;
  // The full size of an ending: a width of 2 gives 12, and e is the half, 6. The annotation
  // rectangle reserves the same amount.
  const double u = 3 * std::fmax(width, 0) + 6;
  if (std::isinf(u)) return false;
  const double e = u / 2;
  const double ux = dx / length, uy = dy / length;
  const double nx = -uy, ny = ux;
  const double x = end[0], y = end[1];

  const LineEnding ending = *LineEnding::parse(name);
  switch (ending) {
    case LineEnding::Square: text += line({x - e, y - e, u, u}, "re h B"); return true;
    case LineEnding::Circle:
      text += ellipse(x - e, y - e, x + e, y + e);
      text += "B\n";
      return true;
    case LineEnding::Diamond:
      text += OneLine()({x + e * ux, y + e * uy}, "m")({x + e * nx, y + e * ny}, "l")({x - e * ux, y - e * uy}, "l")(
                  {x - e * nx, y - e * ny}, "l h B")
                  .done();
      return true;
    case LineEnding::OpenArrow:
    case LineEnding::ClosedArrow:
    case LineEnding::ROpenArrow:
    case LineEnding::RClosedArrow: {
      // The cosine and sine of 30 degrees: the two barbs, u long, stand that far to either side of
      // the line. The reversed kinds flip the direction, so the barbs point away from the line.
      constexpr double kCos = 0.8660254037844387, kSin = 0.49999999999999994;
      const bool reversed = ending == LineEnding::ROpenArrow || ending == LineEnding::RClosedArrow;
      const double vx = reversed ? -ux : ux, vy = reversed ? -uy : uy;
      const double ax = x + u * (vx * kCos - vy * kSin), ay = y + u * (vy * kCos + vx * kSin);
      const double cx = x + u * (vx * kCos + vy * kSin), cy = y + u * (vy * kCos - vx * kSin);
      const bool closed = name.size() >= 11 && name.ends_with("ClosedArrow");
      text += OneLine()({ax, ay}, "m")({x, y}, "l")({cx, cy}, closed ? "l h B" : "l S").done();
      return true;
    }
    case LineEnding::Slash:
    case LineEnding::Butt: {
      constexpr double kHalfRoot = 0.7071067811865476;
      // Slash: the line's direction turned by 135 degrees; Butt: its normal.
      const double vx = ending == LineEnding::Slash ? -kHalfRoot * (ux + uy) : nx;
      const double vy = ending == LineEnding::Slash ? kHalfRoot * (ux - uy) : ny;
      // Centred on the end point and reaching e to each side, so the stroke is u long.
      text += OneLine()({x - e * vx, y - e * vy}, "m")({x + e * vx, y + e * vy}, "l S").done();
      return true;
    }
    case LineEnding::None: return true;
  }
  return false;
}

// Drawn within a 20 by 20 square with its corner at the origin, the size a new note's rectangle
// has. The colour fills the shape and the outline is dark grey; names other than "Comment" get the
// sheet with a folded corner.
std::string note_icon(std::string_view name, const Rgb& color) {
  std::string out = rg(color) + "0.25 0.25 0.25 RG 0.8 w 1 j 1 J\n";
  if (name == "Comment") {
    out +=
        "3 18.5 m 17 18.5 l 18.5 18.5 18.5 17 18.5 17 c 18.5 8 l 18.5 6.5 17 6.5 17 6.5 c 9.5 6.5 l 5 2 l 5.5 6.5 l "
        "3 6.5 l 1.5 6.5 1.5 8 1.5 8 c 1.5 17 l 1.5 18.5 3 18.5 3 18.5 c h B\n"
        "4.5 15 m 15.5 15 l 4.5 12.5 m 15.5 12.5 l 4.5 10 m 11.5 10 l S\n";
  } else {
    out +=
        "3 19 m 13 19 l 17 15 l 17 1 l 3 1 l h B\n"
        "13 19 m 13 15 l 17 15 l S\n"
        "5.5 12 m 14.5 12 l 5.5 9 m 14.5 9 l 5.5 6 m 11.5 6 l S\n";
  }
  return out;
}

std::string attach_icon(std::string_view name, const Rgb& color) {
  // Sets the fill and the stroke colour alike, because some of the icons mix stroked and filled
  // parts.
  std::string out = rg(color) + rg_stroke(color) + "1.2 w 1 j 1 J\n";
  if (name == "Graph") {
    out += "3 3 m 3 17 l 3 3 m 17 3 l S\n5 3 3 6 re 9 3 3 10 re 13 3 3 13 re f\n";
  } else if (name == "Paperclip") {
    out += "8 4 m 8 15 l 8 18 13 18 13 15 c 13 6 l 13 3 10 3 10 6 c 10 14 l S\n";
  } else if (name == "Tag") {
    out +=
        "3 10 m 8 15 l 17 15 l 17 5 l 8 5 l h S\n"
        "7.3 10 m 7.3 10.7 6.7 11.3 6 11.3 c 5.3 11.3 4.7 10.7 4.7 10 c 4.7 9.3 5.3 8.7 6 8.7 c 6.7 8.7 7.3 9.3 "
        "7.3 10 c f\n";
  } else {
    out +=
        "10 2 m 10 9 l S\n"
        "6 9 m 14 9 l 14 11 l 12 12 l 12 16 l 13.5 17 l 13.5 18.5 l 6.5 18.5 l 6.5 17 l 8 16 l 8 12 l 6 11 l h f\n";
  }
  return out;
}

// The box becomes /BBox, which clips the drawing, so the content must use the box's coordinates
// and stay inside it. There is no /Matrix, hence no turn or shift of its own.
cos::Stream form(const Rect& box, std::string_view content, cos::Dict resources) {
  cos::Dict dict{{"Type", cos::Object::name("XObject")},
                 {"Subtype", cos::Object::name("Form")},
                 {"FormType", cos::Object(1)},
                 {"BBox", num_array(box)},
                 {"Resources", cos::Object(std::move(resources))}};
  return cos::Stream::flate(std::move(dict), content);
}

}  // namespace tavrel::annot::appearance
