/*
 * Lists the figures of a tagged document with their alternate text and the area they draw on the
 * page, and edits a figure's text or turns it into decoration. Listing walks the structure tree
 * from its root, keeps the elements that map to Figure, then ties their marked-content identifiers
 * to page content, replaying each page's operators once to collect bounds. Editing first checks
 * that the object is a figure, then changes copies of objects and stores them back under their own
 * numbers. Turning a figure into decoration touches three places in order: the page content, the
 * parent tree, and the parent element's kids.
 */
#include "a11y/alt.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "a11y/structure.h"
#include "content/matrix.h"
#include "content/op.h"
#include "cos/stored_items.h"
#include "drawn.h"
#include "model/page.h"
#include "platform/text.h"

namespace tavrel::a11y::alt {
namespace {

using tavrel::content::Matrix;
using tavrel::content::Op;

// An Integer, or a Real with an integral finite value.
std::optional<std::int64_t> integral(const cos::Object* value) { return value ? value->as_int() : std::nullopt; }

// The MCID of a BDC whose property list is a direct, non-empty dictionary.
std::optional<std::int64_t> inline_mcid(const Op& op) {
  if (op.operands.size() < 2) return std::nullopt;
  // A property list given by name is no dictionary here, so such a section yields no identifier,
  // the same as a list without /MCID.
  const cos::Dict* list = op.operands[1].as_dict();
  if (!list || list->empty()) return std::nullopt;
  return integral(list->get("MCID"));
}

// An element without a name as its /S is no figure; one whose own type reaches Figure through the
// role map is.
bool is_figure(const cos::Document& doc, const cos::Dict& role_map, const cos::Dict& element) {
  const auto type = element.name("S");
  return type && standard(doc, role_map, *type) == "Figure";
}

// The dictionary of a copy of the object, for editing in place.
cos::Dict* dict_mut(cos::Object& object) {
  if (cos::Dict* d = object.as_dict_mut()) return d;
  if (cos::Stream* s = object.as_stream_mut()) return &s->dict;
  return nullptr;
}

// A page's operations and its XObject resources, read once for all the
// figures on it.
struct PageOps {
  tavrel::content::Parsed parsed;
  cos::Dict xobjects;
};

// Streams that cannot be decoded are simply absent from the result, which is enough for measuring.
// Decoding and parsing share one budget, so parsing gets only the operations the budget has left.
// The XObject dictionary is copied because the resolved resources are released on return.
PageOps page_ops(const cos::Document& doc, const cos::Dict& page) {
  PageOps out;
  if (const cos::Object* entry = page.get("Resources")) {
    const cos::SharedObject resources = doc.resolve(*entry);
    if (const cos::Dict* r = resources->dict_of())
      if (const cos::Object* x = r->get("XObject")) {
        const cos::SharedObject held = doc.resolve(*x);
        if (const cos::Dict* d = held->dict_of()) out.xobjects = *d;
      }
  }
  tavrel::content::PageBudget budget;
  const cos::Buffer bytes = page_content(doc, page, budget);
  out.parsed = tavrel::content::parse(bytes, budget.operations_left());
  return out;
}

using Bounds = std::optional<std::array<double, 4>>;

// Grows the box, stored as least x, least y, greatest x, greatest y, to take in one point. The
// first point makes a box of no size: (3, 5) gives {3, 5, 3, 5}, and (1, 9) then gives {1, 5, 3,
// 9}. A NaN coordinate drops the whole point, since it would spoil the comparisons.
void add_point(Bounds& bounds, double x, double y) {
  if (std::isnan(x) || std::isnan(y)) return;
  if (!bounds) {
    bounds = std::array<double, 4>{x, y, x, y};
    return;
  }
  (*bounds)[0] = std::min((*bounds)[0], x);
  (*bounds)[1] = std::min((*bounds)[1], y);
  (*bounds)[2] = std::max((*bounds)[2], x);
  (*bounds)[3] = std::max((*bounds)[3], y);
}

// The bounds of what each figure's marked content draws on the page, for
// all the figures of the page in one pass: `ids[i]` are figure i's
// identifiers. A figure counts as inside while any open section is one of
// its own. Figures with the same identifiers share one set of bounds, and
// points are gathered while the figures inside stay the same, then given to
// each of them: thousands of figures of one section cost once per change,
// not once per point. Past a bound on that work the rest of the page adds
// nothing.
std::vector<Bounds> rects_of(const cos::Document& doc, const PageOps& page,
                             const std::vector<std::vector<std::int64_t>>& ids) {
  constexpr std::uint64_t kMaxWork = 50'000'000;
  // Sorted identifiers without repeats are the key, so figures listing {4, 2, 4} and {2, 4} share
  // a group. A new key gets the map's size as its number, which keeps group numbers dense from 0
  // and usable as vector indexes.
  std::map<std::vector<std::int64_t>, std::size_t> group_of;
  std::vector<std::size_t> groups(ids.size());
  for (std::size_t i = 0; i < ids.size(); ++i) {
    std::vector<std::int64_t> key(ids[i]);
    std::sort(key.begin(), key.end());
    key.erase(std::unique(key.begin(), key.end()), key.end());
    groups[i] = group_of.emplace(std::move(key), group_of.size()).first->second;
  }
  std::vector<Bounds> bounds(group_of.size());
  // From an identifier to the groups that contain it. The section stack keeps pointers into these
  // vectors, so the map must not change once the operator loop has begun.
  std::unordered_map<std::int64_t, std::vector<std::size_t>> owners;
  for (const auto& [key, group] : group_of)
    for (const std::int64_t id : key) owners[id].push_back(group);
  const cos::Dict& xobjects = page.xobjects;
  // Never empty: the loop reads its last entry for each operator, and Q leaves the first one in
  // place.
  std::vector<Matrix> matrices{Matrix::identity()};
  // Per open section, the groups it belongs to (none for most).
  std::vector<const std::vector<std::size_t>*> sections;
  // A count rather than a flag: when sections of one group are nested, the group stays inside
  // until the outermost of them closes.
  std::vector<std::uint32_t> open(bounds.size(), 0);
  std::vector<std::size_t> inside;  // the groups with open > 0
  Bounds pending;                   // drawn since `inside` last changed
  std::uint64_t work = 0;
  std::vector<tavrel::content::Point> points;
  // Must run before `inside` changes, or points would go to the wrong figures. The two opposite
  // corners of the pending box stand for all the points gathered in it, so a flush costs one unit
  // per group inside, whatever the number of points.
  const auto flush = [&] {
    if (!pending) return;
    work += inside.size();
    for (const std::size_t g : inside) {
      add_point(bounds[g], (*pending)[0], (*pending)[1]);
      add_point(bounds[g], (*pending)[2], (*pending)[3]);
    }
    pending.reset();
  };
  const auto add = [&](double x, double y) {
    if (!inside.empty()) add_point(pending, x, y);
  };
  const auto add_box = [&](const Matrix& m, const tavrel::content::Rect& r) {
    const tavrel::content::Rect box = m.bbox(r);
    add(box.x0, box.y0);
    add(box.x1, box.y1);
  };
  for (const Op& op : page.parsed.ops) {
    if (work > kMaxWork) break;
    const Matrix& m = matrices.back();
    const std::string_view name = op.operator_name;
    if (name == "BMC") {
      // A section without an identifier still takes a place on the stack, so that its EMC does not
      // close an outer section.
      sections.push_back(nullptr);
    } else if (name == "BDC") {
      const auto id = inline_mcid(op);
      const auto found = id ? owners.find(*id) : owners.end();
      const std::vector<std::size_t>* figures = found == owners.end() ? nullptr : &found->second;
      sections.push_back(figures);
      if (figures) {
        // What was drawn so far belongs to the groups that were inside before this section opened.
        flush();
        work += figures->size();
        for (const std::size_t f : *figures)
          if (open[f]++ == 0) inside.push_back(f);
      }
    } else if (name == "EMC") {
      // An EMC without an open section is ignored.
      if (sections.empty()) continue;
      if (const std::vector<std::size_t>* figures = sections.back()) {
        flush();
        // The size of `inside` is charged too, because the erase below may scan all of it.
        work += figures->size() + inside.size();
        bool closed = false;
        // The counts drop for all the section's groups first, so that `inside` is scanned once at
        // most, and only when some group reached zero.
        for (const std::size_t f : *figures) closed |= --open[f] == 0;
        if (closed) std::erase_if(inside, [&](std::size_t f) { return open[f] == 0; });
      }
      sections.pop_back();
    } else if (name == "q") {
      // `m` refers to an element of this same vector; push_back copes with that, but `m` must not
      // be used after it.
      matrices.push_back(m);
    } else if (name == "Q") {
      if (matrices.size() > 1) matrices.pop_back();
    } else if (name == "cm") {
      // The new matrix applies first and the current one after it. Operands that do not make a
      // matrix leave the current one unchanged.
      if (const auto given = Matrix::from_operands(op.operands)) matrices.back() = given->then(m);
    } else if (name == "m" || name == "l") {
      // Points are transformed when the path is built, so a later cm does not move them, but they
      // count for a figure only once a painting operator follows.
      if (const auto p = op.nums<2>()) points.push_back(m.apply({(*p)[0], (*p)[1]}));
    } else if (name == "c") {
      // Only the curve's end point is taken; the first four operands, its control points, are
      // passed over.
      if (const auto p = op.nums<6>()) points.push_back(m.apply({(*p)[4], (*p)[5]}));
    } else if (name == "re") {
      // The operands are x, y, width and height: under the identity matrix, 10 20 30 40 gives the
      // corners (10, 20) and (40, 60).
      if (const auto r = op.nums<4>()) {
        const tavrel::content::Rect box = m.bbox({(*r)[0], (*r)[1], (*r)[0] + (*r)[2], (*r)[1] + (*r)[3]});
        points.push_back({box.x0, box.y0});
        points.push_back({box.x1, box.y1});
      }
    } else if (name == "f" || name == "F" || name == "f*" || name == "S" || name == "s" || name == "B" ||
               name == "B*" || name == "b" || name == "b*") {
      // The sections open at the painting operator decide who gets the path, not those open while
      // it was built.
      for (const auto& p : points) add(p.x, p.y);
      points.clear();
    } else if (name == "n") {
      // A path ended without painting, such as one used only for clipping, adds nothing to the
      // bounds.
      points.clear();
    } else if (name == "BI") {
      // An image fills the unit square of its coordinate system. After 200 0 0 100 50 60 cm on the
      // identity matrix, the box runs from (50, 60) to (250, 160).
      add_box(m, {0, 0, 1, 1});
    } else if (name == "Do") {
      // Outside any figure the result would be thrown away, so the XObject is not even looked up.
      if (inside.empty()) continue;
      const std::optional<Drawn> xobject = drawn(doc, op, xobjects);
      if (!xobject) continue;
      const cos::Stream* stream = xobject->object->as_stream();
      // Whatever is not a form stream is measured like an image, by the unit square.
      if (!stream || !stream->dict.name("Subtype").has_value() || *stream->dict.name("Subtype") != "Form") {
        add_box(m, {0, 0, 1, 1});
        continue;
      }
      std::vector<double> box;
      if (const cos::Object* b = stream->dict.get("BBox"))
        if (const cos::Array* items = b->as_array())
          for (const cos::Object& item : *items)
            if (const auto v = item.as_f64()) box.push_back(*v);
      // A form's box stands for what it draws; its content is not read. Entries that are not
      // numbers were dropped above, so a box with one of them comes up short and the form adds
      // nothing.
      if (box.size() != 4) continue;
      Matrix form = Matrix::identity();
      if (const cos::Object* given = stream->dict.get("Matrix"))
        if (const cos::Array* items = given->as_array())
          if (const auto parsed_matrix = Matrix::from_operands(*items)) form = *parsed_matrix;
      // The form's own matrix applies before the page's. The corners are put in order first: a box
      // of 100 50 0 0 is used as 0 0 100 50.
      add_box(form.then(m),
              {std::min(box[0], box[2]), std::min(box[1], box[3]), std::max(box[0], box[2]), std::max(box[1], box[3])});
    }
  }
  // Sections still open at the end of the page, or when the work bound stops the loop, keep what
  // they have drawn.
  flush();
  std::vector<Bounds> out(ids.size());
  for (std::size_t i = 0; i < ids.size(); ++i) out[i] = bounds[groups[i]];
  return out;
}

// The element's own /Pg wins; without one, the tree is walked to find the page inherited from
// above. An element the walk does not reach has no page.
std::optional<cos::ObjRef> page_of(const cos::Document& doc, const cos::Dict& element, cos::ObjRef ref) {
  if (const auto pg = element.reference("Pg")) return pg;
  // The outer optional says whether the element was met, the inner one which page it had, so an
  // element met without a page is not confused with one not met.
  std::optional<std::optional<cos::ObjRef>> found;
  for_each_element(doc, [&](const ElementView& e) {
    if (!found && e.ref == ref) found = e.page;
  });
  return found ? *found : std::nullopt;
}

}  // namespace

// Decodes the page's one stream, or joins an array of them, all against the caller's budget. A
// stream that fails is left out and reported through `unreadable`, which is only ever set to true,
// so the caller must start it at false. Array items that are not streams are skipped without being
// reported.
cos::Buffer page_content(const cos::Document& doc, const cos::Dict& page, tavrel::content::PageBudget& budget,
                         bool* unreadable) {
  const auto failed = [&] {
    if (unreadable) *unreadable = true;
  };
  const cos::Object* entry = page.get("Contents");
  if (!entry) return {};
  const cos::SharedObject contents = doc.resolve(*entry);
  if (const cos::Stream* stream = contents->as_stream()) {
    auto decoded = tavrel::content::decode_within(*stream, budget);
    if (decoded) return std::move(*decoded);
    failed();
    return {};
  }
  cos::Buffer out;
  if (const cos::Array* parts = contents->as_array())
    for (const cos::Object& part : *parts) {
      const cos::SharedObject value = doc.resolve(part);
      const cos::Stream* stream = value->as_stream();
      if (!stream) continue;
      if (auto decoded = tavrel::content::decode_within(*stream, budget))
        out.insert(out.end(), decoded->begin(), decoded->end());
      else
        failed();
      // Keeps tokens of neighbouring streams apart: one ending in 0.5 and the next starting with
      // 10 would otherwise read as 0.510.
      out.push_back('\n');
    }
  return out;
}

cos::Buffer page_content(const cos::Document& doc, const cos::Dict& page) {
  tavrel::content::PageBudget budget;
  return page_content(doc, page, budget);
}

// The number is an object number for NotFigure and a page number counted from 1 for Unreadable.
std::string AltError::display() const {
  switch (kind_) {
    case Kind::NoTags: return "the document has no tags";
    case Kind::NotFigure: return fmt::format("object {} is not a figure", number_);
    case Kind::Cos: return error_ ? error_->display() : std::string();
    case Kind::Unreadable: return fmt::format("page {} has content that can't be read", number_);
  }
  return {};
}

std::optional<cos::Dict> tree_root(const cos::Document& doc) {
  const cos::SharedObject root = structure::struct_root(doc);
  if (!root) return std::nullopt;
  // struct_root gives only a dictionary or a stream, so dict_of has something to return. The
  // result is a full copy of the root's entries.
  return *root->dict_of();
}

std::string standard(const cos::Document& doc, const cos::Dict& role_map, std::string_view type) {
  return structure::map_role(doc, role_map, type);
}

// A missing or mistyped map becomes an empty one, under which a type stands for itself.
cos::Dict role_map(const cos::Document& doc, const cos::Dict& root) {
  const cos::Object* entry = root.get("RoleMap");
  if (!entry) return {};
  const cos::SharedObject map = doc.resolve(*entry);
  const cos::Dict* d = map->dict_of();
  return d ? *d : cos::Dict{};
}

void for_each_element(const cos::Document& doc, const std::function<void(const ElementView&)>& visit,
                      ListingNotes* notes, const std::function<bool(const cos::Dict&)>& reads_kids) {
  // A long /K (structure::kLongKids) of an element the visitor does not
  // read it of is read item by item; a shorter one with its element.
  using structure::kLongKids;
  // The root as the document holds it: a root carrying a large parent tree
  // is not copied.
  const cos::SharedObject root = structure::struct_root(doc);
  // `notes` is written only at the end of a walk, so without a tree the caller's value stays as it
  // was.
  if (!root) return;
  // One frame per value whose kids are being walked: an array's items are
  // taken one at a time, so that a flat list of millions of kids costs one
  // frame, not an entry each.
  struct Frame {
    cos::SharedObject held;  // keeps `value` alive
    // Null exactly when `stored` is set.
    const cos::Object* value;
    std::optional<cos::ObjRef> page;
    std::size_t next = 0;
    // The items of a /K read from the file instead of `value`.
    std::shared_ptr<cos::StoredItems> stored = nullptr;
  };
  std::vector<Frame> stack;
  if (const cos::Object* k = root->dict_of()->get("K")) stack.push_back({root, k, std::nullopt});
  // A reference is entered here before it is resolved, which ends loops and makes an element
  // shared by several parents appear once, under the first.
  std::unordered_set<cos::ObjRef> visited;
  std::size_t recorded = 0;
  ListingNotes seen;
  // Takes one value: an element is told, and its kids are walked next.
  const auto take = [&](const cos::SharedObject& held, const cos::Object& value, std::optional<cos::ObjRef> page) {
    if (const auto ref = value.as_ref()) {
      if (!visited.insert(*ref).second) return;
      // What is in memory is shared; the rest is read without filling the
      // document's cache with every element of a large tree, and the /K of
      // an element the visitor does not read item by item.
      cos::SharedObject object;
      std::shared_ptr<cos::StoredItems> kids;
      if (auto items = reads_kids ? cos::StoredItems::open(doc, ref->num, "K", kLongKids) : std::nullopt) {
        // The element is read without its /K so that `reads_kids` can judge it cheaply. If the
        // answer is false this reduced dictionary is also what `visit` gets, so a visitor must not
        // look for /K in an element it declined.
        auto apart = doc.stored_entries(ref->num, [](std::string_view key) { return key != "K"; });
        if (apart && apart->dict_of() && !reads_kids(*apart->dict_of())) {
          object = std::make_shared<const cos::Object>(std::move(*apart));
          kids = std::make_shared<cos::StoredItems>(std::move(*items));
        }
      }
      if (!object) object = cos::resolve_unkept(doc, value);
      const cos::Dict* d = object->dict_of();
      // Marked-content and object references have no /S, so the walk ends at them.
      if (!d || !d->contains("S")) return;
      const std::optional<cos::ObjRef> own = d->reference("Pg") ? d->reference("Pg") : page;
      ++recorded;
      visit(ElementView{*ref, *d, own});
      if (kids)
        stack.push_back({object, nullptr, own, 0, std::move(kids)});
      else if (const cos::Object* k = d->get("K"))
        stack.push_back({object, k, own});
    } else if (value.as_array()) {
      stack.push_back({held, &value, page});
    } else if (const cos::Dict* d = value.as_dict(); d && d->contains("S")) {
      // A direct element has no object number to report: it is counted, not visited, but its kids
      // are walked and inherit its page.
      ++seen.direct;
      const std::optional<cos::ObjRef> own = d->reference("Pg") ? d->reference("Pg") : page;
      if (const cos::Object* k = d->get("K")) stack.push_back({held, k, own});
    }
  };
  while (!stack.empty()) {
    // Tested only while work remains, so `stopped` means that part of the tree may be left
    // unwalked. Direct elements do not count towards the bound.
    if (recorded > kMaxElements) {
      seen.stopped = true;
      break;
    }
    Frame& top = stack.back();
    if (top.stored) {
      std::optional<cos::Object> item = top.stored->next();
      if (!item) {
        stack.pop_back();
        continue;
      }
      const std::optional<cos::ObjRef> page = top.page;
      // Numbers, the bulk of a long /K, are passed over unheld.
      if (item->as_array() || item->as_dict()) {
        const auto held = std::make_shared<const cos::Object>(std::move(*item));
        take(held, *held, page);
      } else {
        // Nothing needs to be kept alive: a reference resolves to an object of its own, and a
        // number is ignored.
        take(nullptr, *item, page);
      }
      continue;
    }
    const cos::Array* items = top.value->as_array();
    if (!items) {
      // A /K that is one value is taken once. The frame leaves the stack first, and the moved copy
      // keeps the value alive during the call.
      const Frame frame = std::move(top);
      stack.pop_back();
      take(frame.held, *frame.value, frame.page);
    } else if (top.next < items->size()) {
      const cos::SharedObject held = top.held;
      const std::optional<cos::ObjRef> page = top.page;
      const cos::Object& item = (*items)[top.next++];
      // `top` may move once `take` pushes.
      take(held, item, page);
    } else {
      stack.pop_back();
    }
  }
  if (notes) *notes = seen;
}

std::vector<Element> elements(const cos::Document& doc) {
  std::vector<Element> out;
  for_each_element(doc, [&](const ElementView& e) { out.push_back({e.ref, e.dict, e.page}); });
  return out;
}

// Collects the identifiers among the element's own kids, in order and with repeats; those of
// nested elements are not included. For [3 <</Type /MCR /MCID 7>> 12 0 R] the result is 3, 7.
std::vector<std::int64_t> mcids(const cos::Dict& element) {
  std::vector<std::int64_t> out;
  const cos::Object* k = element.get("K");
  if (!k) return out;
  const auto look = [&](const cos::Object& item) {
    // A bare kid must be written as an integer, while the /MCID of a dictionary may also be a real
    // with a whole value.
    if (item.kind() == cos::Object::Kind::Integer) {
      out.push_back(*item.as_int());
    } else if (const cos::Dict* d = item.as_dict(); d && d->name("Type") == "MCR") {
      if (const auto id = integral(d->get("MCID"))) out.push_back(*id);
    }
  };
  if (const cos::Array* items = k->as_array())
    for (const cos::Object& item : *items) look(item);
  else
    look(*k);
  return out;
}

// Works in two passes: the walk fills in element, page and text and notes which figures lie on
// which page, then each such page is read once to fill in the rectangles. A figure whose page is
// unknown or not in the page list keeps no rectangle.
std::vector<Figure> figures(const cos::Document& doc, ListingNotes* notes) {
  std::vector<Figure> out;
  const cos::SharedObject root = structure::struct_root(doc);
  if (!root) return out;
  structure::RoleMap roles(doc, role_map(doc, *root->dict_of()));
  const auto is_figure_type = [&](std::string_view type) { return roles.standard(type) == "Figure"; };
  const std::vector<model::Page> pages = model::pages(doc);
  std::unordered_map<cos::ObjRef, std::uint32_t> index;
  for (std::size_t i = 0; i < pages.size() && i <= std::numeric_limits<std::uint32_t>::max(); ++i)
    index[pages[i].id] = static_cast<std::uint32_t>(i);
  // Each page with figures is read once, for all of them together.
  std::map<std::uint32_t, std::vector<std::pair<std::size_t, std::vector<std::int64_t>>>> on_page;
  for_each_element(
      doc,
      [&](const ElementView& e) {
        const auto type = e.dict.name("S");
        if (!type || !is_figure_type(*type)) return;
        Figure f;
        f.element = e.ref;
        if (e.page)
          if (auto it = index.find(*e.page); it != index.end()) f.page = it->second;
        if (const cos::Object* entry = e.dict.get("Alt")) {
          const cos::SharedObject alt = doc.resolve(*entry);
          if (const cos::PdfString* s = alt->as_string()) f.alt = s->to_text();
        }
        // The size of `out` is this figure's position, so this must come before the figure is
        // appended.
        if (f.page) on_page[*f.page].emplace_back(out.size(), mcids(e.dict));
        out.push_back(std::move(f));
      },
      notes,
      [&](const cos::Dict& element) {
        // Must accept the same elements as the visitor above, because only those have their /K
        // read by mcids.
        const auto type = element.name("S");
        return type && is_figure_type(*type);
      });
  for (const auto& [page, listed] : on_page) {
    std::vector<std::vector<std::int64_t>> ids;
    ids.reserve(listed.size());
    for (const auto& [at, list] : listed) ids.push_back(list);
    const std::vector<Bounds> rects = rects_of(doc, page_ops(doc, pages[page].dict), ids);
    // `rects` runs parallel to `listed`, whose first member leads back to the figure's place in
    // tree order.
    for (std::size_t i = 0; i < listed.size(); ++i) out[listed[i].first].rect = rects[i];
  }
  return out;
}

// The shared gate of the editing functions. It fails when the document has no tree, or when the
// object is no dictionary or its type does not map to Figure; otherwise it returns a copy of the
// entries.
AltResult<cos::Dict> check_figure(const cos::Document& doc, std::uint32_t num) {
  const auto root = tree_root(doc);
  if (!root) return std::unexpected(AltError::no_tags());
  const cos::SharedObject object = doc.get(num);
  const cos::Dict* d = object->dict_of();
  if (!d || !is_figure(doc, role_map(doc, *root), *d)) return std::unexpected(AltError::not_figure(num));
  return *d;
}

AltResult<> set_alt(cos::Document& doc, cos::ObjRef element, std::optional<std::string_view> text) {
  if (auto checked = check_figure(doc, element.num); !checked) return std::unexpected(checked.error());
  // Absent and blank text both end up empty here and remove /Alt instead of storing an empty
  // string; "  Logo " is stored as "Logo".
  const std::string_view trimmed = text ? platform::trim_white_space(*text) : std::string_view();
  cos::Object copy = *doc.get(element);
  cos::Dict* d = dict_mut(copy);
  if (!d) return std::unexpected(AltError::cos(cos::CosError::not_dictionary(element)));
  if (trimmed.empty())
    d->remove("Alt");
  else
    d->set("Alt", cos::Object(cos::PdfString::text(trimmed)));
  // Number and generation stay the same, so references to the element from its parent and the
  // parent tree still hold.
  doc.set(element.num, element.gen, std::move(copy));
  return {};
}

// Removes the element from the parent tree entry of one page. With /Nums [0 [5 0 R 6 0 R]], key 0
// and element 5 0 R, the entry becomes [null 6 0 R]. A document without a tree, or without a /Nums
// array in its root node, is left unchanged and counts as success.
AltResult<> clear_parent_tree(cos::Document& doc, std::int64_t key, cos::ObjRef element) {
  const auto root = tree_root(doc);
  if (!root) return {};
  const auto tree_ref = root->reference("ParentTree");
  if (!tree_ref) return {};
  cos::Object tree = *doc.get(*tree_ref);
  cos::Dict* tree_dict = dict_mut(tree);
  if (!tree_dict) return {};
  cos::Object* nums_entry = tree_dict->get_mut("Nums");
  cos::Array* nums = nums_entry ? nums_entry->as_array_mut() : nullptr;
  if (!nums) return {};
  // Items are set to null, not erased: a place in this array is a marked-content identifier, so
  // erasing one would shift the owners of all later content.
  const auto forget = [&](cos::Array& list) {
    for (cos::Object& item : list)
      if (item.as_ref() == element) item = cos::Object();
  };
  // Keys and values alternate; a last key without a value is passed over.
  for (std::size_t i = 0; i + 1 < nums->size(); i += 2) {
    if (integral(&(*nums)[i]) != key) continue;
    cos::Object& value = (*nums)[i + 1];
    if (cos::Array* direct = value.as_array_mut()) {
      forget(*direct);
    } else if (const auto ref = value.as_ref()) {
      // An array held as an object of its own is changed in a copy and stored separately, since
      // the tree holds only the reference to it.
      cos::Object held = *doc.get(*ref);
      if (cos::Array* list = held.as_array_mut()) {
        forget(*list);
        doc.set(ref->num, ref->gen, std::move(held));
      }
    }
  }
  doc.set(tree_ref->num, tree_ref->gen, std::move(tree));
  return {};
}

// Turns the figure's content into an artifact and unlinks the element from its parent; the element
// object itself stays in the document. The checks that can fail come before the first write, so an
// error leaves the document as it was.
AltResult<> mark_decorative(cos::Document& doc, cos::ObjRef element) {
  auto checked = check_figure(doc, element.num);
  if (!checked) return std::unexpected(checked.error());
  const cos::Dict figure = std::move(*checked);
  const std::vector<std::int64_t> list = mcids(figure);
  const std::set<std::int64_t> ids(list.begin(), list.end());
  const std::vector<model::Page> pages = model::pages(doc);
  const std::optional<cos::ObjRef> page_ref = page_of(doc, figure, element);
  const auto page =
      page_ref ? std::find_if(pages.begin(), pages.end(), [&](const model::Page& p) { return p.id == *page_ref; })
               : pages.end();

  // Without a known page or any identifiers there is no content to change, and only the link from
  // the parent is removed.
  if (page != pages.end() && !ids.empty()) {
    tavrel::content::PageBudget budget;
    bool unreadable = false;
    const cos::Buffer bytes = page_content(doc, page->dict, budget, &unreadable);
    // A stream that cannot be read whole would be lost in the one new stream.
    if (unreadable || budget.spent() || !tavrel::content::decodes_fully(doc, page->dict))
      return std::unexpected(AltError::unreadable(static_cast<std::uint64_t>(page - pages.begin()) + 1));
    tavrel::content::Parsed parsed = tavrel::content::parse(bytes);
    bool replaced = false;
    for (Op& op : parsed.ops) {
      if (op.operator_name != "BDC") continue;
      const auto id = inline_mcid(op);
      if (!id || !ids.contains(*id)) continue;
      // /Figure <</MCID 3>> BDC becomes /Artifact BMC. One operator replaces another, so the
      // matching EMC stays valid, and without an identifier the content no longer belongs to the
      // tree.
      op = Op("BMC", {cos::Object::name("Artifact")});
      replaced = true;
    }
    if (replaced) {
      cos::Object page_object = *doc.get(page->id);
      cos::Dict* page_dict = dict_mut(page_object);
      if (!page_dict) return std::unexpected(AltError::cos(cos::CosError::not_dictionary(page->id)));
      const cos::Buffer written = tavrel::content::serialize_ops(parsed.ops);
      // The content goes into a new stream and the old ones are not edited, so another page that
      // shares one of them is not affected.
      const std::uint32_t stream = doc.add(cos::Object(cos::Stream::flate(cos::Dict{}, written)));
      page_dict->set("Contents", cos::Object(cos::ObjRef{stream, 0}));
      // Read before the page object is moved into the document on the next line, after which
      // `page_dict` must not be used.
      const auto parents = integral(page_dict->get("StructParents"));
      doc.set(page->id.num, page->id.gen, std::move(page_object));
      if (parents)
        if (auto cleared = clear_parent_tree(doc, *parents, element); !cleared) return cleared;
    }
  }

  // An element that names no parent by reference cannot be unlinked from here, and the content
  // change above stands on its own.
  const auto parent_ref = figure.reference("P");
  if (!parent_ref) return {};
  cos::Object parent = *doc.get(*parent_ref);
  cos::Dict* parent_dict = dict_mut(parent);
  cos::Object* kids = parent_dict ? parent_dict->get_mut("K") : nullptr;
  if (!kids) return {};
  if (kids->as_ref() == element) {
    *kids = cos::Object(cos::Array{});
  } else if (cos::Array* list = kids->as_array_mut()) {
    // Drops each occurrence of the element and keeps the other kids in order: [4 0 R 5 0 R 6 0 R]
    // without 5 0 R is [4 0 R 6 0 R].
    std::erase_if(*list, [&](const cos::Object& item) { return item.as_ref() == element; });
  } else {
    // A single kid that is not this element means there is nothing to unlink, so the parent is not
    // stored again.
    return {};
  }
  doc.set(parent_ref->num, parent_ref->gen, std::move(parent));
  return {};
}

}  // namespace tavrel::a11y::alt
