// Opens arbitrary bytes as a PDF file and runs the page operations on it:
// the walk, a move that flattens the tree, a rotation of every page, a blank
// page and an information entry, then writes the result and reads its page
// list back. Seed it with the files of the corpus whose trees have levels.
#include <cstddef>
#include <cstdint>
#include <numeric>
#include <vector>

#include "cos/document.h"
#include "cos/writer.h"
#include "organize/info.h"
#include "organize/pages.h"

using namespace tavrel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto buffer = std::make_shared<const cos::Buffer>(data, data + size);
  auto doc = cos::Document::open_with_stream_limit(buffer, std::nullopt, 1 << 20);
  if (!doc) return 0;
  auto pages = organize::walk(*doc);
  if (!pages) return 0;
  std::vector<std::size_t> all(pages->size());
  std::iota(all.begin(), all.end(), 0);
  (void)organize::info(*doc, "Title");
  if (!organize::move_pages(*doc, std::vector<std::size_t>(all.rbegin(), all.rend()), size % 3)) return 0;
  (void)organize::rotate_pages(*doc, all, -90);
  (void)organize::insert_blank_page(*doc, size % 5, 200, 300);
  (void)organize::set_info(*doc, "Title", " fuzz ");
  if (!all.empty()) (void)organize::page_rotation(*doc, all.back());
  auto written = cos::writer::write_full(*doc, {});
  if (!written) return 0;
  auto again = cos::Document::open(std::make_shared<const cos::Buffer>(std::move(*written)));
  if (again) (void)organize::page_count(*again);
  return 0;
}
