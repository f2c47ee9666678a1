// The "Edit image" rows of a selected added picture: the buttons that turn,
// flip and replace it and the crop fields, each change one edit.
#pragma once

#include <array>

#include "edit/added.h"
#include "engine/edit.h"
#include "panels/tools/pane_widgets.h"
#include "ui/context.h"

namespace tavrel::desktop::content_ui {

// Rotate counterclockwise and clockwise, flip horizontal and vertical
// (changing `copy`), and Replace image.
panels::ImageAction image_buttons(ui::Ui& ui, edit::added::Picture& copy);
// The four crop fields in whole percent, 0 to 45; true when a value was
// typed or a drag of one ended (even one that did not move).
bool crop_fields(ui::Ui& ui, std::array<int, 4>& percents);
// The "Replace image" picker for the added picture.
void replace_image(const panels::PanelContext& cx, engine::ItemRef item);

}  // namespace tavrel::desktop::content_ui
