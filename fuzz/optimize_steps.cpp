// Every step of the optimiser on a document read from the input, then a
// full rewrite, which must open again.
#include <cstddef>
#include <cstdint>

#include "annot/dict.h"
#include "cos/document.h"
#include "cos/writer.h"
#include "optimize/images.h"
#include "optimize/links.h"
#include "optimize/unused.h"

using namespace tavrel;

// Runs the image, unused-object and link steps in turn on one document, each working on what the
// earlier ones left, with the page list gathered once beforehand. Their results are dropped, so a
// step that reports failure still leads to the rewrite.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto doc = cos::Document::open(std::make_shared<const cos::Buffer>(data, data + size));
  if (!doc) return 0;
  const auto pages = annot::page_refs(*doc);
  if (!pages) return 0;
  const optimize::Progress go_on = [](const optimize::Stage&) { return true; };
  optimize::OptimizeCounts counts;
  (void)optimize::images::run(*doc, *pages, {}, go_on, counts);
  (void)optimize::unused::remove_unused(*doc, *pages, go_on);
  (void)optimize::links::remove_invalid(*doc, *pages);
  (void)optimize::links::remove_unreferenced_dests(*doc);
  // With 3 images, 2 resampled and 1 recompressed pass; 2 of each trap.
  if (counts.images_resampled + counts.images_recompressed > counts.images) __builtin_trap();
  auto written = cos::writer::write_full(*doc, {});
  // A refused write is accepted; only written bytes that do not open again trap.
  if (written && !cos::Document::open(std::make_shared<const cos::Buffer>(std::move(*written)))) __builtin_trap();
  return 0;
}
