/*
 * Connects the Accessibility page and two dialogs to the window. The page's body only queues the
 * user's action, and the handler registered here passes it to carry_out. Each dialog body draws
 * from room state and reports through the outcome, while its confirm callback does the actual
 * work.
 */
#include <utility>

#include "a11y/a11y_drafts.h"
#include "a11y/alt_text.h"
#include "a11y/checker.h"
#include "app/room_context.h"
#include "canvas/area/requests.h"
#include "dialogs/dialog_kinds.h"
#include "panels/inspector/inspector.h"
#include "panels/workspace/panel_context.h"

namespace tavrel::desktop::a11y_ui {

void plug_in(RoomContext cx, std::function<void()> show_page) {
  cx.state<A11yState>().show_page = std::move(show_page);

  panels::plug_page_body(RightPanel::Accessibility, [](const panels::PanelContext& pc, ui::Ui& ui, const ui::Tokens& t,
                                                       engine::Document& doc, DocView&, panels::InspectorRequests&) {
    const RoomContext& room = pc.room;
    if (auto action = panel(ui, t, room.state<A11yState>(), doc.id)) {
      room.requests.push(PanelRequest{*action});
    }
  });
  cx.requests.handle<PanelRequest>([cx](PanelRequest& r) { carry_out(cx, r.action); });

  dialogs::DialogKind alt;
  alt.title = "Set Alternate Text";
  alt.width = 520;
  alt.body = [cx](ui::Ui& ui, Dialog, const ui::Tokens& t, DialogOutcome& outcome) {
    AltDraft& draft = cx.state<AltDraft>();
    // The draft names its document by id, which is looked up on every draw instead of keeping a
    // pointer between frames; without an id, alt_body gets null.
    const engine::Document* doc = draft.doc ? cx.session.get(*draft.doc) : nullptr;
    const AltFlags flags = alt_body(ui, t, draft, doc);
    outcome.alt_text = flags.save;
    // Joined with the value already there, so a close requested elsewhere is not undone.
    outcome.close = outcome.close || flags.close;
    return true;
  };
  alt.confirm = [cx](DialogOutcome&, Dialog) { save_alt_text(cx); };
  cx.dialog_kinds.fill(Dialog::Kind::AltText, std::move(alt));

  dialogs::DialogKind options;
  options.title = "Accessibility Checker Options";
  options.width = 520;
  options.body = [cx](ui::Ui& ui, Dialog, const ui::Tokens& t, DialogOutcome& outcome) {
    const engine::Document* doc = cx.document();
    // With no document open the dialog is drawn as for a single page.
    const OptionsFlags flags = options_body(ui, t, cx.state<A11yOptions>(), doc != nullptr ? doc->page_count() : 1);
    outcome.accessibility = flags.start;
    outcome.close = outcome.close || flags.close;
    return true;
  };
  options.confirm = [cx](DialogOutcome&, Dialog) { start_checking(cx); };
  cx.dialog_kinds.fill(Dialog::Kind::AccessibilityOptions, std::move(options));
}

}  // namespace tavrel::desktop::a11y_ui
