// The application framework: an App with its slots, the window options, and
// run(), which opens the window and runs frames until it closes.
#pragma once

#include <array>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "ui/context.h"
#include "ui/error.h"
#include "ui/storage.h"
#include "ui/types.h"

namespace tavrel::ui {

class App {
 public:
  virtual ~App() = default;
  // Called first in every frame with the raw input, which it may change.
  virtual void raw_input_hook(Context&, RawInput&) {}
  // The frame's logic, before anything is drawn.
  virtual void logic(Context&) {}
  // The frame's drawing.
  virtual void ui(Context& ctx) = 0;
  // Writes the application's settings into the store.
  virtual void save(Storage&) {}
  virtual void on_exit() {}
  virtual double auto_save_interval() const { return 30.0; }
  // The frame loop went idle after drawing (at most every 2 s), has parked
  // the textures the last frame did not draw, and gives the freed heap back
  // to the system next: what is kept only to make the next frames cheaper
  // can be let go first.
  virtual void idle() {}
  // Whether the framework keeps the toolkit's own memory of windows and
  // widgets in the settings storage too (under kToolkitMemoryKey).
  virtual bool keeps_toolkit_memory() const { return false; }
  // The colour behind everything, RGBA 0..1.
  virtual std::array<float, 4> clear_color() const { return {0.96f, 0.96f, 0.97f, 1.0f}; }
};

struct WindowOptions {
  std::string title;
  // The window system's application identifier (the X11 class and Wayland app id).
  std::string app_id;
  Vec2 inner_size{1024, 768};
  std::optional<Vec2> min_inner_size;
  std::optional<ColorImage> icon;
  bool drag_and_drop = true;
  // The settings file; none: the framework's settings folder for the app name.
  std::optional<std::filesystem::path> settings_path;
  bool vsync = true;
  // Once the window has closed, the process ends within four seconds however
  // its teardown goes (a program's own window; never a test's).
  bool end_process_after_close = false;
};

struct CreationContext {
  Context& ctx;
  Storage& storage;
};

using AppCreator = std::function<std::expected<std::unique_ptr<App>, std::string>(CreationContext&)>;

// One frame of `app`: the raw-input hook, then begin_frame, logic, ui and end_frame.
FrameOutput run_app_frame(Context& ctx, App& app, RawInput input);

// Opens the window and runs frames until it closes: input wakes the loop, so
// do repaint requests from any thread. Settings are loaded before creation
// and saved every auto-save interval and at exit.
std::expected<void, Error> run(std::string_view app_name, WindowOptions options, AppCreator creator);

}  // namespace tavrel::ui
