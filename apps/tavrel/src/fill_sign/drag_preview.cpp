#include "fill_sign/drag_preview.h"

#include <algorithm>
#include <cmath>

#include "canvas/area/canvas.h"
#include "comments/panel/comment_view.h"
#include "comments/tools/comment_steps.h"
#include "fill_sign/fill_sign.h"

namespace tavrel::desktop::fill_sign {
namespace {

// The longest side of the background in pixels.
constexpr double kBackgroundSide = 2048;

// Owns the preview copy's pool.
class CopyPool final : public RenderSource {
 public:
  // Takes the pool over and passes calls through, so that a preview's renderer can be used
  // wherever a RenderSource is expected.
  explicit CopyPool(render::raster::RenderPool pool) : pool_(std::move(pool)) {}
  void set_queue(const std::vector<RenderRequest>& wanted) override { pool_.set_queue(wanted); }
  std::optional<render::RenderedPage> try_recv() override { return pool_.try_recv(); }
  bool renders_inline() const override { return pool_.renders_inline(); }

 private:
  render::raster::RenderPool pool_;
};

}  // namespace

std::shared_ptr<RenderSource> copy_renderer(const engine::ImageSignaturePreview& preview) {
  return std::make_shared<CopyPool>(preview.renderer());
}

void follow_selection(ui::Context& ctx, SignatureDrag& drag, const engine::Document& doc,
                      std::span<const inspect::Annotation> annotations, std::optional<PreviewKey> wanted,
                      const PreviewRenderer& renderer) {
  // The usual case on each frame: nothing changed, so neither texture nor renderer is built again.
  // The revision is part of the key, so any edit that raises it leads to a rebuild.
  if (wanted == drag.signature_key) return;
  // Stored before the checks below, so a selection that yields no preview is tried once and not on
  // every frame.
  drag.signature_key = wanted;
  drag.signature_aspect.reset();
  drag.signature_layers.reset();
  if (!wanted) return;
  const auto [revision, page, index] = *wanted;
  const auto stamp = std::ranges::find_if(annotations, [&](const inspect::Annotation& a) {
    return a.page == page && a.index == index && a.subtype == "Stamp" && !a.locked;
  });
  // The page test also guards the index into doc.info.pages further down.
  if (stamp == annotations.end() || page >= doc.info.pages.size()) return;
  auto preview = doc.image_signature_preview(page, index);
  if (!preview || !*preview) return;
  const engine::ImageSignaturePreview& p = **preview;
  const engine::SignatureImage& image = p.image;
  if (image.width() == 0 || image.height() == 0 || !image.pixels()) return;
  // Four bytes per pixel, so 100 by 50 needs 20000. The product starts as size_t to avoid
  // multiplying in a narrower type; a shorter buffer is refused, since the copy below reads
  // exactly this many bytes.
  const std::size_t bytes = std::size_t{image.width()} * image.height() * 4;
  if (image.pixels()->size() < bytes) return;
  float aspect = static_cast<float>(image.width()) / static_cast<float>(image.height());
  // A quarter turn between page and picture swaps the sides as seen: 300 by 100 has aspect 3, and
  // 1/3 when the rotations differ by 90.
  if ((doc.info.pages[page].rotation - p.rotation) % 180 != 0) aspect = 1 / aspect;

  SignatureDrag::Layers layers;
  ui::ColorImage picture;
  picture.width = static_cast<int>(image.width());
  picture.height = static_cast<int>(image.height());
  picture.rgba.assign(image.pixels()->begin(), image.pixels()->begin() + static_cast<std::ptrdiff_t>(bytes));
  layers.picture = ctx.load_texture("signature-drag-image", picture);
  layers.pool = renderer(p);
  // The remainder of a negative number is negative in C++, hence the added 360: -90 becomes 270.
  layers.rotation = static_cast<std::uint16_t>(((p.rotation % 360) + 360) % 360);
  layers.opacity = std::clamp(p.opacity, 0.0f, 1.0f);
  drag.signature_aspect = aspect;
  // Set only when everything is built, so an early return leaves no half-made layers.
  drag.signature_layers = std::move(layers);
}

double background_scale(double render_scale, const engine::PageInfo& page) {
  const double longest = std::max({static_cast<double>(page.width), static_cast<double>(page.height), 1.0});
  // With a longest side of 842 the limit is about 2.43: a render scale of 4 is cut to that, while
  // 1 stays. The minimum side of 1.0 above rules out a division by zero.
  return std::min(render_scale, kBackgroundSide / longest);
}

bool poll_background(ui::Context& ctx, SignatureDrag::Layers& layers, std::size_t page, double scale) {
  if (!layers.pool) return false;
  // Keyed as every other page image, so that two near zooms never share a
  // key.
  const std::uint64_t key = render_key::of_scale(scale);
  if (layers.background_requested != key) {
    // Queued once per key. The previous background stays in place until the new one arrives, so a
    // zoom during a drag still has something to paint.
    layers.pool->set_queue({request(page, key, static_cast<float>(scale))});
    layers.background_requested = key;
  }
  if (auto done = layers.pool->try_recv()) {
    const std::uint64_t w = done->width;
    const std::uint64_t h = done->height;
    // An image asked for at an earlier scale can still arrive; its generation differs from the key
    // and it is dropped, as are tiles and failed renders.
    const bool whole = done->key.page == page && done->key.generation == key && !done->key.tile && !done->error;
    if (whole && w > 0 && h > 0 && done->pixels.size() == w * h) {
      if (ui::TextureHandle texture = ctx.load_texture_premultiplied("signature-drag-background", static_cast<int>(w),
                                                                     static_cast<int>(h), done->pixels.bytes())) {
        layers.background = std::move(texture);
        // Recorded only with a usable texture, which is what ends the polling.
        layers.background_received = key;
      }
    }
  }
  return layers.background_received != key;
}

// Returns false on every path, whether or not it painted. The layers are updated before the page
// is compared, so a step for another page keeps them current too.
bool drag_preview_step(ui::Ui& ui, canvas::PageStepCx& cx) {
  if (cx.pass.view == nullptr || cx.pass.doc == nullptr) return false;
  DocView& view = *cx.pass.view;
  SignatureDrag& drag = view.signature_drag;
  const CanvasTool::Kind kind = cx.pass.tool.kind;
  const bool tool = kind == CanvasTool::Kind::Select || kind == CanvasTool::Kind::FillSign;
  std::optional<PreviewKey> wanted;
  const std::optional<CommentRef>& selected = view.comments->selected;
  if (tool && !cx.pass.hide_comments && selected)
    wanted = PreviewKey{cx.pass.doc->revision, selected->page, selected->index};
  follow_selection(ui.ctx(), drag, *cx.pass.doc, cx.pass.annotations, wanted, copy_renderer);
  if (!drag.signature_layers || !drag.signature_key) return false;
  const auto [revision, page, index] = *drag.signature_key;
  if (page != cx.page || page >= cx.pass.pages.size()) return false;
  SignatureDrag::Layers& layers = *drag.signature_layers;
  if (poll_background(ui.ctx(), layers, page, background_scale(cx.pass.render_scale, cx.info))) {
    // Asks for another frame in about 16 ms, as polling happens only when the page is drawn.
    ui.ctx().request_repaint_after(0.016);
  }
  if (!layers.background) return false;

  const comments::PageCx pc = canvas::comment_page_cx(cx);
  const inspect::Annotation* comment = pc.comment_at(index);
  if (comment == nullptr) return false;
  const CommentGesture* g = view.comment_gesture ? &*view.comment_gesture : nullptr;
  const bool gesture = g != nullptr && g->page == page && g->index == index &&
                       (g->kind == CommentGesture::Kind::Move || g->kind == CommentGesture::Kind::Resize);
  const engine::Edit* pending = canvas::pending_for(view, page, index);
  // With no gesture, no pending edit and no move just applied, the ordinary page image is right
  // and nothing is painted over it.
  if (!gesture && pending == nullptr && !layers.just_moved) return false;
  const ui::Rect shown = pc.adjusted_rect(*comment, gesture ? g : nullptr, ui.ctx().input().pointer_pos, pending);
  const UserRect at = pc.rect_to_user(shown);
  ui::Painter p = ui.painter();
  // Opacity 0.5 gives 127.5, rounded to 128.
  const auto alpha = static_cast<std::uint8_t>(std::clamp(std::round(layers.opacity * 255.0f), 0.0f, 255.0f));
  p.clipped(cx.xform.rect, [&] {
    // The page comes first, hiding the picture at its old place, then the picture on top. The clip
    // keeps one dragged past the edge inside the page.
    cx.xform.paint_image(p, layers.background, {0, 0, 1, 1});
    cx.xform.paint_user_image(p, layers.picture, cx.info, at, layers.rotation, {255, 255, 255, alpha});
  });
  return false;
}

}  // namespace tavrel::desktop::fill_sign
