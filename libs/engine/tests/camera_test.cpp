// Camera pages in the engine: the render density taken from the page's
// sharpest picture, corners found on a turned page mapped back to page space,
// the refusals in their order and the one undo step.
#include <gtest/gtest.h>

#include <cmath>

#include "camera_scales.h"
#include "create/pixels.h"
#include "edit/images.h"
#include "engine/session.h"
#include "render/page_renderer.h"

namespace tavrel::engine {
namespace {

// A grey photograph of `width` x `height` pixels: a pale sheet inset by a
// fifth on each side, on a dark ground.
cos::SharedBuffer photo_png(std::uint32_t width, std::uint32_t height) {
  std::vector<std::uint8_t> rgb(std::size_t{width} * height * 3);
  for (std::uint32_t y = 0; y < height; ++y)
    for (std::uint32_t x = 0; x < width; ++x)
      std::fill_n(&rgb[(std::size_t{y} * width + x) * 3], 3,
                  x >= width / 5 && x < width - width / 5 && y >= height / 5 && y < height - height / 5 ? 235 : 30);
  auto png = create::encode_png(width, height, 3, rgb, 1);
  EXPECT_TRUE(png) << (png ? "" : png.error());
  if (!png) return std::make_shared<const cos::Buffer>();
  return std::make_shared<const cos::Buffer>(png->begin(), png->end());
}

struct Opened {
  Session session;
  DocId id{};
};

// A one-page document of the photograph at `dpi`.
void open_photo(Opened& o, std::uint32_t width, std::uint32_t height, double dpi) {
  auto pdf = o.session.create_from_images_with_resolution({SourceFile{"photo.png", photo_png(width, height)}}, dpi);
  ASSERT_TRUE(pdf) << pdf.error().display();
  auto id = o.session.open("photo.pdf", std::nullopt, *pdf, std::nullopt);
  ASSERT_TRUE(id);
  o.id = *id;
}

// The pixel width of the page's one picture.
std::uint32_t picture_width(const Session& session, DocId id) {
  const Document* doc = session.get(id);
  auto images = edit::images::page_images(doc->editor->graph, 0);
  return images && !images->empty() ? (*images)[0].width : 0;
}

TEST(CameraPages, RenderAtTheSharpestPicturesDensity) {
  struct Case {
    const char* what;
    std::uint32_t width, height;
    double dpi;
    double want_dpi;
  };
  // The sheet's corners in page space; the straightened picture is the
  // sheet at the render density.
  for (const Case& c : std::vector<Case>{{"a 300-dpi scan", 850, 1100, 300, 300},
                                         {"a 150-dpi photograph", 600, 800, 150, 150},
                                         {"a 1-pixel picture counts for nothing", 1, 1, 1, 300}}) {
    SCOPED_TRACE(c.what);
    Opened o;
    open_photo(o, c.width, c.height, c.dpi);
    const PageInfo page = o.session.get(o.id)->info.pages[0];
    const std::array<std::array<double, 2>, 4> corners{
        {{0, 0}, {page.width, 0}, {page.width, page.height}, {0, page.height}}};
    ASSERT_TRUE(o.session.enhance_camera_page(o.id, 0, corners)) << c.what;
    EXPECT_NEAR(picture_width(o.session, o.id), page.width * c.want_dpi / 72, 1.0);
    EXPECT_NEAR(o.session.get(o.id)->info.pages[0].width, page.width, 0.5);
    EXPECT_EQ(*o.session.undo(o.id), "Enhance camera image");
    EXPECT_EQ(*o.session.redo(o.id), "Enhance camera image");
  }
}

TEST(CameraPages, CornersOfATurnedPageComeBackInPageSpace) {
  Opened o;
  open_photo(o, 800, 1000, 100);  // 576 x 720 points, the sheet from (115.2, 144) to (460.8, 576)
  ASSERT_TRUE(o.session.apply(o.id, Edit::RotatePages{{0}, 90}));
  const auto found = o.session.detect_camera_corners(o.id, 0);
  ASSERT_TRUE(found);
  // Page space has y upwards: the sheet spans x 115.2..460.8, y 144..576,
  // whatever the page's turn; found within a few points.
  for (const auto& [x, y] : *found) {
    EXPECT_TRUE(std::abs(x - 115.2) < 4 || std::abs(x - 460.8) < 4) << x;
    EXPECT_TRUE(std::abs(y - 144) < 4 || std::abs(y - 576) < 4) << y;
  }
  EXPECT_FALSE(o.session.detect_camera_corners(o.id, 1));
  EXPECT_FALSE(o.session.detect_camera_corners(DocId{999}, 0));
}

TEST(CameraPages, RefusalsInTheirOrder) {
  Opened o;
  open_photo(o, 200, 200, 72);
  const std::array<std::array<double, 2>, 4> square{{{10, 10}, {100, 10}, {100, 100}, {10, 100}}};
  EXPECT_EQ(o.session.enhance_camera_page(DocId{999}, 0, square).error().display(), "no such document");
  EXPECT_EQ(o.session.enhance_camera_page(o.id, 2, square).error().display(), "there is no page 3");
  const std::array<std::array<double, 2>, 4> line{{{0, 0}, {50, 50}, {100, 100}, {0, 100}}};
  EXPECT_EQ(o.session.enhance_camera_page(o.id, 0, line).error().display(),
            "the four corners must enclose an area (a convex quadrilateral)");
  EXPECT_EQ(o.session.undo(o.id).error().display(), "nothing to undo");
}

TEST(CameraPages, RenderScalesKeepToTheirCaps) {
  const auto page = [](double w, double h) {
    inspect::PageInfo info;
    info.crop_box = {0, 0, static_cast<float>(w), static_cast<float>(h)};
    info.width = w;
    info.height = h;
    return PageGeometry(info);
  };
  // A0 with a 600-dpi picture: the 40-megapixel cap wins over the density.
  const PageGeometry a0 = page(2384, 3370);
  const float s = straightening_scale(a0, 600.0f / 72);
  EXPECT_NEAR(s, 2.23135, 1e-4);
  EXPECT_LE(std::floor(2384 * s) * std::floor(3370 * s), 4e7);
  EXPECT_FLOAT_EQ(straightening_scale(page(612, 792), 2550.0f / 612), 4.1666665f);
  EXPECT_FLOAT_EQ(straightening_scale(page(612, 792), 0.5f), 1.0f);

  // Detection on Letter: 612 x 1.5151515 = 927.27 points' worth of pixels,
  // which the renderer rounds up as it does every raster: 928 x 1200.
  Opened o;
  open_photo(o, 612, 792, 72);
  const Document* doc = o.session.get(o.id);
  render::PageRenderer renderer(doc->bytes, {});
  render::raster::work_queue::Key request;
  request.scale = detection_scale(PageGeometry(doc->info.pages[0]));
  const render::RenderedPage rendered = renderer.render(request);
  ASSERT_FALSE(rendered.error);
  EXPECT_EQ(rendered.width, 928u);
  EXPECT_EQ(rendered.height, 1200u);
}

}  // namespace
}  // namespace tavrel::engine
