// Opens arbitrary bytes as a PDF file and deletes, duplicates and replaces
// pages (the clean-up of widgets, names, bookmarks, links and the open
// action walks whatever the file holds), reads and sets page boxes, reads
// and writes the initial view, and places each of the first pages as a form
// in a new document. Seed it with corpus files that have outlines, links,
// forms and named destinations.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "cos/document.h"
#include "organize/boxes.h"
#include "organize/delete.h"
#include "organize/page_form.h"
#include "organize/pages.h"
#include "organize/view.h"

using namespace tavrel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto buffer = std::make_shared<const cos::Buffer>(data, data + size);
  auto doc = cos::Document::open_with_stream_limit(buffer, std::nullopt, 1 << 20);
  if (!doc) return 0;
  const std::size_t count = organize::page_count(*doc).value_or(0);

  cos::Document deleted = doc->clone();
  std::vector<std::size_t> odd;
  for (std::size_t p = 1; p < count && odd.size() < 64; p += 2) odd.push_back(p);
  (void)organize::delete_pages(deleted, odd);
  (void)organize::delete_pages(deleted, std::vector<std::size_t>{0});

  cos::Document copied = doc->clone();
  (void)organize::duplicate_pages(copied, std::vector<std::size_t>{size % (count + 1), 0});
  (void)organize::replace_pages(copied, std::vector<std::size_t>{0}, *doc, std::vector<std::size_t>{count / 2});

  cos::Document boxed = doc->clone();
  (void)organize::boxes::page_boxes(boxed);
  namespace boxes = organize::boxes;
  (void)boxes::set_page_box(boxed, std::vector<std::size_t>{0}, boxes::PageBox::CropBox,
                            {boxes::BoxSetting::Margins{1, 2, 3, 4}});
  (void)boxes::set_page_box(boxed, std::vector<std::size_t>{0}, boxes::PageBox::CropBox, {boxes::BoxSetting::Remove{}});

  organize::view::InitialView view = organize::view::initial_view(*doc);
  (void)organize::view::displays_doc_title(*doc);
  view.page = size % (count + 1);
  view.magnification = organize::view::Magnification::percentage(static_cast<double>(size));
  (void)organize::view::set_initial_view(boxed, view);

  cos::Document target = cos::Document::new_empty();
  for (std::size_t p = 0; p < count && p < 4; ++p) (void)organize::import::page_as_form(target, *doc, p);
  return 0;
}
