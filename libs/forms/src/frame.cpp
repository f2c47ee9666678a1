// The shared pieces of every generated widget appearance: the box turned by
// the widget's rotation, the /MK colours as operators, and the frame.
#include <algorithm>

#include "cos/document.h"
#include "forms/appearance.h"
#include "forms/look.h"
#include "read.h"

namespace tavrel::forms::appearance {

using detail::dict_of;

FormBox form_box(const Rect& rect, int rotation) {
  const double w = std::max(rect[2] - rect[0], 1.0);
  const double h = std::max(rect[3] - rect[1], 1.0);
  switch (rotation) {
    case 90: return FormBox{std::array<double, 6>{0, 1, -1, 0, w, 0}, h, w};
    case 180: return FormBox{std::array<double, 6>{-1, 0, 0, -1, w, h}, w, h};
    case 270: return FormBox{std::array<double, 6>{0, -1, 1, 0, 0, h}, h, w};
    default: return FormBox{std::nullopt, w, h};
  }
}

void set_form_box(cos::Dict& dict, const FormBox& box) {
  dict.set("BBox", cos::Object(cos::Array{cos::Object::real(0), cos::Object::real(0), cos::Object::real(box.width),
                                          cos::Object::real(box.height)}));
  if (box.matrix) {
    cos::Array matrix;
    for (const double v : *box.matrix) matrix.push_back(cos::Object::real(v));
    dict.set("Matrix", cos::Object(std::move(matrix)));
  }
}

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

Frame frame(const cos::Document& doc, const cos::Dict& widget, double w, double h) {
  const cos::Object* mk_value = widget.get("MK");
  const cos::SharedObject mk_object = mk_value ? doc.resolve(*mk_value) : nullptr;
  const cos::Dict* mk = dict_of(mk_object);

  Frame out;
  if (auto bg = color_array(doc, mk, "BG")) out.content += *bg + "\n0 0 " + n(w) + " " + n(h) + " re f\n";

  const cos::Object* bs_value = widget.get("BS");
  const cos::SharedObject bs_object = bs_value ? doc.resolve(*bs_value) : nullptr;
  const cos::Dict* bs = dict_of(bs_object);
  double bw = 1;
  if (const cos::Object* width = bs ? bs->get("W") : nullptr) {
    const cos::SharedObject v = doc.resolve(*width);
    if (v->kind() == cos::Object::Kind::Integer || v->kind() == cos::Object::Kind::Real)
      bw = *v->as_f64() > 0 ? *v->as_f64() : 0;
  }
  const auto bc = color_array(doc, mk, "BC");
  if (!bc || !(bw > 0)) return out;

  char style = 'S';
  if (const cos::Object* s = bs ? bs->get("S") : nullptr) {
    const cos::SharedObject v = doc.resolve(*s);
    if (const auto name = v->as_name(); name && name->size() == 1) style = (*name)[0];
  }
  const std::string stroke = stroke_op(*bc);
  out.inset = bw;
  out.content += stroke + "\n" + n(bw) + " w\n";
  if (style == 'U') {
    out.content += "0 " + n(bw / 2) + " m " + n(w) + " " + n(bw / 2) + " l S\n";
    return out;
  }
  if (style == 'D') out.content += "[3] 0 d\n";
  out.content += n(bw / 2) + " " + n(bw / 2) + " " + n(w - bw) + " " + n(h - bw) + " re S\n[] 0 d\n";
  if (style == 'B' || style == 'I') {
    const bool beveled = style == 'B';
    out.content += std::string(beveled ? "1 g" : "0.5 g") + "\n";
    out.content += n(bw) + " " + n(bw) + " m " + n(bw) + " " + n(h - bw) + " l " + n(w - bw) + " " + n(h - bw) + " l " +
                   n(w - 2 * bw) + " " + n(h - 2 * bw) + " l " + n(2 * bw) + " " + n(h - 2 * bw) + " l " + n(2 * bw) +
                   " " + n(2 * bw) + " l f\n";
    out.content += std::string(beveled ? "0.5 g" : "0.75 g") + "\n";
    out.content += n(w - bw) + " " + n(h - bw) + " m " + n(w - bw) + " " + n(bw) + " l " + n(bw) + " " + n(bw) + " l " +
                   n(2 * bw) + " " + n(2 * bw) + " l " + n(w - 2 * bw) + " " + n(2 * bw) + " l " + n(w - 2 * bw) + " " +
                   n(h - 2 * bw) + " l f\n";
    out.inset = 2 * bw;
  }
  return out;
}

}  // namespace tavrel::forms::appearance
