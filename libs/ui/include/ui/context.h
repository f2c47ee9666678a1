// The GUI context: one per window. A frame runs begin_frame(raw input), the
// application's drawing, then end_frame() giving the frame's output. The GUI
// toolkit (Dear ImGui) stays behind this interface.
#pragma once

#include <any>
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <typeindex>
#include <utility>
#include <vector>

#include "ui/access.h"
#include "ui/fonts.h"
#include "ui/input.h"
#include "ui/output.h"
#include "ui/style.h"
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
  bool maximized = false;
  std::optional<Theme> system_theme;
  Modifiers modifiers;
  std::vector<DroppedFile> dropped_files;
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
  // Removes the frame's presses of `key` with these modifiers and returns how
  // many there were. Shift and Alt held beyond the ones asked for still
  // match (so try Ctrl+Shift+Z before Ctrl+Z); Ctrl and the command key
  // count as one.
  int count_and_consume_key(Modifiers modifiers, Key key);
  // Removes the frame's presses of `key` whatever the modifiers.
  int consume_key_any(Key key);
  // Removes the frame's presses of `key` made without Ctrl (Shift and Alt
  // do not matter) and returns how many there were.
  int consume_key_without_ctrl(Key key);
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
  // One wheel event's movement in points, converted as wheel_delta() does.
  Vec2 wheel_points(const event::Wheel& wheel) const;
  // How much the frame asks to zoom: the product of its zoom events and
  // e^(points / 200) of its vertical wheel movement made with Ctrl or the
  // command key held (1: no zoom).
  float zoom_delta() const;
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
  // Widgets drawn over it later take the pointer where they lie (the
  // controls in a table's row).
  bool under_others = false;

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
  // A text field's editing ended with Enter in this frame.
  bool submitted = false;
  // A text field's editing ended in this frame, by whatever means.
  bool lost_focus = false;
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

// A corner of a textured mesh: where it is drawn, the texture coordinates
// (0..1) it shows, and the colour that multiplies the texture there.
struct MeshVertex {
  Vec2 pos;
  Vec2 uv;
  Color32 color;
  friend constexpr bool operator==(const MeshVertex&, const MeshVertex&) = default;
};

// A shape as the painter drew it, kept while shape recording is on (tests).
struct PaintedShape {
  enum class Kind : std::uint8_t { FilledRect, RectStroke, Image, Text, Line, Circle, Shadow, Mesh };
  Kind kind = Kind::FilledRect;
  Rect rect;
  Color32 color;
  float width = 0;
  CornerRadius radius;
  std::uint64_t texture = 0;
  std::string text;
  // A mesh's vertices and triangles (`rect` is their bounding box).
  std::vector<MeshVertex> vertices;
  std::vector<std::uint32_t> indices;
};

// Which scroll bars a two-way scroll area shows.
enum class ScrollBars : std::uint8_t { Hidden, Auto, Always };

// What a two-way scroll area does in this frame.
struct ScrollViewOptions {
  // The size of the whole content, in points.
  Vec2 content_size;
  // Offsets to take before drawing; none keeps the axis where it was.
  std::optional<float> offset_x;
  std::optional<float> offset_y;
  // Moves the content by this before drawing (the offset goes down by it).
  Vec2 scroll_delta;
  // The frame's wheel events (those without Ctrl or the command key; Shift
  // turns them sideways) scroll the area while the pointer is over it.
  bool wheel = true;
  ScrollBars bars = ScrollBars::Auto;
};

// The visible part of a two-way scroll area during its content's drawing.
struct ScrollViewFrame {
  // The area on screen.
  Rect screen;
  // The visible part in content coordinates (origin at the content's top
  // left).
  Rect viewport;
  // Moves the content by this after it was drawn (shown from the next frame).
  Vec2 scroll_after;
};

// Draws into the current layer, clipped to the region.
class Painter {
 public:
  void rect_filled(Rect rect, CornerRadius radius, Color32 fill);
  // A filled rectangle with square corners and hard edges (no soft rim): a
  // quarter of the geometry, for rectangles painted by the thousand.
  void rect_filled_sharp(Rect rect, Color32 fill);
  // An outline of `width` drawn inside `rect`.
  void rect_stroke_inside(Rect rect, CornerRadius radius, float width, Color32 color);
  // An outline of `width` drawn just outside `rect` (recorded as the stroke
  // of the grown rectangle).
  void rect_stroke_outside(Rect rect, CornerRadius radius, float width, Color32 color);
  void line(Vec2 a, Vec2 b, float width, Color32 color);
  void circle_filled(Vec2 center, float radius, Color32 fill);
  // A soft shadow of the rounded rectangle, drawn as layered rectangles.
  void shadow(Rect rect, CornerRadius radius, const Shadow& shadow);
  // Draws only inside `rect` (and the current clip) while `paint` runs.
  void clipped(Rect rect, const std::function<void()>& paint);
  // The whole texture stretched over `rect`, each pixel multiplied by `tint`.
  void image(const TextureHandle& texture, Rect rect, Color32 tint);
  // Triangles of `indices` (three per triangle) over `vertices`, textured,
  // each vertex's colour multiplying the texture. Indices past the vertices
  // draw nothing.
  void mesh(const TextureHandle& texture, std::span<const MeshVertex> vertices, std::span<const std::uint32_t> indices);
  void text(Vec2 pos, const FontId& font, std::string_view text, Color32 color);
  // `text` cut to `clip` glyph by glyph as it is drawn, without a clip of
  // its own: a label on each of thousands of boxes costs no draw call each.
  void text_clipped(Vec2 pos, const FontId& font, std::string_view text, Color32 color, Rect clip);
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
  // The widgets of `add` with identifiers of their own under `text` and
  // `index`, so that two groups of the same widgets do not clash.
  void scope(std::string_view text, std::uint64_t index, const std::function<void(Ui&)>& add);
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
  // Leaves `points` more between the widgets before and after (in a row:
  // an empty widget that wide).
  void add_space(float points);
  // The width of what follows is at most `width` (the region's available
  // width never grows).
  void set_max_width(float width);
  void label(std::string_view text);
  // A label in `font` and `color` (the style's text colour when none).
  Response label_in(std::string_view text, const FontId& font, std::optional<Color32> color = {});
  // A label broken into lines at spaces (anywhere within a word longer than
  // a line) so that no line is wider than the available width.
  Response label_wrapped(std::string_view text, const FontId& font, std::optional<Color32> color = {});
  // A plain text button, recorded for accessibility as a button.
  Response button(std::string_view text);
  // Shows `text` in a tooltip while `response` is hovered.
  void hover_text(const Response& response, std::string_view text);
  // Lays the widgets of `add` out side by side.
  void horizontal(const std::function<void(Ui&)>& add);
  // Side by side from the right edge of the available width leftwards.
  void horizontal_right_to_left(const std::function<void(Ui&)>& add);
  // Whether the region lays its widgets out from the right.
  bool layout_right_to_left() const;
  // Side by side, continuing on a new line where the next widget does not
  // fit, with `spacing` between widgets and lines; each line's widgets are
  // centred vertically. Starts at the right when `from_right`.
  void horizontal_wrapped(Vec2 spacing, bool from_right, const std::function<void(Ui&)>& add);
  // The widgets of `add` inside a frame; `width` fixes the inner width.
  // Returns the frame's rectangle.
  Rect frame(const FrameStyle& style, std::optional<float> width, const std::function<void(Ui&)>& add);
  // A drop-down choice showing `shown` closed; `add` fills the open list.
  // Recorded as a combo box whose value is `shown`.
  Response combo(std::string_view id_text, std::string_view shown, const std::function<void(Ui&)>& add);
  // The same, named `label` for accessibility: the text a person sees
  // beside it, not its identifier.
  Response combo(std::string_view id_text, std::string_view label, std::string_view shown,
                 const std::function<void(Ui&)>& add);
  // Closes the pop-up (the open list of a combo) that the region is in.
  void close_popup();
  // A row of a list that can be selected: hover and selected fills over the
  // whole width.
  Response selectable(bool selected, std::string_view text);
  // A radio button with its label.
  Response radio(bool checked, std::string_view text);
  // A check box with its label showing `checked`; a click reports itself,
  // the caller changes what it shows.
  Response checkbox(bool checked, std::string_view text);
  // A thin horizontal line over the available width.
  void separator();
  // A one-line text field over the available width, editing `text`;
  // `hint` shows while it is empty and names it for accessibility. With
  // `take_focus` it takes the keyboard focus.
  Response text_field(std::string& text, std::string_view hint, bool take_focus = false);
  // A field `width` wide for a number from `min` to `max`, followed by
  // `suffix` (" DPI"), named `label` for accessibility. What is typed counts
  // as soon as it reads as a number, clamped to the range; the field shows
  // the value again when it loses focus. Recorded as a text input with its
  // numeric value and range that accepts SetValue (clamped). `changed` says
  // that the value changed.
  Response number_field(double& value, double min, double max, std::string_view suffix, std::string_view label,
                        float width = 80);
  // A text field whose characters show as dots: it cannot be copied from,
  // and its accessibility node carries no value.
  Response password_field(std::string& text, std::string_view hint, bool take_focus = false);
  // A one-line text field `width` wide in `font` whose identifier is `id`
  // (the same in every frame, so that others can refer to it). With
  // `take_focus` it takes the keyboard focus, a frame later, with its whole
  // text selected, or the caret after it unless `select_all`; what is typed
  // in that frame goes in there.
  Response text_field_with_id(Id id, std::string& text, std::string_view hint, float width, const FontId& font,
                              bool take_focus, bool select_all = true);
  // A text field of several lines, `size` points, whose identifier is `id`:
  // Enter starts a new line, Ctrl+Enter ends the editing. `hint` shows while
  // it is empty and names it for accessibility. With `take_focus` it takes
  // the keyboard focus.
  Response text_area(Id id, std::string& text, std::string_view hint, Vec2 size, bool take_focus);
  // The same in the monospace font, for scripts and code.
  Response code_area(Id id, std::string& text, std::string_view hint, Vec2 size, bool take_focus);
  // A number field as number_field, after a grip that drags the value:
  // every point the pointer moves sideways while the grip is held adds
  // `step` (left: subtracts), the value kept on whole steps from where the
  // drag began and within `min` to `max`. A disabled region drags nothing.
  Response drag_value(double& value, double min, double max, double step, std::string_view suffix,
                      std::string_view label, float width = 80);
  // The image stretched over exactly `size` points, recorded for
  // accessibility as an image with `alt_text`.
  Response image(const TextureHandle& texture, Vec2 size, std::string_view alt_text);

  // Regions and layers ---------------------------------------------------------
  // A child region over `rect` whose widget identifiers derive from `id` and
  // whose drawing is clipped to `rect` within this region's clip. It takes no
  // space from this region.
  void child(Id id, Rect rect, const std::function<void(Ui&)>& add);
  // What the region's drawing is clipped to.
  Rect clip_rect() const;
  // Whether the pointer is over this region's layer with no other layer (a
  // floating area, a pop-up) above it there.
  bool pointer_on_layer() const;

  // Menus ------------------------------------------------------------------
  // A menu that a secondary click on the widget of `owner` opens at the
  // pointer; it stays open across frames and closes on a click elsewhere, on
  // Escape or by close_menu. `add` fills it while it is open.
  void context_menu(const Response& owner, const std::function<void(Ui&)>& add);
  // A menu below the widget of `owner` that a click on it opens or closes;
  // otherwise as context_menu.
  void menu_below(const Response& owner, const std::function<void(Ui&)>& add);
  // The same menu with its point `pivot` (0..1 of its size) at `pos`, for
  // owners at the window's bottom or right edge.
  void menu_at(const Response& owner, Vec2 pos, Vec2 pivot, const std::function<void(Ui&)>& add);
  // An entry of a menu showing `text`, recorded for accessibility as a menu
  // item labelled `access_label`. (Menus are recorded as menu nodes holding
  // their entries.)
  Response menu_button(std::string_view text, std::string_view access_label);
  // An entry followed by the submenu arrow whose submenu (filled by `add`)
  // opens beside the menu when the entry is hovered or clicked.
  void submenu(std::string_view text, std::string_view access_label, const std::function<void(Ui&)>& add);
  // Closes the menu the region is in, with the menus it was opened from.
  void close_menu();
  // A vertical scroll area over the available width, as high as its content
  // but at most `max_height` (its height follows the content of the frame
  // before).
  void scroll_area(Id id, float max_height, const std::function<void(Ui&)>& add);
  // A scroll area over the whole available rectangle that scrolls both ways
  // over content of a given size. Its offset is kept under `id`, so every
  // identity keeps its own position; it is clamped to the content. `add`
  // draws the content from the region's cursor (the content's top-left
  // corner on screen). Returns the offset after the frame.
  Vec2 scroll_view(Id id, const ScrollViewOptions& options, const std::function<void(Ui&, ScrollViewFrame&)>& add);

 private:
  friend class Context;
  explicit Ui(Context& ctx) : ctx_(&ctx) {}
  // Moves the layout cursor to where the next widget of `size` goes.
  void next_item(Vec2 size);
  Response edit_field(std::string& text, std::string_view hint, bool take_focus, bool masked);
  Response edit_field_as(Id id, std::string& text, std::string_view hint, bool take_focus, bool masked,
                         std::optional<float> width, std::optional<FontId> font, bool select_all);
  Response area_in(Id id, std::string& text, std::string_view hint, Vec2 size, bool take_focus, TextStyle style);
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
  // The largest width or height of a texture, in pixels.
  virtual int max_texture_side() const = 0;
};

// Where a side panel sits: along one edge of what earlier panels left.
enum class PanelSide : std::uint8_t { Top, Bottom, Left, Right };

struct PanelOptions {
  PanelSide side = PanelSide::Top;
  // Its height (top and bottom panels) or width (left and right ones), in
  // points, frame included.
  float size = 0;
  // A panel the user resizes by dragging its inner edge: its size stays
  // between these bounds and is kept under the panel's identifier; `size`
  // is its first size.
  std::optional<std::pair<float, float>> resizable;
  // Fill and outline over the whole panel; the margin is around its widgets.
  FrameStyle frame;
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
  // Panels take the window from its edges inwards, in the order drawn: each
  // side panel takes a bar from what the frame's earlier panels left, and
  // the central panel takes the rest (the whole window when it is the only
  // one). Each returns its rectangle.
  Rect side_panel(Id id, const PanelOptions& options, const std::function<void(Ui&)>& add);
  Rect central_panel(const FrameStyle& frame, const std::function<void(Ui&)>& add);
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
  // The system clipboard's text through that reader; none without a reader
  // or when the clipboard holds no text.
  std::optional<std::string> clipboard_text() const;

  // Zoom and wheel -----------------------------------------------------------
  // How much larger than the display's own scale everything is drawn: a point
  // is zoom × native pixels per point. Takes effect at the next frame.
  float zoom_factor() const;
  void set_zoom_factor(float zoom);
  // How far one wheel line scrolls, in points (50 until set).
  float line_scroll_points() const;
  void set_line_scroll_points(float points);

  // The toolkit's own memory of its windows and widgets, as text, and that
  // text taken back (before the first frame).
  std::string toolkit_memory() const;
  void restore_toolkit_memory(std::string_view text);

  // Textures and images ----------------------------------------------------
  TextureHandle load_texture(std::string_view debug_name, const ColorImage& image);
  // A texture of premultiplied RGBA pixels (rendered pages), width × height
  // × 4 bytes of `rgba`; none when the sizes do not agree.
  TextureHandle load_texture_premultiplied(std::string_view debug_name, int width, int height,
                                           std::span<const std::uint8_t> rgba);
  // The largest width or height a texture may have, in pixels.
  int max_texture_side() const;
  // Registers bytes under an address such as "bytes://icons/printer.svg".
  // The first registration of an address holds.
  void include_bytes(std::string uri, SharedBytes bytes);
  bool has_bytes(std::string_view uri) const;
  // The image under `uri` decoded (PNG) or rasterised (SVG) at exactly
  // width × height pixels, cached per address and size.
  std::expected<TextureHandle, std::string> image_texture(std::string_view uri, int width, int height);
  std::size_t live_textures() const;
  // Textures of 256 KiB and more that no draw of the last frame used let go
  // of their pixels in the renderer, kept packed (lossless) until a frame
  // draws them again, which takes them back before it is drawn; handles,
  // sizes and the pixels drawn stay the same. The window does it when it
  // goes idle. Works for about `budget` (at least one texture) and says
  // whether some are left for a later call.
  bool park_undrawn_textures(std::chrono::nanoseconds budget);
  // The bytes of the texture's pixels the renderer holds now: 0 while
  // parked, or when the renderer does not tell.
  std::size_t held_texture_bytes(const TextureHandle& texture) const;

  // Fonts ------------------------------------------------------------------
  // Installs the fonts; their glyphs are built at the next frame for every
  // preloaded size (10.5 to 17 points) of every family, at the frame's
  // pixel density, and again whenever the density changes.
  void set_fonts(FontDefinitions fonts);
  const FontDefinitions& fonts() const;
  // How many times fonts were installed so far.
  std::uint64_t font_installs() const;
  // Width of `text` laid out in `font`, in points.
  float text_width(const FontId& font, std::string_view text);
  // Width and height of `text` laid out in `font` (one line per line break).
  Vec2 text_size(const FontId& font, std::string_view text);
  // How many characters of `text` no face of the font's family has (they
  // show the replacement glyph).
  std::size_t missing_glyphs(const FontId& font, std::string_view text);
  // `text` with line breaks put in where it must break to stay within
  // `width` (at spaces; anywhere within a longer word).
  std::string wrap_text(const FontId& font, std::string_view text, float width);
  // `text` cut where it would grow wider than `max_width` and ended with
  // "…" (the text itself when it fits).
  std::string elided(const FontId& font, std::string_view text, float max_width);

  // Style ------------------------------------------------------------------
  const Style& style() const;
  void set_style(Style style);

  // Memory -----------------------------------------------------------------
  // Values kept between frames under an identifier and their type.
  template <class T>
  std::optional<T> data_get(Id id) const {
    const std::any* v = data_find(std::type_index(typeid(T)), id);
    if (v == nullptr) return std::nullopt;
    return *std::any_cast<T>(v);
  }
  template <class T>
  void data_insert(Id id, T value) {
    data_put(std::type_index(typeid(T)), id, std::any(std::move(value)));
  }
  // The value of type T under `id`, to change in place (none: absent).
  template <class T>
  T* data_mut(Id id) {
    std::any* v = const_cast<std::any*>(data_find(std::type_index(typeid(T)), id));
    return v == nullptr ? nullptr : std::any_cast<T>(v);
  }
  template <class T>
  void data_remove(Id id) {
    data_put(std::type_index(typeid(T)), id, std::any());
  }
  // A value moving linearly towards `target` over `seconds` whenever the
  // target changes (the first call gives the target); asks for repaints
  // while it moves.
  float animate_value(Id id, float target, float seconds);

  // Overlays -----------------------------------------------------------------
  // An area above every window and pop-up that cannot be moved: the point
  // `pivot` of it (0..1 of its size) sits at `pos`. Its size is that of its
  // content (known from the frame before; a new area is measured in its
  // first frame and drawn from the next). Returns its rectangle.
  Rect top_layer_area(Id id, Vec2 pos, Vec2 pivot, const std::function<void(Ui&)>& add);
  // The window's content rectangle (the screen less nothing: no menus here).
  Rect content_rect() const;
  // A modal area `id`: a backdrop over the content rectangle, black at alpha
  // 100, that takes every click and drag for itself, and above it the
  // content of `add`, centred in the window inside the style's window frame.
  // A modal shown later in a frame lies above those shown earlier. True when
  // it asks to close: its backdrop was clicked (only the top-most backdrop
  // can be), or it is `top_most`, no pop-up is open and Escape was pressed
  // without modifier keys; that press is then consumed, so one press closes
  // one modal.
  bool modal(Id id, bool top_most, const std::function<void(Ui&)>& add);
  // A floating area `id` in the ordinary order of windows, at exactly `rect`
  // (moved inside `bounds` when it sticks out), not movable by the toolkit;
  // a click on it brings it to the front. Its region's widgets derive their
  // identifiers from `id`.
  void floating_area(Id id, Rect rect, Rect bounds, const std::function<void(Ui&)>& add);
  // The floating areas from back to front, as they stood when asked.
  std::vector<Id> layer_order() const;
  // Brings the floating area `id` to the front (nothing when it is unknown).
  void raise_layer(Id id);
  // A layer `id` above every window and pop-up, over the whole screen, that
  // senses nothing; `add` paints on it.
  void foreground_layer(Id id, const std::function<void(Ui&)>& add);

  // Drags ----------------------------------------------------------------------
  // The widget the pointer is dragging (or pressing), if any.
  std::optional<Id> dragged() const;
  // Ends the toolkit's drag: the widget no longer reports being dragged.
  void stop_drag();

  // Keyboard focus -----------------------------------------------------------
  // A text field is being edited: typing goes to it.
  bool text_field_focused() const;
  // Some widget has the keyboard focus (a text field being edited, or a
  // widget reached with Tab or clicked).
  bool wants_keyboard_input() const;
  std::optional<Id> focused() const;
  bool has_focus(Id id) const;
  // The selection of the text field `id` while it is being edited: its two
  // ends counted in characters (the anchor first, then the cursor).
  std::optional<std::pair<std::size_t, std::size_t>> text_selection(Id id) const;
  void request_focus(Id id);
  void surrender_focus(Id id);
  // Ends the editing of any text field and wipes the toolkit's own copy of
  // its text (after a password was typed).
  void forget_text_editing();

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
  const std::any* data_find(std::type_index type, Id id) const;
  void data_put(std::type_index type, Id id, std::any value);
  std::unique_ptr<Impl> impl_;
};

}  // namespace tavrel::ui
