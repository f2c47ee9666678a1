/*
 * Turns the page tree into flat lists and answers geometry questions from each page's merged
 * dictionary. One loop, detail::walk_until, does the descending; the public walks, pages,
 * page_refs_with and page_at differ in the visitor and limits they hand it. It carries inherited
 * attributes down beside each reference, and page_of folds them into a copy of the page, so crop
 * and rotation need no ancestors. lay_pages_flat writes that finished list back as a one-level
 * tree, on a clone that replaces the document only at the end.
 */
#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "model/follow.h"
#include "model/page.h"
#include "walk.h"

namespace tavrel::model {
namespace {

// The attributes a page inherits, in the order they are handled.
constexpr std::array<std::string_view, 4> kInherited = {"Resources", "MediaBox", "CropBox", "Rotate"};

using SharedDict = std::shared_ptr<const cos::Dict>;

// A page as the walk meets it, with the attributes it inherits copied in.
Page page_of(cos::ObjRef ref, const cos::Dict& dict, const cos::Dict& attributes) {
  Page page{dict, ref};
  for (std::string_view key : kInherited) {
    // `attributes` holds the page's own values too, and emplace_back appends without looking for
    // the key, so this test keeps a key from appearing twice.
    if (page.dict.contains(key)) continue;
    if (const cos::Object* v = attributes.get(key)) page.dict.entries_mut().emplace_back(key, v->clone());
  }
  return page;
}

}  // namespace

std::vector<Page> pages(const cos::Document& doc) { return detail::pages_within(doc, kMaxPageTreeNodes); }

std::vector<Page> detail::pages_within(const cos::Document& doc, std::size_t max_nodes) {
  std::vector<Page> result;
  walk_pages(
      doc,
      [&](cos::ObjRef ref, const cos::Dict& dict, const cos::Dict& attributes) {
        result.push_back(page_of(ref, dict, attributes));
      },
      max_nodes);
  return result;
}

bool page_tree_entry(std::string_view key) { return key == "Type" || key == "Kids"; }

namespace {

bool annots_entry(std::string_view key) { return page_tree_entry(key) || key == "Annots"; }

}  // namespace

PageRefs page_refs_with(const cos::Document& doc, std::string_view key) {
  PageRefs out;
  const PageVisit visit = [&](cos::ObjRef ref, const cos::Dict& page, const cos::Dict&) {
    // The size before the push is this page's own index: for the third page it is 2. Swapping the
    // two lines would shift every index by one.
    if (page.contains(key)) out.with_key.push_back(out.refs.size());
    out.refs.push_back(ref);
  };
  // The key callers ask for, comments and widgets, is read in brief.
  if (key == "Annots" || key.empty())
    walk_pages_brief(doc, key.empty() ? page_tree_entry : annots_entry, visit);
  else
    walk_pages(doc, visit);
  return out;
}

std::optional<Page> page_at(const cos::Document& doc, std::size_t index) {
  std::optional<Page> found;
  std::size_t at = 0;
  detail::walk_until(
      doc,
      [&](cos::ObjRef ref, const cos::Dict& dict, const cos::Dict& attributes) {
        // Counts pages, not nodes. For index 2 the first two visits return true to go on, and the
        // third fills `found` and stops the walk.
        if (at++ < index) return true;
        found = page_of(ref, dict, attributes);
        return false;
      },
      NodeVisit(), kMaxPageTreeNodes);
  return found;
}

bool lay_pages_flat(cos::Document& doc) {
  const std::optional<cos::ObjRef> catalog = doc.root();
  std::vector<Page> listed = pages(doc);
  if (!catalog || listed.empty()) return false;
  // All edits go to a clone, so the failure return further down leaves `doc` as it was.
  cos::Document work = doc.clone();
  const std::optional<cos::ObjRef> encryption = doc.trailer().reference("Encrypt");
  // Added empty, because each page's /Parent needs its number before /Kids and /Count are known;
  // it is filled in after the loop.
  const std::uint32_t node = work.add(cos::Dict{});
  // Each such object's copy, made once: a page listed twice stays one page.
  std::unordered_map<cos::ObjRef, cos::ObjRef> copies;
  cos::Array kids;
  kids.reserve(listed.size());
  for (Page& page : listed) {
    cos::ObjRef id = page.id;
    const cos::SharedObject stored = doc.get(id);
    const cos::Dict* own = stored ? stored->as_dict() : nullptr;
    const cos::Object* type = own ? own->get("Type") : nullptr;
    // A missing /Type still counts as a page and keeps its object number, so references to it from
    // elsewhere still reach the page. An object that must stay as it is gets a new number instead,
    // which both /Kids and the write below use.
    if (!own || (type && !type->is_name("Page")) || id == encryption) {
      auto [it, fresh] = copies.try_emplace(id);
      if (fresh) it->second = cos::ObjRef{work.add(cos::Dict{}), 0};
      id = it->second;
    }
    cos::Dict dict = std::move(page.dict);
    dict.set("Type", cos::Object::name("Page"));
    dict.set("Parent", cos::Object(cos::ObjRef{node, 0}));
    work.set(id.num, id.gen, cos::Object(std::move(dict)));
    kids.emplace_back(id);
  }
  // Every kid is a page here, so the array's length is the /Count; a page listed twice counts
  // twice.
  const auto count = static_cast<std::int64_t>(kids.size());
  work.set(node, 0,
           cos::Object(cos::Dict{{"Type", cos::Object::name("Pages")},
                                 {"Kids", cos::Object(std::move(kids))},
                                 {"Count", cos::Object(count)}}));
  if (!work.update_dict(catalog->num, catalog->gen, [&](cos::Dict& dict) {
        dict.set("Pages", cos::Object(cos::ObjRef{node, 0}));
      }))
    return false;
  doc = std::move(work);
  return true;
}

std::optional<cos::ObjRef> page_tree_root(const cos::Document& doc) {
  const cos::Object* root_value = doc.trailer().get("Root");
  const auto root = root_value ? root_value->as_ref() : std::nullopt;
  if (!root) return std::nullopt;
  const cos::SharedObject catalog = doc.get(*root);
  const cos::Dict* catalog_dict = catalog ? catalog->dict_of() : nullptr;
  if (!catalog_dict) return std::nullopt;
  const cos::Object* pages_value = catalog_dict->get("Pages");
  // What the reference names is not looked at here; walk_until deals with a chain or a missing
  // object when it takes the root off the stack.
  return pages_value ? pages_value->as_ref() : std::nullopt;
}

bool is_page_tree_node(const cos::Dict& dict) {
  const cos::Object* type = dict.get("Type");
  if (type && type->is_name("Pages")) return true;
  // /Kids without a /Type makes a node, while /Type /Page with a stray /Kids stays a page. /Type
  // /Pages without /Kids is still a node and yields no pages.
  return dict.contains("Kids") && !(type && type->is_name("Page"));
}

bool walk_pages(const cos::Document& doc, const PageVisit& visit, std::size_t max_nodes) {
  return walk_pages(doc, visit, NodeVisit(), max_nodes);
}

bool walk_pages(const cos::Document& doc, const PageVisit& visit, const NodeVisit& nodes, std::size_t max_nodes) {
  return detail::walk_until(
      doc,
      [&](cos::ObjRef ref, const cos::Dict& dict, const cos::Dict& attributes) {
        visit(ref, dict, attributes);
        return true;
      },
      nodes, max_nodes);
}

bool walk_pages_brief(const cos::Document& doc, bool (*keep)(std::string_view), const PageVisit& visit) {
  return detail::walk_until(
      doc,
      [&](cos::ObjRef ref, const cos::Dict& dict, const cos::Dict& attributes) {
        visit(ref, dict, attributes);
        return true;
      },
      NodeVisit(), kMaxPageTreeNodes, keep);
}

bool detail::walk_until(const cos::Document& doc, const Visit& visit, const NodeVisit& nodes, std::size_t max_nodes,
                        bool (*brief)(std::string_view)) {
  const auto top = page_tree_root(doc);
  if (!top) return false;

  // Kids share their parent's attribute dictionary until one of them adds
  // to it; nothing changes a dictionary once it is on the stack, and the
  // stack (not the call stack) holds the depth.
  std::vector<std::pair<cos::ObjRef, SharedDict>> stack;
  stack.emplace_back(*top, std::make_shared<const cos::Dict>());
  // Every node but a page is taken once, which ends cycles and shared
  // subtrees; a page is a page at every place that lists it, as the
  // interpreter shows it. Each place counts towards the bound.
  std::unordered_set<cos::ObjRef> visited;
  std::size_t examined = 0;

  while (!stack.empty()) {
    auto [ref, inherited] = std::move(stack.back());
    stack.pop_back();
    // Tested before counting, so meeting a finished node again costs nothing of the bound. With
    // `max_nodes` 3, the fourth node counted ends the walk.
    if (visited.contains(ref)) continue;
    if (++examined > max_nodes) break;

    cos::SharedObject node;
    if (brief)
      if (auto entries = doc.stored_entries(ref.num, brief))
        node = std::make_shared<const cos::Object>(std::move(*entries));
    if (!node) node = doc.get(ref);
    if (node && node->as_ref()) {
      // A node named through a chain of references is the object at its
      // end, as readers take it.
      Followed end = follow(doc, *node);
      // A cycle of references, or a chain past kMaxReferenceChain, has no end to name and is
      // skipped.
      if (!end.ref) continue;
      // From here on the node goes by the number at the chain's end, which is also what visitors
      // are given. If 5 leads to 8 and 8 was already walked, the second test of `visited` catches
      // it, since the first only knew 5.
      ref = *end.ref;
      node = std::move(end.object);
      if (visited.contains(ref)) continue;
    }
    const cos::Dict* dict = node ? node->dict_of() : nullptr;
    const bool intermediate = dict && is_page_tree_node(*dict);
    // Marked before its kids are pushed, so a kid that names an ancestor is dropped when popped.
    if (!dict || intermediate) visited.insert(ref);
    if (!dict) continue;

    // One pass over the node's keys: most pages inherit everything.
    if (std::any_of(dict->begin(), dict->end(), [](const cos::Dict::Entry& entry) {
          return std::find(kInherited.begin(), kInherited.end(), entry.first) != kInherited.end();
        })) {
      // A fresh copy, because siblings still on the stack share the old dictionary. If the parent
      // has /Rotate 90 and one kid sets 0, that kid's subtree sees 0 and its siblings still see
      // 90.
      auto own = std::make_shared<cos::Dict>(*inherited);
      for (std::string_view key : kInherited)
        if (const cos::Object* v = dict->get(key)) own->set(key, v->clone());
      inherited = std::move(own);
    }

    if (intermediate) {
      const cos::Object* kids_value = dict->get("Kids");
      if (!kids_value) continue;
      // A direct /Kids is read in place (its node holds it): a flat tree's
      // array can hold a million references.
      const cos::SharedObject kids = kids_value->as_ref() ? follow(doc, *kids_value).object : nullptr;
      // `items` points into `kids` or into `node`, so both have to live until the loop below is
      // done.
      const cos::Array* items = kids ? kids->as_array() : kids_value->as_array();
      if (!items) continue;
      if (nodes) nodes(ref, *items);
      // Pushed last to first, since the stack pops the newest: [4 5 6] goes on as 6, 5, 4 and
      // comes off as 4. The kids of 4 then land above 5, which gives document order.
      for (auto it = items->rbegin(); it != items->rend(); ++it)
        if (auto kid = it->as_ref()) stack.emplace_back(*kid, inherited);
      continue;
    }
    if (!visit(ref, *dict, *inherited)) break;
  }
  // Also reached when the visitor stopped the walk or the bound was hit: true says only that there
  // was a root to start from.
  return true;
}

std::optional<Rect> rect(const cos::Document& doc, const cos::Object* value) {
  if (!value) return std::nullopt;
  const cos::SharedObject resolved = doc.resolve(*value);
  const cos::Array* items = resolved ? resolved->as_array() : nullptr;
  if (!items) return std::nullopt;
  std::array<double, 4> v{};
  std::size_t count = 0;
  for (const cos::Object& item : *items) {
    const cos::SharedObject element = doc.resolve(item);
    const auto number = element ? element->as_f64() : std::nullopt;
    if (!number) continue;
    // A fifth number refuses the whole array, and has to do so before the store, as `v` holds
    // four. Non-numbers do not count: [10 /x 20 0 5] gives 0, 5, 10, 20.
    if (++count > 4) return std::nullopt;
    v[count - 1] = *number;
  }
  if (count != 4) return std::nullopt;
  // Checked before min and max, whose result with a NaN would depend on the argument order.
  if (!std::all_of(v.begin(), v.end(), [](double x) { return std::isfinite(x); })) return std::nullopt;
  return Rect{std::min(v[0], v[2]), std::min(v[1], v[3]), std::max(v[0], v[2]), std::max(v[1], v[3])};
}

Rect Page::crop(const cos::Document& doc) const {
  const Rect media = rect(doc, dict.get("MediaBox")).value_or(Rect{0, 0, 612, 792});
  const auto crop_box = rect(doc, dict.get("CropBox"));
  if (!crop_box) return media;
  const Rect both{std::max(media.x0, crop_box->x0), std::max(media.y0, crop_box->y0), std::min(media.x1, crop_box->x1),
                  std::min(media.y1, crop_box->y1)};
  // A crop box of 100 100 700 500 on the default page gives 100 100 612 500. One starting at x 700
  // leaves x0 above x1, so the media box is used whole.
  if (both.x1 > both.x0 && both.y1 > both.y0) return both;
  return media;
}

int Page::rotation(const cos::Document& doc) const {
  const cos::Object* value = dict.get("Rotate");
  if (!value) return 0;
  const cos::SharedObject resolved = doc.resolve(*value);
  const auto degrees = resolved ? resolved->as_int() : std::nullopt;
  if (!degrees) return 0;
  // The remainder keeps the sign, so -90 becomes 270 after the addition. The division then rounds
  // down to a quarter turn: 450 gives 90, and so does 100.
  std::int64_t r = *degrees % 360;
  if (r < 0) r += 360;
  return static_cast<int>(r / 90 * 90);
}

double Page::user_unit(const cos::Document& doc) const {
  const cos::Object* value = dict.get("UserUnit");
  if (!value) return 1;
  const cos::SharedObject resolved = doc.resolve(*value);
  const auto v = resolved ? resolved->as_f64() : std::nullopt;
  // Written as a negated >= so that NaN also falls back to 1; `*v < 1` would let it through.
  if (!v || !(*v >= 1)) return 1;
  return std::min(*v, 75000.0);
}

Size Page::display_size(const cos::Document& doc) const {
  const Rect box = crop(doc);
  const double u = user_unit(doc);
  const Size size{(box.x1 - box.x0) * u, (box.y1 - box.y0) * u};
  const int r = rotation(doc);
  // A quarter turn swaps the sides: 612 by 792 with a unit of 2 and /Rotate 90 shows as 1584 by
  // 1224.
  if (r == 90 || r == 270) return {size.height, size.width};
  return size;
}

Matrix Page::view_matrix(const cos::Document& doc) const {
  const Rect box = crop(doc);
  Matrix m;
  // The last two numbers are the box corner that appears at the lower left once the page is
  // turned. At 90 on a 612 by 792 box, displayed (10, 20) maps to x = 612 - 20 = 592 and y = 10.
  switch (rotation(doc)) {
    case 90: m = {0, 1, -1, 0, box.x1, box.y0}; break;
    case 180: m = {-1, 0, 0, -1, box.x1, box.y1}; break;
    case 270: m = {0, -1, 1, 0, box.x0, box.y1}; break;
    default: m = {1, 0, 0, 1, box.x0, box.y0}; break;
  }
  const double u = user_unit(doc);
  // Only the four scaling entries are divided: the corner is already in user space. The unit is at
  // least 1, so the division cannot be by zero.
  if (u != 1) {
    m.a /= u;
    m.b /= u;
    m.c /= u;
    m.d /= u;
  }
  return m;
}

}  // namespace tavrel::model
