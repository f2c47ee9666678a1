/*
 * Registers the Revert and Shortcuts bodies in the shared dialog kinds, where they wait as
 * callbacks until a dialog of that kind is drawn.
 */
#include "dialogs/plug_in.h"

#include <string>

#include "app/room_context.h"
#include "canvas/area/requests.h"
#include "dialogs/dialog_kinds.h"
#include "dialogs/properties.h"
#include "dialogs/shortcuts.h"
#include "ui/i18n.h"

namespace tavrel::desktop::dialogs {
namespace {

namespace i18n = ui::i18n;

// The Revert question about the active document (an empty name without one).
void revert_body(ui::Ui& ui, RoomContext cx, const ui::Tokens& colours) {
  std::string name;
  if (const engine::Document* doc = cx.document()) name = doc->name;
  // The name goes in after translation, so each language can place {name} where its word order
  // needs it.
  const std::string question = i18n::fmt(
      i18n::t("Revert to the previously saved version of “{name}”? Changes since then can't be undone afterwards."),
      {{"name", name}});
  ui.label_wrapped(question, ui.ctx().style().text_style(ui::TextStyle::Body), colours.text);
}

}  // namespace

void plug_in(RoomContext cx) {
  plug_in_properties(cx);
  // The two bodies end with the standard footer.
  DialogKind revert;
  // Captures `cx` by value: the body runs long after this call has returned, when a reference to
  // the parameter would dangle.
  revert.body = [cx](ui::Ui& ui, Dialog, const ui::Tokens& colours, DialogOutcome&) {
    revert_body(ui, cx, colours);
    return false;
  };
  // Replaces the whole entry, so a confirmation set earlier through `confirm_with` would be lost;
  // one set later is kept.
  cx.dialog_kinds.fill(Dialog::Kind::Revert, std::move(revert));
  DialogKind shortcuts;
  shortcuts.body = [](ui::Ui& ui, Dialog, const ui::Tokens&, DialogOutcome&) {
    shortcuts_table(ui, shortcut_rows());
    return false;
  };
  cx.dialog_kinds.fill(Dialog::Kind::Shortcuts, std::move(shortcuts));
}

}  // namespace tavrel::desktop::dialogs
