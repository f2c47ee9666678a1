/*
 * Turns redaction marks into PDF page operators and builds label text from fixed sets of exemption
 * codes. For a mark with a fill, overlay_content first paints its rectangles inside one saved
 * graphics state, then has text_in draw the label over each rectangle, so the text lies on top of
 * the paint. A mark without a fill adds nothing to the output, not even its label. CodeSet is
 * separate from the drawing: it checks the chosen codes and joins them into a string.
 */
#include "redact/overlay.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "fonts/standard.h"
#include "fonts/written.h"
#include "platform/number_text.h"
#include "platform/text.h"

namespace tavrel::redact {
namespace {

// At most three decimals, trailing zeros and point removed; a negative value
// keeps its sign even when it rounds to zero. A value that is not finite
// (read from a damaged /IC) is written 0, so that the stream stays readable.
std::string num(double v) {
  if (!std::isfinite(v)) return "0";
  std::string s = platform::trimmed_decimals(v, 3);
  if (v < 0 && s.front() != '-') s.insert(s.begin(), '-');
  return s;
}

double width(OverlayFont font, std::string_view text, double size) {
  switch (font) {
    case OverlayFont::Times: return fonts::standard_width(fonts::StandardFace::TimesRoman, text, size);
    case OverlayFont::Courier: return 0.6 * size * static_cast<double>(platform::decode_utf8_lossy(text).size());
    case OverlayFont::Helvetica: break;
  }
  return fonts::helvetica_width(text, size);
}

std::string_view resource(OverlayFont font) {
  switch (font) {
    case OverlayFont::Times: return "LVTimes";
    case OverlayFont::Courier: return "LVCour";
    case OverlayFont::Helvetica: break;
  }
  return "LVHelv";
}

// Appends one clipped text block for one rectangle, given as left, bottom, right, top. It adds
// nothing when the final size is below 2.
void text_in(const Mark& mark, const Rect& r, std::string& out) {
  const double w = r[2] - r[0];
  const double h = r[3] - r[1];
  double size = mark.font_size;
  // No usable size given: start from 70% of the height, at most 12, and shrink to leave one unit
  // free on each side. With w 50, h 20 and a measured width of 96, size 12 becomes 12 * 48 / 96 =
  // 6.
  if (!(size > 0)) {
    size = std::min(0.7 * h, 12.0);
    const double measured = width(mark.font, mark.overlay_text, size);
    if (measured > w - 2 && measured > 0) size *= std::max(w - 2, 0.0) / measured;
  }
  // Written as a negation so that a NaN size is turned away too.
  if (!(size >= 2)) return;
  std::string line = mark.overlay_text;
  std::size_t lines = 1;
  if (mark.repeat) {
    const double unit = width(mark.font, mark.overlay_text + " ", size);
    // A thousand copies on a thousand lines fill any page at size 2; a
    // huge mark with a tiny text would otherwise write gigabytes.
    constexpr double kMaxCopies = 1'000;
    // The lower bound on unit keeps the division finite for text of no width. With w 102 and unit
    // 24, floor(100 / 24) gives 4 copies.
    const double copies = std::clamp(std::floor((w - 2) / std::max(unit, 0.01)), 1.0, kMaxCopies);
    lines = static_cast<std::size_t>(std::clamp(std::floor(h / (1.2 * size)), 1.0, 1'000.0));
    for (std::size_t i = 1; i < static_cast<std::size_t>(copies); ++i) line += " " + mark.overlay_text;
  }
  const Rgb c{std::clamp(mark.text_colour[0], 0.0, 1.0), std::clamp(mark.text_colour[1], 0.0, 1.0),
              std::clamp(mark.text_colour[2], 0.0, 1.0)};
  out += fmt::format("q {} {} {} {} re W n BT {} {} {} rg /{} {} Tf ", num(r[0]), num(r[1]), num(w), num(h), num(c[0]),
                     num(c[1]), num(c[2]), resource(mark.font), num(size));
  const double n = static_cast<double>(lines);
  // Centres the block of lines, each 1.2 * size high, and puts the first baseline 0.95 * size
  // below its top. With r[1] 0, h 20, size 10 and one line: (12 + 20) / 2 - 9.5 = 6.5.
  double baseline = r[1] + (1.2 * size * n + h) / 2 - 0.95 * size;
  const double line_width = width(mark.font, line, size);
  double x = r[0] + (w - line_width) / 2;
  if (mark.align == 0) x = r[0] + 1;
  if (mark.align == 2) x = r[2] - 1 - line_width;
  const std::string shown = fonts::literal(fonts::win_ansi(line));
  for (std::size_t i = 0; i < lines; ++i) {
    // Tm sets an absolute position, so no line depends on where the one before it ended.
    out += fmt::format("1 0 0 1 {} {} Tm {} Tj ", num(x), num(baseline), shown);
    baseline -= 1.2 * size;
  }
  out += "ET Q\n";
}

}  // namespace

std::string overlay_content(std::span<const Mark> marks) {
  std::string out;
  for (const Mark& mark : marks) {
    if (!mark.fill) continue;
    out += fmt::format("q {} {} {} rg\n", num((*mark.fill)[0]), num((*mark.fill)[1]), num((*mark.fill)[2]));
    for (const Rect& r : mark.rects)
      out += fmt::format("{} {} {} {} re f\n", num(r[0]), num(r[1]), num(r[2] - r[0]), num(r[3] - r[1]));
    out += "Q\n";
    if (mark.overlay_text.empty()) continue;
    for (const Rect& r : mark.rects) text_in(mark, r, out);
  }
  return out;
}

std::span<const CodeSet> CodeSet::builtin() {
  static const std::vector<CodeSet> sets{
      {"foia",
       "U.S. FOIA",
       {"(b)(1)(A)", "(b)(1)(B)", "(b)(2)", "(b)(3)(A)", "(b)(3)(B)", "(b)(4)", "(b)(5)", "(b)(6)", "(b)(7)(A)",
        "(b)(7)(B)", "(b)(7)(C)", "(b)(7)(D)", "(b)(7)(E)", "(b)(7)(F)", "(b)(8)", "(b)(9)"}},
      {"privacy-act",
       "U.S. Privacy Act",
       {"(d)(5)", "(j)(1)", "(j)(2)", "(k)(1)", "(k)(2)", "(k)(3)", "(k)(4)", "(k)(5)", "(k)(6)", "(k)(7)"}},
  };
  return sets;
}

const CodeSet* CodeSet::from_id(std::string_view id) {
  for (const CodeSet& set : builtin())
    if (set.id == id) return &set;
  return nullptr;
}

// Fails with the first chosen code that this set lacks. The text follows the set's order, not the
// caller's, and names a repeated choice once: "(b)(6)", "(b)(2)" gives "(b)(2), (b)(6)". No choice
// gives an empty string.
std::expected<std::string, std::string> CodeSet::overlay(std::span<const std::string> chosen) const {
  for (const std::string& code : chosen)
    if (std::find(codes.begin(), codes.end(), code) == codes.end()) return std::unexpected(code);
  std::string text;
  for (const std::string& code : codes) {
    if (std::find(chosen.begin(), chosen.end(), code) == chosen.end()) continue;
    if (!text.empty()) text += ", ";
    text += code;
  }
  return text;
}

}  // namespace tavrel::redact
