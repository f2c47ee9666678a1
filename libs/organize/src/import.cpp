/*
 * Copies pages from one document into another, or within one, with what they refer to. The import
 * reserves numbers for the new page objects, builds each page through a shared copier, then links
 * the collected annotations and registers fields and layers, and at last rebuilds the target's
 * page tree and shifts its labels. The outer functions give the import a steady source to read
 * and, in one variant, merge duplicates among the objects that it added.
 */
#include "organize/import.h"
#include "organize/labels.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "organize/dedupe.h"
#include "organize/pages.h"
#include "organize/registries.h"

namespace tavrel::organize::import {
namespace {

// Page entries that stay behind: the tree, the structure tree, thumbnails,
// article beads and page-piece data belong to the source.
constexpr std::array<std::string_view, 5> kLeftOut = {"B", "Thumb", "Parent", "PieceInfo", "StructParents"};
// The copy gets a new parent, so values that came from the source's tree must be written onto the
// page itself.
constexpr std::array<std::string_view, 4> kInherited = {"Resources", "MediaBox", "CropBox", "Rotate"};

// Adds `kid` to the /Kids of the field copied as `parent`.
OrganizeResult<> add_kid(cos::Document& target, cos::ObjRef parent, cos::ObjRef kid) {
  const cos::SharedObject field = target.get(parent);
  const cos::Dict* dict = field ? field->dict_of() : nullptr;
  if (!dict) return std::unexpected(OrganizeError::from_cos(cos::CosError::not_dictionary(parent)));
  const cos::Object* kids = dict->get("Kids");
  // A Kids array held as an object of its own is extended there, so the field keeps its reference.
  // Otherwise the array inside the field's dictionary grows, or starts with this kid when there is
  // none.
  if (const auto held = kids ? kids->as_ref() : std::nullopt) {
    const cos::SharedObject array = target.get(*held);
    cos::Array list = array && array->as_array() ? *array->as_array() : cos::Array();
    list.emplace_back(kid);
    target.set(held->num, held->gen, cos::Object(std::move(list)));
    return {};
  }
  auto changed = target.update_dict(parent.num, parent.gen, [&](cos::Dict& d) {
    const cos::Object* old = d.get("Kids");
    cos::Array list = old && old->as_array() ? *old->as_array() : cos::Array();
    list.emplace_back(kid);
    d.set("Kids", cos::Object(std::move(list)));
  });
  if (!changed) return std::unexpected(OrganizeError::from_cos(changed.error()));
  return {};
}

// One page to build: the source page, its copy and what it inherits.
struct Item {
  cos::ObjRef from;
  cos::ObjRef to;
  // Points into the page list that run holds until all items are built.
  const cos::Dict* attributes;
};

// Serves a single run: at its end the maps and the result are moved out of the object.
class Import {
 public:
  Import(cos::Document& target, const cos::Document& source)
      : target_(target), source_(source), main_(source, Links::Leave) {}

  OrganizeResult<ImportedPages> run(std::span<const std::size_t> indices, std::size_t position);

 private:
  OrganizeResult<> build(const Item& item);
  OrganizeResult<cos::Array> annotations(const cos::Object& value, cos::ObjRef page, Copier* repeat);
  void link_annotations();

  cos::Document& target_;
  const cos::Document& source_;
  // Its maps are shared by all pages, so an object used by two pages is copied once. The
  // annotations, fields and layers gathered in it are handled after the pages.
  Copier main_;
  cos::ObjRef root_;
  ImportedPages result_;
  // Each source page built so far, to its latest copy.
  RefMap built_;
  // Each copied annotation listed on a new page, to that page.
  RefMap annotation_page_;
};

// The new pages come out in the order of the indices, repeats included. Indices and both page
// trees are checked before the target gets its first new object.
OrganizeResult<ImportedPages> Import::run(std::span<const std::size_t> indices, std::size_t position) {
  const auto source_pages = walk(source_);
  if (!source_pages) return std::unexpected(source_pages.error());
  if (auto checked = check_indices(indices, source_pages->size()); !checked) return std::unexpected(checked.error());
  auto target_pages = walk(target_);
  if (!target_pages) return std::unexpected(target_pages.error());
  const auto root = pages_root(target_);
  if (!root) return std::unexpected(root.error());
  root_ = *root;

  // The page objects are the first that the import adds, one per distinct
  // source page, so that every reference to a page copied along finds it.
  std::vector<Item> items;
  items.reserve(indices.size());
  for (std::size_t index : indices) {
    const PageEntry& entry = (*source_pages)[index];
    // For the indices 2, 2 the second try finds the first entry, so both items carry the same
    // target reference; build gives the second one an object of its own. The empty object only
    // reserves the number until then.
    auto [at, fresh] = main_.pages.try_emplace(entry.ref);
    if (fresh) at->second = cos::ObjRef{target_.add(cos::Object()), 0};
    items.push_back({entry.ref, at->second, &entry.attributes});
  }
  for (const Item& item : items)
    if (auto built = build(item); !built) return std::unexpected(built.error());

  // This waits until all pages are built, because only then are the list of annotations and the
  // map to their pages complete.
  link_annotations();
  if (auto registered = register_fields(target_, main_); !registered) return std::unexpected(registered.error());
  if (auto registered = register_layers(target_, source_, main_.layers); !registered)
    return std::unexpected(registered.error());

  // The attributes stay empty because build has already written the inherited values onto the
  // pages.
  PageList added;
  added.reserve(result_.new_pages.size());
  for (cos::ObjRef page : result_.new_pages) added.push_back({page, {}});
  const std::size_t old_count = target_pages->size();
  // A position past the end appends: 9 in a target of three pages becomes 3.
  const std::size_t index = std::min(position, old_count);
  target_pages->insert(target_pages->begin() + static_cast<std::ptrdiff_t>(index),
                       std::make_move_iterator(added.begin()), std::make_move_iterator(added.end()));
  if (auto rebuilt = rebuild(target_, *target_pages); !rebuilt) return std::unexpected(rebuilt.error());
  // The target's labels follow its pages; the new ones continue the range before them.
  if (auto shifted = labels::shift_labels_inserted(target_, old_count, index, result_.new_pages.size()); !shifted)
    return std::unexpected(shifted.error());

  // The maps can go only now, since the registering steps above still read the copier.
  result_.page_map = std::move(main_.pages);
  result_.object_map = std::move(main_.objects);
  return std::move(result_);
}

// Fills the reserved page object from the source page. A source object that is no dictionary still
// gives a page, made of the inherited values, Type and Parent.
OrganizeResult<> Import::build(const Item& item) {
  cos::ObjRef to = item.to;
  // A page built before gets a further copy with annotations of its own,
  // sharing everything else with the first.
  std::optional<Copier> repeat;
  if (built_.contains(item.from)) {
    to = cos::ObjRef{target_.add(cos::Object()), 0};
    repeat.emplace(Copier::with_pages_of(main_, Links::Leave));
  }

  const cos::SharedObject object = source_.get(item.from);
  const cos::Dict* source_page = object ? object->dict_of() : nullptr;
  cos::Dict page;
  if (source_page) {
    for (const auto& [key, value] : *source_page) {
      if (std::find(kLeftOut.begin(), kLeftOut.end(), key) != kLeftOut.end()) continue;
      if (key == "Annots") {
        // Annotations are copied for this page rather than by the general copy, so that each can
        // be tied to the page it is listed on.
        auto list = annotations(value, to, repeat ? &*repeat : nullptr);
        if (!list) return std::unexpected(list.error());
        page.entries_mut().emplace_back(key, cos::Object(std::move(*list)));
      } else {
        page.entries_mut().emplace_back(key, main_.copy_value(target_, value));
      }
    }
  }
  // An entry of the page itself takes precedence over an inherited one.
  for (std::string_view key : kInherited) {
    const cos::Object* inherited = item.attributes->get(key);
    if (inherited && !page.contains(key)) page.set(key, main_.copy_value(target_, *inherited));
  }
  page.set("Type", cos::Object::name("Page"));
  // The root is a parent for the time being; rebuild sets up the tree once the pages are in their
  // final order.
  page.set("Parent", cos::Object(root_));
  target_.set(to.num, to.gen, cos::Object(std::move(page)));

  if (repeat) {
    // Linking and registering read main_ alone, so what the page's own copier gathered has to be
    // handed over before that copier goes away.
    main_.annots.insert(main_.annots.end(), repeat->annots.begin(), repeat->annots.end());
    main_.fields.insert(main_.fields.end(), repeat->fields.begin(), repeat->fields.end());
    main_.layers.insert(main_.layers.end(), repeat->layers.begin(), repeat->layers.end());
  }
  built_[item.from] = to;
  result_.new_pages.push_back(to);
  return {};
}

OrganizeResult<cos::Array> Import::annotations(const cos::Object& value, cos::ObjRef page, Copier* repeat) {
  cos::Array list;
  const cos::SharedObject resolved = source_.resolve(value);
  const cos::Array* elements = resolved ? resolved->as_array() : nullptr;
  // A missing or malformed list gives an empty one, not an error.
  if (!elements) return list;
  for (const cos::Object& element : *elements) {
    const cos::SharedObject annotation = source_.resolve(element);
    const cos::Dict* dict = annotation ? annotation->dict_of() : nullptr;
    const bool widget = dict && dict->name("Subtype") == "Widget";
    const cos::Object* parent = widget ? dict->get("Parent") : nullptr;
    const auto parent_ref = parent ? parent->as_ref() : std::nullopt;

    // On a repeated page, a widget of a field copied before becomes one
    // more widget of that field.
    const auto parent_copy = parent_ref ? main_.objects.find(*parent_ref) : main_.objects.end();
    if (repeat && parent_copy != main_.objects.end()) {
      // The number is taken first, because both the copied widget and the Kids of its field need
      // it.
      const cos::ObjRef w{target_.add(cos::Object()), 0};
      target_.set(w.num, w.gen, main_.copy_value(target_, *annotation, w));
      if (auto added = add_kid(target_, parent_copy->second, w); !added) return std::unexpected(added.error());
      annotation_page_[w] = page;
      list.emplace_back(w);
      continue;
    }

    // A widget that is its own field stays one object on every page.
    Copier& copier = repeat && !(widget && !dict->contains("Parent")) ? *repeat : main_;
    std::optional<cos::ObjRef> copy;
    // A reference is copied with its object, while a dictionary written directly in the list gets
    // an object of its own, so that the new list holds references alone. Other elements, and
    // references that yield no copy, are left out.
    if (auto ref = element.as_ref()) {
      copy = copier.copy_ref(target_, *ref);
    } else if (element.as_dict()) {
      copy = cos::ObjRef{target_.add(cos::Object()), 0};
      target_.set(copy->num, copy->gen, copier.copy_value(target_, element, copy));
    }
    if (!copy) continue;
    annotation_page_[*copy] = page;
    list.emplace_back(*copy);
  }
  return list;
}

void Import::link_annotations() {
  for (cos::ObjRef ref : main_.annots) {
    const cos::SharedObject object = target_.get(ref);
    const cos::Dict* dict = object ? object->dict_of() : nullptr;
    if (!dict) continue;
    // The stored object is shared and read-only here, so a copy is changed and then put back under
    // the same number.
    cos::Dict annotation = *dict;
    // An annotation that was copied but is listed on no new page does not get a page here.
    if (auto page = annotation_page_.find(ref); page != annotation_page_.end())
      annotation.set("P", cos::Object(page->second));
    main_.link_annotation(target_, annotation);
    target_.set(ref.num, ref.gen, cos::Object(std::move(annotation)));
  }
}

}  // namespace

OrganizeResult<ImportedPages> import_pages_mapped(cos::Document& target, const cos::Document& source,
                                                  std::span<const std::size_t> indices, std::size_t position) {
  // The source is read as it was while the target changes.
  if (&source == &target) {
    // Import keeps a reference to its source, so the clone has to live until run returns.
    const cos::Document before = target.clone();
    return Import(target, before).run(indices, position);
  }
  return Import(target, source).run(indices, position);
}

OrganizeResult<std::vector<cos::ObjRef>> import_pages(cos::Document& target, const cos::Document& source,
                                                      std::span<const std::size_t> indices, std::size_t position) {
  const std::vector<std::uint32_t> before = target.object_numbers();
  // Takes the last number as the highest, which needs the list in ascending order. If that is 40,
  // objects from 41 on count as added by the import.
  const std::uint32_t first_new = before.empty() ? 1 : before.back() + 1;
  auto imported = import_pages_mapped(target, source, indices, position);
  if (!imported) return std::unexpected(imported.error());

  std::vector<cos::ObjRef> candidates;
  for (std::uint32_t num : target.object_numbers())
    if (num >= first_new) candidates.push_back({num, target.generation(num)});
  // Only added objects are offered for merging, so the target's older objects are not merged among
  // themselves.
  const dedupe::Replacements merged = dedupe::merge_duplicates(target, candidates, true);
  // Older objects that the import changed (the catalog, the form, the page
  // tree) may name a merged copy too: they follow it.
  if (!merged.empty()) {
    std::vector<std::pair<std::uint32_t, std::uint16_t>> older;
    // The numbers are collected before anything is rewritten, because set changes the document
    // whose overlay this loop walks.
    for (const auto& [num, slot] : target.overlay())
      if (num < first_new && slot.is_live() && slot.object && dedupe::contains_ref(*slot.object, merged))
        older.emplace_back(num, slot.gen);
    for (const auto& [num, gen] : older) target.set(num, gen, dedupe::rewrite(*target.get(num), merged));
  }
  return std::move(imported->new_pages);
}

}  // namespace tavrel::organize::import
