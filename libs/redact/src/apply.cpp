#include "redact/apply.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "edit/marks.h"
#include "forms/author.h"
#include "forms/listing.h"
#include "model/page.h"
#include "redact/interp.h"
#include "redact/marks.h"
#include "redact/overlay.h"
#include "redact/tags.h"

namespace tavrel::redact {
namespace {

// The selected marks of one page, in selection order, and their areas.
struct PageMarks {
  std::size_t page = 0;
  std::vector<Mark> marks;
  std::vector<Rect> rects;
};

// Touching along an edge or at a corner is no overlap.
bool overlaps(const Rect& a, const Rect& r) {
  return std::max(a[0], r[0]) < std::min(a[2], r[2]) && std::max(a[1], r[1]) < std::min(a[3], r[3]);
}

void remove_all(cos::Dict& dict, std::string_view key) {
  while (dict.remove(key)) {
  }
}

// Stores a changed copy of the object under `ref`, which must be a
// dictionary or a stream (whose dictionary is changed).
RedactResult<> rewrite(cos::Document& doc, cos::ObjRef ref, const std::function<void(cos::Dict&)>& change) {
  const cos::SharedObject stored = doc.get(ref);
  cos::Object copy = stored ? *stored : cos::Object();
  cos::Dict* dict = copy.as_dict_mut();
  if (cos::Stream* stream = copy.as_stream_mut()) dict = &stream->dict;
  if (!dict) return std::unexpected(RedactError(cos::CosError::not_dictionary(ref)));
  change(*dict);
  doc.set(ref.num, ref.gen, std::move(copy));
  return {};
}

std::optional<model::Page> page_at(const cos::Document& doc, std::size_t index) {
  std::vector<model::Page> pages = model::pages(doc);
  if (index >= pages.size()) return std::nullopt;
  return std::move(pages[index]);
}

// The page's annotations that overlap its marks leave its /Annots with the
// pop-ups and replies hanging off them; the marks being applied go
// uncounted, widgets name their fields for deletion instead. The page
// always ends with a direct /Annots array or none, and without its
// thumbnail, a picture of it before redaction. What leaves the list is
// added to `unlinked`.
RedactResult<> remove_annotations(cos::Document& doc, const PageMarks& marks,
                                  const std::unordered_map<cos::ObjRef, std::string>& widgets,
                                  std::vector<std::string>& fields, Tally& tally, std::vector<cos::ObjRef>& unlinked) {
  const std::optional<model::Page> page = page_at(doc, marks.page);
  if (!page) return std::unexpected(RedactError::unreadable(marks.page + 1));
  const cos::SharedObject object = doc.get(page->id);
  const cos::Dict* dict = object ? object->dict_of() : nullptr;
  const cos::Array list = dict ? annots_of(doc, *dict) : cos::Array{};

  std::unordered_set<cos::ObjRef> applying;
  for (const Mark& mark : marks.marks) applying.insert(mark.annot);
  std::unordered_set<cos::ObjRef> removed;
  for (const cos::Object& entry : list) {
    const auto ref = entry.as_ref();
    if (!ref || removed.contains(*ref)) continue;
    const cos::SharedObject annot = doc.get(*ref);
    const cos::Dict* annot_dict = annot ? annot->dict_of() : nullptr;
    if (!annot_dict) continue;
    const cos::Object* subtype = annot_dict->get("Subtype");
    if (subtype && subtype->is_name("Popup")) continue;
    if (subtype && subtype->is_name("Redact")) {
      // Other marks stay pending, whatever they cover.
      if (applying.contains(*ref)) removed.insert(*ref);
      continue;
    }
    const std::optional<Rect> area = rect_of(doc, annot_dict->get("Rect"));
    if (!area ||
        std::none_of(marks.rects.begin(), marks.rects.end(), [&](const Rect& r) { return overlaps(*area, r); }))
      continue;
    removed.insert(*ref);
    if (subtype && subtype->is_name("Widget")) {
      const auto named = widgets.find(*ref);
      if (named != widgets.end() && std::find(fields.begin(), fields.end(), named->second) == fields.end())
        fields.push_back(named->second);
    } else {
      ++tally.annotations_removed;
    }
  }

  cos::Array kept;
  kept.reserve(list.size());
  for (const cos::Object& entry : list) {
    if (const auto ref = entry.as_ref()) {
      if (removed.contains(*ref)) {
        unlinked.push_back(*ref);
        continue;
      }
      const cos::SharedObject annot = doc.get(*ref);
      const cos::Dict* annot_dict = annot ? annot->dict_of() : nullptr;
      const cos::Object* parent = annot_dict ? annot_dict->get("Parent") : nullptr;
      const auto parent_ref = parent ? parent->as_ref() : std::nullopt;
      if (parent_ref && removed.contains(*parent_ref)) {
        unlinked.push_back(*ref);
        continue;
      }
    }
    kept.push_back(entry);
  }
  return rewrite(doc, page->id, [&](cos::Dict& d) {
    if (kept.empty())
      remove_all(d, "Annots");
    else
      d.set("Annots", cos::Object(std::move(kept)));
    remove_all(d, "Thumb");
  });
}

// After fields were deleted: the calculation order forgets them, and an
// XFA form, whose datasets still hold their values, gives way to the
// AcroForm fields.
RedactResult<> forget_fields(cos::Document& doc, const std::unordered_set<cos::ObjRef>& deleted) {
  const auto root = doc.root();
  if (!root) return {};
  const cos::SharedObject catalog = doc.get(*root);
  const cos::Dict* catalog_dict = catalog ? catalog->dict_of() : nullptr;
  const cos::Object* form = catalog_dict ? catalog_dict->get("AcroForm") : nullptr;
  if (!form) return {};
  const auto change = [&](cos::Dict& d) {
    if (const cos::Object* order = d.get("CO")) {
      const cos::SharedObject resolved = doc.resolve(*order);
      if (const cos::Array* items = resolved ? resolved->as_array() : nullptr) {
        cos::Array rest;
        for (const cos::Object& item : *items) {
          const auto ref = item.as_ref();
          if (!ref || !deleted.contains(*ref)) rest.push_back(item);
        }
        if (rest.size() != items->size()) d.set("CO", cos::Object(std::move(rest)));
      }
    }
    remove_all(d, "XFA");
    remove_all(d, "NeedsRendering");
  };
  const bool xfa = catalog_dict->contains("NeedsRendering");
  if (const auto form_ref = form->as_ref()) {
    const cos::SharedObject stored = doc.get(*form_ref);
    if (!stored || !stored->dict_of()) return {};
    if (auto changed = rewrite(doc, *form_ref, change); !changed) return changed;
    if (!xfa) return {};
    return rewrite(doc, *root, [](cos::Dict& d) { remove_all(d, "NeedsRendering"); });
  }
  if (!form->as_dict()) return {};
  return rewrite(doc, *root, [&](cos::Dict& d) {
    if (cos::Object* direct = d.get_mut("AcroForm"))
      if (cos::Dict* form_dict = direct->as_dict_mut()) change(*form_dict);
    remove_all(d, "NeedsRendering");
  });
}

// Deletes the fields by name, in order, each listed afresh; a name that no
// field has any more is passed over. The fields and widgets deleted are
// added to `unlinked`.
RedactResult<> delete_fields(cos::Document& doc, const std::vector<std::string>& names, Tally& tally,
                             std::vector<cos::ObjRef>& unlinked) {
  std::unordered_set<cos::ObjRef> deleted;
  for (const std::string& name : names) {
    const forms::Listing listing = forms::fields_with_adopted(doc);
    const auto field = std::find_if(listing.fields.begin(), listing.fields.end(),
                                    [&](const forms::Field& f) { return f.name == name; });
    if (field == listing.fields.end()) continue;
    deleted.insert(field->object);
    for (const forms::Widget& widget : field->widgets) deleted.insert(widget.object);
    if (auto gone = forms::author::delete_field(doc, name); !gone) return std::unexpected(RedactError(gone.error()));
    ++tally.fields_removed;
    unlinked.push_back(field->object);
    for (const forms::Widget& widget : field->widgets) unlinked.push_back(widget.object);
  }
  if (deleted.empty()) return {};
  return forget_fields(doc, deleted);
}

// What is still found under the page's marks, its overlays left out.
RedactResult<std::uint64_t> still_found(cos::Document& doc, const PageMarks& marks) {
  const std::optional<model::Page> page = page_at(doc, marks.page);
  if (!page) return std::unexpected(RedactError::unreadable(marks.page + 1));
  auto content = page_streams(doc, page->dict, marks.page);
  if (!content) return std::unexpected(content.error());
  std::vector<cos::Buffer> kept;
  for (std::size_t i = 0; i < content->streams.size(); ++i) {
    const cos::SharedObject element = doc.resolve(content->streams[i]);
    const cos::Dict* dict = element ? element->dict_of() : nullptr;
    const cos::Object* tag = dict ? dict->get("LVMark") : nullptr;
    if (tag && tag->is_name("Redaction")) continue;
    kept.push_back(std::move(content->bytes[i]));
  }
  const cos::Dict resources = interp::res_dict(doc, page->dict, "Resources");
  Tally scratch;
  interp::Scope scope(scratch);
  scope.rects = marks.rects;
  scope.count_only = true;
  return interp::process(doc, scope, kept, resources, content::Matrix::identity()).found;
}

}  // namespace

RedactResult<Tally> apply(cos::Document& doc, const std::optional<std::vector<std::size_t>>& pages,
                          const BeforeVerification& before_verification) {
  // Selection, with the marks written directly into /Annots made marks
  // like the others first.
  auto referenced = reference_direct_marks(doc, pages);
  if (!referenced) return std::unexpected(referenced.error());
  std::vector<PageMarks> by_page;
  Tally tally;
  for (Mark& mark : marks(doc)) {
    if (pages && std::find(pages->begin(), pages->end(), mark.page) == pages->end()) continue;
    ++tally.marks;
    auto at = std::lower_bound(by_page.begin(), by_page.end(), mark.page,
                               [](const PageMarks& p, std::size_t page) { return p.page < page; });
    if (at == by_page.end() || at->page != mark.page) at = by_page.insert(at, PageMarks{mark.page, {}, {}});
    at->rects.insert(at->rects.end(), mark.rects.begin(), mark.rects.end());
    at->marks.push_back(std::move(mark));
  }
  if (by_page.empty()) return std::unexpected(RedactError::no_marks());
  tally.pages = by_page.size();

  // Which field each widget belongs to, read before any page changes.
  std::unordered_map<cos::ObjRef, std::string> widgets;
  for (const forms::Field& field : forms::fields_with_adopted(doc).fields)
    for (const forms::Widget& widget : field.widgets) widgets.try_emplace(widget.object, field.name);

  std::vector<std::string> fields;
  std::vector<cos::ObjRef> unlinked;
  for (const PageMarks& page : by_page) {
    interp::Scope scope(tally);
    scope.rects = page.rects;
    if (auto removed = interp::process_page(doc, page.page, scope); !removed) return std::unexpected(removed.error());
    if (auto removed = remove_annotations(doc, page, widgets, fields, tally, unlinked); !removed)
      return std::unexpected(removed.error());
  }
  if (auto deleted = delete_fields(doc, fields, tally, unlinked); !deleted) return std::unexpected(deleted.error());
  // The structure tree's references to what went would keep it (and what
  // it says) in the saved file.
  auto pruned = tags::prune_removed(doc, unlinked);
  if (!pruned) return std::unexpected(pruned.error());
  tally.elements_changed += *pruned;

  for (const PageMarks& page : by_page) {
    const std::string overlay = overlay_content(page.marks);
    if (overlay.empty()) continue;
    if (auto placed = edit::stamp(doc, page.page, "Redaction", overlay); !placed)
      return std::unexpected(RedactError(placed.error()));
  }

  if (before_verification) before_verification(doc);
  std::uint64_t found = 0;
  for (const PageMarks& page : by_page) {
    auto left = still_found(doc, page);
    if (!left) return std::unexpected(left.error());
    found += *left;
  }
  if (found > 0) return std::unexpected(RedactError::unverified(found));
  doc.require_full_rewrite();
  return tally;
}

}  // namespace tavrel::redact
