// Measuring on the page: the measure tool's step of the page pass.
#pragma once

#include "canvas/area/canvas.h"

namespace tavrel::desktop::measure_ui {

// The armed measuring tool on one page: the pointer snapped to the page's
// drawing (and to 45-degree steps around the last point with Shift), the
// clicks that place the points, the keys and the double click that end or
// drop the measurement, the live reading, and the measurement in progress
// drawn over the page. True while the pointer is over the page.
bool measuring_step(ui::Ui& ui, canvas::PageStepCx& cx);

}  // namespace tavrel::desktop::measure_ui
