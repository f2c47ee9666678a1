/*
 * Replaces one line of a page's text by rewriting operations in its content streams, and holds the
 * font rules and splicing helpers that this needs. The page is first loaded into a PageText, whose
 * parsed operations are numbered as the line reader numbers them, so a line's operation indexes
 * can be used directly. The new text is then encoded in the line's own font if possible, else in a
 * standard font, else in Type 3 fallback fonts. The resulting operations take the place of the
 * line's first show, and other shows in the same area are taken out. Changed streams become new
 * objects, and store_page comes last to point the page at them.
 */
#include "edit/text/rewrite.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "content/budget.h"
#include "edit/text/type3.h"
#include "fonts/outline.h"
#include "fonts/standard.h"
#include "fonts/written.h"
#include "page_text.h"
#include "platform/bidi.h"
#include "platform/text.h"

namespace tavrel::edit::text {
namespace detail {
namespace {

using content::Op;

// The strings an operation shows.
std::vector<std::string_view> shown_strings(const Op& op) {
  std::vector<std::string_view> out;
  if (!shows_text(op) || op.operands.empty()) return out;
  // The string is the last operand of each show operator, since the double quote operator takes
  // its two spacings before it. The views returned point into the operation and last no longer
  // than it does.
  const cos::Object& last = op.operands.back();
  if (op.operator_name == "TJ") {
    // Numbers in a TJ array only adjust positions and carry no codes, so they are passed over.
    if (const cos::Array* items = last.as_array()) {
      for (const cos::Object& item : *items) {
        if (const cos::PdfString* s = item.as_string()) out.emplace_back(s->bytes);
      }
    }
  } else if (const cos::PdfString* s = last.as_string()) {
    out.emplace_back(s->bytes);
  }
  return out;
}

// Every code the page shows in the named font.
std::unordered_set<std::uint32_t> codes_shown(const cos::Document& doc, const PageText& page, std::string_view name,
                                              const fonts::pdf::Metrics& metrics) {
  // The page is interpreted from its start because the font of a show depends on the operations
  // before it. The strings are split with the same metrics that encode the new text, so codes from
  // both sides can be compared.
  FontCache::Shared shared;
  FontCache cache(&shared);
  Carry carry;
  std::unordered_set<std::uint32_t> out;
  for (const Shown& run : interpret(doc, page.parsed.ops, page.fonts, cache, carry)) {
    if (run.font != name) continue;
    for (const std::string_view s : shown_strings(page.parsed.ops[run.op])) {
      for (const fonts::pdf::Code& code : metrics.codes(s)) out.insert(code.code);
    }
  }
  return out;
}

// The font descriptor of a font dictionary (of its descendant for a
// composite font).
std::optional<cos::Dict> descriptor_of(const cos::Document& doc, const cos::Dict& font) {
  // A composite font keeps its descriptor in its descendant. When the DescendantFonts entry is
  // there but holds no usable first element, the result is empty; the outer dictionary is not
  // tried instead.
  std::optional<cos::Dict> holder = font;
  if (const cos::Object* descendants = font.get("DescendantFonts")) {
    const cos::SharedObject list = doc.resolve(*descendants);
    const cos::Array* array = list ? list->as_array() : nullptr;
    holder = array && !array->empty() ? fonts::pdf::dict(doc, &array->front()) : std::nullopt;
  }
  return holder ? fonts::pdf::dict(doc, holder->get("FontDescriptor")) : std::nullopt;
}

// The embedded font program of a font dictionary (of its descendant for a
// composite font), decoded; empty when there is none.
cos::Buffer embedded_program(const cos::Document& doc, const cos::Dict& font) {
  const std::optional<cos::Dict> descriptor = descriptor_of(doc, font);
  if (!descriptor) return {};
  // The first entry that is a stream and decodes within the bound wins. One that fails is passed
  // over, so a program that can't be decoded looks the same to the caller as no program at all.
  for (const std::string_view key : {"FontFile2", "FontFile3", "FontFile"}) {
    const cos::Object* entry = descriptor->get(key);
    if (!entry) continue;
    const cos::SharedObject object = doc.resolve(*entry);
    const cos::Stream* stream = object ? object->as_stream() : nullptr;
    if (!stream) continue;
    auto bytes = stream->decoded_within(kDecodeBound);
    if (bytes) return std::move(*bytes);
  }
  return {};
}

// Whether the program draws the character (a glyph with an outline; white
// space needs only the glyph).
bool program_has(const fonts::ParsedFace& face, const fonts::pdf::Metrics& metrics, std::uint32_t code, char32_t c) {
  std::optional<std::uint32_t> glyph;
  if (metrics.composite) {
    // Composite programs are reached by glyph id; an identity map is the
    // only one that can be followed without reading the CIDToGIDMap.
    const std::uint32_t cid = metrics.cid(code);
    // An id past the end of the program leaves the glyph unset, which refuses the character below.
    if (cid < face.glyph_count()) glyph = cid;
  } else {
    glyph = face.glyph_index(c);
    // A simple font's program may map its own codes instead of Unicode, so the raw code is tried
    // when the character finds nothing.
    if (!glyph && code < 256) glyph = face.glyph_index(static_cast<char32_t>(code));
  }
  // Glyph 0 is the "missing glyph" box: finding it means the program lacks the character.
  if (!glyph || *glyph == 0) return false;
  return face.has_outline(*glyph) || platform::is_white_space(c);
}

}  // namespace

// Gathers everything an edit needs in dependency order: the page, its resources, the fonts in
// them, then the streams, joined and parsed. The dictionaries are copies, so changes to them reach
// the document only through store_page.
EditResult<PageText> page_text(const cos::Document& doc, std::size_t page) {
  auto dict = page_dict(doc, page);
  if (!dict) return std::unexpected(dict.error());
  PageText out;
  out.page = std::move(*dict);
  // Every text edit writes back the streams it read.
  if (!content::decodes_fully(doc, out.page.dict)) return std::unexpected(EditError::unreadable(page));
  out.resources = page_resources(doc, out.page.dict);
  out.fonts = font_resources(doc, out.resources);
  // One budget covers both reading the streams and parsing them, so the parser gets only the
  // operations still left.
  content::PageBudget budget;
  out.streams = content_streams(doc, out.page.dict, &budget);
  std::vector<content::ByteSpan> spans;
  for (const ContentStream& s : out.streams) spans.emplace_back(s.bytes);
  out.pieces = content::Pieces::join(spans);
  out.parsed = out.pieces.parse(budget.operations_left());
  // A parse that was cut short would give an incomplete operation list. Spending one more than is
  // left pushes the budget over its limit, so the check below turns the cut into an error.
  if (out.parsed.cut) budget.spend_operations(budget.operations_left() + 1);
  if (budget.spent()) return std::unexpected(EditError::message(budget.refusal()));
  return out;
}

// An empty result is no error for replace_line_with_limit: it just goes on to a substitute font.
std::optional<fonts::pdf::Metrics> font_metrics(const cos::Document& doc, const cos::Dict& fonts,
                                                std::string_view name) {
  const std::optional<cos::Dict> font = fonts::pdf::dict(doc, fonts.get(name));
  if (!font) return std::nullopt;
  return fonts::pdf::Metrics::from_dict(doc, *font);
}

// Each distinct character is judged once, and both verdicts are remembered. The codes shown on the
// page and the embedded program are costly to get, so they are fetched on first need and kept for
// the rest of the text.
std::unordered_set<char32_t> own_characters(const cos::Document& doc, const PageText& page, std::string_view name,
                                            const fonts::pdf::Metrics& metrics, std::string_view text) {
  std::unordered_set<char32_t> out;
  std::unordered_set<char32_t> refused;
  std::optional<std::unordered_set<std::uint32_t>> shown;
  std::optional<cos::Buffer> program;
  std::optional<fonts::ParsedFace> face;
  std::string one;
  for (const char32_t c : platform::decode_utf8_lossy(text)) {
    if (out.contains(c) || refused.contains(c)) continue;
    one.clear();
    platform::append_utf8(one, c);
    const std::optional<std::string> encoded = metrics.encode(one);
    bool usable = encoded.has_value();
    // A font that is not a subset passes on encoding alone. For a subset an encoding proves
    // little, since the glyph may have been left out, so each code must be shown on the page
    // already or be found in the program.
    if (usable && metrics.subset) {
      for (const fonts::pdf::Code& code : metrics.codes(*encoded)) {
        if (!shown) shown = codes_shown(doc, page, name, metrics);
        if (shown->contains(code.code)) continue;
        // An empty buffer is stored when there is no program, so that a failed lookup is not
        // repeated for the next character. The face then stays unset and refuses each code the
        // page does not show.
        if (!program) {
          const std::optional<cos::Dict> font = fonts::pdf::dict(doc, page.fonts.get(name));
          program = font ? embedded_program(doc, *font) : cos::Buffer{};
          if (!program->empty()) face = fonts::ParsedFace::parse(*program);
        }
        if (!face || !program_has(*face, metrics, code.code, c)) usable = false;
      }
    }
    (usable ? out : refused).insert(c);
  }
  return out;
}

std::optional<std::string> own_codes(const cos::Document& doc, const PageText& page, std::string_view name,
                                     const fonts::pdf::Metrics& metrics, std::string_view text,
                                     std::unordered_set<char32_t>* usable) {
  // The whole text is encoded first, because a full font needs no further check. Without an
  // encoding, characters are examined one by one only if the caller wants to know which are
  // usable.
  std::optional<std::string> bytes = metrics.encode(text);
  if (bytes && !metrics.subset) return bytes;
  if (!bytes && !usable) return std::nullopt;
  std::unordered_set<char32_t> shows = own_characters(doc, page, name, metrics, text);
  // Both conditions are needed: the text as a whole must encode, and each of its characters must
  // be showable. On success `usable` is left untouched.
  if (bytes && std::ranges::all_of(platform::decode_utf8_lossy(text), [&](char32_t c) { return shows.contains(c); }))
    return bytes;
  if (usable) *usable = std::move(shows);
  return std::nullopt;
}

added::Family face_family(const cos::Document& doc, const cos::Dict& fonts, std::string_view name,
                          std::string_view base_font) {
  if (const std::optional<added::Family> named = named_family(base_font)) return *named;
  // A face whose name says nothing (a TeX face, say) still says in its
  // descriptor whether it is fixed-pitch or serif.
  const std::optional<cos::Dict> font = fonts::pdf::dict(doc, fonts.get(name));
  const std::optional<cos::Dict> descriptor = font ? descriptor_of(doc, *font) : std::nullopt;
  const cos::Object* flags = descriptor ? descriptor->get("Flags") : nullptr;
  const std::optional<std::int64_t> bits = flags ? flags->as_int() : std::nullopt;
  // Bit 1 of the flags is fixed pitch and bit 2 is serif. Fixed pitch is tested first, so a
  // typewriter face with serifs (flags 35, say) gives Courier, while 34 gives Times and 32 gives
  // Helvetica.
  if (bits && (*bits & 1) != 0) return added::Family::Courier;
  if (bits && (*bits & 2) != 0) return added::Family::Times;
  return added::Family::Helvetica;
}

// Hyphens are dropped, so "Helvetica-Bold" gives "LVEdHelveticaBold". The same base font gives the
// same name each time, so a later edit sets the same entry again instead of adding another.
std::string substitute_name(std::string_view base_font) {
  std::string name = "LVEd";
  for (const char c : base_font) {
    if (c != '-') name += c;
  }
  return name;
}

bool win_ansi_loses(std::string_view text, std::string_view bytes) {
  const std::u32string chars = platform::decode_utf8_lossy(text);
  // Characters and bytes are compared by position, which relies on one byte per character. A "?"
  // that the text itself contains is no loss; one standing where the text has another character
  // is.
  for (std::size_t i = 0; i < chars.size() && i < bytes.size(); ++i) {
    if (bytes[i] == '?' && chars[i] != U'?') return true;
  }
  return false;
}

EditResult<void> store_page(cos::Document& doc, const PageText& page, cos::Object contents, bool with_resources) {
  // The resources go into the page's own dictionary, so a resource dictionary shared with other
  // pages keeps its contents. New fonts must already have been put into page.resources by then.
  auto stored = doc.update_dict(page.page.id.num, page.page.id.gen, [&](cos::Dict& dict) {
    dict.set("Contents", std::move(contents));
    if (with_resources) dict.set("Resources", cos::Object(page.resources));
  });
  if (!stored) return std::unexpected(EditError::from_cos(stored.error()));
  return {};
}

std::vector<content::Op> quote_moves(const content::Op& shown) {
  std::vector<content::Op> out;
  if (shown.operator_name == "\"") {
    // A missing operand counts as 0. For example, 2 0.5 (a) " gives 2 Tw, 0.5 Tc and T*, in the
    // order in which the operator itself acts.
    const auto operand = [&](std::size_t i) {
      return i < shown.operands.size() ? shown.operands[i] : cos::Object(std::int64_t{0});
    };
    out.push_back(op("Tw", {operand(0)}));
    out.push_back(op("Tc", {operand(1)}));
    out.push_back(op("T*"));
  } else if (shown.operator_name == "'") {
    out.push_back(op("T*"));
  }
  return out;
}

SpliceChoice removal(const content::Op& o) {
  const std::vector<content::Op> moves = quote_moves(o);
  if (moves.empty()) return SpliceChoice{SpliceChoice::Action::Remove, {}};
  return SpliceChoice{SpliceChoice::Action::Replace, content::serialize_ops(moves)};
}

bool shows_text(const content::Op& o) {
  const std::string& n = o.operator_name;
  return n == "Tj" || n == "TJ" || n == "'" || n == "\"";
}

content::Op op(std::string_view name, std::vector<cos::Object> operands) {
  return content::Op(name, std::move(operands));
}

}  // namespace detail

namespace {

using detail::op;
using detail::PageText;

// Lets splice see whether the byte before an insertion already separates it from the token in
// front.
bool white(std::uint8_t b) { return b == 9 || b == 10 || b == 12 || b == 13 || b == 32; }

// Line breaks become spaces, one each.
std::string one_line(std::string_view text) {
  std::string out(text);
  std::ranges::replace(out, '\r', ' ');
  std::ranges::replace(out, '\n', ' ');
  return out;
}

cos::Object literal(std::string_view bytes) { return cos::Object::string(bytes); }

}  // namespace

std::optional<added::Family> named_family(std::string_view font_name) {
  const std::string name = platform::ascii_lowercase(font_name);
  const auto has = [&](std::initializer_list<std::string_view> words) {
    return std::ranges::any_of(words, [&](std::string_view w) { return name.find(w) != std::string::npos; });
  };
  // The order of the three tests decides names that match several: "DejaVuSansMono" is Courier
  // because "mono" comes before "sans", and "MS Sans Serif" is Helvetica because "sans" comes
  // before "serif". Words are matched anywhere in the lowercased name, so a subset prefix or style
  // suffix doesn't get in the way.
  if (has({"courier", "mono", "consolas", "menlo", "monaco", "lucida console", "nimbusmon", "cmtt"}))
    return added::Family::Courier;
  if (has({"sans", "helvetica", "arial", "nimbussan"})) return added::Family::Helvetica;
  // The Times of TeX papers: URW's Nimbus Roman, TeX Gyre Termes and the
  // font names of the Times package.
  if (has({"times", "serif", "roman", "mincho", "cambria", "georgia", "palatino", "garamond", "nimbusrom", "termes",
           "ptmr", "ptmb"}))
    return added::Family::Times;
  return std::nullopt;
}

added::Family source_family(std::string_view font_name) {
  return named_family(font_name).value_or(added::Family::Helvetica);
}

std::optional<double> font_size_before(std::span<const content::Op> ops, std::size_t index) {
  // Searches backwards from just before `index`, which may lie past the end. The nearest Tf
  // decides even when it lacks a size: an older one is no longer in force, so its size would be
  // wrong.
  for (std::size_t i = std::min(index, ops.size()); i-- > 0;) {
    if (ops[i].operator_name != "Tf") continue;
    if (ops[i].operands.size() < 2) return std::nullopt;
    return ops[i].operands[1].as_f64();
  }
  return std::nullopt;
}

std::set<std::size_t> coincident_ops(std::span<const TextLine> lines, std::span<const Rect> rects) {
  const auto area = [](const Rect& r) { return std::max(0.0, (r.y1 - r.y0) * (r.x1 - r.x0)); };
  std::set<std::size_t> out;
  for (const TextLine& line : lines) {
    for (const Rect& r : rects) {
      // Overlap is measured against the smaller of the two areas, so a short line inside a large
      // box still counts. A line of area 400 that shares 300 with a box of area 1000 scores 0.75
      // and is taken with all its operations. Empty boxes are skipped, which also avoids dividing
      // by zero.
      const double m = std::min(area(line.bbox), area(r));
      if (!(m > 0)) continue;
      const double overlap = std::max(0.0, std::min(line.bbox.x1, r.x1) - std::max(line.bbox.x0, r.x0)) *
                             std::max(0.0, std::min(line.bbox.y1, r.y1) - std::max(line.bbox.y0, r.y0));
      if (overlap / m > 0.5) {
        out.insert(line.ops.begin(), line.ops.end());
        break;
      }
    }
  }
  return out;
}

cos::Object rewritten_contents(cos::Document& doc, std::span<const ContentStream> streams,
                               std::span<const cos::Buffer> bytes) {
  cos::Array entries;
  for (std::size_t i = 0; i < streams.size() && i < bytes.size(); ++i) {
    // An unchanged stream keeps its original entry, so it is neither encoded again nor duplicated.
    if (bytes[i] == streams[i].bytes) {
      entries.push_back(streams[i].entry);
      continue;
    }
    const cos::SharedObject old = doc.resolve(streams[i].entry);
    const cos::Stream* stream = old ? old->as_stream() : nullptr;
    // A changed stream becomes a new object, which leaves the old one intact for any other page
    // that refers to it. Its other dictionary entries are carried over, but the old length no
    // longer fits the new bytes.
    cos::Dict dict = stream ? stream->dict : cos::Dict();
    dict.remove("Length");
    const std::uint32_t num = doc.add(cos::Object(cos::Stream::flate(std::move(dict), bytes[i])));
    entries.push_back(cos::Object(cos::ObjRef{num, 0}));
  }
  // A single stream is stored as the entry itself, not as an array of one.
  if (entries.size() == 1) return std::move(entries.front());
  return cos::Object(std::move(entries));
}

std::vector<cos::Buffer> splice(const content::Pieces& pieces, std::span<const content::Op> ops,
                                const std::function<SpliceChoice(std::size_t)>& choose) {
  std::vector<content::Pieces::Edit> edits;
  // Operations are visited in order and their ranges refer to the joined bytes; pieces.splice then
  // gives back a buffer for each stream.
  for (std::size_t i = 0; i < ops.size(); ++i) {
    SpliceChoice choice = choose(i);
    const content::Range range = ops[i].range;
    switch (choice.action) {
      case SpliceChoice::Action::Keep: continue;
      case SpliceChoice::Action::Remove: edits.push_back({range.start, range.end, {}}); continue;
      case SpliceChoice::Action::Replace:
      case SpliceChoice::Action::InsertBefore: {
        cos::Buffer bytes;
        // Tokens may touch in the source, as in (a)Tj(b)Tj. Putting T* in place of the second show
        // would otherwise give "TjT*", a single unknown operator, so a newline goes in front
        // unless white space is there already.
        if (range.start > 0 && range.start <= pieces.bytes.size() && !white(pieces.bytes[range.start - 1]))
          bytes.push_back('\n');
        bytes.insert(bytes.end(), choice.bytes.begin(), choice.bytes.end());
        // An insertion covers an empty range at the operation's start, so the operation itself
        // stays.
        const std::size_t end = choice.action == SpliceChoice::Action::Replace ? range.end : range.start;
        edits.push_back({range.start, end, std::move(bytes)});
        continue;
      }
    }
  }
  return pieces.splice(edits);
}

EditResult<Notice> replace_line_with_limit(cos::Document& doc, std::size_t page, std::size_t line,
                                           std::string_view new_text, Faces faces) {
  const std::string text = one_line(new_text);
  auto lines = text_lines(doc, page);
  if (!lines) return std::unexpected(lines.error());
  // Page and line count from 0 here, and from 1 in the message.
  if (line >= lines->size())
    return std::unexpected(EditError::message(fmt::format("page {} has no line {}", page + 1, line + 1)));
  const TextLine selected = (*lines)[line];
  auto loaded = detail::page_text(doc, page);
  if (!loaded) return std::unexpected(loaded.error());
  PageText& p = *loaded;
  const std::vector<content::Op>& ops = p.parsed.ops;
  // The lines and the operations come from two separate reads of the page. An index outside the
  // parsed list means that they don't agree, and nothing could be replaced reliably.
  if (selected.ops.empty() || selected.ops.front() >= ops.size())
    return std::unexpected(EditError::message("the page's content changed"));
  const std::size_t first = selected.ops.front();

  // The text is given in logical order; one shown string draws it from
  // left to right, so right-to-left text is written as it is seen.
  const std::string drawn = platform::bidi::seen_text(text);
  std::optional<std::string> own;
  if (auto metrics = detail::font_metrics(doc, p.fonts, selected.font))
    own = detail::own_codes(doc, p, selected.font, *metrics, drawn);

  // The first show is replaced as a whole, so if it was a quote operator its spacing and line move
  // must be written out before the new text.
  std::vector<content::Op> added = detail::quote_moves(ops[first]);

  Notice notice;
  bool font_added = false;
  // Tf needs a size operand, so the one last set before this show is used again, and the line's
  // own size only when none is found.
  const double size = font_size_before(ops, first).value_or(selected.size);
  if (own) {
    // The font in force is already the right one, so no Tf is needed, and the notice stays empty
    // to say that no substitute was used.
    added.push_back(op("Tj", {literal(*own)}));
  } else if (!needs_type3(text)) {
    const std::string bytes = fonts::win_ansi(drawn);
    // Better to refuse the edit than to write question marks in place of the characters the user
    // typed.
    if (detail::win_ansi_loses(drawn, bytes)) {
      return std::unexpected(EditError::message(
          fmt::format("\"{}\" has characters neither {} nor Helvetica can show", text, selected.base_font)));
    }
    const std::string base(added::base_font(source_family(selected.base_font), selected.bold, selected.italic));
    const std::string name = detail::substitute_name(base);
    added.push_back(op("Tf", {cos::Object::name(name), number_operand(size)}));
    added.push_back(op("Tj", {literal(bytes)}));
    // The source font is selected again afterwards, because later shows may rely on the font set
    // before this line and their codes mean something else in the substitute.
    added.push_back(op("Tf", {cos::Object::name(selected.font), number_operand(size)}));
    p.fonts.set(name, cos::Object(fonts::standard_font_dict(base)));
    notice = base;
    font_added = true;
  } else {
    auto fallback = type3_font(doc, p.fonts, drawn, faces);
    if (!fallback) return std::unexpected(fallback.error());
    // The fallback can spread the text over several fonts, so each run selects its own before its
    // codes are shown.
    const auto runs = type3_encode(*fallback, drawn);
    if (!runs)
      return std::unexpected(EditError::message(fmt::format("\"{}\" can't be shown by the Japanese fallback", text)));
    for (const Type3Run& run : *runs) {
      added.push_back(op("Tf", {cos::Object::name(run.font), number_operand(size)}));
      added.push_back(op("Tj", {literal(run.codes)}));
    }
    added.push_back(op("Tf", {cos::Object::name(selected.font), number_operand(size)}));
    notice = fmt::format("{} Type3", fallback->family);
    font_added = true;
  }

  // A line set from its right end starts left of its first run: the new
  // text is moved there by the first show's own adjustment, which leaves
  // the line matrix that later moves of the text object build on.
  const double unit = selected.state.size * selected.state.scale;
  // TJ numbers are thousandths of the font size and positive ones move left. With a lead of 30,
  // size 12 and scale 1 the number is 30 * 1000 / 12 = 2500, which moves the text back by 30. A
  // unit near zero is excluded because it would make the number explode.
  if (selected.lead > 0 && std::isfinite(selected.lead) && std::fabs(unit) > 1e-9) {
    // Spacing, line moves or a Tf may come first in the list, so the first Tj is searched for. It
    // turns into a TJ with the adjustment ahead of its string; later runs follow on from there
    // without one of their own.
    const auto shows = std::ranges::find_if(added, [](const content::Op& o) { return o.operator_name == "Tj"; });
    if (shows != added.end()) {
      cos::Array items;
      items.push_back(number_operand(selected.lead * 1000 / unit));
      items.push_back(std::move(shows->operands.front()));
      *shows = op("TJ", {cos::Object(std::move(items))});
    }
  }

  const Rect box[] = {selected.bbox};
  // Taking shows by area and not just from the selected line also catches text drawn twice in the
  // same place, such as a shadow or fake bold, which would otherwise remain under the new text.
  const std::set<std::size_t> removed = coincident_ops(*lines, box);
  const cos::Buffer written = content::serialize_ops(added);
  const std::vector<cos::Buffer> bytes = splice(p.pieces, ops, [&](std::size_t i) {
    // The first show usually lies in the removed set too, so it must be tested first or the new
    // text would be lost.
    if (i == first) return SpliceChoice{SpliceChoice::Action::Replace, written};
    if (removed.contains(i)) return detail::removal(ops[i]);
    return SpliceChoice{};
  });
  cos::Object contents = rewritten_contents(doc, p.streams, bytes);
  // The fonts are a separate copy from the resources, so they have to be put back before storing.
  // Without a new font the page's resources are left as they were.
  if (font_added) p.resources.set("Font", cos::Object(p.fonts));
  auto stored = detail::store_page(doc, p, std::move(contents), font_added);
  if (!stored) return std::unexpected(stored.error());
  return notice;
}

EditResult<Notice> replace_line_with_limit(cos::Document& doc, std::size_t page, std::size_t line,
                                           std::string_view text) {
  // These faces matter only when the text reaches the Type 3 branch; the other two ways of showing
  // it ignore them.
  const std::vector<const fonts::QuarnFont*> faces = fonts::quarn::document_fallback_faces();
  return replace_line_with_limit(doc, page, line, text, faces);
}

EditResult<Notice> replace_line(cos::Document& doc, std::size_t page, std::size_t line, std::string_view text) {
  return replace_line_with_limit(doc, page, line, text);
}

}  // namespace tavrel::edit::text
