// The real interpreter seen through a counter: how often a document is
// parsed and which pages have their text extracted on which thread, with
// switches that make one page's extraction fail or the renderer throw.
#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include "platform/guarded.h"
#include "render/interpreter.h"

namespace tavrel::automation::testing {

struct Counts {
  std::atomic<int> opens{0};
  // Each extraction: the page index and the thread it ran on.
  platform::Guarded<std::vector<std::pair<std::size_t, std::thread::id>>> extractions;
  // The text of this page fails to extract (the renderer reports it).
  std::optional<std::size_t> failing_page;
  // The next this many renders throw out of the renderer.
  std::atomic<int> throwing_renders{0};

  std::vector<std::size_t> pages_extracted() {
    return extractions.with([](auto& list) {
      std::vector<std::size_t> pages;
      for (const auto& [page, thread] : list) pages.push_back(page);
      return pages;
    });
  }
  std::vector<std::thread::id> threads() {
    return extractions.with([](auto& list) {
      std::vector<std::thread::id> out;
      for (const auto& [page, thread] : list) out.push_back(thread);
      return out;
    });
  }
  void clear() {
    extractions.with([](auto& list) { list.clear(); });
  }
};

class CountingDocument final : public render::Document {
 public:
  CountingDocument(std::shared_ptr<const render::Document> inner, std::shared_ptr<Counts> counts)
      : inner_(std::move(inner)), counts_(std::move(counts)) {}
  std::size_t page_count() const override { return inner_->page_count(); }
  render::PageGeometry page(std::size_t index) const override { return inner_->page(index); }
  render::PdfVersion version() const override { return inner_->version(); }
  std::unique_ptr<render::RenderCache> new_cache() const override {
    if (counts_->throwing_renders.fetch_sub(1) > 0) throw std::runtime_error("the test renderer gave up");
    return inner_->new_cache();
  }
  void render(render::RenderCache& cache, std::size_t index, const render::InterpreterSettings& settings,
              const render::RasterTarget& target) const override {
    inner_->render(cache, index, settings, target);
  }
  std::optional<render::PageText> extract_text(std::size_t index,
                                               const render::InterpreterSettings& settings) const override {
    counts_->extractions.with([&](auto& list) { list.emplace_back(index, std::this_thread::get_id()); });
    if (counts_->failing_page == index) throw std::runtime_error("bad glyphs");
    return inner_->extract_text(index, settings);
  }

 private:
  std::shared_ptr<const render::Document> inner_;
  std::shared_ptr<Counts> counts_;
};

class CountingInterpreter final : public render::Interpreter {
 public:
  explicit CountingInterpreter(std::shared_ptr<Counts> counts) : counts_(std::move(counts)) {}
  std::expected<std::shared_ptr<const render::Document>, render::ParseFailure> open(
      cos::SharedBuffer bytes, std::string_view password) const override {
    ++counts_->opens;
    auto inner = render::pdf_interpreter()->open(std::move(bytes), password);
    if (!inner) return std::unexpected(inner.error());
    return std::make_shared<CountingDocument>(std::move(*inner), counts_);
  }

 private:
  std::shared_ptr<Counts> counts_;
};

}  // namespace tavrel::automation::testing
