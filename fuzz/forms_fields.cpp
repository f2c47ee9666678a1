// Opens arbitrary bytes as a PDF file and runs the form operations on it: the
// listing (the walk, adoption, button actions and tab ranking), moving the
// first field later and the last one earlier in the tab order, deleting a
// field, adding a field of a kind chosen by the input's size (a radio button
// joining the first field's name), duplicating a field onto every page,
// redrawing every field, setting the tab order of every page, and the button
// script recogniser on the raw bytes. Seed it with the corpus files that have
// forms.
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <numeric>
#include <string>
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

    // At most eight fields redrawn and the first four pages targeted: the
    // work stays small whatever the file holds.
    cos::Document authored = doc->clone();
    const std::vector<std::size_t> pages = {0, 1, 2, 3};
    (void)forms::author::duplicate_field(authored, listing.fields[size % listing.fields.size()].name, pages);
    for (std::size_t i = 0; i < listing.fields.size() && i < 8; ++i)
      (void)forms::author::redraw_field(authored, listing.fields[i].name);
    (void)forms::fields(authored);
  }
  {
    using F = forms::author::NewField;
    const std::string group = listing.fields.empty() ? std::string("Group") : listing.fields.front().name;
    const F kinds[] = {F{F::Text{true}},         F{F::Date{}},
                       F{F::CheckBox{}},         F{F::Radio{"On", group}},
                       F{F::Combo{{"A"}, true}}, F{F::List{{"A", "B"}, true}},
                       F{F::Button{"Go"}},       F{F::Image{}},
                       F{F::Signature{}}};
    cos::Document added = doc->clone();
    (void)forms::author::add_field(added, size % 2, {10, 10, 110, 40}, kinds[size % std::size(kinds)], std::nullopt);
    (void)forms::fields(added);
  }
  std::vector<std::size_t> all(forms::page_refs(*doc).size());
  std::iota(all.begin(), all.end(), 0);
  (void)forms::set_tab_order(*doc, all, static_cast<forms::TabOrder>(size % 4));
  (void)forms::fields(*doc);
  return 0;
}
