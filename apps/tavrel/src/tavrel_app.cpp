/*
 * Settles the language, fonts and light or dark look in `logic`, then draws the home screen from
 * them in `ui`. The look runs from the stored preference through `system_dark`, which weighs what
 * the window and the desktop watcher report, into `dark` and on to the theme. `logic` stores the
 * context it is given and the theme code waits on that pointer, so a preference set before the
 * first frame is applied during it. Modes and right panels become words and back through tables
 * indexed by their values.
 */
#include "tavrel_app.h"

#include "ui/i18n.h"
#include "ui/icons.h"

namespace tavrel::desktop {
namespace {

namespace i18n = ui::i18n;

// `word` indexes this by a mode's value and `parse` casts the index back, so the order must follow
// the values: "edit" is 2.
constexpr std::array<std::string_view, 5> kModeWords = {"all", "read", "edit", "convert", "sign"};
constexpr std::array<std::string_view, 10> kRightPanelNames = {"Comments", "Bookmarks",   "Pages",      "Fields",
                                                               "Layers",   "Attachments", "Signatures", "Accessibility",
                                                               "Search",   "Compare"};

}  // namespace

std::optional<Mode> Mode::parse(std::string_view word) {
  for (std::size_t i = 0; i < kModeWords.size(); ++i) {
    if (kModeWords[i] == word) return Mode(static_cast<Value>(i));
  }
  return std::nullopt;
}

std::string_view Mode::word() const { return kModeWords[v_]; }

std::string_view right_panel_name(RightPanel page) { return kRightPanelNames[static_cast<std::size_t>(page)]; }

// Matching is exact, case included: "Search" gives the panel of value 8, "search" gives none.
std::optional<RightPanel> right_panel_from_name(std::string_view name) {
  for (std::size_t i = 0; i < kRightPanelNames.size(); ++i) {
    if (kRightPanelNames[i] == name) return static_cast<RightPanel>(i);
  }
  return std::nullopt;
}

TavrelApp::TavrelApp() : TavrelApp(platform::DesktopTheme::start()) {}

TavrelApp::TavrelApp(platform::DesktopTheme watcher) : desktop_theme(std::move(watcher)) {}

TavrelApp::~TavrelApp() = default;

void TavrelApp::set_theme_preference(ui::ThemePreference preference) {
  theme = preference;
  switch (preference) {
    case ui::ThemePreference::Light: dark = false; break;
    case ui::ThemePreference::Dark: dark = true; break;
    case ui::ThemePreference::System:
      // Before the window exists the choice waits for its first frame.
      if (ctx == nullptr) return;
      if (const auto system = system_dark()) dark = *system;
      break;
  }
  if (ctx != nullptr) ui::theme::apply(*ctx, dark);
}

// The window's own report wins; the desktop watcher's answer, 0 for light and 1 for dark, counts
// only without it, and 2 or more means none has been taken.
std::optional<bool> TavrelApp::system_dark() const {
  if (ctx != nullptr) {
    if (const auto reported = ctx->input().system_theme) return *reported == ui::Theme::Dark;
  }
  if (desktop_theme_dark < 2) return desktop_theme_dark == 1;
  return std::nullopt;
}

LastSession TavrelApp::open_session() const { return {}; }

// Until the frame loop takes over: the language, the fonts for it and the
// look each frame, and the files later launches hand over, kept for opening.
void TavrelApp::logic(ui::Context& c) {
  ctx = &c;
  const i18n::Lang lang = i18n::frame_lang(language);
  i18n::set_current(lang);
  // Fonts are set again only when the Han forms differ, so a switch between languages that share
  // them keeps the installed ones.
  if (!fonts_installed || ui::theme::han_forms(lang) != han_forms) {
    han_forms = ui::theme::han_forms(lang);
    c.set_fonts(ui::theme::installed_font_definitions(lang));
  }
  if (const auto answer = desktop_theme.take_change()) desktop_theme_dark = *answer ? 1 : 0;
  if (!fonts_installed) {
    set_theme_preference(theme);
  } else if (theme == ui::ThemePreference::System && system_dark().value_or(dark) != dark) {
    // With `dark` true and a system that now reports light, false differs from true and the look
    // is applied again; no report counts as no change.
    set_theme_preference(theme);
  }
  // Set last, since both tests above take a false value as the first frame.
  fonts_installed = true;
  if (!os_events) return;
  for (ui::OsEvent& event : os_events()) {
    if (auto* open = std::get_if<ui::os_event::Open>(&event)) {
      paths_to_open.insert(paths_to_open.end(), open->paths.begin(), open->paths.end());
    }
  }
}

// Until the home screen: a row of icon buttons, the document icon in two
// tints, the mark and the first sentence.
void TavrelApp::ui(ui::Context& c) {
  // The fonts are in place before any text is laid out.
  if (!can_draw) {
    can_draw = true;
    c.request_repaint();
    return;
  }
  const ui::Tokens t = ui::Tokens::get(c);
  c.central_panel([&](ui::Ui& ui) {
    ui.horizontal([&](ui::Ui& row) {
      for (const char* name : {"house", "folder-open", "printer", "settings"}) {
        if (ui::icons::button(row, name, 28, name == selected_icon_, name).clicked) selected_icon_ = name;
      }
    });
    ui.add_space(24);
    // 208 is two icons of 96 with a gap of 16, so the second starts at 112.
    const ui::Rect area = ui.allocate_exact_size({208, 96});
    ui::icons::paint(ui, {area.min, area.min + ui::Vec2{96, 96}}, "file-text", 96, t.accent);
    ui::icons::paint(ui, {area.min + ui::Vec2{112, 0}, area.max}, "file-text", 96, t.text_muted);
    ui.add_space(16);
    ui::widgets::tavrel_mark(ui, 40);
    ui.label("Tavrel");
    ui.label(i18n::t("Open a PDF file to start."));
  });
}

void TavrelApp::save(ui::Storage& storage) { storage.set_string(std::string(kSettingsKey), persist()); }

std::array<float, 4> TavrelApp::clear_color() const { return {8 / 255.0f, 8 / 255.0f, 8 / 255.0f, 180 / 255.0f}; }

}  // namespace tavrel::desktop
