// Opens arbitrary bytes as a PDF file and reads and edits what lies beside
// its pages: every entry of the /Dests and /EmbeddedFiles name trees and
// each destination name looked up again; the outline listed in batches and
// edited (added to, moved, renamed, retargeted, deleted); the page labels
// read, numbered and carried along by an inserted page. Seed it with corpus
// files that have outlines, named destinations and page labels.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "cos/document.h"
#include "organize/labels.h"
#include "organize/name_tree.h"
#include "organize/outline.h"
#include "organize/pages.h"

using namespace tavrel;

namespace {

void read_names(const cos::Document& doc) {
  const auto root = doc.root();
  const cos::SharedObject catalog = root ? doc.get(*root) : nullptr;
  const cos::Dict* catalog_dict = catalog ? catalog->dict_of() : nullptr;
  const cos::Object* names_value = catalog_dict ? catalog_dict->get("Names") : nullptr;
  const cos::SharedObject names = names_value ? doc.resolve(*names_value) : nullptr;
  const cos::Dict* names_dict = names ? names->dict_of() : nullptr;
  if (names_dict == nullptr) return;
  for (const char* tree : {"Dests", "EmbeddedFiles"}) {
    const cos::Object* node = names_dict->get(tree);
    if (node == nullptr) continue;
    std::vector<organize::import::NameTreeEntry> entries;
    organize::import::name_tree_entries(doc, *node, 0, entries);
    for (std::size_t i = 0; i < entries.size() && i < 64; ++i) {
      (void)organize::import::name_tree_lookup(doc, *node, entries[i].first, 0);
      (void)organize::import::named_dest(doc, entries[i].first);
    }
  }
}

void edit_outline(cos::Document& doc, std::size_t size) {
  namespace outline = organize::outline;
  outline::Resume resume;
  for (std::size_t offset = 0, batches = 0; batches < 8; ++batches) {
    const outline::Listing batch = outline::list(doc, 32, offset, 3, &resume);
    if (!batch.next) break;
    offset = *batch.next;
  }
  (void)outline::top_level_bookmarks(doc);
  (void)outline::add_bookmark(doc, {}, size % 4, "Added", 0);
  (void)outline::add_bookmark(doc, {0}, 0, "Child", 0);
  (void)outline::move_bookmark(doc, {0}, {1}, size % 3);
  (void)outline::move_bookmark(doc, {1, 0}, {}, 0);
  (void)outline::rename_bookmark(doc, {0}, "Renamed");
  (void)outline::set_bookmark_page(doc, {1}, 0);
  (void)outline::delete_bookmark(doc, {size % 2});
  (void)outline::add_bookmark_tree(doc, "Tree", {{"one", 1, 0, std::nullopt}, {"two", 2, 0, std::nullopt}});
  (void)outline::list(doc, 32, 0, 50);
}

void edit_labels(cos::Document& doc, std::size_t size) {
  namespace labels = organize::labels;
  (void)labels::checked_ranges(doc);
  (void)labels::number_pages(doc, 0, 0, labels::LabelStyle::LowerRoman, "", static_cast<std::uint32_t>(size));
  (void)organize::insert_blank_page(doc, size % 3, 100, 100);
  (void)labels::checked_ranges(doc);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto buffer = std::make_shared<const cos::Buffer>(data, data + size);
  auto doc = cos::Document::open_with_stream_limit(buffer, std::nullopt, 1 << 20);
  if (!doc) return 0;
  read_names(*doc);
  cos::Document outline_copy = doc->clone();
  edit_outline(outline_copy, size);
  edit_labels(*doc, size);
  return 0;
}
