// Link, destination and name clean-up.
#include "optimize/links.h"

#include <algorithm>
#include <deque>

namespace tavrel::optimize::links {
namespace {

// The catalog, when the trailer's /Root is a reference to a dictionary (or
// stream); its reference in `root`.
cos::SharedObject catalog_of(const cos::Document& doc, cos::ObjRef& root) {
  // A dictionary written directly under /Root counts as no catalog, because callers need its
  // reference to store changes.
  const cos::Object* given = doc.trailer().get("Root");
  const auto ref = given ? given->as_ref() : std::nullopt;
  if (!ref) return nullptr;
  // The reference is set before the object is checked, so callers may use it only when the
  // returned pointer is not null.
  root = *ref;
  cos::SharedObject catalog = doc.get(ref->num, ref->gen);
  return catalog->dict_of() ? catalog : nullptr;
}

// One set takes the keys of the catalog's Dests dictionary and the strings of the name tree, so a
// name defined in either place counts as defined. Without a catalog the set is empty and no named
// destination passes valid().
Names defined_names(const cos::Document& doc) {
  Names defined;
  cos::ObjRef root;
  const cos::SharedObject catalog = catalog_of(doc, root);
  if (!catalog) return defined;
  const cos::Dict& cd = *catalog->dict_of();
  if (const cos::Object* dests = cd.get("Dests")) {
    const cos::SharedObject resolved = doc.resolve(*dests);
    if (const cos::Dict* d = resolved->dict_of())
      for (const auto& [key, value] : *d) defined.insert(key);
  }
  if (auto tree = names_tree(doc, cd))
    for (auto& [key, value] : tree_entries(doc, *tree)) defined.insert(std::move(key));
  return defined;
}

// A string or a name directly, or through one reference.
std::optional<std::string> named(const cos::Document& doc, const cos::Object& value) {
  // A direct value is tried first; only a reference needs the document.
  if (auto bytes = dest_name(value)) return bytes;
  if (value.as_ref()) return dest_name(*doc.resolve(value));
  return std::nullopt;
}

// Every name that a Dest or a go-to action's D gives, in every object.
Names referenced_names(const cos::Document& doc, const cos::Object& catalog) {
  // The search uses its own stack, so deeply nested values cost heap rather than call depth.
  // References are not followed: the loop below visits each numbered object itself, which also
  // keeps reference cycles from trapping it.
  Names referenced;
  const auto search = [&](const cos::Object& object) {
    std::vector<const cos::Object*> stack{&object};
    while (!stack.empty()) {
      const cos::Object* value = stack.back();
      stack.pop_back();
      if (const cos::Array* array = value->as_array()) {
        for (const cos::Object& element : *array) stack.push_back(&element);
        continue;
      }
      const cos::Dict* dict = value->dict_of();
      if (!dict) continue;
      // A destination given as a reference to a string object counts too:
      // the link that names it would otherwise break.
      if (const cos::Object* dest = dict->get("Dest"))
        if (auto name = named(doc, *dest)) referenced.insert(std::move(*name));
      // GoToR looks its name up in another file, so counting it can only keep a local name of the
      // same spelling and never removes one.
      const auto kind = dict->name("S");
      if (kind == "GoTo" || kind == "GoToE" || kind == "GoToR")
        if (const cos::Object* d = dict->get("D"))
          if (auto name = named(doc, *d)) referenced.insert(std::move(*name));
      for (const auto& [key, entry] : *dict) stack.push_back(&entry);
    }
  };
  for (const std::uint32_t num : doc.object_numbers()) search(*doc.get(num, doc.generation(num)));
  // The catalog may already have been searched under its number; the set makes the repeat
  // harmless.
  search(catalog);
  return referenced;
}

}  // namespace

// Gives the root of the destination name tree as it stands in the catalog's Names dictionary,
// often a reference. It is returned by value because `resolved`, which holds the original, may be
// released on return.
std::optional<cos::Object> names_tree(const cos::Document& doc, const cos::Dict& catalog) {
  const cos::Object* names = catalog.get("Names");
  if (!names) return std::nullopt;
  const cos::SharedObject resolved = doc.resolve(*names);
  const cos::Dict* d = resolved->dict_of();
  const cos::Object* dests = d ? d->get("Dests") : nullptr;
  if (!dests) return std::nullopt;
  return *dests;
}

// Walks the tree breadth first and lists its key and value pairs. Duplicate keys are kept, and the
// order is that of the walk: leaves at different depths can come out unsorted, so a caller that
// writes a tree must sort first.
std::vector<std::pair<std::string, cos::Object>> tree_entries(const cos::Document& doc, const cos::Object& root) {
  std::vector<std::pair<std::string, cos::Object>> out;
  // `value` points into the Kids array that `holder` keeps alive; the root needs no holder because
  // the caller owns it.
  struct Node {
    cos::SharedObject holder;
    const cos::Object* value;
    std::uint32_t depth;
  };
  std::deque<Node> queue;
  queue.push_back({nullptr, &root, 0});
  std::unordered_set<cos::ObjRef> visited;
  while (!queue.empty()) {
    const Node node = queue.front();
    queue.pop_front();
    // The root has depth 0, so nodes at exactly kMaxTreeDepth are still read and deeper ones are
    // dropped.
    if (node.depth > kMaxTreeDepth) continue;
    // Only references can lead back to an earlier node, so only they are remembered.
    if (auto ref = node.value->as_ref())
      if (!visited.insert(*ref).second) continue;
    const cos::SharedObject resolved = doc.resolve(*node.value);
    const cos::Dict* dict = resolved->dict_of();
    if (!dict) continue;
    if (const cos::Object* names = dict->get("Names")) {
      const cos::SharedObject list = doc.resolve(*names);
      // Keys and values alternate. The bound `i + 1` leaves out a last key with no value: [a 1 b]
      // gives only (a, 1), and an empty array gives nothing.
      if (const cos::Array* array = list->as_array())
        for (std::size_t i = 0; i + 1 < array->size(); i += 2) {
          // The key is resolved to read its bytes, and a pair whose key is not a string is
          // skipped. The value stays as stored, so a reference is still a reference when the tree
          // is written again.
          const cos::SharedObject key = doc.resolve((*array)[i]);
          if (const cos::PdfString* s = key->as_string()) out.emplace_back(s->bytes, (*array)[i + 1]);
        }
    }
    if (const cos::Object* kids = dict->get("Kids")) {
      const cos::SharedObject list = doc.resolve(*kids);
      if (const cos::Array* array = list->as_array())
        for (const cos::Object& kid : *array) queue.push_back({list, &kid, node.depth + 1});
    }
  }
  return out;
}

// Dest takes precedence over A. Null means that the item has no go-to destination within this
// document, as with a web link, and remove_invalid leaves such items alone.
cos::SharedObject destination(const cos::Document& doc, const cos::Dict& item) {
  if (const cos::Object* dest = item.get("Dest")) return doc.resolve(*dest);
  const cos::Object* given = item.get("A");
  if (!given) return nullptr;
  const cos::SharedObject action = doc.resolve(*given);
  const cos::Dict* a = action->dict_of();
  if (!a || a->name("S") != "GoTo") return nullptr;
  const cos::Object* d = a->get("D");
  return d ? doc.resolve(*d) : nullptr;
}

// Strings and names share one key space: (Intro) and /Intro both give "Intro".
std::optional<std::string> dest_name(const cos::Object& value) {
  if (const cos::PdfString* s = value.as_string()) return s->bytes;
  if (auto name = value.as_name()) return std::string(*name);
  return std::nullopt;
}

// An explicit destination is judged by the first element of its array, a named one by whether the
// name is defined. Any other kind of value fails.
bool valid(const cos::Object& dest, const std::unordered_set<cos::ObjRef>& page_set, std::uint64_t page_count,
           const Names& defined) {
  if (const cos::Array* array = dest.as_array()) {
    if (array->empty()) return false;
    const cos::Object& first = array->front();
    // A reference has to be one of the listed pages; pointing at some other existing object is not
    // enough.
    if (auto ref = first.as_ref()) return page_set.contains(*ref);
    if (first.kind() == cos::Object::Kind::Integer) {
      // Page numbers count from zero: with 3 pages, 2 passes while 3 and -1 fail. The sign is
      // tested before the cast to unsigned.
      const std::int64_t n = *first.as_int();
      return n >= 0 && static_cast<std::uint64_t>(n) < page_count;
    }
    return false;
  }
  if (auto name = dest_name(dest)) return defined.contains(*name);
  return false;
}

// Returns the links removed, then the bookmarks cleared. A bad link leaves its page's Annots, but
// a bad bookmark stays in the outline, since its First and Next entries lead to other items. An
// error returns at once, with earlier changes already stored.
std::expected<std::pair<std::uint64_t, std::uint64_t>, cos::CosError> remove_invalid(
    cos::Document& doc, std::span<const cos::ObjRef> pages) {
  const std::unordered_set<cos::ObjRef> page_set(pages.begin(), pages.end());
  // Collected once, since neither loop below adds or removes a named destination.
  const Names defined = defined_names(doc);
  const auto reachable = [&](const cos::Dict& item) {
    const cos::SharedObject dest = destination(doc, item);
    return !dest || valid(*dest, page_set, pages.size(), defined);
  };

  std::uint64_t links = 0;
  for (const cos::ObjRef& page_ref : pages) {
    const cos::SharedObject page = doc.get(page_ref.num, page_ref.gen);
    const cos::Dict* pd = page->dict_of();
    const cos::Object* annots = pd ? pd->get("Annots") : nullptr;
    if (!annots) continue;
    const cos::SharedObject list = doc.resolve(*annots);
    const cos::Array* array = list->as_array();
    if (!array) continue;
    cos::Array kept;
    std::uint64_t dropped = 0;
    for (const cos::Object& element : *array) {
      const cos::SharedObject annot = doc.resolve(element);
      const cos::Dict* ad = annot->dict_of();
      if (ad && ad->name("Subtype") == "Link" && !reachable(*ad)) {
        ++dropped;
        continue;
      }
      // The element is kept, not the resolved annotation, so references stay references.
      kept.push_back(element);
    }
    if (dropped == 0) continue;
    // The shortened list becomes a direct array on this page, even where Annots was a reference;
    // the array referred to is not changed.
    auto stored = doc.update_dict(page_ref.num, page_ref.gen,
                                  [&](cos::Dict& target) { target.set("Annots", cos::Object(std::move(kept))); });
    if (!stored) return std::unexpected(stored.error());
    links += dropped;
  }

  std::uint64_t bookmarks = 0;
  cos::ObjRef root;
  const cos::SharedObject catalog = catalog_of(doc, root);
  const cos::Object* outlines = catalog ? catalog->dict_of()->get("Outlines") : nullptr;
  const cos::SharedObject outline = outlines ? doc.resolve(*outlines) : nullptr;
  const cos::Dict* od = outline ? outline->dict_of() : nullptr;
  const auto first = od ? od->reference("First") : std::nullopt;
  if (first) {
    std::vector<cos::ObjRef> stack{*first};
    std::unordered_set<cos::ObjRef> visited;
    while (!stack.empty()) {
      const cos::ObjRef ref = stack.back();
      stack.pop_back();
      // A repeated reference is skipped, which ends cycles. Once more than kMaxOutlineItems
      // distinct items have been seen, the rest are popped without pushing more, so the loop still
      // ends.
      if (!visited.insert(ref).second || visited.size() > kMaxOutlineItems) continue;
      const cos::SharedObject item = doc.get(ref.num, ref.gen);
      const cos::Dict* id = item->dict_of();
      if (!id) continue;
      // Next goes on the stack before First, so an item's children are visited before its
      // siblings.
      if (auto next = id->reference("Next")) stack.push_back(*next);
      if (auto child = id->reference("First")) stack.push_back(*child);
      if (reachable(*id)) continue;
      // Both keys go: with only Dest removed, destination() would fall back to an action in A.
      auto stored = doc.update_dict(ref.num, ref.gen, [](cos::Dict& target) {
        target.remove("Dest");
        target.remove("A");
      });
      if (!stored) return std::unexpected(stored.error());
      ++bookmarks;
    }
  }
  return std::pair{links, bookmarks};
}

// Handles both stores of named destinations, first the name tree and then the catalog's Dests
// dictionary, against one set of referenced names. The result is the number of entries dropped
// from the two together.
std::expected<std::uint64_t, cos::CosError> remove_unreferenced_dests(cos::Document& doc) {
  cos::ObjRef root;
  const cos::SharedObject catalog = catalog_of(doc, root);
  if (!catalog) return 0;
  const Names referenced = referenced_names(doc, *catalog);
  std::uint64_t removed = 0;

  if (auto tree = names_tree(doc, *catalog->dict_of())) {
    auto entries = tree_entries(doc, *tree);
    std::vector<std::pair<std::string, cos::Object>> kept;
    for (auto& entry : entries)
      if (referenced.contains(entry.first)) kept.push_back(std::move(entry));
    // Moving entries out does not change the size of `entries`, so the comparison holds. With 5
    // entries and 3 referenced, 2 are removed and the new node lists 6 elements; with none
    // dropped, the tree keeps its shape.
    if (kept.size() != entries.size()) {
      removed += entries.size() - kept.size();
      // A name tree is searched by key order, which the walk does not guarantee. The stable sort
      // keeps equal keys in the order they were found.
      std::ranges::stable_sort(kept, {}, &std::pair<std::string, cos::Object>::first);
      cos::Array flat;
      for (auto& [key, value] : kept) {
        flat.push_back(cos::Object::string(key));
        flat.push_back(std::move(value));
      }
      const std::uint32_t node = doc.add(cos::Dict{{"Names", cos::Object(std::move(flat))}});
      const cos::Object node_ref(cos::ObjRef{node, 0});
      // Not null here, because names_tree found the tree through this same entry.
      const cos::Object* names = catalog->dict_of()->get("Names");
      if (auto ref = names->as_ref()) {
        auto stored = doc.update_dict(ref->num, ref->gen, [&](cos::Dict& target) { target.set("Dests", node_ref); });
        if (!stored) return std::unexpected(stored.error());
      } else {
        auto stored = doc.update_dict(root.num, root.gen, [&](cos::Dict& target) {
          if (cos::Object* inner = target.get_mut("Names"); inner && inner->as_dict_mut())
            inner->as_dict_mut()->set("Dests", node_ref);
        });
        if (!stored) return std::unexpected(stored.error());
      }
    }
  }

  // The catalog is fetched again because the step above may have stored a new version of it, while
  // `catalog` still holds the earlier object.
  const cos::SharedObject current = doc.get(root.num, root.gen);
  const cos::Dict* cd = current->dict_of();
  if (!cd) return std::unexpected(cos::CosError::not_dictionary(root));
  const cos::Object* dests = cd->get("Dests");
  if (!dests) return removed;
  const cos::SharedObject old = doc.resolve(*dests);
  const cos::Dict* od = old->dict_of();
  if (!od) return removed;
  cos::Dict fresh;
  std::uint64_t dropped = 0;
  for (const auto& [key, value] : *od) {
    if (referenced.contains(key)) {
      fresh.set(key, value);
    } else {
      ++dropped;
    }
  }
  if (dropped == 0) return removed;
  removed += dropped;
  // A Dests dictionary with its own number is replaced under that number, so the catalog's
  // reference stays right; a direct one is set inside the catalog.
  if (auto ref = dests->as_ref()) {
    doc.set(ref->num, ref->gen, cos::Object(std::move(fresh)));
  } else {
    auto stored = doc.update_dict(root.num, root.gen,
                                  [&](cos::Dict& target) { target.set("Dests", cos::Object(std::move(fresh))); });
    if (!stored) return std::unexpected(stored.error());
  }
  return removed;
}

}  // namespace tavrel::optimize::links
