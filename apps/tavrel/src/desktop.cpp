#include "desktop.h"

#include "logging.h"
#include "tavrel_app.h"
#include "ui/icons.h"
#include "ui/images.h"

namespace tavrel::desktop {
namespace {

// The program's icon: the document icon in the accent colour, 256 pixels a side.
std::optional<ui::ColorImage> program_icon() {
  std::string error = "no document icon";
  for (const auto& entry : ui::icons::table()) {
    if (entry.first != "file-text") continue;
    const ui::icons::SvgIconSet set({&entry, 1}, {"#1b63e0", std::nullopt}, "", "");
    const auto bytes = set.source(entry.first).bytes;
    auto image = ui::rasterise_image(*bytes, "icon.svg", 256, 256);
    if (image) return std::move(*image);
    error = image.error();
  }
  // Without an icon the window still opens.
  logging::logf(platform::LogLevel::Warn, "tavrel", "app icon: {}", error);
  return std::nullopt;
}

}  // namespace

ui::WindowOptions window_options(std::optional<std::filesystem::path> settings_path) {
  ui::WindowOptions o;
  o.title = "Tavrel";
  o.app_id = "org.tavrel.Tavrel";
  o.inner_size = {1440, 920};
  o.min_inner_size = ui::Vec2{820, 520};
  o.drag_and_drop = true;
  o.icon = program_icon();
  o.settings_path = std::move(settings_path);
  return o;
}

std::expected<std::unique_ptr<ui::App>, std::string> create_app(ui::CreationContext& cc, Launch launch,
                                                                std::optional<single_instance::Server> server) {
  auto app = std::make_unique<TavrelApp>();
  std::optional<std::string> stored = cc.storage.get_string(kSettingsKey);
  if (!stored) stored = cc.storage.get_string(kEarlierSettingsKey);
  if (stored && !app->restore(*stored)) {
    // The defaults stand; the text the next save replaces is kept.
    cc.storage.set_string(std::string(kUnreadableSettingsKey), std::move(*stored));
    logging::logf(platform::LogLevel::Warn, "tavrel",
                  "the saved settings are not readable JSON, so the window starts with its defaults; the text is "
                  "kept under \"{}\" in {}",
                  kUnreadableSettingsKey, ui::kSettingsFileName);
  }
  app->auto_scale = 1.0f;
  app->use_system_store = true;
  if (server) app->os_events = single_instance::Server::connect(*server, cc.ctx);
  app->paths_to_open = std::move(launch.files);
  // Options come after the files, one by one: a refused one is logged and
  // the others still apply.
  for (const auto& [name, value] : launch.options) {
    if (auto set = app->set_option(name, value); !set) {
      logging::logf(platform::LogLevel::Warn, "tavrel", "--{} {}: {}", name, value, set.error());
    }
  }
  return app;
}

}  // namespace tavrel::desktop
