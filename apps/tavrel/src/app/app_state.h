// A feature room's state kept by the application for the whole run: as with
// a tab's state, only the room's code knows its type, so the application's
// header needs no feature header.
#pragma once

#include "canvas/tab_state.h"

namespace tavrel::desktop {

template <class T>
using AppState = TabState<T>;

}  // namespace tavrel::desktop
