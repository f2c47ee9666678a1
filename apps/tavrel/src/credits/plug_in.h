// What the credits plug into the application: the About dialog kind. It
// needs nothing of the application but the table of dialog kinds.
#pragma once

namespace tavrel::desktop::dialogs {
class DialogKinds;
}

namespace tavrel::desktop::credits {

void plug_in(dialogs::DialogKinds& kinds);

}  // namespace tavrel::desktop::credits
