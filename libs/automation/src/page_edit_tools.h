// Wiring of the tools that list and change a page's own text and pictures.
#pragma once

#include "automation/automation.h"

namespace tavrel::automation {

// Serves text_lines, text_paragraphs, text_edit, page_images, image_edit and
// image_save through Automation::install.
void install_page_edit_tools(Automation& automation);

}  // namespace tavrel::automation
