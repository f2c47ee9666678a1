// The desktop program's window: its options and its first screen.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "command_line.h"
#include "single_instance.h"
#include "ui/app.h"
#include "ui/theme.h"

namespace tavrel::desktop {

// The program's name, which also names its settings folder.
inline constexpr std::string_view kAppName = "Tavrel";

// Title "Tavrel", 1440 × 920 points (at least 820 × 520), file drops on,
// the program's icon, and the settings file given or the framework's own.
// The window draws with OpenGL.
ui::WindowOptions window_options(std::optional<std::filesystem::path> settings_path = {});

// The window before documents open in it: it keeps the files of its command
// line and those that later launches hand over, in order, for opening.
class StartWindow : public ui::App {
 public:
  StartWindow(Launch launch, single_instance::OsEventsHook os_events);
  void logic(ui::Context& ctx) override;
  void ui(ui::Context& ctx) override;
  std::array<float, 4> clear_color() const override;
  const std::vector<std::string>& paths_to_open() const { return paths_to_open_; }

 private:
  Launch launch_;
  single_instance::OsEventsHook os_events_;
  std::vector<std::string> paths_to_open_;
  std::string selected_ = "house";
  // The look: fonts installed for the Han forms of the language, the theme
  // of the desktop; the first frame installs them and draws nothing.
  bool look_installed_ = false;
  bool can_draw_ = false;
  bool dark_ = false;
  ui::theme::HanForms han_forms_ = ui::theme::HanForms::Japanese;
};

// Creates the application object of the window; a serving launch's server
// is connected to it, so that hand-overs wake the window.
std::expected<std::unique_ptr<ui::App>, std::string> create_app(
    ui::CreationContext& cc, Launch launch = {}, std::optional<single_instance::Server> server = std::nullopt);

}  // namespace tavrel::desktop
