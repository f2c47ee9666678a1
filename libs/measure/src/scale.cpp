/*
 * Keeps the scales that turn page coordinates into real units, and maps points between the
 * displayed page and user space. A Scale comes from a factor, from two points a known distance
 * apart, or from a measure dictionary, and is validated before it is handed out and again before
 * it is written. set_scale adds a viewport with a scale to a page; scale_at finds the scale that
 * governs a point, falling back to inches. The mapping functions share view_of, which supplies the
 * page's height and matrix.
 */
#include "measure/scale.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <unordered_map>

#include "measure/page.h"
#include "model/page.h"
#include "platform/number_text.h"
#include "platform/text.h"

namespace tavrel::measure {
namespace {

using cos::Array;
using cos::Dict;
using cos::Object;

constexpr std::string_view kFactors = "scale factors must be finite and between 1e-12 and 1e12";
constexpr std::string_view kUnits = "unit labels must be 1 to 24 printable characters";
constexpr std::string_view kViewports = "invalid page viewports";

template <class T = void>
MeasureResult<T> fail(std::string_view message) {
  return std::unexpected(invalid(std::string(message)));
}

// The second range takes in DEL and the C1 controls, which a test for values below 0x20 alone
// would let through.
bool is_control(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

// The count of characters, or none when one of them is a control character.
std::optional<std::size_t> printable_chars(std::string_view text) {
  std::size_t count = 0;
  // next_code_point moves i on by a whole character while the loop head raises count, so a
  // character of several bytes counts once.
  for (std::size_t i = 0; i < text.size(); ++count) {
    bool ok = true;
    if (is_control(platform::next_code_point(text, i, ok))) return std::nullopt;
  }
  return count;
}

bool valid_unit(std::string_view unit, std::size_t max_chars) {
  const auto chars = printable_chars(unit);
  // The trim refuses a unit that is empty or made of white space alone, which would pass the other
  // two tests. The limit is in characters, not bytes.
  return chars && *chars <= max_chars && !platform::trim_white_space(unit).empty();
}

// The lower limit also keeps out zero and negative factors, which would wipe out a length or turn
// its sign.
bool valid_factor(double v) { return std::isfinite(v) && v >= kMinFactor && v <= kMaxFactor; }

// One number format of a measure dictionary as read.
struct Format {
  std::string unit;
  double factor = 0;
  std::uint8_t precision = 2;
};

// The decimals of a number format's /F and /D.
MeasureResult<std::uint8_t> format_precision(const Dict& format) {
  // A missing /F is treated like D and goes on to the denominator. R means whole numbers, so /D is
  // not looked at then.
  if (const Object* f = format.get("F"); f && f->as_name()) {
    if (*f->as_name() == "R") return std::uint8_t{0};
    if (*f->as_name() != "D") return fail<std::uint8_t>("fractional measurement formats are not supported yet");
  }
  const Object* d = format.get("D");
  const std::optional<std::int64_t> denominator = d ? d->as_int() : std::nullopt;
  // A /D that is absent or not an integer gives two decimals.
  if (!denominator) return std::uint8_t{2};
  std::int64_t power = 1;
  // Looks for the power of ten that equals the denominator: 1 gives 0 decimals and 100 gives 2. A
  // denominator such as 50 matches none and is refused, because it cannot be expressed as a number
  // of decimals.
  for (std::uint8_t decimals = 0; decimals <= kMaxPrecision; ++decimals, power *= 10)
    if (*denominator == power) return decimals;
  return fail<std::uint8_t>("unsupported measurement precision");
}

MeasureResult<Format> read_format(const cos::Document& doc, const Dict& measure, std::string_view key) {
  const Object* entry = measure.get(key);
  if (!entry) return fail<Format>("measurement scale lacks a number format");
  // value and element are held in variables of their own because formats and format point into
  // them.
  const cos::SharedObject value = doc.resolve(*entry);
  const Array* formats = value->as_array();
  if (!formats) return fail<Format>("invalid measurement number format");
  // Several formats in one array split a value into parts, such as feet and inches, which a Scale
  // with its single unit cannot hold.
  if (formats->size() != 1) return fail<Format>("compound measurement units are not supported yet");
  const cos::SharedObject element = doc.resolve(formats->front());
  const Dict* format = element->dict_of();
  if (!format) return fail<Format>("invalid number format dictionary");
  auto precision = format_precision(*format);
  if (!precision) return std::unexpected(precision.error());
  Format out;
  out.precision = *precision;
  // Unit and factor are taken over as they stand; Scale::validate judges them once Scale::read has
  // put the scale together.
  out.unit = text(*format, "U");
  const Object* c = format->get("C");
  const std::optional<double> factor = c ? c->as_f64() : std::nullopt;
  if (!factor) return fail<Format>("missing conversion factor");
  out.factor = *factor;
  return out;
}

Dict number_format(std::string_view unit, double factor, std::uint8_t precision) {
  Dict format{{"Type", Object::name("NumberFormat")},
              {"U", Object(cos::PdfString::text(unit))},
              {"C", Object::real(factor)},
              {"F", Object::name(precision > 0 ? "D" : "R")}};
  // The counterpart of format_precision: a precision of 3 is written as D with a denominator of
  // 1000, and a precision of 0 as R with no /D, which reads back as 0.
  if (precision > 0) {
    std::int64_t denominator = 1;
    for (std::uint8_t i = 0; i < precision; ++i) denominator *= 10;
    format.set("D", Object(denominator));
  }
  // Keeps trailing zeros, so that 2.5 at two decimals is shown as 2.50.
  format.set("FD", Object(true));
  format.set("SS", Object(cos::PdfString::text("")));
  return format;
}

Object format_array(std::string_view unit, double factor, std::uint8_t precision) {
  return Object(Array{Object(number_format(unit, factor, precision))});
}

MeasureResult<> check_points(std::initializer_list<double> coordinates) {
  if (!within_bounds(std::span(coordinates.begin(), coordinates.size()))) return fail(kGeometryMessage);
  return {};
}

// The viewport box of a /VP element: four numbers, all finite.
std::optional<std::array<double, 4>> viewport_box(const cos::Document& doc, const Dict& viewport) {
  const Object* entry = viewport.get("BBox");
  if (!entry) return std::nullopt;
  const cos::SharedObject value = doc.resolve(*entry);
  const Array* box = value->as_array();
  // A box that cannot be used gives none instead of an error, and scale_at then passes over that
  // viewport. The corners are returned in the order the file has them.
  if (!box || box->size() != 4) return std::nullopt;
  std::array<double, 4> out{};
  for (std::size_t i = 0; i < 4; ++i) {
    const std::optional<double> v = doc.resolve((*box)[i])->as_f64();
    if (!v || !std::isfinite(*v)) return std::nullopt;
    out[i] = *v;
  }
  return out;
}

// The page as the page model sees it, with its displayed height and the
// matrix from the displayed page (origin bottom-left) into user space.
struct View {
  double height = 0;
  model::Matrix matrix;
};

MeasureResult<View> view_of(const cos::Document& doc, std::uint64_t index) {
  auto found = page(doc, index);
  if (!found) return std::unexpected(found.error());
  // The dictionary is moved out of found, which is not used again. A View keeps the height and the
  // matrix but not the page, which makes it cheap to hold for many points.
  const model::Page p{std::move(found->first), found->second};
  return View{p.display_size(doc).height, p.view_matrix(doc)};
}

}  // namespace

bool within_bounds(std::span<const double> coordinates) {
  // NaN and infinities fail, and an empty list passes.
  return std::ranges::all_of(coordinates, [](double v) { return std::isfinite(v) && std::fabs(v) <= kMaxCoordinate; });
}

double distance(Point a, Point b) { return std::hypot(b[0] - a[0], b[1] - a[1]); }

Object nums(double a, double b, double c, double d) {
  return Object(Array{Object::real(a), Object::real(b), Object::real(c), Object::real(d)});
}

MeasureResult<Scale> Scale::make(double units_per_point, std::string_view unit, std::uint8_t precision) {
  Scale scale;
  // One factor serves both axes. The distance and area factors keep the defaults of Scale.
  scale.x = scale.y = units_per_point;
  scale.unit = std::string(unit);
  scale.area_unit = scale.unit + "^2";
  scale.precision = precision;
  // With 0.5 and the unit in, the ratio reads 1 pt = 0.5 in.
  scale.ratio = "1 pt = " + platform::shortest_decimal(units_per_point) + " " + scale.unit;
  // Checked as a whole after the fields are filled in, so a bad factor, unit or precision ends
  // here for calibrate and scale_at too.
  if (auto valid = scale.validate(); !valid) return std::unexpected(valid.error());
  return scale;
}

MeasureResult<Scale> Scale::calibrate(Point p1, Point p2, double distance, std::string_view unit,
                                      std::uint8_t precision) {
  if (auto checked = check_points({p1[0], p1[1], p2[0], p2[1]}); !checked) return std::unexpected(checked.error());
  if (!std::isfinite(distance) || !(distance > 0))
    return fail<Scale>("calibration distance must be finite and positive");
  // Needs the qualifier, because the parameter named distance hides the function.
  const double length = measure::distance(p1, p2);
  if (length < 0.000001) return fail<Scale>("calibration needs two distinct points");
  // Points (0,0) and (3,4) lie 5 apart, so a known distance of 10 gives 2 units per point. A
  // quotient outside the range of factors is refused by the validation in make.
  return make(distance / length, unit, precision);
}

MeasureResult<> Scale::validate() const {
  if (!valid_factor(x) || !valid_factor(y) || !valid_factor(distance_factor) || !valid_factor(area_factor))
    return fail(kFactors);
  if (precision > kMaxPrecision) return fail("precision must be between 0 and 6 decimal places");
  if (!valid_unit(unit, kMaxUnitChars) || !valid_unit(area_unit, kMaxAreaUnitChars)) return fail(kUnits);
  // The test asks whether printable_chars gives a count, not whether the count is above zero, so
  // an empty ratio passes. A measure dictionary without /R can therefore still be read.
  if (ratio.size() > kMaxRatioBytes || !printable_chars(ratio)) return fail("invalid scale ratio");
  return {};
}

MeasureResult<Dict> Scale::dictionary() const {
  if (auto valid = validate(); !valid) return std::unexpected(valid.error());
  Dict measure{{"Type", Object::name("Measure")},
               {"Subtype", Object::name("RL")},
               {"R", Object(cos::PdfString::text(ratio))},
               {"X", format_array(unit, x, precision)}};
  // With equal axes, X alone is written and read takes its factor for y as well. Otherwise Y is
  // already in the unit of X, so CYX is 1.0; read refuses a Y without it and multiplies the two,
  // which gives y back unchanged.
  if (x != y) {
    measure.set("Y", format_array(unit, y, precision));
    measure.set("CYX", Object::real(1.0));
  }
  measure.set("D", format_array(unit, distance_factor, precision));
  measure.set("A", format_array(area_unit, area_factor, precision));
  return measure;
}

MeasureResult<Scale> Scale::read(const cos::Document& doc, const Object& measure) {
  const cos::SharedObject resolved = doc.resolve(measure);
  const Dict* dict = resolved->dict_of();
  if (!dict) return fail<Scale>("invalid measure dictionary");
  // A dictionary that names no subtype is accepted as rectilinear.
  if (const auto subtype = dict->name("Subtype"); subtype && *subtype != "RL")
    return fail<Scale>("only rectilinear measurement scales are supported");
  const auto x = read_format(doc, *dict, "X");
  if (!x) return std::unexpected(x.error());
  double y = x->factor;
  if (dict->contains("Y")) {
    const auto y_format = read_format(doc, *dict, "Y");
    if (!y_format) return std::unexpected(y_format.error());
    const Object* cyx = dict->get("CYX");
    const std::optional<double> factor = cyx ? cyx->as_f64() : std::nullopt;
    if (!factor) return fail<Scale>("Y scale requires CYX for lengths and areas");
    // Y may be given in a unit of its own, and CYX converts it to that of X: a factor of 12 with a
    // CYX of 0.5 gives a y of 6.
    y = y_format->factor * *factor;
  }
  const auto d = read_format(doc, *dict, "D");
  if (!d) return std::unexpected(d.error());
  // A Scale has one unit for coordinates and lengths alike, so a distance format in another unit
  // could not be represented.
  if (d->unit != x->unit) return fail<Scale>("different coordinate and distance units are not supported yet");
  const auto a = read_format(doc, *dict, "A");
  if (!a) return std::unexpected(a.error());
  Scale scale;
  scale.x = x->factor;
  scale.y = y;
  scale.unit = x->unit;
  scale.distance_factor = d->factor;
  scale.area_factor = a->factor;
  scale.area_unit = a->unit;
  // The precision of the distance format stands for the whole scale, areas included; those of X, Y
  // and A are checked while reading but not kept.
  scale.precision = d->precision;
  scale.ratio = text(*dict, "R");
  if (auto valid = scale.validate(); !valid) return std::unexpected(valid.error());
  return scale;
}

MeasureResult<Scale> scale_at(const cos::Document& doc, std::uint64_t index, Point point) {
  if (auto checked = check_points({point[0], point[1]}); !checked) return std::unexpected(checked.error());
  auto found = page(doc, index);
  if (!found) return std::unexpected(found.error());
  const Dict& dict = found->first;
  if (const Object* vp = dict.get("VP")) {
    const cos::SharedObject resolved = doc.resolve(*vp);
    const Array* viewports = resolved->as_array();
    if (!viewports) return fail<Scale>(kViewports);
    // Goes from the back, so that where viewports overlap the last one wins. set_scale appends,
    // which lets a new scale take over from an older one beneath it.
    for (auto it = viewports->rbegin(); it != viewports->rend(); ++it) {
      const cos::SharedObject element = doc.resolve(*it);
      const Dict* viewport = element->dict_of();
      if (!viewport) continue;
      const auto box = viewport_box(doc, *viewport);
      if (!box) continue;
      const auto [b0, b1, b2, b3] = *box;
      // The corners may come in any order, hence the min and max. A point on the border counts as
      // inside.
      const bool inside = std::min(b0, b2) <= point[0] && point[0] <= std::max(b0, b2) &&
                          std::min(b1, b3) <= point[1] && point[1] <= std::max(b1, b3);
      if (!inside) continue;
      // The first box found around the point decides. If its scale is missing or unreadable the
      // call fails, and does not go on to a viewport beneath or to the default.
      const Object* measure = viewport->get("Measure");
      if (!measure) return fail<Scale>("viewport has no measurement scale");
      return Scale::read(doc, *measure);
    }
  }
  // The default user space unit is 1/72 inch.
  double units = 1.0 / 72;
  if (const Object* user_unit = dict.get("UserUnit")) {
    const std::optional<double> v = doc.resolve(*user_unit)->as_f64();
    // A UserUnit of 2 makes a unit 2/72 inch. A value below 1 or one that is not a number is
    // ignored, and one above 75000 is cut to that.
    if (v && *v >= 1) units = std::min(*v, 75000.0) / 72;
  }
  return Scale::make(units, "in", 2);
}

MeasureResult<> set_scale(cos::Document& doc, std::uint64_t index, const Rect& rect, std::string_view name,
                          const Scale& scale) {
  const auto [x0, y0, x1, y1] = rect;
  // Has to precede the comparisons of the corners, which are false for NaN and would let it
  // through.
  if (auto checked = check_points({x0, y0, x1, y1}); !checked) return checked;
  if (name.size() > kMaxViewportName || x0 >= x1 || y0 >= y1)
    return fail("viewport needs a positive rectangle and a name of at most 256 bytes");
  auto found = page(doc, index);
  if (!found) return std::unexpected(found.error());
  const Object* vp = found->first.get("VP");
  Array list;
  if (vp) {
    const cos::SharedObject resolved = doc.resolve(*vp);
    if (!resolved->as_array()) return fail(kViewports);
    // A copy, so the document keeps its old list until the new viewport is complete and its scale
    // has passed validation.
    list = *resolved->as_array();
    if (list.size() >= kMaxViewports) return fail("page has too many measurement viewports");
  }
  auto measure = scale.dictionary();
  if (!measure) return std::unexpected(measure.error());
  list.emplace_back(Dict{{"Type", Object::name("Viewport")},
                         {"BBox", nums(x0, y0, x1, y1)},
                         {"Name", Object(cos::PdfString::text(name))},
                         {"Measure", Object(std::move(*measure))}});
  // A list stored as an object of its own is replaced under its number, and the page's reference
  // to it stays good. A direct or missing one goes into the page dictionary below.
  if (const auto ref = vp ? vp->as_ref() : std::nullopt) {
    doc.set(ref->num, ref->gen, Object(std::move(list)));
    return {};
  }
  const cos::ObjRef page_ref = found->second;
  auto stored = doc.update_dict(page_ref.num, page_ref.gen, [&](Dict& d) { d.set("VP", Object(std::move(list))); });
  if (!stored) return fail(stored.error().display());
  return {};
}

MeasureResult<Point> view_to_user(const cos::Document& doc, std::uint64_t index, Point view) {
  if (auto checked = check_points({view[0], view[1]}); !checked) return std::unexpected(checked.error());
  const auto page_view = view_of(doc, index);
  if (!page_view) return std::unexpected(page_view.error());
  const model::Matrix& m = page_view->matrix;
  // View coordinates run down from the top, while the matrix expects an origin at the bottom left.
  // On a page 800 high, a view y of 100 becomes 700.
  const double x = view[0], y = page_view->height - view[1];
  const Point user{m.a * x + m.c * y + m.e, m.b * x + m.d * y + m.f};
  // Checked again because the matrix can carry a point within bounds to one outside them.
  if (auto checked = check_points({user[0], user[1]}); !checked) return std::unexpected(checked.error());
  return user;
}

namespace {

MeasureResult<Point> user_to_view(const MeasureResult<View>& page_view, Point user) {
  // Takes the result of view_of as it is, failure included, so that both callers can hand it over
  // without a check of their own.
  if (!page_view) return std::unexpected(page_view.error());
  const model::Matrix& m = page_view->matrix;
  // A determinant near zero means the matrix flattens the page and has no usable inverse; dividing
  // by it would give huge or infinite coordinates.
  const double det = m.a * m.d - m.b * m.c;
  if (!std::isfinite(det) || std::fabs(det) < 1e-12) return fail<Point>("invalid page transform");
  const double dx = user[0] - m.e, dy = user[1] - m.f;
  // Undoes the steps of view_to_user in reverse: the shift first, then the 2 by 2 part, then the
  // flip of y. With a = d = 2, b = c = 0 and e = 10, a user x of 30 gives dx = 20, det = 4 and u =
  // 2 * 20 / 4 = 10.
  const double u = (m.d * dx - m.c * dy) / det;
  const double v = (m.a * dy - m.b * dx) / det;
  return Point{u, page_view->height - v};
}

}  // namespace

MeasureResult<Point> user_to_view(const cos::Document& doc, std::uint64_t index, Point user) {
  if (auto checked = check_points({user[0], user[1]}); !checked) return std::unexpected(checked.error());
  return user_to_view(view_of(doc, index), user);
}

std::vector<MeasureResult<Point>> users_to_view(const cos::Document& doc,
                                                std::span<const std::pair<std::uint64_t, Point>> points) {
  // Keeps the view of each page asked for, so many points on one page cost one lookup. Failures
  // are kept too, and a missing page is not looked up again for its next point.
  std::unordered_map<std::uint64_t, MeasureResult<View>> views;
  std::vector<MeasureResult<Point>> out;
  out.reserve(points.size());
  for (const auto& [index, user] : points) {
    if (auto checked = check_points({user[0], user[1]}); !checked) {
      // A failed point still takes its place in the result, so out[k] answers points[k].
      out.push_back(std::unexpected(checked.error()));
      continue;
    }
    auto view = views.find(index);
    if (view == views.end()) view = views.emplace(index, view_of(doc, index)).first;
    out.push_back(user_to_view(view->second, user));
  }
  return out;
}

}  // namespace tavrel::measure
