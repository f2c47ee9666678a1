// The docking surface in a real window on a virtual X display: the default
// panel layout with the inspector floating, while the tools tab is dragged
// towards the document view's left edge; the screenshot shows the drop
// preview tinted with the accent colour.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "panels/workspace/workspace.h"
#include "shell/desktop.h"
#include "ui/dock.h"
#include "virtual_display.h"

namespace tavrel::desktop {
namespace {

using ui::docking::DockArea;
using ui::docking::DockStyle;

struct Seen {
  int frames = 0;
  std::shared_ptr<const ui::ColorImage> shot;
  DockStyle style;
  std::optional<ui::Rect> preview;
};

class DockProbe : public ui::App {
 public:
  explicit DockProbe(Seen& seen) : seen_(seen) {
    workspace_ = Workspace::make_default();
    (void)workspace_.layout.apply(quarn_ui::Action<Panel>::Float{Panel::inspector, {900, 200, 330, 420}});
  }
  // The drag, one step a frame: onto the tools tab, press, then towards the
  // document view's left edge, the button held down.
  void raw_input_hook(ui::Context&, ui::RawInput& input) override {
    // A display without a window manager may not give the window the
    // keyboard focus, which a drag needs.
    input.focused = true;
    const int f = seen_.frames;
    if (f == 2) input.events.push_back(ui::event::PointerMoved{{20, 13}});
    if (f == 3) input.events.push_back(ui::event::PointerButton{{20, 13}, ui::PointerButton::Primary, true, {}});
    if (f >= 4 && f <= 12) {
      const float t = static_cast<float>(f - 3) / 9;
      input.events.push_back(ui::event::PointerMoved{{20 + (390 - 20) * t, 13 + (460 - 13) * t}});
    }
  }
  void logic(ui::Context& ctx) override {
    for (const auto& s : ctx.input().screenshots()) {
      if (s.user_data == 47) {
        seen_.shot = s.image;
        ctx.send_viewport_cmd(ui::viewport::Close{});
      }
    }
  }
  void ui(ui::Context& ctx) override {
    ctx.central_panel([&](ui::Ui& ui) {
      const DockStyle style = DockStyle::from_ui(ui);
      seen_.style = style;
      auto permissions = [](const Panel& p) {
        return p == Panel::canvas ? quarn_ui::Permissions::none() : quarn_ui::Permissions::all();
      };
      auto limits = [](const Panel&) { return quarn_ui::SizeLimits{}; };
      auto title = [](const Panel& p) {
        return std::string(p == Panel::canvas ? "Document" : p == Panel::tools ? "Tools" : "Inspector");
      };
      ui::docking::BodyContent<Panel> content([](ui::Ui&, const Panel&) {});
      (void)DockArea<Panel>{{}, ui::Id::from("tavrel-docking"), {}}.show_customized(ui, workspace_.layout, style, title,
                                                                                    permissions, limits, content);
    });
    ++seen_.frames;
    if (seen_.frames == 16) ctx.send_viewport_cmd(ui::viewport::Screenshot{47});
    if (!seen_.shot) ctx.request_repaint();
    if (seen_.frames > 300) ctx.send_viewport_cmd(ui::viewport::Close{});
  }

 private:
  Seen& seen_;
  Workspace workspace_;
};

bool near(ui::Color32 a, ui::Color32 b, int tolerance) {
  return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

TEST(DesktopWindow, ATabDragShowsTheAccentTintedDropPreview) {
  VirtualDisplay x;
  ASSERT_TRUE(x.error().empty()) << x.error();
  ::setenv("DISPLAY", x.display().c_str(), 1);
  const auto settings =
      std::filesystem::temp_directory_path() / ("tavrel-dock-test-" + std::to_string(::getpid())) / "settings.txt";
  auto options = window_options(settings);
  options.vsync = false;
  Seen seen;
  auto ran =
      ui::run(kAppName, options, [&](ui::CreationContext&) -> std::expected<std::unique_ptr<ui::App>, std::string> {
        return std::make_unique<DockProbe>(seen);
      });
  std::filesystem::remove_all(settings.parent_path());
  ASSERT_TRUE(ran.has_value()) << ran.error().display();
  ASSERT_TRUE(seen.shot) << "no screenshot after " << seen.frames << " frames";
  const ui::ColorImage& img = *seen.shot;
  if (const char* out = std::getenv("TAVREL_SAVE_SCREENSHOT")) {
    std::ofstream ppm(out, std::ios::binary);
    ppm << "P6\n" << img.width << " " << img.height << "\n255\n";
    for (std::size_t i = 0; i < img.rgba.size(); i += 4) ppm.write(reinterpret_cast<const char*>(&img.rgba[i]), 3);
  }
  // The pointer is a tenth of the way into the document view: the preview is
  // its left half, outlined in the accent colour and tinted inside.
  const ui::Color32 accent = seen.style.accent_color;
  int outline = 0;
  for (int y = 0; y < img.height; ++y) {
    for (int x = 0; x < img.width; ++x) outline += near(img.pixel(x, y), accent, 8) ? 1 : 0;
  }
  EXPECT_GT(outline, 2000) << "the preview's outline";
  const ui::Color32 inside = img.pixel(500, 600);
  const ui::Color32 outside = img.pixel(1000, 700);
  EXPECT_FALSE(near(inside, outside, 2)) << "the tinted half differs from the rest of the document view";
  // The tint leans towards the accent colour.
  auto distance = [](ui::Color32 a, ui::Color32 b) {
    return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
  };
  EXPECT_LT(distance(inside, accent), distance(outside, accent));
  // And takes its hue, not only its darkness: the blue-less-red balance moves
  // the accent's way.
  auto hue = [](ui::Color32 c) { return c.b - c.r; };
  EXPECT_GT((hue(inside) - hue(outside)) * (hue(accent) - hue(outside)), 0);
}

}  // namespace
}  // namespace tavrel::desktop
