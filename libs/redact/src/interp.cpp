/*
 * Runs page content through a PDF graphics and text interpreter and writes it back without what
 * lies under the marks, in the hidden layers or in the hidden text, or merely counts covered
 * items. The streams of a page are joined, parsed, split per stream again and stepped through by
 * one interpreter, whose state carries over from stream to stream. Forms are handled by a
 * recursive call, with the scope shared between the levels. Changed forms and images become new
 * objects under fresh names, which the caller must merge into its resources together with the
 * rewritten streams.
 */
#include "redact/interp.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <set>
#include <unordered_map>
#include <variant>

#include "model/page.h"
#include "platform/number_text.h"
#include "redact/image.h"
#include "redact/tags.h"

namespace tavrel::redact::interp {
namespace {

using content::Matrix;
using content::Op;
using fonts::pdf::Metrics;
using FontPtr = std::shared_ptr<const Metrics>;

// What q saves and Q restores.
struct Gs {
  FontPtr font;
  // Maps user space into the space of the marks, so every box is judged after going through it.
  Matrix ctm;
  double font_size = 0;
  double char_spacing = 0;
  double word_spacing = 0;
  std::int64_t render_mode = 0;
  // The Tz percentage divided by 100.
  double h_scale = 1;
  double leading = 0;
  double rise = 0;
};

// One code of a shown string while the string is judged.
struct Glyph {
  // The byte range of the code within its string, end excluded; the rebuilding copies uncovered
  // bytes by it.
  std::size_t start = 0;
  std::size_t end = 0;
  // Before horizontal scaling: width x size + Tc (+ Tw for a one-byte 32).
  double advance = 0;
  bool covered = false;
};

Matrix translate(double tx, double ty) { return Matrix{1, 0, 0, 1, tx, ty}; }

Rect rect(const content::Rect& r) { return {r.x0, r.y0, r.x1, r.y1}; }

// The bounding box of a box mapped by the matrix.
Rect mapped(const Matrix& m, const Rect& r) { return rect(m.bbox({r[0], r[1], r[2], r[3]})); }

bool overlaps_strictly(const Rect& a, const Rect& b) {
  return std::min(a[2], b[2]) > std::max(a[0], b[0]) && std::min(a[3], b[3]) > std::max(a[1], b[1]);
}

bool any_overlaps_strictly(std::span<const Rect> rects, const Rect& box) {
  return std::any_of(rects.begin(), rects.end(), [&](const Rect& r) { return overlaps_strictly(r, box); });
}

std::optional<double> number_of(const cos::Object* o) { return o ? o->as_f64() : std::nullopt; }

// The first operand as a number, else `otherwise`.
double first_number(const Op& op, double otherwise) {
  return op.operands.empty() ? otherwise : number_of(&op.operands.front()).value_or(otherwise);
}

bool is(const Op& op, std::string_view name) { return op.operator_name == name; }

// Clipping operators count as construction because they take effect with the painting operator
// that ends the path, and so are held back with it.
bool is_construction(std::string_view name) {
  return name == "m" || name == "l" || name == "c" || name == "v" || name == "y" || name == "re" || name == "h" ||
         name == "W" || name == "W*";
}

// The operator n paints nothing but ends the path, so it belongs here.
bool is_painting(std::string_view name) {
  return name == "S" || name == "s" || name == "f" || name == "F" || name == "f*" || name == "B" || name == "B*" ||
         name == "b" || name == "b*" || name == "n";
}

// Replaces the reals that are not finite by 0, so that an operator copied
// into a rewritten stream can be written at all (the parser never reads
// one, but an operand made in the program might be).
void make_finite(cos::Object& o) {
  if (o.kind() == cos::Object::Kind::Real) {
    if (!std::isfinite(std::get<double>(o.variant()))) o = cos::Object(0);
  } else if (cos::Array* array = o.as_array_mut()) {
    for (cos::Object& element : *array) make_finite(element);
  } else if (cos::Dict* dict = o.as_dict_mut()) {
    for (auto& entry : dict->entries_mut()) make_finite(entry.second);
  }
}

void make_finite(Op& op) {
  for (cos::Object& o : op.operands) make_finite(o);
  if (op.inline_image)
    for (auto& entry : op.inline_image->dict.entries_mut()) make_finite(entry.second);
}

// Drops the sections of hidden layers (with their BDC and EMC) from the
// operators; gives how many outermost sections went and whether any
// operator went or changed.
std::pair<std::uint64_t, bool> drop_hidden_layers(const cos::Document& doc, std::span<const cos::ObjRef> hidden,
                                                  const cos::Dict& resources, std::vector<Op>& ops) {
  const cos::Dict properties = res_dict(doc, resources, "Properties");
  // Looks a property-list name up in the resources and tells whether its entry is a hidden layer.
  // A value that isn't a name gives false.
  const auto names_hidden = [&](const cos::Object& value) {
    const auto name = value.as_name();
    const cos::Object* listed = name ? properties.get(*name) : nullptr;
    return listed && Scope::layer_hidden(hidden, doc, *listed);
  };
  // One entry per open section, true when the section or one around it is hidden. The last entry
  // alone therefore decides about the operators inside.
  std::vector<bool> open;
  std::uint64_t sections = 0;
  std::size_t kept = 0;
  bool changed = false;
  for (std::size_t i = 0; i < ops.size(); ++i) {
    Op& op = ops[i];
    bool keep = true;
    // A hidden layer named as the property list of another tag: its entry
    // leaves the resources with the layer, so the mark keeps only its tag.
    if ((is(op, "BDC") || is(op, "DP")) && op.operands.size() >= 2 && !op.operands[0].is_name("OC") &&
        names_hidden(op.operands[1])) {
      // A renamed BDC goes on to the next test as a BMC, so it still opens a section and its EMC
      // finds a partner.
      op.operator_name = is(op, "BDC") ? "BMC" : "MP";
      op.operands.resize(1);
      changed = true;
    }
    if (is(op, "BDC") || is(op, "BMC")) {
      bool own = false;
      if (is(op, "BDC") && op.operands.size() >= 2 && op.operands[0].is_name("OC")) {
        const cos::Object& value = op.operands[1];
        own = value.as_name() ? names_hidden(value) : Scope::layer_hidden(hidden, doc, value);
      }
      const bool enclosing = !open.empty() && open.back();
      // A hidden section nested in another hidden one adds nothing: the pair counts as 1.
      if (own && !enclosing) ++sections;
      open.push_back(own || enclosing);
      keep = !open.back();
    } else if (is(op, "EMC")) {
      // An EMC without an open section is kept as it stands.
      if (!open.empty()) {
        keep = !open.back();
        open.pop_back();
      }
    } else {
      keep = open.empty() || !open.back();
    }
    if (keep) {
      // Kept operators move down over the dropped ones, so the vector is compacted in place and in
      // order.
      if (kept != i) ops[kept] = std::move(op);
      ++kept;
    }
  }
  const bool removed = kept != ops.size();
  ops.resize(kept);
  return {sections, removed || changed};
}

// The marks sorted by their bottom edge, so that a glyph is compared only
// with the marks that can reach its height: every page glyph meets every
// mark otherwise.
class MarkIndex {
 public:
  explicit MarkIndex(std::span<const Rect> rects) : rects_(rects.begin(), rects.end()) {
    // Sorting with NaN among the keys would break the ordering that std::sort demands, so one
    // value that isn't finite turns the index off.
    const bool finite = std::all_of(rects_.begin(), rects_.end(), [](const Rect& r) {
      return std::all_of(r.begin(), r.end(), [](double v) { return std::isfinite(v); });
    });
    if (!finite) return;  // kept in order and searched whole
    std::sort(rects_.begin(), rects_.end(), [](const Rect& a, const Rect& b) { return a[1] < b[1]; });
    // The tallest mark bounds how far below a height a mark can start and still reach it.
    for (const Rect& r : rects_) tallest_ = std::max(tallest_, r[3] - r[1]);
    sorted_ = true;
  }

  // A run of the marks that holds every mark meeting the heights lo..hi.
  std::span<const Rect> between(double lo, double hi) const {
    // Unsorted marks, and heights that are reversed or NaN, give the whole list: slower, but no
    // mark is missed.
    if (!sorted_ || !(lo <= hi)) return rects_;
    const auto below = [](const Rect& r, double y) { return r[1] < y; };
    const auto first =
        std::lower_bound(rects_.begin(), rects_.end(), lo - tallest_ - 1, below);  // a unit of slack for rounding
    const auto last =
        std::upper_bound(rects_.begin(), rects_.end(), hi, [](double y, const Rect& r) { return y < r[1]; });
    if (first >= last) return {};
    return {first, last};
  }

 private:
  std::vector<Rect> rects_;
  double tallest_ = 0;
  bool sorted_ = false;
};

class Interpreter {
 public:
  // Resources, scope and outputs are held by reference and must outlive the interpreter. The font
  // and XObject dictionaries are copies, so names added later do not reach the caller's resources
  // by themselves.
  Interpreter(cos::Document& doc, Scope& scope, const cos::Dict& resources, const Matrix& initial, Output& output,
              std::vector<std::vector<Op>>& outs)
      : doc_(doc),
        scope_(scope),
        marks_(scope.rects),
        font_resources_(res_dict(doc, resources, "Font")),
        resources_(resources),
        xobjects_(res_dict(doc, resources, "XObject")),
        fallback_(std::make_shared<const Metrics>(Metrics::fallback())),
        output_(output),
        outs_(outs) {
    gs_.font = fallback_;
    gs_.ctm = initial;
  }

  // Interprets the operators of stream `index` into its output; true when
  // the stream must be rewritten.
  bool stream(std::size_t index, std::vector<Op>& ops) {
    std::vector<Op>& out = outs_[index];
    out_ = &out;
    stream_ = index;
    changed_ = false;
    out.reserve(ops.size());
    for (Op& op : ops) step(std::move(op));
    // A path whose painting starts the next stream is written here as it
    // stands; its extent and flags go on.
    for (Op& held : path_) out.push_back(std::move(held));
    // The operators are written, but the extent and clip flag stay set, so a painting operator in
    // the next stream is still judged by the whole path.
    path_.clear();
    return changed_;
  }

  // Closes the sections left open at the end of the content; gives the
  // streams whose section starts were rewritten.
  std::vector<std::size_t> finish() {
    while (!sections_.empty()) close_section();
    return std::move(rewritten_);
  }

 private:
  // An open marked-content section: where its BDC or BMC was written, and
  // whether anything inside it was removed.
  struct Section {
    std::size_t stream = 0;
    std::size_t at = 0;
    bool removed = false;
  };

  // Takes each operator in turn: path operators are held, those that show or paint something go to
  // their own handler, and the rest update the state and are copied through unchanged.
  void step(Op op) {
    const std::string_view name = op.operator_name;
    if (is_construction(name)) return construct(std::move(op));
    if (is_painting(name)) return paint(std::move(op));
    // An operator that doesn't belong to a path ends the waiting one; its operators must be
    // written first to keep their place.
    flush_path();
    if (op.inline_image) return inline_image(std::move(op));
    if (name == "q") {
      saved_.push_back(gs_);
    } else if (name == "Q") {
      // A Q without a matching q leaves the state alone.
      if (!saved_.empty()) {
        gs_ = std::move(saved_.back());
        saved_.pop_back();
      }
    } else if (name == "cm") {
      // The new matrix applies first and the current one after it, as cm prescribes.
      if (auto m = op.nums<6>()) gs_.ctm = Matrix{(*m)[0], (*m)[1], (*m)[2], (*m)[3], (*m)[4], (*m)[5]}.then(gs_.ctm);
    } else if (name == "BT") {
      tm_ = tlm_ = Matrix::identity();
    } else if (name == "Tc") {
      gs_.char_spacing = first_number(op, 0);
    } else if (name == "Tw") {
      gs_.word_spacing = first_number(op, 0);
    } else if (name == "TL") {
      gs_.leading = first_number(op, 0);
    } else if (name == "Ts") {
      gs_.rise = first_number(op, 0);
    } else if (name == "Tz") {
      gs_.h_scale = first_number(op, 100) / 100;
    } else if (name == "Tr") {
      gs_.render_mode = render_mode(op);
    } else if (name == "Tf") {
      // Size and font are read independently, so one bad operand doesn't discard the other.
      if (op.operands.size() >= 2)
        if (auto size = op.operands[1].as_f64()) gs_.font_size = *size;
      if (!op.operands.empty())
        if (auto font = op.operands[0].as_name()) gs_.font = choose_font(*font);
    } else if (name == "Td" || name == "TD") {
      if (auto t = op.nums<2>()) {
        tlm_ = translate((*t)[0], (*t)[1]).then(tlm_);
        tm_ = tlm_;
        // TD also sets the leading: a move by 0 and -12 gives a leading of 12.
        if (name == "TD") gs_.leading = -(*t)[1];
      }
    } else if (name == "T*") {
      next_line();
    } else if (name == "Tm") {
      if (auto m = op.nums<6>()) tm_ = tlm_ = Matrix{(*m)[0], (*m)[1], (*m)[2], (*m)[3], (*m)[4], (*m)[5]};
    } else if (name == "Tj" || name == "'" || name == "\"" || name == "TJ") {
      return show(std::move(op));
    } else if (name == "sh") {
      return shading(std::move(op));
    } else if (name == "Do") {
      return xobject(std::move(op));
    } else if (name == "BDC" || name == "BMC") {
      emit(std::move(op));
      // An index is stored instead of a pointer, because the output vector may reallocate as it
      // grows. It stays valid since operators are appended or changed in place, not taken out.
      sections_.push_back({stream_, out_->size() - 1});
      return;
    } else if (name == "EMC") {
      // The EMC is written before its section is closed, as closing may alter the earlier start
      // operator but not this one.
      emit(std::move(op));
      return close_section();
    }
    emit(std::move(op));
  }

  // --- Marked content ---

  // Something under a mark left the content: the sections around it must
  // stop describing it by replacement texts, which extractors print.
  void removed_here() {
    // Flags the innermost section alone, and just when marks are being redacted: counting, hidden
    // text and hidden layers leave replacement texts as they are.
    if (!sections_.empty() && !scope_.count_only && !scope_.hidden_text_area && scope_.hidden_layers.empty())
      sections_.back().removed = true;
  }

  void close_section() {
    // Reached by a stray EMC, which has no section to close.
    if (sections_.empty()) return;
    const Section s = sections_.back();
    sections_.pop_back();
    if (!s.removed) return;
    scrub(s);
    // Only the innermost section is flagged while removing; the enclosing
    // ones learn it here, so that a deep nesting costs nothing per glyph.
    if (!sections_.empty()) sections_.back().removed = true;
  }

  static bool strip(cos::Dict& dict) {
    // The loop removes repeated entries of a key too, as one left over would still carry the text.
    bool removed = false;
    for (const std::string_view key : {"ActualText", "Alt", "E"})
      while (dict.remove(key)) removed = true;
    return removed;
  }

  // The section's property list without its replacement texts: an inline
  // one rewritten, a named one replaced by a copy under a fresh name (other
  // sections and contents may share the original).
  void scrub(const Section& s) {
    // The start operator may sit in the output of an earlier stream, which is why outputs are
    // serialized after the last stream is read.
    Op& op = outs_[s.stream][s.at];
    if (op.operator_name != "BDC" || op.operands.size() < 2) return;
    cos::Object& properties = op.operands[1];
    if (cos::Dict* inline_dict = properties.as_dict_mut()) {
      // A stream may be listed more than once; the caller just sets a flag for each entry.
      if (strip(*inline_dict)) rewritten_.push_back(s.stream);
      return;
    }
    const auto name = properties.as_name();
    if (!name) return;
    const std::string fresh = scrubbed_name(*name);
    if (fresh.empty()) return;
    properties = cos::Object::name(fresh);
    rewritten_.push_back(s.stream);
  }

  // Gives the name of the copy without replacement texts, or an empty string when the entry is
  // missing, isn't a dictionary or has none of them. Later sections with the same name reuse the
  // answer, so one copy serves them all.
  std::string scrubbed_name(std::string_view name) {
    const std::string key(name);
    if (auto it = scrubbed_.find(key); it != scrubbed_.end()) return it->second;
    if (!properties_) properties_ = res_dict(doc_, resources_, "Properties");
    std::string fresh;
    const cos::Object* entry = properties_->get(name);
    const cos::SharedObject value = entry ? doc_.resolve(*entry) : nullptr;
    if (const cos::Dict* dict = value ? value->dict_of() : nullptr) {
      cos::Dict copy = *dict;
      if (strip(copy)) {
        const cos::ObjRef added{doc_.add(cos::Object(std::move(copy))), 0};
        fresh = fresh_name(scope_, *properties_);
        // Entering the name here keeps the next search for a fresh name from picking it, while the
        // output passes it on to whoever merges the resources.
        properties_->set(fresh, cos::Object(added));
        output_.properties.emplace_back(fresh, added);
      }
    }
    scrubbed_.emplace(key, fresh);
    return fresh;
  }

  void emit(Op op) { out_->push_back(std::move(op)); }
  void emit(std::string_view name, std::vector<cos::Object> operands = {}) {
    out_->emplace_back(name, std::move(operands));
  }

  // A real is cut towards zero, so 3.7 counts as mode 3. A missing operand, another type or NaN
  // gives mode 0.
  static std::int64_t render_mode(const Op& op) {
    if (op.operands.empty()) return 0;
    const cos::Object& o = op.operands.front();
    if (o.kind() == cos::Object::Kind::Integer) return std::get<std::int64_t>(o.variant());
    if (o.kind() != cos::Object::Kind::Real) return 0;
    const double v = std::trunc(std::get<double>(o.variant()));
    if (std::isnan(v)) return 0;
    // Converting a double outside the integer's range is undefined in C++, so values near 2^63,
    // about 9.223e18, are clamped before the cast.
    if (v >= 9.2e18) return std::numeric_limits<std::int64_t>::max();
    if (v <= -9.2e18) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(v);
  }

  // Looks the font up by resource name and keeps it in the scope. A name that is missing or leads
  // to no dictionary is remembered with the fallback metrics.
  FontPtr choose_font(std::string_view name) {
    const std::string key(name);
    if (auto it = scope_.fonts.find(key); it != scope_.fonts.end()) return it->second;
    FontPtr font = fallback_;
    if (const cos::Object* entry = font_resources_.get(name)) {
      const cos::SharedObject value = doc_.resolve(*entry);
      if (const cos::Dict* dict = value ? value->dict_of() : nullptr)
        font = std::make_shared<const Metrics>(Metrics::from_dict(doc_, *dict));
    }
    scope_.fonts.emplace(key, font);
    return font;
  }

  void next_line() {
    // The leading is measured downwards, so a positive one lowers the line. The line matrix moves
    // first and the text matrix restarts from it.
    tlm_ = translate(0, -gs_.leading).then(tlm_);
    tm_ = tlm_;
  }

  // --- Text ---

  // Whether a glyph with this box and origin (in the marks' space) goes.
  bool judge(const Rect& box, const content::Point& origin) const {
    const double bw = box[2] - box[0];
    const double bh = box[3] - box[1];
    // Removing hidden text turns the question round: a glyph goes when it is invisible or lies
    // outside the given area, and the marks aren't consulted.
    if (scope_.hidden_text_area) {
      // Mode 3 draws nothing and mode 7 only adds to the clipping path, so neither puts visible
      // glyphs on the page.
      if (gs_.render_mode == 3 || gs_.render_mode == 7) return true;
      // A glyph with practically no extent can't be placed in or out of the area, so it stays.
      if (bw < 0.01 && bh < 0.01) return false;
      return !overlaps_strictly(box, *scope_.hidden_text_area);
    }
    // Such a thin box could never pass the overlap test below. The glyph's origin decides instead,
    // with the mark's edges included.
    if (bw < 0.01 || bh < 0.01) {
      const std::span<const Rect> near = marks_.between(origin.y, origin.y);
      return std::any_of(near.begin(), near.end(), [&](const Rect& r) {
        return origin.x >= r[0] && origin.x <= r[2] && origin.y >= r[1] && origin.y <= r[3];
      });
    }
    // A glyph that barely touches a mark is kept. One 3 wide and 10 high must be overlapped by
    // more than 0.6 across and more than 1 in height, the cap replacing 20% of 10.
    const double need_x = std::min(0.2 * bw, 1.0);
    const double need_y = std::min(0.2 * bh, 1.0);
    const std::span<const Rect> near = marks_.between(box[1], box[3]);
    return std::any_of(near.begin(), near.end(), [&](const Rect& r) {
      return std::min(r[2], box[2]) - std::max(r[0], box[0]) > need_x &&
             std::min(r[3], box[3]) - std::max(r[1], box[1]) > need_y;
    });
  }

  // Moves the text by a number of a TJ array.
  void move_by(double n) {
    // Numbers in a TJ array are thousandths of the font size, counted backwards: 120 at size 10
    // moves the text by -1.2. Vertical fonts move along y, without horizontal scaling.
    const double t = -n / 1000 * gs_.font_size;
    tm_ = (gs_.font->vertical ? translate(0, t) : translate(t * gs_.h_scale, 0)).then(tm_);
  }

  // Judges the codes of a shown string, moving the text past each.
  std::vector<Glyph> glyphs(const cos::PdfString& s, std::size_t& covered) {
    const Metrics& font = *gs_.font;
    // Without marks or a text area no glyph can be covered, so the boxes are not computed. The
    // text position is advanced all the same.
    const bool judging = scope_.hidden_text_area || !scope_.rects.empty();
    // Scales a glyph of unit size to the font size, with the horizontal scaling on x alone, and
    // lifts it by the rise.
    const Matrix size{gs_.font_size * gs_.h_scale, 0, 0, gs_.font_size, 0, gs_.rise};
    std::vector<Glyph> out;
    std::size_t at = 0;
    for (const fonts::pdf::Code& code : font.codes(s.bytes)) {
      const double w = font.width(code.code);
      // Word spacing applies to the single-byte code 32, not to a longer code with that value.
      const bool space = code.bytes == 1 && code.code == 32;
      Glyph g{at, at + code.bytes, 0, false};
      at += code.bytes;
      content::Rect glyph_box{0, font.descent, w, font.ascent};
      double displacement = w;
      if (font.vertical) {
        // The glyph hangs below its vertical origin, the current point, by
        // its vertical advance, beside it as its position vector places it:
        // where the text layer puts it.
        const fonts::pdf::VerticalMetrics v = font.vertical_metrics(code.code);
        const std::array<double, 4> cell = fonts::pdf::vertical_cell(w, v);
        glyph_box = {cell[0], cell[1], cell[2], cell[3]};
        displacement = v.w1;
      }
      if (judging) {
        const Matrix trm = size.then(tm_).then(gs_.ctm);
        g.covered = judge(rect(trm.bbox(glyph_box)), trm.apply({0, 0}));
      }
      // A width of 0.5 at size 12 with a character spacing of 1 advances by 7, and a space with a
      // word spacing of 2 by 9.
      g.advance = displacement * gs_.font_size + gs_.char_spacing + (space ? gs_.word_spacing : 0);
      // The text matrix has to move after the judging, because the glyph's box is built from the
      // position before its own advance.
      tm_ = (font.vertical ? translate(0, g.advance) : translate(g.advance * gs_.h_scale, 0)).then(tm_);
      covered += g.covered;
      out.push_back(g);
    }
    return out;
  }

  void show(Op op) {
    const std::string_view name = op.operator_name;
    // Both quote operators start a new line before showing. The double quote also sets word and
    // character spacing first, and these stay in force for the text after it.
    if (name == "'") next_line();
    if (name == "\"") {
      if (!op.operands.empty())
        if (auto tw = op.operands[0].as_f64()) gs_.word_spacing = *tw;
      if (op.operands.size() >= 2)
        if (auto tc = op.operands[1].as_f64()) gs_.char_spacing = *tc;
      next_line();
    }
    // The elements shown: a TJ array, or the string the other three show.
    std::span<const cos::Object> elements;
    if (name == "TJ") {
      if (!op.operands.empty())
        if (const cos::Array* array = op.operands.front().as_array()) elements = *array;
    } else if (!op.operands.empty() && op.operands.back().as_string()) {
      elements = std::span<const cos::Object>(&op.operands.back(), 1);
    }
    std::size_t covered = 0;
    // One list per element, left empty for numbers, so both can be walked with the same index
    // later.
    std::vector<std::vector<Glyph>> judged(elements.size());
    for (std::size_t i = 0; i < elements.size(); ++i) {
      if (auto n = elements[i].as_f64()) {
        move_by(*n);
      } else if (const cos::PdfString* s = elements[i].as_string()) {
        judged[i] = glyphs(*s, covered);
      }
    }
    // The common case: the operator is written unchanged, though the text state has already moved
    // past it.
    if (covered == 0) return emit(std::move(op));
    if (scope_.count_only) {
      output_.found += covered;
      return emit(std::move(op));
    }
    scope_.tally.glyphs_removed += covered;
    changed_ = true;
    removed_here();
    // The elements are a view into the operator's operands, so the operator must not be moved
    // before the array is rebuilt.
    cos::Array kept = rebuilt(elements, judged);
    if (name == "'") emit("T*");
    if (name == "\"") {
      // TJ does neither the line move nor the spacing changes of the quote operators. They are
      // written out separately, or this text and the text after it would shift.
      emit("Tw", {number(gs_.word_spacing)});
      emit("Tc", {number(gs_.char_spacing)});
      emit("T*");
    }
    emit("TJ", {cos::Object(std::move(kept))});
  }

  // The TJ array that shows the uncovered glyphs where they were: each
  // covered glyph becomes an adjustment of its advance.
  cos::Array rebuilt(std::span<const cos::Object> elements, const std::vector<std::vector<Glyph>>& judged) const {
    cos::Array out;
    // Adjacent adjustments are summed into one number, so ten covered glyphs in a row leave one
    // entry and not ten that tell how many there were.
    const auto add = [&out](double n) {
      if (!out.empty())
        if (auto last = out.back().as_f64()) {
          out.back() = number(*last + n);
          return;
        }
      out.push_back(number(n));
    };
    for (std::size_t i = 0; i < elements.size(); ++i) {
      if (auto n = elements[i].as_f64()) {
        if (*n != 0) add(*n);
        continue;
      }
      const cos::PdfString* s = elements[i].as_string();
      if (!s) continue;
      std::string run;
      for (const Glyph& g : judged[i]) {
        if (!g.covered) {
          run.append(s->bytes, g.start, g.end - g.start);
          continue;
        }
        // The uncovered bytes so far are written before the adjustment, which has to stand where
        // the covered glyph stood. The exchange leaves the run empty for what follows.
        if (!run.empty()) out.push_back(cos::Object::string(std::exchange(run, {})));
        // At size 0 an adjustment moves nothing, and the division would fail.
        if (gs_.font_size != 0) {
          // Inverts the formula of a TJ number: an advance of 7 at size 12 gives about -583.33,
          // and 583.33 / 1000 * 12 is 7 again. Horizontal scaling is absent because it applies to
          // both sides.
          const double a = -g.advance * 1000 / gs_.font_size;
          if (a != 0) add(a);
        }
      }
      if (!run.empty()) out.push_back(cos::Object::string(run));
    }
    return out;
  }

  // --- Paths ---

  void add_point(double x, double y) {
    // Points are mapped as they are added, since the marks are given in the target space.
    const content::Point p = gs_.ctm.apply({x, y});
    if (!has_points_) {
      extent_ = {p.x, p.y, p.x, p.y};
      has_points_ = true;
      return;
    }
    // A comparison with NaN is false: it never takes part.
    if (p.x < extent_[0]) extent_[0] = p.x;
    if (p.x > extent_[2]) extent_[2] = p.x;
    if (p.y < extent_[1]) extent_[1] = p.y;
    if (p.y > extent_[3]) extent_[3] = p.y;
  }

  void construct(Op op) {
    const std::string_view name = op.operator_name;
    if (name == "re") {
      if (auto r = op.nums<4>()) {
        const auto [x, y, w, h] = *r;
        // All four corners are needed: under a rotation or skew any of them may become the
        // outermost.
        add_point(x, y);
        add_point(x + w, y);
        add_point(x, y + h);
        add_point(x + w, y + h);
      }
    } else if (name == "W" || name == "W*") {
      clip_ = true;
    } else if (name != "h") {
      // Operands are taken in pairs as points, control points included. A Bézier curve stays
      // within the hull of its points, so the extent may be too large but not too small.
      std::optional<double> pending;
      for (const cos::Object& o : op.operands) {
        auto v = o.as_f64();
        if (!v) continue;
        if (!pending) {
          pending = v;
        } else {
          add_point(*pending, *v);
          pending.reset();
        }
      }
    }
    // The operator waits until the path is painted, when it becomes clear whether the path may be
    // written as it is.
    path_.push_back(std::move(op));
  }

  void clear_path() {
    path_.clear();
    has_points_ = false;
    clip_ = false;
  }

  void flush_path() {
    // The flags are checked too, because the operators may already have gone to the previous
    // stream's output while the extent is still pending.
    if (path_.empty() && !has_points_ && !clip_) return;
    for (Op& held : path_) emit(std::move(held));
    clear_path();
  }

  void paint(Op op) {
    // Counting doesn't look at paths, and n has nothing to remove, so both pass the path on as it
    // stands.
    const bool examined = !scope_.count_only && !is(op, "n") && has_points_ && !scope_.rects.empty();
    if (!examined || !any_overlaps_strictly(scope_.rects, extent_)) {
      flush_path();
      return emit(std::move(op));
    }
    changed_ = true;
    removed_here();
    const auto held = [this](bool with_clip) {
      // Copies the held operators, since they may be written twice: once to paint and once to set
      // the clip.
      for (const Op& o : path_)
        if (with_clip || (!is(o, "W") && !is(o, "W*"))) emit(o);
    };
    // A path wholly inside one mark is dropped. Its clip is still set, as the content that follows
    // relies on it.
    if (Scope::covered(scope_.rects, extent_)) {
      ++scope_.tally.paths_removed;
      if (clip_) {
        held(true);
        emit("n");
      }
    } else {
      ++scope_.tally.paths_clipped;
      const auto clip = clip_out(scope_.rects, gs_.ctm, extent_);
      // If no clip can be built, because the matrix can't be inverted, the painting is left out
      // and just the path's own clip survives.
      if (clip) {
        // The q and Q confine the cut-out to this one painting. The path's own W is left out
        // inside them, since Q would undo it, and is set again afterwards.
        emit("q");
        for (const Op& o : *clip) emit(o);
        held(false);
        emit(std::move(op));
        emit("Q");
      }
      if (clip_) {
        held(true);
        emit("n");
      }
    }
    clear_path();
  }

  // --- Shadings and inline images ---

  void shading(Op op) {
    // A shading fills the current clip, whose extent isn't tracked here, so it counts as reaching
    // a million units each way and each mark in that range is cut out of it.
    constexpr double kFar = 1'000'000;
    const auto clip = scope_.count_only ? std::nullopt : clip_out(scope_.rects, gs_.ctm, {-kFar, -kFar, kFar, kFar});
    if (!clip) return emit(std::move(op));
    changed_ = true;
    emit("q");
    for (const Op& o : *clip) emit(o);
    emit(std::move(op));
    emit("Q");
  }

  void inline_image(Op op) {
    // An image is painted into the unit square, so the mapped square is the space it takes.
    if (scope_.rects.empty() || !any_overlaps_strictly(scope_.rects, rect(gs_.ctm.bbox({0, 0, 1, 1}))))
      return emit(std::move(op));
    if (scope_.count_only) {
      ++output_.found;
      return emit(std::move(op));
    }
    // The removal consists of not writing the operator; the whole image goes even when a mark
    // covers just a part of it.
    ++scope_.tally.images_removed;
    changed_ = true;
    removed_here();
  }

  // --- XObjects ---

  // Drops the Do of an XObject that can no longer be painted.
  void drop(std::uint64_t& counter, std::optional<cos::ObjRef> ref) {
    // No Do is written, and the object is reported as redacted so that the page's structure can be
    // pruned of it.
    ++counter;
    changed_ = true;
    removed_here();
    if (ref) output_.redacted.push_back(*ref);
  }

  // Paints `stream` (added as a new object) under a fresh name instead.
  void replace(Op op, cos::Stream stream) {
    // The original object stays untouched, because other pages or forms may paint it too; just
    // this Do is pointed at the new one.
    const cos::ObjRef added{doc_.add(cos::Object(std::move(stream))), 0};
    std::string name = fresh_name(scope_, xobjects_);
    // Registered at once, so that the next fresh name differs from this one.
    xobjects_.set(name, cos::Object(added));
    output_.xobjects.emplace_back(name, added);
    op.operands = {cos::Object::name(name)};
    changed_ = true;
    removed_here();
    emit(std::move(op));
  }

  void xobject(Op op) {
    if (op.operands.empty() || !op.operands.front().as_name()) return emit(std::move(op));
    const std::string_view name = *op.operands.front().as_name();
    const cos::Object* entry = xobjects_.get(name);
    // A name that isn't in the content's own resources is sought in those of the enclosing
    // contents, the nearest first.
    for (auto it = scope_.outer_xobjects.rbegin(); !entry && it != scope_.outer_xobjects.rend(); ++it)
      entry = (*it)->get(name);
    if (!entry) return emit(std::move(op));
    // The name belongs to an outer content although this one uses it. It is noted so that the
    // outer content doesn't retire it as unused.
    if (!xobjects_.get(name)) scope_.outer_names.emplace(name);
    // Keeps the referenced object alive while the stream pointer and its dictionary are in use
    // below.
    cos::SharedObject held;
    const cos::Stream* stream = entry->as_stream();
    const std::optional<cos::ObjRef> ref = entry->as_ref();
    if (ref) {
      held = doc_.get(*ref);
      stream = held ? held->as_stream() : nullptr;
    }
    if (!stream) return emit(std::move(op));
    const cos::Dict& dict = stream->dict;
    // An XObject can belong to a layer by its own entry, without any marked content around its Do,
    // so it is checked here as well.
    if (const cos::Object* oc = dict.get("OC"); oc && Scope::layer_hidden(scope_.hidden_layers, doc_, *oc)) {
      if (scope_.count_only) return emit(std::move(op));
      return drop(scope_.layers_removed, ref);
    }
    const cos::Object* subtype = dict.get("Subtype");
    if (subtype && subtype->is_name("Form")) return form(std::move(op), *stream, ref);
    if (subtype && subtype->is_name("Image")) return image(std::move(op), *stream, ref);
    emit(std::move(op));
  }

  std::optional<Matrix> read_matrix(const cos::Object* value) const {
    if (!value) return std::nullopt;
    const cos::SharedObject array = doc_.resolve(*value);
    const cos::Array* elements = array ? array->as_array() : nullptr;
    if (!elements) return std::nullopt;
    return Matrix::from_operands(*elements);
  }

  std::optional<Rect> read_box(const cos::Object* value) const {
    if (!value) return std::nullopt;
    const cos::SharedObject array = doc_.resolve(*value);
    const cos::Array* elements = array ? array->as_array() : nullptr;
    if (!elements) return std::nullopt;
    std::vector<double> numbers;
    for (const cos::Object& e : *elements)
      if (auto n = e.as_f64()) numbers.push_back(*n);
    // Entries that aren't numbers are skipped, and exactly four must be left. The corners may come
    // in any order: 100 0 0 50 reads as 0 0 100 50.
    if (numbers.size() != 4) return std::nullopt;
    return Rect{std::min(numbers[0], numbers[2]), std::min(numbers[1], numbers[3]), std::max(numbers[0], numbers[2]),
                std::max(numbers[1], numbers[3])};
  }

  // Whether the form's content shows no text and paints no XObject, so that
  // nothing of it can be read outside its box (read once per form).
  bool inert(cos::ObjRef ref, const cos::Stream& form) {
    // Packs object number and generation into one key: object 12, generation 0 gives 786432.
    const std::uint64_t key = std::uint64_t{ref.num} << 16 | ref.gen;
    if (auto it = scope_.inert_forms.find(key); it != scope_.inert_forms.end()) return it->second;
    // A form that cannot be decoded shows nothing anywhere.
    bool quiet = true;
    // The content is parsed but not interpreted, and a nested Do is enough to call the form not
    // inert.
    if (auto bytes = form.decoded_within(image::kDecodeBound)) {
      const std::vector<Op> ops = content::parse(*bytes).ops;
      quiet = std::none_of(ops.begin(), ops.end(), [](const Op& o) {
        return is(o, "Tj") || is(o, "TJ") || is(o, "'") || is(o, "\"") || is(o, "Do");
      });
    }
    scope_.inert_forms.emplace(key, quiet);
    return quiet;
  }

  void form(Op op, const cos::Stream& form, std::optional<cos::ObjRef> ref) {
    // The form's own matrix applies before the matrix in force at the Do. A missing or unreadable
    // one counts as identity.
    const Matrix m = read_matrix(form.dict.get("Matrix")).value_or(Matrix::identity()).then(gs_.ctm);
    const std::optional<Rect> bbox = read_box(form.dict.get("BBox"));
    // Hidden text may lie outside every box and hidden layers anywhere within, so the shortcuts by
    // bounding box hold for marks alone.
    const bool redacting = !scope_.hidden_text_area && scope_.hidden_layers.empty();
    if (!ref) {
      // A form written into the resources directly cannot be copied under
      // a name of its own: it goes when it may reach a mark.
      const bool reaches = !scope_.rects.empty() && (!bbox || any_overlaps_strictly(scope_.rects, mapped(m, *bbox)));
      if (!reaches || scope_.count_only || !redacting) return emit(std::move(op));
      return drop(scope_.tally.forms_removed, std::nullopt);
    }
    if (bbox && redacting) {
      if (scope_.rects.empty()) return emit(std::move(op));
      // Missing the marks isn't enough to leave the form alone, as its text may lie outside its
      // box and still be extracted.
      if (!any_overlaps_strictly(scope_.rects, mapped(m, *bbox)) && inert(*ref, form)) return emit(std::move(op));
    }
    constexpr std::uint64_t kMaxDepth = 11;
    // Stops forms that paint themselves and bounds the work: a form met at depth 12, or past the
    // budget, isn't entered. While removing it is dropped, since its content was not examined;
    // while counting it stays.
    if (scope_.depth > kMaxDepth || scope_.forms_interpreted >= scope_.form_budget) {
      if (scope_.count_only) return emit(std::move(op));
      return drop(scope_.tally.forms_removed, ref);
    }
    auto bytes = form.decoded_within(image::kDecodeBound);
    // Content that can't be decoded can't be searched for covered items, so while removing the
    // form goes as a whole.
    if (!bytes) {
      if (scope_.count_only) return emit(std::move(op));
      return drop(scope_.tally.forms_removed, ref);
    }
    std::optional<cos::Dict> own;
    if (const cos::Object* value = form.dict.get("Resources")) {
      const cos::SharedObject resolved = doc_.resolve(*value);
      if (const cos::Dict* d = resolved ? resolved->dict_of() : nullptr) own = *d;
    }
    // The form's own property lists that name hidden layers go with them,
    // whether or not its content changes.
    std::optional<cos::Dict> unlayered;
    if (own && !scope_.count_only) {
      // The trial copy tells whether a hidden layer is listed. The original resources stay
      // complete, because the content still needs those names to recognise its hidden sections.
      unlayered = *own;
      if (!drop_layer_properties(doc_, *unlayered, scope_.hidden_layers)) unlayered.reset();
    }
    // A form without resources of its own uses those of the content that paints it.
    cos::Dict resources = own ? std::move(*own) : resources_;
    ++scope_.forms_interpreted;
    // Fonts are cached by name, and the same name may mean another font inside the form. The cache
    // is set aside for the call and put back afterwards.
    auto fonts = std::exchange(scope_.fonts, {});
    ++scope_.depth;
    // Lends the form this content's XObject names for its lookups. The push, the depth and their
    // undoing must stay paired around the call.
    scope_.outer_xobjects.push_back(&xobjects_);
    Output child = process(doc_, scope_, std::span<const cos::Buffer>(&*bytes, 1), resources, m);
    scope_.outer_xobjects.pop_back();
    --scope_.depth;
    scope_.fonts = std::move(fonts);
    output_.found += child.found;
    output_.redacted.insert(output_.redacted.end(), child.redacted.begin(), child.redacted.end());
    if (scope_.count_only) return emit(std::move(op));
    const bool rewritten = !child.streams.empty() && child.streams.front();
    // Nothing in the form changed, so the original Do can go on painting it.
    if (!rewritten && child.xobjects.empty() && !unlayered) return emit(std::move(op));

    cos::Dict dict = form.dict;
    dict.remove("Length");
    if (!child.xobjects.empty() || !child.properties.empty() || !child.retired_xobjects.empty() ||
        !child.retired_properties.empty() || unlayered) {
      cos::Dict named = with_names(doc_, resources, child);
      // The names were merged into the original resources, where the hidden layers are still
      // listed, so they have to be dropped again here.
      if (unlayered) drop_layer_properties(doc_, named, scope_.hidden_layers);
      dict.set("Resources", cos::Object(std::move(named)));
    }
    // Unchanged content is carried over in its encoded form, with the filters still in the
    // dictionary; rewritten content is compressed anew.
    cos::Stream copy = rewritten ? cos::Stream::flate(std::move(dict), *child.streams.front())
                                 : cos::Stream{std::move(dict), form.data};
    ++scope_.tally.forms_copied;
    // The old form is reported too, as the page no longer paints it.
    output_.redacted.push_back(*ref);
    replace(std::move(op), std::move(copy));
  }

  void image(Op op, const cos::Stream& image, std::optional<cos::ObjRef> ref) {
    const Rect box = rect(gs_.ctm.bbox({0, 0, 1, 1}));
    if (scope_.rects.empty() || !any_overlaps_strictly(scope_.rects, box) || scope_.count_only)
      return emit(std::move(op));
    // An image without a reference, or one wholly inside a mark, isn't worth or capable of partial
    // clearing and is dropped.
    if (!ref || Scope::covered(scope_.rects, box)) return drop(scope_.tally.images_removed, ref);
    image::Outcome cleared = image::clear_with_masks(doc_, image, gs_.ctm, scope_.rects);
    // Samples that can't be cleared must not stay, so the whole image goes.
    if (!cleared) return drop(scope_.tally.images_removed, ref);
    // The box meets a mark but no pixel centre does, so the original image is kept.
    if (!*cleared) return emit(std::move(op));
    ++scope_.tally.images_cleared;
    output_.redacted.push_back(*ref);
    replace(std::move(op), std::move(**cleared));
  }

  cos::Document& doc_;
  Scope& scope_;
  MarkIndex marks_;
  cos::Dict font_resources_;
  const cos::Dict& resources_;
  // The call's XObject names, with those it made.
  cos::Dict xobjects_;
  FontPtr fallback_;
  Output& output_;

  Gs gs_;
  std::vector<Gs> saved_;
  // Kept apart from the saved state: q and Q leave the text and line matrices alone, and BT resets
  // them.
  Matrix tm_;
  Matrix tlm_;

  // The pending path: its operators, extent in the marks' space, whether it
  // has a point and whether it clips.
  std::vector<Op> path_;
  Rect extent_{};
  bool has_points_ = false;
  bool clip_ = false;

  // Every stream's output, and the stream being interpreted.
  std::vector<std::vector<Op>>& outs_;
  std::vector<Op>* out_ = nullptr;
  std::size_t stream_ = 0;
  bool changed_ = false;

  std::vector<Section> sections_;
  std::vector<std::size_t> rewritten_;
  // The content's property lists, read when first needed, with the copies
  // made; the fresh name of each original (empty: nothing to remove).
  std::optional<cos::Dict> properties_;
  std::unordered_map<std::string, std::string> scrubbed_;
};

// The XObject and property-list names a content uses.
struct UsedNames {
  std::set<std::string> xobjects, properties;
  void add(const std::vector<Op>& ops) {
    // Collected before and after the interpretation; the names that disappear between the two are
    // removed from the resources.
    for (const Op& op : ops) {
      const std::string_view n = op.operator_name;
      if (n == "Do" && !op.operands.empty()) {
        if (auto name = op.operands.front().as_name()) xobjects.emplace(*name);
      } else if ((n == "BDC" || n == "DP") && op.operands.size() >= 2) {
        if (auto name = op.operands[1].as_name()) properties.emplace(*name);
      }
    }
  }
};

}  // namespace

// One mark must contain the whole box; two marks covering it jointly don't count. The slack lets a
// box ending at 10.005 pass in a mark ending at 10.
bool Scope::covered(std::span<const Rect> rects, const Rect& box) {
  constexpr double kSlack = 0.01;
  return std::any_of(rects.begin(), rects.end(), [&](const Rect& r) {
    return box[0] >= r[0] - kSlack && box[1] >= r[1] - kSlack && box[2] <= r[2] + kSlack && box[3] <= r[3] + kSlack;
  });
}

// A layer is hidden when it is listed itself, or when it is a membership dictionary whose groups
// are all listed. With one of two groups hidden it remains.
bool Scope::layer_hidden(std::span<const cos::ObjRef> hidden, const cos::Document& doc, const cos::Object& oc) {
  if (hidden.empty()) return false;
  const auto listed = [&](cos::ObjRef r) { return std::find(hidden.begin(), hidden.end(), r) != hidden.end(); };
  if (auto ref = oc.as_ref(); ref && listed(*ref)) return true;
  const cos::SharedObject value = doc.resolve(oc);
  const cos::Dict* dict = value ? value->dict_of() : nullptr;
  if (!dict) return false;
  const cos::Object* type = dict->get("Type");
  if (!type || !doc.resolve(*type)->is_name("OCMD")) return false;
  std::vector<cos::ObjRef> members;
  if (const cos::Object* ocgs = dict->get("OCGs")) {
    const cos::SharedObject groups = doc.resolve(*ocgs);
    if (const cos::Array* array = groups ? groups->as_array() : nullptr) {
      for (const cos::Object& element : *array)
        if (auto r = element.as_ref()) members.push_back(*r);
    } else if (auto r = ocgs->as_ref()) {
      members.push_back(*r);
    }
  }
  // A membership without groups isn't hidden, although all_of alone would say so for an empty
  // list.
  return !members.empty() && std::all_of(members.begin(), members.end(), listed);
}

// Works on a resolved copy of the property lists and stores it in the resources directly, so a
// shared dictionary elsewhere keeps its entries. The result tells whether one was dropped.
bool drop_layer_properties(const cos::Document& doc, cos::Dict& resources, std::span<const cos::ObjRef> hidden) {
  if (hidden.empty() || !resources.contains("Properties")) return false;
  cos::Dict properties = res_dict(doc, resources, "Properties");
  const std::size_t listed = properties.size();
  std::erase_if(properties.entries_mut(),
                [&](const auto& entry) { return Scope::layer_hidden(hidden, doc, entry.second); });
  if (properties.size() == listed) return false;
  if (properties.empty()) {
    // Repeated keys are removed as well, or an older list would come to light.
    while (resources.remove("Properties")) {
    }
  } else {
    resources.set("Properties", cos::Object(std::move(properties)));
  }
  return true;
}

std::string fresh_name(Scope& scope, const cos::Dict& xobjects) {
  // Starts past the names already given out: after two, the first try is LVRedacted3. Names are
  // unique across the scope and the given dictionary, so contents that share resources don't
  // collide.
  std::uint64_t n = scope.fresh_names.size() + 1;
  std::string name;
  while (true) {
    name = "LVRedacted" + std::to_string(n);
    if (!xobjects.contains(name) &&
        std::find(scope.fresh_names.begin(), scope.fresh_names.end(), name) == scope.fresh_names.end())
      break;
    ++n;
  }
  scope.fresh_names.push_back(name);
  return name;
}

// The platform's formatting picks the numeric type, and the object is made from whichever
// alternative it returns.
cos::Object number(double v) {
  return std::visit([](auto n) { return cos::Object(n); }, platform::fine_content_number(v));
}

std::optional<std::vector<Op>> clip_out(std::span<const Rect> rects, const Matrix& ctm, const Rect& area) {
  // The corners are given in the marks' space but must be written in user space, which needs the
  // inverse matrix. A determinant that is zero, tiny or not finite means there is none.
  const double det = ctm.a * ctm.d - ctm.b * ctm.c;
  if (!std::isfinite(det) || std::fabs(det) < 1e-12) return std::nullopt;
  const auto corner = [&](double x, double y, std::string_view op) {
    // With a scale of 2 and no offset, x = 40 becomes 2 * 40 / 4 = 20.
    const double ix = (ctm.d * (x - ctm.e) - ctm.c * (y - ctm.f)) / det;
    const double iy = (ctm.a * (y - ctm.f) - ctm.b * (x - ctm.e)) / det;
    return Op(op, {number(ix), number(iy)});
  };
  // The outer frame is larger than the area, so its border doesn't trim what is painted there.
  const Rect outer{area[0] - 10, area[1] - 10, area[2] + 10, area[3] + 10};
  std::vector<Op> out;
  for (const Rect& r : rects) {
    if (!overlaps_strictly(r, area)) continue;
    out.push_back(corner(outer[0], outer[1], "m"));
    out.push_back(corner(outer[2], outer[1], "l"));
    out.push_back(corner(outer[2], outer[3], "l"));
    out.push_back(corner(outer[0], outer[3], "l"));
    out.emplace_back("h", std::vector<cos::Object>{});
    out.push_back(corner(r[0], r[1], "m"));
    out.push_back(corner(r[0], r[3], "l"));
    out.push_back(corner(r[2], r[3], "l"));
    out.push_back(corner(r[2], r[1], "l"));
    out.emplace_back("h", std::vector<cos::Object>{});
    // Under the even-odd rule the frame minus the inner rectangle stays visible: for a frame from
    // -10 to 110 and a mark from 40 to 60, the mark is inside both outlines and drops out. Each
    // further mark narrows the clip again, so all the holes apply together.
    out.emplace_back("W*", std::vector<cos::Object>{});
    out.emplace_back("n", std::vector<cos::Object>{});
  }
  return out;
}

cos::Dict with_names(const cos::Document& doc, const cos::Dict& resources, const Output& out) {
  cos::Dict result = resources;
  const auto add = [&](std::string_view key, const std::vector<std::pair<std::string, cos::ObjRef>>& names,
                       const std::vector<std::string>& retired) {
    if (names.empty() && retired.empty()) return;
    // Retired names go before new ones come. A sub-dictionary that doesn't change isn't stored, so
    // its entry remains as it was, reference included.
    cos::Dict sub = res_dict(doc, resources, key);
    bool changed = !names.empty();
    for (const std::string& name : retired)
      while (sub.remove(name)) changed = true;
    if (!changed) return;
    for (const auto& [name, ref] : names) sub.set(name, cos::Object(ref));
    result.set(key, cos::Object(std::move(sub)));
  };
  add("XObject", out.xobjects, out.retired_xobjects);
  add("Properties", out.properties, out.retired_properties);
  return result;
}

// Returns a copy, empty when the entry is missing or isn't a dictionary, so callers may change it
// freely.
cos::Dict res_dict(const cos::Document& doc, const cos::Dict& resources, std::string_view key) {
  const cos::Object* entry = resources.get(key);
  if (!entry) return {};
  const cos::SharedObject value = doc.resolve(*entry);
  const cos::Dict* dict = value ? value->dict_of() : nullptr;
  return dict ? *dict : cos::Dict();
}

Output process(cos::Document& doc, Scope& scope, std::span<const cos::Buffer> streams, const cos::Dict& resources,
               const Matrix& initial) {
  Output output;
  output.streams.resize(streams.size());
  if (streams.empty()) return output;

  // One buffer, each stream followed by a newline; ends[i] is where the
  // part of stream i ends.
  std::size_t total = 0;
  for (const cos::Buffer& s : streams) total += s.size() + 1;
  cos::Buffer joined;
  joined.reserve(total);
  std::vector<std::size_t> ends;
  ends.reserve(streams.size());
  for (const cos::Buffer& s : streams) {
    joined.insert(joined.end(), s.begin(), s.end());
    // The newline keeps the last token of a stream from running into the first of the next.
    joined.push_back('\n');
    ends.push_back(joined.size());
  }
  std::vector<Op> ops = content::parse(joined).ops;
  joined = {};
  UsedNames before;
  // Taken before hidden sections are dropped, so that names used just inside them count as
  // disappeared later.
  if (!scope.count_only) before.add(ops);

  std::vector<bool> changed(streams.size(), false);
  if (!scope.hidden_layers.empty()) {
    const auto [sections, removed] = drop_hidden_layers(doc, scope.hidden_layers, resources, ops);
    scope.layers_removed += sections;
    // The dropping works on the joined operators and doesn't tell which stream lost one, so all of
    // them are rewritten.
    if (removed) changed.assign(streams.size(), true);
  }

  // Each operator goes to the stream that holds its last byte; one that
  // began in an earlier stream is written whole into that one, and every
  // stream it touched is rewritten.
  const auto stream_of = [&](std::size_t pos) {
    // Finds the first end beyond the position: with ends at 6 and 11, position 5 falls in stream 0
    // and position 6 in stream 1.
    return static_cast<std::size_t>(std::upper_bound(ends.begin(), ends.end(), pos) - ends.begin());
  };
  std::vector<std::vector<Op>> per_stream(streams.size());
  for (Op& op : ops) {
    // The range excludes its end, so the last byte is one before it. The clamp keeps positions
    // past the last end in the last stream.
    const std::size_t last = std::min(stream_of(op.range.end == 0 ? 0 : op.range.end - 1), streams.size() - 1);
    const std::size_t first = std::min(stream_of(op.range.start), last);
    if (first != last && !scope.count_only)
      for (std::size_t i = first; i <= last; ++i) changed[i] = true;
    per_stream[last].push_back(std::move(op));
  }
  ops = {};

  // Written once every stream is read: a section that ends in a later
  // stream may rewrite where it began.
  std::vector<std::vector<Op>> outs(streams.size());
  Interpreter interpreter(doc, scope, resources, initial, output, outs);
  for (std::size_t i = 0; i < streams.size(); ++i) {
    if (interpreter.stream(i, per_stream[i])) changed[i] = true;
    per_stream[i] = {};
  }
  // Sections are closed after all streams, and their starts may lie in streams that had no change
  // of their own.
  for (const std::size_t i : interpreter.finish()) changed[i] = true;
  if (!scope.count_only) {
    UsedNames after;
    for (const std::vector<Op>& out : outs) after.add(out);
    const auto retire = [&](const std::set<std::string>& was, const std::set<std::string>& is,
                            std::vector<std::string>& retired) {
      // A name that is no longer used loses its resource entry, which would otherwise still lead
      // to the removed object. Names that an inner form borrowed from outside are spared.
      for (const std::string& name : was)
        if (!is.contains(name) && !scope.outer_names.contains(name)) retired.push_back(name);
    };
    retire(before.xobjects, after.xobjects, output.retired_xobjects);
    retire(before.properties, after.properties, output.retired_properties);
  }
  for (std::size_t i = 0; i < streams.size(); ++i) {
    // An unchanged stream keeps an empty slot in the output, which tells the caller to leave the
    // original alone.
    if (!changed[i]) continue;
    for (Op& op : outs[i]) make_finite(op);
    output.streams[i] = content::serialize_ops(outs[i]);
    outs[i] = {};
  }
  return output;
}

RedactResult<std::size_t> process_page(cos::Document& doc, std::size_t index, Scope& scope) {
  const std::vector<model::Page> pages = model::pages(doc);
  if (index >= pages.size()) return std::unexpected(RedactError(edit::EditError::page_missing(index)));
  const model::Page& page = pages[index];
  auto content = page_streams(doc, page.dict, index);
  if (!content) return std::unexpected(content.error());
  const cos::Dict resources = res_dict(doc, page.dict, "Resources");
  // The identity matrix means that the marks are given in the page's own user space.
  Output out = process(doc, scope, content->bytes, resources, Matrix::identity());
  const bool changed = std::any_of(out.streams.begin(), out.streams.end(), [](const auto& s) { return s.has_value(); });
  // Nothing has been written to the page so far, so counting or an unaffected page ends here and
  // leaves it as it was.
  if (scope.count_only || (!changed && out.xobjects.empty() && out.properties.empty())) return out.found;

  cos::Array streams = content->streams;
  for (std::size_t i = 0; i < out.streams.size() && i < streams.size(); ++i) {
    if (!out.streams[i]) continue;
    // The old stream's other entries stay (a mark's tag among them); its
    // length, and the tag of added content that is no longer as added, go.
    cos::Dict dict;
    const cos::SharedObject old = doc.resolve(streams[i]);
    if (const cos::Stream* stream = old ? old->as_stream() : nullptr) dict = stream->dict;
    for (const std::string_view key : {"Length", "LVAdded"})
      while (dict.remove(key)) {
      }
    // The new stream gets an object of its own, since another page may share the old one.
    // Unchanged streams keep their place in the array.
    streams[i] = cos::ObjRef{doc.add(cos::Object(cos::Stream::flate(std::move(dict), *out.streams[i]))), 0};
  }
  cos::Dict new_resources = with_names(doc, resources, out);
  auto stored = doc.update_dict(page.id.num, page.id.gen, [&](cos::Dict& d) {
    d.set("Contents", cos::Object(std::move(streams)));
    d.set("Resources", cos::Object(std::move(new_resources)));
  });
  if (!stored) return std::unexpected(RedactError(stored.error()));
  // An incremental PDF update appends to the file and would leave the old content readable in it,
  // so a full rewrite is demanded.
  doc.require_full_rewrite();
  // The structure is pruned after the page is stored, and is given the old content bytes along
  // with the objects that were removed or replaced.
  auto pruned = tags::prune_page(doc, page.id, index, content->bytes, out.redacted);
  if (!pruned) return std::unexpected(pruned.error());
  scope.tally.elements_changed += *pruned;
  return out.found;
}

}  // namespace tavrel::redact::interp
