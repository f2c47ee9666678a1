// Extracting the text of many pages at once: on the calling thread for a
// few pages, else spread over worker threads that each parse the document
// for themselves and take the pages one at a time.
#pragma once

#include <cstddef>
#include <expected>
#include <memory>
#include <string>
#include <vector>

#include "cos/bytes.h"
#include "render/config.h"
#include "render/page_text.h"

namespace tavrel::automation {

// From this many pages on, extraction runs on workers.
inline constexpr std::size_t kParallelPages = 8;
// At most this many workers.
inline constexpr unsigned kMaxWorkers = 8;

struct ExtractedPage {
  std::size_t index = 0;
  // The page's text, or the renderer's error text.
  std::expected<std::shared_ptr<const render::PageText>, std::string> text;
};

// The pages (ascending, distinct, 0-based) of the document in `bytes`, one
// result per page, sorted by index. Serial with 0 or 1 processors or fewer
// than kParallelPages pages; otherwise on min(processors, kMaxWorkers)
// workers. A fault inside a worker is rethrown here once all are joined.
std::vector<ExtractedPage> extract_parallel(const cos::SharedBuffer& bytes, const render::RenderConfig& config,
                                            const std::vector<std::size_t>& pages, unsigned processors,
                                            const std::shared_ptr<const render::Interpreter>& interpreter);

}  // namespace tavrel::automation
