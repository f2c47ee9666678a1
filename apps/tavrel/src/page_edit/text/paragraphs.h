// A page's own paragraphs under the Edit text tool: outlined on the page,
// dragged to move, their side edges dragged to widen or narrow them, and a
// click opening the inline editor on one. The paragraphs of each page are
// read once per document revision (`ParagraphView`, the view's
// `paragraphs`); a drag ends as one "Edit text" edit on the view's queued
// edits. The look of a paragraph as the "Format text" panel shows it is
// `look_of`. Main thread only.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

#include "canvas/view/line_editor.h"
#include "canvas/view/page_xform.h"
#include "edit/added.h"
#include "edit/text/lines.h"
#include "engine/edit.h"
#include "ui/context.h"

namespace tavrel::desktop {
class DocView;
}
namespace tavrel::engine {
class Document;
}

namespace tavrel::desktop::edit_text_ui {

using edit::text::TextBlock;
using UserBox = std::array<double, 4>;

// Paragraph outlines lie this many points outside their bounds.
inline constexpr float kOutline = 2;
// An edge drag keeps the two sides this far apart.
inline constexpr float kNarrowest = 12;

enum class Part : std::uint8_t { Body, LeftEdge, RightEdge };
struct Grab {
  Part part = Part::Body;
  std::size_t index = 0;
  friend bool operator==(const Grab&, const Grab&) = default;
};

// The box under `at` (boxes later in the list lie on top) and where it is
// held: near a side edge (6 points outside, up to a quarter of the width
// or 6 points inside, and 6 points above and below) when `edges`, else
// inside it.
std::optional<Grab> grab_at(std::span<const ui::Rect> boxes, ui::Vec2 at, bool edges);

// A screen rectangle of a page in its user space (x0, y0, x1, y1).
UserBox user_box(const PageXform& xform, std::span<const engine::PageInfo> pages, std::size_t page,
                 const ui::Rect& screen);

// The text look of an existing paragraph, guessed from its font name (ASCII
// letters compared in lower case): the standard family, bold and italic
// (its own flags, or the name's words), the size to a tenth of a point and
// its colour; no text, no rectangle, left aligned.
edit::added::TextBox look_of(const TextBlock& paragraph);

// The text look's font, size, alignment and colour given to a paragraph's
// look; its extras stay.
void take_look(ParagraphLook& look, const edit::added::TextBox& box);

// The inline editor holds text or a look not yet applied.
bool unapplied(const LineEditor& editor);

// The rectangle a drag of `part` by `by` makes of `box`: a move shifts it,
// an edge drag moves that side only, never nearer than `kNarrowest` to the
// other one.
ui::Rect dragged(const ui::Rect& box, Part part, ui::Vec2 by);

// The "Edit text" edit a drag of paragraph `index` of `page` makes, from
// its outline `before` to `after` (user space): a move shifts it, an edge
// drag sets its width and, when the left side moved, shifts it sideways.
// None when the rectangle did not change.
std::optional<engine::Edit> geometry_edit(const TextBlock& paragraph, std::size_t page, std::size_t index,
                                          const UserBox& before, const UserBox& after, Part part);

// The inline editor opened on paragraph `index` of `page`, whose outline
// stands at `outline` on screen; `room_right`: the nearer of the page's and
// the canvas's right edges.
LineEditor open_editor(const TextBlock& paragraph, std::size_t page, std::size_t index, const ui::Rect& outline,
                       float room_right);

struct ParagraphDrag {
  std::size_t page = 0;
  std::size_t index = 0;
  ui::Vec2 press;
  Part part = Part::Body;
  // The farthest the pointer has been from the press.
  float travel = 0;
};

// A tab's paragraphs and pictures as last read, per page, and the
// paragraph being dragged.
struct ParagraphView {
  std::optional<ParagraphDrag> drag;

  // The page's paragraphs and picture bounds at the document's revision;
  // a page that cannot be read has none.
  const std::vector<TextBlock>& blocks(const engine::Document& doc, std::size_t page);
  const std::vector<UserBox>& pictures(const engine::Document& doc, std::size_t page);

 private:
  template <class T>
  struct Read {
    std::uint64_t revision = 0;
    T value;
  };
  std::unordered_map<std::size_t, Read<std::vector<TextBlock>>> blocks_;
  std::unordered_map<std::size_t, Read<std::vector<UserBox>>> pictures_;
};

// One page's part of the frame as the paragraph tools see it.
struct PageInput {
  DocView& view;
  std::span<const TextBlock> blocks;
  std::span<const UserBox> pictures;
  std::size_t page = 0;
  const PageXform& xform;
  std::span<const engine::PageInfo> pages;
  const ui::Response& response;
  // The visible part of the canvas.
  ui::Rect visible;
  // An earlier step of the page took the pointer: only the outlines show.
  bool taken = false;
};

// Outlines, drags and the click that opens the editor on one page; true
// when it took the pointer.
bool page_input(ui::Ui& ui, const PageInput& in);

}  // namespace tavrel::desktop::edit_text_ui
