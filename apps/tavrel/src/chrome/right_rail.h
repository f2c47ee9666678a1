// The right rail: one button per inspector page at the top, and the active
// view's controls stacked from the bottom (zoom, page display, rotation,
// fit, the zoom percentage, page stepping, the page count and the page
// field).
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "app/tavrel_app.h"
#include "ui/context.h"

namespace tavrel::desktop::chrome {

// The inspector is shown in the workspace: the active panel of a floating
// window or of a tab group, or an open entry of a stack.
bool inspector_visible(const Workspace& workspace);
// The zoom as the rail shows it: "66%".
std::string zoom_percent(float zoom);
// The button of one inspector page: selected while that page is shown; the
// marker dot while `marked` and not selected; a click hides the page shown
// or shows this one.
void rail_panel_button(TavrelApp& app, ui::Ui& ui, RightPanel page, std::string_view icon, std::string_view label,
                       bool marked);
// The view controls of the bottom of the rail for `view`, with its
// document's page labels; the command chosen in the page display menu.
std::optional<std::string_view> rail_view_controls(ui::Ui& ui, DocView& view, std::span<const std::string> labels);
// The page display button's menu: fits, zooms, the page layout block, Read
// and Full screen; the command chosen.
std::optional<std::string_view> rail_view_menu(ui::Ui& ui, DocView& view);

}  // namespace tavrel::desktop::chrome
