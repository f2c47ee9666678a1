#include "edit/text/lines.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <memory>

#include <unicode/uchar.h>

#include "content/budget.h"
#include "content/pieces.h"
#include "platform/bidi.h"
#include "platform/text.h"
#include "separators.h"

namespace tavrel::edit::text {
namespace {

Rect unite(const Rect& a, const Rect& b) {
  return Rect{std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}

bool only_white_space(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    bool ok = true;
    const char32_t c = platform::next_code_point(text, i, ok);
    if (!ok || !platform::is_white_space(c)) return false;
  }
  return true;
}

// A line drawn from left to right holds its text as seen; one that holds
// right-to-left text is put into the order it is written in, as the page
// text reads it. A line drawn the other way, run by run, already is.
void in_logical_order(std::vector<TextLine>& lines, const std::vector<bool>& rightward) {
  for (std::size_t i = 0; i < lines.size() && i < rightward.size(); ++i) {
    std::string& text = lines[i].text;
    const bool ascii =
        std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (rightward[i] && !ascii) text = platform::bidi::logical_text(text);
  }
}

void drop_blank_lines(std::vector<TextLine>& lines) {
  std::erase_if(lines, [](const TextLine& line) { return only_white_space(line.text); });
}

content::Pieces join(const std::vector<ContentStream>& streams) {
  std::vector<content::ByteSpan> spans;
  spans.reserve(streams.size());
  for (const ContentStream& s : streams) spans.emplace_back(s.bytes);
  return content::Pieces::join(spans);
}

// Pays for the operations of a parse that was allowed what was left of the
// budget: one that had more spends it.
bool pay(const content::Parsed& parsed, content::PageBudget& budget) {
  return budget.spend_operations(parsed.cut ? budget.operations_left() + 1 : parsed.ops.size());
}

content::Parsed parsed_within(const content::Pieces& pieces, content::PageBudget& budget) {
  content::Parsed parsed = pieces.parse(budget.operations_left());
  pay(parsed, budget);
  return parsed;
}

bool holds_right_to_left(std::string_view text) {
  for (const char32_t c : platform::decode_utf8_lossy(text)) {
    const auto direction = u_charDirection(static_cast<UChar32>(c));
    if (direction == U_RIGHT_TO_LEFT || direction == U_RIGHT_TO_LEFT_ARABIC) return true;
  }
  return false;
}

bool same_face(const std::optional<std::string>& a, const std::optional<std::string>& b) { return a && b && *a == *b; }

// Builds lines from runs in order: a run continues the last line when it
// lies just after the previous run on its baseline, in its text object and
// stream, in the line's font, size, style and colour; otherwise it starts
// a new line.
class LineBuilder {
 public:
  // `rightward` holds, per line, whether each run of it starts right of
  // the run before it.
  LineBuilder(std::vector<TextLine>& lines, std::vector<bool>& rightward) : lines_(lines), rightward_(rightward) {}

  void add(Shown& run, std::size_t stream) {
    if (continues(run, stream)) {
      TextLine& line = lines_.back();
      const bool leftward = run.x0 < prev_->x0;
      // A line drawn leftward run by run holds its runs in the order they
      // are written, but each run draws its own glyphs left to right, as
      // they are seen (a word shown by one string): each is put into the
      // order it is written in, and so is what the line drew before it
      // turned leftward.
      if (leftward && rightward_.back()) {
        rightward_.back() = false;
        line.text = platform::bidi::logical_text(line.text);
      }
      if (leftward) run.text = platform::bidi::logical_text(run.text);
      // Drawn leftward, run by run, the space is between its end and what
      // the line has drawn left of it so far (a number written left to
      // right inside it included).
      const double gap = leftward ? line.bbox.x0 - run.x1 : run.x0 - prev_->x1;
      if (gap > kWordGap * line.size && !line.text.ends_with(' ') && !run.text.starts_with(' ')) line.text += ' ';
      line_right_to_left_ = line_right_to_left_ || holds_right_to_left(run.text);
      line.text += run.text;
      line.bbox = unite(line.bbox, run.bbox);
      line.ops.push_back(run.op);
      line.decoded = line.decoded && run.decoded;
      if (first_inverse_) {
        const Point at = first_inverse_->apply(run.tm.then(run.state.ctm).apply({0, 0}));
        if (std::isfinite(at.x)) line.lead = std::max(line.lead, -at.x);
      }
    } else {
      start_line(run, stream);
    }
    prev_ = Prev{stream, run.text_object, run.y, unraised_y(run), run.state.rise, run.x0, run.x1, run.size};
  }

  // The next run starts a new line.
  void forget() { prev_.reset(); }

 private:
  struct Prev {
    std::size_t stream;
    std::size_t text_object;
    double y, base_y, rise, x0, x1, size;
  };

  // The y of a run's baseline without its text rise.
  static double unraised_y(const Shown& run) { return run.tm.then(run.state.ctm).apply({0, 0}).y; }

  // A run continues the line when it follows the previous run closely, in
  // its text object, font, style and colour: on its baseline in the line's
  // size, or raised or lowered (a superscript, a subscript, in any size)
  // on the line's height.
  bool continues(const Shown& run, std::size_t stream) const {
    if (!prev_ || lines_.empty()) return false;
    const TextLine& line = lines_.back();
    if (prev_->stream != stream) return false;
    // Right-to-left text is often set a glyph per text object; other text
    // objects stay lines of their own (a string drawn again beside itself).
    const bool right_to_left = line_right_to_left_ || holds_right_to_left(run.text);
    if (prev_->text_object != run.text_object && !right_to_left) return false;
    const bool same_font =
        run.font == line_font_bytes_ || platform::utf8_lossy(run.font) == line.font || same_face(run.face, line.face);
    if (!same_font) return false;
    if (run.bold != line.bold || run.italic != line.italic) return false;
    if (fill_color(run.state.color_ops) != line.color) return false;
    const double h = prev_->size > 1.0 ? prev_->size : 1.0;
    const bool after = run.x0 > prev_->x1 - h && run.x0 - prev_->x1 < 3 * h;
    // A right-to-left line set run by run in the order it is written: each
    // run ends where the one before it starts.
    const bool before = !after && run.x1 < prev_->x0 + h && prev_->x0 - run.x1 < 3 * h && right_to_left;
    if (!after && !before) return false;
    const double dy = std::fabs(run.y - prev_->y);
    if (std::fabs(run.size - line.size) < 0.01 && dy < 0.3 * h) return true;
    // Raised or lowered by the text rise (a superscript "2", a subscript):
    // the line of its baseline without the rise, however little it covers.
    if (run.state.rise != prev_->rise && std::fabs(unraised_y(run) - prev_->base_y) < 0.3 * h) return true;
    // A run in another size on the same baseline starts a line of its own.
    if (dy < 0.1 * h) return false;
    // Covering the line for more than half of the lower of the two: the
    // next line under a tight leading touches it, a superscript does more.
    const double overlap = std::min(run.bbox.y1, line.bbox.y1) - std::max(run.bbox.y0, line.bbox.y0);
    return overlap > 0.5 * std::min(run.bbox.y1 - run.bbox.y0, line.bbox.y1 - line.bbox.y0);
  }

  void start_line(Shown& run, std::size_t stream) {
    TextLine line;
    line_right_to_left_ = holds_right_to_left(run.text);
    line.text = std::move(run.text);
    line.font = platform::utf8_lossy(run.font);
    line.base_font = run.base_font;
    line.ops.push_back(run.op);
    line.state = TextState::of(run.state);
    line.start = TextState::of(run.start);
    line.tm = run.tm;
    line.line_matrix = run.line_matrix;
    const Matrix m = run.tm.then(run.state.ctm);
    line.scale = std::hypot(m.c, m.d);
    line.ctm = run.state.ctm;
    line.origin = Point{run.x0, run.y};
    line.bt_op = run.bt_op;
    line.face = run.face;
    line.bbox = run.bbox;
    line.size = run.size;
    line.color = fill_color(run.state.color_ops);
    line.stream = stream;
    line.bold = run.bold;
    line.italic = run.italic;
    line.decoded = run.decoded;
    line_font_bytes_ = run.font;
    first_inverse_ = m.invert();
    lines_.push_back(std::move(line));
    rightward_.push_back(true);
  }

  std::vector<TextLine>& lines_;
  std::vector<bool>& rightward_;
  std::optional<Prev> prev_;
  std::string line_font_bytes_;      // the last line's font name as bytes
  bool line_right_to_left_ = false;  // the last line holds right-to-left text
  // From page space to the last line's first run's text space.
  std::optional<Matrix> first_inverse_;
};

// The state of one reading-order walk over a page and the forms it draws.
struct WalkContext {
  explicit WalkContext(const cos::Document& d) : doc(d) {}

  const cos::Document& doc;
  // What the page and every form it draws may cost together; once spent,
  // the walk stops and the page is refused.
  content::PageBudget budget;
  std::vector<TextLine> lines;
  std::vector<bool> rightward;     // per line, see LineBuilder
  std::vector<cos::ObjRef> stack;  // forms being entered through references
  std::size_t next_identity = 0;
  std::uint32_t entered = 0;
  // Nesting of entered forms, direct ones included.
  std::size_t depth = 0;
  FontCache::Shared fonts;
  FormBytes bytes{&budget};
  std::map<cos::ObjRef, std::shared_ptr<const content::Parsed>> parsed;
};

// The identity of the walk that produced a line: a form's own, or on the
// page the content stream that holds the run's operator.
struct Identity {
  std::size_t fixed = 0;
  const content::Pieces* pieces = nullptr;

  std::size_t of(const content::Op& op) const { return pieces ? pieces->piece_of(op.range.start) : fixed; }
};

}  // namespace

namespace reading_lines {

bool enter(WalkContext& context, const cos::Dict& resources, const XObjectNames& names, const std::string& name,
           const Ts& state);

// Interprets one operator list, building lines from its runs and entering
// the forms it draws where they are drawn.
void walk(WalkContext& context, std::span<const content::Op> ops, const cos::Dict& resources, Carry& carry,
          const Identity& identity) {
  const cos::Dict fonts = font_resources(context.doc, resources);
  FontCache cache(&context.fonts);
  std::vector<XObjectCall> calls;
  std::vector<Shown> runs = interpret(context.doc, ops, fonts, cache, carry, &calls);
  const XObjectNames names(context.doc, resources);
  LineBuilder builder(context.lines, context.rightward);
  std::size_t next = 0;
  for (Shown& run : runs) {
    bool entered = false;
    for (; next < calls.size() && calls[next].op < run.op; ++next) {
      entered = enter(context, resources, names, calls[next].name, calls[next].state) || entered;
    }
    if (context.budget.spent()) return;
    if (entered) builder.forget();
    builder.add(run, identity.of(ops[run.op]));
  }
  for (; next < calls.size() && !context.budget.spent(); ++next)
    enter(context, resources, names, calls[next].name, calls[next].state);
}

// Walks the form that `/name Do` draws, from the state at the Do; nothing
// the form does reaches the caller's state. False when no form was entered.
bool enter(WalkContext& context, const cos::Dict& resources, const XObjectNames& names, const std::string& name,
           const Ts& state) {
  if (context.depth >= kMaxFormDepth || context.budget.spent()) return false;
  auto call = form_call(context.doc, resources, names, name, state.ctm, context.stack, context.entered, &context.bytes);
  if (!call || context.budget.spent()) return false;
  // A form reached through a reference is parsed once for the whole walk,
  // but its operations count each time it is drawn.
  std::shared_ptr<const content::Parsed> parsed;
  if (call->ref) parsed = context.parsed[*call->ref];
  if (!parsed) {
    parsed = std::make_shared<const content::Parsed>(
        content::parse(content::ByteSpan(*call->content), context.budget.operations_left()));
    if (call->ref) context.parsed[*call->ref] = parsed;
  }
  if (!pay(*parsed, context.budget)) return false;
  Carry carry;
  carry.state = state;
  carry.state.ctm = call->matrix;
  const std::size_t identity = context.next_identity;
  if (context.next_identity != std::numeric_limits<std::size_t>::max()) ++context.next_identity;
  if (call->ref) context.stack.push_back(*call->ref);
  ++context.depth;
  walk(context, parsed->ops, call->resources, carry, Identity{identity});
  --context.depth;
  if (call->ref) context.stack.pop_back();
  return true;
}

}  // namespace reading_lines

EditResult<std::vector<TextLine>> text_lines(const cos::Document& doc, std::size_t page) {
  auto dict = page_dict(doc, page);
  if (!dict) return std::unexpected(dict.error());
  const cos::Dict resources = page_resources(doc, dict->dict);
  const cos::Dict fonts = font_resources(doc, resources);
  content::PageBudget budget;
  const std::vector<ContentStream> streams = content_streams(doc, dict->dict, &budget);
  const content::Pieces pieces = join(streams);
  const content::Parsed parsed = parsed_within(pieces, budget);
  if (budget.spent()) return std::unexpected(EditError::message(budget.refusal()));

  FontCache::Shared shared;
  FontCache cache(&shared);
  Carry carry;
  std::vector<Shown> runs = interpret(doc, parsed.ops, fonts, cache, carry);
  std::vector<TextLine> lines;
  std::vector<bool> rightward;
  LineBuilder builder(lines, rightward);
  for (Shown& run : runs) builder.add(run, pieces.piece_of(parsed.ops[run.op].range.start));
  in_logical_order(lines, rightward);
  drop_blank_lines(lines);
  return lines;
}

EditResult<std::vector<TextBlock>> text_blocks(const cos::Document& doc, std::size_t page) {
  auto lines = text_lines(doc, page);
  if (!lines) return std::unexpected(lines.error());
  return group_blocks(*lines);
}

namespace {

// aligned() for a row that starts at `origin` and spans `box`.
bool aligned_row(const Point& origin, const Rect& box, const TextLine& b) {
  const double t = b.size > 1.0 ? b.size : 1.0;
  const double centre_a = (box.x0 + box.x1) / 2;
  const double centre_b = (b.bbox.x0 + b.bbox.x1) / 2;
  return std::fabs(origin.x - b.origin.x) < t || std::fabs(centre_a - centre_b) < t ||
         std::fabs(box.x1 - b.bbox.x1) < t;
}

bool starts_with_white_space(std::string_view text) {
  bool ok = true;
  std::size_t at = 0;
  return !text.empty() && platform::is_white_space(platform::next_code_point(text, at, ok)) && ok;
}

bool ends_with_white_space(std::string_view text) {
  std::size_t start = text.size();
  while (start > 0 && (static_cast<unsigned char>(text[start - 1]) & 0xC0) == 0x80) --start;
  return start > 0 && starts_with_white_space(text.substr(start - 1));
}

// Whether line `n` goes on the row whose first line is `row`, whose box is
// `box` and whose last line is `last`: it starts where `last` ends, on the
// row's baseline or raised or lowered on its height, in any font, size or
// colour (a word in italics, a symbol, a subscript set by its own text
// matrix). The editing reader keeps such lines apart, one style each; a
// paragraph reads them as the row they form. Lines holding right-to-left
// text, each put into logical order by itself, are not joined so.
bool on_row(const TextLine& row, const Rect& box, const TextLine& last, const TextLine& n) {
  if (last.stream != n.stream) return false;
  const double h = std::max({row.size, last.size, 1.0});
  const double gap = n.bbox.x0 - last.bbox.x1;
  if (!(gap > -0.2 * h && gap < 1.5 * h)) return false;
  if (!(std::fabs(n.origin.y - row.origin.y) < 0.5 * h)) return false;
  const double overlap = std::min(n.bbox.y1, box.y1) - std::max(n.bbox.y0, box.y0);
  if (!(overlap > 0.5 * std::min(n.bbox.y1 - n.bbox.y0, box.y1 - box.y0))) return false;
  return !holds_right_to_left(n.text) && !holds_right_to_left(last.text);
}

}  // namespace

bool aligned(const TextLine& a, const TextLine& b) { return aligned_row(a.origin, a.bbox, b); }

std::vector<TextBlock> group_blocks(const std::vector<TextLine>& lines) {
  std::vector<TextBlock> blocks;
  double previous_dy = 0;  // of the current paragraph, once it has two rows
  std::size_t rows = 0;    // of the current paragraph
  // The current row of the paragraph: its first line, the box of all its
  // lines, and the line holding most of its text, whose style the next row
  // must share (a bullet or an italic word does not set the row's style).
  std::size_t row = 0;
  std::size_t body = 0;
  Rect row_box;
  const auto length = [](std::string_view text) { return platform::decode_utf8_lossy(trim_separators(text)).size(); };
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const TextLine& n = lines[i];
    if (!blocks.empty()) {
      TextBlock& block = blocks.back();
      const TextLine& last = lines[block.lines.back()];
      if (on_row(lines[row], row_box, last, n)) {
        const std::string_view next = trim_separators(n.text);
        const double gap = n.bbox.x0 - last.bbox.x1;
        const bool spaced = gap > kWordGap * std::max(last.size, n.size) || ends_with_white_space(last.text) ||
                            starts_with_white_space(n.text);
        if (spaced && !block.text.empty() && !joins_without_space(block.text, next)) block.text += ' ';
        block.text += next;
        block.bbox = unite(block.bbox, n.bbox);
        block.lines.push_back(i);
        row_box = unite(row_box, n.bbox);
        if (length(n.text) > length(lines[body].text)) {
          body = i;
          if (rows == 1) {
            block.font = n.base_font;
            block.size = n.size;
            block.color = n.color;
            block.bold = n.bold;
            block.italic = n.italic;
          }
        }
        continue;
      }
      const TextLine& l = lines[body];
      const double dy = l.origin.y - n.origin.y;
      const double s = n.size;
      const bool continues = l.stream == n.stream && (l.font == n.font || same_face(l.face, n.face)) &&
                             l.base_font == n.base_font && l.bold == n.bold && l.italic == n.italic &&
                             l.color == n.color && std::fabs(l.size - n.size) < 0.01 &&
                             aligned_row(l.origin, row_box, n) && dy > 0.8 * s && dy < 2.5 * s &&
                             (rows < 2 || std::fabs(dy - previous_dy) < 0.2 * previous_dy);
      if (continues) {
        const std::string_view next = trim_separators(n.text);
        if (!block.text.ends_with('-') && !joins_without_space(block.text, next)) block.text += ' ';
        block.text += next;
        block.bbox = unite(block.bbox, n.bbox);
        block.lines.push_back(i);
        previous_dy = dy;
        ++rows;
        row = i;
        body = i;
        row_box = n.bbox;
        continue;
      }
    }
    rows = 1;
    row = i;
    body = i;
    row_box = n.bbox;
    TextBlock block;
    block.text = trim_separators(n.text);
    block.font = n.base_font;
    block.lines.push_back(i);
    block.bbox = n.bbox;
    block.size = n.size;
    block.color = n.color;
    block.bold = n.bold;
    block.italic = n.italic;
    blocks.push_back(std::move(block));
  }
  return blocks;
}

namespace {

// The lines of a page in reading order, those of the forms it draws
// included, as they stand before paragraphs are made; with the number of
// the page's own content streams, the identities below which are the
// page's own lines.
EditResult<std::size_t> page_lines(WalkContext& context, std::size_t page) {
  const cos::Document& doc = context.doc;
  auto dict = page_dict(doc, page);
  if (!dict) return std::unexpected(dict.error());
  const cos::Dict resources = page_resources(doc, dict->dict);
  const std::vector<ContentStream> streams = content_streams(doc, dict->dict, &context.budget);
  // The streams are read as one, as for editing: an operation may begin in
  // one stream and end in the next.
  const content::Pieces pieces = join(streams);
  const content::Parsed parsed = parsed_within(pieces, context.budget);
  context.next_identity = streams.size();
  Carry carry;
  if (!context.budget.spent()) reading_lines::walk(context, parsed.ops, resources, carry, Identity{0, &pieces});
  if (context.budget.spent()) return std::unexpected(EditError::message(context.budget.refusal()));
  in_logical_order(context.lines, context.rightward);
  drop_blank_lines(context.lines);
  return streams.size();
}

}  // namespace

EditResult<std::vector<TextBlock>> reading_blocks(const cos::Document& doc, std::size_t page) {
  WalkContext context(doc);
  auto read = page_lines(context, page);
  if (!read) return std::unexpected(read.error());
  return group_blocks(context.lines);
}

EditResult<std::vector<TextBlock>> form_blocks(const cos::Document& doc, std::size_t page) {
  WalkContext context(doc);
  auto own = page_lines(context, page);
  if (!own) return std::unexpected(own.error());
  std::erase_if(context.lines, [&](const TextLine& line) { return line.stream < *own; });
  return group_blocks(context.lines);
}

}  // namespace tavrel::edit::text
