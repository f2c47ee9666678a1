// Typing into a dialog's text field on the headless harness, as a person
// does: focus it, select what it holds, type over it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "ui/input.h"

namespace tavrel::desktop::testing {

template <class Frames>
void type_into(Frames& w, std::string_view label, std::string text) {
  w.act(label, ui::AccessAction::Focus, std::nullopt, 2);
  w.h.key(ui::Key::A, ui::Modifiers{.ctrl = true, .command = true});
  w.frames(1);
  w.h.type(std::move(text));
  w.frames(1);
}

}  // namespace tavrel::desktop::testing
