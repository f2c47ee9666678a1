// The edits of a page's own text, as rows of the engine's dispatch table.
#pragma once

#include "engine/features.h"

namespace tavrel::engine {

// Fills the rows of ReplaceLine (one line of text_lines) and RewriteBlock
// (one paragraph of text_blocks, whose record is an
// `edit::text::BlockStyle`). The font the new text was set in is not
// reported: the text tools read the line again. Also EditImage: one picture
// of edit::images::page_images moved, turned, flipped, replaced or deleted.
void plug_text_rows(Features& features);

}  // namespace tavrel::engine
