// The shared pieces of every generated widget appearance: the box turned by
// the widget's rotation, the /MK colours as operators, and the frame.
#include <algorithm>
#include <cmath>

#include "cos/document.h"
#include "forms/appearance.h"
#include "forms/look.h"
#include "platform/number_text.h"
#include "read.h"

namespace tavrel::forms::appearance {

using detail::dict_of;

// Gives the box to draw in, unturned and with its origin at 0 0, plus the matrix that turns it
// onto the widget. For a 100 by 20 rectangle at 90 degrees the box is 20 by 100 and the matrix
// sends x, y to 100 - y, x, so the corner 20, 100 lands on 0, 20.
FormBox form_box(const Rect& rect, int rotation) {
  // Within the drawing range: the sides of a hostile rectangle can overflow.
  const double w = std::clamp(rect[2] - rect[0], 1.0, platform::kDrawingLimit);
  // The lower limit of 1 keeps an empty or reversed rectangle from giving a zero or negative side.
  const double h = std::clamp(rect[3] - rect[1], 1.0, platform::kDrawingLimit);
  switch (rotation) {
    case 90: return FormBox{std::array<double, 6>{0, 1, -1, 0, w, 0}, h, w};
    case 180: return FormBox{std::array<double, 6>{-1, 0, 0, -1, w, h}, w, h};
    case 270: return FormBox{std::array<double, 6>{0, -1, 1, 0, 0, h}, h, w};
    // Any angle but 90, 180 and 270 is drawn upright, without a matrix.
    default: return FormBox{std::nullopt, w, h};
  }
}

namespace {

// The turn of a form matrix by a multiple of 90 degrees, a uniform scale
// allowed; none for a matrix that shears, mirrors or turns by another angle.
std::optional<int> quarter_turn(const cos::Document& doc, const cos::Array& matrix) {
  // Only the first four numbers are examined below; the shift in the last two has no say in the
  // turn.
  if (matrix.size() != 6) return std::nullopt;
  std::array<double, 4> m{};
  for (std::size_t k = 0; k < 4; ++k) {
    const auto v = doc.resolve(matrix[k])->as_f64();
    if (!v || !std::isfinite(*v)) return std::nullopt;
    m[k] = *v;
  }
  const auto [a, b, c, d] = m;
  // The tolerances grow with the matrix's own scale, so small rounding errors pass at any size.
  // The floor keeps the scale from being zero.
  const double scale = std::max(std::hypot(a, b), 1e-9);
  const auto zero = [scale](double v) { return std::fabs(v) <= 1e-6 * scale; };
  const auto same = [scale](double x, double y) { return std::fabs(x - y) <= 1e-6 * scale; };
  // Comparing a with d, and b with -c, is what rejects mirrors: 1 0 0 -1 fails here, while 0 2 -2
  // 0 passes the next test as 90 degrees at twice the size.
  if (zero(b) && zero(c) && same(a, d)) return a > 0 ? 0 : 180;
  if (zero(a) && zero(d) && same(b, -c)) return b > 0 ? 90 : 270;
  return std::nullopt;
}

}  // namespace

// An explicit /R in /MK decides, even when it is 0. Without it the turn is taken from the matrix
// of the existing normal appearance, so a redrawn widget keeps facing the way it did. An /N that
// is a dictionary of states has no matrix of its own and counts as 0.
int drawing_rotation(const cos::Document& doc, const cos::Dict& widget) {
  const cos::Object* mk_value = widget.get("MK");
  const cos::SharedObject mk = mk_value ? doc.resolve(*mk_value) : nullptr;
  if (const cos::Dict* mk_dict = dict_of(mk); mk_dict && mk_dict->contains("R")) return mk_rotation(doc, widget);
  const cos::Object* ap_value = widget.get("AP");
  const cos::SharedObject ap = ap_value ? doc.resolve(*ap_value) : nullptr;
  const cos::Dict* ap_dict = dict_of(ap);
  const cos::Object* normal_value = ap_dict ? ap_dict->get("N") : nullptr;
  const cos::SharedObject normal = normal_value ? doc.resolve(*normal_value) : nullptr;
  const cos::Stream* stream = normal ? normal->as_stream() : nullptr;
  const cos::Object* matrix_value = stream ? stream->dict.get("Matrix") : nullptr;
  const cos::SharedObject matrix = matrix_value ? doc.resolve(*matrix_value) : nullptr;
  const cos::Array* items = matrix ? matrix->as_array() : nullptr;
  return items ? quarter_turn(doc, *items).value_or(0) : 0;
}

void set_form_box(cos::Dict& dict, const FormBox& box) {
  const auto real = [](double v) { return cos::Object::real(platform::drawing_value(v)); };
  dict.set("BBox", cos::Object(cos::Array{real(0), real(0), real(box.width), real(box.height)}));
  if (box.matrix) {
    cos::Array matrix;
    for (const double v : *box.matrix) matrix.push_back(real(v));
    dict.set("Matrix", cos::Object(std::move(matrix)));
  }
}

// The number of components picks the fill operator: [1 0 0] gives a text ending in rg, one number
// g, four k. Members that aren't numbers are skipped and not counted. An empty array, two numbers
// or more than four give nothing, and the caller then paints nothing.
std::optional<std::string> color_array(const cos::Document& doc, const cos::Dict* mk, std::string_view key) {
  const cos::Object* value = mk ? mk->get(key) : nullptr;
  if (!value) return std::nullopt;
  const cos::SharedObject resolved = doc.resolve(*value);
  const cos::Array* items = resolved->as_array();
  if (!items) return std::nullopt;
  std::string operands;
  std::size_t count = 0;
  for (const cos::Object& item : *items) {
    const cos::SharedObject member = doc.resolve(item);
    if (member->kind() != cos::Object::Kind::Integer && member->kind() != cos::Object::Kind::Real) continue;
    if (++count > 4) return std::nullopt;
    operands += n(*member->as_f64()) + " ";
  }
  switch (count) {
    case 1: return operands + "g";
    case 3: return operands + "rg";
    case 4: return operands + "k";
    default: return std::nullopt;
  }
}

// Splits at the last space and swaps the operator for its stroking form: "1 0 0 rg" becomes "1 0 0
// RG". Anything it doesn't recognise strokes in black.
std::string stroke_op(std::string_view fill) {
  const std::size_t space = fill.rfind(' ');
  if (space == std::string_view::npos) return "0 G";
  const std::string_view op = fill.substr(space + 1);
  const std::string operands(fill.substr(0, space));
  if (op == "g") return operands + " G";
  if (op == "rg") return operands + " RG";
  if (op == "k") return operands + " K";
  return "0 G";
}

// Draws the background first so that the border lies over it, and reports in `inset` how far the
// border reaches inwards.
Frame frame(const cos::Document& doc, const cos::Dict& widget, double w, double h) {
  const cos::Object* mk_value = widget.get("MK");
  const cos::SharedObject mk_object = mk_value ? doc.resolve(*mk_value) : nullptr;
  const cos::Dict* mk = dict_of(mk_object);

  Frame out;
  if (auto bg = color_array(doc, mk, "BG")) out.content += *bg + "\n0 0 " + n(w) + " " + n(h) + " re f\n";

  const cos::Object* bs_value = widget.get("BS");
  const cos::SharedObject bs_object = bs_value ? doc.resolve(*bs_value) : nullptr;
  const cos::Dict* bs = dict_of(bs_object);
  // A missing or non-numeric /W leaves the border 1 wide, while a negative one is taken as 0 and
  // draws no border.
  double bw = 1;
  if (const cos::Object* width = bs ? bs->get("W") : nullptr) {
    const cos::SharedObject v = doc.resolve(*width);
    if (v->kind() == cos::Object::Kind::Integer || v->kind() == cos::Object::Kind::Real)
      bw = *v->as_f64() > 0 ? *v->as_f64() : 0;
  }
  // A border wider than the box covers nothing more; keeping it to the box
  // keeps the inset, and every number drawn from it, in the box's range.
  bw = std::min(bw, std::min(w, h));
  const auto bc = color_array(doc, mk, "BC");
  // Without a border colour or width only the background is returned, and `inset` keeps its
  // initial value.
  if (!bc || !(bw > 0)) return out;

  char style = 'S';
  if (const cos::Object* s = bs ? bs->get("S") : nullptr) {
    const cos::SharedObject v = doc.resolve(*s);
    // Only one-letter names are taken; others leave the solid style.
    if (const auto name = v->as_name(); name && name->size() == 1) style = (*name)[0];
  }
  const std::string stroke = stroke_op(*bc);
  out.inset = bw;
  out.content += stroke + "\n" + n(bw) + " w\n";
  if (style == 'U') {
    // The line is centred half its width above the bottom edge, so that all of it falls inside the
    // box.
    out.content += "0 " + n(bw / 2) + " m " + n(w) + " " + n(bw / 2) + " l S\n";
    return out;
  }
  if (style == 'D') out.content += "[3] 0 d\n";
  // A stroke spreads to both sides of its path, hence the half-width offset: for a 100 by 20 box
  // and width 2 the path is 1 1 98 18 and the ink fills the outer 2 units. The dash is reset
  // afterwards so that later strokes are solid.
  out.content += n(bw / 2) + " " + n(bw / 2) + " " + n(w - bw) + " " + n(h - bw) + " re S\n[] 0 d\n";
  if (style == 'B' || style == 'I') {
    const bool beveled = style == 'B';
    out.content += std::string(beveled ? "1 g" : "0.5 g") + "\n";
    // The left and top edges as one polygon, between bw and 2 * bw from the sides. White here with
    // a darker grey opposite looks raised; the inset style uses two greys instead.
    out.content += n(bw) + " " + n(bw) + " m " + n(bw) + " " + n(h - bw) + " l " + n(w - bw) + " " + n(h - bw) + " l " +
                   n(w - 2 * bw) + " " + n(h - 2 * bw) + " l " + n(2 * bw) + " " + n(h - 2 * bw) + " l " + n(2 * bw) +
                   " " + n(2 * bw) + " l f\n";
    out.content += std::string(beveled ? "0.5 g" : "0.75 g") + "\n";
    // The matching right and bottom edges, meeting the first polygon along the diagonals of two
    // corners.
    out.content += n(w - bw) + " " + n(h - bw) + " m " + n(w - bw) + " " + n(bw) + " l " + n(bw) + " " + n(bw) + " l " +
                   n(2 * bw) + " " + n(2 * bw) + " l " + n(w - 2 * bw) + " " + n(2 * bw) + " l " + n(w - 2 * bw) + " " +
                   n(h - 2 * bw) + " l f\n";
    // The shaded band takes a second border width, so a width of 2 keeps the contents 4 units from
    // the edge.
    out.inset = 2 * bw;
  }
  return out;
}

}  // namespace tavrel::forms::appearance
