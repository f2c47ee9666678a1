// The words of a rendered page as field detection reads them: glyphs of one
// line run together, a fill-in line of underscores kept a word of its own,
// in page user space.
#pragma once

#include <vector>

#include "engine/overview.h"
#include "forms/detect.h"
#include "render/page_text.h"

namespace tavrel::js {

// The page's words in glyph order, their rectangles mapped from the
// displayed page into user space with the page's rotation undone.
std::vector<forms::detect::Word> page_words(const render::PageText& text, const engine::PageInfo& page);

}  // namespace tavrel::js
