/*
 * Runs a window's frames on top of Dear ImGui. begin_frame scales and stores the input and feeds
 * it to the toolkit; widgets then place, paint and record themselves through Ui and Painter;
 * end_frame renders, settles the focus and hands out what the frame produced. They share the state
 * in Context::Impl. Ids and accessibility nodes are gathered anew each frame, while the focus
 * order of the last frame is kept for Tab. Ui and Painter draw into the toolkit's current window,
 * so they are for use between begin_frame and end_frame.
 */
#include <imgui.h>
#include <imgui_freetype.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "context_impl.h"

namespace tavrel::ui {

namespace {

// Two presses closer than this in time and distance count as one multi-click.
constexpr double kMultiClickSeconds = 0.4;
constexpr float kMultiClickDistance = 6;
// Wheel pages in points, and the points of one of the toolkit's wheel steps
// (its own scrolling moves by steps).
constexpr float kPointsPerPage = 500;
constexpr float kPointsPerToolkitStep = 50;

ImVec2 im(Vec2 v) { return {v.x, v.y}; }
Rect rect_of(const ImRect& r) { return {{r.Min.x, r.Min.y}, {r.Max.x, r.Max.y}}; }
ImU32 col(Color32 c) { return IM_COL32(c.r, c.g, c.b, c.a); }

// The toolkit gets a bare pointer, so the text is kept in the context and stays valid until the
// next read. Without a reader it is an empty string.
const char* clipboard_get(void* user) {
  auto* impl = static_cast<Context::Impl*>(user);
  impl->clipboard_buffer = impl->clipboard_reader ? impl->clipboard_reader() : std::string();
  return impl->clipboard_buffer.c_str();
}

// Nothing is written to the system clipboard here; the text leaves with the output of end_frame.
void clipboard_set(void* user, const char* text) { static_cast<Context::Impl*>(user)->copied_text = text; }

// The toolkit's key slots for the keys its own text fields and menus read.
void map_keys(ImGuiIO& io) {
  // The toolkit looks a key up in KeysDown at the index given here. feed_toolkit fills that array
  // by the same Key values, so the two must stay in step.
  auto k = [](Key key) { return static_cast<int>(key); };
  io.KeyMap[ImGuiKey_Tab] = k(Key::Tab);
  io.KeyMap[ImGuiKey_LeftArrow] = k(Key::ArrowLeft);
  io.KeyMap[ImGuiKey_RightArrow] = k(Key::ArrowRight);
  io.KeyMap[ImGuiKey_UpArrow] = k(Key::ArrowUp);
  io.KeyMap[ImGuiKey_DownArrow] = k(Key::ArrowDown);
  io.KeyMap[ImGuiKey_PageUp] = k(Key::PageUp);
  io.KeyMap[ImGuiKey_PageDown] = k(Key::PageDown);
  io.KeyMap[ImGuiKey_Home] = k(Key::Home);
  io.KeyMap[ImGuiKey_End] = k(Key::End);
  io.KeyMap[ImGuiKey_Insert] = k(Key::Insert);
  io.KeyMap[ImGuiKey_Delete] = k(Key::Delete);
  io.KeyMap[ImGuiKey_Backspace] = k(Key::Backspace);
  io.KeyMap[ImGuiKey_Space] = k(Key::Space);
  io.KeyMap[ImGuiKey_Enter] = k(Key::Enter);
  io.KeyMap[ImGuiKey_Escape] = k(Key::Escape);
  io.KeyMap[ImGuiKey_A] = k(Key::A);
  io.KeyMap[ImGuiKey_C] = k(Key::C);
  io.KeyMap[ImGuiKey_V] = k(Key::V);
  io.KeyMap[ImGuiKey_X] = k(Key::X);
  io.KeyMap[ImGuiKey_Y] = k(Key::Y);
  io.KeyMap[ImGuiKey_Z] = k(Key::Z);
}

}  // namespace

// Identifiers ---------------------------------------------------------------

Id Id::from(std::string_view text) {
  // The toolkit uses 0 for "no item", so a hash that happens to be 0 becomes 1.
  const ImGuiID v = ImHashStr(text.data(), text.size(), 0);
  return {v == 0 ? 1u : v};
}

// The parent's value seeds the hash, so the same text under two parents gives two different ids.
Id Id::with(std::string_view text) const {
  const ImGuiID v = ImHashStr(text.data(), text.size(), static_cast<ImU32>(value));
  return {v == 0 ? 1u : v};
}

Id Id::with(std::uint64_t number) const {
  const ImGuiID v = ImHashData(&number, sizeof number, static_cast<ImU32>(value));
  return {v == 0 ? 1u : v};
}

ColorImage ColorImage::filled(int width, int height, Color32 c) {
  ColorImage img;
  img.width = width;
  img.height = height;
  // The first factor is widened before multiplying, so the product is not computed as int. An
  // image of 2 by 3 takes 24 bytes.
  img.rgba.resize(static_cast<std::size_t>(width) * height * 4);
  for (std::size_t i = 0; i < img.rgba.size(); i += 4) {
    img.rgba[i] = c.r;
    img.rgba[i + 1] = c.g;
    img.rgba[i + 2] = c.b;
    img.rgba[i + 3] = c.a;
  }
  return img;
}

// Repaint -------------------------------------------------------------------

void RepaintState::request_repaint_after(double seconds) {
  // The waker is copied under the lock and called after it is released, so a waker that asks for a
  // repaint or reads the delay does not deadlock.
  std::function<void()> waker;
  {
    std::lock_guard lock(mutex_);
    // Written this way round so that NaN becomes 0 too, along with negative values. The cap on the
    // next line keeps the conversion to clock ticks from overflowing.
    if (!(seconds > 0)) seconds = 0;
    seconds = std::min(seconds, 1e6);
    const auto when =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    if (!deadline_ || when < *deadline_) deadline_ = when;
    waker = waker_;
  }
  if (waker) waker();
}

void RepaintState::set_waker(std::function<void()> waker) {
  std::lock_guard lock(mutex_);
  waker_ = std::move(waker);
}

// Empty when nobody has asked for a repaint; 0 when the deadline has passed.
std::optional<double> RepaintState::delay() const {
  std::lock_guard lock(mutex_);
  if (!deadline_) return std::nullopt;
  const double d = std::chrono::duration<double>(*deadline_ - Clock::now()).count();
  return std::max(0.0, d);
}

// Drops only a deadline that is already due. One that lies ahead, such as a tooltip's, survives a
// frame that input brought on earlier.
void RepaintState::served() {
  std::lock_guard lock(mutex_);
  if (deadline_ && *deadline_ <= Clock::now()) deadline_.reset();
}

// Input state ---------------------------------------------------------------

bool InputState::button_pressed(PointerButton b) const {
  return std::any_of(clicks.begin(), clicks.end(), [&](const PointerClick& c) { return c.button == b && c.pressed; });
}

bool InputState::button_released(PointerButton b) const {
  return std::any_of(clicks.begin(), clicks.end(), [&](const PointerClick& c) { return c.button == b && !c.pressed; });
}

bool InputState::key_down(Key key) const { return keys_down_[static_cast<int>(key)] != 0; }

// Counts events rather than the state of the key, so several presses in one frame all count. An
// event that a consume call removed earlier in the frame is no longer seen.
int InputState::key_pressed_count(Key key) const {
  int n = 0;
  for (const Event& e : events_) {
    if (const auto* k = std::get_if<event::Key>(&e); k && k->pressed && k->key == key) ++n;
  }
  return n;
}

// Ctrl and the Mac command key must match exactly, but a held Shift or Alt that was not asked for
// is overlooked. Asking for Ctrl+Z therefore also takes Ctrl+Shift+Z, so the shortcut with more
// modifiers has to be asked for first. Matching events are removed, so that no later caller acts
// on them again.
int InputState::count_and_consume_key(Modifiers modifiers, Key key) {
  int n = 0;
  std::erase_if(events_, [&](const Event& e) {
    const auto* k = std::get_if<event::Key>(&e);
    if (k == nullptr || !k->pressed || k->key != key) return false;
    Modifiers m = k->modifiers;
    if (!modifiers.shift) m.shift = false;
    if (!modifiers.alt) m.alt = false;
    // The command flag is how Ctrl is named here; compare them as one.
    const bool match = m.alt == modifiers.alt && m.shift == modifiers.shift &&
                       (m.ctrl || m.command) == (modifiers.ctrl || modifiers.command) && m.mac_cmd == modifiers.mac_cmd;
    if (match) ++n;
    return match;
  });
  return n;
}

// Takes the key whatever modifiers are held.
int InputState::consume_key_any(Key key) {
  int n = 0;
  std::erase_if(events_, [&](const Event& e) {
    const auto* k = std::get_if<event::Key>(&e);
    const bool match = k != nullptr && k->pressed && k->key == key;
    if (match) ++n;
    return match;
  });
  return n;
}

int InputState::consume_key_without_ctrl(Key key) {
  int n = 0;
  std::erase_if(events_, [&](const Event& e) {
    const auto* k = std::get_if<event::Key>(&e);
    const bool match = k != nullptr && k->pressed && k->key == key && !k->modifiers.ctrl && !k->modifiers.command;
    if (match) ++n;
    return match;
  });
  return n;
}

// The requests found are removed and returned in order, so each is acted on once.
std::vector<event::AccessRequest> InputState::consume_access_requests(std::uint64_t target, AccessAction action) {
  std::vector<event::AccessRequest> out;
  std::erase_if(events_, [&](const Event& e) {
    const auto* r = std::get_if<event::AccessRequest>(&e);
    if (r == nullptr || r->target != target || r->action != action) return false;
    out.push_back(*r);
    return true;
  });
  return out;
}

std::vector<event::AccessRequest> InputState::consume_access_requests(std::uint64_t target) {
  std::vector<event::AccessRequest> out;
  std::erase_if(events_, [&](const Event& e) {
    const auto* r = std::get_if<event::AccessRequest>(&e);
    if (r == nullptr || r->target != target) return false;
    out.push_back(*r);
    return true;
  });
  return out;
}

std::string InputState::text() const {
  std::string out;
  for (const Event& e : events_) {
    if (const auto* t = std::get_if<event::Text>(&e)) out += t->text;
  }
  return out;
}

// Brings the three wheel units to points: points as they are, lines by the adjustable points per
// line, pages by kPointsPerPage.
Vec2 InputState::wheel_points(const event::Wheel& w) const {
  const float f = w.unit == WheelUnit::Point ? 1 : w.unit == WheelUnit::Line ? points_per_line_ : kPointsPerPage;
  return w.delta * f;
}

Vec2 InputState::wheel_delta() const {
  Vec2 d;
  for (const Event& e : events_) {
    if (const auto* w = std::get_if<event::Wheel>(&e)) d = d + wheel_points(*w);
  }
  return d;
}

// Multiplies the pinch factors and adds up the wheel movement made with Ctrl held. The exponential
// turns the sum into a factor, so that scrolling the same distance up and down returns to the same
// zoom. The clamp limits the wheel's share to e to the power of plus or minus 20.
float InputState::zoom_delta() const {
  double factor = 1;
  double points = 0;
  for (const Event& e : events_) {
    if (const auto* z = std::get_if<event::Zoom>(&e)) {
      // A factor that is zero, negative or not finite is passed over, as it would spoil the whole
      // product.
      if (std::isfinite(z->factor) && z->factor > 0) factor *= z->factor;
    } else if (const auto* w = std::get_if<event::Wheel>(&e); w && (w->modifiers.ctrl || w->modifiers.command)) {
      const float y = wheel_points(*w).y;
      if (std::isfinite(y)) points += y;
    }
  }
  // A wheel line of 40 points zooms by about 22 %.
  return static_cast<float>(factor * std::exp(std::clamp(points, -4000.0, 4000.0) / 200));
}

std::vector<event::Screenshot> InputState::screenshots() const {
  std::vector<event::Screenshot> out;
  for (const Event& e : events_) {
    if (const auto* s = std::get_if<event::Screenshot>(&e)) out.push_back(*s);
  }
  return out;
}

// Context -------------------------------------------------------------------

Context::Impl::Impl(Context& owner_, TextureBackend& backend) : owner(owner_) {
  textures->backend = &backend;
  // The toolkit works on one global current context. The one found here is put back at the end, so
  // creating this context does not disturb another.
  ImGuiContext* previous = ImGui::GetCurrentContext();
  imgui = ImGui::CreateContext();
  ImGui::SetCurrentContext(imgui);
  ImGuiIO& io = ImGui::GetIO();
  // Without a file name the toolkit saves nothing by itself; toolkit_memory and
  // restore_toolkit_memory carry its settings instead.
  io.IniFilename = nullptr;
  io.LogFilename = nullptr;
  io.UserData = this;
  io.ClipboardUserData = this;
  io.GetClipboardTextFn = clipboard_get;
  io.SetClipboardTextFn = clipboard_set;
  io.ConfigFlags |= ImGuiConfigFlags_NoMouseCursorChange;
  // Lets one draw list hold more vertices than 16-bit indices can reach, by giving its commands a
  // vertex offset.
  io.BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
  map_keys(io);
  io.Fonts->FontBuilderIO = ImGuiFreeType::GetBuilderForFreeType();
  style = Style::light();
  apply_style();
  root_id = Id::from("tavrel-window").value;
  font_defs = FontDefinitions::builtin();
  ImGui::SetCurrentContext(previous);
}

Context::Impl::~Impl() {
  // Texture handles share this registry and may outlive the context; the null pointer shows that
  // the renderer can no longer be called.
  textures->backend = nullptr;
  ImGui::DestroyContext(imgui);
}

Context::Context(TextureBackend& backend) : impl_(std::make_unique<Impl>(*this, backend)) {}

Context::~Context() {
  // Cached textures go first, while the renderer is still known.
  impl_->images.clear();
  impl_->shaper.reset();
  impl_->font_texture = {};
  if (impl_->textures->backend != nullptr) {
    // The queue is emptied after the caches are dropped, so that textures they put into it are
    // destroyed as well.
    for (std::uint64_t t : impl_->textures->to_free) impl_->textures->backend->destroy(t);
    impl_->textures->to_free.clear();
  }
}

// Pointer button changes reach the toolkit one per button and frame (it keeps
// only end-of-frame state); the rest of the events wait for the next frame.
std::vector<Event> Context::Impl::take_trickled(std::vector<Event> events) {
  // What was held back goes in front of the new events, which keeps the order in which they
  // happened.
  if (!deferred.empty()) {
    events.insert(events.begin(), std::make_move_iterator(deferred.begin()), std::make_move_iterator(deferred.end()));
    deferred.clear();
  }
  bool changed[kPointerButtonCount] = {};
  for (std::size_t i = 0; i < events.size(); ++i) {
    if (const auto* b = std::get_if<event::PointerButton>(&events[i])) {
      const int idx = static_cast<int>(b->button);
      // A second change of the same button ends this frame's share. A press and release arriving
      // together are split: the press stays, while the release and everything after it wait. The
      // repaint request makes sure the next frame comes even without new input.
      if (changed[idx]) {
        deferred.assign(std::make_move_iterator(events.begin() + i), std::make_move_iterator(events.end()));
        events.resize(i);
        repaint->request_repaint();
        break;
      }
      changed[idx] = true;
    }
  }
  return events;
}

// Converts the input from the system's points to the zoomed ones that the layout uses. With a
// native scale of 2 and a zoom of 1.5 there are 3 pixels to a point, a screen 1200 wide becomes
// 800, and a pointer at 300 lands on 200.
void Context::Impl::apply_zoom(RawInput& raw) {
  const float native = raw.pixels_per_point > 0 && std::isfinite(raw.pixels_per_point) ? raw.pixels_per_point : 1;
  input.native_pixels_per_point = native;
  raw.pixels_per_point = native * zoom;
  if (zoom == 1) return;
  const float f = 1 / zoom;
  if (raw.screen_rect) raw.screen_rect = Rect{raw.screen_rect->min * f, raw.screen_rect->max * f};
  for (Event& e : raw.events) {
    if (auto* m = std::get_if<event::PointerMoved>(&e)) {
      m->pos = m->pos * f;
    } else if (auto* b = std::get_if<event::PointerButton>(&e)) {
      // Wheel movement in lines or pages is a count, not a distance, so only the point unit below
      // is scaled.
      b->pos = b->pos * f;
    } else if (auto* w = std::get_if<event::Wheel>(&e); w && w->unit == WheelUnit::Point) {
      w->delta = w->delta * f;
    }
  }
}

// Folds the frame's events into the state that widgets read, in order, so the last event decides
// the position, modifiers and keys.
void Context::Impl::update_input(const RawInput& raw, std::vector<Event> events) {
  InputState& in = input;
  const double previous_time = in.time;
  if (raw.time) {
    in.time = *raw.time;
  } else if (had_time) {
    // Without a time from the caller the clock moves on by the previous step, or by a sixtieth of
    // a second where that step was 0.
    in.time = previous_time + (in.dt > 0 ? in.dt : 1.0 / 60);
  }
  // The first frame has nothing to measure from and gets a sixtieth of a second. A clock that runs
  // backwards gives 0, not a negative step.
  in.dt = had_time ? std::max(0.0, in.time - previous_time) : 1.0 / 60;
  had_time = true;
  if (raw.screen_rect) in.screen_rect = *raw.screen_rect;
  in.pixels_per_point = raw.pixels_per_point > 0 && std::isfinite(raw.pixels_per_point) ? raw.pixels_per_point : 1;
  in.focused = raw.focused;
  in.close_requested = raw.close_requested;
  in.maximized = raw.maximized;
  in.system_theme = raw.system_theme;
  in.modifiers = raw.modifiers;
  in.dropped_files = raw.dropped_files;
  in.hovered_files = raw.hovered_files;
  in.clicks.clear();
  in.pointer_delta = {};
  // Checked before this frame's events are read, so the origin of a press can still be read in the
  // frame that releases the button and goes in the one after.
  if (!in.down_[0]) in.press_origin.reset();

  for (const Event& e : events) {
    if (const auto* m = std::get_if<event::PointerMoved>(&e)) {
      // There is no movement to add for the first position after the pointer was away.
      if (in.pointer_pos) in.pointer_delta = in.pointer_delta + (m->pos - *in.pointer_pos);
      in.pointer_pos = m->pos;
    } else if (const auto* b = std::get_if<event::PointerButton>(&e)) {
      const int i = static_cast<int>(b->button);
      if (in.pointer_pos) in.pointer_delta = in.pointer_delta + (b->pos - *in.pointer_pos);
      in.pointer_pos = b->pos;
      in.modifiers = b->modifiers;
      PointerClick c{b->pos, b->button, b->pressed, 1, b->modifiers};
      if (b->pressed) {
        const Vec2 d = b->pos - last_press_pos[i];
        const bool near = std::hypot(d.x, d.y) <= kMultiClickDistance;
        // Each press is compared with the one before it, not with the first. Presses at 0, 0.3 and
        // 0.6 seconds on one spot count 1, 2 and 3, although the last comes more than 0.4 seconds
        // after the first.
        c.count = (in.time - last_press_time[i] <= kMultiClickSeconds && near) ? last_press_count[i] + 1 : 1;
        last_press_time[i] = in.time;
        last_press_pos[i] = b->pos;
        last_press_count[i] = c.count;
        press_count[i] = c.count;
        in.down_[i] = true;
        if (b->button == PointerButton::Primary) in.press_origin = b->pos;
      } else {
        // A release carries the count of its press, which is how interact recognises a double
        // click.
        c.count = press_count[i];
        in.down_[i] = false;
      }
      in.clicks.push_back(c);
    } else if (std::holds_alternative<event::PointerGone>(e)) {
      // Only the position goes; a button that is down stays down, so a drag out of the window is
      // not ended by this.
      in.pointer_pos.reset();
    } else if (const auto* k = std::get_if<event::Key>(&e)) {
      in.keys_down_[static_cast<int>(k->key)] = k->pressed ? 1 : 0;
      in.modifiers = k->modifiers;
    } else if (const auto* f = std::get_if<event::WindowFocused>(&e)) {
      in.focused = f->focused;
    }
  }
  // Has to be noted before the events are moved away on the next line.
  had_events = !events.empty() || !raw.dropped_files.empty();
  in.events_ = std::move(events);
}

void Context::Impl::feed_toolkit() {
  ImGuiIO& io = ImGui::GetIO();
  const InputState& in = input;
  io.DisplaySize = {std::max(0.0f, in.screen_rect.width()), std::max(0.0f, in.screen_rect.height())};
  io.DisplayFramebufferScale = {in.pixels_per_point, in.pixels_per_point};
  // The toolkit requires a step above zero once it is running, and the upper limit keeps its
  // animations from jumping after a long pause.
  io.DeltaTime = static_cast<float>(std::clamp(in.dt, 1e-4, 1.0));
  // The toolkit reads this far-off position as "no mouse".
  io.MousePos = in.pointer_pos ? im(*in.pointer_pos - in.screen_rect.min) : ImVec2(-FLT_MAX, -FLT_MAX);
  for (int i = 0; i < kPointerButtonCount; ++i) io.MouseDown[i] = in.down_[i];
  float wheel_x = 0;
  float wheel_y = 0;
  // Keys that went down and up within the last frame are let go now, before this frame's events
  // can press them again.
  for (int k : release_next_frame) io.KeysDown[k] = false;
  release_next_frame.clear();
  for (const Event& e : in.events_) {
    if (const auto* w = std::get_if<event::Wheel>(&e)) {
      const float points = w->unit == WheelUnit::Point  ? 1
                           : w->unit == WheelUnit::Line ? in.points_per_line_
                                                        : kPointsPerPage;
      // One toolkit step stands for 50 points, so a whole page of 500 points becomes 10 steps.
      const float f = points / kPointsPerToolkitStep;
      wheel_x += w->delta.x * f;
      wheel_y += w->delta.y * f;
    } else if (const auto* k = std::get_if<event::Key>(&e)) {
      const int idx = static_cast<int>(k->key);
      if (k->pressed) {
        // The toolkit sees only the state at the end of the frame. A key pressed and released in
        // the same frame would go unnoticed, so its release is held back for one frame.
        io.KeysDown[idx] = true;
      } else if (io.KeysDown[idx] && std::any_of(in.events_.begin(), in.events_.end(), [&](const Event& p) {
                   const auto* pk = std::get_if<event::Key>(&p);
                   return pk && pk->pressed && pk->key == k->key;
                 })) {
        release_next_frame.push_back(idx);
      } else {
        io.KeysDown[idx] = false;
      }
    } else if (const auto* t = std::get_if<event::Text>(&e)) {
      io.AddInputCharactersUTF8(t->text.c_str());
    }
  }
  if (!release_next_frame.empty()) repaint->request_repaint();
  io.MouseWheel = wheel_y;
  io.MouseWheelH = wheel_x;
  io.KeyCtrl = in.modifiers.ctrl || in.modifiers.command;
  io.KeyShift = in.modifiers.shift;
  io.KeyAlt = in.modifiers.alt;
  io.KeySuper = in.modifiers.mac_cmd;
  io.AddFocusEvent(in.focused);
}

// Walks the widgets in the order interact recorded them and wraps round at both ends: after the
// last of a, b, c comes a. With no focus, or one that is no longer listed, it starts at the first
// or, going backwards, at the last.
void Context::Impl::move_focus(bool backwards) {
  const auto& order = focusable_last_frame;
  if (order.empty()) return;
  auto it = focused ? std::find(order.begin(), order.end(), *focused) : order.end();
  if (it == order.end()) {
    focused = backwards ? order.back() : order.front();
  } else if (backwards) {
    focused = it == order.begin() ? order.back() : *(it - 1);
  } else {
    focused = (it + 1) == order.end() ? order.front() : *(it + 1);
  }
}

void Context::begin_frame(RawInput raw) {
  Impl& d = *impl_;
  d.make_current();
  // Held-back events were scaled in the frame they arrived in. Scaling therefore comes before
  // take_trickled joins them to the new ones, or they would be scaled twice.
  d.apply_zoom(raw);
  // A repaint that a plug-in asks for from its input hook is for the next
  // frame: forget the one this frame serves first.
  d.repaint->served();
  // Plug-ins get the input already scaled, and before any of it is held back or stored.
  for (const auto& p : d.plugins) p->input_hook(*this, raw);
  std::vector<Event> events = d.take_trickled(std::move(raw.events));
  d.update_input(raw, std::move(events));
  // A new gamma makes the text drawn so far outdated, so the shaper is dropped and the fonts are
  // marked before the rebuild is decided below.
  if (d.style.visuals.text_gamma != d.text_gamma) {
    d.text_gamma = d.style.visuals.text_gamma;
    d.fonts_dirty = true;
    d.shaper.reset();
  }
  if (d.fonts_dirty || d.fonts_ppp != d.input.pixels_per_point) d.rebuild_fonts();
  if (d.style_dirty) d.apply_style();
  // Fonts, style and input all have to be settled by now: NewFrame reads them, and the toolkit
  // locks its font atlas until Render.
  d.feed_toolkit();
  ImGui::NewFrame();
  d.in_frame = true;
  // A press sent by accessibility does what a pointer click does: it ends
  // the editing of a text field first, so that the field's own copy of its
  // text does not overwrite what the pressed widget does to it.
  if (text_field_focused()) {
    for (const Event& e : d.input.events_) {
      const auto* r = std::get_if<event::AccessRequest>(&e);
      if (r == nullptr || r->action != AccessAction::Click) continue;
      // Looks the target up in the tree of the previous frame, which is the one the request refers
      // to. This must stay ahead of the clearing of the nodes below. A press on a text field does
      // not end the editing.
      const auto at = d.node_index.find(r->target);
      if (at != d.node_index.end() && d.nodes[at->second].role == Role::TextInput) continue;
      ImGui::ClearActiveID();
      break;
    }
  }

  // From here on the records of the previous frame are dropped, and widgets fill them again as
  // they are shown.
  d.panel_space = d.input.screen_rect;
  d.commands.clear();
  d.copied_text.reset();
  d.cursor.reset();
  d.shapes.clear();
  d.used_ids.clear();
  d.focusable.clear();
  d.nodes.clear();
  d.node_index.clear();
  d.node_lists.clear();
  d.access_parents.clear();
  // The root always has index 0, where access_node attaches whatever has no other parent.
  // node_lists gets an entry for each node and must grow along with it.
  AccessNode root;
  root.id = d.root_id;
  root.role = Role::Window;
  root.bounds = d.input.screen_rect;
  d.nodes.push_back(root);
  d.node_index[root.id] = 0;
  d.node_lists.push_back(nullptr);

  // Tab moves the keyboard focus among the widgets that took focus last
  // frame, unless a text field of the toolkit wants the keys.
  if (!ImGui::GetIO().WantTextInput) {
    for (const Event& e : d.input.events_) {
      const auto* k = std::get_if<event::Key>(&e);
      if (k == nullptr || !k->pressed) continue;
      if (k->key == Key::Tab) d.move_focus(k->modifiers.shift);
      // Tab and Escape are acted on but not consumed, so widgets and shortcuts can still see them.
      if (k->key == Key::Escape) d.focused.reset();
    }
  }
}

AccessTree Context::Impl::build_tree() const {
  AccessTree tree;
  tree.root = root_id;
  tree.nodes = nodes;
  // The focus is named only when its widget recorded a node in this frame, so the tree does not
  // point at something it lacks.
  if (focused && node_index.contains(focused->value)) tree.focus = focused->value;
  return tree;
}

// Closes the frame and collects its results. Its steps depend on their order: the focus is settled
// before the tree is built, and the extra repaint is requested before the delay is read.
FrameOutput Context::end_frame() {
  Impl& d = *impl_;
  d.make_current();
  ImGui::Render();
  d.in_frame = false;
  if (d.textures->parked > 0) d.unpark_drawn(ImGui::GetDrawData());

  // Focus on a widget that is gone ends.
  if (d.focused && std::find(d.focusable.begin(), d.focusable.end(), *d.focused) == d.focusable.end()) {
    d.focused.reset();
  }
  // Both lists are for the next frame: interact compares with the old focus to report
  // gained_focus, and move_focus walks the old order.
  d.focused_last_frame = d.focused;
  d.focusable_last_frame = d.focusable;

  FrameOutput out;
  out.commands = std::move(d.commands);
  d.commands.clear();
  out.copied_text = std::move(d.copied_text);
  // A moved-from optional still counts as holding a value, so it has to be reset explicitly.
  d.copied_text.reset();
  // A cursor that a widget asked for wins over the toolkit's own choice.
  if (d.cursor) {
    out.cursor = *d.cursor;
  } else {
    switch (ImGui::GetMouseCursor()) {
      case ImGuiMouseCursor_TextInput: out.cursor = CursorIcon::Text; break;
      case ImGuiMouseCursor_ResizeEW: out.cursor = CursorIcon::ResizeHorizontal; break;
      case ImGuiMouseCursor_ResizeNS: out.cursor = CursorIcon::ResizeVertical; break;
      case ImGuiMouseCursor_ResizeAll: out.cursor = CursorIcon::Move; break;
      case ImGuiMouseCursor_Hand: out.cursor = CursorIcon::PointingHand; break;
      case ImGuiMouseCursor_NotAllowed: out.cursor = CursorIcon::NotAllowed; break;
      default: out.cursor = CursorIcon::Default; break;
    }
  }
  // A frame with input gets one more, so that what it changed is drawn.
  if (d.had_events || d.frame_nr < 2) d.repaint->request_repaint();
  out.repaint_after = d.repaint->delay();
  if (d.access_active) out.access = d.build_tree();

  // Runs before the queue below is worked off, so that textures this lets go can be destroyed in
  // the same frame.
  d.shaper.forget_unused(d.frame_nr);
  if (d.textures->backend != nullptr) {
    for (std::uint64_t t : d.textures->to_free) d.textures->backend->destroy(t);
  }
  d.textures->to_free.clear();
  // Plug-ins get the finished output, and the frame number still is that of the frame just ended.
  for (const auto& p : d.plugins) p->output_hook(*this, out);
  ++d.frame_nr;
  return out;
}

std::uint64_t Context::frame_nr() const { return impl_->frame_nr; }
const InputState& Context::input() const { return impl_->input; }
InputState& Context::input_mut() { return impl_->input; }

void Context::central_panel(const std::function<void(Ui&)>& add) { central_panel(FrameStyle{}, add); }

void Context::request_repaint() { impl_->repaint->request_repaint(); }
void Context::request_repaint_after(double seconds) { impl_->repaint->request_repaint_after(seconds); }
std::shared_ptr<RepaintSignal> Context::repaint_signal() const { return impl_->repaint; }
void Context::set_waker(std::function<void()> waker) { impl_->repaint->set_waker(std::move(waker)); }
std::optional<double> Context::repaint_delay() const { return impl_->repaint->delay(); }

float Context::zoom_factor() const { return impl_->zoom; }

// Only stores the value. apply_zoom reads it when the next frame begins, so one frame is not laid
// out at two scales.
void Context::set_zoom_factor(float zoom) {
  // Nothing sensible draws outside this range; a bad value changes nothing.
  if (std::isfinite(zoom) && zoom >= 0.1f && zoom <= 10.0f) impl_->zoom = zoom;
}

float Context::line_scroll_points() const { return impl_->input.points_per_line_; }

void Context::set_line_scroll_points(float points) {
  if (std::isfinite(points) && points > 0) impl_->input.points_per_line_ = points;
}

std::string Context::toolkit_memory() const {
  impl_->make_current();
  std::size_t size = 0;
  const char* text = ImGui::SaveIniSettingsToMemory(&size);
  // The buffer belongs to the toolkit and is reused, so its text is copied out.
  return text != nullptr ? std::string(text, size) : std::string();
}

void Context::restore_toolkit_memory(std::string_view text) {
  impl_->make_current();
  ImGui::LoadIniSettingsFromMemory(text.data(), text.size());
}

void Context::send_viewport_cmd(ViewportCommand command) { impl_->commands.push_back(std::move(command)); }
// The last text copied in a frame replaces earlier ones.
void Context::copy_text(std::string text) { impl_->copied_text = std::move(text); }
void Context::set_cursor_icon(CursorIcon icon) { impl_->cursor = icon; }
void Context::set_clipboard_reader(std::function<std::string()> reader) { impl_->clipboard_reader = std::move(reader); }

std::optional<std::string> Context::clipboard_text() const {
  if (!impl_->clipboard_reader) return std::nullopt;
  std::string text = impl_->clipboard_reader();
  // An empty clipboard and a missing reader look the same to the caller.
  if (text.empty()) return std::nullopt;
  return text;
}

// Textures and images ---------------------------------------------------------

std::uint64_t TextureHandle::id() const { return slot_ ? slot_->native : 0; }
Vec2 TextureHandle::size() const { return slot_ ? slot_->size : Vec2{}; }

// Takes over a texture the renderer has already created. The slot keeps the registry alive for as
// long as a handle exists, and the live count goes up by one.
TextureHandle Context::Impl::adopt_texture(std::uint64_t native, int width, int height) {
  auto slot = std::make_shared<TextureHandle::Slot>();
  slot->registry = textures;
  slot->native = native;
  slot->size = {static_cast<float>(width), static_cast<float>(height)};
  ++textures->live;
  textures->parking[native] = {};
  return TextureHandle(std::move(slot));
}

TextureHandle Context::load_texture(std::string_view debug_name, const ColorImage& image) {
  return impl_->adopt_texture(impl_->textures->backend->create(image, debug_name), image.width, image.height);
}

TextureHandle Context::Impl::load_coverage_texture(std::string_view debug_name, int width, int height,
                                                   std::span<const std::uint8_t> coverage) {
  // The data must hold exactly one byte for each pixel. The test divides instead of multiplying,
  // so that huge sizes cannot overflow into a match. Otherwise the handle is empty.
  if (width <= 0 || height <= 0 || coverage.size() % static_cast<std::size_t>(width) != 0 ||
      coverage.size() / static_cast<std::size_t>(width) != static_cast<std::size_t>(height)) {
    return {};
  }
  // A renderer without one-channel textures gets white pixels with the coverage as their alpha,
  // which gives the same picture for four times the memory.
  if (dynamic_cast<CoverageTextures*>(textures->backend) == nullptr) {
    ColorImage image;
    image.width = width;
    image.height = height;
    image.rgba.assign(coverage.size() * 4, 0xFF);
    for (std::size_t i = 0; i < coverage.size(); ++i) image.rgba[i * 4 + 3] = coverage[i];
    return owner.load_texture(debug_name, image);
  }
  return load_one_channel_texture(width, height, OneChannelImage{OneChannelImage::Kind::Coverage, {}},
                                  *dynamic_cast<CoverageTextures*>(textures->backend), coverage);
}

TextureHandle Context::Impl::load_one_channel_texture(int width, int height, const OneChannelImage& image,
                                                      CoverageTextures& backend, std::span<const std::uint8_t> bytes) {
  // Bytes passed separately are used in place of the image's own, which lets coverage through
  // without a copy.
  return adopt_texture(backend.create_one_channel(width, height, image.kind, bytes.empty() ? image.bytes : bytes),
                       width, height);
}

std::optional<OneChannelImage> one_channel(const ColorImage& image) {
  return one_channel(image.width, image.height, image.rgba);
}

// Finds out whether one byte for each pixel is enough. White pixels with any alpha keep their
// alpha, as Coverage; opaque pixels with equal red, green and blue keep that value, as Grey. An
// opaque white image fits both and counts as Coverage. Any other image, or a size that does not
// match the data, gives nothing.
std::optional<OneChannelImage> one_channel(int width, int height, std::span<const std::uint8_t> rgba) {
  const std::size_t pixels = rgba.size() / 4;
  if (pixels == 0 || width <= 0 || height <= 0 || rgba.size() % 4 != 0 ||
      pixels / static_cast<std::size_t>(width) != static_cast<std::size_t>(height) ||
      pixels % static_cast<std::size_t>(width) != 0) {
    return std::nullopt;
  }
  // A row at a time without a branch inside, so that the test of a page
  // costs about a copy of it.
  const std::size_t row = static_cast<std::size_t>(width);
  bool white = true;
  bool grey = true;
  // Stops at the first row that has ruled out both kinds, so a coloured picture is usually given
  // up early.
  for (std::size_t start = 0; start < pixels && (white || grey); start += row) {
    const std::uint8_t* p = rgba.data() + start * 4;
    unsigned not_white = 0;
    unsigned not_grey = 0;
    for (std::size_t i = 0; i < row; ++i, p += 4) {
      // The AND of the three colours is 255 only when each of them is: 255, 255, 254 gives 254,
      // and the XOR leaves 1. Grey works alike, with XORs that are 0 for equal values. One
      // differing pixel leaves a bit set for the whole row.
      not_white |= static_cast<unsigned>(p[0] & p[1] & p[2]) ^ 0xFFu;
      not_grey |= static_cast<unsigned>(p[0] ^ p[1]) | static_cast<unsigned>(p[1] ^ p[2]) |
                  (static_cast<unsigned>(p[3]) ^ 0xFFu);
    }
    white = white && not_white == 0;
    grey = grey && not_grey == 0;
  }
  if (!white && !grey) return std::nullopt;
  OneChannelImage out;
  out.kind = white ? OneChannelImage::Kind::Coverage : OneChannelImage::Kind::Grey;
  out.bytes.resize(pixels);
  // Starts at the alpha byte for Coverage and at red for Grey, then steps by whole pixels.
  const std::uint8_t* p = rgba.data() + (white ? 3 : 0);
  for (std::size_t i = 0; i < pixels; ++i, p += 4) out.bytes[i] = *p;
  return out;
}

// Divides the colours by their alpha, rounded to the nearest value: 64 at alpha 128 gives (64 *
// 255 + 64) / 128 = 128. A colour above its alpha is held at 255, and a fully transparent pixel
// becomes black, which avoids dividing by zero.
void unpremultiply(std::span<std::uint8_t> rgba) {
  for (std::size_t i = 0; i + 3 < rgba.size(); i += 4) {
    const unsigned a = rgba[i + 3];
    if (a == 255) continue;
    for (std::size_t c = 0; c < 3; ++c) {
      const unsigned v = rgba[i + c];
      rgba[i + c] = a == 0 ? 0 : static_cast<std::uint8_t>(std::min(255u, (v * 255 + a / 2) / a));
    }
  }
}

TextureHandle Context::load_texture_premultiplied(std::string_view debug_name, int width, int height,
                                                  std::span<const std::uint8_t> rgba) {
  if (width <= 0 || height <= 0) return {};
  const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  // Dividing back shows whether the product overflowed. Comparing with a quarter of the size comes
  // before count * 4, so that this cannot overflow either.
  if (count / static_cast<std::size_t>(width) != static_cast<std::size_t>(height) || count > rgba.size() / 4 ||
      count * 4 != rgba.size()) {
    return {};
  }
  // Opaque grey or white (a page of text, a blank page) reads the same
  // unmultiplied: it goes to a renderer that keeps one channel without a
  // copy of its four.
  if (auto* one = dynamic_cast<CoverageTextures*>(impl_->textures->backend)) {
    if (const std::optional<OneChannelImage> single = one_channel(width, height, rgba)) {
      return impl_->load_one_channel_texture(width, height, *single, *one);
    }
  }
  // The toolkit blends unmultiplied colours.
  ColorImage image{width, height, std::vector<std::uint8_t>(rgba.begin(), rgba.end())};
  // Works on the copy made above; the caller's pixels stay as they are.
  unpremultiply(image.rgba);
  return load_texture(debug_name, image);
}

int Context::max_texture_side() const { return impl_->textures->backend->max_texture_side(); }

std::size_t Context::live_textures() const { return impl_->textures->live; }

void Context::include_bytes(std::string uri, SharedBytes bytes) {
  // The first bytes under a name stay; including the same name again changes nothing.
  impl_->bytes.try_emplace(std::move(uri), std::move(bytes));
}

bool Context::has_bytes(std::string_view uri) const { return impl_->bytes.contains(uri); }

// Rasterises an image once for each name and size and keeps the result. Failures are kept as well,
// so a broken image is not tried again in every frame. The bytes must therefore be included before
// the image is first asked for.
std::expected<TextureHandle, std::string> Context::image_texture(std::string_view uri, int width, int height) {
  Impl& d = *impl_;
  auto key = std::make_tuple(std::string(uri), width, height);
  if (auto it = d.images.find(key); it != d.images.end()) return it->second;
  std::expected<TextureHandle, std::string> result = std::unexpected("");
  const auto bytes = d.bytes.find(uri);
  if (width <= 0 || height <= 0 || width > kMaxImageSide || height > kMaxImageSide) {
    result = std::unexpected("image size out of range");
  } else if (bytes == d.bytes.end() || !bytes->second) {
    result = std::unexpected("no image under " + std::string(uri));
  } else {
    auto image = d.rasteriser.rasterise(*bytes->second, uri, width, height);
    if (image) {
      result = load_texture(uri, *image);
    } else {
      result = std::unexpected(image.error());
    }
  }
  d.images.emplace(std::move(key), result);
  return result;
}

// Focus -----------------------------------------------------------------------

bool Context::text_field_focused() const {
  // The toolkit keeps the state of the one text field being edited.
  const ImGuiContext& g = *impl_->imgui;
  return g.ActiveId != 0 && g.ActiveId == g.InputTextState.ID;
}

bool Context::wants_keyboard_input() const { return impl_->focused.has_value() || text_field_focused(); }

std::optional<Id> Context::focused() const { return impl_->focused; }
bool Context::has_focus(Id id) const { return impl_->focused == id; }
std::optional<std::pair<std::size_t, std::size_t>> Context::text_selection(Id id) const {
  const auto it = impl_->text_selections.find(id.value);
  if (it == impl_->text_selections.end()) return std::nullopt;
  return it->second;
}
// The focus lasts past the end of the frame only if the widget is shown and records itself as
// focusable; end_frame drops it otherwise.
void Context::request_focus(Id id) { impl_->focused = id; }
void Context::surrender_focus(Id id) {
  // Leaves the focus alone when another widget has taken it in the meantime.
  if (impl_->focused == id) impl_->focused.reset();
}

// Wipes what the toolkit remembers of the last edited text field. Setting the lengths to 0 would
// leave the characters in its buffers, so these are overwritten first.
void Context::forget_text_editing() {
  impl_->make_current();
  ImGuiInputTextState& state = GImGui->InputTextState;
  // Editing is ended while the state still has its id; once that is 0, the field could not be
  // recognised as the active one.
  if (state.ID != 0 && GImGui->ActiveId == state.ID) ImGui::ClearActiveID();
  std::fill(state.TextW.begin(), state.TextW.end(), ImWchar{0});
  std::fill(state.TextA.begin(), state.TextA.end(), '\0');
  std::fill(state.InitialTextA.begin(), state.InitialTextA.end(), '\0');
  state.CurLenW = 0;
  state.CurLenA = 0;
  state.ID = 0;
}

// Accessibility ---------------------------------------------------------------

bool AccessNode::supports(AccessAction a) const {
  return std::find(actions.begin(), actions.end(), a) != actions.end();
}

const AccessNode* AccessTree::find(std::uint64_t id) const {
  for (const AccessNode& n : nodes) {
    if (n.id == id) return &n;
  }
  return nullptr;
}

// Labels need not be unique; the first node recorded with this one is returned, or null.
const AccessNode* AccessTree::find_by_label(std::string_view label) const {
  for (const AccessNode& n : nodes) {
    if (n.label && *n.label == label) return &n;
  }
  return nullptr;
}

std::string_view role_name(Role role) {
  switch (role) {
    case Role::Window: return "Window";
    case Role::Generic: return "GenericContainer";
    case Role::Label: return "Label";
    case Role::Button: return "Button";
    case Role::CheckBox: return "CheckBox";
    case Role::RadioButton: return "RadioButton";
    case Role::Slider: return "Slider";
    case Role::Splitter: return "Splitter";
    case Role::TextInput: return "TextInput";
    case Role::Image: return "Image";
    case Role::Menu: return "Menu";
    case Role::MenuItem: return "MenuItem";
    case Role::Tab: return "Tab";
    case Role::ScrollView: return "ScrollView";
    case Role::ComboBox: return "ComboBox";
    case Role::ListItem: return "ListItem";
    case Role::ProgressIndicator: return "ProgressIndicator";
  }
  return "Unknown";
}

void Context::set_accessibility_active(bool active) { impl_->access_active = active; }
bool Context::accessibility_active() const { return impl_->access_active; }

AccessNode& Context::access_node(Id id, Role role) {
  Impl& d = *impl_;
  // Asking again for an id within a frame returns the same node with the new role, so it does not
  // appear twice in the tree.
  if (auto it = d.node_index.find(id.value); it != d.node_index.end()) {
    AccessNode& n = d.nodes[it->second];
    n.role = role;
    return n;
  }
  // The parent is the innermost one still open, or the root. This and the index on the next line
  // rely on the new node not having been added yet.
  d.nodes[d.access_parents.empty() ? 0 : d.access_parents.back()].children.push_back(id.value);
  d.node_index[id.value] = d.nodes.size();
  const ImGuiWindow* w = GImGui != nullptr ? GImGui->CurrentWindow : nullptr;
  d.node_lists.push_back(w != nullptr ? w->DrawList : nullptr);
  AccessNode& n = d.nodes.emplace_back();
  n.id = id.value;
  n.role = role;
  return n;
}

// Forces each clip rectangle into the display area, so that a renderer can turn it into whole
// pixels. On a display of 800 by 600 at the origin, a clip from -10, 20 to 1e9, 700 becomes 0, 20
// to 800, 600. NaN has no place in the range and becomes the lower edge.
void bounded_clips(ImDrawData* data) {
  if (data == nullptr) return;
  const ImVec2 lo = data->DisplayPos;
  const ImVec2 hi{lo.x + data->DisplaySize.x, lo.y + data->DisplaySize.y};
  const auto within = [](float v, float a, float b) { return std::isnan(v) ? a : std::clamp(v, a, b); };
  for (int l = 0; l < data->CmdListsCount; ++l) {
    for (ImDrawCmd& cmd : data->CmdLists[l]->CmdBuffer) {
      ImVec4& c = cmd.ClipRect;
      c = {within(c.x, lo.x, hi.x), within(c.y, lo.y, hi.y), within(c.z, lo.x, hi.x), within(c.w, lo.y, hi.y)};
    }
  }
}

AccessNode* Context::find_access_node(Id id) {
  auto it = impl_->node_index.find(id.value);
  return it == impl_->node_index.end() ? nullptr : &impl_->nodes[it->second];
}

void Context::add_plugin(std::shared_ptr<Plugin> plugin) {
  // Set up before it joins the list, so none of its hooks can run earlier.
  plugin->setup(*this);
  impl_->plugins.push_back(std::move(plugin));
}
const std::vector<std::shared_ptr<Plugin>>& Context::plugins() const { return impl_->plugins; }
void Context::set_record_shapes(bool on) { impl_->record_shapes = on; }
const std::vector<PaintedShape>& Context::shapes() const { return impl_->shapes; }

// Ui ----------------------------------------------------------------------------

bool Ui::is_enabled() const { return (GImGui->CurrentItemFlags & ImGuiItemFlags_Disabled) == 0; }

// Disabling nests: `enabled` true inside a disabled block does not enable it again.
void Ui::add_enabled(bool enabled, const std::function<void(Ui&)>& add) {
  ImGui::BeginDisabled(!enabled);
  add(*this);
  ImGui::EndDisabled();
}

// The toolkit's id stack enters the hash, so the same text in another window or scope gives
// another id.
Id Ui::make_id(std::string_view text) const {
  const ImGuiID v = ImGui::GetID(text.data(), text.data() + text.size());
  return {v == 0 ? 1u : v};
}

// Keeps equal labels in repeated rows apart by adding the text and the row's index to the id
// stack. Only the low 31 bits of the index count. The two pops must match the two pushes.
void Ui::scope(std::string_view text, std::uint64_t index, const std::function<void(Ui&)>& add) {
  ImGui::PushID(text.data(), text.data() + text.size());
  ImGui::PushID(static_cast<int>(index & 0x7fffffff));
  add(*this);
  ImGui::PopID();
  ImGui::PopID();
}

Id Ui::auto_id(std::string_view salt) {
  Id id = make_id(salt);
  auto& used = ctx_->impl().used_ids;
  // The first widget with a salt gets the plain id, and later ones get it combined with 1, 2 and
  // so on. Such widgets keep their ids from frame to frame only while their order stays the same.
  for (std::uint64_t n = 1; used.contains(id.value); ++n) id = make_id(salt).with(n);
  used.insert(id.value);
  return id;
}

// Moves the toolkit's cursor to where the next widget belongs in the current row; outside a row
// the toolkit's own layout stands. It must be called once for each widget, before its position is
// read, with the size it will take.
void Ui::next_item(Vec2 size) {
  using Kind = Context::Impl::Row::Kind;
  auto& row = ctx_->impl().row;
  switch (row.kind) {
    case Kind::None: return;
    case Kind::LeftToRight:
      if (!row.first) ImGui::SameLine();
      row.first = false;
      return;
    case Kind::RightToLeft:
      // The cursor marks the left edge of the last widget, so the spacing and the new width come
      // off before placing.
      if (!row.first) row.cursor -= row.spacing.x;
      row.cursor -= size.x;
      break;
    case Kind::Wrapped:
      if (!row.first) {
        // Between 0 and 100 with a spacing of 8, widgets 40, 40 and 30 wide go to 0, 48 and a new
        // line: the second ends at 88, but the third would reach 126.
        const bool fits = row.from_right ? row.cursor - row.spacing.x - size.x >= row.left
                                         : row.cursor + row.spacing.x + size.x <= row.right;
        if (fits) {
          row.cursor += row.from_right ? -row.spacing.x : row.spacing.x;
        } else {
          // The tallest widget so far sets how far down the next line starts; the height then
          // begins again at 0.
          row.top += row.height + row.spacing.y;
          row.height = 0;
          row.cursor = row.from_right ? row.right : row.left;
        }
      }
      if (row.from_right) row.cursor -= size.x;
      break;
  }
  row.first = false;
  row.height = std::max(row.height, size.y);
  ImGui::SetCursorScreenPos({row.cursor, row.top});
  // Running from the left, the cursor marks the right edge, so it passes the widget only after
  // this has been placed.
  if (row.kind == Kind::Wrapped && !row.from_right) row.cursor += size.x;
}

Rect Ui::allocate_exact_size(Vec2 size) {
  // Comes first because it moves the cursor that is read below, and ItemSize then moves the cursor
  // on.
  next_item(size);
  ImGuiWindow* w = ImGui::GetCurrentWindow();
  const ImVec2 pos = w->DC.CursorPos;
  const ImRect bb(pos, {pos.x + size.x, pos.y + size.y});
  ImGui::ItemSize(bb);
  return rect_of(bb);
}

Rect Ui::available_rect() const {
  ImGuiWindow* w = ImGui::GetCurrentWindow();
  const ImVec2 pos = w->DC.CursorPos;
  const ImVec2 avail = ImGui::GetContentRegionAvail();
  return {{pos.x, pos.y}, {pos.x + avail.x, pos.y + avail.y}};
}

void Ui::add_space(float points) {
  if (ctx_->impl().row.kind != Context::Impl::Row::Kind::None) {
    // Beside the widgets of the row: as wide as asked, no taller than the row.
    if (points > 0 && std::isfinite(points)) allocate_exact_size({points, 0});
    return;
  }
  // A negative, zero or NaN distance still places an empty item, which brings the usual item
  // spacing.
  if (!(points > 0) || !std::isfinite(points)) {
    ImGui::Dummy({0, 0});
    return;
  }
  // Exactly `points` between the widgets before and after, beyond the
  // item spacing that separates them anyway.
  ImGuiWindow* w = ImGui::GetCurrentWindow();
  // The cursor already stands one item spacing below the last widget. With that widget ending at
  // 100 and a spacing of 4, adding 10 moves the cursor from 104 to 114 and the content's end to
  // 110.
  w->DC.CursorPos.y += points;
  w->DC.CursorMaxPos.y = std::max(w->DC.CursorMaxPos.y, w->DC.CursorPos.y - ImGui::GetStyle().ItemSpacing.y);
}

// Lays the text out twice: first without a draw list to learn its size, then into the window once
// the place is known.
Rect Context::Impl::text_item(Ui& ui, std::string_view text, const FontId& font, std::optional<Color32> color) {
  Vec2 size = lay_out_text(nullptr, {}, font, text, 0);
  // Rounds the width up to whole points, so that 41.2 takes 42 and 41 stays 41.
  size.x = IM_FLOOR(size.x + 0.99999f);
  ui.next_item(size);
  ImGuiWindow* w = ImGui::GetCurrentWindow();
  // The offset lowers plain text to the baseline of framed widgets in the same line.
  const ImVec2 pos(w->DC.CursorPos.x, w->DC.CursorPos.y + w->DC.CurrLineTextBaseOffset);
  const ImRect bb(pos, {pos.x + size.x, pos.y + size.y});
  ImGui::ItemSize({size.x, size.y}, 0.0f);
  // Text scrolled out of view has taken its space but is neither recorded nor drawn.
  if (!ImGui::ItemAdd(bb, 0)) return rect_of(bb);
  const ImU32 c = color ? col(*color) : ImGui::GetColorU32(ImGuiCol_Text);
  if (record_shapes) {
    PaintedShape s;
    s.kind = PaintedShape::Kind::Text;
    s.rect = rect_of(bb);
    const ImVec4 v = ImGui::ColorConvertU32ToFloat4(c);
    auto c8 = [](float f) { return static_cast<std::uint8_t>(std::lround(std::clamp(f, 0.0f, 1.0f) * 255)); };
    s.color = color.value_or(Color32{c8(v.x), c8(v.y), c8(v.z), c8(v.w)});
    s.text = std::string(text);
    shapes.push_back(std::move(s));
  }
  lay_out_text(w->DrawList, {pos.x, pos.y}, font, text, c);
  return rect_of(bb);
}

void Ui::label(std::string_view text) { label_in(text, ctx_->style().text_style(TextStyle::Body)); }

Response Ui::button(std::string_view text) {
  Context::Impl& d = ctx_->impl();
  // The id comes from the full text, including what follows "##", so two buttons can show the same
  // words and differ only there.
  const Id id = auto_id(text);
  const bool enabled = is_enabled();
  const FontId font = d.style.text_style(TextStyle::Button);
  // The toolkit's button, with the label laid out here (and hidden from
  // "##" on, as the toolkit does).
  ImGuiWindow* w = ImGui::GetCurrentWindow();
  const ImGuiStyle& style = ImGui::GetStyle();
  const std::string_view shown(
      text.data(),
      static_cast<std::size_t>(ImGui::FindRenderedTextEnd(text.data(), text.data() + text.size()) - text.data()));
  Vec2 label_size = d.lay_out_text(nullptr, {}, font, shown, 0);
  label_size.x = IM_FLOOR(label_size.x + 0.99999f);
  const ImVec2 size =
      ImGui::CalcItemSize({0, 0}, label_size.x + style.FramePadding.x * 2, label_size.y + style.FramePadding.y * 2);
  // The size has to be final here, as a wrapped row decides from it whether the button still fits.
  next_item({size.x, size.y});
  const ImVec2 pos = w->DC.CursorPos;
  const ImRect bb(pos, {pos.x + size.x, pos.y + size.y});
  ImGui::ItemSize(size, style.FramePadding.y);
  const auto iid = static_cast<ImGuiID>(id.value);
  bool pressed = false;
  bool held = false;
  if (ImGui::ItemAdd(bb, iid)) {
    bool hovered = false;
    pressed = ImGui::ButtonBehavior(bb, iid, &hovered, &held, 0);
    const ImU32 fill = ImGui::GetColorU32(held && hovered ? ImGuiCol_ButtonActive
                                          : hovered       ? ImGuiCol_ButtonHovered
                                                          : ImGuiCol_Button);
    ImGui::RenderNavHighlight(bb, iid);
    ImGui::RenderFrame(bb.Min, bb.Max, fill, true, style.FrameRounding);
    const ImVec2 inner_min(bb.Min.x + style.FramePadding.x, bb.Min.y + style.FramePadding.y);
    const ImVec2 inner_max(bb.Max.x - style.FramePadding.x, bb.Max.y - style.FramePadding.y);
    const Vec2 at{inner_min.x + std::max(0.0f, (inner_max.x - inner_min.x - label_size.x) * style.ButtonTextAlign.x),
                  inner_min.y + std::max(0.0f, (inner_max.y - inner_min.y - label_size.y) * style.ButtonTextAlign.y)};
    // A clip rectangle can cost an extra draw call, so it is set only when the label reaches the
    // inner edge.
    const bool clip = at.x + label_size.x >= inner_max.x || at.y + label_size.y >= inner_max.y;
    if (clip) w->DrawList->PushClipRect(bb.Min, bb.Max, true);
    d.lay_out_text(w->DrawList, at, font, shown, ImGui::GetColorU32(ImGuiCol_Text));
    if (clip) w->DrawList->PopClipRect();
  }
  Response r;
  r.id = id;
  r.rect = rect_of(bb);
  r.enabled = enabled;
  r.hovered = ImGui::IsItemHovered();
  r.clicked = pressed;
  r.is_pointer_button_down_on = held;
  // Stands outside the ItemAdd block, so a press sent by accessibility also reaches a button that
  // is scrolled out of view.
  if (enabled && !ctx_->input_mut().consume_access_requests(id.value, AccessAction::Click).empty()) {
    r.clicked = true;
  }
  AccessNode& n = ctx_->access_node(id, Role::Button);
  n.label = std::string(text);
  n.bounds = r.rect;
  n.disabled = !enabled;
  if (enabled) n.actions = {AccessAction::Click};
  return r;
}

void Ui::hover_text(const Response& response, std::string_view text) {
  if (!response.hovered || text.empty()) return;
  Context::Impl& d = ctx_->impl();
  // The delay runs while the pointer stays on the same widget, frame after
  // frame.
  if (d.tip_id != response.id.value || d.tip_frame + 1 < d.frame_nr) {
    // The wait starts again when the pointer comes to another widget, or when a frame went by
    // without this call for it.
    d.tip_id = response.id.value;
    d.tip_since = d.input.time;
  }
  d.tip_frame = d.frame_nr;
  const double waited = d.input.time - d.tip_since;
  if (waited < d.style.tooltip_delay) {
    // With the pointer at rest no input arrives, so without this request no frame would come to
    // show the tip.
    ctx_->request_repaint_after(d.style.tooltip_delay - waited);
    return;
  }
  ImGui::BeginTooltip();
  const auto saved = d.row;
  // The tip is a window of its own. With the row left in place, next_item would put its text into
  // the row and move the row's cursor.
  d.row = {};
  d.text_item(*this, text, d.style.text_style(TextStyle::Body), std::nullopt);
  d.row = saved;
  ImGui::EndTooltip();
}

void Ui::horizontal(const std::function<void(Ui&)>& add) {
  Context::Impl& d = ctx_->impl();
  // A row inside a row stands beside what came before it, as a widget does.
  if (d.row.kind == Context::Impl::Row::Kind::LeftToRight) {
    if (!d.row.first) ImGui::SameLine();
    d.row.first = false;
  }
  // The group makes the whole row count as one item for what follows. The outer row's state is put
  // away meanwhile and comes back unchanged.
  ImGui::BeginGroup();
  const auto saved = d.row;
  d.row = {};
  d.row.kind = Context::Impl::Row::Kind::LeftToRight;
  add(*this);
  d.row = saved;
  ImGui::EndGroup();
}

// Senses the pointer, accessibility requests and the focus keys for a rectangle that the caller
// has already placed. It takes no layout space itself.
Response Ui::interact(Rect rect, Id id, Sense sense) {
  Context::Impl& d = ctx_->impl();
  InputState& in = d.input;
  Response r;
  r.id = id;
  r.rect = rect;
  r.enabled = is_enabled();
  const ImRect bb(im(rect.min), im(rect.max));
  const auto iid = static_cast<ImGuiID>(id.value);
  // Recorded so that auto_id does not give this id to a later widget in the same frame.
  d.used_ids.insert(id.value);
  // A drag lasts as long as its widget is shown: the toolkit ends the drag
  // of a widget that was not kept alive in the frame before.
  if (GImGui->ActiveId == iid) ImGui::KeepAliveID(iid);
  if (!ImGui::ItemAdd(bb, iid)) {
    // Scrolled out of its panel: a press from accessibility still acts, and
    // brings the widget into view as it does.
    if (r.enabled && sense.click && !in.consume_access_requests(id.value, AccessAction::Click).empty()) {
      ImGui::ScrollToRect(ImGui::GetCurrentWindow(), bb);
      r.clicked = true;
    }
    return r;
  }
  const bool senses = r.enabled && (sense.click || sense.drag);
  // A disabled or hover-only widget still reports the pointer, unless another widget is being
  // pressed or dragged.
  if (!senses) {
    r.hovered = ImGui::IsMouseHoveringRect(bb.Min, bb.Max) && ImGui::IsWindowHovered() &&
                (GImGui->ActiveId == 0 || GImGui->ActiveId == iid);
    return r;
  }
  const bool was_active = GImGui->ActiveIdPreviousFrame == iid;
  bool hovered = false;
  bool held = false;
  // A drag begins with the press, so it is reported at once. A plain click waits for the release
  // over the same widget, which lets the user slide off to cancel it.
  ImGuiButtonFlags flags = sense.drag ? ImGuiButtonFlags_PressedOnClick : ImGuiButtonFlags_PressedOnClickRelease;
  if (sense.under_others) flags |= ImGuiButtonFlags_AllowItemOverlap;
  const bool pressed = ImGui::ButtonBehavior(bb, iid, &hovered, &held, flags);
  if (sense.under_others) ImGui::SetItemAllowOverlap();
  r.hovered = hovered;
  r.is_pointer_button_down_on = held;
  if (sense.click) {
    r.clicked = pressed;
    if (pressed) {
      for (const PointerClick& c : in.clicks) {
        // The count has to be exactly 2, so the third click of a quick series is not another
        // double click.
        if (!c.pressed && c.button == PointerButton::Primary && c.count == 2) {
          r.double_clicked = true;
        }
      }
    }
  }
  if (sense.drag) {
    const bool active = GImGui->ActiveId == iid;
    r.drag_started = pressed;
    r.dragged = active;
    // True for just the first frame in which the widget is no longer the active one.
    r.drag_stopped = was_active && !active;
  }
  if (sense.focusable) {
    // Widgets that are disabled or scrolled out returned earlier, so Tab passes over them and
    // end_frame takes the focus from them.
    d.focusable.push_back(id);
    if (!in.consume_access_requests(id.value, AccessAction::Focus).empty()) d.focused = id;
    r.has_focus = d.focused == id;
    r.gained_focus = r.has_focus && d.focused_last_frame != id;
  }
  // Enter and Space are taken out of the input only when this widget has the focus. Adding the two
  // counts makes both calls run, so neither key is left for another widget.
  if (sense.click) {
    if (!in.consume_access_requests(id.value, AccessAction::Click).empty()) r.clicked = true;
    // A focused button is pressed with Enter or Space as well.
    if (r.has_focus && (in.consume_key_any(Key::Enter) + in.consume_key_any(Key::Space)) > 0) {
      r.clicked = true;
    }
  }
  return r;
}

// Painter -----------------------------------------------------------------------

namespace {

// Adds the outline clockwise from the top left, with y pointing down, and leaves it for the caller
// to fill or stroke. Radii are capped at half the shorter side: a radius of 8 on a bar 10 high
// becomes 5.
void rounded_path(ImDrawList* dl, Rect r, CornerRadius radius) {
  const float limit = std::max(0.0f, std::min(r.width(), r.height()) / 2);
  auto rad = [&](std::uint8_t v) { return std::min(static_cast<float>(v), limit); };
  const float nw = rad(radius.nw);
  const float ne = rad(radius.ne);
  const float se = rad(radius.se);
  const float sw = rad(radius.sw);
  constexpr float pi = 3.14159265358979f;
  auto corner = [&](float cx, float cy, float rr, float a0, float a1, ImVec2 sharp) {
    if (rr > 0) {
      dl->PathArcTo({cx, cy}, rr, a0, a1);
    } else {
      // A corner without a radius is one point, not an arc.
      dl->PathLineTo(sharp);
    }
  };
  corner(r.min.x + nw, r.min.y + nw, nw, pi, 1.5f * pi, im(r.min));
  corner(r.max.x - ne, r.min.y + ne, ne, 1.5f * pi, 2 * pi, {r.max.x, r.min.y});
  corner(r.max.x - se, r.max.y - se, se, 0, 0.5f * pi, im(r.max));
  corner(r.min.x + sw, r.max.y - sw, sw, 0.5f * pi, pi, {r.min.x, r.max.y});
}

// Radii are whole numbers, so the result is cut off: 6 less 0.5 becomes 5. A sharp corner stays
// sharp.
CornerRadius shrink_radius(CornerRadius c, float by) {
  auto s = [&](std::uint8_t v) { return static_cast<std::uint8_t>(std::max(0.0f, static_cast<float>(v) - by)); };
  return {s(c.nw), s(c.ne), s(c.sw), s(c.se)};
}

}  // namespace

void Painter::rect_filled(Rect rect, CornerRadius radius, Color32 fill) {
  // What would not be visible, or has no finite place, is neither recorded nor drawn.
  if (fill.is_transparent() || !rect.is_finite()) return;
  Context::Impl& d = ctx_->impl();
  if (d.record_shapes) d.shapes.push_back({PaintedShape::Kind::FilledRect, rect, fill, 0, radius});
  ImDrawList* dl = ImGui::GetWindowDrawList();
  rounded_path(dl, rect, radius);
  dl->PathFillConvex(col(fill));
}

void Painter::rect_filled_sharp(Rect rect, Color32 fill) {
  if (fill.is_transparent() || !rect.is_finite()) return;
  Context::Impl& d = ctx_->impl();
  if (d.record_shapes) d.shapes.push_back({PaintedShape::Kind::FilledRect, rect, fill, 0, {}});
  // Fills a plain quad without the softened edge that a filled path can have, so rectangles laid
  // side by side show no seam.
  ImGui::GetWindowDrawList()->AddRectFilled(im(rect.min), im(rect.max), col(fill));
}

void Painter::rect_stroke_inside(Rect rect, CornerRadius radius, float width, Color32 color) {
  if (color.is_transparent() || !(width > 0) || !rect.is_finite()) return;
  Context::Impl& d = ctx_->impl();
  if (d.record_shapes) {
    d.shapes.push_back({PaintedShape::Kind::RectStroke, rect, color, width, radius});
  }
  ImDrawList* dl = ImGui::GetWindowDrawList();
  // The toolkit centres a stroke on its path, so the path runs half the width further in. On a
  // rectangle from 0 to 100 a stroke of 2 follows 1 to 99 and covers 0 to 2 at the edge.
  rounded_path(dl, rect.shrink(width / 2), shrink_radius(radius, width / 2));
  dl->PathStroke(col(color), ImDrawFlags_Closed, width);
}

// Widens the rectangle by the stroke and then strokes inside it. A radius of 6 with a stroke of 2
// becomes 8, so the curves stay parallel, while a sharp corner stays sharp. The sum is held at
// 255, the most a radius can store.
void Painter::rect_stroke_outside(Rect rect, CornerRadius radius, float width, Color32 color) {
  if (!(width > 0)) return;
  const auto grow = [&](std::uint8_t r) {
    return static_cast<std::uint8_t>(std::min(255.0f, std::round(static_cast<float>(r) + (r > 0 ? width : 0))));
  };
  rect_stroke_inside(rect.expand2({width, width}), {grow(radius.nw), grow(radius.ne), grow(radius.sw), grow(radius.se)},
                     width, color);
}

void Painter::line(Vec2 a, Vec2 b, float width, Color32 color) {
  if (color.is_transparent() || !(width > 0)) return;
  Context::Impl& d = ctx_->impl();
  // The two ends are stored as they come, so the recorded rectangle may have its corners the wrong
  // way round.
  if (d.record_shapes) d.shapes.push_back({PaintedShape::Kind::Line, {a, b}, color, width});
  ImGui::GetWindowDrawList()->AddLine(im(a), im(b), col(color), width);
}

void Painter::image(const TextureHandle& texture, Rect rect, Color32 tint) {
  if (!texture || tint.is_transparent()) return;
  Context::Impl& d = ctx_->impl();
  if (d.record_shapes) {
    PaintedShape s{PaintedShape::Kind::Image, rect, tint};
    s.texture = texture.id();
    d.shapes.push_back(std::move(s));
  }
  // Draws the whole texture stretched over the rectangle, with its colours multiplied by the tint;
  // white leaves them as they are.
  ImGui::GetWindowDrawList()->AddImage(reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(texture.id())),
                                       im(rect.min), im(rect.max), {0, 0}, {1, 1}, col(tint));
}

void Painter::mesh(const TextureHandle& texture, std::span<const MeshVertex> vertices,
                   std::span<const std::uint32_t> indices) {
  if (!texture || vertices.empty() || indices.size() < 3) return;
  // Indices left over after the last full triangle are dropped: 7 of them make 2 triangles.
  const std::size_t triangles = indices.size() / 3;
  for (std::size_t i = 0; i < triangles * 3; ++i) {
    // One index out of range rejects the whole mesh before anything is recorded or drawn.
    if (indices[i] >= vertices.size()) return;
  }
  // The toolkit's indices are 16 bits wide.
  if (vertices.size() > 0xffff) return;
  Context::Impl& d = ctx_->impl();
  if (d.record_shapes) {
    PaintedShape s{PaintedShape::Kind::Mesh};
    Rect box{vertices[0].pos, vertices[0].pos};
    for (const MeshVertex& v : vertices) {
      box.min = {std::min(box.min.x, v.pos.x), std::min(box.min.y, v.pos.y)};
      box.max = {std::max(box.max.x, v.pos.x), std::max(box.max.y, v.pos.y)};
    }
    s.rect = box;
    s.texture = texture.id();
    s.vertices.assign(vertices.begin(), vertices.end());
    s.indices.assign(indices.begin(), indices.begin() + static_cast<std::ptrdiff_t>(triangles * 3));
    d.shapes.push_back(std::move(s));
  }
  ImDrawList* draw = ImGui::GetWindowDrawList();
  draw->PushTextureID(reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(texture.id())));
  // Reserving may start a new vertex offset and so reset the current index, and each vertex
  // written moves it on. The base is therefore read after this call and before the loop.
  draw->PrimReserve(static_cast<int>(triangles * 3), static_cast<int>(vertices.size()));
  const auto base = static_cast<ImDrawIdx>(draw->_VtxCurrentIdx);
  for (const MeshVertex& v : vertices) draw->PrimWriteVtx(im(v.pos), im(v.uv), col(v.color));
  for (std::size_t i = 0; i < triangles * 3; ++i) draw->PrimWriteIdx(static_cast<ImDrawIdx>(base + indices[i]));
  draw->PopTextureID();
}

namespace {

void painted_text(Context::Impl& d, Vec2 pos, const FontId& font, std::string_view text, Color32 color,
                  const Rect* clip) {
  if (color.is_transparent() || text.empty()) return;
  const std::size_t index = d.shapes.size();
  if (d.record_shapes) {
    // The size is known only after layout, so the shape is recorded with an empty rectangle that
    // is filled in below.
    PaintedShape s{PaintedShape::Kind::Text, {pos, pos}, color};
    s.text = std::string(text);
    d.shapes.push_back(std::move(s));
  }
  const Vec2 size = d.lay_out_text(ImGui::GetWindowDrawList(), pos, font, text, col(color), clip);
  if (d.record_shapes) d.shapes[index].rect = Rect::from_min_size(pos, size);
}

}  // namespace

void Painter::text(Vec2 pos, const FontId& font, std::string_view text, Color32 color) {
  painted_text(ctx_->impl(), pos, font, text, color, nullptr);
}

void Painter::text_clipped(Vec2 pos, const FontId& font, std::string_view text, Color32 color, Rect clip) {
  painted_text(ctx_->impl(), pos, font, text, color, &clip);
}

float Painter::pixels_per_point() const { return ctx_->input().pixels_per_point; }

// Reads the innermost clip rectangle of the window being drawn.
Rect Painter::clip_rect() const {
  const ImDrawList* dl = ImGui::GetWindowDrawList();
  const ImVec4 c = dl->_ClipRectStack.back();
  return {{c.x, c.y}, {c.z, c.w}};
}

}  // namespace tavrel::ui
