// Wiring of the tools that list and change a page's own text and pictures.
#pragma once

#include <array>

#include "automation/automation.h"

namespace tavrel::automation {

// A user-space rectangle on the displayed page (origin top left, y down):
// [x0, y0, x1, y1], smaller coordinates first, each rounded to hundredths of
// a point; a coordinate that is not finite is null.
json::Value displayed_rect(const inspect::PageInfo& page, const std::array<double, 4>& rect);

// Serves text_lines, text_paragraphs, text_edit, page_images, image_edit and
// image_save through Automation::install.
void install_page_edit_tools(Automation& automation);

}  // namespace tavrel::automation
