// The commands of form preparation that work on the active tab's
// selection: Ctrl+A over the current page, and the field properties of the
// primary field (asks::FieldProps).
#pragma once

namespace tavrel::desktop {
struct RoomContext;
}

namespace tavrel::desktop::prepare {

void select_all(RoomContext room);
void field_properties(RoomContext room);

}  // namespace tavrel::desktop::prepare
