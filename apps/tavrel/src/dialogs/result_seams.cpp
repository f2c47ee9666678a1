// The operations that confirmed dialogs hand over to features still to come:
// each does nothing until its feature replaces the body, and none reports
// success.
#include "app/tavrel_app.h"

namespace tavrel::desktop {

bool TavrelApp::print_now() { return false; }
void TavrelApp::optimize_with_draft() {}
void TavrelApp::apply_link_edit(engine::Edit) {}
void TavrelApp::redact_pages_now() {}
void TavrelApp::redact_search_now() {}
void TavrelApp::start_export(std::filesystem::path, ExportJob) {}
void TavrelApp::apply_protect() {}
void TavrelApp::start_ocr() {}
void TavrelApp::run_compare() {}
void TavrelApp::run_accessibility_check() {}

}  // namespace tavrel::desktop
