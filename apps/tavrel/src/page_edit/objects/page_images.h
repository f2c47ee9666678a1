// A page's own pictures under the Edit text tool: outlined on the page,
// selected by a click, moved by a drag, resized by a corner keeping their
// proportions, and deleted with Delete or Backspace. The pictures of each
// page are read once per document revision (`ImageView`, the view's
// `images`); a drag ends as one "Move image" edit on the view's queued
// edits. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

#include "canvas/view/page_xform.h"
#include "edit/images.h"
#include "ui/context.h"

namespace tavrel::desktop {
class DocView;
}
namespace tavrel::engine {
class Document;
}
namespace tavrel::desktop::canvas {
struct PageStepCx;
struct KeyCx;
}  // namespace tavrel::desktop::canvas

namespace tavrel::desktop::image_ui {

using edit::images::PageImage;

// A press this close to a corner (screen points) resizes from it.
inline constexpr float kCornerReach = 8;
// A resize keeps at least this share of the starting size.
inline constexpr float kSmallest = 0.05f;

enum class Corner : std::uint8_t { TopLeft, TopRight, BottomLeft, BottomRight };

// The first corner of `box` (in the order of `Corner`) closer than
// `kCornerReach` to `at`; none when no corner is.
std::optional<Corner> corner_at(const ui::Rect& box, ui::Vec2 at);
// The corner of `box` opposite `corner`: the anchor of a resize from it.
ui::Vec2 opposite(const ui::Rect& box, Corner corner);

// The rectangle a resize of `start` about `anchor` makes with the pointer at
// `pointer`: the proportions kept, the larger of the two axes' scales (at
// least `kSmallest`), on the pointer's side of the anchor on each axis.
ui::Rect resized(const ui::Rect& start, ui::Vec2 anchor, ui::Vec2 pointer);

struct ImageSelection {
  enum class State : std::int8_t { None = -1, Moving = 0, Resizing = 1, Selected = 2 };
  std::size_t page = 0;
  std::size_t index = 0;
  ui::Vec2 press;
  State state = State::None;
  // The fixed corner of a resize.
  ui::Vec2 anchor;
  bool dragging() const { return state == State::Moving || state == State::Resizing; }
};

// A tab's pictures as last read, per page, the selected one and the one the
// context menu was opened on.
struct ImageView {
  ImageSelection selection;
  // The picture a secondary click fell on (page, index).
  std::optional<std::pair<std::size_t, std::size_t>> menu_target;
  // Reads a page's pictures; the engine's own by default (tests give
  // theirs).
  std::function<std::vector<PageImage>(const engine::Document&, std::size_t)> read;

  // The page's pictures at the document's revision; a page that cannot be
  // read has none.
  const std::vector<PageImage>& images(const engine::Document& doc, std::size_t page);
  // The selected picture when it lies in its page's list.
  const PageImage* selected(const engine::Document& doc);

 private:
  struct Read {
    std::uint64_t revision = 0;
    std::vector<PageImage> images;
  };
  std::unordered_map<std::size_t, Read> pages_;
};

// One page's part of the frame as the picture tools see it.
struct PageInput {
  DocView& view;
  std::span<const PageImage> images;
  std::size_t page = 0;
  const PageXform& xform;
  std::span<const engine::PageInfo> pages;
  const ui::Response& response;
  // An earlier step of the page took the pointer: only the outlines show.
  bool taken = false;
};

// Outlines, selection, drags and the menu's target on one page; true while
// a picture is under the pointer or being dragged, so that the paragraphs
// leave the pointer alone.
bool page_input(ui::Ui& ui, const PageInput& in);

// The page step of the row "existing images and text paragraphs", run before
// the paragraphs; true when it took the pointer.
bool image_step(ui::Ui& ui, canvas::PageStepCx& cx);
// Row "image keys": Delete or Backspace deletes the selected picture.
void image_keys(canvas::KeyCx& cx);

}  // namespace tavrel::desktop::image_ui
