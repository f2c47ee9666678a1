// The Fill & Sign text box: its field sized to the text and the zoom, and
// on the harness a click that opens it, typing, Escape, a click elsewhere,
// a page scrolled away, and Save committing what is left in it.
#include <gtest/gtest.h>

#include <filesystem>

#include "canvas/area_canvas.h"
#include "fill_sign/type_box.h"
#include "test_files.h"

namespace tavrel::desktop {
namespace {

namespace fs = std::filesystem;

TEST(FillSignTypeBox, TheFieldFollowsTheTextAndTheZoom) {
  struct Case {
    std::string text;
    float scale;
    float width;
  };
  const std::vector<Case> cases = {
      {"abc", 4.0f / 3, 64},                   // as 8 characters at 100 %
      {std::string(200, 'x'), 4.0f / 3, 600},  // stops growing
      {"", 0.5f, 60},                          // never narrower
      {"éééééééééé", 2, 120},                  // characters, not bytes
  };
  for (const Case& c : cases) EXPECT_FLOAT_EQ(fill_sign::type_box_width(c.text, c.scale), c.width) << c.text;
  EXPECT_FLOAT_EQ(fill_sign::type_box_font(4.0f / 3), 40.0f / 3);
  EXPECT_FLOAT_EQ(fill_sign::type_box_font(0.5f), 8);
  EXPECT_EQ(fill_sign::box_end(true, true), fill_sign::BoxEnd::Drop) << "Escape wins over the focus leaving";
  EXPECT_EQ(fill_sign::box_end(false, true), fill_sign::BoxEnd::Commit);
  EXPECT_EQ(fill_sign::box_end(false, false), fill_sign::BoxEnd::Keep);
}

constexpr CanvasTool kText{CanvasTool::Kind::FillSign, 0};

struct BoxCanvas : testing::AreaCanvas {
  BoxCanvas() : AreaCanvas(kText, testing::content_pdf(2, 612, 792), 0, {1000, 1200}) { frames(2); }
  // The page point under a screen point of page 0 at 100 %.
  static std::array<double, 2> on_page(ui::Vec2 offset) { return {offset.x * 0.75, 792 - offset.y * 0.75}; }
  TypedBox* box() { return fill_sign::type_box(view()); }
  std::size_t added() {
    std::size_t n = 0;
    for (const engine::Edit& e : view().queued_edits) n += e.as<engine::Edit::AddAnnotation>() != nullptr;
    return n;
  }
};

TEST(FillSignTypeBox, AClickOpensItAndTheFocusLeavingCommitsIt) {
  BoxCanvas c;
  const ui::Vec2 at = c.page().min + ui::Vec2{200, 300};
  c.click(at);
  ASSERT_NE(c.box(), nullptr);
  EXPECT_EQ(c.box()->page(), 0u);
  const auto point = BoxCanvas::on_page({200, 300});
  EXPECT_NEAR(c.box()->at()[0], point[0], 0.01);
  EXPECT_NEAR(c.box()->at()[1], point[1] + 6, 0.01) << "6 units above the click";
  c.frame();
  c.h.type("Hello Fill");
  c.frame();
  EXPECT_EQ(c.box()->text, "Hello Fill");

  // Escape drops the box and what it holds.
  c.h.key(ui::Key::Escape);
  c.frame();
  EXPECT_EQ(c.box(), nullptr);
  EXPECT_EQ(c.added(), 0u);
  c.frame();

  // A click elsewhere on the page ends the next box: its text is added
  // where it was opened, and a new box opens at the click.
  c.click(at);
  c.frame();
  c.h.type("  word  ");
  c.frame();
  ASSERT_NE(c.box(), nullptr);
  EXPECT_EQ(c.box()->text, "  word  ");
  c.click(at + ui::Vec2{0, 200});
  c.frame();
  ASSERT_EQ(c.added(), 1u);
  const auto* add = c.view().queued_edits.back().as<engine::Edit::AddAnnotation>();
  const auto& request = *std::any_cast<annot::NewAnnotation>(&add->annotation);
  EXPECT_EQ(request.contents, "word");
  const auto& rect = std::get<annot::Shape::Typewriter>(request.shape.value).rect;
  EXPECT_NEAR(rect[0], point[0], 0.01);
  ASSERT_NE(c.box(), nullptr);
  EXPECT_TRUE(c.box()->text.empty());
}

TEST(FillSignTypeBox, AScrolledAwayBoxKeepsItsTextAndSaveCommitsIt) {
  testing::TempDir dir;
  BoxCanvas c;
  c.click(c.page().min + ui::Vec2{100, 100});
  c.frame();
  c.h.type("kept");
  c.frame();
  // Page 1 alone in view: the box is not drawn, and it waits.
  c.view().go_to_page(1);
  c.frames(3);
  ASSERT_NE(c.box(), nullptr);
  EXPECT_EQ(c.box()->text, "kept");
  EXPECT_EQ(c.added(), 0u);

  const fs::path saved = dir.path / "saved.pdf";
  ASSERT_TRUE(c.app.save_doc_to(c.view().doc_id, saved.string()));
  EXPECT_EQ(c.box(), nullptr);
  const auto& annotations = c.doc().info.annotations;
  ASSERT_EQ(annotations.size(), 1u);
  EXPECT_EQ(annotations[0].contents, "kept");

  // A blank box goes without a mark.
  c.view().go_to_page(0);
  c.frames(3);
  c.click(c.page().min + ui::Vec2{100, 100});
  c.frame();
  c.h.type("   ");
  c.frame();
  ASSERT_TRUE(c.app.save_doc_to(c.view().doc_id, saved.string()));
  EXPECT_EQ(c.box(), nullptr);
  EXPECT_EQ(c.doc().info.annotations.size(), 1u);
}

}  // namespace
}  // namespace tavrel::desktop
