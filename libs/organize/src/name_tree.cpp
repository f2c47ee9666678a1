/*
 * Walks PDF name trees with an explicit stack and builds three readers on that one walk.
 * for_each_name_pair hands pairs to a callback, whose return value decides whether the walk goes
 * on. name_tree_entries always goes on and copies each pair out, name_tree_lookup stops at the
 * first equal key, and named_dest tries the catalog's /Dests dictionary before it runs a lookup in
 * the tree under /Names.
 */
#include "organize/name_tree.h"

#include <unordered_set>

#include "name_tree_walk.h"

namespace tavrel::organize {
namespace detail {

cos::SharedObject resolved(const cos::Document& doc, const cos::SharedObject& owner, const cos::Object& value) {
  if (auto ref = value.as_ref()) return doc.get(*ref);
  return cos::SharedObject(owner, &value);
}

void for_each_name_pair(const cos::Document& doc, const cos::Object& node, std::uint8_t depth, bool name_keys,
                        const std::function<bool(std::string_view key, const cos::Object& value)>& visit) {
  struct Pending {
    cos::SharedObject node;
    unsigned depth;
  };
  std::unordered_set<cos::ObjRef> visited;
  // Follows a reference only the first time it is met.
  auto open = [&](const cos::SharedObject& owner, const cos::Object& value) -> cos::SharedObject {
    if (auto ref = value.as_ref(); ref && !visited.insert(*ref).second) return nullptr;
    return resolved(doc, owner, value);
  };

  // The caller's node outlives the walk: it needs no owner.
  std::vector<Pending> stack{{cos::SharedObject(cos::SharedObject(), &node), depth}};
  while (!stack.empty()) {
    Pending pending = std::move(stack.back());
    stack.pop_back();
    // The count starts at the caller's depth, so with a limit of 32 a walk started at 30 still
    // reads three levels: 30, 31 and 32.
    if (pending.depth > import::kMaxNameTreeDepth) continue;
    // A node's reference is opened when it is popped, not when it is pushed, so a node named twice
    // is read at its first place in tree order.
    const cos::SharedObject current = open(pending.node, *pending.node);
    const cos::Dict* dict = current ? current->dict_of() : nullptr;
    if (dict == nullptr) continue;

    if (const cos::Object* names_value = dict->get("Names")) {
      const cos::SharedObject names = open(current, *names_value);
      if (const cos::Array* pairs = names ? names->as_array() : nullptr) {
        // Testing i + 1 drops a last key that has no value: five elements give two pairs.
        for (std::size_t i = 0; i + 1 < pairs->size(); i += 2) {
          const cos::SharedObject key = resolved(doc, names, (*pairs)[i]);
          if (!key) continue;
          std::string_view bytes;
          if (const cos::PdfString* text = key->as_string())
            bytes = text->bytes;
          else if (auto name = key->as_name(); name && name_keys)
            bytes = *name;
          else
            continue;
          if (!visit(bytes, (*pairs)[i + 1])) return;
        }
      }
    }
    if (const cos::Object* kids_value = dict->get("Kids")) {
      const cos::SharedObject kids = open(current, *kids_value);
      if (const cos::Array* list = kids ? kids->as_array() : nullptr) {
        // Pushed last to first because the stack pops from its end: kids [a, b] go on as b, a, and
        // a's whole subtree is read before b.
        for (auto kid = list->rbegin(); kid != list->rend(); ++kid)
          stack.push_back({cos::SharedObject(kids, &*kid), pending.depth + 1});
      }
    }
  }
}

}  // namespace detail

namespace import {

void name_tree_entries(const cos::Document& doc, const cos::Object& node, std::uint8_t depth,
                       std::vector<NameTreeEntry>& out) {
  detail::for_each_name_pair(doc, node, depth, false, [&](std::string_view key, const cos::Object& value) {
    out.emplace_back(std::string(key), value.clone());
    return true;
  });
}

std::optional<cos::Object> name_tree_lookup(const cos::Document& doc, const cos::Object& node, std::string_view key,
                                            std::uint8_t depth) {
  std::optional<cos::Object> found;
  // Compares the keys one by one without using /Limits, so the tree need not be sorted for a key
  // to be found.
  detail::for_each_name_pair(doc, node, depth, false, [&](std::string_view bytes, const cos::Object& value) {
    if (bytes != key) return true;
    // A match ends the walk even when its value resolves to nothing; the result is then empty and
    // later equal keys are not tried.
    if (const cos::SharedObject target = doc.resolve(value)) found = *target;
    return false;
  });
  return found;
}

std::optional<cos::Object> named_dest(const cos::Document& doc, std::string_view name) {
  const auto root = doc.root();
  const cos::SharedObject catalog_object = root ? doc.get(*root) : nullptr;
  const cos::Dict* catalog = catalog_object ? catalog_object->as_dict() : nullptr;
  if (catalog == nullptr) return std::nullopt;

  if (const cos::Object* dests_value = catalog->get("Dests")) {
    const cos::SharedObject dests = doc.resolve(*dests_value);
    const cos::Dict* table = dests ? dests->as_dict() : nullptr;
    if (const cos::Object* value = table ? table->get(name) : nullptr) {
      // A name found in this dictionary is settled here: when its value resolves to nothing, the
      // name tree is not asked.
      if (const cos::SharedObject target = doc.resolve(*value)) return *target;
      return std::nullopt;
    }
  }
  if (const cos::Object* names_value = catalog->get("Names")) {
    const cos::SharedObject names = doc.resolve(*names_value);
    const cos::Dict* dict = names ? names->as_dict() : nullptr;
    if (const cos::Object* tree = dict ? dict->get("Dests") : nullptr) return name_tree_lookup(doc, *tree, name, 0);
  }
  return std::nullopt;
}

}  // namespace import
}  // namespace tavrel::organize
