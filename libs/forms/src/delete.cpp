// Deleting a field: its widgets leave the pages' /Annots and the field leaves
// its parent's /Kids or the form's /Fields. The objects stay unreferenced
// (a full rewrite drops them).
#include <algorithm>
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

// Removes every reference to `ref` from the array under `key` of the holder
// and sets the rest there as a direct array. A holder that is not a
// dictionary is left as it is.
void prune(cos::Document& doc, cos::ObjRef ref, cos::ObjRef holder, std::string_view key) {
  (void)doc.update_dict(holder.num, holder.gen, [&](cos::Dict& d) {
    bool removed = false;
    cos::Array rest = without(doc, d.get(key), {ref}, removed);
    d.set(key, cos::Object(std::move(rest)));
  });
}

}  // namespace

FormResult<> delete_field(cos::Document& doc, std::string_view name) {
  const Listing listing = fields_with_adopted(doc);
  const auto field =
      std::find_if(listing.fields.begin(), listing.fields.end(), [&](const Field& f) { return f.name == name; });
  if (field == listing.fields.end()) return std::unexpected(FormError::no_field(std::string(name)));

  std::unordered_set<cos::ObjRef> widgets;
  for (const Widget& w : field->widgets) widgets.insert(w.object);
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

  const cos::ObjRef self = field->object;
  const cos::SharedObject own = doc.get(self);
  if (const cos::Dict* own_dict = own->as_dict()) {
    if (auto parent = own_dict->reference("Parent")) {
      prune(doc, self, *parent, "Kids");
      return {};
    }
  }
  const auto root = doc.root();
  if (!root) return std::unexpected(FormError::no_form());
  const cos::SharedObject catalog = doc.get(*root);
  const cos::Dict* catalog_dict = catalog->as_dict();
  if (!catalog_dict) return {};
  const cos::Object* form = catalog_dict->get("AcroForm");
  if (!form) return {};
  if (auto form_ref = form->as_ref()) {
    prune(doc, self, *form_ref, "Fields");
    return {};
  }
  if (!form->as_dict()) return {};
  cos::Dict changed = *form->as_dict();
  bool removed = false;
  changed.set("Fields", cos::Object(without(doc, changed.get("Fields"), {self}, removed)));
  auto written =
      doc.update_dict(root->num, root->gen, [&](cos::Dict& d) { d.set("AcroForm", cos::Object(std::move(changed))); });
  if (!written) return std::unexpected(FormError::cos(written.error()));
  return {};
}

}  // namespace tavrel::forms::author
