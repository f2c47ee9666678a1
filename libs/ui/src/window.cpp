// The window back end: GLFW for the window and its events, OpenGL (through
// the toolkit's OpenGL 3 renderer) for drawing. The toolkit's own GLFW back
// end is not used: it writes device state straight into the toolkit, past
// the event list that injected input and the harness rely on.
#include <GLFW/glfw3.h>
#include <backends/imgui_impl_opengl3.h>
#include <imgui.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <thread>
#include <unordered_map>
#include <vector>

#include "context_impl.h"
#include "platform/files.h"
#include "platform/memory.h"
#include "platform/text.h"
#include "ui/app.h"
#include "ui/modifier_keys.h"

namespace tavrel::ui {
namespace {

// The renderer compiles its shaders once, at the start: the driver may then
// let go of its compiler's state (a software driver keeps every built-in
// function of the shading language, several MB). A driver without the call
// keeps it.
void release_shader_compiler() {
  using Release = void (*)();
  if (const auto release = reinterpret_cast<Release>(glfwGetProcAddress("glReleaseShaderCompiler"))) release();
}

// A user who quit never finds the program lingering: whatever still runs
// after the window closed (the last settings save, a render worker caught in
// a hostile page, a thread that does not stop) has this long.
void end_process_soon() {
  constexpr auto kGrace = std::chrono::seconds(4);
  std::thread([kGrace] {
    std::this_thread::sleep_for(kGrace);
    std::fputs("still running 4 s after the window closed; ending now\n", stderr);
    std::_Exit(0);
  }).detach();
}

std::string g_glfw_error;

void on_glfw_error(int, const char* text) { g_glfw_error = text != nullptr ? text : "unknown"; }

std::string last_glfw_error() { return g_glfw_error.empty() ? std::string("no reason given") : g_glfw_error; }

// A new texture, bound, sampled linearly and clamped at its edges.
GLuint new_texture() {
  GLuint tex = 0;
  glGenTextures(1, &tex);
  glBindTexture(GL_TEXTURE_2D, tex);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  return tex;
}

// A picture of one channel (white with coverage, or opaque grey) is kept in
// one byte a pixel: a quarter of the driver's memory, the same look. A page
// of text is such a picture, and the driver holds every cached page.
void upload_one_channel(int width, int height, OneChannelImage::Kind kind, const std::uint8_t* bytes) {
  glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, width, height, 0, GL_RED, GL_UNSIGNED_BYTE, bytes);
  const bool coverage = kind == OneChannelImage::Kind::Coverage;
  const GLint swizzle[] = {coverage ? GL_ONE : GL_RED, coverage ? GL_ONE : GL_RED, coverage ? GL_ONE : GL_RED,
                           coverage ? GL_RED : GL_ONE};
  glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, swizzle);
}

struct GlTextures : TextureBackend, CoverageTextures, ParkingTextures {
  std::uint64_t create(const ColorImage& image, std::string_view) override {
    const GLuint tex = new_texture();
    const std::optional<OneChannelImage> one = one_channel(image);
    if (one) {
      upload_one_channel(image.width, image.height, one->kind, one->bytes.data());
    } else {
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, image.width, image.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                   image.rgba.empty() ? nullptr : image.rgba.data());
    }
    stored[tex] = {image.width, image.height, one.has_value()};
    // Texture names start at 1, so 0 stays "no texture".
    return tex;
  }
  std::uint64_t create_one_channel(int width, int height, OneChannelImage::Kind kind,
                                   std::span<const std::uint8_t> bytes) override {
    const GLuint tex = new_texture();
    upload_one_channel(width, height, kind, bytes.data());
    stored[tex] = {width, height, true};
    return tex;
  }
  void destroy(std::uint64_t handle) override {
    const GLuint tex = static_cast<GLuint>(handle);
    glDeleteTextures(1, &tex);
    stored.erase(tex);
  }

  std::size_t held_bytes(std::uint64_t handle) const override {
    const auto it = stored.find(static_cast<GLuint>(handle));
    return it == stored.end() || !it->second.held ? 0 : it->second.bytes();
  }
  std::vector<std::uint8_t> read_pixels(std::uint64_t handle) override {
    const auto it = stored.find(static_cast<GLuint>(handle));
    if (it == stored.end() || !it->second.held) return {};
    std::vector<std::uint8_t> pixels(it->second.bytes());
    // Errors left by earlier calls are not this read's.
    for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i) {
    }
    glBindTexture(GL_TEXTURE_2D, it->first);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, it->second.format(), GL_UNSIGNED_BYTE, pixels.data());
    // A read that failed gives nothing, and the texture keeps its pixels.
    if (glGetError() != GL_NO_ERROR) return {};
    return pixels;
  }
  // The texture keeps its name, filtering and swizzle; an image of one
  // pixel in place of its own is what makes the driver free the storage
  // (an empty one does not).
  void let_go_of_pixels(std::uint64_t handle) override {
    const auto it = stored.find(static_cast<GLuint>(handle));
    if (it == stored.end() || !it->second.held) return;
    const std::uint8_t pixel[4] = {};
    glBindTexture(GL_TEXTURE_2D, it->first);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, it->second.internal_format(), 1, 1, 0, it->second.format(), GL_UNSIGNED_BYTE, pixel);
    it->second.held = false;
  }
  void take_back_pixels(std::uint64_t handle, std::span<const std::uint8_t> pixels) override {
    const auto it = stored.find(static_cast<GLuint>(handle));
    if (it == stored.end() || it->second.held || pixels.size() != it->second.bytes()) return;
    glBindTexture(GL_TEXTURE_2D, it->first);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, it->second.internal_format(), it->second.width, it->second.height, 0,
                 it->second.format(), GL_UNSIGNED_BYTE, pixels.data());
    it->second.held = true;
  }
  // Asked of the driver once, on the thread that draws.
  int max_texture_side() const override {
    if (max_side == 0) {
      GLint side = 0;
      glGetIntegerv(GL_MAX_TEXTURE_SIZE, &side);
      // OpenGL 3 promises at least 1024.
      max_side = side >= 1024 ? side : 1024;
    }
    return max_side;
  }
  mutable int max_side = 0;

  // How each texture keeps its pixels.
  struct Stored {
    int width = 0;
    int height = 0;
    bool one_channel = false;
    bool held = true;
    std::size_t bytes() const {
      return static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * (one_channel ? 1 : 4);
    }
    GLenum format() const { return one_channel ? GL_RED : GL_RGBA; }
    GLint internal_format() const { return one_channel ? GL_R8 : GL_RGBA; }
  };
  std::unordered_map<GLuint, Stored> stored;
};

Modifiers modifiers_of(int mods) {
  Modifiers m;
  m.alt = (mods & GLFW_MOD_ALT) != 0;
  m.ctrl = (mods & GLFW_MOD_CONTROL) != 0;
  m.shift = (mods & GLFW_MOD_SHIFT) != 0;
  m.command = m.ctrl;
  return m;
}

std::optional<Key> key_of(int key, int scancode) {
  // Printable keys by the character of the current layout.
  if (const char* name = glfwGetKeyName(key, scancode); name != nullptr && name[0] != 0) {
    std::string n(name);
    if (n.size() == 1 && n[0] >= 'a' && n[0] <= 'z') n[0] = static_cast<char>(n[0] - 'a' + 'A');
    if (auto k = key_from_name(n)) return k;
  }
  if (key >= GLFW_KEY_A && key <= GLFW_KEY_Z) {
    return static_cast<Key>(static_cast<int>(Key::A) + key - GLFW_KEY_A);
  }
  if (key >= GLFW_KEY_0 && key <= GLFW_KEY_9) {
    return static_cast<Key>(static_cast<int>(Key::Num0) + key - GLFW_KEY_0);
  }
  if (key >= GLFW_KEY_KP_0 && key <= GLFW_KEY_KP_9) {
    return static_cast<Key>(static_cast<int>(Key::Num0) + key - GLFW_KEY_KP_0);
  }
  if (key >= GLFW_KEY_F1 && key <= GLFW_KEY_F25) {
    return static_cast<Key>(static_cast<int>(Key::F1) + key - GLFW_KEY_F1);
  }
  switch (key) {
    case GLFW_KEY_DOWN: return Key::ArrowDown;
    case GLFW_KEY_LEFT: return Key::ArrowLeft;
    case GLFW_KEY_RIGHT: return Key::ArrowRight;
    case GLFW_KEY_UP: return Key::ArrowUp;
    case GLFW_KEY_ESCAPE: return Key::Escape;
    case GLFW_KEY_TAB: return Key::Tab;
    case GLFW_KEY_BACKSPACE: return Key::Backspace;
    case GLFW_KEY_ENTER:
    case GLFW_KEY_KP_ENTER: return Key::Enter;
    case GLFW_KEY_SPACE: return Key::Space;
    case GLFW_KEY_INSERT: return Key::Insert;
    case GLFW_KEY_DELETE: return Key::Delete;
    case GLFW_KEY_HOME: return Key::Home;
    case GLFW_KEY_END: return Key::End;
    case GLFW_KEY_PAGE_UP: return Key::PageUp;
    case GLFW_KEY_PAGE_DOWN: return Key::PageDown;
    case GLFW_KEY_KP_ADD: return Key::Plus;
    case GLFW_KEY_KP_SUBTRACT: return Key::Minus;
    case GLFW_KEY_KP_DECIMAL: return Key::Period;
    case GLFW_KEY_KP_DIVIDE: return Key::Slash;
    case GLFW_KEY_KP_EQUAL: return Key::Equals;
    default: return std::nullopt;
  }
}

// What the callbacks collected since the last frame.
struct Pending {
  std::vector<Event> events;
  std::vector<DroppedFile> dropped;
  bool close_requested = false;
  bool focused = true;
  Modifiers modifiers;
  Vec2 pointer;
  float to_points = 1;
};

Pending& pending_of(GLFWwindow* w) { return *static_cast<Pending*>(glfwGetWindowUserPointer(w)); }

void on_cursor(GLFWwindow* w, double x, double y) {
  Pending& p = pending_of(w);
  p.pointer = {static_cast<float>(x) * p.to_points, static_cast<float>(y) * p.to_points};
  p.events.push_back(event::PointerMoved{p.pointer});
}

void on_enter(GLFWwindow* w, int entered) {
  if (!entered) pending_of(w).events.push_back(event::PointerGone{});
}

void on_button(GLFWwindow* w, int button, int action, int mods) {
  Pending& p = pending_of(w);
  PointerButton b = PointerButton::Primary;
  switch (button) {
    case GLFW_MOUSE_BUTTON_LEFT: b = PointerButton::Primary; break;
    case GLFW_MOUSE_BUTTON_RIGHT: b = PointerButton::Secondary; break;
    case GLFW_MOUSE_BUTTON_MIDDLE: b = PointerButton::Middle; break;
    case GLFW_MOUSE_BUTTON_4: b = PointerButton::Extra1; break;
    case GLFW_MOUSE_BUTTON_5: b = PointerButton::Extra2; break;
    default: return;
  }
  p.modifiers = modifiers_of(mods);
  p.events.push_back(event::PointerButton{p.pointer, b, action == GLFW_PRESS, p.modifiers});
}

void on_scroll(GLFWwindow* w, double x, double y) {
  Pending& p = pending_of(w);
  p.events.push_back(event::Wheel{WheelUnit::Line, {static_cast<float>(x), static_cast<float>(y)}, p.modifiers});
}

// A modifier key and the key of the same modifier on the other side.
struct ModifierSides {
  ModifierKey key;
  int other;
};
std::optional<ModifierSides> modifier_key(int key) {
  switch (key) {
    case GLFW_KEY_LEFT_CONTROL: return ModifierSides{ModifierKey::Ctrl, GLFW_KEY_RIGHT_CONTROL};
    case GLFW_KEY_RIGHT_CONTROL: return ModifierSides{ModifierKey::Ctrl, GLFW_KEY_LEFT_CONTROL};
    case GLFW_KEY_LEFT_SHIFT: return ModifierSides{ModifierKey::Shift, GLFW_KEY_RIGHT_SHIFT};
    case GLFW_KEY_RIGHT_SHIFT: return ModifierSides{ModifierKey::Shift, GLFW_KEY_LEFT_SHIFT};
    case GLFW_KEY_LEFT_ALT: return ModifierSides{ModifierKey::Alt, GLFW_KEY_RIGHT_ALT};
    case GLFW_KEY_RIGHT_ALT: return ModifierSides{ModifierKey::Alt, GLFW_KEY_LEFT_ALT};
    case GLFW_KEY_LEFT_SUPER: return ModifierSides{ModifierKey::Super, GLFW_KEY_RIGHT_SUPER};
    case GLFW_KEY_RIGHT_SUPER: return ModifierSides{ModifierKey::Super, GLFW_KEY_LEFT_SUPER};
    default: return std::nullopt;
  }
}

void on_key(GLFWwindow* w, int key, int scancode, int action, int mods) {
  Pending& p = pending_of(w);
  p.modifiers = modifiers_of(mods);
  // The wheel, which comes without a state of its own, reads what the
  // modifier keys did last.
  if (const auto modifier = modifier_key(key)) {
    p.modifiers = modifiers_after(p.modifiers, modifier->key, action != GLFW_RELEASE,
                                  glfwGetKey(w, modifier->other) == GLFW_PRESS);
    return;
  }
  const auto k = key_of(key, scancode);
  if (!k) return;
  const bool pressed = action != GLFW_RELEASE;
  p.events.push_back(event::Key{*k, pressed, action == GLFW_REPEAT, p.modifiers});
  if (!pressed) return;
  if (auto clipboard = clipboard_event(*k, p.modifiers)) p.events.push_back(std::move(*clipboard));
  if (*k == Key::V && p.modifiers.ctrl && !p.modifiers.alt) {
    const char* text = glfwGetClipboardString(w);
    p.events.push_back(event::Paste{text != nullptr ? text : ""});
  }
}

void on_char(GLFWwindow* w, unsigned int codepoint) {
  std::string text;
  platform::append_utf8(text, static_cast<char32_t>(codepoint));
  pending_of(w).events.push_back(event::Text{std::move(text)});
}

void on_focus(GLFWwindow* w, int focused) {
  Pending& p = pending_of(w);
  p.focused = focused != 0;
  p.events.push_back(event::WindowFocused{p.focused});
}

void on_drop(GLFWwindow* w, int count, const char** paths) {
  for (int i = 0; i < count; ++i) pending_of(w).dropped.push_back({paths[i], nullptr});
}

void on_close(GLFWwindow* w) {
  // The application decides: the next frame sees the request and may cancel.
  pending_of(w).close_requested = true;
  glfwSetWindowShouldClose(w, GLFW_FALSE);
}

class Cursors {
 public:
  ~Cursors() {
    for (GLFWcursor* c : cursors_) {
      if (c != nullptr) glfwDestroyCursor(c);
    }
  }
  void set(GLFWwindow* w, CursorIcon icon) {
    if (icon == current_) return;
    const bool was_hidden = current_ == CursorIcon::None;
    current_ = icon;
    if (icon == CursorIcon::None) {
      glfwSetInputMode(w, GLFW_CURSOR, GLFW_CURSOR_HIDDEN);
      return;
    }
    if (was_hidden) glfwSetInputMode(w, GLFW_CURSOR, GLFW_CURSOR_NORMAL);
    const int i = static_cast<int>(icon);
    if (icon != CursorIcon::Default && cursors_[i] == nullptr) {
      int shape = GLFW_ARROW_CURSOR;
      switch (icon) {
        case CursorIcon::PointingHand: shape = GLFW_HAND_CURSOR; break;
        case CursorIcon::Text: shape = GLFW_IBEAM_CURSOR; break;
        case CursorIcon::ResizeHorizontal: shape = GLFW_HRESIZE_CURSOR; break;
        case CursorIcon::ResizeVertical: shape = GLFW_VRESIZE_CURSOR; break;
        // GLFW 3.3 has no diagonal resize cursor.
        case CursorIcon::ResizeNwSe:
        case CursorIcon::ResizeNeSw:
        case CursorIcon::Move:
        case CursorIcon::Grab:
        case CursorIcon::Grabbing:
        case CursorIcon::Crosshair: shape = GLFW_CROSSHAIR_CURSOR; break;
        default: break;
      }
      cursors_[i] = glfwCreateStandardCursor(shape);
    }
    glfwSetCursor(w, icon == CursorIcon::Default ? nullptr : cursors_[i]);
  }

 private:
  CursorIcon current_ = CursorIcon::Default;
  GLFWcursor* cursors_[16] = {};
};

// The frame just drawn, read back from the back buffer, top row first.
std::shared_ptr<const ColorImage> read_back(int width, int height) {
  auto img = std::make_shared<ColorImage>();
  img->width = width;
  img->height = height;
  std::vector<std::uint8_t> raw(static_cast<std::size_t>(width) * height * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadBuffer(GL_BACK);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
  img->rgba.resize(raw.size());
  const std::size_t row = static_cast<std::size_t>(width) * 4;
  for (int y = 0; y < height; ++y) {
    std::copy_n(&raw[static_cast<std::size_t>(height - 1 - y) * row], row, &img->rgba[y * row]);
  }
  // The window is opaque whatever the framebuffer's alpha holds.
  for (std::size_t i = 3; i < img->rgba.size(); i += 4) img->rgba[i] = 255;
  return img;
}

struct GlfwSession {
  bool ok = false;
  GlfwSession() {
    glfwSetErrorCallback(on_glfw_error);
    ok = glfwInit() == GLFW_TRUE;
  }
  ~GlfwSession() {
    if (ok) glfwTerminate();
  }
};

}  // namespace

std::expected<void, Error> run(std::string_view app_name, WindowOptions options, AppCreator creator) {
  GlfwSession session;
  if (!session.ok) return std::unexpected(Error(Error::Kind::WindowSystem, last_glfw_error()));

  glfwDefaultWindowHints();
  glfwWindowHint(GLFW_SCALE_TO_MONITOR, GLFW_TRUE);
  glfwWindowHint(GLFW_VISIBLE, GLFW_TRUE);
  // The toolkit draws with neither depth nor stencil tests: without these
  // buffers the driver keeps no second window-sized surface beside the
  // colour one (5 MB at 1280 x 1024).
  glfwWindowHint(GLFW_DEPTH_BITS, 0);
  glfwWindowHint(GLFW_STENCIL_BITS, 0);
  const std::string app_id = options.app_id.empty() ? std::string(app_name) : options.app_id;
  glfwWindowHintString(GLFW_X11_CLASS_NAME, app_id.c_str());
  glfwWindowHintString(GLFW_X11_INSTANCE_NAME, app_id.c_str());
  const std::string title = options.title.empty() ? std::string(app_name) : options.title;
  const int width = std::clamp(static_cast<int>(std::lround(options.inner_size.x)), 1, 16384);
  const int height = std::clamp(static_cast<int>(std::lround(options.inner_size.y)), 1, 16384);
  GLFWwindow* window = glfwCreateWindow(width, height, title.c_str(), nullptr, nullptr);
  if (window == nullptr) return std::unexpected(Error(Error::Kind::Graphics, last_glfw_error()));
  struct WindowGuard {
    GLFWwindow* w;
    ~WindowGuard() { glfwDestroyWindow(w); }
  } window_guard{window};

  Pending pending;
  glfwSetWindowUserPointer(window, &pending);
  glfwSetCursorPosCallback(window, on_cursor);
  glfwSetCursorEnterCallback(window, on_enter);
  glfwSetMouseButtonCallback(window, on_button);
  glfwSetScrollCallback(window, on_scroll);
  glfwSetKeyCallback(window, on_key);
  glfwSetCharCallback(window, on_char);
  glfwSetWindowFocusCallback(window, on_focus);
  glfwSetWindowCloseCallback(window, on_close);
  if (options.drag_and_drop) glfwSetDropCallback(window, on_drop);
  if (options.min_inner_size) {
    glfwSetWindowSizeLimits(window, static_cast<int>(options.min_inner_size->x),
                            static_cast<int>(options.min_inner_size->y), GLFW_DONT_CARE, GLFW_DONT_CARE);
  }
  if (options.icon && options.icon->width > 0 && options.icon->height > 0) {
    GLFWimage icon{options.icon->width, options.icon->height, const_cast<unsigned char*>(options.icon->rgba.data())};
    glfwSetWindowIcon(window, 1, &icon);
  }
  glfwMakeContextCurrent(window);
  glfwSwapInterval(options.vsync ? 1 : 0);

  GlTextures textures;
  auto ctx = std::make_unique<Context>(textures);
  ctx->set_waker([] { glfwPostEmptyEvent(); });
  ctx->set_clipboard_reader([window] {
    const char* text = glfwGetClipboardString(window);
    return std::string(text != nullptr ? text : "");
  });
  ctx->impl().make_current();
  if (!ImGui_ImplOpenGL3_Init("#version 130")) {
    return std::unexpected(Error(Error::Kind::Graphics, "the OpenGL 3 renderer did not start"));
  }
  // The renderer's own font texture gives way to the context's.
  ImGui_ImplOpenGL3_CreateDeviceObjects();
  ImGui_ImplOpenGL3_DestroyFontsTexture();
  release_shader_compiler();
  struct RendererGuard {
    ~RendererGuard() { ImGui_ImplOpenGL3_Shutdown(); }
  };
  auto renderer_guard = std::make_unique<RendererGuard>();

  std::unique_ptr<Storage> storage;
  std::filesystem::path settings_path = options.settings_path ? *options.settings_path : settings_file(app_name);
  if (!settings_path.empty()) {
    auto file = FileStorage::open(settings_path);
    if (file) {
      storage = std::make_unique<FileStorage>(std::move(*file));
    } else {
      std::fprintf(stderr, "%s\n", file.error().display().c_str());
    }
  }
  if (!storage) storage = std::make_unique<MemoryStorage>();

  CreationContext creation{*ctx, *storage};
  auto made = creator(creation);
  if (!made) return std::unexpected(Error(Error::Kind::Creation, made.error()));
  std::unique_ptr<App> app = std::move(*made);
  if (app->keeps_toolkit_memory()) {
    if (const auto memory = storage->get_string(kToolkitMemoryKey)) ctx->restore_toolkit_memory(*memory);
  }

  Cursors cursors;
  using Clock = std::chrono::steady_clock;
  auto last_save = Clock::now();
  // Frames free much of what they allocate (a document's open-time records,
  // decoded images, text layouts) amid the heap, where the allocator keeps
  // it: going idle after drawing gives it back, at most every 2 s.
  constexpr auto kTrimEvery = std::chrono::seconds(2);
  auto last_trim = Clock::now();
  bool drew_since_trim = false;
  // Textures the frame does not draw let go of their pixels in the driver
  // a step at a time, so that input waits no longer than one step.
  constexpr auto kParkingStep = std::chrono::milliseconds(10);
  bool parking_left = false;
  bool close_next = false;
  bool first = true;
  // Where the pointer took hold of the window for a move (window
  // coordinates); the window follows it until the primary button is let go.
  std::optional<std::array<double, 2>> grab;
  auto save = [&] {
    app->save(*storage);
    if (app->keeps_toolkit_memory()) storage->set_string(std::string(kToolkitMemoryKey), ctx->toolkit_memory());
    if (auto flushed = storage->flush(); !flushed) {
      std::fprintf(stderr, "%s\n", flushed.error().display().c_str());
    }
  };

  for (;;) {
    // Wait for input or for the next repaint that was asked for.
    for (;;) {
      if (first || !pending.events.empty() || !pending.dropped.empty() || pending.close_requested || close_next) {
        glfwPollEvents();
        break;
      }
      const auto delay = ctx->repaint_delay();
      const double save_in =
          app->auto_save_interval() - std::chrono::duration<double>(Clock::now() - last_save).count();
      if (delay && *delay <= 0) {
        glfwPollEvents();
        break;
      }
      double wait = std::max(0.001, save_in);
      if (delay) wait = std::min(wait, *delay);
      if (drew_since_trim && (!delay || *delay >= 1)) {
        const auto since = Clock::now() - last_trim;
        if (since >= kTrimEvery) {
          parking_left = ctx->park_undrawn_textures(kParkingStep);
          if (parking_left) wait = 0.001;
          app->idle();
          platform::give_back_freed();
          drew_since_trim = false;
          last_trim = Clock::now();
        } else {
          wait = std::min(wait, std::chrono::duration<double>(kTrimEvery - since).count());
        }
      } else if (parking_left && (!delay || *delay >= 1)) {
        parking_left = ctx->park_undrawn_textures(kParkingStep);
        if (parking_left) {
          wait = 0.001;
        } else {
          platform::give_back_freed();
        }
      }
      glfwWaitEventsTimeout(wait);
      if (!pending.events.empty() || !pending.dropped.empty() || pending.close_requested) break;
      if (ctx->repaint_delay().value_or(1) <= 0) break;
      if (std::chrono::duration<double>(Clock::now() - last_save).count() >= app->auto_save_interval()) {
        break;
      }
    }
    first = false;
    drew_since_trim = true;
    if (grab) {
      if (glfwGetMouseButton(window, GLFW_MOUSE_BUTTON_LEFT) != GLFW_PRESS) {
        grab.reset();
      } else {
        double cx = 0;
        double cy = 0;
        int wx = 0;
        int wy = 0;
        glfwGetCursorPos(window, &cx, &cy);
        glfwGetWindowPos(window, &wx, &wy);
        const int dx = static_cast<int>(std::lround(cx - (*grab)[0]));
        const int dy = static_cast<int>(std::lround(cy - (*grab)[1]));
        if (dx != 0 || dy != 0) glfwSetWindowPos(window, wx + dx, wy + dy);
      }
    }

    int win_w = 0;
    int win_h = 0;
    int fb_w = 0;
    int fb_h = 0;
    float scale_x = 1;
    float scale_y = 1;
    glfwGetWindowSize(window, &win_w, &win_h);
    glfwGetFramebufferSize(window, &fb_w, &fb_h);
    glfwGetWindowContentScale(window, &scale_x, &scale_y);
    const float ppp = scale_x > 0 ? scale_x : 1;
    // Window coordinates to points: through framebuffer pixels.
    const float px_per_coord = win_w > 0 ? static_cast<float>(fb_w) / win_w : 1;
    pending.to_points = px_per_coord / ppp;

    RawInput raw;
    raw.screen_rect = Rect{{0, 0}, {fb_w / ppp, fb_h / ppp}};
    raw.pixels_per_point = ppp;
    raw.time = glfwGetTime();
    raw.focused = pending.focused;
    raw.maximized = glfwGetWindowAttrib(window, GLFW_MAXIMIZED) != 0;
    raw.modifiers = pending.modifiers;
    raw.events = std::move(pending.events);
    pending.events.clear();
    raw.dropped_files = std::move(pending.dropped);
    pending.dropped.clear();
    raw.close_requested = pending.close_requested || close_next;
    pending.close_requested = false;
    close_next = false;

    const FrameOutput out = run_app_frame(*ctx, *app, std::move(raw));
    const bool closing = ctx->input().close_requested;

    ctx->impl().make_current();
    glViewport(0, 0, fb_w, fb_h);
    const auto clear = app->clear_color();
    glClearColor(clear[0], clear[1], clear[2], clear[3]);
    glClear(GL_COLOR_BUFFER_BIT);
    ImDrawData* draw = ImGui::GetDrawData();
    bounded_clips(draw);
    ImGui_ImplOpenGL3_RenderDrawData(draw);

    bool cancel_close = false;
    for (const ViewportCommand& command : out.commands) {
      if (const auto* s = std::get_if<viewport::Screenshot>(&command)) {
        pending.events.push_back(event::Screenshot{s->user_data, read_back(fb_w, fb_h)});
      } else if (const auto* t = std::get_if<viewport::Title>(&command)) {
        glfwSetWindowTitle(window, t->title.c_str());
      } else if (std::holds_alternative<viewport::Focus>(command)) {
        if (glfwGetWindowAttrib(window, GLFW_ICONIFIED)) glfwRestoreWindow(window);
        glfwShowWindow(window);
        glfwFocusWindow(window);
      } else if (const auto* m = std::get_if<viewport::Minimized>(&command)) {
        // Leaving the minimised state must not undo a maximised one.
        if (m->minimized) {
          glfwIconifyWindow(window);
        } else if (glfwGetWindowAttrib(window, GLFW_ICONIFIED)) {
          glfwRestoreWindow(window);
        }
      } else if (std::holds_alternative<viewport::Close>(command)) {
        close_next = true;
      } else if (std::holds_alternative<viewport::CancelClose>(command)) {
        cancel_close = true;
      } else if (const auto* f = std::get_if<viewport::Fullscreen>(&command)) {
        GLFWmonitor* monitor = glfwGetPrimaryMonitor();
        const GLFWvidmode* mode = monitor != nullptr ? glfwGetVideoMode(monitor) : nullptr;
        if (f->fullscreen && mode != nullptr) {
          glfwSetWindowMonitor(window, monitor, 0, 0, mode->width, mode->height, mode->refreshRate);
        } else if (!f->fullscreen) {
          glfwSetWindowMonitor(window, nullptr, 40, 40, win_w, win_h, GLFW_DONT_CARE);
        }
      } else if (const auto* x = std::get_if<viewport::Maximized>(&command)) {
        if (x->maximized) {
          glfwMaximizeWindow(window);
        } else {
          glfwRestoreWindow(window);
        }
      } else if (std::holds_alternative<viewport::StartDrag>(command)) {
        double cx = 0;
        double cy = 0;
        glfwGetCursorPos(window, &cx, &cy);
        grab = std::array<double, 2>{cx, cy};
      } else if (const auto* s = std::get_if<viewport::InnerSize>(&command)) {
        glfwSetWindowSize(window, static_cast<int>(std::lround(s->size.x * ppp / px_per_coord)),
                          static_cast<int>(std::lround(s->size.y * ppp / px_per_coord)));
      } else if (const auto* u = std::get_if<viewport::OpenUrl>(&command)) {
        if (auto spawned = platform::spawn_detached({"xdg-open", u->url}); !spawned) {
          std::fprintf(stderr, "opening %s: %s\n", u->url.c_str(), spawned.error().display().c_str());
        }
      }
    }
    glfwSwapBuffers(window);
    if (out.copied_text) glfwSetClipboardString(window, out.copied_text->c_str());
    cursors.set(window, out.cursor);
    if (!pending.events.empty()) ctx->request_repaint();

    if (closing && !cancel_close) {
      if (options.end_process_after_close) end_process_soon();
      break;
    }
    if (std::chrono::duration<double>(Clock::now() - last_save).count() >= app->auto_save_interval()) {
      save();
      last_save = Clock::now();
    }
  }

  save();
  app->on_exit();
  app.reset();
  // The renderer and then the textures go while the OpenGL context exists.
  ctx->impl().make_current();
  renderer_guard.reset();
  ctx.reset();
  return {};
}

}  // namespace tavrel::ui
