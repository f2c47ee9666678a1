// Deleting a field: its widgets leave the pages' /Annots and the field leaves
// its parent's /Kids or the form's /Fields. The objects stay unreferenced
// (a full rewrite drops them).
#include <unordered_map>
#include <unordered_set>

#include "cos/document.h"
#include "forms/author.h"
#include "forms/listing.h"
#include "read.h"

namespace tavrel::forms::author {

using detail::dict_of;

namespace {

// The elements of an array value (resolved) without the references in
// `gone`; a value that is not an array counts as an empty one.
cos::Array without(const cos::Document& doc, const cos::Object* value, const std::unordered_set<cos::ObjRef>& gone,
                   bool& removed) {
  removed = false;
  if (!value) return {};
  const cos::SharedObject resolved = doc.resolve(*value);
  const cos::Array* items = resolved->as_array();
  if (!items) return {};
  cos::Array kept;
  kept.reserve(items->size());
  for (const cos::Object& item : *items) {
    const auto ref = item.as_ref();
    if (ref && gone.contains(*ref)) {
      removed = true;
      continue;
    }
    kept.push_back(item);
  }
  return kept;
}

// Removes the references in `gone` from the array under `key` of the holder
// and sets the rest there as a direct array. A holder that is not a
// dictionary is left as it is.
void prune(cos::Document& doc, const std::unordered_set<cos::ObjRef>& gone, cos::ObjRef holder, std::string_view key) {
  (void)doc.update_dict(holder.num, holder.gen, [&](cos::Dict& d) {
    bool removed = false;
    cos::Array rest = without(doc, d.get(key), gone, removed);
    d.set(key, cos::Object(std::move(rest)));
  });
}

// Takes the references in `gone` out of the form's /Fields.
FormResult<> prune_top(cos::Document& doc, const std::unordered_set<cos::ObjRef>& gone) {
  const auto root = doc.root();
  if (!root) return std::unexpected(FormError::no_form());
  const cos::SharedObject catalog = doc.get(*root);
  const cos::Dict* catalog_dict = catalog->as_dict();
  if (!catalog_dict) return {};
  const cos::Object* form = catalog_dict->get("AcroForm");
  if (!form) return {};
  if (auto form_ref = form->as_ref()) {
    prune(doc, gone, *form_ref, "Fields");
    return {};
  }
  if (!form->as_dict()) return {};
  cos::Dict changed = *form->as_dict();
  bool removed = false;
  changed.set("Fields", cos::Object(without(doc, changed.get("Fields"), gone, removed)));
  auto written =
      doc.update_dict(root->num, root->gen, [&](cos::Dict& d) { d.set("AcroForm", cos::Object(std::move(changed))); });
  if (!written) return std::unexpected(FormError::cos(written.error()));
  return {};
}

}  // namespace

FormResult<> delete_field(cos::Document& doc, std::string_view name) {
  const std::string_view names[] = {name};
  return delete_fields(doc, names);
}

// One listing, one pass over the pages and one change of each array that
// loses a field: deleting thousands costs about as much as deleting one.
FormResult<> delete_fields(cos::Document& doc, std::span<const std::string_view> names) {
  const Listing listing = fields_with_adopted(doc);
  // The first field of a name is the one a lookup by name finds.
  std::unordered_map<std::string_view, const Field*> by_name;
  by_name.reserve(listing.fields.size());
  for (const Field& f : listing.fields) by_name.try_emplace(f.name, &f);

  std::unordered_set<cos::ObjRef> widgets;
  std::unordered_set<cos::ObjRef> top;
  std::unordered_map<cos::ObjRef, std::unordered_set<cos::ObjRef>> kids;
  for (const std::string_view name : names) {
    const auto found = by_name.find(name);
    if (found == by_name.end()) return std::unexpected(FormError::no_field(std::string(name)));
    const Field& field = *found->second;
    for (const Widget& w : field.widgets) widgets.insert(w.object);
    const cos::SharedObject own = doc.get(field.object);
    const cos::Dict* own_dict = own->as_dict();
    if (auto parent = own_dict ? own_dict->reference("Parent") : std::nullopt) {
      kids[*parent].insert(field.object);
    } else {
      top.insert(field.object);
    }
  }

  if (!widgets.empty()) {
    for (const cos::ObjRef page : page_refs(doc)) {
      const cos::SharedObject object = doc.get(page);
      const cos::Dict* dict = dict_of(object);
      const cos::Object* stored = dict ? dict->get("Annots") : nullptr;
      if (!stored || !doc.resolve(*stored)->as_array()) continue;
      bool removed = false;
      cos::Array rest = without(doc, stored, widgets, removed);
      if (!removed) continue;
      if (auto ref = stored->as_ref()) {
        doc.set(ref->num, ref->gen, cos::Object(std::move(rest)));
        continue;
      }
      auto written =
          doc.update_dict(page.num, page.gen, [&](cos::Dict& d) { d.set("Annots", cos::Object(std::move(rest))); });
      if (!written) return std::unexpected(FormError::cos(written.error()));
    }
  }
  for (const auto& [parent, gone] : kids) prune(doc, gone, parent, "Kids");
  if (top.empty()) return {};
  return prune_top(doc, top);
}

}  // namespace tavrel::forms::author
