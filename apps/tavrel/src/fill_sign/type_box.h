// The Fill & Sign text box on the page: the tab's one box is a `TypedBox`
// among its pending typing, so Save and Close commit it; the field over the
// page is sized to the text and the zoom, and it ends with Escape (nothing
// kept) or with the focus leaving it (its mark queued).
#pragma once

#include <optional>
#include <string_view>

#include "canvas/view/doc_view.h"
#include "fill_sign/marks.h"

namespace tavrel::desktop::fill_sign {

// The tab's open box; none when it has none.
TypedBox* type_box(DocView& view);
// Puts `box` in the place of the tab's box (none: the tab has no box).
void replace_type_box(DocView& view, const std::optional<TypeBox>& box);

// The field's least width at `scale` screen points a page point: 6 page
// points a character, as for 8 characters at least, kept within 60..600
// screen points; and its font size, 10 page points but at least 8 on screen.
float type_box_width(std::string_view text, float scale);
float type_box_font(float scale);

// How this frame ends the box: Escape drops it even when the focus leaves
// it too; the focus leaving it otherwise commits it.
enum class BoxEnd : std::uint8_t { Keep, Drop, Commit };
BoxEnd box_end(bool escape, bool lost_focus);

// Draws the tab's box on its page when the page is on screen (else the box
// waits, text and all) and ends it as the frame says: a commit queues the
// mark of its trimmed text, none for blank text.
void type_box_frame(ui::Ui& ui, DocView& view, std::span<const engine::PageInfo> pages, std::string_view author);

}  // namespace tavrel::desktop::fill_sign
