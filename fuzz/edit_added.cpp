// Opens arbitrary bytes as a PDF file and works its added items: lists them,
// writes the text of the input's last bytes into a new text box (Arabic
// layout included), changes and deletes the items found, then writes the
// result and lists it again. Seed it with files the added-item tests leave.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "cos/document.h"
#include "cos/writer.h"
#include "edit/added.h"

using namespace tavrel;
namespace added = edit::added;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto buffer = std::make_shared<const cos::Buffer>(data, data + size);
  // Text for the box: the input's last 64 bytes, as they are.
  const std::size_t tail = std::min<std::size_t>(size, 64);
  added::TextBox box;
  box.text.assign(reinterpret_cast<const char*>(data + size - tail), tail);
  box.rect = {10, 10, 10 + static_cast<double>(size % 300), 200};
  box.align = static_cast<std::uint8_t>(size % 4);
  (void)added::arabic_layout(box, box.text, size % 2 == 0);
  (void)added::wrapped(box);

  auto doc = cos::Document::open_with_stream_limit(buffer, std::nullopt, 1 << 20);
  if (!doc) return 0;
  const auto items = added::list_added(*doc);
  (void)added::add_content(*doc, 0, added::Content{box});
  std::size_t done = 0;
  for (const added::Added& item : items) {
    if (++done > 8) break;
    (void)added::own_fonts(*doc, item.stream);
    added::Content changed = item.content.with_rect({20, 20, 220, 120});
    (void)added::update_content(*doc, item.page, 0, changed);
  }
  if (!items.empty()) (void)added::delete_content(*doc, items.front().page, 0);
  auto written = cos::writer::write_full(*doc, {});
  if (!written) return 0;
  auto again = cos::Document::open(std::make_shared<const cos::Buffer>(std::move(*written)));
  if (again) (void)added::list_added(*again);
  return 0;
}
