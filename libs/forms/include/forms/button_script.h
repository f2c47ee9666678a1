// Whether a push button's action is a script: its calls that are carried
// out natively (an alert, a print, a reset, a page step, an address) are a
// script's effects all the same, refused while scripts are turned off.
#pragma once

#include <span>

#include "cos/ref.h"

namespace tavrel::cos {
class Dict;
class Document;
}  // namespace tavrel::cos

namespace tavrel::forms::af {

// The action button_action reads (the field's /A, else its /AA /U, else the
// same in each widget in order) is a JavaScript action.
bool button_runs_script(const cos::Document& doc, const cos::Dict& field, std::span<const cos::ObjRef> widgets);

}  // namespace tavrel::forms::af
