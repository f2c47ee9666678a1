// Renders single pages synchronously on the caller's thread: the one-off
// renders of the engine, dialogs and the console program, and a render
// pool without threads.
#pragma once

#include <memory>

#include "render/config.h"
#include "render/interpreter.h"
#include "render/request.h"

namespace tavrel::render {

class PageRenderer {
 public:
  // Never fails: a document that cannot be parsed makes every render return
  // "the document could not be parsed".
  PageRenderer(cos::SharedBuffer bytes, RenderConfig config,
               std::shared_ptr<const Interpreter> interpreter = pdf_interpreter());

  // No time limit, no failure memory, no cancellation. A crash in text
  // extraction is reported and the document parsed again before the next
  // render; a crash while rasterising reaches the caller as an exception.
  RenderedPage render(const raster::work_queue::Key& request);

  bool parsed() const { return document_ != nullptr; }
  // 0 when the document could not be parsed.
  std::size_t page_count() const { return document_ ? document_->page_count() : 0; }

 private:
  std::shared_ptr<const Interpreter> interpreter_;
  std::shared_ptr<const Document> document_;
  RenderConfig config_;
  InterpreterSettings settings_;
  cos::SharedBuffer bytes_;
};

}  // namespace tavrel::render
