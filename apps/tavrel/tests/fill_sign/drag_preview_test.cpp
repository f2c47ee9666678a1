// The clean preview of a signature picture being moved: which selections
// build its layers, the aspect on a turned page, the background's one
// request per scale and the old background painted until the new one
// comes, and no preview with the Hand tool.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "canvas/area_canvas.h"
#include "comments/panel/comment_view.h"
#include "engine/signature_image.h"
#include "fill_sign/drag_preview.h"
#include "fill_sign/pictures.h"

namespace tavrel::desktop {
namespace {

using fill_sign::PreviewKey;

// An upright Letter page holding a plain stamp (comment 0), then a 40 by 10
// signature picture placed on it (comment 1), then the page turned a
// quarter: the picture keeps its own upright look.
struct PictureCanvas : testing::AreaCanvas {
  explicit PictureCanvas(CanvasTool tool)
      : AreaCanvas(tool, engine::testing::pdf_of(
                             {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                              "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [4 0 R] >>",
                              "<< /Type /Annot /Subtype /Stamp /Name /Approved /Rect [50 50 150 100] >>"},
                             "/Root 1 0 R")) {
    auto picture = engine::SignatureImage::from_bytes(testing::grey_png(40, 10));
    if (!picture) throw std::runtime_error("the picture did not read");
    auto edit = picture->edit(doc().info.pages[0], 0, {200, 400}, false, "Ada");
    if (!edit || !app.apply_edit(std::move(*edit))) throw std::runtime_error("the picture was not placed");
    if (!app.apply_edit(engine::Edit::RotatePages{{0}, 90})) throw std::runtime_error("the page did not turn");
    frames(2);
  }
  PreviewKey key(std::size_t index) { return {doc().revision, 0, index}; }
  // Follows the selection of `key` with a scripted renderer.
  void follow(std::optional<PreviewKey> key) {
    h.frame([&](ui::Ui& ui) {
      fill_sign::follow_selection(ui.ctx(), view().signature_drag, doc(), doc().info.annotations, key,
                                  [this](const engine::ImageSignaturePreview&) { return pool; });
    });
  }
  bool poll(double scale) {
    bool waiting = false;
    h.frame([&](ui::Ui& ui) {
      waiting = fill_sign::poll_background(ui.ctx(), *view().signature_drag.signature_layers, 0, scale);
    });
    return waiting;
  }
  std::shared_ptr<testing::ScriptedPool> pool = std::make_shared<testing::ScriptedPool>();
};

TEST(FillSignDragPreview, LayersForASelectedPictureOnly) {
  PictureCanvas c({CanvasTool::Kind::FillSign, 6});
  const SignatureDrag& drag = c.view().signature_drag;
  c.follow(c.key(0));
  EXPECT_FALSE(drag.signature_layers) << "a plain stamp has no picture";
  EXPECT_FALSE(drag.signature_aspect);
  c.follow(c.key(1));
  ASSERT_TRUE(drag.signature_layers);
  ASSERT_TRUE(drag.signature_aspect);
  EXPECT_FLOAT_EQ(*drag.signature_aspect, 10.0f / 40) << "an upright picture on a turned page";
  EXPECT_TRUE(drag.signature_layers->picture);
  EXPECT_TRUE(c.pool->queues.empty()) << "nothing asked for yet";
  c.follow(std::nullopt);
  EXPECT_FALSE(drag.signature_layers);
}

TEST(FillSignDragPreview, ANewZoomAsksOnceAndKeepsTheOldBackground) {
  PictureCanvas c({CanvasTool::Kind::Select, 0});
  c.follow(c.key(1));
  ASSERT_TRUE(c.view().signature_drag.signature_layers);
  const SignatureDrag::Layers& layers = *c.view().signature_drag.signature_layers;

  EXPECT_TRUE(c.poll(1.0));
  ASSERT_EQ(c.pool->queues.size(), 1u);
  ASSERT_EQ(c.pool->queues[0].size(), 1u);
  const RenderRequest first = c.pool->queues[0][0];
  EXPECT_EQ(first.page, 0u);
  EXPECT_FALSE(first.tile);
  EXPECT_FALSE(first.text);
  c.pool->ready.push_back(testing::rendered(first, 612, 792));
  EXPECT_FALSE(c.poll(1.0)) << "the background of this scale came";
  ASSERT_TRUE(layers.background);
  const std::uint64_t old = layers.background.id();

  // Scales 0.0004 apart are two requests; until the new one comes, a late
  // image of the old scale is dropped and the old background stays.
  EXPECT_TRUE(c.poll(1.0004));
  EXPECT_TRUE(c.poll(1.0004));
  ASSERT_EQ(c.pool->queues.size(), 2u) << "one request for the new scale";
  const RenderRequest second = c.pool->queues[1][0];
  EXPECT_NE(second.generation, first.generation);
  c.pool->ready.push_back(testing::rendered(first, 612, 792));
  EXPECT_TRUE(c.poll(1.0004));
  EXPECT_EQ(layers.background.id(), old);
  c.pool->ready.push_back(testing::rendered(second, 612, 792));
  EXPECT_FALSE(c.poll(1.0004));
  EXPECT_NE(layers.background.id(), old);

  // However near the zoom, the background stays within 2048 pixels.
  EXPECT_DOUBLE_EQ(fill_sign::background_scale(8, c.doc().info.pages[0]), 2048.0 / 792);
  EXPECT_DOUBLE_EQ(fill_sign::background_scale(1, c.doc().info.pages[0]), 1);
}

// The picture's page without it is painted while a move of it waits, with
// the Fill & Sign tool; never with the Hand tool.
TEST(FillSignDragPreview, PaintedWhileAMoveWaitsButNotWithTheHand) {
  for (const CanvasTool tool : {CanvasTool{CanvasTool::Kind::FillSign, 6}, CanvasTool::hand()}) {
    const bool hand = tool.kind == CanvasTool::Kind::Hand;
    SCOPED_TRACE(hand ? "hand" : "fill and sign");
    PictureCanvas c(tool);
    c.view().comments->selected = CommentRef{0, 1};
    c.view().queued_edits.push_back(engine::Edit::MoveAnnotation{{0, 1}, 20, 0});
    const SignatureDrag& drag = c.view().signature_drag;
    bool painted = false;
    for (int i = 0; i < 300 && !painted; ++i) {
      c.frame();
      // The frame's own edits are the test's: the application does not
      // apply them here.
      if (drag.signature_layers && drag.signature_layers->background) {
        const std::uint64_t id = drag.signature_layers->background.id();
        for (const ui::PaintedShape& s : c.h.shapes()) painted = painted || s.texture == id;
      }
      if (hand && i > 5) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(painted, !hand);
    EXPECT_EQ(drag.signature_layers.has_value(), !hand);
  }
}

}  // namespace
}  // namespace tavrel::desktop
