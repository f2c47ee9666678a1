// Visual order of mixed-direction text. The window draws a text left to right
// and gives each stretch of right-to-left script its own direction (see
// ui/text.h); these functions do the rest of the Unicode Bidirectional
// Algorithm beforehand: they order the runs, place neutral characters, mirror
// brackets and drop the directional formatting characters.
#pragma once

#include <string>
#include <string_view>

#include "ui/cow_text.h"

namespace tavrel::ui::bidi {

// Appends `text` in visual order to `out` (never cleared). Every paragraph
// gets the base direction: right to left with `rtl`, else left to right.
// Stretches of right-to-left script keep their logical order (the window
// draws them right to left); other characters of a right-to-left run are
// reversed, with (), [], {}, <> and «» mirrored.
void push_visual(std::string& out, std::string_view text, bool rtl);

// `text` in visual order with a left-to-right base: the text itself, without
// copying, when it holds no right-to-left script character (the common case:
// one scan, no allocation).
CowText visual(std::string_view text);

}  // namespace tavrel::ui::bidi
