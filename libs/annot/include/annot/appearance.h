// The pieces generated appearances are drawn from: readers of one annotation
// dictionary (never the document: an indirect value counts as absent or of
// the wrong type), writers of content-stream operator lines (each ending in
// a line feed, every number through annot::n), the Form XObject wrapper and
// the stamp drawing. Pure functions, safe on any thread.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "annot/kinds.h"
#include "cos/object.h"

namespace tavrel::annot::appearance {

// A colour entry: missing or empty, a colour, or anything else.
struct ColorEntry {
  enum class Kind : std::uint8_t { Absent, Color, Invalid };
  Kind kind = Kind::Absent;
  Rgb rgb{};  // Color only

  static ColorEntry absent() { return {}; }
  static ColorEntry color(const Rgb& rgb) { return {Kind::Color, rgb}; }
  static ColorEntry invalid() { return {Kind::Invalid, {}}; }
  friend bool operator==(const ColorEntry&, const ColorEntry&) = default;
};

// What a DA string sets: the colour (each part 0..1) and the font size
// (above 0, at most 400); black and 12 by default.
struct DefaultAppearance {
  double red = 0;
  double green = 0;
  double blue = 0;
  double font_size = 12;
  friend bool operator==(const DefaultAppearance&, const DefaultAppearance&) = default;
};

// A picture's rotation in quarter turns.
struct PictureTurn {
  int degrees = 0;   // 0, 90, 180 or 270
  int quarters = 0;  // 0 to 3
  friend bool operator==(const PictureTurn&, const PictureTurn&) = default;
};

// One cubic Bezier piece: two control points and the end point.
struct Bezier {
  Point c1{};
  Point c2{};
  Point end{};
  friend bool operator==(const Bezier&, const Bezier&) = default;
};

// --- Readers ---

// The numbers of an array entry whose every element is a number; none for
// a missing key, another value or any other element.
std::optional<std::vector<double>> nums(const cos::Dict& dict, std::string_view key);
// The same for one value: an array whose every element is a number.
std::optional<std::vector<double>> nums(const cos::Object& value);
// The form /Matrix that turns an appearance by `quarters` quarter turns
// counter-clockwise (taken modulo 4).
std::array<double, 6> quarter_turn(int quarters);
// How far a text box's /Rotate turns its text: 90, 180 or 270, else 0.
int text_box_turn(const cos::Dict& dict);
// A user-space point as it stands on a page shown turned `turn` degrees
// clockwise (0, 90, 180 or 270; its /Rotate and the view's), x to the right
// and y up as shown; and back.
std::array<double, 2> shown_point(const std::array<double, 2>& p, int turn);
std::array<double, 2> user_point(const std::array<double, 2>& p, int turn);
// The same for a rectangle (x0, y0, x1, y1), normalised.
std::array<double, 4> shown_rect(const std::array<double, 4>& r, int turn);
// Where a callout's leader from `knee` meets its box (x0 <= x1, y0 <= y1),
// both as shown turned `turn`: the middle of the box's left or right edge
// as shown when the knee lies beside the box, else of its top or bottom
// edge.
std::array<double, 2> callout_end(const std::array<double, 4>& box, const std::array<double, 2>& knee, int turn);
// A callout's text box inside its rectangle (x0, y0, x1, y1 with x0 <= x1
// and y0 <= y1): the rectangle less the /RD insets, which are the left,
// top, right and bottom ones. Callouts written by earlier versions of this
// program hold the bottom inset second and the top one last; their /CL
// ends at the middle of one of the box's edges only when read that way,
// and they are. None
// without an /RD of four numbers of at least 0.
std::optional<std::array<double, 4>> callout_box(const cos::Dict& dict, const std::array<double, 4>& rect);
// The /RD insets, in their order, of a text box inside a rectangle.
std::array<double, 4> callout_insets(const std::array<double, 4>& rect, const std::array<double, 4>& box);
// One number as grey, three as RGB, four as CMYK; none (or an empty array)
// as Absent; two, more than four or anything not a number as Invalid. No
// clamping.
ColorEntry color(const cos::Dict& dict, std::string_view key);
// /BS /W, else the third number of /Border, else 1; never below 0.
double border_width(const cos::Dict& dict);
// "[d1 … dn] 0 d" for a dashed /BS (the pattern /D, else [3]); else empty.
std::string dash(const cos::Dict& dict);
// The colour (g, or three numbers before rg) and size (Tf) of /DA; a later
// operator wins. Numbers are plain decimals: words for infinity or
// not-a-number, and values beyond the range of a double, are not numbers.
DefaultAppearance parse_da(const cos::Dict& dict);
// /LVPictureRotate as quarter turns (a whole number of degrees, taken
// modulo 360, rounded down to a quarter).
PictureTurn picture_turn(const cos::Dict& dict);
// Whether the bytes are UTF-8 naming a line ending (None included).
bool known_ending(std::string_view bytes);

// --- Writers ---

// "r g b rg" and "r g b RG", unclamped.
std::string rg(const Rgb& color);
std::string rg_stroke(const Rgb& color);
// The closed path of the ellipse inscribed in the rectangle, from its
// rightmost point.
std::string ellipse(double x0, double y0, double x1, double y1);
// The closed cloudy border along a polygon: arcs about 2 × radius long
// (at most 10000 an edge) bulging outwards whichever way the polygon runs.
std::string cloud_path(std::span<const Point> points, double radius);
// How many arcs cloud_path draws along those points, without drawing them.
std::uint64_t cloud_arcs(std::span<const Point> points, double radius);
// A stroke smoothed through its points (Catmull-Rom with the ends
// repeated): one segment fewer than the points.
std::vector<Bezier> smooth_segments(std::span<const Point> points);
// The "c" lines of smooth_segments, without a move-to or a painting operator.
std::string smooth_curve(std::span<const Point> points);
// Appends the line ending `name` at `end` of a line whose other end is
// `other`, sized for line width `width`. True when drawn or nothing needs
// drawing (None, a zero-length line); false for an unknown name or unusable
// geometry.
bool line_end(std::string& text, std::string_view name, const Point& end, const Point& other, double width);
// The whole content of a sticky note's icon (a 20 by 20 box): the speech
// bubble for "Comment", the page with a turned corner for anything else.
std::string note_icon(std::string_view name, const Rgb& color);
// The whole content of a file attachment's icon (a 20 by 20 box): Graph,
// Paperclip, Tag, and the push pin for anything else.
std::string attach_icon(std::string_view name, const Rgb& color);

// The appearance stream: a Form XObject with /BBox exactly as given and the
// resources, Flate-compressed.
cos::Stream form(const Rect& box, std::string_view content, cos::Dict resources);

// The colour a stamp of this kind is drawn in when its comment has no /C:
// green, red, blue or orange by what the stamp says.
Rgb stamp_color(StampKind kind);

// The appearance of a standard, sign-here or dynamic stamp in the normalised
// rectangle: a framed label fitted to it, and the by-line under it. The
// resources get /Font with /HelvB and /Helv (replacing any /Font). A label
// or by-line too wide to fit at any size is left out; the frame stays.
cos::Stream stamp(StampKind kind, const Rect& rect, const Rgb& color, std::optional<std::string_view> by_line,
                  double opacity, cos::Dict resources);

// --- The builder ---

// At most this many cloud arcs and squiggle steps in one appearance: the
// caps per edge and per quad multiply with the number of edges and quads a
// file gives.
inline constexpr std::uint64_t kMaxPieces = 1'000'000;

// The normal appearance of a comment, drawn from the annotation dictionary's
// own direct entries: a Form XObject whose /BBox is the normalised /Rect
// (0 0 20 20 for note and attachment icons), or none when the kind or the
// entries cannot be drawn (such a comment can't be restyled). Sixteen kinds:
// Text, FileAttachment, Line, the four text markups, Ink, Stamp, Caret,
// Square, Circle, Redact, Polygon, PolyLine and FreeText.
std::optional<cos::Stream> build(const cos::Dict& dict);

// For the icons, whose drawing reads a few entries only: those entries as
// written, equal for two dictionaries that build draws alike, so that a run
// over many notes draws each look once. None for the other kinds, which
// read their rectangle, text or geometry, and for entries over a kilobyte.
std::optional<std::string> build_key(const cos::Dict& dict);

}  // namespace tavrel::annot::appearance
