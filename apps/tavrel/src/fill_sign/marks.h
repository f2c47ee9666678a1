// What a Fill & Sign click on a page adds: the edit of a mark (text, check,
// cross, dot, line, date) in its look, and the saved signature or initials
// placed at the click point, turned with the page.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "annot/model.h"
#include "engine/edit.h"
#include "engine/overview.h"
#include "fill_sign/records.h"

namespace tavrel::desktop::fill_sign {

// The add-annotation edit of a Fill & Sign shape: black, opaque, 1.5 wide
// for marks and drawn ink, 0 for text and typed signatures, no fill.
engine::Edit mark_edit(std::size_t page, annot::Shape shape, std::string contents, std::string_view author);
// Typewriter text of size 10 whose box's top-left corner is `point`.
engine::Edit typed(std::size_t page, std::array<double, 2> point, std::string_view text, std::string_view author);
// Drawn strokes as ink starting at `point` along the page's reading
// direction and centred on it across: 150 page units a pad width. None
// without a point.
std::optional<engine::Edit> signature_at(std::size_t page, std::array<double, 2> point, const Strokes& strokes,
                                         int rotation, std::string_view author);
// The height of a typed signature whose outline box is `width` × `height`:
// 150 units wide unless that makes it taller than 32 (24 for initials).
double typed_height(double width, double height, bool initials);
// A saved signature or initials placed at `point`; none when it has
// nothing to draw there.
std::optional<engine::Edit> place(std::size_t page_index, const engine::PageInfo& page, std::array<double, 2> point,
                                  const SavedSig& saved, bool initials, std::string_view author);

}  // namespace tavrel::desktop::fill_sign
