/*
 * Lists the pictures a page draws through Do, and changes, deletes or moves them by rewriting its
 * content streams. A walk over the operations tracks the CTM, and a picture is then known by its
 * stream and the index of its operation there, so an edit lists the page afresh and parses the
 * same bytes again to find it. A single change serializes the stream anew, while a group move
 * splices into the old bytes. Where a clip serves the moved pictures alone, the matrix goes before
 * the clip path, so that the clip travels too. The page dictionary is updated last, after the
 * checks.
 */
#include "edit/images.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <map>

#include "content/budget.h"
#include "content/pieces.h"
#include "edit/text/interpret.h"
#include "edit/text/rewrite.h"
#include "group_number.h"
#include "platform/text.h"

namespace tavrel::edit::images {
namespace {

using content::Op;
using content::Rect;
using text::ContentStream;

EditError message(std::string text) { return EditError::message(std::move(text)); }

bool finite(const Matrix& m) {
  return std::isfinite(m.a) && std::isfinite(m.b) && std::isfinite(m.c) && std::isfinite(m.d) && std::isfinite(m.e) &&
         std::isfinite(m.f);
}
bool finite(const Rect& r) {
  return std::isfinite(r.x0) && std::isfinite(r.y0) && std::isfinite(r.x1) && std::isfinite(r.y1);
}
bool within(const Matrix& m, double limit) {
  return finite(m) && std::fabs(m.a) <= limit && std::fabs(m.b) <= limit && std::fabs(m.c) <= limit &&
         std::fabs(m.d) <= limit && std::fabs(m.e) <= limit && std::fabs(m.f) <= limit;
}

// The dictionary a value resolves to (a stream's counts), copied; none
// otherwise.
std::optional<cos::Dict> resolved_dict(const cos::Document& doc, const cos::Object* value) {
  if (!value) return std::nullopt;
  const cos::SharedObject resolved = doc.resolve(*value);
  const cos::Dict* dict = resolved ? resolved->dict_of() : nullptr;
  if (!dict) return std::nullopt;
  // A copy, because `dict` points into `resolved`, which is let go on return.
  return *dict;
}

// The /XObject entries of a resource dictionary; empty without them.
cos::Dict xobjects_of(const cos::Document& doc, const cos::Dict& resources) {
  return resolved_dict(doc, resources.get("XObject")).value_or(cos::Dict());
}

// /Width or /Height: a missing, fractional or negative value is 0, a larger
// one than 32 bits hold is the largest.
std::uint32_t pixels(const cos::Dict& dict, std::string_view key) {
  const std::int64_t v = dict.integer(key).value_or(0);
  if (v < 0) return 0;
  return static_cast<std::uint32_t>(std::min<std::int64_t>(v, std::numeric_limits<std::uint32_t>::max()));
}

// The name operand of a Do, when its first operand is a name.
std::optional<std::string_view> do_name(const Op& op) {
  if (op.operator_name != "Do" || op.operands.empty()) return std::nullopt;
  return op.operands.front().as_name();
}

// The graphics state both listings keep: the CTM and the saved ones. A Q
// on an empty stack changes nothing.
struct Walk {
  Matrix ctm;
  std::vector<Matrix> saved;

  // False when the operation is not one of q, Q and cm.
  bool step(const Op& op) {
    if (op.operator_name == "q") {
      saved.push_back(ctm);
    } else if (op.operator_name == "Q") {
      if (!saved.empty()) {
        ctm = saved.back();
        saved.pop_back();
      }
    } else if (op.operator_name == "cm") {
      // The new matrix goes in front of the old one: after `2 0 0 2 0 0 cm`, a `1 0 0 1 5 0 cm`
      // moves by 10 in page units. A cm without six numbers leaves the CTM alone but still counts
      // as handled.
      if (const auto m = op.nums<6>()) ctm = Matrix{(*m)[0], (*m)[1], (*m)[2], (*m)[3], (*m)[4], (*m)[5]}.then(ctm);
    } else {
      return false;
    }
    return true;
  }
};

// The operations of one content, paid from the page's budget.
content::Parsed parse_within(content::ByteSpan bytes, content::PageBudget& budget) {
  content::Parsed parsed = content::parse(bytes, budget.operations_left());
  // A parse that was cut short is charged one more than is left, so 100 left costs 101. That sets
  // it apart from content that fits exactly, and the callers refuse the page instead of returning
  // part of its pictures.
  budget.spend_operations(parsed.cut ? budget.operations_left() + 1 : parsed.ops.size());
  return parsed;
}

// The /BBox of a form: exactly four direct numbers.
std::optional<Rect> form_box(const cos::Document& doc, const cos::Dict& dict) {
  const cos::Object* box = dict.get("BBox");
  if (!box) return std::nullopt;
  const cos::SharedObject resolved = doc.resolve(*box);
  const cos::Array* items = resolved ? resolved->as_array() : nullptr;
  if (!items || items->size() != 4) return std::nullopt;
  std::array<double, 4> v{};
  for (std::size_t i = 0; i < 4; ++i) {
    const auto n = (*items)[i].as_f64();
    if (!n) return std::nullopt;
    v[i] = *n;
  }
  // The corners keep the order they were written in, so a box of 100 100 0 0 fails the x0 < x1
  // test in `picture` and its form is not listed.
  return Rect{v[0], v[1], v[2], v[3]};
}

// The picture `/name Do` draws under the CTM, when it is one page_images
// lists.
std::optional<PageImage> picture(const cos::Document& doc, const cos::Dict& xobjects, std::string_view name,
                                 const Matrix& ctm) {
  const cos::Object* entry = xobjects.get(name);
  if (!entry) return std::nullopt;
  const cos::SharedObject resolved = doc.resolve(*entry);
  const cos::Stream* stream = resolved ? resolved->as_stream() : nullptr;
  if (!stream || stream->dict.empty()) return std::nullopt;
  const auto subtype = stream->dict.name("Subtype");
  if (!subtype) return std::nullopt;

  PageImage out;
  Rect rect{0, 0, 1, 1};
  if (*subtype == "Form") {
    const auto box = form_box(doc, stream->dict);
    if (!box) return std::nullopt;
    rect = *box;
    Matrix form;
    // A form without /Matrix keeps the default matrix, but one whose /Matrix cannot be read is
    // left out, since its place on the page would be a guess.
    if (const cos::Object* m = stream->dict.get("Matrix")) {
      const cos::SharedObject value = doc.resolve(*m);
      const cos::Array* items = value ? value->as_array() : nullptr;
      const auto parsed = items ? Matrix::from_operands(*items) : std::nullopt;
      if (!parsed) return std::nullopt;
      form = *parsed;
    }
    // The form's own matrix applies before the CTM. `matrix` and `ctm` are kept apart because an
    // edit inserts its cm in front of the Do, where `ctm` is in force and the form's matrix is not
    // yet.
    out.matrix = form.then(ctm);
    out.form = true;
  } else if (*subtype == "Image") {
    out.matrix = ctm;
    out.width = pixels(stream->dict, "Width");
    out.height = pixels(stream->dict, "Height");
  } else {
    return std::nullopt;
  }
  const Rect b = out.matrix.bbox(rect);
  // The comparisons are negated so that a NaN fails them as well. What passes has finite bounds
  // with a width and height above zero.
  if (!finite(rect) || !finite(out.matrix) || !finite(b) || !(rect.x0 < rect.x1) || !(rect.y0 < rect.y1) ||
      !(b.x1 - b.x0 > 0) || !(b.y1 - b.y0 > 0))
    return std::nullopt;
  out.bounds = {b.x0, b.y0, b.x1, b.y1};
  // For showing only: the conversion is lossy, so the text may differ from the name's bytes. The
  // edits go by `stream` and `op` instead.
  out.name = platform::utf8_lossy(name);
  out.ctm = ctm;
  out.object = entry->as_ref();
  return out;
}

// What every edit starts from: the page, its content streams and its
// pictures.
struct Listed {
  model::Page page;
  std::vector<ContentStream> streams;
  std::vector<PageImage> images;
};

// `writing`: for an edit, which writes back every stream it read.
EditResult<Listed> listed(const cos::Document& doc, std::size_t page, bool writing = false) {
  auto dict = text::page_dict(doc, page);
  if (!dict) return std::unexpected(dict.error());
  if (writing && !content::decodes_fully(doc, dict->dict)) return std::unexpected(EditError::unreadable(page));
  Listed out;
  out.page = std::move(*dict);
  const cos::Dict resources = resolved_dict(doc, out.page.dict.get("Resources")).value_or(cos::Dict());
  const cos::Dict xobjects = xobjects_of(doc, resources);
  content::PageBudget budget;
  out.streams = text::content_streams(doc, out.page.dict, &budget);
  // One state for all streams, since a page's streams read as one content: a q or cm in the first
  // still holds in the second.
  Walk walk;
  for (std::size_t s = 0; s < out.streams.size() && !budget.spent(); ++s) {
    const content::Parsed parsed = parse_within(out.streams[s].bytes, budget);
    for (std::size_t i = 0; i < parsed.ops.size(); ++i) {
      const Op& op = parsed.ops[i];
      if (walk.step(op)) continue;
      const auto name = do_name(op);
      if (!name || xobjects.empty()) continue;
      if (auto found = picture(doc, xobjects, *name, walk.ctm)) {
        // `op` counts from the start of its own stream, not of the page. The edits depend on a
        // second parse of that stream giving the same indices.
        found->stream = s;
        found->op = i;
        out.images.push_back(std::move(*found));
      }
    }
  }
  // A spent budget ends the loop early, and the list is then incomplete. It is refused, because
  // picture numbers from a partial list would mislead the caller.
  if (budget.spent()) return std::unexpected(message(budget.refusal()));
  return out;
}

// reading_images: one content with its resources, forms entered.
struct Reading {
  const cos::Document& doc;
  content::PageBudget budget;
  // Points at the `budget` of this same object, so `budget` has to be declared first and a Reading
  // must not be copied or moved while in use.
  text::FormBytes bytes{&budget};
  std::vector<cos::ObjRef> stack;
  std::uint32_t entered = 0;
  std::vector<PageImage> out;

  void walk(content::ByteSpan content, const cos::Dict& resources, Walk& state, std::size_t stream) {
    if (budget.spent()) return;
    const text::XObjectNames names(doc, resources);
    const content::Parsed parsed = parse_within(content, budget);
    for (std::size_t i = 0; i < parsed.ops.size() && !budget.spent(); ++i) {
      const Op& op = parsed.ops[i];
      if (state.step(op)) continue;
      const auto name = do_name(op);
      if (!name) continue;
      if (auto call = text::form_call(doc, resources, names, *name, state.ctm, stack, entered, &bytes)) {
        // `stack` holds the forms now being walked, from the outermost in. The push and the pop
        // hang on the same condition, so it is balanced again when the next operation is read.
        if (call->ref) stack.push_back(*call->ref);
        // The form gets its own state with nothing saved, so a stray Q in its content cannot
        // restore a matrix of the caller, and its cm operations end with it.
        Walk inner{call->matrix, {}};
        if (call->content) walk(*call->content, call->resources, inner, stream);
        if (call->ref) stack.pop_back();
        continue;
      }
      const cos::Object* entry = names.get(*name);
      const auto ref = entry ? entry->as_ref() : std::nullopt;
      // Pictures without a reference of their own are skipped here, while `picture` lists them
      // with `object` unset.
      if (!ref) continue;
      const cos::SharedObject object = doc.get(*ref);
      const cos::Stream* image = object ? object->as_stream() : nullptr;
      if (!image || image->dict.name("Subtype") != "Image") continue;
      const Rect b = state.ctm.bbox(Rect{0, 0, 1, 1});
      PageImage record;
      record.name = platform::utf8_lossy(*name);
      record.bounds = {b.x0, b.y0, b.x1, b.y1};
      record.matrix = state.ctm;
      record.ctm = state.ctm;
      record.object = ref;
      record.width = pixels(image->dict, "Width");
      record.height = pixels(image->dict, "Height");
      record.stream = stream;
      // Inside a form this is the index in the form's content, while `stream` is still the page
      // stream that led there. Such a pair does not locate an operation of the page.
      record.op = i;
      out.push_back(std::move(record));
    }
  }
};

using detail::group_number;

// A number of a changed placement: the same, fractions rounded to four
// decimals.
cos::Object placement_number(double v) { return group_number(v == std::trunc(v) ? v : std::round(v * 10000) / 10000); }

// The caller picks how numbers are written: `change_image` rounds to four decimals,
// `translate_images` keeps them whole, because its offsets are in picture units and get scaled up
// by the CTM.
Op cm(const Matrix& m, cos::Object (*number)(double)) {
  return Op("cm", {number(m.a), number(m.b), number(m.c), number(m.d), number(m.e), number(m.f)});
}

// Touches just /Contents and, when given, /Resources of the page; without resources the page keeps
// the entry it has.
EditResult<void> store(cos::Document& doc, const model::Page& page, cos::Object contents,
                       std::optional<cos::Dict> resources) {
  auto stored = doc.update_dict(page.id.num, page.id.gen, [&](cos::Dict& dict) {
    dict.set("Contents", std::move(contents));
    if (resources) dict.set("Resources", cos::Object(std::move(*resources)));
  });
  if (!stored) return std::unexpected(EditError::from_cos(stored.error()));
  return {};
}

}  // namespace

EditResult<std::vector<PageImage>> page_images(const cos::Document& doc, std::size_t page) {
  auto list = listed(doc, page);
  if (!list) return std::unexpected(list.error());
  return std::move(list->images);
}

// Unlike `page_images` this enters forms and does not drop pictures without area, so the two lists
// can number the same picture differently. `change_image` and `translate_images` take positions in
// the `page_images` list.
EditResult<std::vector<PageImage>> reading_images(const cos::Document& doc, std::size_t page) {
  auto dict = text::page_dict(doc, page);
  if (!dict) return std::unexpected(dict.error());
  const cos::Dict resources = resolved_dict(doc, dict->dict.get("Resources")).value_or(cos::Dict());
  Reading reading{doc};
  const std::vector<ContentStream> streams = text::content_streams(doc, dict->dict, &reading.budget);
  Walk state;
  for (std::size_t s = 0; s < streams.size(); ++s) reading.walk(streams[s].bytes, resources, state, s);
  if (reading.budget.spent()) return std::unexpected(message(reading.budget.refusal()));
  return std::move(reading.out);
}

// Matches one strict shape around operation `n`: q, any number of cm, then re, W or W*, n, cm, the
// operation itself and Q. In `q re W n cm Do Q` the Do is 5, the q is 0 and the result is 1, the
// index of the re, with the matrix of the cm at 4. As Q follows at once, a cm put before the re
// reaches nothing but this clip and this picture.
std::optional<std::pair<std::size_t, Matrix>> exclusive_clip(std::span<const content::Op> ops, std::size_t n) {
  if (n < 5 || n + 1 >= ops.size()) return std::nullopt;
  std::size_t j = n - 5;
  while (ops[j].operator_name == "cm") {
    // Guards the decrement: `j` is unsigned, and content that starts with cm has no q to find.
    if (j == 0) return std::nullopt;
    --j;
  }
  if (ops[j].operator_name != "q") return std::nullopt;
  const auto is = [&](std::size_t i, std::string_view name) { return ops[i].operator_name == name; };
  if (!is(n - 4, "re") || !(is(n - 3, "W") || is(n - 3, "W*")) || !is(n - 2, "n") || !is(n - 1, "cm") ||
      !is(n + 1, "Q"))
    return std::nullopt;
  const auto m = ops[n - 1].nums<6>();
  if (!m) return std::nullopt;
  return std::pair{n - 4, Matrix{(*m)[0], (*m)[1], (*m)[2], (*m)[3], (*m)[4], (*m)[5]}};
}

namespace {

// The operators that count as drawing when deciding whether a clip is shared. One missing here
// would let a clip move away from something it still cuts.
bool paints(std::string_view op) {
  static constexpr std::string_view kPainting[] = {"Do", "sh", "BI", "EI", "S",  "s", "f",  "F",  "f*", "B",
                                                   "B*", "b",  "b*", "Tj", "TJ", "'", "\"", "d0", "d1"};
  return std::ranges::find(kPainting, op) != std::end(kPainting);
}

bool builds_path(std::string_view op) {
  return op == "m" || op == "l" || op == "c" || op == "v" || op == "y" || op == "h" || op == "re";
}

// A clip that applies to the operation at `n` though it was set before the
// group that operation is drawn in: where its path starts, the W, and
// whether everything drawn from it to the close of its group is a Do that
// `selected` takes.
struct OuterClip {
  std::size_t path = 0;
  std::size_t clip = 0;
  bool exclusive = false;
};

// The clips over the operation at `n` (groups closed before it passed over),
// innermost first.
template <class Selected>
std::vector<OuterClip> clips_over(std::span<const Op> ops, std::size_t n, const Selected& selected) {
  std::vector<OuterClip> out;
  for (std::size_t j = n; j-- > 0;) {
    const std::string_view name = ops[j].operator_name;
    if (name == "Q") {
      // Walks back to the q that this Q closes. From the last Q of `q q Q Q` the depth goes 1, 2,
      // 1, 0, and the scan resumes before the first q.
      std::size_t depth = 1;
      while (j > 0 && depth > 0) {
        --j;
        depth += ops[j].operator_name == "Q";
        depth -= ops[j].operator_name == "q";
      }
      if (depth > 0) break;
      continue;
    }
    if (name != "W" && name != "W*") continue;
    OuterClip clip;
    // The path starts at the first of the path operators that directly precede the W. A cm has to
    // go there, since one placed later would leave the points already set behind.
    clip.clip = clip.path = j;
    while (clip.path > 0 && builds_path(ops[clip.path - 1].operator_name)) --clip.path;
    // What is drawn under the clip until its group closes; a clip left open
    // at the stream's end reaches the streams after it, so it is shared.
    std::size_t depth = 0, k = j + 1;
    bool exclusive = true;
    for (; k < ops.size(); ++k) {
      const std::string_view op = ops[k].operator_name;
      if (op == "q") {
        ++depth;
      } else if (op == "Q") {
        // A Q at depth 0 closes the group the clip was set in, and with it the clip's reach.
        if (depth == 0) break;
        --depth;
      } else if (paints(op) && !(op == "Do" && selected(k))) {
        exclusive = false;
      }
    }
    clip.exclusive = exclusive && k < ops.size();
    out.push_back(clip);
  }
  return out;
}

// The product of the cm operations from `from` to `to` that are still in
// force at `to`.
Matrix cms_between(std::span<const Op> ops, std::size_t from, std::size_t to) {
  // Starts from the identity, and a closed group cancels itself out: `q 2 0 0 2 0 0 cm Q 1 0 0 1 5
  // 0 cm` gives just 1 0 0 1 5 0.
  Walk walk;
  for (std::size_t i = from; i < to && i < ops.size(); ++i) walk.step(ops[i]);
  return walk.ctm;
}

// The bounds of the rectangles of a clip path made of `re` alone.
std::optional<Rect> clip_rect(std::span<const Op> ops, const OuterClip& clip, const Matrix& ctm) {
  std::optional<Rect> out;
  for (std::size_t i = clip.path; i < clip.clip; ++i) {
    // A re holds a corner, a width and a height, so `10 20 30 40 re` reaches to 40, 60. Any other
    // operator in the path gives no rectangle, and the caller then takes the clip as one it cannot
    // judge.
    const auto r = ops[i].operator_name == "re" ? ops[i].nums<4>() : std::nullopt;
    if (!r) return std::nullopt;
    const Rect box = ctm.bbox({(*r)[0], (*r)[1], (*r)[0] + (*r)[2], (*r)[1] + (*r)[3]});
    if (!finite(box)) return std::nullopt;
    out = out ? Rect{std::min(out->x0, box.x0), std::min(out->y0, box.y0), std::max(out->x1, box.x1),
                     std::max(out->y1, box.y1)}
              : box;
  }
  return out;
}

bool inside(const Rect& r, const Rect& clip) {
  // Keeps rounding from putting a picture outside a clip it fills exactly: an edge at 100.005
  // passes against 100, one at 100.02 does not.
  constexpr double kSlack = 0.01;
  return r.x0 >= clip.x0 - kSlack && r.y0 >= clip.y0 - kSlack && r.x1 <= clip.x1 + kSlack && r.y1 <= clip.y1 + kSlack;
}

}  // namespace

// Gives the cm to insert before a clip path so that all after it is changed by `transform`, which
// is in page space. `image` is the product of the cm operations between the path and the picture;
// taking it back out of `ctm` leaves the CTM at the path. The transform is then carried into that
// space. If `image` is the whole CTM, the path is in page space and the result is `transform`
// itself. None when either matrix has no inverse.
std::optional<Matrix> clip_matrix(const Matrix& ctm, const Matrix& image, const Matrix& transform) {
  const auto image_inverse = image.invert();
  if (!image_inverse) return std::nullopt;
  const Matrix at_clip = image_inverse->then(ctm);
  const auto clip_inverse = at_clip.invert();
  if (!clip_inverse) return std::nullopt;
  return at_clip.then(transform).then(*clip_inverse);
}

// Turns first and flips after, both along the page's axes, with y pointing up: one quarter turn
// sends (1, 0) to (0, -1), which is clockwise. The offsets are chosen so that the centre maps to
// itself. For the rectangle 0 0 4 2 and one turn, the centre is (2, 1), e is 1 and f is 3, and the
// result spans 1 to 3 across and -1 to 3 up. Turns wrap at four.
Matrix turn_about_centre(const std::array<double, 4>& rect, std::uint32_t quarter_turns, bool flip_horizontal,
                         bool flip_vertical) {
  static constexpr std::array<std::pair<double, double>, 4> kTurns{{{1, 0}, {0, 1}, {-1, 0}, {0, -1}}};
  const auto [cos, sin] = kTurns[quarter_turns % 4];
  const double sx = flip_horizontal ? -1 : 1;
  const double sy = flip_vertical ? -1 : 1;
  const double cx = (rect[0] + rect[2]) / 2;
  const double cy = (rect[1] + rect[3]) / 2;
  Matrix m{sx * cos, -sy * sin, sx * sin, sy * cos, 0, 0};
  m.e = cx - cx * m.a - cy * m.c;
  m.f = cy - cx * m.b - cy * m.d;
  return m;
}

EditResult<void> change_image(cos::Document& doc, std::size_t page, std::size_t image, const ImageChange& change) {
  auto list = listed(doc, page, true);
  if (!list) return std::unexpected(list.error());
  if (image >= list->images.size())
    return std::unexpected(message(fmt::format("page {} has no image {}", page + 1, image + 1)));
  const PageImage& p = list->images[image];
  const std::vector<ContentStream>& streams = list->streams;
  if (p.stream >= streams.size()) return std::unexpected(message("the image stream is missing"));
  // Parsed again from the bytes `listed` read, so `p.op` still counts the same operations.
  std::vector<Op> ops = content::parse(content::ByteSpan(streams[p.stream].bytes)).ops;
  if (p.op >= ops.size()) return std::unexpected(message("the image operation is missing"));
  // A copy, because the operation is erased from `ops` before the replacement goes in.
  const Op drawn = ops[p.op];

  std::vector<Op> replacement;
  std::optional<std::pair<std::size_t, Op>> extra;
  std::optional<cos::Dict> resources;
  if (const auto* t = std::get_if<ImageChange::Transform>(&change.change)) {
    if (!finite(t->transform)) return std::unexpected(message("the image transform must be finite"));
    const auto inverse = p.ctm.invert();
    if (!inverse) return std::unexpected(message("the image has no area"));
    // A cm before the Do works in the picture's own space, so the page transform is wrapped in the
    // CTM and its inverse. With a CTM of 200 0 0 100 50 50, a move of 20 to the right becomes an
    // offset of 0.1.
    const Matrix m = p.ctm.then(t->transform).then(*inverse);
    if (!finite(m)) return std::unexpected(message("the image transform is too large"));
    if (const auto clip = exclusive_clip(ops, p.op)) {
      const auto x = clip_matrix(p.ctm, clip->second, t->transform);
      if (!x || !finite(*x)) return std::unexpected(message("the image transform is too large"));
      replacement.push_back(drawn);
      extra.emplace(clip->first, cm(*x, placement_number));
    } else {
      // The q and Q keep the new matrix from reaching what is drawn after the picture.
      replacement = {Op("q", {}), cm(m, placement_number), drawn, Op("Q", {})};
    }
  } else if (const auto* r = std::get_if<ImageChange::Replace>(&change.change)) {
    if (p.form)
      return std::unexpected(
          message("grouped Form artwork can be moved, resized, rotated, flipped or deleted; replacing it with a "
                  "bitmap is not supported"));
    // Named after the object number, so image object 12 becomes /LVImg12 and using it again sets
    // the same entry. The dictionaries changed below are copies that end up in this page, so one
    // shared with other pages stays as it was.
    const std::string name = fmt::format("LVImg{}", r->image.num);
    resources = resolved_dict(doc, list->page.dict.get("Resources")).value_or(cos::Dict());
    cos::Dict xobjects = xobjects_of(doc, *resources);
    xobjects.set(name, cos::Object(r->image));
    resources->set("XObject", cos::Object(std::move(xobjects)));
    replacement.push_back(Op("Do", {cos::Object::name(name)}));
  }
  // Delete leaves the replacement empty.

  // The stream is written again whole.
  if (!std::ranges::all_of(ops, [](const Op& o) { return detail::writable(o); }))
    return std::unexpected(message("the image's content stream holds a number out of range"));
  ops.erase(ops.begin() + static_cast<std::ptrdiff_t>(p.op));
  ops.insert(ops.begin() + static_cast<std::ptrdiff_t>(p.op), replacement.begin(), replacement.end());
  // Inserted last: the path lies before the Do, so doing this first would shift `p.op` by one.
  if (extra) ops.insert(ops.begin() + static_cast<std::ptrdiff_t>(extra->first), std::move(extra->second));

  const cos::SharedObject old = doc.resolve(streams[p.stream].entry);
  const cos::Stream* old_stream = old ? old->as_stream() : nullptr;
  cos::Dict dict = old_stream ? old_stream->dict : cos::Dict();
  dict.remove("Length");
  // Added as a new object, leaving the old stream in place for whatever else refers to it. /Length
  // is dropped above because it describes the old data; the other entries are carried over.
  const std::uint32_t num = doc.add(cos::Object(cos::Stream::flate(std::move(dict), content::serialize_ops(ops))));

  cos::Array entries;
  for (std::size_t i = 0; i < streams.size(); ++i)
    entries.push_back(i == p.stream ? cos::Object(cos::ObjRef{num, 0}) : streams[i].entry);
  // A lone stream is referred to directly, several through an array in their old order.
  cos::Object contents = entries.size() == 1 ? std::move(entries.front()) : cos::Object(std::move(entries));
  return store(doc, list->page, std::move(contents), std::move(resources));
}

// Moves the pictures by `dx`, `dy` in page units. The document is written after all pictures and
// clips have been checked, so a refusal over one picture leaves the others unmoved too. An empty
// selection succeeds without reading the page.
EditResult<void> translate_images(cos::Document& doc, std::size_t page, std::span<const std::size_t> images, double dx,
                                  double dy) {
  if (images.empty()) return {};
  auto list = listed(doc, page, true);
  if (!list) return std::unexpected(list.error());

  struct Record {
    Matrix move;
    Matrix ctm;
    Rect bounds;
  };
  using Key = std::pair<std::size_t, std::size_t>;
  // Keyed by stream and operation, so a picture selected twice moves once, and the records of one
  // stream lie next to each other in drawing order. A record leaves the map when something is set
  // to move it.
  std::map<Key, Record> records;
  for (const std::size_t index : images) {
    if (index >= list->images.size()) return std::unexpected(message("a selected image no longer exists"));
    const PageImage& p = list->images[index];
    const Matrix& c = p.ctm;
    const double det = c.a * c.d - c.b * c.c;
    if (!std::isfinite(det) || std::fabs(det) < 1e-12) return std::unexpected(message("a selected image has no area"));
    // Solves for the offset which the CTM turns into (dx, dy). With a CTM of 200 0 0 100 and a
    // move of 20, -10, `det` is 20000 and the offset is 0.1, -0.1. A tiny `det` was refused above,
    // as it would blow the quotient up.
    const double tx = (dx * c.d - dy * c.c) / det;
    const double ty = (dy * c.a - dx * c.b) / det;
    if (!std::isfinite(tx) || !std::isfinite(ty) || std::fabs(tx) > 1e12 || std::fabs(ty) > 1e12)
      return std::unexpected(message("the image move is too large"));
    records[{p.stream, p.op}] =
        Record{Matrix{1, 0, 0, 1, tx, ty}, c, Rect{p.bounds[0], p.bounds[1], p.bounds[2], p.bounds[3]}};
  }

  const std::vector<ContentStream>& streams = list->streams;
  std::vector<cos::Buffer> bytes;
  bytes.reserve(streams.size());
  // Kept across streams, since a BT in one can be closed by an ET in the next. The q and cm a move
  // writes are not allowed between the two.
  bool in_text = false;
  for (std::size_t s = 0; s < streams.size(); ++s) {
    // Joined one stream at a time, so that operation indices match the ones `listed` recorded per
    // stream.
    const std::array<cos::Buffer, 1> one{streams[s].bytes};
    const content::Pieces pieces = content::Pieces::join(one);
    const std::vector<Op> ops = pieces.parse().ops;
    for (std::size_t i = 0; i < ops.size(); ++i) {
      if (ops[i].operator_name == "BT") {
        in_text = true;
      } else if (ops[i].operator_name == "ET") {
        in_text = false;
      } else if (in_text && records.contains({s, i})) {
        return std::unexpected(message("an image inside a text object cannot be moved in a group"));
      }
    }
    std::map<std::size_t, Matrix> clips;
    // A clip that only the selected pictures draw under moves with them: a
    // cm before its path moves everything after it in its group. One that
    // other objects share stays, and no picture may leave it.
    const auto selected = [&](std::size_t k) { return records.contains({s, k}); };
    const auto page_box = list->page.crop(doc);
    const Rect crop{page_box.x0, page_box.y0, page_box.x1, page_box.y1};
    for (auto it = records.lower_bound({s, 0}); it != records.end() && it->first.first == s;) {
      const std::size_t n = it->first.second;
      const std::vector<OuterClip> over = clips_over(ops, n, selected);
      // The clips run from the innermost out, so those before this position can move along and
      // those from it on stay put. With no shared clip it equals the size of `over`.
      const auto first_shared =
          std::ranges::find_if(over, [](const OuterClip& c) { return !c.exclusive; }) - over.begin();
      const Rect& was = it->second.bounds;
      const Rect moved{was.x0 + dx, was.y0 + dy, was.x1 + dx, was.y1 + dy};
      for (auto c = over.begin() + first_shared; c != over.end(); ++c) {
        // Undoing the cm operations since the path gives the CTM the path was set under, which
        // puts its rectangle in page space, like `was` and `crop`.
        const auto inverse = cms_between(ops, c->path, n).invert();
        const auto rect = inverse ? clip_rect(ops, *c, inverse->then(it->second.ctm)) : std::nullopt;
        // A clip that shows the whole page cuts nothing the page edge would
        // not; another one only when the picture stays clear of its edges.
        if (!rect || (!inside(crop, *rect) && !(inside(was, *rect) && inside(moved, *rect))))
          return std::unexpected(
              message("the picture is clipped together with other objects, so it cannot be moved out of its clip"));
      }
      // No clip can move along here, so the record stays and the picture gets its own cm below.
      if (first_shared == 0) {
        ++it;
        continue;
      }
      // The cm goes before the outermost clip that may move. The clips within it and the picture
      // come after that point and so follow with one matrix.
      const OuterClip& outermost = over[static_cast<std::size_t>(first_shared) - 1];
      const auto x = clip_matrix(it->second.ctm, cms_between(ops, outermost.path, n), Matrix{1, 0, 0, 1, dx, dy});
      if (!x || !within(*x, 1e12)) return std::unexpected(message("the image move is too large"));
      clips[outermost.path] = *x;
      // Every selected picture the clip's group draws moves with it.
      std::size_t depth = 0;
      for (std::size_t k = outermost.clip + 1; k < ops.size(); ++k) {
        const std::string_view op = ops[k].operator_name;
        // The depth is lowered on a Q alone, and the Q that finds it at 0 closes the clip's group.
        if (op == "Q" && depth-- == 0) break;
        if (op == "q") ++depth;
        // Their records go, or they would be moved twice, by the clip's cm and by their own. The
        // record at `n` is spared here because `it` still points to it.
        if (k != n) records.erase({s, k});
      }
      it = records.erase(it);
    }
    for (auto it = records.lower_bound({s, 0}); it != records.end() && it->first.first == s;) {
      const auto clip = exclusive_clip(ops, it->first.second);
      if (!clip) {
        ++it;
        continue;
      }
      const auto x = clip_matrix(it->second.ctm, clip->second, Matrix{1, 0, 0, 1, dx, dy});
      if (!x || !within(*x, 1e12)) return std::unexpected(message("the image move is too large"));
      clips[clip->first] = *x;
      it = records.erase(it);
    }
    bool edited = false;
    auto spliced = text::splice(pieces, ops, [&](std::size_t i) {
      text::SpliceChoice choice;
      if (const auto clip = clips.find(i); clip != clips.end()) {
        // Goes before the path with no q of its own: it has to last until the clip's group closes.
        content::write_op(cm(clip->second, group_number), choice.bytes);
        choice.action = text::SpliceChoice::Action::InsertBefore;
      } else if (const auto record = records.find({s, i}); record != records.end()) {
        // Wraps the Do so that the move ends with it. The record is erased once written, which is
        // what the check after the loop relies on.
        content::write_op(Op("q", {}), choice.bytes);
        content::write_op(cm(record->second.move, group_number), choice.bytes);
        content::write_op(ops[i], choice.bytes);
        content::write_op(Op("Q", {}), choice.bytes);
        choice.action = text::SpliceChoice::Action::Replace;
        records.erase(record);
      } else {
        return choice;
      }
      edited = true;
      return choice;
    });
    // A stream without a change passes on its old bytes, so `bytes` keeps one entry per stream in
    // the same order.
    bytes.push_back(edited && !spliced.empty() ? std::move(spliced.front()) : streams[s].bytes);
  }
  // Whatever is left was neither moved with a clip nor met while splicing; the move is refused
  // before the document is touched.
  if (!records.empty()) return std::unexpected(message("a selected image operation is missing"));
  cos::Object contents = text::rewritten_contents(doc, streams, bytes);
  return store(doc, list->page, std::move(contents), std::nullopt);
}

}  // namespace tavrel::edit::images
