// The settings document's text while the rooms' sections restore from it,
// for a room whose records may not give a key twice: the document's reader
// keeps only the last of such keys. A rooms' state (RoomContext::state);
// empty outside the restore.
#pragma once

#include <string_view>

namespace tavrel::desktop {

struct SettingsText {
  std::string_view text;
};

}  // namespace tavrel::desktop
