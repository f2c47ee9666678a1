/*
 * Runs an App frame by frame without a window or a renderer, so that calling code can feed in
 * input and look at the result. Input calls queue up in next_; frame() moves that queue into one
 * RawInput, runs the app on it, keeps the access tree that comes back and moves the clock on by
 * frame_time_. The queries then read what the last frame left behind: the tree, ImGui's draw data,
 * the recorded shapes and the fake textures.
 */
#include "ui/harness.h"

#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <map>

#include "context_impl.h"

namespace tavrel::ui {
namespace {

// Rectangles that do not meet give a max below the min: 0..10 and 20..30 give 20..10. Callers
// therefore test width and height for > 0 before they use the result.
Rect overlap(const Rect& a, const Rect& b) {
  return {{std::max(a.min.x, b.min.x), std::max(a.min.y, b.min.y)},
          {std::min(a.max.x, b.max.x), std::min(a.max.y, b.max.y)}};
}

}  // namespace

// Textures that only exist as numbers and a copy of their pixels (none
// while parked).
struct Harness::FakeTextures : TextureBackend, ParkingTextures {
  // Handles count up from 1 and are not reused after destroy().
  std::uint64_t next = 1;
  // Counts every create(); destroy() does not lower it, so the gap to alive.size() is the number
  // of textures destroyed.
  std::size_t created = 0;
  std::map<std::uint64_t, ColorImage> alive;

  std::uint64_t create(const ColorImage& image, std::string_view) override {
    ++created;
    alive[next] = image;
    return next++;
  }
  void destroy(std::uint64_t handle) override { alive.erase(handle); }
  // Gives 0 both for an unknown handle and for a parked texture, whose entry is still in the map
  // with empty pixels.
  std::size_t held_bytes(std::uint64_t handle) const override {
    const auto it = alive.find(handle);
    return it == alive.end() ? 0 : it->second.rgba.size();
  }
  std::vector<std::uint8_t> read_pixels(std::uint64_t handle) override {
    const auto it = alive.find(handle);
    return it == alive.end() ? std::vector<std::uint8_t>() : it->second.rgba;
  }
  // Empties the pixels but keeps the entry, so the texture still counts as live and
  // take_back_pixels() can find it again.
  void let_go_of_pixels(std::uint64_t handle) override {
    if (const auto it = alive.find(handle); it != alive.end()) it->second.rgba = {};
  }
  // Puts the bytes into the entry made by create(); a handle that was destroyed in the meantime is
  // ignored rather than revived.
  void take_back_pixels(std::uint64_t handle, std::span<const std::uint8_t> pixels) override {
    if (const auto it = alive.find(handle); it != alive.end()) it->second.rgba.assign(pixels.begin(), pixels.end());
  }
  int max_texture_side() const override { return max_side; }
  int max_side = 8192;
};

Harness::Harness(Vec2 size, float pixels_per_point, double frame_time)
    : textures_(std::make_unique<FakeTextures>()),
      ctx_(std::make_unique<Context>(*textures_)),
      size_(size),
      ppp_(pixels_per_point),
      frame_time_(frame_time) {
  // node(), rect_of() and unpainted() look into the access tree and shapes() into the recorded
  // shapes, so both are turned on before the first frame.
  ctx_->set_accessibility_active(true);
  ctx_->set_record_shapes(true);
}

// The context goes first, while the textures it was built on still exist, whatever the order of
// the members.
Harness::~Harness() { ctx_.reset(); }

void Harness::set_max_texture_side(int pixels) { textures_->max_side = pixels; }

void Harness::push(Event event) { next_.events.push_back(std::move(event)); }

// The position is kept as well as sent, because press() and release() take none and act where the
// pointer was last moved.
void Harness::move_pointer(Vec2 pos) {
  pointer_ = pos;
  push(event::PointerMoved{pos});
}

void Harness::press(PointerButton button) { push(event::PointerButton{pointer_, button, true, {}}); }

void Harness::release(PointerButton button) { push(event::PointerButton{pointer_, button, false, {}}); }

// Press and release both land in the same coming frame. To hold a key over several frames, push
// the two events separately.
void Harness::key(Key key, Modifiers modifiers) {
  push(event::Key{key, true, false, modifiers});
  push(event::Key{key, false, false, modifiers});
}

void Harness::type(std::string text) { push(event::Text{std::move(text)}); }

void Harness::access_request(Id target, AccessAction action, std::optional<double> value) {
  push(event::AccessRequest{action, target.value, value});
}

void Harness::request_close() { next_.close_requested = true; }

// Comes on top of the step that each frame makes: with a frame time of 0.1, advance_time(1)
// between two frames puts them 1.1 seconds apart.
void Harness::advance_time(double seconds) { time_ += seconds; }

// Wraps the function in an App that draws it into the central panel. The wrapper holds only a
// reference to add, which is enough because it is gone when this call returns.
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
  // A moved-from value has no promised content, so the queue is reset; otherwise events or a close
  // request could reach the app twice.
  next_ = {};
  input.screen_rect = Rect{{0, 0}, size_};
  input.pixels_per_point = ppp_;
  input.time = time_;
  for (std::uint64_t id : pending_screenshots_) {
    // The cast cuts off part pixels: 101 points at 1.5 pixels per point is 151.5 and gives 151.
    const int w = static_cast<int>(size_.x * ppp_);
    const int h = static_cast<int>(size_.y * ppp_);
    const auto c = app.clear_color();
    // Clamping first keeps the cast in range, and the added half rounds to nearest: 0.5 becomes
    // 127.5 + 0.5 = 128.
    auto to8 = [](float v) { return static_cast<std::uint8_t>(std::clamp(v, 0.0f, 1.0f) * 255 + 0.5f); };
    input.events.push_back(event::Screenshot{id, std::make_shared<const ColorImage>(ColorImage::filled(
                                                     w, h, {to8(c[0]), to8(c[1]), to8(c[2]), to8(c[3])}))});
  }
  // Each request is answered once. The list must be empty before the loop below fills it with the
  // requests of this frame.
  pending_screenshots_.clear();
  FrameOutput out = run_app_frame(*ctx_, app, std::move(input));
  // Screenshots asked for in a frame come back in the next one; the harness
  // has no renderer, so the picture is the screen in the clear colour.
  for (const ViewportCommand& c : out.commands) {
    if (const auto* s = std::get_if<viewport::Screenshot>(&c)) {
      pending_screenshots_.push_back(s->user_data);
    }
  }
  // A frame without access output leaves the older tree in place. A new tree replaces the nodes,
  // so pointers from node() and unpainted() should not be kept across frames.
  if (out.access) tree_ = *out.access;
  time_ += frame_time_;
  return out;
}

// Returns the output of the last frame only; commands in earlier outputs are dropped. With n of 0
// or less nothing runs and the result is a default FrameOutput.
FrameOutput Harness::frames(int n, const std::function<void(Ui&)>& add) {
  FrameOutput out;
  for (int i = 0; i < n; ++i) out = frame(add);
  return out;
}

const AccessNode* Harness::node(std::string_view label) const { return tree_.find_by_label(label); }

std::size_t Harness::draw_commands() const {
  // ImGui::GetDrawData() reads ImGui's current context, so this harness's context has to be made
  // current first. With no draw data the count stays 0.
  ctx_->impl().make_current();
  const ImDrawData* data = ImGui::GetDrawData();
  std::size_t count = 0;
  for (int l = 0; data != nullptr && l < data->CmdListsCount; ++l) {
    count += static_cast<std::size_t>(data->CmdLists[l]->CmdBuffer.Size);
  }
  return count;
}

// Finds the nodes with an area that no visible triangle touches. Only triangles in the node's own
// draw list count, so something painted over it from another list does not hide a missing node.
// One overlapping triangle is enough to pass: this does not show that the node is painted
// completely.
std::vector<const AccessNode*> Harness::unpainted() const {
  Context::Impl& d = ctx_->impl();
  d.make_current();
  const ImDrawData* data = ImGui::GetDrawData();
  // What each draw list covers: its triangles' boxes within their command's
  // clip rectangle and the screen.
  constexpr float kScissorLimit = 1e7F;
  std::map<const void*, std::vector<Rect>> covered;
  for (int l = 0; data != nullptr && l < data->CmdListsCount; ++l) {
    const ImDrawList* list = data->CmdLists[l];
    std::vector<Rect>& out = covered[list];
    for (const ImDrawCmd& cmd : list->CmdBuffer) {
      const ImVec4& c = cmd.ClipRect;
      const bool usable = std::isfinite(c.x) && std::isfinite(c.y) && std::isfinite(c.z) && std::isfinite(c.w) &&
                          std::fabs(c.x) < kScissorLimit && std::fabs(c.y) < kScissorLimit &&
                          std::fabs(c.z) < kScissorLimit && std::fabs(c.w) < kScissorLimit;
      // Callback commands have no triangles to measure, and a clip rectangle that is not finite or
      // is too large cannot be intersected sensibly.
      if (cmd.UserCallback != nullptr || !usable) continue;
      const Rect clip = overlap(Rect{{c.x, c.y}, {c.z, c.w}}, Rect{{0, 0}, size_});
      for (unsigned i = 0; i + 2 < cmd.ElemCount; i += 3) {
        // Starts inside out, so that the first corner sets both min and max.
        Rect box{{FLT_MAX, FLT_MAX}, {-FLT_MAX, -FLT_MAX}};
        bool seen = false;
        for (unsigned k = 0; k < 3; ++k) {
          // An index counts from the command's VtxOffset and its place in the buffer from
          // IdxOffset; without both, later commands of a list would read the wrong corners.
          const ImDrawVert& v = list->VtxBuffer[static_cast<int>(
              cmd.VtxOffset + list->IdxBuffer[static_cast<int>(cmd.IdxOffset + i + k)])];
          box.min = {std::min(box.min.x, v.pos.x), std::min(box.min.y, v.pos.y)};
          box.max = {std::max(box.max.x, v.pos.x), std::max(box.max.y, v.pos.y)};
          // One corner that is not fully transparent makes the triangle visible, since colour is
          // blended between the corners.
          seen = seen || (v.col >> IM_COL32_A_SHIFT & 0xFF) != 0;
        }
        const Rect shown = overlap(box, clip);
        if (seen && shown.width() > 0 && shown.height() > 0) out.push_back(shown);
      }
    }
  }
  std::vector<const AccessNode*> out;
  for (const AccessNode& n : tree_.nodes) {
    // The negated comparisons also skip a node whose width or height is NaN, which "<= 0" would
    // let through.
    if (n.role == Role::Window || !n.bounds || !(n.bounds->width() > 0) || !(n.bounds->height() > 0)) continue;
    // The index leads from a node's id to the draw list noted for it. A node with no list, or
    // whose list holds no visible triangles, is reported as unpainted.
    const auto at = d.node_index.find(n.id);
    const void* list =
        at != d.node_index.end() && at->second < d.node_lists.size() ? d.node_lists[at->second] : nullptr;
    const auto drawn = list != nullptr ? covered.find(list) : covered.end();
    const bool painted = drawn != covered.end() && std::ranges::any_of(drawn->second, [&](const Rect& r) {
                           const Rect both = overlap(r, *n.bounds);
                           return both.width() > 0 && both.height() > 0;
                         });
    if (!painted) out.push_back(&n);
  }
  return out;
}

// Empty both when no node has the label and when the node has no bounds; use node() to tell the
// two apart.
std::optional<Rect> Harness::rect_of(std::string_view label) const {
  const AccessNode* n = node(label);
  if (n == nullptr || !n->bounds) return std::nullopt;
  return n->bounds;
}

const std::vector<PaintedShape>& Harness::shapes() const { return ctx_->shapes(); }
std::size_t Harness::live_textures() const { return textures_->alive.size(); }
std::size_t Harness::created_textures() const { return textures_->created; }

// Points into the map, so it holds until that texture is destroyed; adding other textures does not
// move it. A parked texture gives an image without pixels, not null.
const ColorImage* Harness::texture_pixels(std::uint64_t id) const {
  auto it = textures_->alive.find(id);
  return it == textures_->alive.end() ? nullptr : &it->second;
}

}  // namespace tavrel::ui
