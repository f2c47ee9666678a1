#include <algorithm>
#include <array>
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
