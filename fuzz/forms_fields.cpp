// Opens arbitrary bytes as a PDF file and runs the form operations on it: the
// listing (the walk, adoption, button actions and tab ranking), moving the
// first field later and the last one earlier in the tab order, deleting a
// field, setting the tab order of every page, and the button script
// recogniser on the raw bytes. Seed it with the corpus files that have forms.
#include <cstddef>
#include <cstdint>
#include <numeric>
#include <string_view>
#include <vector>

#include "cos/document.h"
#include "forms/author.h"
#include "forms/button.h"
#include "forms/listing.h"
#include "forms/tab_order.h"

using namespace tavrel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  (void)forms::af::button_script(std::string_view(reinterpret_cast<const char*>(data), size));
  auto buffer = std::make_shared<const cos::Buffer>(data, data + size);
  auto doc = cos::Document::open_with_stream_limit(buffer, std::nullopt, 1 << 20);
  if (!doc) return 0;
  const forms::Listing listing = forms::fields_with_adopted(*doc);
  if (!listing.fields.empty()) {
    cos::Document moved = doc->clone();
    (void)forms::move_in_tab_order(moved, listing.fields.front().name, false);
    (void)forms::move_in_tab_order(moved, listing.fields.back().name, true);
    (void)forms::fields(moved);
    cos::Document without = doc->clone();
    (void)forms::author::delete_field(without, listing.fields[size % listing.fields.size()].name);
    (void)forms::fields(without);
  }
  std::vector<std::size_t> all(forms::page_refs(*doc).size());
  std::iota(all.begin(), all.end(), 0);
  (void)forms::set_tab_order(*doc, all, static_cast<forms::TabOrder>(size % 4));
  (void)forms::fields(*doc);
  return 0;
}
