// "ocr.enhance_camera": the camera-corner tool, with the sheet's corners
// found on the current page placed as its handles.
#pragma once

#include "inspect/records.h"
#include "ui/types.h"

namespace tavrel::desktop {

class TavrelApp;

namespace chrome {

// A page-space point as displayed-page units of the page (origin top left,
// y down, the page's rotation applied); a crop box of no width or height
// counts as 0.001 wide or high.
ui::Vec2 camera_corner_to_view(const inspect::PageInfo& page, double x, double y);
// Chooses the camera-corner tool, finds the corners on the active tab's
// current page (synchronously) and says how to go on.
void enhance_camera(TavrelApp& app);

}  // namespace chrome
}  // namespace tavrel::desktop
