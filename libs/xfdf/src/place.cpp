// Putting imported comments on their pages: namesakes replaced, a fresh
// appearance built.
#include <algorithm>

#include "annot/change.h"
#include "kinds.h"
#include "xfdf/import.h"

namespace tavrel::xfdf {
namespace {

// Places comments by editing a copy of each page's /Annots list, which is loaded when the page is
// first needed and written back by finish. Entries to be replaced are marked as dropped, not
// erased, because the lookups by name and by pop-up parent store positions in that list. New
// objects join the document at once, but they show up on their page only after finish, so a caller
// must end with it. The free function place runs the whole sequence for a single comment.
constexpr std::int64_t kLockedFlag = 128;

// The /NM string's text; none for other types.
std::optional<std::string> string_name(const cos::Document& doc, const cos::Dict& dict) {
  const cos::Object* nm = dict.get("NM");
  if (nm == nullptr) return std::nullopt;
  const cos::SharedObject value = doc.resolve(*nm);
  if (const cos::PdfString* s = value->as_string()) return s->to_text();
  return std::nullopt;
}

// The parent of a pop-up note; none for any other object.
std::optional<cos::ObjRef> popup_parent(const cos::Dict& dict) {
  if (dict.name("Subtype") != "Popup") return std::nullopt;
  return dict.reference("Parent");
}

}  // namespace

Placer::Placer(cos::Document& doc) : doc_(doc) {}

// Loads a page once and returns the same record afterwards, so that comments placed earlier in the
// run are seen by later ones.
Placer::Page& Placer::page_of(cos::ObjRef page) {
  if (const auto found = index_.find(page); found != index_.end()) return pages_[found->second];
  index_.emplace(page, pages_.size());
  Page& p = pages_.emplace_back();
  p.ref = page;
  const cos::SharedObject object = doc_.get(page.num);
  if (const cos::Dict* dict = object->dict_of()) {
    p.is_dictionary = true;
    if (const cos::Object* annots = dict->get("Annots")) {
      const cos::SharedObject value = doc_.resolve(*annots);
      if (const cos::Array* array = value->as_array()) p.list = *array;
    }
  }
  // Runs parallel to the list, one mark for each position. Whoever lengthens one must lengthen the
  // other.
  p.dropped.assign(p.list.size(), false);
  for (std::size_t i = 0; i < p.list.size(); ++i) index_entry(p, i);
  return p;
}

// Files an entry under its /NM and, for a pop-up, its parent: each comment
// then looks only at the entries that may be its namesakes or their notes.
void Placer::index_entry(Page& page, std::size_t at) {
  // Entries without a reference are not filed, so they are never replaced. It also means that each
  // position found through the two lookups holds a reference, which place relies on when it
  // dereferences as_ref.
  const auto ref = page.list[at].as_ref();
  if (!ref) return;
  const cos::SharedObject object = doc_.get(ref->num);
  const cos::Dict* dict = object->dict_of();
  if (dict == nullptr) return;
  if (auto name = string_name(doc_, *dict)) page.named[std::move(*name)].push_back(at);
  if (const auto parent = popup_parent(*dict)) page.popups[*parent].push_back(at);
}

void Placer::append(Page& page, cos::ObjRef entry) {
  page.list.emplace_back(entry);
  page.dropped.push_back(false);
  page.changed = true;
  // Filing the new entry lets a later comment of the same name replace it within the same run.
  index_entry(page, page.list.size() - 1);
}

DataResult<std::optional<cos::ObjRef>> Placer::place(cos::ObjRef page_ref, cos::Dict annot) {
  // Read up front because annot is moved into the document further down. A comment without a
  // string /NM replaces nothing and is simply added.
  const std::optional<std::string> own = [&]() -> std::optional<std::string> {
    if (const cos::Object* nm = annot.get("NM"))
      if (const cos::PdfString* s = nm->as_string()) return s->to_text();
    return std::nullopt;
  }();
  Page& page = page_of(page_ref);

  if (own && page.is_dictionary) {
    // Only comments of the kinds that travel are replaced, and a locked one
    // keeps its place: the newcomer then stays out.
    std::vector<std::size_t> drop;
    if (const auto found = page.named.find(*own); found != page.named.end()) {
      for (const std::size_t at : found->second) {
        if (page.dropped[at]) continue;
        const cos::SharedObject object = doc_.get(page.list[at].as_ref()->num);
        const cos::Dict* dict = object->dict_of();
        // The object is read afresh and its name compared again, since the document may have
        // changed after the entry was filed.
        if (dict == nullptr || string_name(doc_, *dict) != own) continue;
        const auto subtype = dict->name("Subtype");
        if (!subtype || !kind_of_subtype(*subtype)) continue;
        // A missing flag entry, or one that is not an integer, counts as not locked.
        std::int64_t flags = 0;
        if (const cos::Object* f = dict->get("F")) {
          const cos::SharedObject value = doc_.resolve(*f);
          flags = value->as_int().value_or(0);
        }
        // Leaves before any entry is marked, so one locked namesake keeps the others in place too.
        // Flags of 132 (128 + 4) are locked, flags of 4 are not.
        if ((flags & kLockedFlag) != 0) return std::optional<cos::ObjRef>();
        drop.push_back(at);
      }
    }
    for (const std::size_t at : drop) {
      const cos::ObjRef replaced = *page.list[at].as_ref();
      page.dropped[at] = true;
      // The pop-ups of a replaced comment go with it, or they would stay on the page pointing at a
      // comment no longer listed.
      if (const auto notes = page.popups.find(replaced); notes != page.popups.end())
        for (const std::size_t note : notes->second) {
          if (page.dropped[note]) continue;
          const cos::SharedObject object = doc_.get(page.list[note].as_ref()->num);
          const cos::Dict* dict = object->dict_of();
          if (dict != nullptr && popup_parent(*dict) == replaced) page.dropped[note] = true;
        }
    }
  }

  const cos::ObjRef added{doc_.add(std::move(annot)), 0};
  // A comment that cannot be drawn is placed without an appearance.
  (void)annot::set_appearance(doc_, added);
  if (!page.is_dictionary) return std::unexpected(DataError::cos(cos::CosError::not_dictionary(page_ref)));
  append(page, added);
  return std::optional(added);
}

// Lists an object that already exists, without looking for namesakes or building an appearance. A
// page that is no dictionary is passed over silently, where place reports an error.
void Placer::hang(cos::ObjRef page_ref, cos::ObjRef note) {
  Page& page = page_of(page_ref);
  if (page.is_dictionary) append(page, note);
}

DataResult<> Placer::finish() {
  for (Page& page : pages_) {
    // Pages that were only looked at are not rewritten.
    if (!page.changed) continue;
    page.changed = false;
    cos::Array kept;
    kept.reserve(page.list.size());
    for (std::size_t i = 0; i < page.list.size(); ++i)
      if (!page.dropped[i]) kept.push_back(std::move(page.list[i]));
    // Stores the array directly in the page dictionary. If /Annots was a reference before, the
    // page stops using that array object and the object itself is left as it was.
    auto stored = doc_.update_dict(page.ref.num, page.ref.gen,
                                   [&](cos::Dict& dict) { dict.set("Annots", cos::Object(std::move(kept))); });
    if (!stored) return std::unexpected(DataError::cos(cos::CosError::not_dictionary(page.ref)));
  }
  // The entries have been moved out and the stored positions no longer hold, so the next use must
  // load its page again.
  pages_.clear();
  index_.clear();
  return {};
}

DataResult<std::optional<cos::ObjRef>> place(cos::Document& doc, cos::ObjRef page, cos::Dict annot) {
  Placer placer(doc);
  auto placed = placer.place(page, std::move(annot));
  if (!placed) return placed;
  if (auto written = placer.finish(); !written) return std::unexpected(written.error());
  return placed;
}

}  // namespace tavrel::xfdf
