// The desktop program's window: its options and its first screen.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>

#include "ui/app.h"

namespace tavrel::desktop {

// The program's name, which also names its settings folder.
inline constexpr std::string_view kAppName = "Tavrel";

// Title "Tavrel", 1440 × 920 points (at least 820 × 520), file drops on,
// the program's icon, and the settings file given or the framework's own.
ui::WindowOptions window_options(std::optional<std::filesystem::path> settings_path = {});

// Creates the application object of the window.
std::expected<std::unique_ptr<ui::App>, std::string> create_app(ui::CreationContext& cc);

}  // namespace tavrel::desktop
