/*
 * Registers measuring_step as a page step and panel_body as the measuring panel's body; the room
 * itself isn't used.
 */
#include "measure/plug_in.h"

#include "canvas/area/page_steps.h"
#include "measure/measuring.h"
#include "measure/panel.h"
#include "panels/tools/pane_widgets.h"

namespace tavrel::desktop::measure_ui {

void plug_in(RoomContext) {
  canvas::plug_page_step("measuring", measuring_step);
  panels::plug_measure_panel(panel_body);
}

}  // namespace tavrel::desktop::measure_ui
