// What making new documents plugs into the application: the "Create PDF
// from images" dialog kind.
#pragma once

namespace tavrel::desktop {
class TavrelApp;
}

namespace tavrel::desktop::create_ui {

void plug_in(TavrelApp& app);

}  // namespace tavrel::desktop::create_ui
