// A Fill & Sign tool on the page, on the harness: the pointer of each tool
// (a saved picture drawn where it would land, the pointer hidden), and a
// placed signature selected with Select back once it is applied.
#include <gtest/gtest.h>

#include "canvas/area_canvas.h"
#include "comments/panel/comment_view.h"
#include "engine/signature_image.h"
#include "fill_sign/fill_sign.h"
#include "fill_sign/pictures.h"

namespace tavrel::desktop {
namespace {

using fill_sign::SavedSig;

struct FillCanvas : testing::AreaCanvas {
  explicit FillCanvas(std::uint32_t tool)
      : AreaCanvas({CanvasTool::Kind::FillSign, tool}, testing::content_pdf(1, 612, 792), 0, {1000, 1200}) {
    frames(2);
  }
  fill_sign::FillSign& saved() { return app.room().state<fill_sign::FillSign>(); }
};

SavedSig picture() {
  auto image = engine::SignatureImage::from_bytes(testing::grey_png(40, 10));
  if (!image) throw std::runtime_error("the picture did not read");
  return fill_sign::saved_sig::Image{*image};
}

TEST(FillSignOnThePage, EachToolsPointer) {
  struct Case {
    const char* what;
    std::uint32_t tool;
    std::optional<SavedSig> initials;
    ui::CursorIcon cursor;
  };
  const std::vector<Case> cases = {
      {"text", 0, std::nullopt, ui::CursorIcon::Text},
      {"check", 1, std::nullopt, ui::CursorIcon::Crosshair},
      {"initials, none saved", 7, std::nullopt, ui::CursorIcon::Crosshair},
      {"initials drawn", 7, fill_sign::saved_sig::Drawn{{{{0, 0}, {1, 0.1f}}}}, ui::CursorIcon::Crosshair},
      {"initials, a picture", 7, picture(), ui::CursorIcon::None},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FillCanvas f(c.tool);
    f.saved().initials = c.initials;
    f.h.move_pointer(f.page().center());
    f.frames(2);
    EXPECT_EQ(f.out.cursor, c.cursor);
    // The picture stands for the pointer: drawn centred across the
    // pointer, starting at it.
    const ui::TextureHandle& shown = f.saved().under_pointer.texture;
    EXPECT_EQ(static_cast<bool>(shown), c.cursor == ui::CursorIcon::None);
    if (!shown) continue;
    const auto drawn = std::ranges::find_if(f.h.shapes(), [&](const ui::PaintedShape& s) {
      return s.kind == ui::PaintedShape::Kind::Mesh && s.texture == shown.id();
    });
    ASSERT_NE(drawn, f.h.shapes().end());
    EXPECT_NEAR(drawn->rect.min.x, f.page().center().x, 0.5);
    EXPECT_NEAR(drawn->rect.center().y, f.page().center().y, 0.5);
    // Fitted into 150 by 24 units for initials: 24 units high, at 4/3
    // screen points a unit.
    EXPECT_NEAR(drawn->rect.height(), 32, 0.5);
    EXPECT_NEAR(drawn->rect.width(), 128, 0.5);
  }
}

TEST(FillSignOnThePage, APlacedSignatureIsSelectedAndSelectComesBack) {
  FillCanvas f(6);
  f.saved().signature = fill_sign::saved_sig::Drawn{{{{0, 0.05f}, {0.5f, 0.1f}}}};
  f.click(f.page().center());
  ASSERT_EQ(f.view().queued_edits.size(), 1u);
  ASSERT_TRUE(f.app.process_pending_edits());
  ASSERT_EQ(f.doc().info.annotations.size(), 1u);
  EXPECT_EQ(f.view().comments->selected, (CommentRef{0, 0}));
  EXPECT_EQ(f.app.canvas_tool.kind, CanvasTool::Kind::Select);

  // A check leaves the tool as it is, for the next one.
  FillCanvas g(1);
  g.click(g.page().center());
  ASSERT_TRUE(g.app.process_pending_edits());
  ASSERT_EQ(g.doc().info.annotations.size(), 1u);
  EXPECT_EQ(g.app.canvas_tool.kind, CanvasTool::Kind::FillSign);
}

}  // namespace
}  // namespace tavrel::desktop
