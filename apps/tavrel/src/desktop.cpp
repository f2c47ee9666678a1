#include "desktop.h"

#include "logging.h"
#include "ui/i18n.h"
#include "ui/icons.h"
#include "ui/images.h"
#include "ui/theme.h"
#include "ui/widgets.h"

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

}  // namespace

StartWindow::StartWindow(Launch launch, single_instance::OsEventsHook os_events)
    : launch_(std::move(launch)), os_events_(std::move(os_events)), paths_to_open_(launch_.files) {}

void StartWindow::logic(ui::Context& ctx) {
  // No saved preference yet: the system's language, or a pseudo-locale.
  const i18n::Lang lang = i18n::frame_lang("auto");
  i18n::set_current(lang);
  const bool dark = ctx.input().system_theme == ui::Theme::Dark;
  if (!look_installed_ || ui::theme::han_forms(lang) != han_forms_) {
    han_forms_ = ui::theme::han_forms(lang);
    ctx.set_fonts(ui::theme::installed_font_definitions(lang));
  }
  if (!look_installed_ || dark != dark_) {
    dark_ = dark;
    ui::theme::apply(ctx, dark);
  }
  look_installed_ = true;
  if (!os_events_) return;
  for (ui::OsEvent& event : os_events_()) {
    if (auto* open = std::get_if<ui::os_event::Open>(&event)) {
      paths_to_open_.insert(paths_to_open_.end(), open->paths.begin(), open->paths.end());
    }
  }
}

void StartWindow::ui(ui::Context& ctx) {
  // The fonts are in place before any text is laid out.
  if (!can_draw_) {
    can_draw_ = true;
    ctx.request_repaint();
    return;
  }
  const ui::Tokens t = ui::Tokens::get(ctx);
  ctx.central_panel([&](ui::Ui& ui) {
    ui.horizontal([&](ui::Ui& row) {
      for (const char* name : {"house", "folder-open", "printer", "settings"}) {
        if (ui::icons::button(row, name, 28, name == selected_, name).clicked) selected_ = name;
      }
    });
    ui.add_space(24);
    // The document icon twice, in the accent colour and in the muted ink.
    const ui::Rect area = ui.allocate_exact_size({208, 96});
    ui::icons::paint(ui, {area.min, area.min + ui::Vec2{96, 96}}, "file-text", 96, t.accent);
    ui::icons::paint(ui, {area.min + ui::Vec2{112, 0}, area.max}, "file-text", 96, t.text_muted);
    ui.add_space(16);
    ui::widgets::tavrel_mark(ui, 40);
    ui.label("Tavrel");
    ui.label(i18n::t("Open a PDF file to start."));
  });
}

std::array<float, 4> StartWindow::clear_color() const {
  const ui::Color32 bg = ui::Tokens::of(dark_ ? ui::ThemeKind::Dark : ui::ThemeKind::Light).bg;
  return {bg.r / 255.0f, bg.g / 255.0f, bg.b / 255.0f, 1.0f};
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
