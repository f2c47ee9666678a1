// Camera pages: the corners of a photographed sheet found on a page, and the
// page replaced by an upright picture of the part inside four corners.
#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "camera/edges.h"
#include "camera/warp.h"
#include "camera_scales.h"
#include "create/pixels.h"
#include "edit/images.h"
#include "engine/session.h"
#include "page_geometry.h"
#include "render/page_renderer.h"

namespace tavrel::engine {
namespace {

using Corners = std::array<std::array<double, 2>, 4>;

// A renderer of the call's own: the document's password, nothing else.
render::RenderedPage render_page(const Document& doc, std::size_t page, float scale) {
  render::RenderConfig config;
  config.password = doc.render_config.password;
  config.encryption = doc.render_config.encryption;
  // The display bytes are drawn when there are any, otherwise the document's own bytes.
  render::PageRenderer renderer(doc.display_bytes.get() ? doc.display_bytes.get() : doc.bytes, config);
  render::raster::work_queue::Key request;
  request.page = page;
  request.scale = scale;
  return renderer.render(request);
}

// Pixels per point of the page's sharpest picture; 300 dpi when it has none.
float density(const Document& doc, std::size_t page) {
  // Without an editor there is no object graph to search for pictures, so the default applies: 300
  // / 72 is about 4.1667.
  const auto found = doc.editor ? image_density(doc.editor->graph, page) : std::nullopt;
  return found.value_or(4.1666665f);
}

}  // namespace

// An unknown id, a page out of range, a failed rendering and a picture without a sheet all give
// none. The corners are found in pixels and returned in page coordinates, the form
// `enhance_camera_page` takes.
std::optional<Corners> Session::detect_camera_corners(DocId id, std::size_t page) const {
  const Document* doc = get(id);
  if (!doc || page >= doc->info.pages.size()) return std::nullopt;
  const PageGeometry g(doc->info.pages[page]);
  const render::RenderedPage rendered = render_page(*doc, page, detection_scale(g));
  if (rendered.error) return std::nullopt;
  const auto found = camera::edges::detect_document(rendered.pixels.bytes(), rendered.width, rendered.height);
  if (!found) return std::nullopt;
  // Taken from the width really rendered, since a picture has whole pixels and may differ slightly
  // from the requested scale.
  const double k = g.scale(rendered.width);
  Corners out;
  for (std::size_t c = 0; c < 4; ++c) out[c] = g.to_page((*found)[c].x, (*found)[c].y, k);
  return out;
}

// Nothing in the document changes before the final `apply`, so an error from an earlier step
// leaves it as it was.
EditResult<> Session::enhance_camera_page(DocId id, std::size_t page, const Corners& corners) {
  const Document* doc = get(id);
  if (!doc) return std::unexpected(EditError::no_such_document());
  if (!doc->editor) return std::unexpected(EditError::not_editable(doc->unreadable.value_or("")));
  // `page` counts from zero, the message from one.
  if (page >= doc->info.pages.size())
    return std::unexpected(EditError(EditError::Kind::Message, fmt::format("there is no page {}", page + 1)));
  const PageGeometry g(doc->info.pages[page]);
  // A page of 612 by 792 points without pictures renders at about 4.1667, so 2550 by 3300 pixels
  // or 8.4 megapixels, well under the cap.
  const render::RenderedPage rendered = render_page(*doc, page, straightening_scale(g, density(*doc, page)));
  if (rendered.error)
    return std::unexpected(EditError(EditError::Kind::Message,
                                     fmt::format("page {} could not be rendered: {}", page + 1, *rendered.error)));
  const double k = g.scale(rendered.width);
  geom::perspective::Quad quad;
  // The reverse of the mapping in `detect_camera_corners`; the order of the corners is kept.
  for (std::size_t c = 0; c < 4; ++c) {
    const auto [px, py] = g.to_pixels(corners[c], k);
    quad[c] = {px, py};
  }
  auto straight = camera::warp(rendered.pixels.bytes(), rendered.width, rendered.height, quad);
  if (!straight) return std::unexpected(EditError(EditError::Kind::Message, straight.error()));
  const auto jpeg = create::encode_jpeg(straight->width, straight->height, 3, straight->bytes, 90);
  if (!jpeg)
    return std::unexpected(EditError(
        EditError::Kind::Message, "the straightened page could not be encoded: the JPEG encoder refused the picture"));
  // Pixels per point times 72 gives pixels per inch: 4.1667 becomes 300. Passing it on keeps the
  // straightened part near the size it had on the page.
  const double resolution = std::min(1200.0, std::max(1.0, k * 72));
  auto pdf = create_from_images_with_resolution(
      {SourceFile{"camera.jpg", std::make_shared<const cos::Buffer>(jpeg->begin(), jpeg->end())}}, resolution);
  if (!pdf) return std::unexpected(pdf.error());
  Edit::Batch batch{"Enhance camera image", {}};
  // The PDF made above holds a single picture, so its page 0 takes the place of `page`.
  batch.edits.push_back(Edit::ReplacePages{{page}, "camera.pdf", {0}, std::move(*pdf)});
  return apply(id, std::move(batch));
}

}  // namespace tavrel::engine
