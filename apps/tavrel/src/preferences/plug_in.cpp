// The room's registration: the bodies of the Preferences, the JavaScript
// console and the scripts editor, and the handlers that carry out what
// documents' scripts and push buttons ask.
#include <utility>

#include "app/room_context.h"
#include "canvas/area/requests.h"
#include "dialogs/dialog_kinds.h"
#include "files/files.h"
#include "forms/fill/button_actions.h"
#include "preferences/js_ui.h"

namespace tavrel::desktop::js_ui {

void plug_in(RoomContext cx, Settings settings) {
  JsState& state = cx.state<JsState>();

  dialogs::DialogKind preferences;
  preferences.width = 520;
  preferences.body = [cx, settings, &state](ui::Ui& ui, Dialog, const ui::Tokens& colours, DialogOutcome& outcome) {
    if (preferences_body(ui, cx, settings, state, colours)) outcome.close = true;
    return true;
  };
  cx.dialog_kinds.fill(Dialog::Kind::Preferences, std::move(preferences));

  dialogs::DialogKind console;
  console.width = 640;
  console.body = [cx, &state](ui::Ui& ui, Dialog, const ui::Tokens& colours, DialogOutcome& outcome) {
    if (console_body(ui, cx, state.console, colours)) outcome.close = true;
    return true;
  };
  cx.dialog_kinds.fill(Dialog::Kind::JsConsole, std::move(console));

  dialogs::DialogKind scripts;
  scripts.width = 640;
  scripts.body = [cx, &state](ui::Ui& ui, Dialog, const ui::Tokens& colours, DialogOutcome& outcome) {
    if (document_js_body(ui, cx, state.draft, colours)) outcome.close = true;
    return true;
  };
  // Each opening of the editor starts from an empty draft.
  scripts.closed = [&state] { state.draft = {}; };
  cx.dialog_kinds.fill(Dialog::Kind::DocumentJs, std::move(scripts));

  cx.requests.handle<asks::ScriptOutput>(
      [cx, &state](asks::ScriptOutput& r) { handle_js(cx, state.console, r.doc, std::move(r.output)); });
  cx.requests.handle<asks::ButtonScript>(
      [cx, &state](asks::ButtonScript& r) { run_button_script(cx, state.console, r.doc, r.field, r.script); });
}

}  // namespace tavrel::desktop::js_ui
