// The form tools' part of the edit path's hooks (files/edit_hooks.h): the
// field being filled.
#pragma once

namespace tavrel::desktop::forms_ui {

void plug_edit_hooks();

}  // namespace tavrel::desktop::forms_ui
