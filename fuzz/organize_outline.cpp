// Opens arbitrary bytes as a PDF file and reads its document-level names:
// every entry of the /Dests and /EmbeddedFiles name trees, and each
// destination name looked up again. Seed it with corpus files that have
// named destinations.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "cos/document.h"
#include "organize/name_tree.h"

using namespace tavrel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto buffer = std::make_shared<const cos::Buffer>(data, data + size);
  auto doc = cos::Document::open_with_stream_limit(buffer, std::nullopt, 1 << 20);
  if (!doc) return 0;
  const auto root = doc->root();
  const cos::SharedObject catalog = root ? doc->get(*root) : nullptr;
  const cos::Dict* catalog_dict = catalog ? catalog->dict_of() : nullptr;
  const cos::Object* names_value = catalog_dict ? catalog_dict->get("Names") : nullptr;
  const cos::SharedObject names = names_value ? doc->resolve(*names_value) : nullptr;
  const cos::Dict* names_dict = names ? names->dict_of() : nullptr;
  if (names_dict == nullptr) return 0;
  for (const char* tree : {"Dests", "EmbeddedFiles"}) {
    const cos::Object* node = names_dict->get(tree);
    if (node == nullptr) continue;
    std::vector<organize::import::NameTreeEntry> entries;
    organize::import::name_tree_entries(*doc, *node, 0, entries);
    for (std::size_t i = 0; i < entries.size() && i < 64; ++i) {
      (void)organize::import::name_tree_lookup(*doc, *node, entries[i].first, 0);
      (void)organize::import::named_dest(*doc, entries[i].first);
    }
  }
  return 0;
}
