/*
 * Removes pages, puts imported content in place of existing pages, and copies pages within one
 * document. A deletion rebuilds the page tree from the kept pages first, then clears widgets and
 * destinations of the removed ones, frees their objects and moves the labels along. A replacement
 * is built on top of that: the new pages are appended, their content is carried into the old page
 * objects, and the appended pages are deleted again.
 */
#include "organize/delete.h"

#include <algorithm>
#include <optional>
#include <vector>

#include <fmt/format.h>

#include "organize/import.h"
#include "organize/labels.h"
#include "organize/pages.h"
#include "organize/references.h"

namespace tavrel::organize {
namespace {

// The keys a replaced page takes from its replacement, in this order.
constexpr const char* kCarried[] = {"Contents", "Resources", "MediaBox", "CropBox",
                                    "BleedBox", "TrimBox",   "ArtBox",   "Rotate"};

}  // namespace

OrganizeResult<> delete_pages(cos::Document& doc, std::span<const std::size_t> pages) {
  auto list = walk(doc);
  if (!list) return std::unexpected(list.error());
  // Flags make a page listed twice count once: of four pages, the list 1, 1 keeps 0, 2 and 3, and
  // origins holds those old indices for the labels.
  if (auto checked = check_indices(pages, list->size()); !checked) return checked;

  std::vector<bool> listed(list->size(), false);
  for (std::size_t i : pages) listed[i] = true;
  PageList kept;
  std::vector<std::optional<std::size_t>> origins;
  for (std::size_t i = 0; i < list->size(); ++i) {
    if (listed[i]) continue;
    kept.push_back((*list)[i]);
    origins.emplace_back(i);
  }
  // This is refused before the first change, so the document is still as it was.
  if (kept.empty()) return std::unexpected(OrganizeError::keep_one_page());
  if (auto rebuilt = rebuild(doc, kept); !rebuilt) return rebuilt;

  RefSet kept_refs;
  for (const PageEntry& entry : kept) kept_refs.insert(entry.ref);
  // Pages are compared by reference, not by index: an object that also stands at a kept position
  // is not freed, and one listed twice is freed once.
  std::vector<cos::ObjRef> deleted;
  RefSet targets;
  for (const PageEntry& entry : *list)
    if (!kept_refs.contains(entry.ref) && targets.insert(entry.ref).second) deleted.push_back(entry.ref);

  // The cleanup comes before the loop that frees, while the page objects are still in place.
  if (auto dropped = drop_widgets(doc, deleted); !dropped) return dropped;
  if (auto dropped = drop_destinations_to(doc, targets, kept); !dropped) return dropped;
  for (cos::ObjRef page : deleted) doc.free(page.num, page.gen);
  // The labels follow the pages that stay.
  return labels::shift_labels(doc, origins);
}

OrganizeResult<> replace_pages(cos::Document& doc, std::span<const std::size_t> pages, const cos::Document& source,
                               std::span<const std::size_t> source_pages) {
  // Works on the old page objects, so references to them stay valid, and entries outside kCarried,
  // such as annotations, remain. With five pages, replacing page 1 appends the new page as index
  // 5, copies its keys into page 1 and deletes index 5.
  auto count = page_count(doc);
  if (!count) return std::unexpected(count.error());
  if (auto checked = check_indices(pages, *count); !checked) return checked;
  if (pages.size() != source_pages.size() || pages.empty())
    return std::unexpected(
        OrganizeError::invalid(fmt::format("{} pages can't replace {}", source_pages.size(), pages.size())));

  // Appending leaves the old indices unchanged and puts replacement n at *count + n.
  auto imported = import::import_pages(doc, source, source_pages, *count);
  if (!imported) return std::unexpected(imported.error());
  auto list = walk(doc);
  if (!list) return std::unexpected(list.error());
  if (list->size() < *count + pages.size())
    return std::unexpected(OrganizeError::invalid("the replacement pages went missing"));

  for (std::size_t n = 0; n < pages.size(); ++n) {
    const PageEntry& old_page = (*list)[pages[n]];
    const PageEntry& new_page = (*list)[*count + n];
    const cos::SharedObject replacement = doc.get(new_page.ref);
    const cos::Dict* own = replacement ? replacement->dict_of() : nullptr;
    auto changed = doc.update_dict(old_page.ref.num, old_page.ref.gen, [&](cos::Dict& page) {
      for (const char* key : kCarried) {
        // The page's own entry wins over the attributes that walk found for it. A key with neither
        // is removed, or an old Rotate would turn the new content.
        const cos::Object* value = own ? own->get(key) : nullptr;
        if (!value) value = new_page.attributes.get(key);
        if (value)
          page.set(key, *value);
        else
          page.remove(key);
      }
    });
    if (!changed) return std::unexpected(OrganizeError::from_cos(changed.error()));
  }

  std::vector<std::size_t> added(pages.size());
  for (std::size_t n = 0; n < added.size(); ++n) added[n] = *count + n;
  return delete_pages(doc, added);
}

OrganizeResult<> duplicate_pages(cos::Document& doc, std::span<const std::size_t> pages) {
  auto count = page_count(doc);
  if (!count) return std::unexpected(count.error());
  if (pages.empty()) return {};
  if (auto checked = check_indices(pages, *count); !checked) return checked;
  // The copies go in as one block behind the highest chosen page: for 3, 1, 3 the sorted list is
  // 1, 3 and the block starts at index 4.
  std::vector<std::size_t> sorted(pages.begin(), pages.end());
  std::sort(sorted.begin(), sorted.end());
  sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
  const cos::Document before = doc.clone();
  auto imported = import::import_pages(doc, before, sorted, sorted.back() + 1);
  if (!imported) return std::unexpected(imported.error());
  return {};
}

}  // namespace tavrel::organize
