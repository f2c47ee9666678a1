// Runs frames of the GUI without a window or OpenGL: fake textures, a fake
// clock and synthetic input, for tests.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "ui/app.h"
#include "ui/context.h"

namespace tavrel::ui {

class Harness {
 public:
  // A screen of `size` points at `pixels_per_point`; each frame advances the
  // clock by `frame_time` seconds. Accessibility and shape recording are on.
  explicit Harness(Vec2 size = {800, 600}, float pixels_per_point = 1, double frame_time = 1.0 / 60);
  ~Harness();

  Context& ctx() { return *ctx_; }
  // Runs one frame whose content is `add` inside the central panel.
  FrameOutput frame(const std::function<void(Ui&)>& add);
  // Runs one frame of an application.
  FrameOutput frame(App& app);
  // Runs n frames of the same content; returns the last output.
  FrameOutput frames(int n, const std::function<void(Ui&)>& add);

  // Input for the next frame ---------------------------------------------
  void push(Event event);
  void move_pointer(Vec2 pos);
  void press(PointerButton button = PointerButton::Primary);
  void release(PointerButton button = PointerButton::Primary);
  void key(Key key, Modifiers modifiers = {});  // press and release
  void type(std::string text);
  void access_request(Id target, AccessAction action, std::optional<double> value = {});
  void request_close();
  // The raw input the next frame gets (its screen, density and time are
  // the harness's own): for files, focus, the system theme and events.
  RawInput& next_input() { return next_; }
  void advance_time(double seconds);
  double time() const { return time_; }

  // What the last frame showed -------------------------------------------
  const AccessTree& access_tree() const { return tree_; }
  const AccessNode* node(std::string_view label) const;
  // The rectangle of the widget labelled `label` in the last frame.
  std::optional<Rect> rect_of(std::string_view label) const;
  const std::vector<PaintedShape>& shapes() const;
  // The nodes of the last frame's tree with a rectangle that nothing drawn
  // into their own window covers: each draw command counts within its clip
  // rectangle, and a clip rectangle no renderer can scissor (without bounds)
  // draws nothing.
  std::vector<const AccessNode*> unpainted() const;
  // The draw commands of the last frame: a renderer's draw calls, each of
  // which costs the same however little it draws.
  std::size_t draw_commands() const;
  // Textures alive and textures ever created by the fake renderer.
  std::size_t live_textures() const;
  std::size_t created_textures() const;
  // The largest texture side the fake renderer reports (8192 until set).
  void set_max_texture_side(int pixels);
  // The fake renderer's copy of a texture's pixels (none while parked).
  const ColorImage* texture_pixels(std::uint64_t id) const;

 private:
  struct FakeTextures;
  std::unique_ptr<FakeTextures> textures_;
  std::unique_ptr<Context> ctx_;
  RawInput next_;
  Vec2 size_;
  float ppp_;
  double frame_time_;
  double time_ = 0;
  Vec2 pointer_;
  std::vector<std::uint64_t> pending_screenshots_;
  AccessTree tree_;
};

}  // namespace tavrel::ui
