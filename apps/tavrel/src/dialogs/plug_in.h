// The requests the dialog host answers itself, until the features behind
// them come: the link dialog and the signature pad open without drafts.
#pragma once

namespace tavrel::desktop {
class TavrelApp;
}

namespace tavrel::desktop::dialogs {

void plug_in(TavrelApp& app);

}  // namespace tavrel::desktop::dialogs
