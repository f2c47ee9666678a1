// The camera view's actions that wait for the end of the frame (the view
// leaves them in its `page_command`): straighten the photographed page,
// close the view, turn the straightened page, and close the view to run a
// command. Main thread only.
#pragma once

#include <array>
#include <span>

#include "engine/overview.h"
#include "ui/types.h"

namespace tavrel::desktop {
struct RoomContext;
}

namespace tavrel::desktop::camera {

// The camera view's corners (displayed-page points, origin top left) as
// points of the page's crop box in page space, in 32-bit floats as the
// page's figures are; a displayed size under 0.001 counts as 0.001.
std::array<std::array<double, 2>, 4> page_corners(const engine::PageInfo& page, const std::array<ui::Vec2, 4>& corners);

// Registers the handler of the tabs' camera actions, the corner steps of
// the pages and the bar over the canvas.
void plug_in(RoomContext room);

}  // namespace tavrel::desktop::camera
