// Rewriting a page's own text in place: one line replaced by new text, or a
// whole paragraph rewrapped, aligned and restyled. The text's operations are
// taken out of the page's content streams and new ones spliced in at their
// place, in the text's own font when it can show the new text, else in a
// standard font of the same look, else in Type 3 fonts generated from the
// built-in Japanese-capable face. Changed streams become new objects and the
// page gets its own /Resources when a font is added, so nothing that another
// page reaches is written to.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "content/op.h"
#include "content/pieces.h"
#include "edit/family.h"
#include "edit/text/lines.h"
#include "fonts/faces.h"

namespace tavrel::edit::text {

// The faces the Type 3 fallback is built from.
using Faces = std::span<const fonts::QuarnFont* const>;

// On success, the font the new text was set in when it is not the text's
// own: a standard base font name ("Times-Bold") or "{family} Type3".
using Notice = std::optional<std::string>;

// Replaces line `line` of text_lines(page) by the text (line breaks become
// spaces). With no faces given, the faces built into the program.
EditResult<Notice> replace_line_with_limit(cos::Document& doc, std::size_t page, std::size_t line,
                                           std::string_view text);
EditResult<Notice> replace_line_with_limit(cos::Document& doc, std::size_t page, std::size_t line,
                                           std::string_view text, Faces faces);
EditResult<Notice> replace_line(cos::Document& doc, std::size_t page, std::size_t line, std::string_view text);

// Rewrites paragraph `block` of text_blocks(page) with the new text (its own
// text when none) in the style asked for.
EditResult<Notice> rewrite_block_with_limit(cos::Document& doc, std::size_t page, std::size_t block,
                                            const std::optional<std::string>& text, const BlockStyle& style);
EditResult<Notice> rewrite_block_with_limit(cos::Document& doc, std::size_t page, std::size_t block,
                                            const std::optional<std::string>& text, const BlockStyle& style,
                                            Faces faces);
EditResult<Notice> rewrite_block(cos::Document& doc, std::size_t page, std::size_t block,
                                 const std::optional<std::string>& text, const BlockStyle& style);

// Moves the paragraphs at those positions of text_blocks(page) by (dx, dy)
// in page space without touching the text or line matrix: each show is
// wrapped in a text rise and a number-only TJ that are undone after it, so
// everything after it stays where it was. A paragraph listed twice moves
// once; an empty list does nothing.
EditResult<void> translate_blocks(cos::Document& doc, std::size_t page, std::span<const std::size_t> blocks, double dx,
                                  double dy);

// The positions of the paragraphs none of whose lines was read from a
// /Contents entry in `excluded` (the streams of added items, whose text
// belongs to the item).
std::vector<std::size_t> selectable_blocks(std::span<const TextLine> lines, std::span<const TextBlock> blocks,
                                           std::span<const ContentStream> streams,
                                           const std::set<cos::ObjRef>& excluded);

// The standard family closest in look to a font name; Helvetica when the
// name names none.
added::Family source_family(std::string_view font_name);
// The standard family a font name names, when it names one.
std::optional<added::Family> named_family(std::string_view font_name);

// The size operand of the nearest Tf before operation `index`; none when
// that Tf has no numeric size, or there is none.
std::optional<double> font_size_before(std::span<const content::Op> ops, std::size_t index);

// The operations of every line that covers more than half of the smaller
// of its box and one of the rectangles.
std::set<std::size_t> coincident_ops(std::span<const TextLine> lines, std::span<const Rect> rects);

// The page's new /Contents: unchanged streams keep their entries, changed
// ones become new Flate streams; one entry alone, else an array.
cos::Object rewritten_contents(cos::Document& doc, std::span<const ContentStream> streams,
                               std::span<const cos::Buffer> bytes);

// What happens to one operation of a splice.
struct SpliceChoice {
  enum class Action : std::uint8_t { Keep, Remove, Replace, InsertBefore };
  Action action = Action::Keep;
  cos::Buffer bytes;  // written operations, for Replace and InsertBefore
};

// The joined streams after each operation's choice, one byte vector per
// stream. Inserted bytes get a line feed in front when the byte before them
// is not white space.
std::vector<cos::Buffer> splice(const content::Pieces& pieces, std::span<const content::Op> ops,
                                const std::function<SpliceChoice(std::size_t)>& choose);

}  // namespace tavrel::edit::text
