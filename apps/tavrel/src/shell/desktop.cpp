#include "shell/desktop.h"

#include <fcntl.h>
#include <unistd.h>

#include <fmt/format.h>

#include <cerrno>
#include <cstring>

#include "app/tavrel_app.h"
#include "creation/create_ui.h"
#include "data/data_dialogs.h"
#include "engine/office_export.h"
#include "json/write.h"
#include "platform/atomic_write.h"
#include "platform/files.h"
#include "platform/text.h"
#include "print/print_state.h"
#include "shell/logging.h"
#include "shell/startup.h"
#include "ui/i18n.h"
#include "ui/icons.h"
#include "ui/images.h"
#include "updates/updates.h"

namespace tavrel::desktop {
namespace {

namespace i18n = ui::i18n;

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

// The last component of a path, as the name of the file it points to:
// trailing separators and "." components stand for the folder they end, so
// they are passed over; none for a path that ends in "..", a root or nothing.
std::optional<std::pair<std::string, std::string>> folder_and_name(std::string_view path) {
  for (;;) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    if (path == "." || path.ends_with("/.")) {
      path.remove_suffix(1);
      if (path.empty()) return std::nullopt;
      continue;
    }
    break;
  }
  const std::size_t slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (name.empty() || name == "..") return std::nullopt;
  std::string_view folder = slash == std::string_view::npos ? std::string_view(".") : path.substr(0, slash);
  if (folder.empty()) folder = "/";
  return std::pair(std::string(folder), std::string(name));
}

// Starts the control channel and publishes its port and token.
std::expected<void, std::string> start_control(TavrelApp& app, ui::Context& ctx, const std::string& path) {
  auto endpoint = control::serve(app.attach_control(ctx));
  if (!endpoint) return std::unexpected(endpoint.error().display());
  const std::string text = json::write(json::Object{
      {"pid", static_cast<std::int64_t>(::getpid())}, {"port", endpoint->port}, {"token", endpoint->token}});
  if (auto written = write_control_file(path, text); !written) return written;
  logging::logf(platform::LogLevel::Info, "tavrel", "UI control channel on 127.0.0.1:{} (connection details in {})",
                endpoint->port, path);
  return {};
}

}  // namespace

std::expected<void, std::string> write_control_file(std::string_view path, std::string_view text) {
  const auto place = folder_and_name(path);
  if (!place) return std::unexpected(std::string("not a file name"));
  const auto& [folder, name] = *place;
  // The control file holds the token: readable by its owner alone, also
  // when it replaces a file others could read.
  platform::AtomicOptions options;
  options.form = platform::StagedForm::Control;
  options.always_private = true;
  auto written = platform::write_atomically(std::filesystem::path(folder) / name, text, options);
  if (!written) {
    if (written.error().kind() == platform::AtomicError::Kind::NamesTaken)
      return std::unexpected(std::string("no free name for the control file's temporary copy"));
    return std::unexpected(std::string(std::strerror(written.error().code())));
  }
  return {};
}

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
    app->notify_tr("The saved settings could not be read, so the window starts with its defaults.");
    logging::logf(platform::LogLevel::Warn, "tavrel",
                  "the saved settings are not readable JSON, so the window starts with its defaults; the text is "
                  "kept under \"{}\" in {}",
                  kUnreadableSettingsKey, ui::kSettingsFileName);
  }
  app->auto_scale = 1.0f;
  app->use_system_store = true;
  // Export to Word, HTML and RTF (formats 0, 1 and 2).
  app->room().state<data_files::Exports>().office_exporter = [](const engine::Document& doc, std::uint8_t format) {
    return doc.export_office(engine::OfficeFormat{static_cast<engine::OfficeFormat::Value>(format)});
  };
  // The printers are looked for in the background.
  app->room().state<print_ui::PrintState>().lister = print_ui::system_printers();
  // The release check asks a feed only where one is configured.
  if (std::string feed = updates::feed_address(); !feed.empty()) {
    app->updates->fetcher = std::make_shared<const updates::Fetcher>(updates::feed_fetcher(std::move(feed)));
  }
  if (server) app->os_events = single_instance::Server::connect(*server, cc.ctx);
  if (launch.control) {
    if (auto started = start_control(*app, cc.ctx, *launch.control); !started) {
      const std::string message = fmt::format(
          "--control {}: {}. Use a control file in a folder only you can write, such as ~/.tavrel-control.json",
          *launch.control, started.error());
      logging::logf(platform::LogLevel::Error, "tavrel", "{}", message);
      return std::unexpected(message);
    }
  }
  finish_creation(*app, launch, ui::portable::current());
  return app;
}

void finish_creation(TavrelApp& app, const Launch& launch, const ui::portable::Portable& portable) {
  if (const auto folder = RecoveryStore::default_dir(portable)) app.enable_recovery(RecoveryStore(*folder));
  logging::logf(platform::LogLevel::Info, "tavrel", "drawing with the OpenGL renderer");
  // Each message here replaces the one before: a file's own message is the
  // one left to show.
  if (portable.refusal) {
    app.notify(i18n::fmt(
        i18n::t("Portable mode is off: {folder} can't be written ({error}). Settings are kept in "
                "your user folder instead."),
        {{"folder", platform::utf8_lossy(portable.refusal->folder.native())}, {"error", portable.refusal->error}}));
  }
  if (launch.create_images) {
    if (auto refused = create_ui::begin_import_paths(app.room(), launch.files)) app.notify(std::move(*refused));
  } else {
    app.reopen_last_files(launch.files);
    for (const std::string& path : launch.files) app.open_path(path);
  }
  // Options come after the files, one by one: a refused one is logged and
  // the others still apply.
  for (const auto& [name, value] : launch.options) {
    if (auto set = app.set_option(name, value); !set) {
      logging::logf(platform::LogLevel::Warn, "tavrel", "--{} {}: {}", name, value, set.error());
    }
  }
}

}  // namespace tavrel::desktop
