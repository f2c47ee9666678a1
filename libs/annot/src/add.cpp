/*
 * Turns a request for a new comment into an annotation dictionary and hangs it on a page. Two
 * visitors run over the same shape variant: Planner checks the geometry and settles subtype, label
 * and rectangle without touching the document, then Entries writes the kind's own keys into the
 * dictionary. add_annotation runs them in that order, adds the dictionary as an object, has its
 * appearance drawn and only then stores the longer /Annots. The rectangle from the planner must
 * hold everything that gets drawn, so its margins follow the sizes used in the appearance code.
 */
#include "annot/add.h"

#include <algorithm>
#include <cmath>

#include "annot/appearance.h"
#include "annot/change.h"
#include "annot/dict.h"
#include "annot/read.h"
#include "model/page.h"
#include "platform/text.h"

namespace tavrel::annot {
namespace {

// A coordinate the comment back-end takes: finite and below 10,000,000.
bool valid(double v) { return std::isfinite(v) && std::fabs(v) < 10'000'000; }
// An empty span passes, so callers that need at least one value test for that themselves.
bool valid(std::span<const double> values) {
  return std::all_of(values.begin(), values.end(), [](double v) { return valid(v); });
}
// Passes for an empty list too; polygons, connected lines and drawings check their point counts
// separately.
bool valid_points(std::span<const Point> points) {
  return std::all_of(points.begin(), points.end(), [](const Point& p) { return valid(p); });
}

// Accepts corners in any order: {50, 80, 10, 20} becomes {10, 20, 50, 80}. Callers run valid on
// the raw rectangle, because std::min and std::max can drop a NaN: with 5 in r[0] and NaN in r[2]
// both give 5.
Rect normalised(const Rect& r) {
  return {std::min(r[0], r[2]), std::min(r[1], r[3]), std::max(r[0], r[2]), std::max(r[1], r[3])};
}

Rect grown(const Rect& r, double m) { return {r[0] - m, r[1] - m, r[2] + m, r[3] + m}; }

// Expects a normalised rectangle, as swapped corners give negative differences and would be
// refused whatever their size.
bool at_least_one(const Rect& r) { return r[2] - r[0] >= 1 && r[3] - r[1] >= 1; }

AnnotError invalid(std::string_view phrase) { return AnnotError::message("invalid " + std::string(phrase)); }

// Reads the eight numbers of a quadrilateral as four x y pairs. Their order does not matter here,
// since the result is used for a bounding box.
std::vector<Point> quad_corners(std::span<const Quad> quads) {
  std::vector<Point> corners;
  corners.reserve(quads.size() * 4);
  for (const Quad& q : quads) {
    for (std::size_t i = 0; i < 8; i += 2) corners.push_back({q[i], q[i + 1]});
  }
  return corners;
}

// The kind's /Subtype, its /Subj label and its annotation rectangle.
struct Plan {
  // Both views point at string literals, so a plan may outlive the planner that made it.
  std::string_view subtype;
  std::string_view label;
  Rect rect{};
};

// One call operator per shape; std::visit does not compile when a shape has none. A refusal comes
// back as an error message, and nothing is written here.
class Planner {
 public:
  // A negative width counts as 0. Half the width is kept because a stroke spreads that far to each
  // side of its path.
  explicit Planner(double width) : w_(std::max(width, 0.0)), h_(w_ / 2) {}

  AnnotResult<Plan> operator()(const Shape::Note& s) const { return at(s.at, "Text", "Sticky Note"); }
  AnnotResult<Plan> operator()(const Shape::FileAttachment& s) const {
    return at(s.at, "FileAttachment", "File Attachment");
  }
  AnnotResult<Plan> operator()(const Shape::TextMarkup& s) const {
    static constexpr std::string_view kSubtypes[] = {"Highlight", "Underline", "StrikeOut", "Squiggly"};
    static constexpr std::string_view kLabels[] = {"Highlight", "Underline", "Strikethrough", "Squiggly"};
    // The table order has to match the enumerators; the remainder keeps an unexpected value inside
    // the tables.
    const auto k = static_cast<std::size_t>(s.kind);
    return quads(s.quads, kSubtypes[k % 4], kLabels[k % 4]);
  }
  AnnotResult<Plan> operator()(const Shape::Redact& s) const { return quads(s.quads, "Redact", "Redact"); }
  AnnotResult<Plan> operator()(const Shape::Rectangle& s) const { return box(s.rect, "Square", "Rectangle"); }
  AnnotResult<Plan> operator()(const Shape::Oval& s) const { return box(s.rect, "Circle", "Oval"); }
  AnnotResult<Plan> operator()(const Shape::Mark& s) const {
    static constexpr std::string_view kLabels[] = {"Checkmark", "Cross", "Dot", "Line"};
    return box(s.rect, "Stamp", kLabels[static_cast<std::size_t>(s.kind) % 4]);
  }
  AnnotResult<Plan> operator()(const Shape::Stamp& s) const {
    // The sign-here test comes first, so a kind that is also dynamic is still labelled "Sign
    // Here".
    const std::string_view label = s.kind.sign_here() ? "Sign Here" : s.kind.dynamic() ? "Dynamic stamp" : "Stamp";
    return box(s.rect, "Stamp", label);
  }
  AnnotResult<Plan> operator()(const Shape::TypedSignature& s) const { return box(s.rect, "Stamp", "Signature"); }
  AnnotResult<Plan> operator()(const Shape::TextBox& s) const { return box(s.rect, "FreeText", "Text Box"); }
  AnnotResult<Plan> operator()(const Shape::Typewriter& s) const { return box(s.rect, "FreeText", "Typewriter"); }
  AnnotResult<Plan> operator()(const Shape::Picture& s) const {
    const Rect r = normalised(s.rect);
    // A picture needs only some width and height, unlike box(), which asks for a full unit each
    // way: one 0.5 wide passes here.
    if (!valid(s.rect) || !(r[0] < r[2]) || !(r[1] < r[3])) return std::unexpected(invalid("rectangle (empty)"));
    return Plan{"Stamp", "Stamp", r};
  }
  AnnotResult<Plan> operator()(const Shape::Caret& s) const {
    const Rect r = normalised(s.rect);
    if (!valid(s.rect) || !at_least_one(r)) return std::unexpected(invalid("caret"));
    return Plan{"Caret", "Inserted Text", r};
  }
  AnnotResult<Plan> operator()(const Shape::Line& s) const {
    // Measures the distance between the ends, so a level or upright line is fine; from (0, 0) to
    // (0.5, 0.5) is about 0.71 long and refused.
    if (!valid(s.from) || !valid(s.to) || !(std::hypot(s.to[0] - s.from[0], s.to[1] - s.from[1]) >= 1))
      return std::unexpected(invalid("line (too short)"));
    const std::array<Point, 2> ends{s.from, s.to};
    // An open arrow at the end with a plain start is labelled "Arrow"; an arrow at the start, at
    // both ends or of another form leaves "Line".
    const bool arrow = s.start == LineEnding::None && s.end == LineEnding::OpenArrow;
    // The margin is half the stroke, one unit of slack and the room for endings: a width of 2 with
    // an arrow gives 1 + 1 + 12 = 14 on each side.
    return Plan{"Line", arrow ? "Arrow" : "Line", grown(*bounds(ends), h_ + 1 + ending_room(s.start, s.end))};
  }
  AnnotResult<Plan> operator()(const Shape::Ink& s) const { return drawing(s.strokes, "Pencil"); }
  AnnotResult<Plan> operator()(const Shape::Signature& s) const { return drawing(s.strokes, "Signature"); }
  AnnotResult<Plan> operator()(const Shape::Polygon& s) const {
    const auto b = bounds(s.points);
    // The count is tested first, so that *b is not read for an empty list.
    if (s.points.size() < 3 || !valid_points(s.points) || !at_least_one(*b))
      return std::unexpected(invalid("polygon (it needs three points)"));
    // Room for arcs that bulge out of the edges. A width of 2 gives (3 + 6) * 1.5 = 13.5, and the
    // whole margin becomes 15.5.
    const double cloud = s.cloud ? (1.5 * w_ + 6) * 1.5 : 0;
    return Plan{"Polygon", s.cloud ? "Cloud" : "Polygon", grown(*b, h_ + 1 + cloud)};
  }
  AnnotResult<Plan> operator()(const Shape::PolyLine& s) const {
    const auto b = bounds(s.points);
    // Only the longer side must reach one unit, so a flat row of points is accepted, where a
    // polygon needs both sides.
    if (s.points.size() < 2 || !valid_points(s.points) || !(std::max((*b)[2] - (*b)[0], (*b)[3] - (*b)[1]) >= 1))
      return std::unexpected(invalid("connected lines (they need two points)"));
    return Plan{"PolyLine", "Polygonal Line", grown(*b, h_ + 1 + ending_room(s.start, s.end))};
  }
  // The rectangle is the union of the text box and the grown leader line. Room for an ending is
  // added whatever the ending is: a width of 2 gives 1 + 6 + 6 + 1 = 14. Entries later stores the
  // distance from this rectangle to the box as /RD.
  AnnotResult<Plan> operator()(const Shape::Callout& s) const {
    const Rect box = normalised(s.box);
    if (!valid(s.box) || !valid(s.knee) || !valid(s.tip) || !at_least_one(box))
      return std::unexpected(invalid("callout"));
    const std::array<Point, 2> leader{s.knee, s.tip};
    const Rect line = grown(*bounds(leader), h_ + 3 * w_ + 6 + 1);
    return Plan{
        "FreeText",
        "Callout",
        {std::min(box[0], line[0]), std::min(box[1], line[1]), std::max(box[2], line[2]), std::max(box[3], line[3])}};
  }

 private:
  // The same 3 * width + 6 that line_end uses as the size of an ending; changing one without the
  // other would let endings stick out of the rectangle. One ending is enough to add the room on
  // all sides.
  double ending_room(LineEnding start, LineEnding end) const {
    return start != LineEnding::None || end != LineEnding::None ? 3 * w_ + 6 : 0;
  }
  AnnotResult<Plan> at(const Point& p, std::string_view subtype, std::string_view label) const {
    if (!valid(p)) return std::unexpected(invalid("position"));
    // The point is the top left corner of a 20 by 20 icon, with y growing upwards: (100, 700)
    // gives {100, 680, 120, 700}.
    return Plan{subtype, label, {p[0], p[1] - 20, p[0] + 20, p[1]}};
  }
  // There is no least size here, so a very thin line of marked text is accepted as long as its
  // numbers are valid.
  AnnotResult<Plan> quads(std::span<const Quad> quads, std::string_view subtype, std::string_view label) const {
    if (quads.empty() || !std::all_of(quads.begin(), quads.end(), [](const Quad& q) { return valid(q); }))
      return std::unexpected(invalid("text area (no quadrilaterals)"));
    return Plan{subtype, label, *bounds(quad_corners(quads))};
  }
  AnnotResult<Plan> box(const Rect& rect, std::string_view subtype, std::string_view label) const {
    const Rect r = normalised(rect);
    if (!valid(rect) || !at_least_one(r)) return std::unexpected(invalid("rectangle (too small)"));
    return Plan{subtype, label, r};
  }
  // The points and, for smoothed strokes, their control points, so that the
  // rectangle holds the drawn curve.
  AnnotResult<Plan> drawing(std::span<const Stroke> strokes, std::string_view label) const {
    // One stroke with a point is enough, and empty strokes beside it are tolerated. This also
    // makes sure that the bounds below are taken of at least one point.
    const bool any = std::any_of(strokes.begin(), strokes.end(), [](const Stroke& s) { return !s.empty(); });
    if (!any || !std::all_of(strokes.begin(), strokes.end(), [](const Stroke& s) { return valid_points(s); }))
      return std::unexpected(invalid("drawing (no points)"));
    std::vector<Point> points;
    for (const Stroke& stroke : strokes) {
      points.insert(points.end(), stroke.begin(), stroke.end());
      // Shorter strokes gain nothing from control points: with two points these lie on the
      // straight segment itself.
      if (stroke.size() < 3) continue;
      // A Bézier curve stays inside the hull of its end and control points, so bounding those
      // bounds the curve, even where it swings out past the drawn points.
      for (const appearance::Bezier& segment : appearance::smooth_segments(stroke)) {
        points.push_back(segment.c1);
        points.push_back(segment.c2);
      }
    }
    return Plan{"Ink", label, grown(*bounds(points), h_ + 1)};
  }

  double w_;
  double h_;
};

cos::Object border_style(double w) { return cos::Dict{{"W", cos::Object::real(w)}, {"S", cos::Object::name("S")}}; }

// One flat array, eight numbers per quadrilateral in the order given, without nesting.
cos::Object quad_points(std::span<const Quad> quads) {
  std::vector<double> numbers;
  numbers.reserve(quads.size() * 8);
  for (const Quad& q : quads) numbers.insert(numbers.end(), q.begin(), q.end());
  return num_array(numbers);
}

cos::Object point_list(std::span<const Point> points) {
  std::vector<double> numbers;
  numbers.reserve(points.size() * 2);
  for (const Point& p : points) numbers.insert(numbers.end(), p.begin(), p.end());
  return num_array(numbers);
}

// One array of x y numbers per stroke of at least `least` points.
cos::Object stroke_list(std::span<const Stroke> strokes, std::size_t least) {
  cos::Array out;
  for (const Stroke& stroke : strokes) {
    if (stroke.size() >= least) out.push_back(point_list(stroke));
  }
  return cos::Object(std::move(out));
}

// std::fmax passes over a NaN, so one comes out as 0; std::max with the same arguments would hand
// it on.
double unit(double v) { return std::fmin(std::fmax(v, 0.0), 1.0); }

// "r g b rg /Font s Tf", the colour clamped to 0..1.
std::string default_appearance(const Rgb& color, std::string_view font, double size) {
  return n(unit(color[0])) + " " + n(unit(color[1])) + " " + n(unit(color[2])) + " rg /" + std::string(font) + " " +
         n(size) + " Tf";
}

// What text boxes, typewriter text and callouts share: the text style, the
// background, the border and the rich text.
void text_box_entries(cos::Dict& d, const NewAnnotation& request, double font_size, double w) {
  // A size that is zero, negative or not finite becomes 12; others are held to 1 to 400, so 0.5
  // gives 1 and 900 gives 400.
  const double size = std::isfinite(font_size) && font_size > 0 ? std::clamp(font_size, 1.0, 400.0) : 12;
  d.set("DA", cos::PdfString::text(default_appearance(request.color, "Helv", size)));
  d.set("Q", 0);
  // In these kinds /C is the background, while the text colour lives in /DA; without a fill there
  // is no /C.
  if (request.fill) d.set("C", rgb(*request.fill));
  d.set("BS", border_style(w));
  // Must come last, as it reads /DA and /Q from the dictionary along with /Contents.
  rich_text(d);
}

// Compares plain ASCII ranges, so the result does not depend on the locale and bytes of other
// letters drop out: "Ann's 2" gives "Anns2". The result may be empty.
std::string letters_and_digits(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) out += c;
  }
  return out;
}

// The kind's own entries, after /Subj and /CA.
class Entries {
 public:
  // Keeps references to its arguments, so it must not outlive them, and the dictionary may be
  // moved into the document only after the visit.
  Entries(cos::Document& doc, cos::Dict& d, const NewAnnotation& request, const Meta& meta, const Rect& rect)
      : doc_(doc), d_(d), request_(request), meta_(meta), rect_(rect), w_(std::max(request.width, 0.0)) {}

  AnnotResult<> operator()(const Shape::Note& s) {
    color();
    d_.set("Name", cos::Object::name(s.icon.name()));
    // 28 is 4 + 8 + 16: the Print, NoZoom and NoRotate bits of /F, which keep the icon's size and
    // upright position when the page is zoomed or turned.
    d_.set("F", 28);
    d_.set("Open", false);
    return {};
  }
  AnnotResult<> operator()(const Shape::TextMarkup& s) {
    color();
    d_.set("QuadPoints", quad_points(s.quads));
    return {};
  }
  AnnotResult<> operator()(const Shape::Rectangle&) { return closed_shape(); }
  AnnotResult<> operator()(const Shape::Oval&) { return closed_shape(); }
  AnnotResult<> operator()(const Shape::Line& s) {
    color();
    d_.set("L", num_array(std::array{s.from[0], s.from[1], s.to[0], s.to[1]}));
    // Left out when both ends are plain.
    if (s.start != LineEnding::None || s.end != LineEnding::None) d_.set("LE", ending_pair(s.start, s.end));
    d_.set("BS", border_style(w_));
    return {};
  }
  AnnotResult<> operator()(const Shape::Ink& s) {
    color();
    // Drops empty strokes, which the planner lets through beside others; a single point is kept.
    d_.set("InkList", stroke_list(s.strokes, 1));
    d_.set("BS", border_style(w_));
    return {};
  }
  AnnotResult<> operator()(const Shape::TextBox& s) {
    text_box_entries(d_, request_, s.font_size, w_);
    // Cuts towards zero to a quarter turn: 100 and 450 both give 90, and -90 stays -90.
    if (s.rotate % 360 != 0) d_.set("Rotate", static_cast<std::int64_t>(s.rotate % 360 / 90 * 90));
    return {};
  }
  AnnotResult<> operator()(const Shape::Typewriter& s) {
    d_.set("IT", cos::Object::name("FreeTextTypeWriter"));
    text_box_entries(d_, request_, s.font_size, w_);
    d_.set("LVFillSign", true);
    return {};
  }
  AnnotResult<> operator()(const Shape::Callout& s) {
    const Rect box = normalised(s.box);
    // The turn is needed before the leader's end can be found, because callout_end picks the edge
    // as the reader sees it.
    const int turn = s.rotate % 360 / 90 * 90;
    const Point end = appearance::callout_end(box, s.knee, turn);
    d_.set("IT", cos::Object::name("FreeTextCallout"));
    // Runs from the tip over the knee to the box; callout_box relies on the last pair being the
    // end at the box.
    d_.set("CL", num_array(std::array{s.tip[0], s.tip[1], s.knee[0], s.knee[1], end[0], end[1]}));
    d_.set("LE", cos::Object::name(s.ending.name()));
    // Lets callout_box find the text box again inside the larger annotation rectangle.
    d_.set("RD", num_array(appearance::callout_insets(rect_, box)));
    text_box_entries(d_, request_, s.font_size, w_);
    if (turn != 0) d_.set("Rotate", static_cast<std::int64_t>(turn));
    return {};
  }
  AnnotResult<> operator()(const Shape::Mark& s) {
    static constexpr std::string_view kNames[] = {"LVCheck", "LVCross", "LVDot", "LVLine"};
    color();
    d_.set("Name", cos::Object::name(kNames[static_cast<std::size_t>(s.kind) % 4]));
    d_.set("BS", border_style(w_));
    d_.set("LVFillSign", true);
    return {};
  }
  AnnotResult<> operator()(const Shape::Signature& s) {
    color();
    d_.set("InkList", stroke_list(s.strokes, 1));
    d_.set("BS", border_style(w_));
    d_.set("LVFillSign", true);
    return {};
  }
  AnnotResult<> operator()(const Shape::Stamp& s) {
    color();
    d_.set("Name", cos::Object::name(s.kind.name()));
    d_.set("LVStamp", true);
    if (s.by_line) d_.set("LVByLine", cos::PdfString::text(*s.by_line));
    return {};
  }
  AnnotResult<> operator()(const Shape::TypedSignature& s) {
    color();
    d_.set("Name", cos::Object::name("LVTypedSignature"));
    // Strokes with fewer than three points enclose no area and are dropped.
    d_.set("LVOutline", stroke_list(s.strokes, 3));
    d_.set("LVFillSign", true);
    return {};
  }
  AnnotResult<> operator()(const Shape::Picture& s) {
    const std::string letters = letters_and_digits(s.name);
    d_.set("Name", cos::Object::name("LVCustom" + letters));
    d_.set("LVPicture", s.image);
    d_.set("LVPictureImage", s.fill_sign);
    d_.set("LVPictureSize", num_array(s.size));
    // Pictures placed outside fill and sign end here, with neither a rotation nor the LVFillSign
    // mark.
    if (!s.fill_sign) return {};
    if (letters == "Initials" || letters == "Signature") {
      const std::vector<model::Page> pages = model::pages(doc_);
      const int rotation = request_.page < pages.size() ? pages[request_.page].rotation(doc_) : 0;
      // Recorded for picture_turn to read back. A rotation of 0 is left out, since picture_turn
      // takes a missing entry as 0.
      if (rotation != 0) d_.set("LVPictureRotate", rotation);
    }
    if (s.name == "Initials" || s.name == "Signature") d_.set("LVFillSign", true);
    return {};
  }
  AnnotResult<> operator()(const Shape::Redact& s) {
    color();
    // Without a fill the redacted area is painted black.
    d_.set("IC", rgb(request_.fill.value_or(Rgb{0, 0, 0})));
    d_.set("QuadPoints", quad_points(s.quads));
    if (!s.overlay_text.empty()) {
      static constexpr std::string_view kFonts[] = {"Helv", "TiRo", "Cour"};
      // Zero, a negative size or NaN is written as 0 here, unlike in text_box_entries, which falls
      // back to 12.
      const double size = s.font_size > 0 ? std::min(s.font_size, 400.0) : 0;
      d_.set("OverlayText", cos::PdfString::text(s.overlay_text));
      d_.set("DA", cos::PdfString::text(
                       default_appearance(s.text_color, kFonts[static_cast<std::size_t>(s.font) % 3], size)));
      // /Q knows 0 for left, 1 for centred and 2 for right, so larger values are held to 2.
      d_.set("Q", std::min<int>(s.align, 2));
      if (s.repeat) d_.set("Repeat", true);
    }
    return {};
  }
  AnnotResult<> operator()(const Shape::Polygon& s) {
    color();
    if (request_.fill) d_.set("IC", rgb(*request_.fill));
    d_.set("Vertices", point_list(s.points));
    if (s.cloud) {
      d_.set("IT", cos::Object::name("PolygonCloud"));
      // /S /C asks for a cloudy border and /I gives its strength.
      d_.set("BE", cos::Dict{{"S", cos::Object::name("C")}, {"I", 1}});
    }
    d_.set("BS", border_style(w_));
    return {};
  }
  AnnotResult<> operator()(const Shape::PolyLine& s) {
    color();
    d_.set("Vertices", point_list(s.points));
    if (s.start != LineEnding::None || s.end != LineEnding::None) d_.set("LE", ending_pair(s.start, s.end));
    d_.set("BS", border_style(w_));
    return {};
  }
  AnnotResult<> operator()(const Shape::Caret&) {
    color();
    d_.set("Sy", cos::Object::name("None"));
    return {};
  }
  AnnotResult<> operator()(const Shape::FileAttachment& s) {
    const std::string name(platform::trim_white_space(s.name));
    // Tested before the first doc.add below, so a refused name leaves no stray file objects
    // behind. A name of white space alone counts as empty.
    if (name.empty()) return std::unexpected(AnnotError::message("the attached file needs a name"));
    color();
    d_.set("Name", cos::Object::name(s.icon.name()));
    d_.set("F", 28);
    // The count of bytes before compression, while the stream itself is stored deflated.
    cos::Dict params{{"Size", static_cast<std::int64_t>(s.data.size())}};
    if (meta_.date) params.set("ModDate", cos::Object::string(*meta_.date));
    cos::Dict file{{"Type", cos::Object::name("EmbeddedFile")}, {"Params", cos::Object(std::move(params))}};
    // Built from the inside out, as each object needs the number of the one before: the data
    // stream, then the file specification naming it, then /FS in the annotation. New objects get
    // generation 0.
    const cos::ObjRef data{doc_.add(cos::Object(cos::Stream::flate(std::move(file), std::string_view(s.data)))), 0};
    const cos::ObjRef spec{doc_.add(cos::Dict{{"Type", cos::Object::name("Filespec")},
                                              {"F", cos::PdfString::text(name)},
                                              {"UF", cos::PdfString::text(name)},
                                              {"EF", cos::Dict{{"F", cos::Object(data)}, {"UF", cos::Object(data)}}}}),
                           0};
    d_.set("FS", spec);
    // Gives a comment without text the file's name; text from the request stays as it is.
    if (request_.contents.empty()) d_.set("Contents", cos::PdfString::text(name));
    return {};
  }

 private:
  void color() { d_.set("C", rgb(request_.color)); }
  AnnotResult<> closed_shape() {
    color();
    if (request_.fill) d_.set("IC", rgb(*request_.fill));
    d_.set("BS", border_style(w_));
    return {};
  }

  cos::Document& doc_;
  cos::Dict& d_;
  const NewAnnotation& request_;
  const Meta& meta_;
  const Rect& rect_;
  double w_;
};

}  // namespace

// Gives the position of the new entry in the page's /Annots; a note's pop-up lands one place after
// it. When drawing or linking fails, the function returns before /Annots is stored, so the page
// does not list a half-made annotation.
AnnotResult<std::size_t> add_annotation(cos::Document& doc, const NewAnnotation& request, const Meta& meta) {
  auto pages = page_refs(doc);
  if (!pages) return std::unexpected(pages.error());
  if (request.page >= pages->size()) return std::unexpected(AnnotError::page_missing(request.page));
  const cos::ObjRef page_ref = (*pages)[request.page];

  // Needed before the planner and the clamp below: std::max and std::clamp would pass a NaN
  // through into the rectangle and /CA.
  if (!valid(request.color) || !std::isfinite(request.opacity) || !std::isfinite(request.width))
    return std::unexpected(invalid("style"));
  auto plan = std::visit(Planner(request.width), request.shape.value);
  if (!plan) return std::unexpected(plan.error());

  cos::Dict d = base_dict(plan->subtype, plan->rect, page_ref, request.contents, request.author, meta);
  d.set("Subj", cos::PdfString::text(plan->label));
  const double opacity = std::clamp(request.opacity, 0.0, 1.0);
  // Written only for a see-through comment, as a missing /CA means fully opaque; -0.5 is held to 0
  // and 3 to 1.
  if (opacity < 1) d.set("CA", cos::Object::real(opacity));
  Entries entries(doc, d, request, meta, plan->rect);
  if (auto written = std::visit(entries, request.shape.value); !written) return std::unexpected(written.error());

  const bool note = std::holds_alternative<Shape::Note>(request.shape.value);
  const cos::ObjRef made{doc.add(std::move(d)), 0};
  // Works on the object by its reference, so the dictionary must already be in the document.
  if (auto drawn = set_appearance(doc, made); !drawn) return std::unexpected(drawn.error());

  // A copy: the additions reach the page only through set_annots below.
  cos::Array list = annots(doc, page_ref);
  const std::size_t index = list.size();
  list.emplace_back(made);
  if (note) {
    const Rect& r = plan->rect;
    // The pop-up sits 10 units right of the icon, 200 wide and 120 high, level with its top: an
    // icon at {100, 680, 120, 700} gives {130, 580, 330, 700}.
    const cos::ObjRef popup{doc.add(cos::Dict{{"Type", cos::Object::name("Annot")},
                                              {"Subtype", cos::Object::name("Popup")},
                                              {"Rect", num_array(Rect{r[2] + 10, r[3] - 120, r[2] + 210, r[3]})},
                                              {"Parent", cos::Object(made)},
                                              {"Open", false},
                                              {"F", 28}}),
                            0};
    // Note and pop-up point at each other, and each link needs the other's number. The note is
    // therefore added first, named as /Parent in the pop-up, and changed afterwards to carry
    // /Popup.
    auto linked = doc.update_dict(made.num, made.gen, [&](cos::Dict& note_dict) { note_dict.set("Popup", popup); });
    if (!linked) return std::unexpected(AnnotError::cos(linked.error()));
    list.emplace_back(popup);
  }
  if (auto stored = set_annots(doc, page_ref, std::move(list)); !stored) return std::unexpected(stored.error());
  return index;
}

}  // namespace tavrel::annot
