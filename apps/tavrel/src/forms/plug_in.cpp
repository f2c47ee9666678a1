/*
 * Registers the form tools with the canvas, the dialogs and the request queue; it does no form
 * work itself. The callbacks run later, each with its own copy of the room context, and meet in
 * FieldDrafts: a properties request opens a dialog, the dialog's body draws it, and closing it
 * clears the draft.
 */
#include "forms/plug_in.h"

#include <algorithm>
#include <string>
#include <vector>

#include "app/room_context.h"
#include "canvas/area/page_steps.h"
#include "canvas/area/requests.h"
#include "canvas/view/doc_view.h"
#include "dialogs/dialog_kinds.h"
#include "forms/canvas_plugs.h"
#include "forms/fields/field_drafts.h"
#include "forms/fields/fields_page.h"
#include "forms/fill/button_actions.h"
#include "forms/fill/edit_hooks.h"
#include "forms/fill/form_filling.h"
#include "forms/prepare/field_overlays.h"

namespace tavrel::desktop::forms_ui {

void plug_in(RoomContext room) {
  // Preparation and filling exclude each other through form_prep_active, so at most one of the two
  // acts on a page; the overlay step draws in both modes and never takes the pointer.
  canvas::plug_page_step("form authoring", canvas::form_authoring_step);
  canvas::plug_page_step("form filling", canvas::form_filling_step);
  canvas::plug_page_step("form field overlays", canvas::field_overlay_step);
  canvas::plug_page_menu("field menu", canvas::page_field_menu);
  canvas::plug_area_step("form frame", form_frame_step);
  canvas::plug_area_step("field editor", field_editor_step);
  canvas::plug_canvas_keys("form keys", form_keys);
  canvas::plug_frame_end("field properties", field_properties);
  plug_edit_hooks();
  plug_in_fields_page();
  // Both dialogs draw their own titles (one field's by its kind).
  dialogs::DialogKind bulk;
  bulk.width = 600;
  // `room` is captured by value because the parameter is gone by the time the dialog is drawn.
  bulk.body = [room](ui::Ui& ui, Dialog, const ui::Tokens& tokens, DialogOutcome& outcome) {
    return bulk_props_body(room, ui, tokens, outcome);
  };
  // Has to be set before `bulk` is moved into the registry below.
  bulk.closed = [room] { room.state<FieldDrafts>().bulk.reset(); };
  room.dialog_kinds.fill(Dialog::Kind::BulkFieldProps, std::move(bulk));
  dialogs::DialogKind one;
  one.width = 600;
  one.body = [room](ui::Ui& ui, Dialog, const ui::Tokens& tokens, DialogOutcome& outcome) {
    return field_props_body(room, ui, tokens, outcome);
  };
  one.closed = [room] { room.state<FieldDrafts>().one.reset(); };
  room.dialog_kinds.fill(Dialog::Kind::FieldProps, std::move(one));
  room.requests.handle<asks::FieldProps>([room](asks::FieldProps& r) {
    // The active tab may be missing or its index past the end by the time the request is handled;
    // the request is then dropped.
    if (!room.active || *room.active >= room.tabs.size()) return;
    // Several selected fields, the asked one among them, share one dialog.
    const std::vector<std::string> names = room.tabs[*room.active].prepare->names();
    // With A and B selected, asking for B opens the shared dialog for both, while asking for C
    // opens C alone and leaves the selection out of it.
    if (names.size() > 1 && std::ranges::find(names, r.name) != names.end()) {
      open_bulk_field_props(room, names);
      return;
    }
    open_field_props(room, r.name, r.widget);
  });
  // This request names its own tab, so unlike the one above it does not depend on the active tab.
  room.requests.handle<asks::FormButtons>([room](asks::FormButtons& r) { button_requests(room, r.tab); });
}

}  // namespace tavrel::desktop::forms_ui
