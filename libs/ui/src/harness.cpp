#include "ui/harness.h"

#include <algorithm>
#include <map>

#include "context_impl.h"

namespace tavrel::ui {

// Textures that only exist as numbers and a copy of their pixels.
struct Harness::FakeTextures : TextureBackend {
  std::uint64_t next = 1;
  std::size_t created = 0;
  std::map<std::uint64_t, ColorImage> alive;

  std::uint64_t create(const ColorImage& image, std::string_view) override {
    ++created;
    alive[next] = image;
    return next++;
  }
  void destroy(std::uint64_t handle) override { alive.erase(handle); }
  int max_texture_side() const override { return max_side; }
  int max_side = 8192;
};

Harness::Harness(Vec2 size, float pixels_per_point, double frame_time)
    : textures_(std::make_unique<FakeTextures>()),
      ctx_(std::make_unique<Context>(*textures_)),
      size_(size),
      ppp_(pixels_per_point),
      frame_time_(frame_time) {
  ctx_->set_accessibility_active(true);
  ctx_->set_record_shapes(true);
}

Harness::~Harness() { ctx_.reset(); }

void Harness::set_max_texture_side(int pixels) { textures_->max_side = pixels; }

void Harness::push(Event event) { next_.events.push_back(std::move(event)); }

void Harness::move_pointer(Vec2 pos) {
  pointer_ = pos;
  push(event::PointerMoved{pos});
}

void Harness::press(PointerButton button) { push(event::PointerButton{pointer_, button, true, {}}); }

void Harness::release(PointerButton button) { push(event::PointerButton{pointer_, button, false, {}}); }

void Harness::key(Key key, Modifiers modifiers) {
  push(event::Key{key, true, false, modifiers});
  push(event::Key{key, false, false, modifiers});
}

void Harness::type(std::string text) { push(event::Text{std::move(text)}); }

void Harness::access_request(Id target, AccessAction action, std::optional<double> value) {
  push(event::AccessRequest{action, target.value, value});
}

void Harness::request_close() { next_.close_requested = true; }

void Harness::advance_time(double seconds) { time_ += seconds; }

FrameOutput Harness::frame(const std::function<void(Ui&)>& add) {
  struct Lambda : App {
    const std::function<void(Ui&)>& add;
    explicit Lambda(const std::function<void(Ui&)>& a) : add(a) {}
    void ui(Context& ctx) override { ctx.central_panel(add); }
  } app(add);
  return frame(app);
}

FrameOutput Harness::frame(App& app) {
  RawInput input = std::move(next_);
  next_ = {};
  input.screen_rect = Rect{{0, 0}, size_};
  input.pixels_per_point = ppp_;
  input.time = time_;
  for (std::uint64_t id : pending_screenshots_) {
    const int w = static_cast<int>(size_.x * ppp_);
    const int h = static_cast<int>(size_.y * ppp_);
    const auto c = app.clear_color();
    auto to8 = [](float v) { return static_cast<std::uint8_t>(std::clamp(v, 0.0f, 1.0f) * 255 + 0.5f); };
    input.events.push_back(event::Screenshot{id, std::make_shared<const ColorImage>(ColorImage::filled(
                                                     w, h, {to8(c[0]), to8(c[1]), to8(c[2]), to8(c[3])}))});
  }
  pending_screenshots_.clear();
  FrameOutput out = run_app_frame(*ctx_, app, std::move(input));
  // Screenshots asked for in a frame come back in the next one; the harness
  // has no renderer, so the picture is the screen in the clear colour.
  for (const ViewportCommand& c : out.commands) {
    if (const auto* s = std::get_if<viewport::Screenshot>(&c)) {
      pending_screenshots_.push_back(s->user_data);
    }
  }
  if (out.access) tree_ = *out.access;
  time_ += frame_time_;
  return out;
}

FrameOutput Harness::frames(int n, const std::function<void(Ui&)>& add) {
  FrameOutput out;
  for (int i = 0; i < n; ++i) out = frame(add);
  return out;
}

const AccessNode* Harness::node(std::string_view label) const { return tree_.find_by_label(label); }

std::optional<Rect> Harness::rect_of(std::string_view label) const {
  const AccessNode* n = node(label);
  if (n == nullptr || !n->bounds) return std::nullopt;
  return n->bounds;
}

const std::vector<PaintedShape>& Harness::shapes() const { return ctx_->shapes(); }
std::size_t Harness::live_textures() const { return textures_->alive.size(); }
std::size_t Harness::created_textures() const { return textures_->created; }

const ColorImage* Harness::texture_pixels(std::uint64_t id) const {
  auto it = textures_->alive.find(id);
  return it == textures_->alive.end() ? nullptr : &it->second;
}

}  // namespace tavrel::ui
