#include <algorithm>
#include <array>
#include <iterator>
#include <string_view>
#include <unordered_set>

#include "organize/pages.h"

namespace tavrel::organize {
namespace {

constexpr std::array<std::string_view, 4> kInherited = {"Resources", "MediaBox", "CropBox", "Rotate"};

}  // namespace

OrganizeResult<cos::ObjRef> pages_root(const cos::Document& doc) {
  if (auto root = model::page_tree_root(doc)) return *root;
  return std::unexpected(OrganizeError::no_page_tree());
}

OrganizeResult<PageList> walk(const cos::Document& doc, std::size_t max_nodes) {
  PageList list;
  const bool found = model::walk_pages(
      doc,
      [&](cos::ObjRef ref, const cos::Dict&, const cos::Dict& attributes) {
        list.push_back({ref, attributes});
      },
      max_nodes);
  if (!found) return std::unexpected(OrganizeError::no_page_tree());
  return list;
}

OrganizeResult<bool> separate_repeated_pages(cos::Document& doc) {
  auto list = walk(doc);
  if (!list) return std::unexpected(list.error());
  std::unordered_set<cos::ObjRef> seen;
  seen.reserve(list->size());
  std::vector<std::size_t> repeated;
  for (std::size_t i = 0; i < list->size(); ++i)
    if (!seen.insert((*list)[i].ref).second) repeated.push_back(i);
  if (repeated.empty()) return false;

  // On a copy: a tree that cannot be rebuilt keeps its repeated pages and
  // gains no stray objects.
  cos::Document separated = doc.clone();
  for (std::size_t i : repeated) {
    PageEntry& entry = (*list)[i];
    // The walk lists only dictionaries and streams as pages.
    const cos::SharedObject page = separated.get(entry.ref);
    entry.ref = cos::ObjRef{separated.add(page ? *page : cos::Object(cos::Dict{})), 0};
  }
  if (auto rebuilt = rebuild(separated, *list); !rebuilt) return std::unexpected(rebuilt.error());
  doc = std::move(separated);
  return true;
}

OrganizeResult<PageTreeShape> page_tree_shape(const cos::Document& doc) {
  if (!model::page_tree_root(doc)) return std::unexpected(OrganizeError::no_page_tree());
  PageTreeShape shape;
  shape.catalog = doc.trailer().get("Root")->as_ref();
  shape.watched.push_back(shape.catalog->num);
  shape.watched.push_back(model::page_tree_root(doc)->num);
  std::vector<cos::ObjRef> places;
  std::vector<cos::ObjRef> nodes;
  // Every reference of every /Kids array met, a page's once per place.
  std::vector<cos::ObjRef> listed;
  model::walk_pages(
      doc, [&](cos::ObjRef ref, const cos::Dict&, const cos::Dict&) { places.push_back(ref); },
      [&](cos::ObjRef ref, const cos::Array& kids) {
        nodes.push_back(ref);
        shape.watched.push_back(ref.num);
        const cos::SharedObject node = doc.get(ref);
        const cos::Dict* dict = node ? node->dict_of() : nullptr;
        const cos::Object* value = dict ? dict->get("Kids") : nullptr;
        if (auto array = value ? value->as_ref() : std::nullopt) shape.watched.push_back(array->num);
        for (const cos::Object& kid : kids)
          if (auto item = kid.as_ref()) listed.push_back(*item);
      });
  std::sort(places.begin(), places.end());
  shape.repeated = std::adjacent_find(places.begin(), places.end()) != places.end();
  std::sort(nodes.begin(), nodes.end());
  std::sort(listed.begin(), listed.end());
  listed.erase(std::unique(listed.begin(), listed.end()), listed.end());
  // What was listed but is neither a page nor a node with kids: missing
  // objects, other values and nodes without a /Kids array, or objects past
  // the bound.
  std::size_t others = 0;
  for (const cos::ObjRef& ref : listed) {
    if (std::binary_search(places.begin(), places.end(), ref) || std::binary_search(nodes.begin(), nodes.end(), ref))
      continue;
    shape.watched.push_back(ref.num);
    ++others;
  }
  // Every node the walk took is a place, a node with kids, one of the others
  // or the root: below the bound it never stopped early.
  shape.bounded = places.size() + nodes.size() + others + 1 > model::kMaxPageTreeNodes;
  std::sort(shape.watched.begin(), shape.watched.end());
  shape.watched.erase(std::unique(shape.watched.begin(), shape.watched.end()), shape.watched.end());
  return shape;
}

bool same_page_tree(const PageTreeShape& shape, const cos::Document& before, const cos::Document& after) {
  if (shape.bounded || before.source() != after.source() || &before.xref() != &after.xref() ||
      before.handlers()[0] != after.handlers()[0])
    return false;
  const cos::Object* root = after.trailer().get("Root");
  if (!root || root->as_ref() != shape.catalog) return false;
  // An object that changed matters when the walk read it, or when it is now
  // a node that a changed /Kids could list; a page that stays a page, or
  // stops being one, cannot make another page appear twice.
  const auto matters = [&](std::uint32_t num) {
    if (std::binary_search(shape.watched.begin(), shape.watched.end(), num)) return true;
    const cos::SharedObject object = after.get(num);
    const cos::Dict* dict = object ? object->dict_of() : nullptr;
    return dict && model::is_page_tree_node(*dict);
  };
  const auto& old_slots = before.overlay();
  const auto& new_slots = after.overlay();
  auto a = old_slots.begin();
  auto b = new_slots.begin();
  while (a != old_slots.end() || b != new_slots.end()) {
    std::uint32_t num = 0;
    if (b == new_slots.end() || (a != old_slots.end() && a->first < b->first)) {
      num = (a++)->first;
    } else if (a == old_slots.end() || b->first < a->first) {
      num = (b++)->first;
    } else {
      const cos::Slot& x = (a++)->second;
      const cos::Slot& y = (b++)->second;
      if (x.kind == y.kind && x.gen == y.gen && x.object == y.object) continue;
      num = std::prev(a)->first;
    }
    if (matters(num)) return false;
  }
  return true;
}

OrganizeResult<std::size_t> page_count(const cos::Document& doc) {
  std::size_t count = 0;
  if (!model::walk_pages(doc, [&](cos::ObjRef, const cos::Dict&, const cos::Dict&) { ++count; }))
    return std::unexpected(OrganizeError::no_page_tree());
  return count;
}

OrganizeResult<> rebuild(cos::Document& doc, const PageList& pages) {
  auto root = pages_root(doc);
  if (!root) return std::unexpected(root.error());
  // Pages written as direct dictionaries inside /Kids are not in the page
  // list, so the new tree would drop them: refused before anything changes.
  bool direct = false;
  model::walk_pages(
      doc, [](cos::ObjRef, const cos::Dict&, const cos::Dict&) {},
      [&](cos::ObjRef, const cos::Array& kids) {
        direct = direct || std::any_of(kids.begin(), kids.end(), [](const cos::Object& kid) { return kid.as_dict(); });
      });
  if (direct)
    return std::unexpected(
        OrganizeError::invalid("the page tree holds pages written inside a Kids array, not as objects of their own; "
                               "rebuilding it would lose them"));

  cos::Array kids;
  kids.reserve(pages.size());
  for (const PageEntry& entry : pages) {
    auto changed = doc.update_dict(entry.ref.num, entry.ref.gen, [&](cos::Dict& page) {
      // Only what the page lacks: its own values already win over its
      // ancestors', so the page shows what it showed before.
      for (std::string_view key : kInherited) {
        if (page.contains(key)) continue;
        if (const cos::Object* value = entry.attributes.get(key)) page.entries_mut().emplace_back(key, value->clone());
      }
      page.set("Parent", cos::Object(*root));
    });
    if (!changed) return std::unexpected(OrganizeError::from_cos(changed.error()));
    kids.emplace_back(entry.ref);
  }

  auto changed = doc.update_dict(root->num, root->gen, [&](cos::Dict& node) {
    node.set("Type", cos::Object::name("Pages"));
    node.set("Kids", cos::Object(std::move(kids)));
    node.set("Count", cos::Object(static_cast<std::int64_t>(pages.size())));
    for (std::string_view key : kInherited) node.remove(key);
    node.remove("Parent");
  });
  if (!changed) return std::unexpected(OrganizeError::from_cos(changed.error()));
  return {};
}

}  // namespace tavrel::organize
