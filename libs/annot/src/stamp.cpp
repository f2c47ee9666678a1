/*
 * Draws a text stamp as a form stream: a tag pointing left for the sign-here kind, otherwise a
 * rounded, lightly tinted box, with a label and an optional second line. Sizes derive from the
 * rectangle's height, and each text shrinks on its own to the width available. The shape is
 * painted before the text so that the text lies on top.
 */
#include <algorithm>
#include <cmath>

#include "annot/appearance.h"
#include "annot/dict.h"
#include "fonts/written.h"
#include "one_line.h"

namespace tavrel::annot::appearance {
cos::Stream stamp(StampKind kind, const Rect& rect, const Rgb& color, std::optional<std::string_view> by_line,
                  double opacity, cos::Dict resources) {
  const auto [x0, y0, x1, y1] = rect;
  const double h = y1 - y0;
  // The line width is 7% of the height, held between 1 and 3: a height of 20 gives 1.4, and 100
  // gives 3.
  const double bw = std::min(3.0, std::max(1.0, 0.07 * h));
  // A stroke spreads half its width to each side of the path, so this inset keeps it half a unit
  // inside the rectangle.
  const double g = bw / 2 + 0.5;
  const double left_edge = x0 + g, right_edge = x1 - g, bottom = y0 + g, top = y1 - g;
  const bool sign_here = kind.sign_here();

  std::string content;
  // The caller's resources must define GS0 whenever the opacity is below 1.
  if (opacity < 1) content += "/GS0 gs\n";

  if (sign_here) {
    // A tag pointing left, its shoulders 0.45 h from the left edge.
    content += rg(color) + rg_stroke(color) + line({bw}, "w 1 j");
    const double shoulder = x0 + 0.45 * h;
    content += OneLine()({left_edge, y0 + h / 2}, "m")({shoulder, top}, "l")({right_edge, top}, "l")(
                   {right_edge, bottom}, "l")({shoulder, bottom}, "l h B")
                   .done();
  } else {
    // Each channel moves 12% of the way from white to the colour: 0 becomes 0.88 and 1 stays 1.
    const Rgb tint{1 - 0.12 * (1 - color[0]), 1 - 0.12 * (1 - color[1]), 1 - 0.12 * (1 - color[2])};
    content += rg(tint) + rg_stroke(color) + line({bw}, "w");
    // A rounded rectangle, counter-clockwise from the start of the bottom edge.
    const double r = std::min(0.2 * h, 8.0);
    // The usual control-point distance for a quarter circle drawn as one cubic Bézier curve.
    const double k = 0.55228475 * r;
    const double l = left_edge, rr = right_edge, b = bottom, t = top;
    content += OneLine()({l + r, b}, "m")({rr - r, b}, "l")({rr - r + k, b, rr, b + r - k, rr, b + r}, "c")(
                   {rr, t - r}, "l")({rr, t - r + k, rr - r + k, t, rr - r, t}, "c")({l + r, t}, "l")(
                   {l + r - k, t, l, t - r + k, l, t - r}, "c")({l, b + r}, "l")({l, b + r - k, l + r - k, b, l + r, b},
                                                                                 "c h B")
                   .done();
  }

  const double left = sign_here ? x0 + 0.45 * h : x0 + 2 * bw;
  const double avail = x1 - 2 * bw - left;
  const double fit = avail - 4;
  const std::string_view label = kind.text();

  const double s0 = by_line ? 0.5 * h : 0.52 * h;
  // The measure is for regular Helvetica, so 1.12 allows for the wider bold face the label is
  // drawn in.
  const double w0 = 1.12 * fonts::helvetica_width(label, s0);
  // Width grows in proportion to size: at size 20 and width 100, a fit of 50 gives size 10. A
  // negative fit gives a negative size, which the threshold below rejects.
  const double s = fit < w0 ? s0 * fit / w0 : s0;

  double b = 0;
  if (by_line) {
    const double b0 = 0.22 * h;
    const double wb = fonts::helvetica_width(*by_line, b0);
    b = fit < wb ? b0 * fit / wb : b0;
  }
  // A text that fits at no size that a content stream can hold is left out
  // rather than written at a size of zero or below.
  constexpr double kSmallestSize = 0.0005;
  const bool show_label = s >= kSmallestSize;
  const bool show_by_line = by_line && b >= kSmallestSize;

  if (show_label || show_by_line) {
    content += "BT\n";
    // White on the solid tag, the stamp's own colour on the pale box.
    content += sign_here ? rg({1, 1, 1}) : rg(color);
    if (show_label) {
      const double width = fonts::helvetica_width(label, s);
      const double x = left + (avail - 1.12 * width) / 2;
      // With a second line the baseline sits at 0.48 h, above the other's 0.18 h. Alone, the label
      // is centred by taking 0.72 of its size as its height.
      const double y = by_line ? y0 + 0.48 * h : y0 + (h - 0.72 * s) / 2;
      content += "/HelvB " + n(s) + " Tf\n";
      content += placed(x, y, label);
    }
    if (show_by_line) {
      const double width = fonts::helvetica_width(*by_line, b);
      content += "/Helv " + n(b) + " Tf\n";
      content += placed(left + (avail - width) / 2, y0 + 0.18 * h, *by_line);
    }
    content += "ET\n";
  }

  cos::Dict faces{{"HelvB", standard_font("Helvetica-Bold")}, {"Helv", standard_font("Helvetica")}};
  // Replaces a /Font entry passed in, while the caller's other resources are kept.
  resources.set("Font", cos::Object(std::move(faces)));
  return form(rect, content, std::move(resources));
}

}  // namespace tavrel::annot::appearance
