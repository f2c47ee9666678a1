// The stamp palette's Custom section, filled in by the room that keeps the
// custom stamps; until then PaneWidgets::custom_stamps draws nothing.
#pragma once

#include "ui/context.h"

namespace tavrel::desktop::panels {

struct PanelContext;

using CustomStampsSection = void (*)(const PanelContext& cx, ui::Ui& ui, ui::Color32 secondary);
void plug_custom_stamps(CustomStampsSection section);

}  // namespace tavrel::desktop::panels
