// Whether a pop-up (a menu, a context menu, a combo box's list) is open: a
// surface that reads its own keys leaves them to it.
#pragma once

#include "ui/context.h"

namespace tavrel::ui {

bool popup_open(Context& ctx);

}  // namespace tavrel::ui
