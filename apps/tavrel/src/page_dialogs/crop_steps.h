// Two rectangle drags of the page pass: the Crop tool, whose drag sets the
// page's crop box and whose double click asks for Set Page Boxes, and the
// area mode of the Highlight and Redact tools, whose drag away from the text
// marks a rectangle instead of selecting text.
#pragma once

#include "canvas/area/canvas.h"

namespace tavrel::desktop::canvas {

// The shortest sides of a crop and of an area mark on screen, in points.
inline constexpr float kMinCropSide = 4;
inline constexpr float kMinAreaSide = 3;

// The Crop tool on a page (only where pages may be organised): the shade
// outside the rectangle while dragging, the "Crop page" edit queued on
// release, the page made current and Set Page Boxes asked for on a double
// click. True while it holds the pointer.
bool crop_step(ui::Ui& ui, PageStepCx& cx);
// The area mode: a drag that starts where the page has no character leaves
// one quadrilateral, its upper edge first, as the view's text mark.
bool area_mark_step(ui::Ui& ui, PageStepCx& cx);

}  // namespace tavrel::desktop::canvas
