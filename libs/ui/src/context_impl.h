// The inside of Context, shared by the window back end and the harness.
// Only .cpp files of this library include it (it brings in Dear ImGui).
#pragma once

#include <bitset>
#include <chrono>
#include <map>
#include <mutex>
#include <set>
#include <tuple>
#include <typeindex>
#include <unordered_map>

#include <imgui.h>

#include "raster.h"
#include "text_shaping.h"
#include "ui/context.h"

namespace tavrel::ui {

// Textures outlive nothing: a handle dropped after its context is gone frees
// nothing, since the renderer went with the context.
struct TextureRegistry {
  TextureBackend* backend = nullptr;
  std::vector<std::uint64_t> to_free;
  std::size_t live = 0;
  // Each live texture by its handle: while parked, its pixels packed here
  // and none in the renderer.
  struct Parking {
    std::vector<std::uint8_t> packed;
    std::size_t bytes = 0;
    bool parked = false;
    // Packing did not pay (pixels that hardly compress): kept as it is.
    bool stays = false;
  };
  std::unordered_map<std::uint64_t, Parking> parking;
  std::size_t parked = 0;
};

// A back end that takes a texture of white with one byte of coverage a
// pixel as it is (the font atlas), sparing the RGBA copy four times its size.
class CoverageTextures {
 public:
  // Also takes opaque grey pictures, one byte of grey a pixel.
  virtual std::uint64_t create_one_channel(int width, int height, OneChannelImage::Kind kind,
                                           std::span<const std::uint8_t> bytes) = 0;

 protected:
  ~CoverageTextures() = default;
};

// A back end that can let go of a texture's pixels while no frame draws it
// and take them back under the same handle, sampled as before.
class ParkingTextures {
 public:
  // The bytes the renderer holds of the texture's pixels (width × height ×
  // the bytes it keeps a pixel in); 0 while let go.
  virtual std::size_t held_bytes(std::uint64_t handle) const = 0;
  // Those bytes as it holds them.
  virtual std::vector<std::uint8_t> read_pixels(std::uint64_t handle) = 0;
  virtual void let_go_of_pixels(std::uint64_t handle) = 0;
  // Bytes that read_pixels gave, back in the texture.
  virtual void take_back_pixels(std::uint64_t handle, std::span<const std::uint8_t> pixels) = 0;

 protected:
  ~ParkingTextures() = default;
};

struct TextureHandle::Slot {
  std::shared_ptr<TextureRegistry> registry;
  std::uint64_t native = 0;
  Vec2 size;
  ~Slot() {
    if (registry->backend != nullptr) registry->to_free.push_back(native);
    if (const auto it = registry->parking.find(native); it != registry->parking.end()) {
      if (it->second.parked) --registry->parked;
      registry->parking.erase(it);
    }
    --registry->live;
  }
};

class RepaintState : public RepaintSignal {
 public:
  using Clock = std::chrono::steady_clock;
  void request_repaint() override { request_repaint_after(0); }
  void request_repaint_after(double seconds) override;
  void set_waker(std::function<void()> waker);
  std::optional<double> delay() const;
  // Forgets a deadline that has come.
  void served();

 private:
  mutable std::mutex mutex_;
  std::optional<Clock::time_point> deadline_;
  std::function<void()> waker_;
};

struct Context::Impl {
  explicit Impl(Context& owner, TextureBackend& backend);
  ~Impl();

  Context& owner;
  ImGuiContext* imgui = nullptr;
  std::shared_ptr<TextureRegistry> textures = std::make_shared<TextureRegistry>();

  // Frame.
  std::uint64_t frame_nr = 0;
  bool in_frame = false;
  InputState input;
  std::vector<Event> deferred;
  bool had_time = false;
  double last_press_time[kPointerButtonCount] = {-1e9, -1e9, -1e9, -1e9, -1e9};
  Vec2 last_press_pos[kPointerButtonCount];
  int last_press_count[kPointerButtonCount] = {};
  int press_count[kPointerButtonCount] = {1, 1, 1, 1, 1};
  // Keys that went down and up within one frame: the toolkit sees them down
  // for that frame and up in the next.
  std::vector<int> release_next_frame;
  bool had_events = false;

  // Zoom over the display's own scale, and the wheel's line distance.
  float zoom = 1;
  // What the frame's panels have left of the window so far.
  Rect panel_space;

  // Output being built.
  std::vector<ViewportCommand> commands;
  std::optional<std::string> copied_text;
  std::optional<CursorIcon> cursor;
  std::shared_ptr<RepaintState> repaint = std::make_shared<RepaintState>();
  std::function<std::string()> clipboard_reader;
  std::string clipboard_buffer;

  // Focus.
  std::optional<Id> focused;
  std::optional<Id> focused_last_frame;
  std::vector<Id> focusable;
  std::vector<Id> focusable_last_frame;
  std::set<std::uint64_t> used_ids;
  // The selection (in characters) of each text field being edited.
  std::map<std::uint64_t, std::pair<std::size_t, std::size_t>> text_selections;
  // One-line fields the program gave the keyboard: whether to select their
  // whole text, and the toolkit's frame of the request.
  std::map<std::uint64_t, std::pair<bool, int>> focus_asks;
  // The field of the next edit_field_as call that takes them (0 for none),
  // and whether the keyboard given to it selects its whole text: the caller's
  // wish, not only whether it asked for the keyboard itself (a focus asked
  // from outside, as by the control channel, selects it all too).
  std::uint64_t keeps_early_typing = 0;
  bool early_typing_selects_all = true;
  // The text typed into each number field that has the focus.
  std::map<std::uint64_t, std::string> number_texts;

  // Accessibility.
  bool access_active = false;
  std::uint64_t root_id = 0;
  std::vector<AccessNode> nodes;
  std::unordered_map<std::uint64_t, std::size_t> node_index;
  // The draw list each node of `nodes` (at the same place) was recorded
  // into (the toolkit window current then), for the harness's check that
  // what is listed is drawn; none for the window's root.
  std::vector<const void*> node_lists;
  // The nodes that new nodes are recorded under (an open menu's), innermost
  // last; the window when empty.
  std::vector<std::size_t> access_parents;

  // Images.
  std::map<std::string, SharedBytes, std::less<>> bytes;
  std::map<std::tuple<std::string, int, int>, std::expected<TextureHandle, std::string>> images;
  Rasteriser rasteriser;

  // Fonts: the definitions, the sizes in pixels wanted per family, and the
  // toolkit fonts built for them.
  FontDefinitions font_defs;
  std::map<std::string, std::set<int>> font_sizes;
  std::map<std::pair<std::string, int>, ImFont*> fonts;
  bool fonts_dirty = true;
  // Installed fonts have every preloaded size ready; the framework's own
  // start-up fonts are built size by size as they are used.
  bool preload_fonts = false;
  std::uint64_t font_installs = 0;
  float fonts_ppp = 0;
  TextureHandle font_texture;
  TextShaper shaper;
  // The characters the atlas holds glyphs for: a common set to begin with,
  // then each one a text hands the toolkit, from the frame after it first
  // does (every size of every family for every character of the ranges was
  // a 4096 x 2048 atlas and tens of MB of build). `glyphs_seen` are those
  // texts asked for; the replacement glyph is built once one of them has no
  // glyph, as that is what it shows.
  std::bitset<0x10000> glyphs_wanted = common_glyphs();
  std::bitset<0x10000> glyphs_seen;
  std::vector<ImWchar> glyph_ranges;
  static std::bitset<0x10000> common_glyphs();

  // Layout: widgets side by side inside Ui::horizontal (left to right),
  // Ui::horizontal_right_to_left (from `right` leftwards) or
  // Ui::horizontal_wrapped (from `left`, breaking at `right`), the row's
  // widgets sharing the line at `top` whose height grows to `height`.
  struct Row {
    enum class Kind : std::uint8_t { None, LeftToRight, RightToLeft, Wrapped };
    Kind kind = Kind::None;
    bool first = true;
    float left = 0;
    float right = 0;
    float top = 0;
    float height = 0;
    float cursor = 0;
    Vec2 spacing;
    // Wrapped rows: each line's widgets, centred once the line is known.
    bool from_right = false;
    std::vector<float> line_heights;
  } row;

  // Style, and whether the toolkit's copy of it is out of date.
  Style style;
  bool style_dirty = true;
  float text_gamma = 1;

  // Memory kept between frames.
  std::map<std::pair<std::type_index, std::uint64_t>, std::any> data;
  struct Animation {
    float from = 0;
    float to = 0;
    double since = 0;
  };
  std::unordered_map<std::uint64_t, Animation> animations;
  // The widget whose hover text waits for the tooltip delay.
  std::uint64_t tip_id = 0;
  double tip_since = 0;
  std::uint64_t tip_frame = 0;
  // Sizes of overlay areas in their last frame.
  std::unordered_map<std::uint64_t, Vec2> area_sizes;

  // Plug-ins, shapes.
  std::vector<std::shared_ptr<Plugin>> plugins;
  bool record_shapes = false;
  std::vector<PaintedShape> shapes;

  void make_current() const { ImGui::SetCurrentContext(imgui); }
  std::vector<Event> take_trickled(std::vector<Event> events);
  // Brings the window system's input, in the display's own points, to the
  // zoomed points the frame works in.
  void apply_zoom(RawInput& raw);
  void update_input(const RawInput& raw, std::vector<Event> events);
  void feed_toolkit();
  void rebuild_fonts();
  // Asks for glyphs of the characters of `text`, which the toolkit draws or
  // measures: a character not in the atlas yet is built for the next frame.
  void want_glyphs(std::string_view text);
  // Asks for the replacement glyph when a built font lacks `c`.
  void check_glyph(char32_t c);
  // The font atlas, one byte of coverage a pixel.
  TextureHandle load_coverage_texture(std::string_view debug_name, int width, int height,
                                      std::span<const std::uint8_t> coverage);
  // A texture of one channel: `bytes`, or the image's own when empty.
  TextureHandle load_one_channel_texture(int width, int height, const OneChannelImage& image, CoverageTextures& backend,
                                         std::span<const std::uint8_t> bytes = {});
  // The handle of a texture the renderer just made.
  TextureHandle adopt_texture(std::uint64_t native, int width, int height);
  // Parked textures that `draw` uses get their pixels back before it is drawn.
  void unpark_drawn(const ImDrawData* draw);
  ImFont* font_for(const FontId& font, float* draw_size);
  // The family of `font` that exists (else "proportional").
  const std::string& family_of(const FontId& font) const;
  // Lays `text` out in `font` with its top-left corner at `pos` and draws it
  // into `draw` in `color`; with no list it only measures. Returns the size
  // in points. Only the first kMaxLaidOutBytes are laid out, so that no text
  // of any size can stall a frame. With `fine_clip` the glyphs are cut to
  // that rectangle as they are drawn, in the list's current draw command.
  static constexpr std::size_t kMaxLaidOutBytes = 64 * 1024;
  Vec2 lay_out_text(ImDrawList* draw, Vec2 pos, const FontId& font, std::string_view text, ImU32 color,
                    const Rect* fine_clip = nullptr);
  // `text` with line feeds put in where it must break to stay within `width`;
  // text beyond kMaxWrappedBytes is cut and ends in "…".
  static constexpr std::size_t kMaxWrappedBytes = 16 * 1024;
  std::string wrapped(const FontId& font, std::string_view text, float width);
  // A text item in `font` and `color` (the style's text colour when none).
  Rect text_item(Ui& ui, std::string_view text, const FontId& font, std::optional<Color32> color);
  // Runs the toolkit pop-up `popup` (with these extra window flags) as a
  // menu window of the style's look while it is open; returns whether it is.
  // With `menu` the pop-up is recorded for accessibility as a menu holding
  // the nodes recorded while `add` runs.
  bool popup_window(unsigned popup, int extra_flags, const std::function<void()>& add, bool menu = false);
  // Copies the style into the toolkit's.
  void apply_style();
  void move_focus(bool backwards);
  // A window over exactly `rect` with the frame's fill and outline, the
  // widgets of `add` inside its margin.
  void panel_window(const char* name, Rect rect, const FrameStyle& frame, const std::function<void(Ui&)>& add);
  AccessTree build_tree() const;
};

// Limits every draw command's clip rectangle to the display, as a renderer
// can scissor it (one without bounds, or not a number, clips everything).
void bounded_clips(ImDrawData* data);

}  // namespace tavrel::ui
