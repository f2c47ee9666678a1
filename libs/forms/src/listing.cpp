// Listing a document's fields: the form's tree, the orphan widgets of the
// pages adopted with the tree above them, and the tab ranking.
#include "forms/listing.h"

#include <algorithm>
#include <limits>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

#include "cos/document.h"
#include "forms/tab_order.h"
#include "model/page.h"
#include "read.h"

namespace tavrel::forms {

using detail::dict_of;

namespace {

// A widget climbs at most this many references (itself included) to the top
// of its tree.
constexpr std::size_t kMaxClimb = 64;

// Entries made room for at once. The count comes from the distinct /Annots
// arrays, whose references may lead nowhere, and a field record is many
// times the size of a reference: room never written costs no memory, but it
// must stay within bounds. A form of a few hundred thousand fields fits
// without growing the list, which would hold two copies while it moves them.
constexpr std::size_t kMaxReserved = std::size_t{1} << 20;

// The /Annots array of a page (its own entry, resolved); null when none.
cos::SharedObject annots_of(const cos::Document& doc, cos::ObjRef page) {
  const cos::SharedObject object = doc.get(page);
  const cos::Dict* dict = dict_of(object);
  const cos::Object* annots = dict ? dict->get("Annots") : nullptr;
  if (!annots) return nullptr;
  // A list written in the page is shared with the page, not copied: on a
  // page of a few hundred thousand annotations the copy is megabytes.
  cos::SharedObject resolved = annots->as_ref() ? doc.resolve(*annots) : cos::SharedObject(object, annots);
  return resolved && resolved->as_array() ? resolved : nullptr;
}

bool widget_key(std::string_view key) { return key == "Subtype" || key == "FT" || key == "T" || key == "Parent"; }

// Whether an annotation's dictionary is a widget that belongs to a field.
bool field_widget(const cos::Dict* dict) {
  const cos::Object* subtype = dict ? dict->get("Subtype") : nullptr;
  return subtype && subtype->is_name("Widget") &&
         (dict->contains("FT") || dict->contains("T") || dict->contains("Parent"));
}

// A page's annotation as far as the look for orphan widgets reads it: every
// annotation of every page is looked at, and most are no widgets, or the
// widgets of fields walked already. Told by their stored entries, they are
// neither read in full nor kept in memory; null when it is no field's
// widget.
cos::SharedObject maybe_field_widget(const cos::Document& doc, cos::ObjRef annotation) {
  auto stored = doc.stored_entries(annotation.num, widget_key);
  if (!stored) return doc.get(annotation);
  if (!field_widget(stored->as_dict())) return nullptr;
  return std::make_shared<const cos::Object>(std::move(*stored));
}

// The top of the orphan widget's tree to walk; none when the widget is not
// a field's, or belongs to a tree already walked, or its /Parent chain
// loops or climbs too far.
std::optional<cos::ObjRef> orphan_top(const cos::Document& doc, cos::ObjRef widget, const cos::SharedObject& object,
                                      const WalkState& state) {
  if (!field_widget(dict_of(object))) return std::nullopt;
  std::unordered_set<cos::ObjRef> seen{widget};
  cos::ObjRef at = widget;
  cos::SharedObject node = object;
  for (;;) {
    const cos::Dict* node_dict = dict_of(node);
    const auto parent = node_dict ? node_dict->reference("Parent") : std::nullopt;
    if (!parent) break;
    if (!seen.insert(*parent).second || seen.size() > kMaxClimb) return std::nullopt;
    if (state.visited.contains(*parent)) return std::nullopt;
    at = *parent;
    node = detail::read_apart(doc, at);
  }
  if (state.visited.contains(at)) return std::nullopt;
  return at;
}

// Each walked parent's kids; none for a field merged with its widget.
using ParentKids = std::unordered_map<cos::ObjRef, std::optional<std::unordered_set<cos::ObjRef>>>;

// The field an orphan widget without a name of its own names as its /Parent
// when that field was walked already, is no widget itself and its /Kids omit
// the widget (each parent's kids read once, into `kids`).
std::optional<cos::ObjRef> walked_parent(const cos::Document& doc, cos::ObjRef widget, const cos::SharedObject& object,
                                         const WalkState& state, ParentKids& kids) {
  const cos::Dict* dict = dict_of(object);
  if (!field_widget(dict) || dict->contains("T")) return std::nullopt;
  const auto parent = dict->reference("Parent");
  if (!parent || !state.visited.contains(*parent)) return std::nullopt;
  auto [listed, fresh] = kids.try_emplace(*parent);
  if (fresh) {
    const cos::SharedObject node = detail::read_apart(doc, *parent);
    const cos::Dict* parent_dict = dict_of(node);
    // A field merged with its widget keeps to that one.
    if (parent_dict && !parent_dict->contains("Rect")) {
      listed->second.emplace();
      const cos::Object* value = parent_dict->get("Kids");
      const cos::SharedObject resolved = value ? doc.resolve(*value) : nullptr;
      if (const cos::Array* items = resolved ? resolved->as_array() : nullptr)
        for (const cos::Object& item : *items)
          if (auto kid = item.as_ref()) listed->second->insert(*kid);
    }
  }
  if (!listed->second || listed->second->contains(widget)) return std::nullopt;
  return parent;
}

}  // namespace

FormDict acroform(const cos::Document& doc) {
  FormDict out;
  const auto root = doc.root();
  if (!root) return out;
  out.catalog_ = doc.get(*root);
  const cos::Dict* catalog_dict = dict_of(out.catalog_);
  const cos::Object* form = catalog_dict ? catalog_dict->get("AcroForm") : nullptr;
  if (!form) return out;
  if (form->as_ref()) {
    out.form_ = doc.resolve(*form);
    form = out.form_.get();
  }
  out.dict_ = form ? form->dict_of() : nullptr;
  return out;
}

std::vector<cos::ObjRef> page_refs(const cos::Document& doc) {
  std::vector<cos::ObjRef> refs;
  model::walk_pages_brief(doc, model::page_tree_entry,
                          [&](cos::ObjRef ref, const cos::Dict&, const cos::Dict&) { refs.push_back(ref); });
  return refs;
}

void PageMap::add(cos::ObjRef ref, PageSlot slot) {
  // No page tree or array of this size fits in memory.
  constexpr std::size_t kMost = std::numeric_limits<std::uint32_t>::max();
  if (slot.page > kMost || slot.position > kMost) return;
  entries_.push_back({ref, static_cast<std::uint32_t>(slot.page), static_cast<std::uint32_t>(slot.position)});
  // Pages may all name one array: the repeats are dropped as they pile up.
  if (entries_.size() >= 2 * unique_ + 4096) {
    compact();
    unique_ = entries_.size();
  }
}

void PageMap::compact() {
  // Added in document order, so the least slot of a reference is its first.
  std::ranges::sort(entries_, [](const Entry& a, const Entry& b) {
    return std::tie(a.ref, a.page, a.position) < std::tie(b.ref, b.page, b.position);
  });
  const auto [from, to] = std::ranges::unique(entries_, [](const Entry& a, const Entry& b) { return a.ref == b.ref; });
  entries_.erase(from, to);
}

void PageMap::seal() {
  compact();
  unique_ = entries_.size();
  entries_.shrink_to_fit();
}

const PageMap::Entry* PageMap::entry(cos::ObjRef ref) const {
  const auto at = std::ranges::lower_bound(entries_, ref, {}, &Entry::ref);
  return at != entries_.end() && at->ref == ref ? &*at : nullptr;
}

std::optional<PageSlot> PageMap::find(cos::ObjRef ref) const {
  const Entry* e = entry(ref);
  if (!e) return std::nullopt;
  return PageSlot{e->page, e->position};
}

std::optional<std::size_t> PageMap::index(cos::ObjRef ref) const {
  const Entry* e = entry(ref);
  if (!e) return std::nullopt;
  return static_cast<std::size_t>(e - entries_.data());
}

namespace {

void map_annots(const cos::SharedObject& annots, std::size_t p, PageMap& map) {
  if (!annots) return;
  const cos::Array& items = *annots->as_array();
  for (std::size_t n = 0; n < items.size(); ++n)
    if (auto ref = items[n].as_ref()) map.add(*ref, PageSlot{p, n});
}

void map_page(const cos::Document& doc, cos::ObjRef page, std::size_t p, PageMap& map) {
  map_annots(annots_of(doc, page), p, map);
}

}  // namespace

PageMap page_map(const cos::Document& doc, const std::vector<cos::ObjRef>& pages) {
  PageMap map;
  for (std::size_t p = 0; p < pages.size(); ++p) map_page(doc, pages[p], p, map);
  map.seal();
  return map;
}

namespace {

// What the form's dictionary hands down to its top-level fields.
Inherited top_inherited(const cos::Document& doc, const FormDict& form) {
  Inherited top;
  if (form) {
    if (const cos::Object* da = form->get("DA")) top.da = detail::text_of(*doc.resolve(*da));
    if (const cos::Object* q = form->get("Q")) top.alignment = doc.resolve(*q)->as_int();
  }
  return top;
}

}  // namespace

std::vector<Field> fields_under(const cos::Document& doc, cos::ObjRef top_field, std::size_t page) {
  WalkState state;
  model::PageRefs list = model::page_refs_with(doc, "Annots");
  state.pages = std::move(list.refs);
  PageMap map;
  if (page < state.pages->size()) map_page(doc, (*state.pages)[page], page, map);
  map.seal();
  std::vector<Field> out;
  walk(doc, top_field, top_inherited(doc, acroform(doc)), map, state, out, 0);
  return out;
}

Listing fields_with_adopted(const cos::Document& doc) {
  Listing listing;
  const auto form = acroform(doc);
  WalkState state;
  // Only pages with an /Annots entry are looked at again: a document of a
  // million plain pages then needs no second look at each.
  model::PageRefs list = model::page_refs_with(doc, "Annots");
  state.pages = std::move(list.refs);
  const std::vector<cos::ObjRef>& pages = *state.pages;
  // The tables are sized first: growing them a step at a time costs a large
  // form about as much as reading its fields.
  std::vector<cos::SharedObject> page_annots;
  page_annots.reserve(list.with_key.size());
  // The entries of the arrays, each counted once: the page table is sized
  // to them, which is less than the arrays hold in memory.
  std::size_t entries = 0;
  std::unordered_set<const cos::Object*> arrays;
  for (const std::size_t p : list.with_key) {
    page_annots.push_back(annots_of(doc, pages[p]));
    if (!page_annots.back()) continue;
    const std::size_t size = page_annots.back()->as_array()->size();
    if (arrays.insert(page_annots.back().get()).second) entries += size;
  }
  PageMap map;
  map.reserve(entries);
  for (std::size_t i = 0; i < page_annots.size(); ++i) map_annots(page_annots[i], list.with_key[i], map);
  map.seal();

  const Inherited top = top_inherited(doc, form);
  if (form) {
    if (const cos::Object* fields = form->get("Fields")) {
      const cos::SharedObject resolved = doc.resolve(*fields);
      if (const cos::Array* items = resolved->as_array()) {
        const std::size_t expected = std::min(std::max(items->size(), entries), kMaxReserved);
        state.visited.reserve(expected);
        listing.fields.reserve(expected);
        for (const cos::Object& item : *items)
          if (auto ref = item.as_ref()) walk(doc, *ref, top, map, state, listing.fields, 0);
      }
    }
  }

  const std::size_t from_tree = listing.fields.size();
  // An annotation named many times, on one page or on several, is looked at
  // once: what it gave the first time it gives again, the trees walked
  // since only adding to those it belongs to. One bit for each entry of the
  // page table, which holds every annotation named.
  std::vector<bool> looked_at(map.size());
  // The fields listed so far by object and the widgets they have, made when
  // a widget first needs them and brought up to date as trees are adopted.
  std::unordered_map<cos::ObjRef, std::size_t> field_at;
  std::unordered_set<cos::ObjRef> listed_widgets;
  std::size_t indexed = 0;
  const auto index_fields = [&] {
    for (; indexed < listing.fields.size(); ++indexed) {
      field_at.try_emplace(listing.fields[indexed].object, indexed);
      for (const Widget& w : listing.fields[indexed].widgets) listed_widgets.insert(w.object);
    }
  };
  ParentKids parent_kids;
  for (std::size_t i = 0; i < page_annots.size(); ++i) {
    const cos::SharedObject& annots = page_annots[i];
    if (!annots) continue;
    for (const cos::Object& item : *annots->as_array()) {
      const auto ref = item.as_ref();
      if (!ref || state.visited.contains(*ref)) continue;
      const auto at = map.index(*ref);
      if (!at || looked_at[*at]) continue;
      looked_at[*at] = true;
      const cos::SharedObject widget = maybe_field_widget(doc, *ref);
      if (!widget) continue;
      if (auto top_ref = orphan_top(doc, *ref, widget, state)) {
        // A top whose /Parent is written in place inherits from it.
        const cos::SharedObject top_object = detail::read_apart(doc, *top_ref);
        const cos::Dict* top_dict = dict_of(top_object);
        const Inherited inherited = top_dict ? inline_parents(doc, *top_dict, top, state) : top;
        walk(doc, *top_ref, inherited, map, state, listing.fields, 0);
      }
      // A widget its parent's /Kids omit (or a parent without /Kids) joins
      // that parent's field, whether the parent was listed or just adopted.
      if (auto parent = walked_parent(doc, *ref, widget, state, parent_kids)) {
        index_fields();
        const auto field = field_at.find(*parent);
        if (field != field_at.end() && listed_widgets.insert(*ref).second)
          add_widget(doc, listing.fields[field->second], *ref, map);
      }
    }
  }
  listing.adopted = listing.fields.size() - from_tree;

  rank_tabs(doc, listing.fields, pages, map);
  return listing;
}

std::vector<Field> fields(const cos::Document& doc) { return fields_with_adopted(doc).fields; }

}  // namespace tavrel::forms
