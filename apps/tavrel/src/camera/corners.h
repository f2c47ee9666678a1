// The camera tool on the canvas: the four corners of a photographed sheet
// dragged on its page over a shaded surround, and the bar over the canvas
// that straightens the page, turns the result, or moves on to cropping or
// organising. The corners are displayed-page points (`CameraEdit`); the bar
// only leaves its request in the view's `page_command`, carried out after
// the frame (camera/page_actions.h). Main thread only.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <vector>

#include "canvas/view/page_xform.h"
#include "ui/context.h"

namespace tavrel::desktop {
struct CameraEdit;
}
namespace tavrel::desktop::canvas {
struct PageStepCx;
struct AreaCx;
}  // namespace tavrel::desktop::canvas

namespace tavrel::desktop::camera {

// New corners stand this share of the displayed width and height inside
// the page.
inline constexpr float kInset = 0.05f;
// A corner is grabbed within this many screen points.
inline constexpr float kGrab = 12;

// The corners of a `size` page inset by `kInset`, top-left, top-right,
// bottom-right, bottom-left.
std::array<ui::Vec2, 4> inset_corners(ui::Vec2 size);

// A corner of a page displayed at `size` on screen, and a screen point back
// as a corner, clamped to the page.
ui::Vec2 to_screen(const PageXform& xform, ui::Vec2 size, ui::Vec2 corner);
ui::Vec2 from_screen(const PageXform& xform, ui::Vec2 size, ui::Vec2 point);

// The corner nearest to `at` among those within `kGrab` of it (the earlier
// on equal distance); none when all are farther.
std::optional<std::size_t> grab(const std::array<ui::Vec2, 4>& screen, ui::Vec2 at);

// The shade around the quadrilateral `quad` (screen, in its drawing order)
// inside the page's rectangle: for each of its edges the band to the page
// edge paired with it, two triangles each, as one mesh's vertices and
// triangles; triangles of no area are left out.
struct Shade {
  std::vector<ui::MeshVertex> vertices;
  std::vector<std::uint32_t> indices;
};
Shade shade(const ui::Rect& page, const std::array<ui::Vec2, 4>& quad);

// Row "camera page corners": places and drags the corners on a page.
bool corner_step(ui::Ui& ui, canvas::PageStepCx& cx);
// Row "camera quadrilateral": the shade, outline and handles.
bool quadrilateral_step(ui::Ui& ui, canvas::PageStepCx& cx);
// Row "camera bar" of the steps after the pages.
void camera_bar(ui::Ui& ui, canvas::AreaCx& cx);

}  // namespace tavrel::desktop::camera
