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

namespace tavrel::desktop {

// The program's name, which also names its settings folder.
inline constexpr std::string_view kAppName = "Tavrel";
// Where settings text that could not be read is kept.
inline constexpr std::string_view kUnreadableSettingsKey = "tavrel-unreadable";

// Title "Tavrel", 1440 × 920 points (at least 820 × 520), file drops on,
// the program's icon, and the settings file given or the framework's own.
// The window draws with OpenGL.
ui::WindowOptions window_options(std::optional<std::filesystem::path> settings_path = {});

// Creates the application object of the window: its defaults, then the
// settings stored under "tavrel" (else under the earlier "lumvandrel"); a
// serving launch's server is connected to it, so that hand-overs wake the
// window. Stored settings that are not JSON are kept under
// "tavrel-unreadable" before the next save replaces them.
std::expected<std::unique_ptr<ui::App>, std::string> create_app(
    ui::CreationContext& cc, Launch launch = {}, std::optional<single_instance::Server> server = std::nullopt);

}  // namespace tavrel::desktop
