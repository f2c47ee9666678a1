// The modifier keys themselves, which the window system reports with the
// state from before their own event.
#pragma once

#include <cstdint>

#include "ui/input.h"

namespace tavrel::ui {

// Either side of the keyboard.
enum class ModifierKey : std::uint8_t { Ctrl, Shift, Alt, Super };

// The modifiers held once a modifier key went down or up. The window system
// reports the state from before the event (a Ctrl press without Ctrl, its
// release with it), so the key's own modifier follows the key: held when it
// went down, or while the same key on the other side stays down.
Modifiers modifiers_after(Modifiers reported, ModifierKey key, bool pressed, bool other_side_down);

}  // namespace tavrel::ui
