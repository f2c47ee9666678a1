// The commands of form preparation that work on the active tab's
// selection: Ctrl+A over the current page, and the field properties.
#include "forms/prepare/prepare_commands.h"

#include "app/room_context.h"
#include "canvas/area/requests.h"
#include "canvas/view/doc_view.h"
#include "forms/prepare/prepare.h"

namespace tavrel::desktop::prepare {

void select_all(RoomContext room) {
  if (!room.active || *room.active >= room.tabs.size()) return;
  DocView& view = room.tabs[*room.active];
  const engine::Document* doc = room.session.get(view.doc_id);
  if (doc == nullptr || !doc->fields) return;
  select_all(view.prepare, *doc->fields, view.page);
}

void field_properties(RoomContext room) {
  if (!room.active || *room.active >= room.tabs.size()) return;
  // A copy: opening the properties may change the selection.
  const std::optional<FieldPick> primary = room.tabs[*room.active].prepare->primary;
  if (primary) room.requests.push(asks::FieldProps{primary->name, primary->widget});
}

}  // namespace tavrel::desktop::prepare
