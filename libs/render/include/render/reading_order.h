// Reading order of extracted glyphs. A flow is a set of glyphs that read in
// one common direction; each glyph comes with its box in the flow's reading
// frame, in which text runs along +x and successive lines go along +y. The
// arrangement drops overprinted duplicates, joins glyphs into line
// fragments, cuts them where narrowly set columns part, joins fragments into
// blocks, orders blocks as columns read, and sets word-gap flags; lines
// holding right-to-left text are put into logical order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "render/page_text.h"

namespace tavrel::render::text {

// One glyph as the extraction records it, in the order the page shows it.
struct ExtractedGlyph {
  // Unit vector of the writing direction in page space.
  double dx = 1;
  double dy = 0;
  // 0: left to right, 1: downward, 2: right to left upside down, 3: upward.
  std::size_t rotation = 0;
  TextGlyph glyph;
  // How far the text rise moved the glyph off its baseline, in page units
  // towards the top of the line (negative: lowered). Lines are found by
  // the baseline without it, so a superscript stays on its line.
  float rise = 0;
};

// The recorded glyphs of one page, in the order the page shows them, and
// the page's display size.
struct RecordedPage {
  std::vector<ExtractedGlyph> glyphs;
  float width = 0;
  float height = 0;
};

// One flow in reading order.
struct Flow {
  // Indices into the extraction list; overprinted duplicates are left out.
  std::vector<std::size_t> order;
  // Line number of each entry, from 0.
  std::vector<std::uint32_t> lines;
  // Word gap before each entry; false at the start of a line.
  std::vector<bool> gaps;
  // Whether an entry's text reads as its mirror image: a bracket drawn in
  // a line read right to left, whose shape faces the way it is seen.
  std::vector<bool> mirrored;
  // The smallest page-space y0 of the input glyphs; +infinity for none.
  float top = 0;
  // 1 for the four rotation classes, 0 for slanted flows.
  std::uint8_t aligned = 0;
  std::uint8_t rotation = 0;
};

// Arranges the glyphs `indices` (pairwise with their frame boxes; an index
// outside `glyphs` is skipped).
Flow arrange_flow(std::span<const ExtractedGlyph> glyphs, std::vector<std::size_t> indices, std::vector<Rect> boxes,
                  std::uint8_t aligned, std::uint8_t rotation);

// Lets go of the work lists arrange_flow keeps on this thread for the next
// flow: for a thread that goes idle.
void let_go_of_workspace();

// The box of a page-space rectangle in the reading frame of a rotation
// class, on a page `width` × `height`.
Rect frame_box(const Rect& rect, std::size_t rotation, float width, float height);

// Position along a direction and across it (to its right in page space,
// where y points down).
double along(Point p, double dx, double dy);
double across(Point p, double dx, double dy);

// A glyph's extent measured along a direction (its edges are the midpoints
// of its quad's sides A–D and B–C; start is the smaller) and across it (the
// extremes over its four corners).
struct Extent {
  double start = 0;
  double end = 0;
  double low = 0;
  double high = 0;
};
Extent extent(const TextGlyph& glyph, double dx, double dy);

// The box of a glyph in the frame of a slanted direction.
Rect slanted_box(const TextGlyph& glyph, double dx, double dy);

// The boxes of a run of glyphs whose direction changes along the run (text
// on a curve), unrolled onto one straight line in run order.
std::vector<Rect> unrolled_boxes(std::span<const ExtractedGlyph> glyphs, std::span<const std::size_t> run);

}  // namespace tavrel::render::text
