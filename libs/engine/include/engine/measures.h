// Change requests for measurements made from the measuring library's own
// values.
#pragma once

#include <string>

#include "engine/edit.h"
#include "measure/measurement.h"

namespace tavrel::engine {

// The request that adds this measurement ("Measure distance", …): the
// measurement travels in the edit's record.
Edit::Measure measure_edit(measure::NewMeasurement measurement);

// The request that gives the rectangle of a page (user space, lower-left to
// upper-right) a drawing scale as a viewport named `name` ("Set measurement
// scale").
Edit::SetScale scale_edit(PageIndex page, Rect4 rect, std::string name, measure::Scale scale);

}  // namespace tavrel::engine
