// The small content-stream interpreter behind text editing: it walks a
// parsed operator list keeping the graphics and text state that matter for
// text, decodes every shown string with its font's metrics and reports it as
// one run with its position, extent, size and colour. It never draws and
// never fails: operators it does not know, or whose operands do not fit, are
// passed over. Also the page-level helpers that every text function shares.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "content/budget.h"
#include "content/matrix.h"
#include "content/op.h"
#include "cos/document.h"
#include "edit/error.h"
#include "fonts/metrics.h"
#include "model/page.h"

namespace tavrel::edit::text {

using content::Matrix;
using content::Point;
using content::Rect;

// A fill colour, each component in 0..1 (CMYK converted without clamping).
struct Rgb {
  double r = 0, g = 0, b = 0;

  friend bool operator==(const Rgb&, const Rgb&) = default;
};

// A list of operators that is cheap to copy: the copies share it, and it is
// only ever replaced whole.
class OpList {
 public:
  OpList() = default;
  explicit OpList(std::vector<content::Op> ops)
      : ops_(ops.empty() ? nullptr : std::make_shared<const std::vector<content::Op>>(std::move(ops))) {}

  const content::Op* begin() const { return ops_ ? ops_->data() : nullptr; }
  const content::Op* end() const { return ops_ ? ops_->data() + ops_->size() : nullptr; }
  std::size_t size() const { return ops_ ? ops_->size() : 0; }
  bool empty() const { return size() == 0; }
  const content::Op& back() const { return ops_->back(); }
  operator std::span<const content::Op>() const { return {begin(), size()}; }  // NOLINT: a list is a span

  friend bool operator==(const OpList& a, const OpList& b) { return std::ranges::equal(a, b); }

 private:
  std::shared_ptr<const std::vector<content::Op>> ops_;
};

// The font selected with Tf: its resource name and the metrics read for it.
struct SelectedFont {
  std::string name;  // bytes, without the slash
  std::shared_ptr<const fonts::pdf::Metrics> metrics;
};

// The state that q saves and Q restores, and that a run carries.
struct Ts {
  // The fill-colour operators in effect, copied from the content.
  OpList color_ops;
  std::optional<SelectedFont> font;
  // The base name of the program's own Japanese Type 3 face (a Type 3 font
  // whose /Name is LVJapanese); absent for every other font.
  std::optional<std::string> face;
  Matrix ctm;
  double size = 0;
  double char_spacing = 0;
  double word_spacing = 0;
  double scale = 1;  // Tz ÷ 100
  double leading = 0;
  double rise = 0;
  // Tr; −1 when its operand was not an integer value.
  std::int64_t render = 0;
};

// The state handed from one interpretation to the next, so that the streams
// of one page behave as one stream.
struct Carry {
  Ts state;
  // The states saved by q. At most kMaxSaved are kept; deeper saves are only
  // counted, and the Q that ends one of them restores nothing.
  std::vector<Ts> saved;
  std::size_t unsaved = 0;
};
inline constexpr std::size_t kMaxSaved = 4096;

// A number operand of rewritten text: brought into the drawing range, whole
// values as Integers, others as Reals rounded to four decimals.
cos::Object number_operand(double v);

// The snapshot of a Ts that lines keep and rewrites re-emit.
struct TextState {
  std::vector<content::Op> color_ops;
  // The resource name as UTF-8 (invalid sequences replaced); absent when no font.
  std::optional<std::string> font;
  double size = 0;
  double char_spacing = 0;
  double word_spacing = 0;
  double scale = 1;  // a fraction
  double leading = 0;
  double rise = 0;

  static TextState of(const Ts& ts);
  // Tf (with a font), Tc, Tw, Tz, TL and Ts, then the colour operators: no
  // position, so they can follow any BT. A number is an Integer when it has
  // no fraction and is below 1e15 in magnitude, else a Real rounded to four
  // decimals.
  static std::vector<content::Op> ops(const TextState& state);

  friend bool operator==(const TextState&, const TextState&) = default;
};

// One shown string (Tj, TJ, ' or ").
struct Shown {
  Ts state;  // at the show operator
  Ts start;  // at the BT that opened the text object (or at the start)
  std::string text;
  std::string font;  // resource name bytes
  std::string base_font;
  std::optional<std::string> face;
  std::size_t op = 0;
  Matrix tm;           // before the show advances it
  Matrix line_matrix;  // likewise
  std::size_t bt_op = 0;
  Rect bbox;
  double y = 0, x0 = 0, x1 = 0;
  std::size_t text_object = 0;  // BT operators seen before it
  double size = 0;              // in page units
  bool bold = false;
  bool italic = false;
  bool decoded = true;
};

// The bound of decoding one content stream.
inline constexpr std::uint64_t kDecodeBound = std::uint64_t{1} << 30;

// A Do with a name operand met while interpreting.
struct XObjectCall {
  std::size_t op = 0;
  std::string name;
  Ts state;
};

// Font metrics read for one interpretation context, by resource name. Font
// dictionaries reached through one reference are read once for the whole
// call, whatever name they go by.
class FontCache {
 public:
  struct Entry {
    std::shared_ptr<const fonts::pdf::Metrics> metrics;
    std::optional<std::string> face;
  };
  using Shared = std::map<cos::ObjRef, Entry>;

  explicit FontCache(Shared* shared = nullptr) : shared_(shared) {}

  // The entry of a name of the /Font dictionary: the font's metrics, the
  // fallback metrics when it is missing or not a dictionary.
  const Entry& get(const cos::Document& doc, const cos::Dict& fonts, const std::string& name);

 private:
  std::unordered_map<std::string, Entry> by_name_;
  Shared* shared_;
};

// The decoded content of the Form XObjects of one page walk, by reference:
// a form drawn many times is decoded once. The forms pay their bytes from the
// page's budget when one is given, else from a budget of their own; a form
// that would go beyond it reads as empty, as a form whose content cannot be
// decoded does.
class FormBytes {
 public:
  explicit FormBytes(content::PageBudget* budget = nullptr) : budget_(budget ? budget : &own_) {}
  FormBytes(const FormBytes&) = delete;
  FormBytes& operator=(const FormBytes&) = delete;

  std::shared_ptr<const cos::Buffer> decode(cos::ObjRef ref, const cos::Stream& stream);

 private:
  std::map<cos::ObjRef, std::shared_ptr<const cos::Buffer>> held_;
  content::PageBudget own_{kDecodeBound, content::PageBudget::kOperations};
  content::PageBudget* budget_;
};

// An entered Form XObject.
struct FormCall {
  std::shared_ptr<const cos::Buffer> content;
  cos::Dict resources;
  Matrix matrix;                   // the form's matrix composed with the caller's CTM
  std::optional<cos::ObjRef> ref;  // when it was reached through a reference
};

// A gap wider than this many times the text size, beyond the letter
// spacing, parts two words: as the page text parts letters set at their
// advances, so that a tight justified line (a fifth of an em or less
// between words) still reads as words.
inline constexpr double kWordGap = 0.15;

inline constexpr std::size_t kMaxFormDepth = 12;
inline constexpr std::uint32_t kMaxFormsEntered = 4096;

// One /Contents entry as stored, with its decoded bytes (empty when it is
// not a stream or cannot be decoded).
struct ContentStream {
  cos::Object entry;
  cos::Buffer bytes;
};

// The page with its inherited attributes; page-missing for an index at or
// past the page count.
EditResult<model::Page> page_dict(const cos::Document& doc, std::size_t page);
// Each /Contents entry (the array's elements, or the one value) decoded:
// within the page's budget, which pays for them, when one is given, else
// each within kDecodeBound.
std::vector<ContentStream> content_streams(const cos::Document& doc, const cos::Dict& page,
                                           content::PageBudget* budget = nullptr);
// The /Font dictionary of a resource dictionary; empty when absent.
cos::Dict font_resources(const cos::Document& doc, const cos::Dict& resources);
// The page's /Resources (a dictionary or a stream's); empty otherwise.
cos::Dict page_resources(const cos::Document& doc, const cos::Dict& page);

// The runs of an operator list in operator order. `carry` is the state to
// start from and receives the final state; `calls`, when given, receives
// every Do whose operand is a name.
std::vector<Shown> interpret(const cos::Document& doc, std::span<const content::Op> ops, const cos::Dict& fonts,
                             FontCache& cache, Carry& carry, std::vector<XObjectCall>* calls = nullptr);

// The RGB fill colour of a colour-operator list: its last rg, g or k; black
// without one (a colour set through cs and sc or scn reads as black).
Rgb fill_color(std::span<const content::Op> color_ops);

// The /XObject entries of a resource dictionary by name, as the
// dictionary's own look-up finds them (the first of a repeated name), in
// constant time once there are many: a page that draws each of its tens of
// thousands of pictures once would otherwise search all their names for
// each. It refers to the resources, which must outlive it.
class XObjectNames {
 public:
  XObjectNames(const cos::Document& doc, const cos::Dict& resources);
  const cos::Object* get(std::string_view name) const;

 private:
  cos::SharedObject resolved_;  // holds a dictionary reached through a reference
  const cos::Dict* names_ = nullptr;
  std::unordered_map<std::string_view, const cos::Object*> index_;  // for a large dictionary
};

// The Form XObject that `/name Do` draws, or none: when the nesting or the
// count of entered forms is at its limit, the name is not a Form, or its
// reference is already being entered (a cycle). Raises `entered`.
std::optional<FormCall> form_call(const cos::Document& doc, const cos::Dict& resources, std::string_view name,
                                  const Matrix& parent_ctm, std::span<const cos::ObjRef> stack, std::uint32_t& entered,
                                  FormBytes* bytes = nullptr);
// The same with the names of the resources' /XObject looked up already.
std::optional<FormCall> form_call(const cos::Document& doc, const cos::Dict& resources, const XObjectNames& names,
                                  std::string_view name, const Matrix& parent_ctm, std::span<const cos::ObjRef> stack,
                                  std::uint32_t& entered, FormBytes* bytes = nullptr);

}  // namespace tavrel::edit::text
