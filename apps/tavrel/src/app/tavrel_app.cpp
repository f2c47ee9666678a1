/*
 * Builds the application object and takes it down, translates modes and right panel pages to and
 * from their saved names, settles light or dark, and runs the active tab's queued work.
 * Construction fills the rooms' states before the rooms are plugged in, and destruction clears
 * them first. The methods that use a tab check its index against the tab list, since it may be
 * empty or out of range. The theme methods and the snapshot also work without a window, when ctx
 * is null.
 */
#include "app/tavrel_app.h"
#include "combine/list/list.h"
#include "comments/plug_in.h"
#include "comments/stamps/custom_stamp.h"
#include "creation/create_ui.h"

#include "ui/i18n.h"

namespace tavrel::desktop {
namespace {

namespace i18n = ui::i18n;

// The position is the Mode value: "edit" parses to 2, and word() turns 2 back into "edit". The
// order must therefore match the enumeration, and the words are also what the settings store.
constexpr std::array<std::string_view, 5> kModeWords = {"all", "read", "edit", "convert", "sign"};
// Indexed by RightPanel in the same way. The names are saved under "docking_right", so after a
// change to one, settings holding the former name restore no right panel.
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

std::optional<RightPanel> right_panel_from_name(std::string_view name) {
  for (std::size_t i = 0; i < kRightPanelNames.size(); ++i) {
    if (kRightPanelNames[i] == name) return static_cast<RightPanel>(i);
  }
  return std::nullopt;
}

TavrelApp::TavrelApp() : TavrelApp(platform::DesktopTheme::start()) {}

// Members are initialised in the order of their declaration, not of this list. The class must
// declare room_states before the two members that draw on it, and ctx before the clipboard.
TavrelApp::TavrelApp(platform::DesktopTheme watcher)
    : comment_prefs(comments::start_prefs(room_states)),
      custom_stamps(room_states.get<std::vector<comments::CustomStamp>>()),
      desktop_theme(std::move(watcher)),
      clipboard(create_ui::window_clipboard(ctx)) {
  plug_in_rooms();
}

std::string& TavrelApp::comment_author() { return comments::author_of(comment_prefs); }

// The rooms' states go first: the clipboard's reader waits for the clipboard.
TavrelApp::~TavrelApp() { room_states.clear(); }

control::ControlClient TavrelApp::attach_control(ui::Context& ctx) {
  control::Attached attached = control::attach(ctx);
  control = std::move(attached.control);
  return std::move(attached.client);
}

void TavrelApp::set_theme_preference(ui::ThemePreference preference) {
  theme = preference;
  switch (preference) {
    case ui::ThemePreference::Light: dark = false; break;
    case ui::ThemePreference::Dark: dark = true; break;
    case ui::ThemePreference::System:
      // Before the window exists the choice waits for its first frame.
      if (ctx == nullptr) return;
      // When neither the window nor the desktop reports a theme, dark keeps its last value.
      if (const auto system = system_dark()) dark = *system;
      break;
  }
  if (ctx != nullptr) ui::theme::apply(*ctx, dark);
}

std::optional<bool> TavrelApp::system_dark() const {
  if (ctx != nullptr) {
    if (const auto reported = ctx->input().system_theme) return *reported == ui::Theme::Dark;
  }
  // The window's own report has gone first. Here 1 is dark and 0 is light; from 2 up the desktop's
  // theme counts as unknown.
  if (desktop_theme_dark < 2) return desktop_theme_dark == 1;
  return std::nullopt;
}

// True when there is no active tab, as nothing failed to apply.
bool TavrelApp::process_pending_edits() {
  if (!active || *active >= tabs.size()) return true;
  DocView& view = tabs[*active];
  // A waiting shortcut discards the pending edit, which has to happen before the queued edit is
  // applied below.
  if (view.pending_edit && !queued_shortcuts.empty()) view.pending_edit.reset();
  // Held back until the end, so that the page commands and the camera request still run when the
  // edit was not applied.
  const bool applied = apply_queued_edit(*active);
  file_layer.page_clipboard_command();
  organizer_page_command();
  requests.call(asks::CameraAction{*active, &canvas_tool});
  return applied;
}

void TavrelApp::dialog_body(ui::Ui& ui, Dialog shown, const ui::Tokens& colours, DialogOutcome& outcome) {
  dialogs::body(ui, shown, colours, dialog_kinds, outcome);
}

bool TavrelApp::is_preparing() const {
  return panels::form_preparing(docking_left_open, selected_tool, canvas_tool, form_preview);
}

bool TavrelApp::modal_open() const {
  return dialog.has_value() || password_prompt.has_value() || pending_link.has_value() || dialog_kinds.modal_open() ||
         combine_ui::facts_of(combine).close_prompt;
}

std::optional<engine::DocId> TavrelApp::active_doc() const {
  if (!active || *active >= tabs.size()) return std::nullopt;
  return tabs[*active].doc_id;
}

// The notice is drawn whenever there is progress, and its true result means Cancel. The handler is
// tested last, so a job without one still shows its notice.
void TavrelApp::show_progress(ui::Context& c) {
  // Cancel reaches the job that shows the notice.
  if (progress && ui::widgets::progress_notice(c, *progress) && progress_cancel) progress_cancel();
}

void TavrelApp::save(ui::Storage& storage) { storage.set_string(std::string(kSettingsKey), persist()); }

std::array<float, 4> TavrelApp::clear_color() const { return {8 / 255.0f, 8 / 255.0f, 8 / 255.0f, 180 / 255.0f}; }

std::expected<std::pair<std::uint32_t, std::uint32_t>, std::string> TavrelApp::snapshot(
    std::size_t tab, std::size_t page, const std::array<float, 4>& area) {
  if (tab >= tabs.size()) return std::unexpected("no document");
  // Without a window there is no scale to read, so 2 pixels per point is used.
  auto shot = canvas::snapshot(session, tabs[tab], page, area, ctx != nullptr ? ctx->input().pixels_per_point : 2.0f);
  if (!shot) return std::unexpected(shot.error());
  // Read before the image is moved into last_snapshot.
  const std::pair size{shot->width, shot->height};
  if (use_clipboard) {
    // A value returned by copy_image is its error text; none means the copy succeeded.
    if (auto failed = canvas::copy_image(clipboard.get(), *shot)) return std::unexpected(*failed);
  } else {
    last_snapshot = std::move(*shot);
  }
  return size;
}

bool TavrelApp::combine_in_front() const {
  const combine_ui::TabFacts tab = combine_ui::facts_of(combine);
  return tab.open && tab.shown;
}

}  // namespace tavrel::desktop
