// Middle-button panning: pressing the middle button over the canvas grabs
// the pages, which then follow the pointer until the button is let go.
#pragma once

#include "ui/context.h"
#include "ui/types.h"

namespace tavrel::desktop {

struct AutoScroll {
  // A middle-button drag is in progress.
  bool dragging = false;
  // The pointer at the drag's previous frame, in points.
  ui::Vec2 last;
  // The middle button was pressed, let go or held in this frame, or a drag
  // is in progress: other handling leaves the middle button alone.
  bool busy = false;

  // Once a frame, with the canvas's region and rectangle: how far the
  // content moves in this frame ((0, 0): not at all). A drag starts only
  // on a press over the canvas itself (not over a bar or menu above it)
  // while no widget has the keys.
  ui::Vec2 update(ui::Ui& region, ui::Rect canvas);
  // The grabbing hand while dragging.
  void paint(ui::Ui& region) const;
  // No drag and not busy (the canvas does not take input).
  void stop() {
    dragging = false;
    busy = false;
  }
};

}  // namespace tavrel::desktop
