// The measuring section of the tools panel: the tools, the reading, the
// label, snapping, the drawing scale, the saved measurements and their
// export.
#pragma once

#include <string>

#include "measure/measurement.h"
#include "ui/context.h"

namespace tavrel::desktop::panels {
struct PanelContext;
}

namespace tavrel::desktop::measure_ui {

// Draws the section for the active tab and carries out what was clicked in
// it: Apply scale queues the tab's scale edit, a saved measurement picked
// in the list is shown on its page, a tool chosen is armed, and the export
// runs.
void panel_body(const panels::PanelContext& cx, ui::Ui& ui);

// A saved measurement's row: "Page 3: 12.50 ft Hall".
std::string row_text(const measure::Measurement& m);

}  // namespace tavrel::desktop::measure_ui
