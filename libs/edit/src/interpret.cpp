/*
 * Walks a list of PDF content operators, tracking graphics and text state, and records positioned
 * text runs and XObject calls without drawing anything. An Interpreter serves one operator list,
 * while the Carry it borrows keeps the state and the save stack, so consecutive lists that share a
 * Carry continue where the last one ended. Tf picks metrics through the FontCache, and show later
 * measures and decodes strings with them. Around this, free functions fetch stream bytes and
 * resources to interpret, turn recorded state back into operators, and resolve a called form into
 * the content, resources and matrix that a nested interpretation needs.
 */
#include "edit/text/interpret.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <unordered_map>

#include "fonts/glyph_ink.h"
#include "platform/number_text.h"
#include "platform/text.h"

namespace tavrel::edit::text {
namespace {

using content::Op;

// A missing operand and a non-numeric one both give nullopt, so each caller picks its own default
// or leaves the state alone.
std::optional<double> num(const Op& op, std::size_t i) {
  if (i >= op.operands.size()) return std::nullopt;
  return op.operands[i].as_f64();
}

Matrix translate(double x, double y) { return Matrix{1, 0, 0, 1, x, y}; }

// All or nothing: without six numbers the caller keeps its current matrix instead of using a
// partly filled one.
std::optional<Matrix> last_six(const Op& op) {
  const auto n = op.nums<6>();
  if (!n) return std::nullopt;
  return Matrix{(*n)[0], (*n)[1], (*n)[2], (*n)[3], (*n)[4], (*n)[5]};
}

// The dictionary of a value after one resolution: a Dictionary's, or a Stream's.
const cos::Dict* dict_in(const cos::SharedObject& resolved) { return resolved ? resolved->dict_of() : nullptr; }

// A copy of the dictionary a value resolves to (a Dictionary's or a
// Stream's); empty otherwise.
cos::Dict dict_value(const cos::Document& doc, const cos::Object* value) {
  if (!value) return {};
  // The pointer from dict_in borrows from this object, so it needs a name that lives until the
  // dictionary has been copied out.
  const cos::SharedObject resolved = doc.resolve(*value);
  const cos::Dict* d = dict_in(resolved);
  return d ? *d : cos::Dict();
}

// NaN fails both comparisons and becomes 0, so the result is in 0 to 1 for every input.
double clamp01(double v) { return v > 1 ? 1 : (v > 0 ? v : 0); }

// The text and width of each code of a font whose codes are single bytes,
// looked up once per interpretation: a page shows the same few codes many
// times.
class ByteCodes {
 public:
  struct Code {
    // Set once the slot has been looked up, whatever the outcome, so a code without text is not
    // looked up again.
    bool known = false;
    // Separate from `text` so that a code mapped to an empty string still counts as decoded.
    bool mapped = false;
    std::string text;
    double width = 0;
  };

  // Keeps only a reference, so the metrics must outlive the table.
  explicit ByteCodes(const fonts::pdf::Metrics& metrics) : metrics_(metrics) {}

  // Fills the slot on first use. The array never moves its elements, so the returned reference
  // stays good while the table exists.
  const Code& at(std::uint8_t code) {
    Code& c = codes_[code];
    if (!c.known) {
      if (auto t = metrics_.unicode.text(code)) {
        c.text = t->view();
        c.mapped = true;
      }
      c.width = metrics_.width(code);
      c.known = true;
    }
    return c;
  }

 private:
  const fonts::pdf::Metrics& metrics_;
  std::array<Code, 256> codes_;
};

// The interpreter's state over one operator list.
class Interpreter {
 public:
  // bt_state_ starts as a copy of the carried state, so text shown before any BT in this list
  // still reports a defined starting state.
  Interpreter(const cos::Document& doc, const cos::Dict& fonts, FontCache& cache, Carry& carry,
              std::vector<XObjectCall>* calls)
      : doc_(doc), fonts_(fonts), cache_(cache), carry_(carry), calls_(calls), bt_state_(carry.state) {}

  void run(std::span<const Op> ops) {
    // The position in this span becomes the index stored in runs, BT marks and XObject calls, so
    // those indexes mean something only together with the same operator list.
    for (std::size_t i = 0; i < ops.size(); ++i) step(ops[i], i);
  }

  std::vector<Shown> runs;

 private:
  // The live state sits in the Carry, not in the interpreter, which is how changes outlast a run.
  Ts& ts() { return carry_.state; }

  void step(const Op& op, std::size_t index) {
    const std::string& name = op.operator_name;
    if (name.empty()) return;
    // The first character narrows the choice before any string comparison; the empty-name check
    // above makes name[0] valid. Operators not matched here, stroke colours among them, leave the
    // state as it is.
    switch (name[0]) {
      case 'q':
        if (name == "q") save();
        return;
      case 'Q':
        if (name == "Q") restore();
        return;
      case 'c':
        if (name == "cm") {
          // The new matrix applies first and the old one after it. With a CTM that moves by (10,
          // 0), a cm scaling by 2 sends (1, 0) to (2, 0) and then to (12, 0).
          if (auto m = last_six(op)) ts().ctm = m->then(ts().ctm);
        } else if (name == "cs") {
          // Choosing a colour space discards the earlier colour operators, since the colour now
          // starts from this one.
          ts().color_ops = OpList({op});
        }
        return;
      case 'B':
        if (name == "BT") {
          // Taken before the operators inside the text object can change the state; each run
          // copies it as `start`.
          bt_state_ = ts();
          bt_op_ = index;
          ++text_objects_;
          // The two text matrices are members here and not part of Ts, so q and Q neither save nor
          // restore them.
          tm_ = tlm_ = Matrix::identity();
        }
        return;
      case 'T': text_operator(op, index); return;
      case '\'':
        if (name == "'") {
          next_line();
          if (!op.operands.empty()) show(std::span(&op.operands.back(), 1), index);
        }
        return;
      case '"':
        if (name == "\"") {
          // Both spacings are set before the string is shown and stay in force afterwards. An
          // operand that is no number leaves the old spacing, whereas Tw and Tc reset theirs to 0.
          if (auto w = num(op, 0)) ts().word_spacing = *w;
          if (auto c = num(op, 1)) ts().char_spacing = *c;
          next_line();
          if (!op.operands.empty()) show(std::span(&op.operands.back(), 1), index);
        }
        return;
      case 'r':
      case 'g':
      case 'k':
        // These operators name their colour space themselves, so one of them alone describes the
        // fill and replaces the whole list.
        if (name == "rg" || name == "g" || name == "k") ts().color_ops = OpList({op});
        return;
      case 's':
        // Keeps the leading cs operators and replaces what follows, so repeated colours do not
        // pile up: [cs, sc] followed by scn becomes [cs, scn]. After [rg] nothing leads with cs,
        // and the list becomes just the new operator.
        if (name == "sc" || name == "scn") {
          const OpList& list = ts().color_ops;
          const Op* first_other =
              std::find_if(list.begin(), list.end(), [](const Op& o) { return o.operator_name != "cs"; });
          // Copied out before the assignment below, because `list` and `first_other` both refer to
          // the list being replaced.
          std::vector<Op> kept(list.begin(), first_other);
          kept.push_back(op);
          ts().color_ops = OpList(std::move(kept));
        }
        return;
      case 'D':
        if (name == "Do" && calls_ && !op.operands.empty()) {
          // The form is not entered here. The call keeps a copy of the state at this point,
          // including the CTM, so later operators cannot alter what the caller sees.
          if (auto n = op.operands[0].as_name()) calls_->push_back(XObjectCall{index, std::string(*n), ts()});
        }
        return;
      default: return;
    }
  }

  void text_operator(const Op& op, std::size_t index) {
    const std::string& name = op.operator_name;
    if (name == "Tf") {
      if (op.operands.size() >= 2) {
        // Size and font are taken independently: a first operand that is not a name still lets the
        // size change while the previous font stays selected.
        if (auto s = op.operands[1].as_f64()) ts().size = *s;
      }
      if (!op.operands.empty()) {
        if (auto n = op.operands[0].as_name()) select_font(std::string(*n));
      }
    } else if (name == "Tc") {
      ts().char_spacing = num(op, 0).value_or(0);
    } else if (name == "Tw") {
      ts().word_spacing = num(op, 0).value_or(0);
    } else if (name == "Ts") {
      ts().rise = num(op, 0).value_or(0);
    } else if (name == "TL") {
      ts().leading = num(op, 0).value_or(0);
    } else if (name == "Tz") {
      // Stored as a factor, so an operand of 80 becomes 0.8 and a missing one becomes 1.
      ts().scale = num(op, 0).value_or(100) / 100;
    } else if (name == "Tr") {
      const auto r = op.operands.empty() ? std::nullopt : op.operands[0].as_int();
      // -1 stands for a render mode that is missing or not an integer, which keeps it apart from
      // mode 0.
      ts().render = r.value_or(-1);
    } else if (name == "Td" || name == "TD") {
      if (auto t = op.nums<2>()) {
        // The offset is measured from the start of the current line, not from where the last text
        // ended, so it builds on tlm_ and then resets tm_ to it.
        tlm_ = translate((*t)[0], (*t)[1]).then(tlm_);
        tm_ = tlm_;
        // TD also sets the leading to the negated vertical move: `0 -14 TD` gives a leading of 14,
        // and a following T* moves down another 14.
        if (name == "TD") ts().leading = -(*t)[1];
      }
    } else if (name == "Tm") {
      if (auto m = last_six(op)) tm_ = tlm_ = *m;
    } else if (name == "T*") {
      next_line();
    } else if (name == "Tj") {
      if (!op.operands.empty()) show(std::span(&op.operands.back(), 1), index);
    } else if (name == "TJ") {
      const cos::Array* items = op.operands.empty() ? nullptr : op.operands[0].as_array();
      // Without an array the span is empty, and show then records no run and moves nothing.
      show(items ? std::span<const cos::Object>(*items) : std::span<const cos::Object>(), index);
    }
  }

  void save() {
    // Past kMaxSaved, saves are only counted, which bounds the memory that deeply nested q
    // operators can take.
    if (carry_.saved.size() < kMaxSaved && carry_.unsaved == 0) {
      carry_.saved.push_back(ts());
    } else {
      ++carry_.unsaved;
    }
  }

  void restore() {
    // Counted saves are the innermost, so they must be used up first; popping here would pair this
    // Q with the wrong q. Such a Q leaves the state unchanged, and a Q with nothing saved is
    // ignored.
    if (carry_.unsaved > 0) {
      --carry_.unsaved;
    } else if (!carry_.saved.empty()) {
      ts() = std::move(carry_.saved.back());
      carry_.saved.pop_back();
    }
  }

  void next_line() {
    // Leading is positive downwards, so 12 moves the line start by -12 in y.
    tlm_ = translate(0, -ts().leading).then(tlm_);
    tm_ = tlm_;
  }

  void select_font(std::string name) {
    const FontCache::Entry& entry = cache_.get(doc_, fonts_, name);
    // The lookup above needs `name` intact, so it is moved only here. The selected font shares
    // ownership of its metrics with the cache entry.
    ts().font = SelectedFont{std::move(name), entry.metrics};
    ts().face = entry.face;
  }

  // Measures and decodes one showing operator as a single run, then moves the text matrix past it.
  // `advance` is the distance from the run's start in text space, with horizontal scaling already
  // applied. Without a selected font there are no widths, so neither a run nor a move results.
  void show(std::span<const cos::Object> elements, std::size_t index) {
    if (!ts().font) return;
    const fonts::pdf::Metrics& metrics = *ts().font->metrics;
    const double tfs = ts().size;
    const double th = ts().scale;
    const double tc = ts().char_spacing;
    const double tw = ts().word_spacing;
    double advance = 0;
    std::string text;
    bool decoded = true;
    bool any_string = false;
    bool any_element = false;
    double ink_end = 0;  // where the last glyph ends
    // Below and above the baseline: the font's descent and ascent; before
    // the start and past the end: nothing. Each further where a glyph's
    // ink reaches.
    double ink_low = metrics.descent * tfs, ink_high = metrics.ascent * tfs;
    double ink_left = 0, ink_right = 0;
    for (const cos::Object& element : elements) {
      if (auto n = element.as_f64()) {
        // Adjustments are in thousandths of the font size and count backwards: -250 at size 10 and
        // scale 1 moves 2.5 to the right.
        const double d = *n / -1000 * tfs * th;
        // A move before the first string only says where the run starts.
        if (!any_element) {
          if (std::isfinite(d)) tm_ = translate(d, 0).then(tm_);
          continue;
        }
        // A wide enough gap reads as a word break. The space is added even while `text` is empty,
        // as it is after codes that had no text, but never directly after another space.
        if (d > kWordGap * tfs && (text.empty() || text.back() != ' ')) text += ' ';
        advance += d;
        continue;
      }
      const cos::PdfString* s = element.as_string();
      if (!s) continue;
      any_element = true;
      // An empty string ends the leading moves but is not enough to record a run.
      if (!s->bytes.empty()) any_string = true;
      // Each code: its text (none clears `decoded`), then its advance.
      const auto add = [&](std::uint32_t code, std::size_t bytes, std::optional<std::string_view> code_text,
                           double width) {
        if (code_text) {
          text += *code_text;
        } else {
          decoded = false;
        }
        // Word spacing applies only to the one-byte code 32; a longer code with the value 32 gets
        // none.
        const double w = code == 32 && bytes == 1 ? tw : 0;
        // The glyph ends at its width; the spacing after it is no ink.
        ink_end = advance + width * tfs * th;
        // A glyph whose ink reaches beyond its cell widens the run.
        if (const auto g = metrics.glyph_box(code)) {
          ink_low = std::min(ink_low, (*g)[1] * tfs);
          ink_high = std::max(ink_high, (*g)[3] * tfs);
          ink_left = std::min(ink_left, advance + (*g)[0] * tfs * th);
          ink_right = std::max(ink_right, advance + (*g)[2] * tfs * th);
        }
        // Both spacings are scaled horizontally but do not depend on the font size. A space of
        // width 0.5 at size 10, with character spacing 0.2, word spacing 1 and scale 1, advances 5
        // + 0.2 + 1 = 6.2, while ink_end moves only 5.
        advance += (width * tfs + tc + w) * th;
      };
      if (ByteCodes* one_byte = byte_codes(metrics)) {
        for (const char byte : s->bytes) {
          const auto code = static_cast<std::uint8_t>(byte);
          const ByteCodes::Code& c = one_byte->at(code);
          add(code, 1, c.mapped ? std::optional<std::string_view>(c.text) : std::nullopt, c.width);
        }
        continue;
      }
      for (const fonts::pdf::Code& code : metrics.codes(s->bytes)) {
        const auto t = metrics.unicode.text(code.code);
        add(code.code, code.bytes, t ? std::optional<std::string_view>(t->view()) : std::nullopt,
            metrics.width(code.code));
      }
    }
    if (any_string)
      runs.push_back(make_run(std::move(text), decoded, advance,
                              Rect{std::min(ink_left, ink_end), ink_low, std::max(ink_right, ink_end), ink_high},
                              index));
    // Also done when no run was recorded, so later text keeps its place.
    tm_ = translate(advance, 0).then(tm_);
  }

  // `ink`: the run's box in text space before the rise.
  Shown make_run(std::string text, bool decoded, double advance, const Rect& ink, std::size_t index) {
    const Ts& state = ts();
    const fonts::pdf::Metrics& metrics = *state.font->metrics;
    // Text space goes through the text matrix first and the CTM second, so the positions below are
    // in the space the CTM leads to.
    const Matrix m = tm_.then(state.ctm);
    const double rise = state.rise;
    const double tfs = state.size;
    Shown run;
    const Point origin = m.apply({0, rise});
    run.x0 = origin.x;
    run.y = origin.y;
    run.x1 = m.apply({advance, rise}).x;
    run.bbox = m.bbox(Rect{ink.x0, ink.y0 + rise, ink.x1, ink.y1 + rise});
    // Size 1 under a text matrix scaled by 12 has (c, d) = (0, 12) and reports 12. A result that
    // is not positive falls back to the plain Tf size.
    const double size = tfs * std::hypot(m.c, m.d);
    run.size = size > 0 ? size : tfs;
    run.text = std::move(text);
    run.decoded = decoded;
    run.font = state.font->name;
    run.base_font = metrics.name;
    run.face = state.face;
    run.bold = metrics.bold;
    run.italic = metrics.italic;
    run.op = index;
    // The matrix as it was before this run's glyphs advance it, though after any leading TJ moves.
    run.tm = tm_;
    run.line_matrix = tlm_;
    run.bt_op = bt_op_;
    run.text_object = text_objects_;
    run.state = state;
    run.start = bt_state_;
    return run;
  }

  // The table of a font whose codes are single bytes; none for other fonts.
  ByteCodes* byte_codes(const fonts::pdf::Metrics& metrics) {
    if (metrics.code_space.kind != fonts::pdf::Codes::OneByte) return nullptr;
    // Consecutive strings mostly share a font, so remembering the last table skips the hash
    // lookup. The tables are held by pointer, so last_codes_ stays valid when the map grows.
    if (&metrics != last_metrics_) {
      auto& table = byte_codes_[&metrics];
      if (!table) table = std::make_unique<ByteCodes>(metrics);
      last_metrics_ = &metrics;
      last_codes_ = table.get();
    }
    return last_codes_;
  }

  const cos::Document& doc_;
  const cos::Dict& fonts_;
  FontCache& cache_;
  // Keyed by address, which relies on the metrics staying alive as long as the interpreter; a
  // reused address would find another font's table.
  std::unordered_map<const fonts::pdf::Metrics*, std::unique_ptr<ByteCodes>> byte_codes_;
  const fonts::pdf::Metrics* last_metrics_ = nullptr;
  ByteCodes* last_codes_ = nullptr;
  Carry& carry_;
  std::vector<XObjectCall>* calls_;
  Ts bt_state_;
  std::size_t bt_op_ = 0;
  std::size_t text_objects_ = 0;
  Matrix tm_;
  Matrix tlm_;
};

}  // namespace

const FontCache::Entry& FontCache::get(const cos::Document& doc, const cos::Dict& fonts, const std::string& name) {
  // A hit looks at the name alone, so one cache must serve a single font dictionary: the same name
  // in other resources can mean another font.
  if (auto it = by_name_.find(name); it != by_name_.end()) return it->second;
  Entry entry;
  const cos::Object* value = fonts.get(name);
  const auto ref = value ? value->as_ref() : std::nullopt;
  // The shared map is keyed by object reference, so a font used under several names or resource
  // dictionaries is parsed once. Fonts written in place have no reference and are held by name
  // only.
  if (ref && shared_) {
    if (auto it = shared_->find(*ref); it != shared_->end()) return by_name_.emplace(name, it->second).first->second;
  }
  const cos::SharedObject resolved = value ? doc.resolve(*value) : nullptr;
  if (const cos::Dict* font = dict_in(resolved)) {
    auto metrics = std::make_shared<fonts::pdf::Metrics>(fonts::pdf::Metrics::from_dict(doc, *font));
    // Line boxes hold the glyphs' ink, wherever the program draws it.
    metrics->ink = fonts::pdf::GlyphInk::read(doc, *font, *metrics);
    if (font->name("Subtype") == "Type3" && font->name("Name") == "LVJapanese") entry.face = metrics->name;
    entry.metrics = std::move(metrics);
  } else {
    // A missing or unresolvable font still gets metrics, so show can dereference them without a
    // check.
    entry.metrics = std::make_shared<const fonts::pdf::Metrics>(fonts::pdf::Metrics::fallback());
  }
  if (ref && shared_) shared_->emplace(*ref, entry);
  return by_name_.emplace(name, std::move(entry)).first->second;
}

std::shared_ptr<const cos::Buffer> FormBytes::decode(cos::ObjRef ref, const cos::Stream& stream) {
  if (auto it = held_.find(ref); it != held_.end()) return it->second;
  auto decoded = content::decode_within(stream, *budget_);
  // A failed decode is held as an empty buffer, so asking again for that reference neither retries
  // it nor draws on the budget a second time.
  auto bytes = std::make_shared<const cos::Buffer>(decoded ? std::move(*decoded) : cos::Buffer());
  held_.emplace(ref, bytes);
  return bytes;
}

TextState TextState::of(const Ts& ts) {
  TextState s;
  s.color_ops.assign(ts.color_ops.begin(), ts.color_ops.end());
  // The font stays unset when none was selected, and ops() then writes no Tf.
  if (ts.font) s.font = platform::utf8_lossy(ts.font->name);
  s.size = ts.size;
  s.char_spacing = ts.char_spacing;
  s.word_spacing = ts.word_spacing;
  s.scale = ts.scale;
  s.leading = ts.leading;
  s.rise = ts.rise;
  return s;
}

// Rounds to four decimals and writes whole results as integers: if drawing_value leaves them as
// they are, 0.123456 becomes 0.1235 and 12.00003 becomes 12.
cos::Object number_operand(double v) {
  const double rounded = std::round(platform::drawing_value(v) * 10000) / 10000;
  if (rounded == std::trunc(rounded)) return cos::Object(static_cast<std::int64_t>(rounded));
  return cos::Object(rounded);
}

std::vector<content::Op> TextState::ops(const TextState& state) {
  std::vector<Op> out;
  if (state.font)
    out.emplace_back("Tf", std::vector<cos::Object>{cos::Object::name(*state.font), number_operand(state.size)});
  out.emplace_back("Tc", std::vector<cos::Object>{number_operand(state.char_spacing)});
  out.emplace_back("Tw", std::vector<cos::Object>{number_operand(state.word_spacing)});
  // Undoes the division made when Tz was read: 0.8 is written as 80.
  out.emplace_back("Tz", std::vector<cos::Object>{number_operand(state.scale * 100)});
  out.emplace_back("TL", std::vector<cos::Object>{number_operand(state.leading)});
  out.emplace_back("Ts", std::vector<cos::Object>{number_operand(state.rise)});
  // Kept in their recorded order, because an sc or scn depends on the cs before it.
  out.insert(out.end(), state.color_ops.begin(), state.color_ops.end());
  return out;
}

EditResult<model::Page> page_dict(const cos::Document& doc, std::size_t page) {
  std::optional<model::Page> found = model::page_at(doc, page);
  if (!found) return std::unexpected(EditError::page_missing(page));
  return std::move(*found);
}

std::vector<ContentStream> content_streams(const cos::Document& doc, const cos::Dict& page,
                                           content::PageBudget* budget) {
  std::vector<ContentStream> out;
  const cos::Object* contents = page.get("Contents");
  if (!contents) return out;
  const cos::SharedObject resolved = doc.resolve(*contents);
  if (const cos::Array* list = resolved ? resolved->as_array() : nullptr) {
    // Each array entry keeps its place, even one that turns out not to be a stream or fails to
    // decode; its bytes just stay empty. Positions in the result therefore match those in the
    // array.
    for (const cos::Object& entry : *list) out.push_back(ContentStream{entry, {}});
  } else {
    out.push_back(ContentStream{*contents, {}});
  }
  for (ContentStream& s : out) {
    const cos::SharedObject object = doc.resolve(s.entry);
    const cos::Stream* stream = object ? object->as_stream() : nullptr;
    if (!stream) continue;
    // A budget is shared by all streams it is passed to, while without one each stream gets the
    // full kDecodeBound to itself.
    auto bytes = budget ? content::decode_within(*stream, *budget) : stream->decoded_within(kDecodeBound);
    if (bytes) s.bytes = std::move(*bytes);
  }
  return out;
}

cos::Dict font_resources(const cos::Document& doc, const cos::Dict& resources) {
  return dict_value(doc, resources.get("Font"));
}

cos::Dict page_resources(const cos::Document& doc, const cos::Dict& page) {
  return dict_value(doc, page.get("Resources"));
}

std::vector<Shown> interpret(const cos::Document& doc, std::span<const content::Op> ops, const cos::Dict& fonts,
                             FontCache& cache, Carry& carry, std::vector<XObjectCall>* calls) {
  Interpreter interpreter(doc, fonts, cache, carry, calls);
  interpreter.run(ops);
  // Only the runs are handed back; the closing state and any open saves remain in `carry` for the
  // next list.
  return std::move(interpreter.runs);
}

Rgb fill_color(std::span<const content::Op> color_ops) {
  // The last operator that sets a colour directly wins, hence the backward walk. cs, sc and scn
  // are passed over, so a list holding only those gives the default Rgb.
  for (auto it = color_ops.rbegin(); it != color_ops.rend(); ++it) {
    const Op& op = *it;
    const auto at = [&](std::size_t i) { return num(op, i).value_or(0); };
    if (op.operator_name == "rg") return Rgb{clamp01(at(0)), clamp01(at(1)), clamp01(at(2))};
    if (op.operator_name == "g") {
      const double v = clamp01(at(0));
      return Rgb{v, v, v};
    }
    if (op.operator_name == "k") {
      const double k = at(3);
      // Each ink darkens its own channel and black darkens all three: 0 1 1 0.5 gives (0.5, 0, 0).
      return Rgb{(1 - at(0)) * (1 - k), (1 - at(1)) * (1 - k), (1 - at(2)) * (1 - k)};
    }
  }
  return Rgb{};
}

XObjectNames::XObjectNames(const cos::Document& doc, const cos::Dict& resources) {
  const cos::Object* xobjects = resources.get("XObject");
  if (!xobjects) return;
  // A dictionary written in place is read there: resolving would copy it.
  names_ = xobjects->as_dict();
  if (!names_) {
    resolved_ = doc.resolve(*xobjects);
    names_ = dict_in(resolved_);
  }
  constexpr std::size_t kIndexed = 32;
  // Below 32 names no index is built and get() asks the dictionary itself.
  if (!names_ || names_->size() < kIndexed) return;
  index_.reserve(names_->size());
  // try_emplace keeps the first entry if a key occurs twice. The index stores pointers to the
  // dictionary's values, not copies.
  for (const auto& [key, value] : names_->entries()) index_.try_emplace(key, &value);
}

const cos::Object* XObjectNames::get(std::string_view name) const {
  // An empty index means none was built, not that there are no names.
  if (!index_.empty()) {
    const auto it = index_.find(name);
    return it == index_.end() ? nullptr : it->second;
  }
  return names_ ? names_->get(name) : nullptr;
}

std::optional<FormCall> form_call(const cos::Document& doc, const cos::Dict& resources, std::string_view name,
                                  const Matrix& parent_ctm, std::span<const cos::ObjRef> stack, std::uint32_t& entered,
                                  FormBytes* bytes) {
  // The same limits are tested again in the overload below; testing them here avoids building the
  // name lookup for a call that would be refused.
  if (entered >= kMaxFormsEntered || stack.size() >= kMaxFormDepth) return std::nullopt;
  return form_call(doc, resources, XObjectNames(doc, resources), name, parent_ctm, stack, entered, bytes);
}

std::optional<FormCall> form_call(const cos::Document& doc, const cos::Dict& resources, const XObjectNames& names,
                                  std::string_view name, const Matrix& parent_ctm, std::span<const cos::ObjRef> stack,
                                  std::uint32_t& entered, FormBytes* bytes) {
  if (entered >= kMaxFormsEntered || stack.size() >= kMaxFormDepth) return std::nullopt;
  const cos::Object* entry = names.get(name);
  if (!entry) return std::nullopt;
  const auto ref = entry->as_ref();
  // `stack` holds the forms currently being entered, so a form that calls itself, directly or
  // through others, stops here. An entry without a reference cannot be recognised this way and is
  // bounded by the depth and count limits.
  if (ref && std::find(stack.begin(), stack.end(), *ref) != stack.end()) return std::nullopt;
  const cos::SharedObject object = doc.resolve(*entry);
  const cos::Stream* stream = object ? object->as_stream() : nullptr;
  if (!stream || stream->dict.name("Subtype") != "Form") return std::nullopt;

  FormCall call;
  call.ref = ref;
  call.matrix = parent_ctm;
  if (const cos::Object* matrix = stream->dict.get("Matrix")) {
    const cos::SharedObject m = doc.resolve(*matrix);
    if (const cos::Array* items = m ? m->as_array() : nullptr) {
      std::vector<double> numbers;
      for (const cos::Object& item : *items) {
        const cos::SharedObject v = doc.resolve(item);
        // Items that are not numbers are left out before the count, and unless exactly six finite
        // numbers remain, the form uses the parent's matrix alone.
        if (auto n = v ? v->as_f64() : std::nullopt) numbers.push_back(*n);
      }
      if (numbers.size() == 6 &&
          std::all_of(numbers.begin(), numbers.end(), [](double v) { return std::isfinite(v); })) {
        call.matrix = Matrix{numbers[0], numbers[1], numbers[2], numbers[3], numbers[4], numbers[5]}.then(parent_ctm);
      }
    }
  }
  const cos::Object* own = stream->dict.get("Resources");
  const cos::SharedObject own_resolved = own ? doc.resolve(*own) : nullptr;
  const cos::Dict* own_dict = dict_in(own_resolved);
  // A form without its own resource dictionary uses the caller's.
  call.resources = own_dict ? *own_dict : resources;
  // Counted only once the entry has proved to be a form, so images and unknown names do not use up
  // the limit.
  ++entered;
  // Held bytes are keyed by reference, so a form without one, or a call without a holder, decodes
  // afresh. In both cases a failed decode yields empty content rather than no call.
  if (ref && bytes) {
    call.content = bytes->decode(*ref, *stream);
  } else {
    auto decoded = stream->decoded_within(kDecodeBound);
    call.content = std::make_shared<const cos::Buffer>(decoded ? std::move(*decoded) : cos::Buffer());
  }
  return call;
}

}  // namespace tavrel::edit::text
