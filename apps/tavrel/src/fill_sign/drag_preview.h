// The clean preview of a signature picture being moved or resized: for the
// selected picture the view keeps its texture and a rendering of its page
// without it (from a preview copy's own renderer), and while it is moved,
// resized or just applied, paints that page and the picture at its new
// place over the stale page image.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <tuple>

#include "canvas/view/doc_view.h"

namespace tavrel::desktop::fill_sign {

// (document revision, page, comment index).
using PreviewKey = std::tuple<std::uint64_t, std::size_t, std::size_t>;
// What renders a preview copy; the program's is the copy's own pool.
using PreviewRenderer = std::function<std::shared_ptr<RenderSource>(const engine::ImageSignaturePreview&)>;
std::shared_ptr<RenderSource> copy_renderer(const engine::ImageSignaturePreview& preview);

// Keeps the layers for `wanted`: when it differs from the key they were
// built for, they go, and for a selected picture stamp that is not locked
// (among `annotations`) they are built again from the document's preview;
// anything else leaves none.
void follow_selection(ui::Context& ctx, SignatureDrag& drag, const engine::Document& doc,
                      std::span<const inspect::Annotation> annotations, std::optional<PreviewKey> wanted,
                      const PreviewRenderer& renderer);

// The scale the background is rendered at: the page's render scale, but no
// more than 2048 pixels on the page's longer side.
double background_scale(double render_scale, const engine::PageInfo& page);

// One request of the background at `scale` when it is not the one asked
// for last, then one poll: a page image of that scale becomes the
// background. True while it is still to come.
bool poll_background(ui::Context& ctx, SignatureDrag::Layers& layers, std::size_t page, double scale);

}  // namespace tavrel::desktop::fill_sign
