// Text as the layout measures and sets it: paragraphs of styled runs broken
// into lines that fit a box, in the standard Helvetica, Courier and Times
// faces. Every width is the sum of the AFM advance widths of the face that
// draws the text (fonts::standard_width); no font file is read, nothing is
// shaped or kerned. Coordinates are points, y growing downwards.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fonts/standard.h"
#include "xfa/model.h"

namespace tavrel::xfa::text {

// A standard font family; compares and switches like an enumeration.
class Family {
 public:
  // In this order; the values are part of the interface.
  enum Value : std::uint8_t { Sans, Mono, Serif };
  constexpr Family(Value v = Sans) : v_(v) {}  // NOLINT: as an enumeration
  constexpr operator Value() const { return v_; }
  // The family of a typeface name, the ASCII letters compared without case:
  // containing "courier" or "mono" Mono; "times", "georgia", "garamond" or
  // "minion" Serif; "serif" without "sans" Serif; anything else Sans.
  static Family of(std::string_view typeface);

 private:
  Value v_;
};

// The face that draws the family in that weight and slant.
fonts::StandardFace face_of(Family family, bool bold, bool italic);

// The resolved font of the text being laid out.
struct Style {
  // Callers clamp it to 1..300.
  double size = 10;
  model::Color color;
  Family family;
  bool bold = false;
  bool italic = false;
  bool underline = false;
  friend bool operator==(const Style&, const Style&) = default;
};

// The resolved paragraph formatting.
struct ParaFormat {
  // None: 1.15 times the line's largest font size.
  std::optional<double> line_height;
  double margin_left = 0;
  double margin_right = 0;
  double space_above = 0;
  double space_below = 0;
  // Of each paragraph's first line; negative counts as 0.
  double text_indent = 0;
  // 0 top, 1 middle, anything else bottom.
  std::uint8_t v_align = 0;
  // As model::HAlign: left, centre, right, justify (set as left).
  std::uint8_t h_align = 0;
  friend bool operator==(const ParaFormat&, const ParaFormat&) = default;
};

// Consecutive words of one line in one style.
struct Span {
  // Spaces included.
  std::string text;
  double size = 10;
  model::Color color;
  Family family;
  bool bold = false;
  bool italic = false;
  // The page writer ignores it; the layouter draws underlines as lines.
  bool underline = false;
  // Where the span starts, and its baseline.
  double x = 0;
  double y = 0;
  friend bool operator==(const Span&, const Span&) = default;
};

// The text shown in place of a run that embeds a field, by its reference.
using Resolve = std::function<std::string(std::string_view reference)>;

struct Laid {
  std::vector<Span> spans;
  // The total height of the text, whatever the box's height.
  double height = 0;
};

// The width of a text at a size in the face that draws the family in that
// weight and slant: a tab measures as a space, a character the face cannot
// write as "?".
double width(std::string_view text, Family family, bool bold, bool italic, double size);

// Plain text as paragraphs, one per line: CR LF, LF, CR, U+2028 and U+2029
// each end a line (empty lines included), and each line is one unstyled run.
std::vector<model::Paragraph> plain(std::string_view text);

// The paragraphs broken into lines that fit the box less the paragraph
// margins, aligned in it, as positioned spans. Run text is normalised (tabs,
// line ends and wide spaces as spaces, soft hyphens and zero-width
// characters dropped, hyphens and single quotes as ASCII); the text of an
// embedded field, from `resolve`, is used as it is. A word wider than the box
// is broken between characters. Linear in the text's length.
Laid layout(const std::vector<model::Paragraph>& paragraphs, const model::Rect& box, const ParaFormat& para,
            const Style& style, const Resolve& resolve);

// The height `layout` gives at that width (at least 1).
double measure_height(const std::vector<model::Paragraph>& paragraphs, double width, const ParaFormat& para,
                      const Style& style, const Resolve& resolve);

}  // namespace tavrel::xfa::text
