// The GUI context: one per window. A frame runs begin_frame(raw input), the
// application's drawing, then end_frame() giving the frame's output. The GUI
// toolkit (Dear ImGui) stays behind this interface.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/access.h"
#include "ui/fonts.h"
#include "ui/input.h"
#include "ui/output.h"
#include "ui/types.h"

namespace tavrel::ui {

class Context;
class Ui;

// One pointer press or release with its click count: 1 for a single click,
// 2 for a double click and so on (the release carries its press's count).
struct PointerClick {
  Vec2 pos;
  PointerButton button = PointerButton::Primary;
  bool pressed = false;
  int count = 1;
  Modifiers modifiers;
};

// The input of the current frame, derived from its events.
class InputState {
 public:
  double time = 0;
  // Seconds since the previous frame.
  double dt = 0;
  Rect screen_rect;
  // Physical pixels per point: the display's own scale times the zoom.
  float pixels_per_point = 1;
  // The display's own scale, as the window system reports it.
  float native_pixels_per_point = 1;
  bool focused = true;
  bool close_requested = false;
  std::optional<Theme> system_theme;
  Modifiers modifiers;
  std::vector<std::string> dropped_files;
  std::vector<std::string> hovered_files;

  std::optional<Vec2> pointer_pos;
  // Pointer movement since the previous frame.
  Vec2 pointer_delta;
  // Where the primary button went down, while it is down.
  std::optional<Vec2> press_origin;
  std::vector<PointerClick> clicks;

  const std::vector<Event>& events() const { return events_; }
  bool button_down(PointerButton b) const { return down_[index(b)]; }
  bool button_pressed(PointerButton b) const;
  bool button_released(PointerButton b) const;
  bool key_down(Key key) const;
  // Presses of `key` in this frame (repeats included), whatever the modifiers.
  int key_pressed_count(Key key) const;
  bool key_pressed(Key key) const { return key_pressed_count(key) > 0; }
  // Removes the frame's presses of `key` with exactly these modifiers (shift
  // ignored when it is not asked for) and returns how many there were.
  int count_and_consume_key(Modifiers modifiers, Key key);
  // Removes the frame's presses of `key` whatever the modifiers.
  int consume_key_any(Key key);
  // The frame's accessibility requests addressed to `target` with `action`,
  // in order, removed from the input.
  std::vector<event::AccessRequest> consume_access_requests(std::uint64_t target, AccessAction action);
  // Every accessibility request addressed to `target`, in order, removed.
  std::vector<event::AccessRequest> consume_access_requests(std::uint64_t target);
  // Text typed in this frame.
  std::string text() const;
  // Wheel movement of the frame in points (lines converted at the context's
  // line-scroll distance, pages at 500 points).
  Vec2 wheel_delta() const;
  // Screenshots delivered in this frame.
  std::vector<event::Screenshot> screenshots() const;

 private:
  friend class Context;
  static int index(PointerButton b) { return static_cast<int>(b); }
  std::vector<Event> events_;
  bool down_[kPointerButtonCount] = {};
  std::vector<std::uint8_t> keys_down_ = std::vector<std::uint8_t>(kKeyCount, 0);
  float points_per_line_ = 50;
};

// What a widget senses.
struct Sense {
  bool click = false;
  bool drag = false;
  bool focusable = false;

  static constexpr Sense hover() { return {}; }
  static constexpr Sense clickable() { return {true, false, true}; }
  static constexpr Sense draggable() { return {false, true, true}; }
};

// How a widget was used in this frame.
struct Response {
  Id id;
  Rect rect;
  bool enabled = true;
  bool hovered = false;
  bool clicked = false;
  bool double_clicked = false;
  // The primary pointer button is down on the widget.
  bool is_pointer_button_down_on = false;
  bool drag_started = false;
  bool dragged = false;
  bool drag_stopped = false;
  bool has_focus = false;
  bool gained_focus = false;
  bool changed = false;
};

// A texture known to the renderer. Freed when the last handle goes.
class TextureHandle {
 public:
  TextureHandle() = default;
  std::uint64_t id() const;
  Vec2 size() const;
  explicit operator bool() const { return slot_ != nullptr; }

  struct Slot;

 private:
  friend class Context;
  explicit TextureHandle(std::shared_ptr<Slot> slot) : slot_(std::move(slot)) {}
  std::shared_ptr<Slot> slot_;
};

// A shape as the painter drew it, kept while shape recording is on (tests).
struct PaintedShape {
  enum class Kind : std::uint8_t { FilledRect, RectStroke, Image, Text, Line };
  Kind kind = Kind::FilledRect;
  Rect rect;
  Color32 color;
  float width = 0;
  CornerRadius radius;
  std::uint64_t texture = 0;
  std::string text;
};

// Draws into the current layer, clipped to the region.
class Painter {
 public:
  void rect_filled(Rect rect, CornerRadius radius, Color32 fill);
  // An outline of `width` drawn inside `rect`.
  void rect_stroke_inside(Rect rect, CornerRadius radius, float width, Color32 color);
  void line(Vec2 a, Vec2 b, float width, Color32 color);
  // The whole texture stretched over `rect`, each pixel multiplied by `tint`.
  void image(const TextureHandle& texture, Rect rect, Color32 tint);
  void text(Vec2 pos, const FontId& font, std::string_view text, Color32 color);
  float pixels_per_point() const;
  Rect clip_rect() const;

 private:
  friend class Ui;
  explicit Painter(Context& ctx) : ctx_(&ctx) {}
  Context* ctx_;
};

// A layout region inside a panel: widgets take space from it in order.
class Ui {
 public:
  Context& ctx() { return *ctx_; }
  bool is_enabled() const;
  // Adds the widgets of `add`, disabled when `enabled` is false (a widget
  // inside a disabled region is never enabled).
  void add_enabled(bool enabled, const std::function<void(Ui&)>& add);
  // An identifier derived from the region's own identifier stack.
  Id make_id(std::string_view text) const;
  // An identifier from `salt` not yet used in this frame (a counter is mixed
  // in on a clash), for widgets without an identifier of their own.
  Id auto_id(std::string_view salt);
  // Takes exactly `size` from the layout and returns the rectangle.
  Rect allocate_exact_size(Vec2 size);
  // Registers `rect` as the widget `id` with what it senses and returns its
  // use in this frame. A disabled region senses hover only.
  Response interact(Rect rect, Id id, Sense sense);
  Painter painter() { return Painter(*ctx_); }
  Rect available_rect() const;
  void add_space(float points);
  void label(std::string_view text);
  // A plain text button, recorded for accessibility as a button.
  Response button(std::string_view text);
  // Shows `text` in a tooltip while `response` is hovered.
  void hover_text(const Response& response, std::string_view text);
  // Lays the widgets of `add` out side by side.
  void horizontal(const std::function<void(Ui&)>& add);

 private:
  friend class Context;
  explicit Ui(Context& ctx) : ctx_(&ctx) {}
  void next_item();
  Context* ctx_;
};

// Wakes the window from any thread: a repaint now or after a delay.
class RepaintSignal {
 public:
  virtual ~RepaintSignal() = default;
  virtual void request_repaint() = 0;
  virtual void request_repaint_after(double seconds) = 0;
};

// A plug-in called on every frame: its input hook may extend the frame's raw
// input before the frame starts, its output hook sees the frame's output.
class Plugin {
 public:
  virtual ~Plugin() = default;
  virtual std::string_view debug_name() const = 0;
  virtual void setup(Context&) {}
  virtual void input_hook(Context&, RawInput&) {}
  virtual void output_hook(Context&, const FrameOutput&) {}
};

// The renderer side of textures; the window back end and the headless
// harness each give one.
class TextureBackend {
 public:
  virtual ~TextureBackend() = default;
  // Returns the renderer's handle of a new texture (never 0).
  virtual std::uint64_t create(const ColorImage& image, std::string_view debug_name) = 0;
  virtual void destroy(std::uint64_t handle) = 0;
};

class Context {
 public:
  // A context for `backend`, which must outlive it.
  explicit Context(TextureBackend& backend);
  ~Context();
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;

  // Frame -----------------------------------------------------------------
  void begin_frame(RawInput input);
  FrameOutput end_frame();
  std::uint64_t frame_nr() const;
  const InputState& input() const;
  InputState& input_mut();
  // A full-window panel for the frame's widgets.
  void central_panel(const std::function<void(Ui&)>& add);

  // Repaint, viewport, clipboard, cursor ------------------------------------
  void request_repaint();
  void request_repaint_after(double seconds);
  // The handle that other threads use to wake this window.
  std::shared_ptr<RepaintSignal> repaint_signal() const;
  // The back end installs what wakes its loop; the harness leaves none.
  void set_waker(std::function<void()> waker);
  // Seconds until the earliest requested repaint, from now (none: none asked).
  std::optional<double> repaint_delay() const;
  void send_viewport_cmd(ViewportCommand command);
  void copy_text(std::string text);
  void set_cursor_icon(CursorIcon icon);
  // The system clipboard's text, for paste inside text fields.
  void set_clipboard_reader(std::function<std::string()> reader);

  // Zoom and wheel -----------------------------------------------------------
  // How much larger than the display's own scale everything is drawn: a point
  // is zoom × native pixels per point. Takes effect at the next frame.
  float zoom_factor() const;
  void set_zoom_factor(float zoom);
  // How far one wheel line scrolls, in points (50 until set).
  float line_scroll_points() const;
  void set_line_scroll_points(float points);

  // Textures and images ----------------------------------------------------
  TextureHandle load_texture(std::string_view debug_name, const ColorImage& image);
  // Registers bytes under an address such as "bytes://icons/printer.svg".
  // The first registration of an address holds.
  void include_bytes(std::string uri, SharedBytes bytes);
  bool has_bytes(std::string_view uri) const;
  // The image under `uri` decoded (PNG) or rasterised (SVG) at exactly
  // width × height pixels, cached per address and size.
  std::expected<TextureHandle, std::string> image_texture(std::string_view uri, int width, int height);
  std::size_t live_textures() const;

  // Fonts ------------------------------------------------------------------
  void set_fonts(FontDefinitions fonts);
  // Width of `text` laid out in `font`, in points.
  float text_width(const FontId& font, std::string_view text);

  // Keyboard focus -----------------------------------------------------------
  std::optional<Id> focused() const;
  bool has_focus(Id id) const;
  void request_focus(Id id);
  void surrender_focus(Id id);

  // Accessibility ------------------------------------------------------------
  // While active, end_frame() hands out the frame's tree.
  void set_accessibility_active(bool active);
  bool accessibility_active() const;
  // The node of `id` in this frame's tree, created under the current parent
  // (the window) on first use. Valid until the next call.
  AccessNode& access_node(Id id, Role role);
  AccessNode* find_access_node(Id id);

  // Plug-ins and test support --------------------------------------------------
  void add_plugin(std::shared_ptr<Plugin> plugin);
  const std::vector<std::shared_ptr<Plugin>>& plugins() const;
  void set_record_shapes(bool on);
  const std::vector<PaintedShape>& shapes() const;

  struct Impl;
  Impl& impl() { return *impl_; }

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace tavrel::ui
