// Textures the frame does not draw let go of their pixels in the renderer
// and get them back, the same, before a frame draws them again: through the
// headless harness for which ones and when, and through the real window
// (OpenGL on a virtual display) for what the driver holds and what is drawn.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <random>

#include "ui/app.h"
#include "ui/harness.h"
#include "virtual_display.h"

namespace tavrel::ui {
namespace {

// A page of text as a renderer gives it: white, with rows of grey strokes.
ColorImage text_page(int width, int height) {
  ColorImage page = ColorImage::filled(width, height, Color32::white());
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      if ((y / 6) % 3 != 0 || (x / 5) % 4 == 0) continue;
      const auto grey = static_cast<std::uint8_t>(20 + (x * 7 + y * 3) % 200);
      std::uint8_t* p = &page.rgba[(static_cast<std::size_t>(y) * width + x) * 4];
      p[0] = p[1] = p[2] = grey;
    }
  }
  return page;
}

// Opaque colour bands, which keep all four channels.
ColorImage colour_picture(int width, int height) {
  ColorImage picture = ColorImage::filled(width, height, Color32::white());
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      std::uint8_t* p = &picture.rgba[(static_cast<std::size_t>(y) * width + x) * 4];
      p[0] = static_cast<std::uint8_t>(x / 16 * 40);
      p[1] = static_cast<std::uint8_t>(y / 8 * 20);
      p[2] = static_cast<std::uint8_t>(200 - x / 32 * 10);
    }
  }
  return picture;
}

ColorImage noise(int width, int height) {
  ColorImage image = ColorImage::filled(width, height, Color32::white());
  std::mt19937 random(7);
  for (std::size_t i = 0; i < image.rgba.size(); ++i) {
    if (i % 4 != 3) image.rgba[i] = static_cast<std::uint8_t>(random());
  }
  return image;
}

std::size_t held(Context& ctx, const TextureHandle& texture) { return ctx.held_texture_bytes(texture); }

// Each texture at its own pixel size, side by side from the top left.
void draw(Ui& ui, const std::vector<const TextureHandle*>& textures) {
  Painter painter = ui.painter();
  float x = 0;
  for (const TextureHandle* t : textures) {
    painter.image(*t, Rect{{x, 0}, {x + t->size().x, t->size().y}}, Color32::white());
    x += t->size().x;
  }
}

TEST(TextureParking, TexturesTheLastFrameDidNotDrawLetGoOfTheirPixelsUntilDrawnAgain) {
  Harness h;
  const ColorImage page = text_page(400, 300);
  TextureHandle shown = h.ctx().load_texture("shown", page);
  TextureHandle off = h.ctx().load_texture("off", page);
  TextureHandle also_off = h.ctx().load_texture("also-off", colour_picture(400, 300));
  TextureHandle small = h.ctx().load_texture("small", text_page(200, 200));
  TextureHandle hardly_packs = h.ctx().load_texture("noise", noise(400, 300));
  const std::vector<const TextureHandle*> all{&shown, &off, &also_off, &small, &hardly_packs};
  h.frame([&](Ui& ui) { draw(ui, all); });
  h.frame([&](Ui& ui) { draw(ui, {&shown}); });
  const std::uint64_t id = off.id();
  const std::size_t page_bytes = page.rgba.size();

  EXPECT_FALSE(h.ctx().park_undrawn_textures(std::chrono::seconds(10)));
  EXPECT_EQ(held(h.ctx(), off), 0u);
  EXPECT_EQ(held(h.ctx(), also_off), 0u);
  EXPECT_EQ(held(h.ctx(), shown), page_bytes) << "drawn by the last frame";
  EXPECT_EQ(held(h.ctx(), small), 200u * 200 * 4) << "under 256 KiB";
  EXPECT_EQ(held(h.ctx(), hardly_packs), page_bytes) << "packs to more than three quarters";
  EXPECT_EQ(off.id(), id);
  EXPECT_EQ(off.size(), (Vec2{400, 300}));

  // A frame that draws it has its pixels back, the same bytes.
  h.frame([&](Ui& ui) { draw(ui, {&off}); });
  ASSERT_NE(h.texture_pixels(id), nullptr);
  EXPECT_EQ(h.texture_pixels(id)->rgba, page.rgba);
  EXPECT_EQ(held(h.ctx(), also_off), 0u) << "still not drawn";

  // A step takes at least one texture and says whether some are left.
  h.frame([&](Ui& ui) { draw(ui, all); });
  EXPECT_EQ(h.texture_pixels(also_off.id())->rgba, colour_picture(400, 300).rgba);
  h.frame([&](Ui& ui) { draw(ui, {&shown}); });
  EXPECT_TRUE(h.ctx().park_undrawn_textures(std::chrono::nanoseconds(0)));
  EXPECT_EQ(held(h.ctx(), off) + held(h.ctx(), also_off), page_bytes);
  EXPECT_FALSE(h.ctx().park_undrawn_textures(std::chrono::nanoseconds(0)));
  EXPECT_EQ(held(h.ctx(), off) + held(h.ctx(), also_off), 0u);

  // A parked texture let go of goes as any other.
  const std::size_t live = h.live_textures();
  off = {};
  h.frame([&](Ui& ui) { draw(ui, {&shown}); });
  EXPECT_EQ(h.live_textures(), live - 1);
}

// The window under test: draws its textures, takes a screenshot, draws none
// of them until the frame loop goes idle, then draws them again and takes
// another. What it found comes back as text, empty when all was well.
class ParkingApp : public App {
 public:
  ParkingApp(Context& ctx, std::string& report) : ctx_(ctx), report_(report) {
    images_ = {text_page(600, 800), colour_picture(400, 300), text_page(64, 64)};
    for (const ColorImage& image : images_) textures_.push_back(ctx.load_texture("parked", image));
    for (const TextureHandle& t : textures_) before_.push_back(held(ctx, t));
  }
  void ui(Context& ctx) override {
    for (const event::Screenshot& shot : ctx.input().screenshots()) {
      if (!check_shot(*shot.image, shot.user_data == 1 ? "before parking" : "after parking")) return close(ctx);
      if (shot.user_data == 2) return close(ctx);
      shown_ = false;
    }
    if (++frame_ < 3) ctx.request_repaint();
    std::vector<const TextureHandle*> drawn;
    if (shown_) {
      for (const TextureHandle& t : textures_) drawn.push_back(&t);
    }
    ctx.central_panel([&](Ui& ui) { draw(ui, drawn); });
    // Frames before the third may differ from later ones.
    if (shown_ && frame_ == 3) ctx.send_viewport_cmd(viewport::Screenshot{1});
    if (shown_ && idled_) ctx.send_viewport_cmd(viewport::Screenshot{2});
  }
  void idle() override {
    if (idled_ || shown_) return;
    idled_ = true;
    shown_ = true;
    const std::vector<std::size_t> want{0, 0, before_[2]};
    for (std::size_t i = 0; i < textures_.size(); ++i) {
      if (held(ctx_, textures_[i]) != want[i]) {
        report_ += "texture " + std::to_string(i) + " holds " + std::to_string(held(ctx_, textures_[i])) +
                   " bytes once idle; ";
      }
    }
    ctx_.request_repaint();
  }

 private:
  bool check_shot(const ColorImage& shot, const std::string& when) {
    float x = 0;
    for (const ColorImage& image : images_) {
      for (int y = 0; y < image.height; ++y) {
        for (int i = 0; i < image.width; ++i) {
          if (shot.pixel(static_cast<int>(x) + i, y) != image.pixel(i, y)) {
            report_ += "the screenshot " + when + " differs at " + std::to_string(static_cast<int>(x) + i) + ", " +
                       std::to_string(y) + "; ";
            return false;
          }
        }
      }
      x += static_cast<float>(image.width);
    }
    return true;
  }
  void close(Context& ctx) {
    for (std::size_t i = 0; i < textures_.size(); ++i) {
      if (held(ctx, textures_[i]) != before_[i]) report_ += "texture " + std::to_string(i) + " not back; ";
    }
    if (!idled_) report_ += "never idle; ";
    ctx.send_viewport_cmd(viewport::Close{});
    ctx.central_panel([](Ui&) {});
  }

  Context& ctx_;
  std::vector<ColorImage> images_;
  std::vector<TextureHandle> textures_;
  std::vector<std::size_t> before_;
  int frame_ = 0;
  bool shown_ = true;
  bool idled_ = false;
  std::string& report_;
};

// `body` in a child process (the window system and the driver start afresh
// there, and what they keep at exit stays there); its text comes back.
std::string in_child(const std::function<std::string()>& body) {
  int fds[2];
  if (::pipe(fds) != 0) return "no pipe";
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    const std::string text = body();
    const ssize_t wrote = ::write(fds[1], text.data(), text.size());
    ::_exit(wrote == static_cast<ssize_t>(text.size()) ? 0 : 1);
  }
  ::close(fds[1]);
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) text += "the window's process ended abnormally";
  return text;
}

TEST(TextureParking, AnIdleWindowsDriverLetsGoOfUndrawnTexturesAndDrawsTheSamePixelsAgain) {
  desktop::VirtualDisplay x("1280x1024x24");
  ASSERT_EQ(x.error(), "");
  const std::string report = in_child([&] {
    ::setenv("DISPLAY", x.display().c_str(), 1);
    std::string found = "no window";
    WindowOptions options;
    options.inner_size = {1100, 850};
    options.vsync = false;
    options.settings_path = std::filesystem::path();
    const auto ran =
        run("parking", options, [&](CreationContext& c) -> std::expected<std::unique_ptr<App>, std::string> {
          found.clear();
          return std::make_unique<ParkingApp>(c.ctx, found);
        });
    return ran ? found : ran.error().display();
  });
  EXPECT_EQ(report, "");
}

}  // namespace
}  // namespace tavrel::ui
