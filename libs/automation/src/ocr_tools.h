// Wiring of the text-recognition tools into every automation session.
#pragma once

#include "automation/automation.h"

namespace tavrel::automation {

// Serves ocr_status, ocr_recognize and ocr_recognize_files.
void install_ocr_tools(Automation& automation);

}  // namespace tavrel::automation
