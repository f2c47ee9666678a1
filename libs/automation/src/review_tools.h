// Wiring of the comment review tools into every automation session.
#pragma once

#include "automation/automation.h"

namespace tavrel::automation {

// Serves comment_list, comment_edit, comment_delete, comment_reply,
// comment_set_status, comment_mark, comment_lock, comments_hide and
// comments_summarize through Automation::install.
void install_review_tools(Automation& automation);

}  // namespace tavrel::automation
