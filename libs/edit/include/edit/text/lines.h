// A page's own text as lines and paragraphs. `text_lines` and `text_blocks`
// read the page's content streams in content order (Form XObjects are not
// entered): their indexes are what text edits address, valid for the
// document as it was read. `reading_blocks` reads the paragraphs in reading
// order with the text of Form XObjects where they are drawn, for export.
// Nothing here changes the document, and content is read tolerantly: the
// only errors are a page that does not exist and a page whose content costs
// more than the budget of every page reader (content/budget.h), the forms it
// draws included.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "edit/family.h"
#include "edit/text/interpret.h"

namespace tavrel::edit::text {

// One line of existing text: one or more consecutive runs.
struct TextLine {
  std::string text;
  std::string font;       // the Tf resource name of the first run, as UTF-8
  std::string base_font;  // the font's /BaseFont as the metrics read it
  // The show operators of every run, ascending indexes into the page's
  // parsed operator list.
  std::vector<std::size_t> ops;
  TextState state;  // at the first run's show operator
  TextState start;  // at the BT of the first run's text object
  Matrix tm;
  Matrix line_matrix;
  // The page-space length of the text-space unit (0, 1) under tm then ctm.
  double scale = 0;
  Matrix ctm;
  Point origin;  // the first run's baseline start in page space
  // How far the line starts before its first run's origin, in that run's
  // text space: above 0 for a right-to-left line set from its right end.
  double lead = 0;
  std::size_t bt_op = 0;
  std::optional<std::string> face;
  Rect bbox;
  double size = 0;  // the first run's size in page units
  Rgb color;
  // The /Contents index of the first run's stream; in reading order, the
  // walk (stream or form) that produced the line.
  std::size_t stream = 0;
  bool bold = false;
  bool italic = false;
  bool decoded = true;  // every code of every run had a Unicode mapping
};

// One paragraph: consecutive rows of one style, each row one line of that
// style with the lines of other styles that continue it where it ends (a
// word in italics, a symbol, a subscript).
struct TextBlock {
  std::string text;
  std::string font;                // the first line's base_font
  std::vector<std::size_t> lines;  // ascending and consecutive
  Rect bbox;
  double size = 0;
  Rgb color;
  bool bold = false;
  bool italic = false;
};

enum class Align : std::uint8_t { Left, Centre, Right, Justify };

// A standard family with its style, chosen for a paragraph rewrite.
struct FontChoice {
  added::Family family = added::Family::Helvetica;
  bool bold = false;
  bool italic = false;

  friend bool operator==(const FontChoice&, const FontChoice&) = default;
};

// The formatting a paragraph rewrite asks for; an absent member keeps the
// paragraph's own.
struct BlockStyle {
  std::optional<FontChoice> font;
  std::optional<bool> bold;
  std::optional<double> size;
  std::optional<Rgb> color;
  std::optional<Align> align;
  std::optional<bool> underline;
  std::optional<double> line_spacing;  // baseline distance ÷ size
  std::optional<double> char_spacing;  // points
  std::optional<double> scale;         // horizontal scaling in percent
  std::optional<Point> offset;         // points, up is positive
  std::optional<double> width;         // rewrap to this width in points

  // Member by member in the order above; absent equals only absent, and a
  // NaN never equals anything.
  static bool eq(const BlockStyle& a, const BlockStyle& b) { return a == b; }
  friend bool operator==(const BlockStyle&, const BlockStyle&) = default;
};

EditResult<std::vector<TextLine>> text_lines(const cos::Document& doc, std::size_t page);
EditResult<std::vector<TextBlock>> text_blocks(const cos::Document& doc, std::size_t page);
// Paragraphs over a line list, in one pass: each grows only by the next line.
std::vector<TextBlock> group_blocks(const std::vector<TextLine>& lines);
// Whether line b may continue a paragraph whose last line is a: their left
// starts, centres or right edges lie within b's size of each other.
bool aligned(const TextLine& a, const TextLine& b);
// Paragraphs in reading order, Form XObjects entered where they are drawn.
// Their line indexes refer to an internal list and identify nothing.
EditResult<std::vector<TextBlock>> reading_blocks(const cos::Document& doc, std::size_t page);
// The paragraphs of reading_blocks that Form XObjects draw (a figure's
// labels), which the page's own text_blocks leave out, in the same order.
EditResult<std::vector<TextBlock>> form_blocks(const cos::Document& doc, std::size_t page);

}  // namespace tavrel::edit::text
