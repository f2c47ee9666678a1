// The on and Off appearances of check boxes and radio buttons: the frame,
// and on the on state a vector mark in the widget's check style, so that no
// font is needed.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "cos/document.h"
#include "forms/appearance.h"
#include "forms/look.h"
#include "read.h"

namespace tavrel::forms::appearance {

using detail::dict_of;

namespace {

std::string point(double x, double y) { return n(x) + " " + n(y); }

// Drawing operators for a mark centred on (cx, cy), all lengths being fractions of `s`. For a 20
// by 20 box the check runs from (4.4, 10) through (8.4, 5.6) to (16, 15).
std::string mark(author::CheckStyle style, double cx, double cy, double s) {
  // Below a size of 10 the stroke stays 1 wide instead of thinning further.
  const double lw = std::max(0.1 * s, 1.0);
  switch (style) {
    case author::CheckStyle::Check:
      return "0 G\n" + n(lw) + " w 1 J 1 j\n" + point(cx - 0.28 * s, cy) + " m " + point(cx - 0.08 * s, cy - 0.22 * s) +
             " l " + point(cx + 0.3 * s, cy + 0.25 * s) + " l S\n";
    case author::CheckStyle::Cross: {
      const double d = 0.25 * s;
      return "0 G\n" + n(lw) + " w 1 J\n" + point(cx - d, cy - d) + " m " + point(cx + d, cy + d) + " l S\n" +
             point(cx - d, cy + d) + " m " + point(cx + d, cy - d) + " l S\n";
    }
    case author::CheckStyle::Square:
      // The second pair is a width and height, not a corner; 0.44 is twice 0.22, which keeps the
      // square centred.
      return "0 g\n" + point(cx - 0.22 * s, cy - 0.22 * s) + " " + point(0.44 * s, 0.44 * s) + " re f\n";
    case author::CheckStyle::Circle: {
      // Four curves run anticlockwise from the rightmost point and end there, each with control
      // points `k` along the tangents.
      const double r = 0.25 * s, k = 0.5523 * r;
      return "0 g\n" + point(cx + r, cy) + " m " + point(cx + r, cy + k) + " " + point(cx + k, cy + r) + " " +
             point(cx, cy + r) + " c " + point(cx - k, cy + r) + " " + point(cx - r, cy + k) + " " + point(cx - r, cy) +
             " c " + point(cx - r, cy - k) + " " + point(cx - k, cy - r) + " " + point(cx, cy - r) + " c " +
             point(cx + k, cy - r) + " " + point(cx + r, cy - k) + " " + point(cx + r, cy) + " c f\n";
    }
    case author::CheckStyle::Diamond: {
      const double d = 0.3 * s;
      const std::array<double, 2> points[] = {{cx, cy + d}, {cx + d, cy}, {cx, cy - d}, {cx - d, cy}};
      return check_mark(points);
    }
    case author::CheckStyle::Star: {
      const double outer = 0.32 * s;
      std::array<std::array<double, 2>, 10> points{};
      for (std::size_t k = 0; k < points.size(); ++k) {
        // Even points are tips, odd ones the notches between them. The first tip is at 90 degrees,
        // straight up, and the next at 162.
        const double rho = k % 2 == 0 ? outer : 0.382 * outer;
        const double angle = (90.0 + 36.0 * static_cast<double>(k)) * std::numbers::pi / 180.0;
        points[k] = {cx + rho * std::cos(angle), cy + rho * std::sin(angle)};
      }
      return check_mark(points);
    }
  }
  return {};
}

cos::ObjRef add_form(cos::Document& doc, const FormBox& box, std::string_view content) {
  cos::Dict dict{{"Type", cos::Object::name("XObject")}, {"Subtype", cos::Object::name("Form")}};
  set_form_box(dict, box);
  return cos::ObjRef{doc.add(cos::Object(cos::Stream::flate(std::move(dict), content))), 0};
}

}  // namespace

// A filled polygon through the points in the given order; "h" closes it, so the first point is not
// repeated. Needs at least one point, as otherwise there is no path to close.
std::string check_mark(std::span<const std::array<double, 2>> points) {
  std::string out = "0 g\n";
  for (std::size_t i = 0; i < points.size(); ++i) out += point(points[i][0], points[i][1]) + (i ? " l " : " m ");
  return out + "h f\n";
}

// Adds two form objects to the document and returns the dictionary that holds them under /N. The
// widget itself is not changed.
cos::Object check_box_states(cos::Document& doc, const Widget& widget, FieldKind kind, std::string_view on_state) {
  const cos::SharedObject object = doc.get(widget.object);
  const cos::Dict* found = dict_of(object);
  // A widget that is not a dictionary is drawn from an empty one.
  const cos::Dict dict = found ? *found : cos::Dict{};
  const FormBox box = form_box(widget.rect, drawing_rotation(doc, dict));
  const std::string frame_content = frame(doc, dict, box.width, box.height).content;
  const author::CheckStyle style = author::CheckStyle::of_widget(doc, dict, kind);
  // The shorter side keeps the mark inside a long box: 30 by 12 gives size 12 around (15, 6).
  const double s = std::min(box.width, box.height);
  const std::string on_content = frame_content + mark(style, box.width / 2, box.height / 2, s);

  const cos::ObjRef on = add_form(doc, box, on_content);
  const cos::ObjRef off = add_form(doc, box, frame_content);
  cos::Dict states;
  // `on_state` must not be "Off": both appearances share this dictionary, where a key names only
  // one.
  states.set(name_bytes(on_state), cos::Object(on));
  states.set("Off", cos::Object(off));
  return cos::Object(cos::Dict{{"N", cos::Object(std::move(states))}});
}

}  // namespace tavrel::forms::appearance
