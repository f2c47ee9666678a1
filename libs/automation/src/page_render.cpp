// Page pictures: the renderer cache and the page_render tool.
#include <cmath>

#include <fmt/format.h>

#include "caches.h"
#include "engine/image_export.h"

namespace tavrel::automation {

// The password is copied into a string of its own, so the config holds no pointer into the
// document. Without a password the field keeps its default.
render::RenderConfig render_config(const engine::Document& doc) {
  render::RenderConfig config;
  if (doc.password) config.password = std::make_shared<const std::string>(*doc.password);
  return config;
}

// A renderer that is already cached keeps the interpreter it was built with; the new one takes
// effect when an entry is next built.
void Automation::set_interpreter(std::shared_ptr<const render::Interpreter> interpreter) {
  caches_->interpreter = std::move(interpreter);
}

std::shared_ptr<const render::Interpreter> Automation::interpreter() const { return caches_->interpreter; }

ToolResult<std::string> encode_png(std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> pixels) {
  auto png = engine::image_export::encode_png(width, height, pixels);
  if (!png) return std::unexpected(failed(png.error()));
  return std::string(png->begin(), png->end());
}

// The pointer is borrowed from the cache entry. A later call for the same id may destroy that
// renderer when the display bytes have changed, so use it at once and don't store it. The document
// is looked up first so that an unknown id leaves no entry behind in the map.
ToolResult<render::PageRenderer*> Automation::renderer(engine::DocId id) {
  const engine::Document* d = session_.get(id);
  if (d == nullptr) return std::unexpected(ToolError::failed("no such document"));
  Caches::Drawing& entry = caches_->drawings[id];
  if (!entry.renderer || entry.bytes != d->display_bytes) {
    // The old renderer goes first: one parsed copy at a time.
    entry.renderer.reset();
    entry.bytes = d->display_bytes;
    std::shared_ptr<const render::Interpreter> interpreter =
        caches_->interpreter ? caches_->interpreter : render::pdf_interpreter();
    // Bytes whose tree the opening walked are not walked again.
    if (auto walked = d->walked_tree())
      interpreter = render::walked_interpreter(std::move(interpreter), walked->bytes, walked->pages);
    entry.renderer = std::make_unique<render::PageRenderer>(entry.bytes, render_config(*d), std::move(interpreter));
  }
  return entry.renderer.get();
}

ToolResult<Image> Automation::page_render(const Args& args) {
  auto d = doc(args);
  if (!d) return std::unexpected(d.error());
  auto index = page(args);
  if (!index) return std::unexpected(index.error());
  double dpi = 96;
  if (const json::Value* given = args.get("dpi")) {
    auto n = given->as_f64();
    // NaN has to be refused here: it compares false with both bounds of the range check below and
    // would get through.
    if (!n || !std::isfinite(*n)) return std::unexpected(must_be("dpi", "a number"));
    dpi = *n;
  }
  if (dpi < 1 || dpi > 600) return std::unexpected(ToolError::invalid("dpi must be between 1 and 600"));
  auto drawer = renderer((*d)->id);
  if (!drawer) return std::unexpected(drawer.error());

  render::raster::work_queue::Key request;
  request.page = *index;
  // Scale 1 is 72 dpi, one pixel per point. The default 96 dpi gives about 1.333, so a page 612
  // points wide becomes 816 pixels wide.
  request.scale = static_cast<float>(dpi / 72.0);
  const render::RenderedPage rendered = (*drawer)->render(request);
  // Page indexes count from zero in the code and from one in messages.
  if (rendered.error)
    return std::unexpected(
        ToolError::failed(fmt::format("page {} could not be rendered: {}", *index + 1, *rendered.error)));
  auto png = encode_png(rendered.width, rendered.height, rendered.pixels.bytes());
  if (!png) return std::unexpected(png.error());
  return Image{rendered.width, rendered.height, std::move(*png)};
}

}  // namespace tavrel::automation
