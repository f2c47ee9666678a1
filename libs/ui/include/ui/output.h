// What a frame asks of the window: viewport commands, clipboard, cursor,
// the next repaint, and the accessibility tree.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "ui/access.h"
#include "ui/types.h"

namespace tavrel::ui {

namespace viewport {
struct Title {
  std::string title;
};
// Bring the window to the front (and out of the minimised state).
struct Focus {};
struct Minimized {
  bool minimized = false;
};
// Ask to close: the next frame sees close_requested and may cancel.
struct Close {};
// Sent in a frame whose input has close_requested: the window stays open.
struct CancelClose {};
struct Fullscreen {
  bool fullscreen = false;
};
// Maximise the window, or restore it from the maximised state.
struct Maximized {
  bool maximized = false;
};
// Move the window with the pointer while the primary button stays down (the
// title bar's drag).
struct StartDrag {};
struct InnerSize {
  Vec2 size;
};
// Delivered as event::Screenshot with the same user data in a later frame.
struct Screenshot {
  std::uint64_t user_data = 0;
};
// Open an address in the web browser (the caller checks that it is safe).
struct OpenUrl {
  std::string url;
  bool new_tab = true;
};
}  // namespace viewport

using ViewportCommand = std::variant<viewport::Title, viewport::Focus, viewport::Minimized, viewport::Close,
                                     viewport::CancelClose, viewport::Fullscreen, viewport::Maximized,
                                     viewport::StartDrag, viewport::InnerSize, viewport::Screenshot, viewport::OpenUrl>;

enum class CursorIcon : std::uint8_t {
  Default,
  PointingHand,
  Text,
  ResizeHorizontal,
  ResizeVertical,
  // Diagonal, north-west to south-east.
  ResizeNwSe,
  // Diagonal, north-east to south-west.
  ResizeNeSw,
  Move,
  Grab,
  Grabbing,
  NotAllowed,
  // Aiming at a point: drawing a rectangle, selecting a column.
  Crosshair,
  // No pointer: what is drawn under it stands for it.
  None,
};

struct FrameOutput {
  std::vector<ViewportCommand> commands;
  std::optional<std::string> copied_text;
  CursorIcon cursor = CursorIcon::Default;
  // Seconds until the next frame is wanted without input; none: wait for input.
  std::optional<double> repaint_after;
  // The frame's accessibility tree, while accessibility is switched on.
  std::optional<AccessTree> access;
};

}  // namespace tavrel::ui
