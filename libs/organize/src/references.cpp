#include "organize/references.h"

#include <string>
#include <utility>
#include <vector>

#include "organize/outline.h"

namespace tavrel::organize {
namespace {

using Names = std::unordered_set<std::string>;

// The dictionary of a dictionary or stream object.
const cos::Dict* dict_of(const cos::SharedObject& object) { return object ? object->dict_of() : nullptr; }

// Stores `dict` as the dictionary of the object under `ref` (a stream keeps
// its data).
OrganizeResult<> store_dict(cos::Document& doc, cos::ObjRef ref, cos::Dict dict) {
  auto changed = doc.update_dict(ref.num, ref.gen, [&](cos::Dict& d) { d = std::move(dict); });
  if (!changed) return std::unexpected(OrganizeError::from_cos(changed.error()));
  return {};
}

// The value is a destination to a target, or a name whose destination was removed.
bool names_target(const cos::Document& doc, const cos::Object* value, const RefSet& targets, const Names& removed) {
  if (!value) return false;
  const cos::SharedObject resolved = doc.resolve(*value);
  if (const cos::PdfString* s = resolved->as_string()) return removed.contains(s->bytes);
  if (auto name = resolved->as_name()) return removed.contains(std::string(*name));
  return goes_to(doc, *resolved, targets);
}

// Removes the entries of a destinations dictionary that lead to a target.
bool prune_legacy(const cos::Document& doc, cos::Dict& dests, const RefSet& targets, Names& removed) {
  auto& entries = dests.entries_mut();
  const std::size_t before = entries.size();
  std::erase_if(entries, [&](const cos::Dict::Entry& entry) {
    if (!goes_to(doc, entry.second, targets)) return false;
    removed.insert(entry.first);
    return true;
  });
  return entries.size() != before;
}

// Drops the pairs of the node's /Names that lead to a target; true when any went.
bool prune_names(const cos::Document& doc, cos::Dict& node, const RefSet& targets, Names& removed) {
  const cos::Object* names_entry = node.get("Names");
  if (!names_entry) return false;
  const cos::SharedObject names = doc.resolve(*names_entry);
  const cos::Array* pairs = names->as_array();
  if (!pairs) return false;
  cos::Array kept;
  bool dropped = false;
  for (std::size_t i = 0; i < pairs->size(); i += 2) {
    if (i + 1 < pairs->size() && goes_to(doc, (*pairs)[i + 1], targets)) {
      const cos::SharedObject key = doc.resolve((*pairs)[i]);
      if (const cos::PdfString* s = key->as_string()) removed.insert(s->bytes);
      dropped = true;
      continue;
    }
    kept.push_back((*pairs)[i]);
    if (i + 1 < pairs->size()) kept.push_back((*pairs)[i + 1]);
  }
  if (dropped) node.set("Names", cos::Object(std::move(kept)));
  return dropped;
}

// The indirect kids of a node that were not visited yet, onto the stack.
void push_kids(const cos::Document& doc, const cos::Dict& node, RefSet& visited, std::vector<cos::ObjRef>& stack) {
  const cos::Object* kids_entry = node.get("Kids");
  if (!kids_entry) return;
  const cos::SharedObject kids = doc.resolve(*kids_entry);
  const cos::Array* array = kids->as_array();
  if (!array) return;
  // Reversed, so that kids are taken in their order.
  for (auto it = array->rbegin(); it != array->rend(); ++it)
    if (auto ref = it->as_ref(); ref && !visited.contains(*ref)) stack.push_back(*ref);
}

// Prunes every node of a name tree reachable from the stack, each once,
// without recursion.
OrganizeResult<> prune_tree_nodes(cos::Document& doc, std::vector<cos::ObjRef> stack, RefSet& visited,
                                  const RefSet& targets, Names& removed) {
  while (!stack.empty()) {
    const cos::ObjRef ref = stack.back();
    stack.pop_back();
    if (!visited.insert(ref).second) continue;
    const cos::SharedObject object = doc.get(ref);
    const cos::Dict* dict = dict_of(object);
    if (!dict) continue;
    cos::Dict node = *dict;
    const bool changed = prune_names(doc, node, targets, removed);
    push_kids(doc, node, visited, stack);
    if (changed)
      if (auto stored = store_dict(doc, ref, std::move(node)); !stored) return stored;
  }
  return {};
}

// Prunes the tree of a /Dests slot; a direct root comes back changed when
// its own /Names changed (its kids are stored already).
OrganizeResult<std::optional<cos::Dict>> prune_tree_slot(cos::Document& doc, const cos::Object& value,
                                                         const RefSet& targets, Names& removed) {
  RefSet visited;
  if (auto ref = value.as_ref()) {
    if (auto pruned = prune_tree_nodes(doc, {*ref}, visited, targets, removed); !pruned)
      return std::unexpected(pruned.error());
    return std::nullopt;
  }
  const cos::Dict* direct = value.as_dict();
  if (!direct) return std::nullopt;
  cos::Dict root = *direct;
  const bool changed = prune_names(doc, root, targets, removed);
  std::vector<cos::ObjRef> stack;
  push_kids(doc, root, visited, stack);
  if (auto pruned = prune_tree_nodes(doc, std::move(stack), visited, targets, removed); !pruned)
    return std::unexpected(pruned.error());
  if (!changed) return std::nullopt;
  return std::optional<cos::Dict>(std::move(root));
}

OrganizeResult<> drop_named_destinations(cos::Document& doc, const RefSet& targets, Names& removed) {
  const auto root = doc.root();
  if (!root) return {};
  const cos::SharedObject catalog_dict_object = doc.get(*root);
  const cos::Dict* catalog_dict = dict_of(catalog_dict_object);
  if (!catalog_dict) return {};
  cos::Dict catalog = *catalog_dict;
  bool catalog_changed = false;

  if (const cos::Object* dests = catalog.get("Dests")) {
    if (const cos::Dict* direct = dests->as_dict()) {
      cos::Dict copy = *direct;
      if (prune_legacy(doc, copy, targets, removed)) {
        catalog.set("Dests", cos::Object(std::move(copy)));
        catalog_changed = true;
      }
    } else if (auto ref = dests->as_ref()) {
      const cos::SharedObject held_object = doc.get(*ref);
      if (const cos::Dict* held = dict_of(held_object)) {
        cos::Dict copy = *held;
        if (prune_legacy(doc, copy, targets, removed))
          if (auto stored = store_dict(doc, *ref, std::move(copy)); !stored) return stored;
      }
    }
  }

  if (const cos::Object* names = catalog.get("Names")) {
    if (const cos::Dict* direct = names->as_dict()) {
      if (const cos::Object* tree = direct->get("Dests")) {
        auto pruned = prune_tree_slot(doc, *tree, targets, removed);
        if (!pruned) return std::unexpected(pruned.error());
        if (*pruned) {
          cos::Dict copy = *direct;
          copy.set("Dests", cos::Object(std::move(**pruned)));
          catalog.set("Names", cos::Object(std::move(copy)));
          catalog_changed = true;
        }
      }
    } else if (auto ref = names->as_ref()) {
      const cos::SharedObject held = doc.get(*ref);
      const cos::Dict* names_dict = dict_of(held);
      if (const cos::Object* tree = names_dict ? names_dict->get("Dests") : nullptr) {
        auto pruned = prune_tree_slot(doc, *tree, targets, removed);
        if (!pruned) return std::unexpected(pruned.error());
        if (*pruned) {
          auto changed = doc.update_dict(ref->num, ref->gen,
                                         [&](cos::Dict& d) { d.set("Dests", cos::Object(std::move(**pruned))); });
          if (!changed) return std::unexpected(OrganizeError::from_cos(changed.error()));
        }
      }
    }
  }

  if (catalog_changed) return store_dict(doc, *root, std::move(catalog));
  return {};
}

// An entry to remove from an object.
struct Removal {
  cos::ObjRef object;
  const char* key;
};

// Records the /Dest and GoTo /A of an item that lead to a target.
void examine(const cos::Document& doc, cos::ObjRef item, const RefSet& targets, const Names& removed,
             std::vector<Removal>& out) {
  const cos::SharedObject object = doc.get(item);
  const cos::Dict* dict = dict_of(object);
  if (!dict) return;
  if (names_target(doc, dict->get("Dest"), targets, removed)) out.push_back({item, "Dest"});
  if (const cos::Object* a = dict->get("A")) {
    const cos::SharedObject action = doc.resolve(*a);
    const cos::Dict* action_dict = action->dict_of();
    if (action_dict && action_dict->name("S") == "GoTo" && names_target(doc, action_dict->get("D"), targets, removed))
      out.push_back({item, "A"});
  }
}

}  // namespace

bool goes_to(const cos::Document& doc, const cos::Object& object, const RefSet& targets) {
  const cos::SharedObject resolved = doc.resolve(object);
  cos::SharedObject dest = resolved;
  if (const cos::Dict* dict = resolved->dict_of()) {
    const cos::Object* d = dict->get("D");
    if (!d) return false;
    dest = doc.resolve(*d);
  }
  const cos::Array* array = dest->as_array();
  if (!array || array->empty()) return false;
  auto first = array->front().as_ref();
  return first && targets.contains(*first);
}

OrganizeResult<> drop_widgets(cos::Document& doc, std::span<const cos::ObjRef> deleted) {
  std::vector<cos::ObjRef> stack;
  for (cos::ObjRef page : deleted) {
    const cos::SharedObject dict_object = doc.get(page);
    const cos::Dict* dict = dict_of(dict_object);
    const cos::Object* annots_entry = dict ? dict->get("Annots") : nullptr;
    if (!annots_entry) continue;
    const cos::SharedObject annots = doc.resolve(*annots_entry);
    const cos::Array* array = annots->as_array();
    if (!array) continue;
    for (const cos::Object& element : *array) {
      auto ref = element.as_ref();
      if (!ref) continue;
      const cos::SharedObject annot_object = doc.get(*ref);
      const cos::Dict* annot = dict_of(annot_object);
      if (annot && annot->name("Subtype") == "Widget") stack.push_back(*ref);
    }
  }

  // Every reference equal to `field` removed from an array.
  auto without = [](const cos::Array& array, cos::ObjRef field) {
    cos::Array kept;
    for (const cos::Object& e : array)
      if (e.as_ref() != field) kept.push_back(e);
    return kept;
  };
  auto holds = [](const cos::Array& array, cos::ObjRef field) {
    return std::any_of(array.begin(), array.end(), [&](const cos::Object& e) { return e.as_ref() == field; });
  };

  // Each field leaves its parent at most once, so the stack ends.
  RefSet done;
  while (!stack.empty()) {
    const cos::ObjRef field = stack.back();
    stack.pop_back();
    if (!done.insert(field).second) continue;
    const cos::SharedObject dict_object = doc.get(field);
    const cos::Dict* dict = dict_of(dict_object);
    if (!dict) continue;
    const cos::Object* parent_entry = dict->get("Parent");
    if (auto parent = parent_entry ? parent_entry->as_ref() : std::nullopt) {
      const cos::SharedObject parent_object = doc.get(*parent);
      const cos::Dict* parent_dict = dict_of(parent_object);
      if (!parent_dict) continue;
      const cos::Object* kids_entry = parent_dict->get("Kids");
      if (!kids_entry) continue;
      const cos::SharedObject kids = doc.resolve(*kids_entry);
      const cos::Array* array = kids->as_array();
      if (!array || !holds(*array, field)) continue;
      cos::Array kept = without(*array, field);
      const bool emptied = kept.empty();
      auto changed =
          doc.update_dict(parent->num, parent->gen, [&](cos::Dict& d) { d.set("Kids", cos::Object(std::move(kept))); });
      if (!changed) return std::unexpected(OrganizeError::from_cos(changed.error()));
      if (emptied) stack.push_back(*parent);
      continue;
    }
    const auto root = doc.root();
    if (!root) continue;
    const cos::SharedObject catalog_object = doc.get(*root);
    const cos::Dict* catalog = dict_of(catalog_object);
    const cos::Object* form_entry = catalog ? catalog->get("AcroForm") : nullptr;
    if (!form_entry) continue;
    const cos::SharedObject form = doc.resolve(*form_entry);
    const cos::Dict* form_dict = form->dict_of();
    const cos::Object* fields_entry = form_dict ? form_dict->get("Fields") : nullptr;
    if (!fields_entry) continue;
    const cos::SharedObject fields = doc.resolve(*fields_entry);
    const cos::Array* array = fields->as_array();
    if (!array || !holds(*array, field)) continue;
    cos::Array kept = without(*array, field);
    if (auto form_ref = form_entry->as_ref()) {
      auto changed = doc.update_dict(form_ref->num, form_ref->gen,
                                     [&](cos::Dict& d) { d.set("Fields", cos::Object(std::move(kept))); });
      if (!changed) return std::unexpected(OrganizeError::from_cos(changed.error()));
    } else {
      cos::Dict copy = *form_dict;
      copy.set("Fields", cos::Object(std::move(kept)));
      auto changed =
          doc.update_dict(root->num, root->gen, [&](cos::Dict& d) { d.set("AcroForm", cos::Object(std::move(copy))); });
      if (!changed) return std::unexpected(OrganizeError::from_cos(changed.error()));
    }
  }
  return {};
}

OrganizeResult<> drop_destinations_to(cos::Document& doc, const RefSet& targets, const PageList& remaining) {
  Names removed;
  if (auto named = drop_named_destinations(doc, targets, removed); !named) return named;

  std::vector<Removal> removals;
  if (auto root = outline::outline_root(doc)) {
    outline::Visited visited{*root};
    std::vector<cos::ObjRef> stack{*root};
    while (!stack.empty()) {
      const cos::ObjRef node = stack.back();
      stack.pop_back();
      for (cos::ObjRef child : outline::children_of(doc, node, visited)) {
        examine(doc, child, targets, removed, removals);
        stack.push_back(child);
      }
    }
  }
  for (const PageEntry& page : remaining) {
    const cos::SharedObject dict_object = doc.get(page.ref);
    const cos::Dict* dict = dict_of(dict_object);
    const cos::Object* annots_entry = dict ? dict->get("Annots") : nullptr;
    if (!annots_entry) continue;
    const cos::SharedObject annots = doc.resolve(*annots_entry);
    const cos::Array* array = annots->as_array();
    if (!array) continue;
    for (const cos::Object& element : *array) {
      auto ref = element.as_ref();
      if (!ref) continue;
      const cos::SharedObject annot_object = doc.get(*ref);
      const cos::Dict* annot = dict_of(annot_object);
      if (annot && annot->name("Subtype") == "Link") examine(doc, *ref, targets, removed, removals);
    }
  }

  if (auto root = doc.root()) {
    const cos::SharedObject catalog_object = doc.get(*root);
    const cos::Dict* catalog = dict_of(catalog_object);
    if (const cos::Object* open = catalog ? catalog->get("OpenAction") : nullptr) {
      const cos::SharedObject action = doc.resolve(*open);
      bool drop = false;
      if (const cos::Dict* dict = action->as_dict())
        drop = dict->name("S") == "GoTo" && names_target(doc, dict->get("D"), targets, removed);
      else
        drop = names_target(doc, action.get(), targets, removed);
      if (drop) removals.push_back({*root, "OpenAction"});
    }
  }

  for (const Removal& removal : removals) {
    auto changed =
        doc.update_dict(removal.object.num, removal.object.gen, [&](cos::Dict& d) { d.remove(removal.key); });
    if (!changed) return std::unexpected(OrganizeError::from_cos(changed.error()));
  }
  return {};
}

}  // namespace tavrel::organize
