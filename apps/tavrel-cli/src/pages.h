// What the subcommands that draw pages share.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "render/pool.h"

namespace tavrel::cli {

// Draws pages and extracts their text one request at a time through a
// render pool of one worker, so that the pool's time limit stops a page
// that would hold the subcommand for ever, and a crash or a page beyond the
// memory bound fails that page alone. The document is parsed once, when it
// is made.
class PagePool {
 public:
  PagePool(cos::SharedBuffer bytes, render::RenderConfig config);
  ~PagePool();
  PagePool(const PagePool&) = delete;
  PagePool& operator=(const PagePool&) = delete;

  bool parsed() const { return document_ != nullptr; }
  // 0 when the document could not be parsed.
  std::size_t page_count() const { return document_ ? document_->page_count() : 0; }
  render::RenderedPage render(const render::raster::work_queue::Key& key);
  // Lets the worker go once no more pages are wanted, so that it ends while
  // the caller writes what it drew rather than at the end. No render after.
  void finish();

 private:
  std::shared_ptr<const render::Document> document_;
  render::raster::RenderPool pool_;
  std::optional<render::raster::Retiring> retiring_;
};

// A pool worker was abandoned while stuck in a page: the program ends
// without running its exit handlers, which could pull things from under it.
bool work_abandoned();

// The text after the last dot of a path's file name, when it is valid UTF-8;
// none when the name has no dot, only a leading one, or is "..".
std::optional<std::string> extension_of(const std::string& path);

}  // namespace tavrel::cli
