// Text extraction: every glyph a page shows, with its Unicode text and its
// box, sorted into flows of one reading direction (horizontal, rotated,
// slanted, along a curve), each flow put into reading order, and the flows
// interleaved into the page's text layer.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "render/interpreter.h"
#include "render/page_text.h"
#include "render/reading_order.h"

namespace tavrel::render::text {

// An affine transform (a b 0 / c d 0 / e f 1), applied to row vectors.
struct Matrix {
  double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
};

// `first` then `second`.
Matrix concat(const Matrix& first, const Matrix& second);

// What the interpreter tells about one shown glyph.
struct ShownGlyph {
  // Its Unicode text (one or more characters); empty when the font maps
  // the glyph to none.
  std::string text;
  // Page space from text space.
  Matrix transform;
  // Text space from glyph units (1000 per text size); its translation is
  // the glyph's origin.
  Matrix glyph_transform;
  // Advance width in glyph units, as the extraction rules take it from the
  // font (see advance_width).
  double advance = 0;
  // A composite font that writes vertically.
  bool vertical = false;
  // Vertical writing: the glyph spans from the vertical origin (the pen,
  // this far above the glyph's origin) down by the vertical advance, in
  // glyph units; /W2 or /DW2, by default 880 and 880 - 1000.
  double vertical_top = 880;
  double vertical_bottom = -120;
  // A Type 3 glyph (drawn by a content stream) rather than an outline.
  bool type3 = false;
};

// The advance width in glyph units. Type 3 fonts: the width for codes 0 to
// 255 scaled by the font matrix, else 600. Other fonts: the font's advance,
// else the width of the glyph's outline box but at least 500.
double type3_advance(int code, double width_times_matrix);
double outline_font_advance(double font_advance, double outline_width);

// The record of a shown glyph, or none when it is dropped: no Unicode
// text, control characters only, or a box that is not finite or larger
// than 10000 units. With TAVREL_TEXT_DEBUG set in the environment, each
// glyph with text, and each one without, is written to standard error.
std::optional<ExtractedGlyph> record_glyph(const ShownGlyph& shown);
// The same with the environment already read: `debug` tells whether
// TAVREL_TEXT_DEBUG is set.
std::optional<ExtractedGlyph> record_glyph(const ShownGlyph& shown, bool debug);
// The same written into `record` (every field set when it is kept), so that
// a recorder fills its list in place; false when the glyph is dropped, with
// `record` then partly written.
bool record_glyph_into(const ShownGlyph& shown, bool debug, ExtractedGlyph& record);

// Whether a glyph of this text is recorded at all: it has text, and not
// control characters only.
bool recordable_text(std::string_view text);

// The lines that recording a glyph writes when debugging (see
// record_glyph), and writing them to standard error in one write.
std::string debug_text(const ShownGlyph& shown);
void write_debug_text(const std::string& text);

// Whether TAVREL_TEXT_DEBUG is set in the environment.
bool text_debugging();

// Leaves out the glyphs whose box does not meet the displayed page, the
// crop box `width` × `height` from the origin: text set beyond the edge of
// a page cut from a larger sheet, or kept off the page, is not the page's.
void keep_on_page(std::vector<ExtractedGlyph>& glyphs, float width, float height);

// The page text of the recorded glyphs (in the order the page shows them)
// on a page `width` × `height`.
PageText arrange_page(std::span<const ExtractedGlyph> glyphs, float width, float height);

// The text layer of a page of the document; none when the index is not a
// page. Interpreter failures are thrown.
std::optional<PageText> extract_page(const Document& pages, std::size_t index, const InterpreterSettings& settings);

}  // namespace tavrel::render::text
