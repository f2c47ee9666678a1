/*
 * Lists the added items, text paragraphs and images of a page as one set of selectable objects,
 * and moves a selection of them by a page-space offset. Stream decoding is bounded first; a walk
 * over the joined streams then finds each added item's cm and the matrix around it. Objects are
 * addressed by kind and index, and those indices hold only for the content they were listed from.
 * A move therefore lists the page again, checks the selection against that list, lets one mover
 * per kind work on a clone, and replaces the document only if the result can be listed too.
 */
#include "edit/objects.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "content/budget.h"
#include "content/op.h"
#include "edit/added.h"
#include "edit/images.h"
#include "edit/text/lines.h"
#include "edit/text/rewrite.h"
#include "group_number.h"

namespace tavrel::edit::objects {
namespace {

using content::Op;

EditError message(std::string text) { return EditError::message(std::move(text)); }

bool within(double v, double limit) { return std::isfinite(v) && std::fabs(v) <= limit; }

bool within(const Matrix& m, double limit) {
  return within(m.a, limit) && within(m.b, limit) && within(m.c, limit) && within(m.d, limit) && within(m.e, limit) &&
         within(m.f, limit);
}

// A box every object handed out satisfies.
bool sound_box(const std::array<double, 4>& b) {
  // The strict comparisons also refuse boxes without width or height.
  return std::ranges::all_of(b, [](double v) { return within(v, 1e9); }) && b[0] < b[2] && b[1] < b[3];
}

std::vector<added::Added> page_items(const cos::Document& doc, std::size_t page) {
  std::vector<added::Added> items = added::list_added(doc);
  // An item's position in this filtered list becomes its index in an ObjectTarget, so the order
  // given by list_added has to be kept.
  std::erase_if(items, [&](const added::Added& a) { return a.page != page; });
  return items;
}

std::set<cos::ObjRef> item_streams(std::span<const added::Added> items) {
  std::set<cos::ObjRef> refs;
  for (const added::Added& a : items) refs.insert(a.stream);
  return refs;
}

cos::Object reals(std::span<const double> values) {
  cos::Array array;
  for (const double v : values) array.push_back(detail::group_number(v));
  return cos::Object(std::move(array));
}

// The placement record of one item from its cm and its stream's parameters.
EditResult<AddedGeometry> geometry(const cos::Document& doc, cos::ObjRef stream, const Op& cm, const Matrix& outer) {
  const auto nums = cm.nums<6>();
  if (!nums) return std::unexpected(message("an added item has invalid geometry"));
  const Matrix placement{(*nums)[0], (*nums)[1], (*nums)[2], (*nums)[3], (*nums)[4], (*nums)[5]};

  AddedGeometry g;
  const cos::SharedObject object = doc.get(stream.num);
  const cos::Dict* dict = object ? object->dict_of() : nullptr;
  const cos::Object* entry = dict ? dict->get("LVAdded") : nullptr;
  const cos::SharedObject params = entry ? doc.resolve(*entry) : nullptr;
  if (!params || !params->dict_of()) return std::unexpected(message("an added item has no parameters"));
  // The whole dictionary is copied so that translate_added can write it back with its other keys
  // intact.
  g.params = *params->dict_of();

  // MoveOrigin holds the matrix that Rect is measured against, which stays put while cm moves.
  // Take a cm translating by 100 and a Rect starting at x = 0: a move by 10 makes them 110 and 10,
  // and the left edge is 100 + 10 = 110. Applying the moved cm to the moved Rect would count the
  // shift twice and give 120. An item without the key has its cm as origin.
  g.origin = placement;
  if (const cos::Object* origin = g.params.get("MoveOrigin")) {
    const cos::SharedObject resolved = doc.resolve(*origin);
    const cos::Array* array = resolved ? resolved->as_array() : nullptr;
    const auto m = array ? Matrix::from_operands(*array) : std::nullopt;
    if (!m) return std::unexpected(message("an added item has invalid geometry"));
    g.origin = *m;
  }
  const cos::Object* rect_entry = g.params.get("Rect");
  const cos::SharedObject rect = rect_entry ? doc.resolve(*rect_entry) : nullptr;
  const cos::Array* rect_array = rect ? rect->as_array() : nullptr;
  if (!rect_array) return std::unexpected(message("an added item has no rectangle"));
  if (rect_array->size() != 4 ||
      !std::ranges::all_of(*rect_array, [](const cos::Object& o) { return o.as_f64().has_value(); }))
    return std::unexpected(message("an added item has invalid geometry"));
  for (std::size_t i = 0; i < 4; ++i) g.rect[i] = *(*rect_array)[i].as_f64();

  const bool sound = within(placement, 1e12) && within(g.origin, 1e12) && within(outer, 1e12) &&
                     std::ranges::all_of(g.rect, [](double v) { return within(v, 1e9); }) && g.rect[0] < g.rect[2] &&
                     g.rect[1] < g.rect[3];
  if (!sound) return std::unexpected(message("an added item has invalid geometry"));
  g.placement = placement;
  g.outer = outer;
  // Rect passes through origin and then outer to reach page space, and bbox yields an upright box
  // even when those matrices rotate it.
  const content::Rect box = g.origin.then(outer).bbox(content::Rect{g.rect[0], g.rect[1], g.rect[2], g.rect[3]});
  g.bounds = {box.x0, box.y0, box.x1, box.y1};
  return g;
}

}  // namespace

// Decodes the page's streams in order under limits on stream count, bytes, operations and q
// nesting, and fails on the first one exceeded. A page without Contents gives an empty list, not
// an error.
EditResult<std::vector<CheckedStream>> checked_streams(const cos::Document& doc, std::size_t page) {
  auto p = text::page_dict(doc, page);
  if (!p) return std::unexpected(p.error());
  if (!content::decodes_fully(doc, p->dict)) return std::unexpected(EditError::unreadable(page));
  std::vector<CheckedStream> out;
  const cos::Object* contents = p->dict.get("Contents");
  if (!contents) return out;
  std::vector<cos::Object> entries;
  const cos::SharedObject resolved = doc.resolve(*contents);
  if (const cos::Array* array = resolved ? resolved->as_array() : nullptr) {
    if (array->size() > kMaxStreams)
      return std::unexpected(message("this page has too many content streams to select objects together"));
    entries.assign(array->begin(), array->end());
  } else {
    // The entry is kept unresolved, because an added item's stream is later recognised by the
    // reference in it.
    entries.push_back(*contents);
  }

  std::uint64_t budget = kMaxPageBytes;
  std::size_t operations = 0;
  // Depth is carried from stream to stream, since a q in one may be closed by a Q in the next.
  std::size_t depth = 0;
  out.reserve(entries.size());
  for (cos::Object& entry : entries) {
    const cos::SharedObject object = doc.resolve(entry);
    const cos::Stream* stream = object ? object->as_stream() : nullptr;
    if (!stream) return std::unexpected(message("a page content stream is missing"));
    // Each stream is held to its own limit and to what the earlier ones left of the page budget,
    // whichever is smaller.
    auto decoded = stream->decoded_within(std::min(budget, kMaxStreamBytes));
    if (!decoded) return std::unexpected(message("the page content cannot be decoded within its size limit"));
    if (decoded->size() > budget) return std::unexpected(message("the page content is too large for group selection"));
    budget -= decoded->size();
    // Asks for one operation more than is left, so that going over shows in the count. With a
    // limit of 100 and 60 used, the cap is 41, and reaching it makes 101. The subtraction cannot
    // wrap, because a total above the limit has already returned.
    const content::Parsed parsed = content::parse(content::ByteSpan(*decoded), kMaxOperations - operations + 1);
    operations += parsed.ops.size();
    if (parsed.cut || operations > kMaxOperations)
      return std::unexpected(message("this page has too many content operations for group selection"));
    for (const Op& op : parsed.ops) {
      if (op.operator_name == "q") {
        ++depth;
      } else if (op.operator_name == "Q" && depth > 0) {
        --depth;
      }
      if (depth > kMaxDepth) return std::unexpected(message("the page graphics state is nested too deeply"));
    }
    out.push_back(CheckedStream{std::move(entry), std::move(*decoded)});
  }
  return out;
}

// Walks the operations of all streams while tracking the current matrix, and expects each added
// item's stream to open with q directly followed by cm. Without items only the page's existence is
// checked.
EditResult<Placements> added_geometry(const cos::Document& doc, std::size_t page) {
  const std::vector<added::Added> items = page_items(doc, page);
  if (items.empty()) {
    if (auto p = text::page_dict(doc, page); !p) return std::unexpected(p.error());
    return Placements{};
  }
  auto streams = checked_streams(doc, page);
  if (!streams) return std::unexpected(streams.error());
  std::vector<content::ByteSpan> spans;
  spans.reserve(streams->size());
  for (const CheckedStream& s : *streams) spans.emplace_back(s.bytes);
  Placements out;
  out.joined = content::Pieces::join(spans);
  // The streams are parsed as one, because an operation may begin in one and end in another;
  // pieces_of tells which streams it spans.
  const std::vector<Op> ops = out.joined.parse().ops;
  const std::set<cos::ObjRef> tagged = item_streams(items);

  struct Opened {
    std::size_t q = 0;
    Matrix ctm;
  };
  Matrix ctm;
  std::vector<Matrix> saved;
  std::map<std::size_t, Opened> opened;
  std::map<std::size_t, AddedGeometry> found;
  for (std::size_t i = 0; i < ops.size(); ++i) {
    const Op& op = ops[i];
    const auto [first, last] = out.joined.pieces_of(op);
    const bool one_stream = first == last;
    const auto ref = first < streams->size() ? (*streams)[first].entry.as_ref() : std::nullopt;
    // Runs before the matrix update below, so Opened records the matrix in force outside the
    // item's own q. That becomes the item's outer matrix.
    if (ref && tagged.contains(*ref)) {
      const auto it = opened.find(first);
      if (it == opened.end()) {
        if (op.operator_name != "q" || !one_stream)
          return std::unexpected(message("an added item has an unsupported placement"));
        opened[first] = Opened{i, ctm};
      } else if (i == it->second.q + 1) {
        if (op.operator_name != "cm" || !one_stream)
          return std::unexpected(message("an added item has an unsupported placement"));
        auto g = geometry(doc, *ref, op, it->second.ctm);
        if (!g) return std::unexpected(g.error());
        g->stream = first;
        g->op = i;
        found[first] = std::move(*g);
      }
    }
    if (op.operator_name == "cm") {
      // The new matrix applies first and the old one after it. Operands that do not form a matrix
      // leave the current one as it was.
      if (const auto m = Matrix::from_operands(op.operands)) ctm = m->then(ctm);
    } else if (op.operator_name == "q") {
      if (saved.size() >= kMaxDepth) return std::unexpected(message("the page graphics state is nested too deeply"));
      saved.push_back(ctm);
    } else if (op.operator_name == "Q" && !saved.empty()) {
      ctm = saved.back();
      saved.pop_back();
    }
  }
  // An item whose q is not followed by a cm in its stream gets no entry, and the differing counts
  // refuse the page.
  if (found.size() != items.size()) return std::unexpected(message("an added item has no placement"));
  out.items.reserve(found.size());
  // The map is keyed by stream position, so the placements come out in content order.
  for (auto& [stream, g] : found) out.items.push_back(std::move(g));
  return out;
}

EditResult<std::vector<EditableObject>> editable_objects(const cos::Document& doc, std::size_t page) {
  // The decoded bytes are dropped here; the call enforces the limits before the text and image
  // passes read the page.
  if (auto checked = checked_streams(doc, page); !checked) return std::unexpected(checked.error());
  const std::vector<added::Added> items = page_items(doc, page);
  if (items.size() > kMaxObjects) return std::unexpected(message("this page has too many objects to select together"));
  auto placements = added_geometry(doc, page);
  if (!placements) return std::unexpected(placements.error());
  const std::set<cos::ObjRef> tagged = item_streams(items);

  std::vector<EditableObject> out;
  for (std::size_t i = 0; i < items.size(); ++i) {
    // Items and placements are paired by position alone, so list_added has to give a page's items
    // in content order.
    if (i >= placements->items.size()) return std::unexpected(message("an added item has no placement"));
    EditableObject o;
    o.target = {ObjectKind::Added, i};
    o.bounds = placements->items[i].bounds;
    if (const auto* t = items[i].content.text()) {
      o.label = "text";
      o.text = t->text;
    } else {
      o.label = "image";
    }
    out.push_back(std::move(o));
  }

  auto dict = text::page_dict(doc, page);
  if (!dict) return std::unexpected(dict.error());
  const std::vector<text::ContentStream> streams = text::content_streams(doc, dict->dict);
  auto lines = text::text_lines(doc, page);
  if (!lines) return std::unexpected(lines.error());
  const std::vector<text::TextBlock> blocks = text::group_blocks(*lines);
  for (const std::size_t b : text::selectable_blocks(*lines, blocks, streams, tagged)) {
    const content::Rect& r = blocks[b].bbox;
    // The target keeps the block's number among all blocks, including those left out here, because
    // translate_blocks counts that way.
    out.push_back(EditableObject{blocks[b].text, {ObjectKind::Text, b}, "text", {r.x0, r.y0, r.x1, r.y1}});
  }

  auto images = images::page_images(doc, page);
  if (!images) return std::unexpected(images.error());
  for (std::size_t i = 0; i < images->size(); ++i) {
    const images::PageImage& image = (*images)[i];
    // An image drawn by an added item's stream is already listed as that item, so listing it again
    // would offer the same picture twice.
    if (image.stream < streams.size()) {
      const auto ref = streams[image.stream].entry.as_ref();
      if (ref && tagged.contains(*ref)) continue;
    }
    out.push_back(EditableObject{std::nullopt, {ObjectKind::Image, i}, image.form ? "form" : "image", image.bounds});
  }

  if (out.size() > kMaxObjects) return std::unexpected(message("this page has too many objects to select together"));
  // One unsound box fails the whole list, so a caller does not get a partial one.
  for (const EditableObject& o : out)
    if (!sound_box(o.bounds)) return std::unexpected(message("an object has invalid geometry"));
  return out;
}

// Moves items by changing the translation of their cm and shifting the stored Rect to match. Both
// must change together, or the listed bounds would part from what is drawn.
EditResult<void> translate_added(cos::Document& doc, std::size_t page, std::span<const std::size_t> items, double dx,
                                 double dy) {
  if (items.empty()) return {};
  auto p = text::page_dict(doc, page);
  if (!p) return std::unexpected(p.error());
  auto streams = checked_streams(doc, page);
  if (!streams) return std::unexpected(streams.error());
  auto placements = added_geometry(doc, page);
  if (!placements) return std::unexpected(placements.error());
  const std::vector<Op> ops = placements->joined.parse().ops;

  std::map<std::size_t, Op> replaced;
  std::vector<std::pair<std::size_t, cos::Dict>> params;
  for (const std::size_t index : items) {
    if (index >= placements->items.size()) return std::unexpected(message("a selected added item no longer exists"));
    const AddedGeometry& g = placements->items[index];
    const Matrix m = g.origin.then(g.outer);
    const double det = m.a * m.d - m.c * m.b;
    const Matrix& o = g.outer;
    const double det_outer = o.a * o.d - o.c * o.b;
    if (!std::isfinite(det) || std::fabs(det) < 1e-12 || !std::isfinite(det_outer) || std::fabs(det_outer) < 1e-12)
      return std::unexpected(message("an added item has no area"));
    // Rect lives in the origin's space, so its shift undoes origin and outer, while the cm
    // translation below undoes outer alone. With origin scaling by 3, outer by 2 and dx = 12, u is
    // 12 / 6 = 2 and tx is 12 / 2 = 6.
    const double u = (dx * m.d - dy * m.c) / det;
    const double v = (dy * m.a - dx * m.b) / det;
    const std::array<double, 4> rect{g.rect[0] + u, g.rect[1] + v, g.rect[2] + u, g.rect[3] + v};
    // The order is tested again because adding a large shift to a very narrow rectangle can round
    // both edges to the same number.
    if (!std::ranges::all_of(rect, [](double x) { return within(x, 1e9); }) || !(rect[0] < rect[2]) ||
        !(rect[1] < rect[3]))
      return std::unexpected(message("the added item move is too large"));
    const double tx = (dx * o.d - dy * o.c) / det_outer;
    const double ty = (dy * o.a - dx * o.b) / det_outer;
    const Matrix moved{g.placement.a, g.placement.b,      g.placement.c,
                       g.placement.d, g.placement.e + tx, g.placement.f + ty};
    if (!within(moved, 1e12)) return std::unexpected(message("the added item move is too large"));

    cos::Dict updated = g.params;
    const std::array<double, 6> origin{g.origin.a, g.origin.b, g.origin.c, g.origin.d, g.origin.e, g.origin.f};
    // The first move records the cm as it was before moving; later moves write the same origin
    // back while Rect and cm go on changing.
    updated.set("MoveOrigin", reals(origin));
    updated.set("Rect", reals(rect));
    const std::array<double, 6> operands{moved.a, moved.b, moved.c, moved.d, moved.e, moved.f};
    std::vector<cos::Object> numbers;
    for (const double x : operands) numbers.push_back(detail::group_number(x));
    replaced[g.op] = Op("cm", std::move(numbers));
    params.emplace_back(g.stream, std::move(updated));
  }

  std::vector<content::Pieces::Edit> edits;
  // Edits replace just the byte range of each cm and come in ascending order, because the map is
  // keyed by operation number.
  for (const auto& [number, op] : replaced) {
    if (number >= ops.size()) return std::unexpected(message("an added item placement is missing"));
    cos::Buffer bytes;
    content::write_op(op, bytes);
    if (!bytes.empty()) bytes.pop_back();
    edits.push_back({ops[number].range.start, ops[number].range.end, std::move(bytes)});
  }
  const std::vector<cos::Buffer> bytes = placements->joined.splice(edits);
  cos::Object contents = text::rewritten_contents(doc, *streams, bytes);
  // References are taken from the rewritten contents, since those are what the page will point to.
  // Looking them up by g.stream needs one entry per stream, in the old order.
  std::vector<cos::Object> entries;
  if (const cos::Array* array = contents.as_array()) {
    entries.assign(array->begin(), array->end());
  } else {
    entries.push_back(contents);
  }
  for (auto& [stream, dict] : params) {
    const auto ref = stream < entries.size() ? entries[stream].as_ref() : std::nullopt;
    if (!ref) return std::unexpected(message("the added item stream is missing"));
    auto stored = doc.update_dict(ref->num, ref->gen, [&](cos::Dict& d) { d.set("LVAdded", cos::Object(dict)); });
    if (!stored) return std::unexpected(EditError::from_cos(stored.error()));
  }
  auto stored = doc.update_dict(p->id.num, p->id.gen, [&](cos::Dict& d) { d.set("Contents", std::move(contents)); });
  if (!stored) return std::unexpected(EditError::from_cos(stored.error()));
  return {};
}

// Either moves the whole selection or returns an error with doc unchanged.
EditResult<void> move_objects(cos::Document& doc, std::size_t page, std::span<const ObjectTarget> selection, double dx,
                              double dy) {
  if (selection.empty() || selection.size() > kMaxSelection)
    return std::unexpected(message("select between 1 and 1000 objects to move"));
  if (!within(dx, 1e9) || !within(dy, 1e9) || (dx == 0 && dy == 0))
    return std::unexpected(message("the move must be finite and non-zero"));
  auto inventory = editable_objects(doc, page);
  if (!inventory) return std::unexpected(inventory.error());
  // The pointers refer into inventory, which therefore has to stay alive and unmodified while the
  // selection is checked.
  std::map<ObjectTarget, const EditableObject*> by_target;
  for (const EditableObject& o : *inventory) by_target[o.target] = &o;

  std::set<ObjectTarget> seen;
  std::vector<std::size_t> paragraphs, pictures, items;
  for (const ObjectTarget& target : selection) {
    // A repeated paragraph or added item would be moved once, not twice, so duplicates are refused
    // instead of being silently merged.
    if (!seen.insert(target).second) return std::unexpected(message("an object was selected more than once"));
    const auto it = by_target.find(target);
    if (it == by_target.end())
      return std::unexpected(message("a selected object no longer exists; select the objects again"));
    const std::array<double, 4>& b = it->second->bounds;
    if (!sound_box({b[0] + dx, b[1] + dy, b[2] + dx, b[3] + dy}))
      return std::unexpected(message("the object move is too large"));
    switch (target.kind) {
      case ObjectKind::Text: paragraphs.push_back(target.index); break;
      case ObjectKind::Image: pictures.push_back(target.index); break;
      case ObjectKind::Added: items.push_back(target.index); break;
    }
  }

  // The movers change only the clone, so a failure in the second or third one cannot leave doc
  // half moved.
  cos::Document copy = doc.clone();
  // All indices were taken before the first mover ran, so a mover must not add, drop or reorder
  // objects of the kinds still to come.
  if (auto moved = text::translate_blocks(copy, page, paragraphs, dx, dy); !moved) return moved;
  if (auto moved = images::translate_images(copy, page, pictures, dx, dy); !moved) return moved;
  if (auto moved = translate_added(copy, page, items, dx, dy); !moved) return moved;
  // Listing the result once more makes sure the moved page still meets the limits and geometry
  // checks, and so can be selected from again.
  if (auto again = editable_objects(copy, page); !again) return std::unexpected(again.error());
  doc = std::move(copy);
  return {};
}

}  // namespace tavrel::edit::objects
