#include "forms/plug_in.h"

#include <algorithm>
#include <string>
#include <vector>

#include "app/room_context.h"
#include "canvas/doc_view.h"
#include "canvas/page_steps.h"
#include "canvas/requests.h"
#include "dialogs/dialog_kinds.h"
#include "forms/button_actions.h"
#include "forms/canvas_plugs.h"
#include "forms/edit_hooks.h"
#include "forms/field_overlays.h"
#include "forms/form_filling.h"

namespace tavrel::desktop::forms_ui {

void plug_in(RoomContext room) {
  canvas::plug_page_step("form authoring", canvas::form_authoring_step);
  canvas::plug_page_step("form filling", canvas::form_filling_step);
  canvas::plug_page_step("form field overlays", canvas::field_overlay_step);
  canvas::plug_page_menu("field menu", canvas::page_field_menu);
  canvas::plug_area_step("form frame", form_frame_step);
  canvas::plug_area_step("field editor", field_editor_step);
  canvas::plug_canvas_keys("form keys", form_keys);
  canvas::plug_frame_end("field properties", field_properties);
  plug_edit_hooks();
  for (const Dialog::Kind kind : {Dialog::Kind::FieldProps, Dialog::Kind::BulkFieldProps}) {
    dialogs::DialogKind props;
    props.title = "Field Properties";
    props.width = 600;
    room.dialog_kinds.fill(kind, std::move(props));
  }
  room.requests.handle<asks::FieldProps>([room](asks::FieldProps& r) {
    // Several selected fields, the asked one among them, share one dialog.
    const std::vector<std::string> names = room.active && *room.active < room.tabs.size()
                                               ? room.tabs[*room.active].prepare->names()
                                               : std::vector<std::string>{};
    const bool bulk = names.size() > 1 && std::ranges::find(names, r.name) != names.end();
    room.dialog = Dialog{bulk ? Dialog::Kind::BulkFieldProps : Dialog::Kind::FieldProps};
  });
  room.requests.handle<asks::FormButtons>([room](asks::FormButtons& r) { button_requests(room, r.tab); });
}

}  // namespace tavrel::desktop::forms_ui
