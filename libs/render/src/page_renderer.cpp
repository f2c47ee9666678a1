/*
 * Draws pages one request at a time on the caller's thread from a document parsed at construction;
 * a render that fails with reparse set has the bytes parsed again for the next request.
 */
#include "render/page_renderer.h"

#include "render/raster.h"

namespace tavrel::render {

PageRenderer::PageRenderer(cos::SharedBuffer bytes, RenderConfig config, std::shared_ptr<const Interpreter> interpreter)
    : interpreter_(interpreter ? std::move(interpreter) : pdf_interpreter()),
      config_(std::move(config)),
      settings_(RenderConfig::settings(config_.layers, config_.hide_comments)),
      bytes_(std::move(bytes)) {
  // A failed parse leaves document_ null; render then answers each request with an error instead
  // of throwing.
  document_ = raster::parse(bytes_, config_.password.get(), config_.encryption, *interpreter_);
}

RenderedPage PageRenderer::render(const raster::work_queue::Key& request) {
  const auto start = std::chrono::steady_clock::now();
  if (!document_) {
    return raster::finish(request, start, std::unexpected(raster::PageError{"the document could not be parsed"}), {});
  }
  auto cache = document_->new_cache();
  auto warnings = std::make_shared<platform::Guarded<std::vector<RenderWarning>>>();
  const InterpreterSettings settings = raster::warning_settings(settings_, warnings);
  raster::PageOutcome outcome = raster::render_page(*document_, *cache, settings, config_.strict_scale, request);
  // The cache was made by document_, which may be replaced below, so it is let go first.
  cache.reset();
  std::vector<RenderWarning> taken = warnings->with([](std::vector<RenderWarning>& list) { return std::move(list); });
  if (!outcome && outcome.error().reparse) {
    document_ = raster::parse(bytes_, config_.password.get(), config_.encryption, *interpreter_);
  }
  return raster::finish(request, start, std::move(outcome), std::move(taken));
}

}  // namespace tavrel::render
