// Feeds arbitrary bytes as a page's content to the picture listing: the
// page's pictures (each with finite numbers and a box of positive area) and
// the export listing that enters forms; then changes, deletes and replaces
// the first picture and moves every one, each on a copy, and lists the page
// again. The page draws an image, a Form XObject holding the same bytes that
// draws itself and another, and a second form with resources of its own.
// Run with -dict=fuzz/edit_text.dict.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numeric>
#include <vector>

#include "cos/document.h"
#include "edit/images.h"
#include "page_with_forms.h"

using namespace tavrel;

namespace {

cos::Document make_document(const cos::Buffer& content) {
  cos::Document doc = cos::Document::new_empty();  // 1 the page tree, 2 the catalog
  fuzz::add_gray_image(doc, 3);
  const cos::Dict xobjects{{"Im0", cos::Object(cos::ObjRef{3, 0})},
                           {"Fm0", cos::Object(cos::ObjRef{7, 0})},
                           {"Fm1", cos::Object(cos::ObjRef{8, 0})}};
  const cos::Dict resources{{"XObject", cos::Object(xobjects)}};
  fuzz::add_page_with_forms(doc, content, resources);
  return doc;
}

bool sound(const edit::images::PageImage& p) {
  const auto& b = p.bounds;
  const auto& m = p.matrix;
  for (const double v : {b[0], b[1], b[2], b[3], m.a, m.b, m.c, m.d, m.e, m.f})
    if (!std::isfinite(v)) return false;
  return b[0] < b[2] && b[1] < b[3];
}

// A listing fails only for a page past the budget of every page reader.
bool refused(const edit::EditError& e) { return e.kind() == edit::EditError::Kind::Message; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using edit::images::ImageChange;
  const cos::Document doc = make_document(cos::Buffer(data, data + size));
  const auto reading = edit::images::reading_images(doc, 0);
  if (!reading && !refused(reading.error())) __builtin_trap();
  const auto images = edit::images::page_images(doc, 0);
  if (!images) {
    if (!refused(images.error())) __builtin_trap();
    return 0;
  }
  for (const auto& p : *images)
    if (!sound(p)) __builtin_trap();
  if (images->empty()) return 0;

  const ImageChange changes[] = {
      {ImageChange::Transform{edit::images::turn_about_centre(images->front().bounds, 1, true, false)}},
      {ImageChange::Transform{{1e-3, 0, 0, 1e9, 0, 0}}},
      {ImageChange::Replace{{3, 0}}},
      {ImageChange::Delete{}},
  };
  for (const ImageChange& change : changes) {
    cos::Document copy = doc.clone();
    if (!edit::images::change_image(copy, 0, 0, change)) continue;
    const auto again = edit::images::page_images(copy, 0);
    if (!again && !refused(again.error())) __builtin_trap();
  }
  std::vector<std::size_t> all(images->size());
  std::iota(all.begin(), all.end(), 0);
  cos::Document moved = doc.clone();
  if (edit::images::translate_images(moved, 0, all, 12.5, -7)) {
    const auto again = edit::images::page_images(moved, 0);
    if (!again && !refused(again.error())) __builtin_trap();
  }
  return 0;
}
