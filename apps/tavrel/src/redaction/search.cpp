// Find text and redact's search: every page's text layer read (without
// drawing it), each hit of a term or of the pattern made a mark, in page
// order.
#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/thread.h"
#include "redact/patterns.h"
#include "redaction/redaction.h"
#include "render/page_renderer.h"
#include "render/page_text.h"
#include "render/request.h"

namespace tavrel::desktop::redact_ui {
namespace {

// From this many pages on, the pages are searched on workers, at most this
// many.
constexpr std::size_t kParallelPages = 8;
constexpr std::size_t kMaxWorkers = 8;

// The terms of the Single and Multiple modes; none for the Patterns mode
// and for a query of white space only.
std::vector<std::string> terms(const SearchDraft& draft) {
  switch (draft.mode) {
    case SearchMode::Single:
      if (std::ranges::all_of(draft.query, [](unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }))
        return {};
      return {draft.query};
    case SearchMode::Multiple: return redact::patterns::word_list(draft.words);
    case SearchMode::Patterns: break;
  }
  return {};
}

// One quadrilateral per line piece of the hit, in user space.
std::vector<annot::Quad> quads_of(const render::PageText& text, const engine::PageInfo& page,
                                  const render::GlyphRange& hit) {
  std::vector<annot::Quad> quads;
  for (const render::Rect& r : text.line_rects(hit.start, hit.end)) {
    const auto corners = page.view_rect_to_quad(r.x0, r.y0, r.x1, r.y1);
    annot::Quad& q = quads.emplace_back();
    for (std::size_t i = 0; i < 4; ++i) {
      q[2 * i] = corners[i].first;
      q[2 * i + 1] = corners[i].second;
    }
  }
  return quads;
}

}  // namespace

SearchResult search(const cos::SharedBuffer& bytes, const std::optional<std::string>& password,
                    std::span<const engine::PageInfo> pages, const SearchDraft& draft, const RedactPrefs& prefs,
                    const std::string& author) {
  SearchResult out;
  const std::vector<std::string> words = terms(draft);
  const bool by_pattern = draft.mode == SearchMode::Patterns;
  constexpr std::uint8_t kPatterns = 5;
  if (by_pattern ? draft.pattern >= kPatterns : words.empty()) return out;
  const redact::patterns::Pattern pattern(static_cast<redact::patterns::Pattern::Value>(draft.pattern % kPatterns));

  render::RenderConfig config;
  if (password) config.password = std::make_shared<const std::string>(*password);
  // Each page's hits, as the quadrilaterals of one mark each; none for a
  // page that could not be read.
  std::vector<std::optional<std::vector<std::vector<annot::Quad>>>> found(pages.size());
  const auto search_page = [&](render::PageRenderer& renderer, std::size_t p) {
    render::raster::work_queue::Key request;
    request.page = p;
    request.scale = 1;
    request.text = true;
    const render::RenderedPage page = renderer.render(request);
    if (page.error) return;
    auto& hits = found[p].emplace();
    if (!page.text || page.text->empty()) return;
    const auto add = [&](const render::GlyphRange& hit) {
      std::vector<annot::Quad> quads = quads_of(*page.text, pages[p], hit);
      if (!quads.empty()) hits.push_back(std::move(quads));
    };
    if (by_pattern) {
      for (const render::GlyphRange& hit : page.text->find_with(pattern)) add(hit);
      return;
    }
    for (const std::string& word : words) {
      for (const render::GlyphRange& hit : page.text->find_opts(word, false, false)) add(hit);
    }
  };
  // The frame waits for the search either way; on a long document workers
  // that each read the file for themselves take the pages in turn.
  const std::size_t workers =
      pages.size() < kParallelPages ? 1 : std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, kMaxWorkers);
  std::atomic<std::size_t> next{0};
  platform::run_parallel(workers, workers, [&](std::size_t) {
    render::PageRenderer renderer(bytes, config);
    for (std::size_t p; (p = next.fetch_add(1)) < pages.size();) search_page(renderer, p);
  });

  for (std::size_t p = 0; p < pages.size(); ++p) {
    if (!found[p]) {
      ++out.unsearched;
      continue;
    }
    for (std::vector<annot::Quad>& quads : *found[p]) out.marks.push_back(prefs.mark(p, std::move(quads), author));
  }
  return out;
}

}  // namespace tavrel::desktop::redact_ui
