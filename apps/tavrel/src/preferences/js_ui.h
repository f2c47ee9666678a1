// The Preferences dialog, the Fill & Sign date settings, the JavaScript
// console and the document scripts editor, and carrying out what a
// document's scripts ask of the window. What the dialogs decide is here,
// apart from their drawing, so that it is tested without a window.
#pragma once

#include <array>
#include <cstddef>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "canvas/view/view_defaults.h"
#include "engine/session.h"
#include "panels/workspace/panel_choice.h"
#include "ui/scroll_speed.h"
#include "ui/theme.h"

namespace tavrel::ui {
class Ui;
}

namespace tavrel::desktop {

struct RoomContext;

namespace js_ui {

// The console's typed script and its output lines, oldest first; kept for
// the whole run.
struct JsConsole {
  std::string input;
  std::vector<std::string> output;
};

// The script name and source being edited in the scripts editor.
struct DocJsDraft {
  std::string name;
  std::string source;
};

// The room's state of the whole run: the console, the editor's draft, and
// what was typed as the date pattern while it is not the stored one (not
// saved, so a refused pattern shows again when the dialog is reopened).
struct JsState {
  JsConsole console;
  DocJsDraft draft;
  std::optional<std::string> date_format_draft;
};

// The application's settings the Preferences dialog edits in place.
struct Settings {
  // "auto" or a language code.
  std::string& language;
  // A fixed interface scale (pixels per point); none: automatic.
  std::optional<float>& ui_scale;
  // The system's text-size factor the automatic scale follows.
  const float& text_factor;
  const ui::ThemePreference& theme;
  // The dark look is in effect.
  const bool& dark;
  Mode& default_mode;
  ViewDefaults& view_defaults;
  bool& reopen_last_session;
  ui::ScrollSpeed& scroll_speed;
  std::string& author;
  bool& flatten_fill_sign;
};

// --- Preferences ---

// The longest name on new comments, in characters.
inline constexpr std::size_t kAuthorLimit = 200;
// The native name of the language the preference names (any ASCII case);
// "Auto" translated when it names none.
std::string language_shown(std::string_view preference);
// round(factor × 100) clamped to 0 to 1000; 0 for a factor that is not a
// number.
int percent_of(float factor);
// The automatic size in percent: the text factor (1.0 outside 0.5 to 3.0)
// times the display's pixels per point (1.0 when unusable).
int auto_percent(float text_factor, std::optional<float> native_pixels_per_point);
// What the closed size list shows: "110%" for a fixed size, else
// "Auto (150%)".
std::string size_shown(std::optional<float> fixed, int auto_pct);
// Whether the open list marks the fixed size `n` percent as chosen.
bool size_selected(std::optional<float> fixed, int n);
// The zoom number field's value, from 8 to 6400 percent: the zoom becomes
// custom.
void set_custom_zoom(ViewDefaults& view, double percent);
// A field's text after an edit: the edit when it keeps within `limit`
// characters, else the text before it.
std::string within_limit(std::string edited, std::string before, std::size_t limit);

// --- Dates ---

inline constexpr std::array<std::string_view, 12> kDatePresets = {
    "m/d/yyyy",    "mm/dd/yyyy", "d/m/yyyy",    "dd/mm/yyyy",  "dd.mm.yyyy",   "yyyy-mm-dd",
    "yyyy.mm.dd.", "d mmm yyyy", "d mmmm yyyy", "mmm d, yyyy", "mmmm d, yyyy", "dddd, mmmm d, yyyy"};
// Today's date in `format` (the stored one when none) and the date language
// (else the interface's), or the check's error text.
std::expected<std::string, std::string> date_text(const engine::Session& session,
                                                  std::optional<std::string_view> format);
// The stored pattern, "m/d/yyyy" when none.
std::string stored_format(const engine::Session& session);
// A preset's entry: today's date, three spaces and the pattern.
std::string date_sample(const engine::Session& session, std::string_view pattern);
// The closed list: the stored pattern's sample when it is a preset, else
// "Custom".
std::string preset_shown(const engine::Session& session);
// What the Pattern field edits: the draft, else the stored pattern.
std::string pattern_text(const engine::Session& session, const JsState& state);
// The field's text changed: stored when the engine takes it, kept as the
// draft either way.
void pattern_typed(engine::Session& session, JsState& state, std::string text);
// The field does not hold the focus: an accepted draft gives way to the
// stored pattern; a refused one stays.
void pattern_left(JsState& state, std::string_view text);
// The preview beside the field: "Today: …", or the check's error (true:
// drawn as a warning).
std::pair<std::string, bool> pattern_preview(const engine::Session& session, std::string_view text);
// The warning for characters of today's stored-format date the page text
// cannot hold; none when all can be written.
std::optional<std::string> unwritable_warning(const engine::Session& session);
// The first entry of the language list, "Same as interface (Deutsch)".
std::string same_as_interface();
// What the closed language list shows.
std::string date_language_shown(const engine::Session& session);

// --- Scripts ---

// Carries out what a document's scripts handed back: console lines and
// errors into the console, the requests in order, the last alert as the
// status.
void handle_js(RoomContext cx, JsConsole& console, engine::DocId doc, engine::JsOutput output);
// Runs the typed script on the active document and lists what came of it.
void run_console(RoomContext cx, JsConsole& console);
// Runs a push button's script once the typing is committed.
void run_button_script(RoomContext cx, JsConsole& console, engine::DocId doc, std::string_view field,
                       std::string_view script);
// Adds the form fields detected in the active document as one edit and
// says how many.
void detect_fields(RoomContext cx);
// Saves the draft under its trimmed name (nothing for a blank name).
void save_script(RoomContext cx, const DocJsDraft& draft);
// Removes the script of the draft's trimmed name when the document has
// one, and empties the draft; else nothing.
void delete_script(RoomContext cx, DocJsDraft& draft, std::span<const std::pair<std::string, std::string>> scripts);

// --- Drawing ---

// The row of pill buttons that ends these dialogs, hugging the right edge:
// the primary rightmost, the others to its left in order. The English
// label of the one clicked.
std::optional<std::string> buttons(ui::Ui& ui, std::string_view primary, std::span<const std::string_view> others);
// The Preferences dialog's body; true when "OK" was clicked.
bool preferences_body(ui::Ui& ui, RoomContext cx, const Settings& settings, JsState& state, const ui::Tokens& colours);
// The date section of the Preferences.
void date_format(ui::Ui& ui, RoomContext cx, JsState& state, const ui::Tokens& colours);
// The console's and the scripts editor's bodies; true to close.
bool console_body(ui::Ui& ui, RoomContext cx, JsConsole& console, const ui::Tokens& colours);
bool document_js_body(ui::Ui& ui, RoomContext cx, DocJsDraft& draft, const ui::Tokens& colours);

// The dialogs' bodies and the script output's handler.
void plug_in(RoomContext cx, Settings settings);

}  // namespace js_ui
}  // namespace tavrel::desktop
