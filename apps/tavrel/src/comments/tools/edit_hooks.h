// The comment tools' part of the edit path's hooks (files/edit_hooks.h):
// the selected comment after an edit, an undo or a redo.
#pragma once

namespace tavrel::desktop::comments {

void plug_edit_hooks();

}  // namespace tavrel::desktop::comments
