// Set Alternate Text apart from drawing: the draft made for the active
// document, the region of the page a figure's picture is rendered from, and
// the draft applied as one undo step.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "a11y/a11y_drafts.h"

namespace tavrel::desktop::a11y_ui {

// The preview's area, in points.
inline constexpr float kPreviewWidth = 380;
inline constexpr float kPreviewHeight = 220;

// What of a page a figure's picture is: the scale in pixels per point and
// the pixel rectangle at that scale, from the displayed page's top left,
// starting `offset_x` and `offset_y` (parts of a pixel) past pixel (x, y)
// so that it starts where the figure does.
struct PreviewRegion {
  float scale = 1;
  std::uint32_t x = 0;
  std::uint32_t y = 0;
  std::uint32_t width = 1;
  std::uint32_t height = 1;
  float offset_x = 0;
  float offset_y = 0;
  friend bool operator==(const PreviewRegion&, const PreviewRegion&) = default;
};

// None for a figure without a page or rectangle, on a page past `pages`, or
// whose picture would be unreasonably large.
std::optional<PreviewRegion> preview_region(const a11y::alt::Figure& figure, std::span<const inspect::PageInfo> pages,
                                            float pixels_per_point);
// How much larger than its pixels a picture of `width` × `height` is shown
// in the preview area: it fits, and is never more than doubled.
float shown_scale(float width, float height);

// Lists the active document's figures into a new draft and opens the
// editor; nothing without an active document.
void start_alt_text(RoomContext cx);
// Applies the draft as one undo step and empties it; a refused edit keeps
// the draft, with everything typed, and the editor open.
void save_alt_text(RoomContext cx);

// The editor's body over the draft; `doc` is the draft's document while it
// is open.
struct AltFlags {
  bool save = false;
  bool close = false;
};
AltFlags alt_body(ui::Ui& ui, const ui::Tokens& tokens, AltDraft& draft, const engine::Document* doc);

}  // namespace tavrel::desktop::a11y_ui
