// The page-text cache and the extraction behind it.
#include "automation/page_texts.h"

#include <algorithm>
#include <atomic>
#include <thread>

#include <fmt/format.h>

#include "automation/workers.h"
#include "caches.h"

namespace tavrel::automation {

namespace {

// Scale 1, so that glyph rectangles are in points of the displayed page.
ExtractedPage extract_one(render::PageRenderer& renderer, std::size_t index) {
  render::raster::work_queue::Key request;
  request.page = index;
  request.scale = 1;
  request.text = true;
  render::RenderedPage rendered = renderer.render(request);
  if (rendered.error) return {index, std::unexpected(std::move(*rendered.error))};
  // A page without text gets an empty PageText, not a null pointer, because page_texts reads a
  // null slot as a page not extracted yet.
  if (!rendered.text) return {index, std::make_shared<const render::PageText>()};
  return {index, std::move(rendered.text)};
}

}  // namespace

// Below kParallelPages, or with at most one processor, a single renderer does the pages in the
// given order. The parallel path returns them by ascending index instead, so the two agree only
// when the input is sorted, as page_texts makes it.
std::vector<ExtractedPage> extract_parallel(const cos::SharedBuffer& bytes, const render::RenderConfig& config,
                                            const std::vector<std::size_t>& pages, unsigned processors,
                                            const std::shared_ptr<const render::Interpreter>& interpreter) {
  std::vector<ExtractedPage> out;
  out.reserve(pages.size());
  if (processors <= 1 || pages.size() < kParallelPages) {
    render::PageRenderer renderer(bytes, config, interpreter);
    for (std::size_t index : pages) out.push_back(extract_one(renderer, index));
    return out;
  }
  // Each worker parses for itself and takes the next page from the counter;
  // the results meet only after the join (which rethrows a worker's fault).
  const unsigned workers = std::min(processors, kMaxWorkers);
  // fetch_add hands each position to exactly one worker. With three workers the first positions
  // taken are 0, 1 and 2, and whoever finishes first takes 3. Each worker appends only to its own
  // list in found, so the lists need no lock.
  std::atomic<std::size_t> next{0};
  std::vector<std::vector<ExtractedPage>> found(workers);
  run_parallel(workers, workers, [&](std::size_t worker) {
    render::PageRenderer renderer(bytes, config, interpreter);
    for (std::size_t at; (at = next.fetch_add(1)) < pages.size();)
      found[worker].push_back(extract_one(renderer, pages[at]));
  });
  for (auto& list : found) std::move(list.begin(), list.end(), std::back_inserter(out));
  std::stable_sort(out.begin(), out.end(),
                   [](const ExtractedPage& a, const ExtractedPage& b) { return a.index < b.index; });
  return out;
}

ToolResult<std::vector<std::shared_ptr<const render::PageText>>> Automation::page_texts(
    engine::DocId id, const std::vector<std::size_t>& pages) {
  const engine::Document* d = session_.get(id);
  if (d == nullptr) return std::unexpected(ToolError::failed("no such document"));
  const cos::SharedBuffer bytes = d->bytes;
  const std::size_t count = d->page_count();

  Caches::Texts& entry = caches_->texts[id];
  // Slots belong to one state of the document. When the bytes or the page count differ, all cached
  // texts are dropped together.
  if (entry.bytes != bytes || entry.slots.size() != count) {
    entry.bytes = bytes;
    entry.slots.assign(count, nullptr);
  }
  std::vector<std::size_t> missing;
  // An index past the end is passed over here, which keeps the slot access in range; the last loop
  // then reports it.
  for (std::size_t index : pages)
    if (index < count && !entry.slots[index]) missing.push_back(index);
  std::sort(missing.begin(), missing.end());
  // Repeated pages are extracted once: a request for 4, 1, 4 extracts 1 and 4, yet the answer
  // still has three entries in the order asked for.
  missing.erase(std::unique(missing.begin(), missing.end()), missing.end());

  if (!missing.empty()) {
    // hardware_concurrency may return 0 when the count is unknown; extract_parallel then takes its
    // single-renderer path.
    const unsigned processors = processors_.value_or(std::thread::hardware_concurrency());
    for (ExtractedPage& page : extract_parallel(bytes, render_config(*d), missing, processors, caches_->interpreter)) {
      // The pages come sorted, so the error names the lowest page that failed. Texts stored before
      // it stay cached for the next call.
      if (!page.text)
        return std::unexpected(ToolError::failed(fmt::format("page {}: {}", page.index + 1, page.text.error())));
      entry.slots[page.index] = std::move(*page.text);
    }
  }

  std::vector<std::shared_ptr<const render::PageText>> out;
  out.reserve(pages.size());
  for (std::size_t index : pages) {
    if (index >= count || !entry.slots[index])
      return std::unexpected(ToolError::failed(fmt::format("page {} has no text", index + 1)));
    out.push_back(entry.slots[index]);
  }
  return out;
}

}  // namespace tavrel::automation
