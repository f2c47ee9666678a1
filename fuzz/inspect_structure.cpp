// Feeds arbitrary files to the inspector's readers over both views: pages,
// page fonts, form fields, named destinations, embedded files and the
// attachment bytes of the first entry.
#include <cstddef>
#include <cstdint>

#include "inspect/fallback_structure.h"
#include "inspect/inspector.h"
#include "inspect/lazy_structure.h"

using namespace tavrel;
using namespace tavrel::inspect;

namespace {

// Pages and named destinations are read before the catalog check, so a view without a catalog
// still has both exercised; everything after that check needs the catalog.
void walk(const structure::Structure& view, const cos::SharedBuffer& bytes) {
  const inspect::Inspector in(view);
  for (const auto& [number, id] : view.get_pages()) {
    (void)view.get_page_fonts(id);
    // The test follows the read and looks at the page's number, not a count: page 51 still has its
    // fonts read, then the loop ends.
    if (number > 50) break;
  }
  for (const auto& [name, dest] : in.named_dests()) (void)in.dest(*dest, 0);
  auto catalog = view.catalog();
  if (!catalog) return;
  const structure::Dictionary& cat = **catalog;
  if (const auto* form_entry = cat.get("AcroForm")) {
    if (const auto* form = in.dict(*form_entry); form && form->get("Fields")) {
      std::vector<inspect::Field> fields;
      // One walk state serves all the roots, so what it gathers under one root carries over to the
      // next.
      inspect::FieldWalk walk;
      if (const auto* roots = in.resolve(*form->get("Fields")).as_array()) {
        for (const auto& root : *roots) in.field(root, nullptr, fields, walk, 0);
      }
    }
  }
  if (const auto* names_entry = cat.get("Names")) {
    const auto* names = in.dict(*names_entry);
    const auto* files_entry = names ? names->get("EmbeddedFiles") : nullptr;
    if (const auto* files = files_entry ? in.dict(*files_entry) : nullptr) {
      std::unordered_set<const structure::Dictionary*> visited;
      const auto entries = in.name_tree(*files, visited, 0);
      for (const auto& [key, spec] : entries)
        (void)in.attachment(*spec, key, {inspect::AttachmentSource::NameTree{key}});
      // The guard keeps entries[0] valid when the name tree yields nothing. This call starts from
      // the file's bytes, not from the view.
      if (!entries.empty()) {
        (void)inspect::attachment_data(bytes, std::nullopt, {inspect::AttachmentSource::NameTree{entries[0].first}});
      }
    }
  }
  if (const auto* open_action = cat.get("OpenAction")) {
    if (const auto* action = in.dict(*open_action)) (void)in.layer_state(*action);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto bytes = std::make_shared<const cos::Buffer>(data, data + size);
  // No password is given, so a file that needs one skips this view and goes on to the fallback.
  if (auto doc = cos::Document::open_with_stream_limit(bytes, std::nullopt, 1 << 24)) {
    if (auto lazy = structure::LazyStructure::create(std::move(*doc))) walk(*lazy, bytes);
  }
  // Runs whether or not the first view opened, from the shared bytes, since the document was moved
  // away.
  if (auto fallback = structure::FallbackStructure::open(bytes, std::nullopt, 1 << 24)) walk(**fallback, bytes);
  return 0;
}
