// Opens arbitrary bytes as a PDF file and combines it with itself (every
// page, then the pages in reverse, by both entry points, so that its
// outline, attachments and print standard are read twice), extracts every
// page (pruning what the pages do not draw) and writes the results. Seed it
// with the corpus's files with outlines, forms, layers and attachments.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <numeric>
#include <vector>

#include "cos/document.h"
#include "organize/combine.h"
#include "organize/extract.h"
#include "organize/pages.h"
#include "reread.h"

using namespace tavrel;

using fuzzing::write_and_reread;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto buffer = std::make_shared<const cos::Buffer>(data, data + size);
  auto doc = cos::Document::open_with_stream_limit(buffer, std::nullopt, 1 << 20);
  if (!doc) return 0;
  auto count = organize::page_count(*doc);
  if (!count) return 0;
  std::vector<std::size_t> all(*count);
  std::iota(all.begin(), all.end(), 0);
  const std::vector<std::size_t> reversed(all.rbegin(), all.rend());

  organize::import::Combiner combiner;
  if (combiner.add("one", *doc) && combiner.add("two", *doc, reversed))
    if (auto combined = std::move(combiner).finish()) write_and_reread(*combined);

  const auto shared = std::make_shared<const cos::Document>(doc->clone());
  const std::vector<organize::import::CombineEntry> entries = {{"one", shared, 0, std::nullopt},
                                                               {"two", shared, 0, reversed}};
  if (auto grouped = organize::import::combine_grouped(entries)) write_and_reread(*grouped);

  if (auto extracted = organize::import::extract_pages(*doc, all)) write_and_reread(*extracted);
  (void)organize::import::split_ranges(*count, {organize::import::SplitRule::Every{size % 4}});
  return 0;
}
