// The context menu of a page's own picture under the Edit text tool: turn,
// flip, replace, save and delete it. Each row closes the menu; the turns,
// flips and the delete become one image edit on the view's queued edits,
// Replace and Save leave the canvas an image request. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "canvas/area/canvas.h"
#include "edit/images.h"
#include "engine/edit.h"
#include "ui/context.h"

namespace tavrel::desktop::image_ui {

enum class MenuAction : std::uint8_t {
  RotateClockwise,
  RotateCounterclockwise,
  FlipHorizontal,
  FlipVertical,
  Replace,
  Save,
  Delete
};

struct MenuRow {
  MenuAction action;
  std::string_view label;
};
// The rows in their order (a separator before Delete).
std::span<const MenuRow> menu_rows();

// Whether `action` is offered for picture `index` of a page listing
// `images`: Replace and Save only for a picture of the list that is not
// grouped Form artwork.
bool offered(MenuAction action, std::span<const edit::images::PageImage> images, std::size_t index);

// What choosing `action` on picture `index` of `page` makes: the edit to
// queue, or the image request to leave (one of the two).
struct MenuChoice {
  std::optional<engine::Edit> edit;
  std::optional<canvas::ImageRequest> request;
};
MenuChoice choose(MenuAction action, std::size_t page, std::size_t index);

// Row "image menu" of the page menu: the whole menu while the Edit text tool
// was opened on a picture.
bool image_menu(ui::Ui& menu, canvas::PagePass& pass);

}  // namespace tavrel::desktop::image_ui
