// The desktop program's window on a virtual X display: it opens at its size,
// draws its frame, and answers a screenshot command with what it drew.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "shell/desktop.h"
#include "ui/theme.h"
#include "virtual_display.h"

namespace tavrel::desktop {
namespace {

// Runs the program's own window and asks it for a screenshot once it has drawn.
struct Seen {
  int frames = 0;
  std::shared_ptr<const ui::ColorImage> shot;
  float pixels_per_point = 0;
  ui::Rect screen;
};

class Probe : public ui::App {
 public:
  Probe(std::unique_ptr<ui::App> inner, Seen& seen) : inner_(std::move(inner)), seen_(seen) {}
  void raw_input_hook(ui::Context& ctx, ui::RawInput& input) override { inner_->raw_input_hook(ctx, input); }
  void logic(ui::Context& ctx) override {
    for (const auto& s : ctx.input().screenshots()) {
      if (s.user_data == 7) {
        seen_.shot = s.image;
        seen_.pixels_per_point = ctx.input().pixels_per_point;
        seen_.screen = ctx.input().screen_rect;
        ctx.send_viewport_cmd(ui::viewport::Close{});
      }
    }
    inner_->logic(ctx);
  }
  void ui(ui::Context& ctx) override {
    inner_->ui(ctx);
    ++seen_.frames;
    if (seen_.frames == 3) ctx.send_viewport_cmd(ui::viewport::Screenshot{7});
    // Keep frames coming until the picture is back; give up after many.
    if (!seen_.shot) ctx.request_repaint();
    if (seen_.frames > 300) ctx.send_viewport_cmd(ui::viewport::Close{});
  }
  std::array<float, 4> clear_color() const override { return inner_->clear_color(); }

 private:
  std::unique_ptr<ui::App> inner_;
  Seen& seen_;
};

// Every pixel of row `y` from `x0` to `x1` (inclusive) is `c`.
bool row_is(const ui::ColorImage& img, int y, int x0, int x1, ui::Color32 c) {
  for (int x = x0; x <= x1; ++x) {
    const ui::Color32 p = img.pixel(x, y);
    if (p.r != c.r || p.g != c.g || p.b != c.b) return false;
  }
  return true;
}

TEST(DesktopWindow, AScreenshotShowsTheTabStripAndTheModeBarAboveTheCentralRegion) {
  VirtualDisplay x;
  ASSERT_TRUE(x.error().empty()) << x.error();
  ::setenv("DISPLAY", x.display().c_str(), 1);
  const auto settings =
      std::filesystem::temp_directory_path() / ("tavrel-window-test-" + std::to_string(::getpid())) / "settings.txt";
  auto options = window_options(settings);
  options.vsync = false;
  Seen seen;
  auto ran =
      ui::run(kAppName, options, [&](ui::CreationContext& cc) -> std::expected<std::unique_ptr<ui::App>, std::string> {
        auto inner = create_app(cc);
        if (!inner) return std::unexpected(inner.error());
        return std::make_unique<Probe>(std::move(*inner), seen);
      });
  std::filesystem::remove_all(settings.parent_path());
  ASSERT_TRUE(ran.has_value()) << ran.error().display();
  ASSERT_TRUE(seen.shot) << "no screenshot after " << seen.frames << " frames";
  const ui::ColorImage& img = *seen.shot;
  EXPECT_EQ(seen.pixels_per_point, 1);
  EXPECT_EQ(seen.screen.size(), (ui::Vec2{1440, 920}));
  EXPECT_EQ(img.width, 1440);
  EXPECT_EQ(img.height, 920);
  if (const char* out = std::getenv("TAVREL_SAVE_SCREENSHOT")) {
    std::ofstream ppm(out, std::ios::binary);
    ppm << "P6\n" << img.width << " " << img.height << "\n255\n";
    for (std::size_t i = 0; i < img.rgba.size(); i += 4) {
      ppm.write(reinterpret_cast<const char*>(&img.rgba[i]), 3);
    }
  }
  // The tab strip (38 points of `bg` between its Home and Open buttons at
  // the left and its Contact, shortcuts and theme buttons at the right),
  // the mode bar (48 points of `panel`
  // inside a 1-point `divider` outline, its tabs at the left and its field
  // and buttons at the right), then the central region: the tools
  // panel (272 points, `card` under its tab strip) and the document view
  // (`sunken`; the inspector waits for a document).
  const ui::Tokens& t = ui::Tokens::light();
  const int right = img.width - 1;
  for (int y = 0; y < 38; ++y) ASSERT_TRUE(row_is(img, y, 200, 1200, t.bg)) << "row " << y;
  EXPECT_TRUE(row_is(img, 38, 0, right, t.divider));
  for (int y = 39; y < 85; ++y) {
    ASSERT_TRUE(row_is(img, y, 500, 1000, t.panel)) << "row " << y;
    EXPECT_TRUE(row_is(img, y, 0, 0, t.divider) && row_is(img, y, right, right, t.divider)) << "row " << y;
  }
  // (The selected tab's underline lies on the bottom outline.)
  EXPECT_TRUE(row_is(img, 85, 500, right, t.divider));
  for (int y : {86, 300, img.height - 1}) EXPECT_TRUE(row_is(img, y, 280, right, t.sunken)) << "row " << y;
  // The tools panel's list leaves `card` right of its titles and below its
  // link.
  EXPECT_TRUE(row_is(img, 300, 180, 240, t.card));
  EXPECT_TRUE(row_is(img, img.height - 20, 4, 264, t.card));
}

}  // namespace
}  // namespace tavrel::desktop
