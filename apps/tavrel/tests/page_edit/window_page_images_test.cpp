// A page's picture moved with the Edit text tool in the running program on a
// virtual X display, driven with `tavrel-cli ui`: clicked, then dragged, the
// saved page draws it moved by the drag at the same size, and qpdf finds the
// file sound.
#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>

#include "comments/comment_window.h"
#include "json/write.h"
#include "page_edit/page_edit_pdf.h"
#include "page_edit/pdf_words.h"
#include "peer_tools.h"
#include "test_files.h"
#include "virtual_display.h"

namespace tavrel::desktop {
namespace {

namespace fs = std::filesystem;

// The box of the page's dark pixels (x0, y0, x1, y1 in pixels), none when
// there are none.
std::optional<std::array<int, 4>> dark_box(const testing::Grey& g) {
  std::optional<std::array<int, 4>> box;
  for (int y = 0; y < g.h; ++y) {
    for (int x = 0; x < g.w; ++x) {
      if (static_cast<unsigned char>(g.px[static_cast<std::size_t>(y) * g.w + x]) >= 128) continue;
      if (!box) box = std::array{x, y, x, y};
      *box = {std::min((*box)[0], x), std::min((*box)[1], y), std::max((*box)[2], x), std::max((*box)[3], y)};
    }
  }
  return box;
}

TEST(DesktopPageEdit, APictureDraggedMovesInTheSavedFileAtItsSize) {
  VirtualDisplay x;
  ASSERT_TRUE(x.error().empty()) << x.error();
  testing::TempDir dir;
  testing::use_folders_of(dir, x);
  const fs::path pdf = dir.path / "picture.pdf";
  // Only the picture: 200 by 100 at (50, 500), a dark grey.
  testing::write_pdf_file(pdf, testing::paragraph_bodies(0, "q 200 0 0 100 50 500 cm /Im1 Do Q\n"), "/Root 1 0 R");
  const auto before = dark_box(testing::render_grey(pdf));
  ASSERT_TRUE(before);

  testing::Window w(dir, pdf);
  ASSERT_TRUE(w.ready) << testing::read_all(dir.path / "out.err");
  ASSERT_EQ(w.ui({"set", "key=quick", "value=edit-text"}).code, 0);
  const auto shown = w.page_rect(1);
  ASSERT_TRUE(shown) << json::write(w.state());
  const double scale = ((*shown)[2] - (*shown)[0]) / 612;
  const auto centre = testing::on_screen(*shown, 0, 150, 550);
  const testing::CliRun click = w.ui({"click", "x=" + std::to_string(centre[0]), "y=" + std::to_string(centre[1])});
  ASSERT_EQ(click.code, 0) << click.err;
  const std::array<double, 2> to{centre[0] + 60, centre[1] + 40};
  const testing::CliRun run = w.ui({"drag", "from=" + testing::point(centre), "to=" + testing::point(to), "steps=10"});
  ASSERT_EQ(run.code, 0) << run.err;
  ASSERT_TRUE(w.save());

  const auto after = dark_box(testing::render_grey(pdf));
  ASSERT_TRUE(after) << json::write(w.state()["notice"]);
  // 100 pixels an inch: a page point is 100/72 pixels.
  const double k = 100.0 / 72;
  EXPECT_NEAR((*after)[0] - (*before)[0], 60 / scale * k, 2);
  EXPECT_NEAR((*after)[1] - (*before)[1], 40 / scale * k, 2);
  EXPECT_NEAR((*after)[2] - (*after)[0], (*before)[2] - (*before)[0], 1) << "the same width";
  EXPECT_NEAR((*after)[3] - (*after)[1], (*before)[3] - (*before)[1], 1) << "the same height";
  EXPECT_NE(testing::peer_output({"/usr/bin/qpdf", "--check", pdf.string()}), "failed");
}

}  // namespace
}  // namespace tavrel::desktop
