// The combine page's page preview: one page of a file shown large over the
// page, with previous and next buttons and keys.
#pragma once

#include "ui/types.h"

namespace tavrel::ui {
class Context;
struct Tokens;
}  // namespace tavrel::ui

namespace tavrel::desktop {

struct RoomContext;

namespace combine_grid {

// The picture area of the preview in a window of `window` points.
ui::Vec2 preview_area(ui::Vec2 window);

// The preview modal, once a frame while one is open; closes it when its file
// can no longer be shown.
void preview(RoomContext cx, ui::Context& ctx, const ui::Tokens& tokens);

}  // namespace combine_grid
}  // namespace tavrel::desktop
