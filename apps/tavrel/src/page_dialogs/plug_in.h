// What the page dialogs plug into the application: the crop and area-mark
// page steps and their handlers of the request queue.
#pragma once

namespace tavrel::desktop {
class TavrelApp;
}

namespace tavrel::desktop::page_dialogs {

void plug_in(TavrelApp& app);

}  // namespace tavrel::desktop::page_dialogs
