// Opens arbitrary bytes as a PDF file and copies its pages: every page into
// an empty document and then the document into itself (pages in reverse,
// the first twice), each with the duplicate resources merged, and every
// attachment gathered; writes the results and reads their page lists back.
// Seed it with the corpus's forms, layered and linked files.
#include <cstddef>
#include <cstdint>
#include <numeric>
#include <vector>

#include "cos/document.h"
#include "organize/import.h"
#include "organize/pages.h"
#include "organize/registries.h"
#include "reread.h"

using namespace tavrel;

using fuzzing::write_and_reread;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto buffer = std::make_shared<const cos::Buffer>(data, data + size);
  auto doc = cos::Document::open_with_stream_limit(buffer, std::nullopt, 1 << 20);
  if (!doc) return 0;
  auto pages = organize::walk(*doc);
  if (!pages) return 0;
  std::vector<std::size_t> all(pages->size());
  std::iota(all.begin(), all.end(), 0);

  cos::Document empty = cos::Document::new_empty();
  if (organize::import::import_pages(empty, *doc, all, 0)) {
    std::vector<organize::import::NameTreeEntry> attachments;
    organize::import::collect_attachments(empty, *doc, attachments);
    (void)organize::import::set_attachments(empty, std::move(attachments));
    write_and_reread(empty);
  }

  std::vector<std::size_t> again(all.rbegin(), all.rend());
  if (!all.empty()) again.push_back(all.back());
  if (organize::import::import_pages(*doc, *doc, again, size % 3)) write_and_reread(*doc);
  return 0;
}
