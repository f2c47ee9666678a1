#include "desktop.h"

#include "logging.h"
#include "ui/buttons.h"
#include "ui/i18n.h"
#include "ui/icons.h"
#include "ui/images.h"

namespace tavrel::desktop {
namespace {

namespace i18n = ui::i18n;

constexpr ui::Color32 kAccent = ui::Color32::rgb(27, 99, 224);
constexpr ui::Color32 kInk = ui::Color32::rgb(94, 94, 102);
constexpr ui::Color32 kHover = ui::Color32::rgb(232, 232, 235);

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

ui::buttons::IconButtonStyle button_style() {
  ui::buttons::IconButtonStyle style;
  style.idle = {0, {}, {}, kInk};
  style.hovered = {0, {}, kHover, kInk};
  style.pressed = {0, {}, ui::Color32::rgb(218, 218, 222), kInk};
  style.selected = {0, {}, ui::Color32::rgb(232, 240, 254), kAccent};
  style.corner_radius = ui::CornerRadius::same(6);
  style.focus_width = 1;
  style.focus_color = kAccent;
  return style;
}

}  // namespace

StartWindow::StartWindow(Launch launch, single_instance::OsEventsHook os_events)
    : launch_(std::move(launch)), os_events_(std::move(os_events)), paths_to_open_(launch_.files) {}

void StartWindow::logic(ui::Context&) {
  // No saved preference yet: the system's language, or a pseudo-locale.
  i18n::set_current(i18n::frame_lang("auto"));
  if (!os_events_) return;
  for (ui::OsEvent& event : os_events_()) {
    if (auto* open = std::get_if<ui::os_event::Open>(&event)) {
      paths_to_open_.insert(paths_to_open_.end(), open->paths.begin(), open->paths.end());
    }
  }
}

void StartWindow::ui(ui::Context& ctx) {
  static const ui::buttons::IconButtonStyle style = button_style();
  ctx.central_panel([&](ui::Ui& ui) {
    ui.horizontal([&](ui::Ui& row) {
      for (const char* name : {"house", "folder-open", "printer", "settings"}) {
        ui::buttons::IconButton button{name, {28, 28}, &style, name == selected_};
        const auto r = button.show(
            row, [name](ui::Ui& u, ui::Rect rect, ui::Color32 tint) { ui::icons::paint(u, rect, name, 14, tint); });
        if (r.clicked) selected_ = name;
        row.hover_text(r, name);
      }
    });
    ui.add_space(24);
    // The document icon twice, in the accent colour and in the ink colour.
    const ui::Rect area = ui.allocate_exact_size({208, 96});
    ui::icons::paint(ui, {area.min, area.min + ui::Vec2{96, 96}}, "file-text", 96, kAccent);
    ui::icons::paint(ui, {area.min + ui::Vec2{112, 0}, area.max}, "file-text", 96, kInk);
    ui.add_space(16);
    ui.label("Tavrel");
    ui.label(i18n::t("Open a PDF file to start."));
  });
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
  single_instance::OsEventsHook os_events;
  if (server) os_events = single_instance::Server::connect(*server, cc.ctx);
  return std::make_unique<StartWindow>(std::move(launch), std::move(os_events));
}

}  // namespace tavrel::desktop
