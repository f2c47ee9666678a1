// Moving paragraphs of a page's own text as part of a group move: each show
// of the paragraph is wrapped, in place, in a rise and a sideways TJ that
// are undone right after it, so no byte outside the shows changes and the
// text that follows keeps its position.
#include <fmt/format.h>

#include <cmath>
#include <map>
#include <set>

#include "edit/text/lines.h"
#include "edit/text/rewrite.h"
#include "group_number.h"
#include "page_text.h"
#include "writing_mode.h"

namespace tavrel::edit::text {
namespace {

using content::Op;

EditError message(std::string text) { return EditError::message(std::move(text)); }

// NaN and infinity fail along with oversized values, so one call vets a computed number before it
// is written into the page.
bool within(double v) { return std::isfinite(v) && std::fabs(v) <= 1e12; }

bool is_number(const cos::Object& o) { return o.as_f64().has_value(); }

cos::Object one_number(double v) {
  cos::Array array;
  array.push_back(edit::detail::group_number(v));
  return cos::Object(std::move(array));
}

// The operations that replace one show.
EditResult<std::vector<Op>> moved_show(const Op& shown, const Shown& run, double ty, double adj) {
  std::vector<Op> out;
  const std::string& name = shown.operator_name;
  // Both quote operators also start a new line, so they are taken apart into T* and a plain Tj.
  // The TJ shift has to follow T*, which returns to the line start and would discard a shift made
  // before it.
  const bool quote = name == "'" || name == "\"";
  if (!edit::detail::writable(shown)) return std::unexpected(message("a selected text operation cannot be moved"));
  if (name == "\"") {
    if (shown.operands.size() < 2 || !is_number(shown.operands[0]) || !is_number(shown.operands[1]))
      return std::unexpected(message("a text operation has invalid spacing"));
    // The spacing stays in force after the show, just as the double quote operator leaves it, so
    // unlike the rise it is not put back.
    out.push_back(detail::op("Tw", {shown.operands[0]}));
    out.push_back(detail::op("Tc", {shown.operands[1]}));
    out.push_back(detail::op("T*"));
  } else if (name == "'") {
    out.push_back(detail::op("T*"));
  }
  const double rise = run.state.rise;
  if (ty != 0) out.push_back(detail::op("Ts", {edit::detail::group_number(rise + ty)}));
  if (adj != 0) out.push_back(detail::op("TJ", {one_number(adj)}));
  if (quote) {
    if (shown.operands.empty()) return std::unexpected(message("a text operation has no string"));
    out.push_back(detail::op("Tj", {shown.operands.back()}));
  } else {
    out.push_back(Op(shown.operator_name, shown.operands));
  }
  // The opposite number returns the text position to where the show alone would have left it: -500
  // before the show is answered by 500 after it.
  if (adj != 0) out.push_back(detail::op("TJ", {one_number(-adj)}));
  if (ty != 0) out.push_back(detail::op("Ts", {edit::detail::group_number(rise)}));
  return out;
}

}  // namespace

// Returns positions in blocks rather than new numbers, because translate_blocks looks them up in
// its own grouping of the page. One line from an excluded stream drops the whole paragraph, while
// a line or stream index out of range is passed over.
std::vector<std::size_t> selectable_blocks(std::span<const TextLine> lines, std::span<const TextBlock> blocks,
                                           std::span<const ContentStream> streams,
                                           const std::set<cos::ObjRef>& excluded) {
  std::vector<std::size_t> kept;
  for (std::size_t b = 0; b < blocks.size(); ++b) {
    bool inside = false;
    for (const std::size_t l : blocks[b].lines) {
      if (l >= lines.size() || lines[l].stream >= streams.size()) continue;
      const auto ref = streams[lines[l].stream].entry.as_ref();
      if (ref && excluded.contains(*ref)) inside = true;
    }
    if (!inside) kept.push_back(b);
  }
  return kept;
}

// Block numbers are looked up in a fresh grouping, so they must come from the same page content.
// An empty list succeeds at once, which lets move_objects call this for a selection without text.
EditResult<void> translate_blocks(cos::Document& doc, std::size_t page, std::span<const std::size_t> blocks, double dx,
                                  double dy) {
  if (blocks.empty()) return {};
  auto lines = text_lines(doc, page);
  if (!lines) return std::unexpected(lines.error());
  const std::vector<TextBlock> paragraphs = group_blocks(*lines);

  std::set<std::size_t> selected;
  for (const std::size_t b : blocks) {
    if (b >= paragraphs.size()) return std::unexpected(message("a selected paragraph no longer exists"));
    for (const std::size_t l : paragraphs[b].lines) {
      if (l >= lines->size()) return std::unexpected(message("a selected text line no longer exists"));
      // These indices are compared with run.op below, so text_lines and interpret must number the
      // page's operations alike.
      selected.insert((*lines)[l].ops.begin(), (*lines)[l].ops.end());
    }
  }

  auto loaded = detail::page_text(doc, page);
  if (!loaded) return std::unexpected(loaded.error());
  const std::vector<Op>& ops = loaded->parsed.ops;
  FontCache cache;
  Carry carry;
  const std::vector<Shown> runs = interpret(doc, ops, loaded->fonts, cache, carry);

  std::map<std::size_t, cos::Buffer> replacements;
  for (const Shown& run : runs) {
    if (!selected.contains(run.op)) continue;
    // Render modes 4 to 7 add the glyphs to the clipping path, so shifting such a show would also
    // change how later drawing is clipped.
    if (run.state.render >= 4)
      return std::unexpected(message("text used as a clipping path cannot be moved in a group"));
    const cos::Object* entry = loaded->fonts.get(run.font);
    const cos::SharedObject font_object = entry ? doc.resolve(*entry) : nullptr;
    const cos::Dict* font = font_object ? font_object->dict_of() : nullptr;
    if (!font) return std::unexpected(message("a selected paragraph has no font"));
    if (font->name("Subtype") == "Type0") {
      // In vertical writing a TJ number moves along y instead of x, so the sideways shift computed
      // below would not apply.
      auto vertical = detail::vertical_writing(doc, *font);
      if (!vertical) return std::unexpected(vertical.error());
      if (*vertical) return std::unexpected(message("vertical text cannot be moved in a group"));
    }
    // Inverts the linear part of the text-to-page matrix to express the page move in text space.
    // With a = d = 2, b = c = 0, dx = 10 and dy = 0, det is 4 and tx is 20 / 4 = 5.
    const Matrix m = run.tm.then(run.state.ctm);
    const double det = m.a * m.d - m.b * m.c;
    if (!std::isfinite(det) || std::fabs(det) < 1e-12)
      return std::unexpected(message("a selected paragraph has no area"));
    const double tx = (m.d * dx - m.c * dy) / det;
    const double ty = (m.a * dy - m.b * dx) / det;
    double adj = 0;
    if (tx != 0) {
      const double advance = run.state.size * run.state.scale;
      if (!(std::fabs(advance) > 1e-12))
        return std::unexpected(message("a selected paragraph has no horizontal advance"));
      // TJ numbers are thousandths of the scaled font size and are subtracted from the position,
      // hence the minus sign. For tx = 5, size 10 and scale 1, adj is -500.
      adj = tx * -1000 / advance;
    }
    if (!within(adj) || !within(run.state.rise + ty) || !within(tx) || !within(ty))
      return std::unexpected(message("the paragraph move is too large"));
    if (run.op >= ops.size()) return std::unexpected(message("a selected text operation is missing"));
    auto moved = moved_show(ops[run.op], run, ty, adj);
    if (!moved) return std::unexpected(moved.error());
    replacements[run.op] = content::serialize_ops(*moved);
  }
  // A selected operation that interpret gave no run for has no replacement. Comparing the counts
  // refuses the move instead of leaving part of a paragraph behind.
  if (replacements.size() != selected.size())
    return std::unexpected(message("a selected text operation cannot be moved"));

  const std::vector<cos::Buffer> bytes = splice(loaded->pieces, ops, [&](std::size_t i) {
    const auto it = replacements.find(i);
    if (it == replacements.end()) return SpliceChoice{};
    return SpliceChoice{SpliceChoice::Action::Replace, it->second};
  });
  cos::Object contents = rewritten_contents(doc, loaded->streams, bytes);
  return detail::store_page(doc, *loaded, std::move(contents), false);
}

}  // namespace tavrel::edit::text
