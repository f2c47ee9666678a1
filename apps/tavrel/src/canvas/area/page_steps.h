// What the rooms plug into the canvas: their steps on each page, the rows of
// the page menu, their steps around the pages, their keys, what they take
// of the frame's requests and what their tool does with marked text. Each
// kind keeps its named rows in their order and each room fills its own rows
// from its `plug_in`; a row nobody filled does nothing. The rows are the
// program's, the same for every application object.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/room_context.h"
#include "canvas/area/area_context.h"
#include "canvas/area/canvas.h"

namespace tavrel::desktop {
class Requests;
}

namespace tavrel::desktop::canvas {

// Steps in named rows, run in the rows' order.
template <class Step>
class NamedRows {
 public:
  NamedRows(std::initializer_list<std::pair<std::string_view, Step>> rows) : rows_(rows) {}
  // Fills the row named `name`; false, and nothing filled, when there is no
  // such row.
  bool plug(std::string_view name, Step step) {
    for (auto& [row, filled] : rows_) {
      if (row != name) continue;
      filled = step;
      return true;
    }
    return false;
  }
  // Hands each filled step to `f`, in the rows' order.
  template <class F>
  void each(F&& f) const {
    for (const auto& [row, step] : rows_) {
      if (step != nullptr) f(step);
    }
  }

 private:
  std::vector<std::pair<std::string_view, Step>> rows_;
};

// One step of a tool or overlay on a page; true when it took the pointer.
using PageStep = bool (*)(ui::Ui&, PageStepCx&);
// Fills the row named `row` ("crop", "comment gestures", …); false, and
// nothing filled, when the pass has no row of that name.
bool plug_page_step(std::string_view row, PageStep step);

// A part of the page's context menu, drawn into `menu`; true when it was
// the whole menu and no later part is drawn. Rows: "image menu" (the Edit
// text tool's menu of a picture), "field menu" (while
// form preparation has a field selected), "comment menu" (the selected
// comment's menu, else the page's own rows).
bool plug_page_menu(std::string_view row, PageMenu menu);
// The filled parts, in order (the document area's `PagePass::menus`).
std::vector<PageMenu> plugged_page_menus();

// One frame of the document area as the steps around the pages see it.
struct AreaCx {
  // The canvas's own steps take the document area's context, the rooms'
  // what they are handed: their context, the tool, the comment tools'
  // preferences and whether a tool stays selected after use.
  const AreaContext& area;
  RoomContext room;
  CanvasTool& tool;
  comments::CommentPrefs& comment_prefs;
  bool& keep_tool_selected;
  engine::Session& session;
  std::size_t tab = 0;
  DocView& view;
  engine::Document& doc;
  PagePass& pass;
  // The canvas: what the pages are drawn in.
  ui::Rect canvas;
  // Nothing modal holds the window.
  bool canvas_input = false;
};
using AreaStep = void (*)(ui::Ui& ui, AreaCx& cx);
// Fills a row of the steps around the pages: before them "form frame"; after
// them "field editor", "fill and sign type box", the find bar, "comment
// composer", "stamp placement", the canvas's keys and requests, "camera
// bar", then "quick bar" (the bar a room floats over the canvas, drawn
// last).
bool plug_area_step(std::string_view row, AreaStep step);
// Runs the filled steps before the pages, or those after them, in order.
void run_area_steps(ui::Ui& ui, AreaCx& cx, bool before_pages);

// The document area of a tab whose `organize` is set: the page organiser's
// frame instead of the pages (`canvas_input`: nothing modal holds the
// window); none draws nothing there.
using OrganizerFrame = void (*)(RoomContext room, std::size_t tab, ui::Ui& ui, engine::Document& doc,
                                bool canvas_input);
void plug_organizer(OrganizerFrame frame);
OrganizerFrame plugged_organizer();

// The canvas's keys as a room's key step sees them, while no text field has
// the keyboard. `del`: Delete or Backspace; `escape`: Escape, not with
// Delete and not yet used by an earlier step (which clears it).
struct KeyCx {
  DocView& view;
  const engine::Document* doc = nullptr;
  CanvasTool& tool;
  ui::InputState& in;
  const ToolFlags& flags;
  bool del = false;
  bool escape = false;
  // A status message.
  std::function<void(std::string)> notify;
};
using KeyStep = void (*)(KeyCx& cx);
// Rows, before the canvas's own keys: "comment keys", "form keys", "object
// selection keys", "image keys".
bool plug_canvas_keys(std::string_view row, KeyStep step);
void run_key_steps(KeyCx& cx);

// The frame's requests as a room takes its own, in the canvas's order of
// requests; `preparing`: form preparation is on.
struct FrameEndCx {
  DocView& view;
  FrameRequests& slots;
  bool preparing = false;
  Requests& requests;
};
using FrameEndStep = void (*)(FrameEndCx& cx);
// Rows: "field properties".
bool plug_frame_end(std::string_view row, FrameEndStep step);
void run_frame_ends(FrameEndCx& cx);

// What an active tool of one kind does beyond its page steps; a kind no
// room filled does neither.
// What a tool's pointer may depend on.
struct PointerAsk {
  std::uint32_t choice = 0;
  // The pages are being dragged.
  bool dragging = false;
  // The document may be changed.
  bool may_modify = true;
};

struct PageTool {
  // With this choice the tool marks text (its finished selection becomes
  // the view's `text_mark`).
  bool (*marks_text)(std::uint32_t choice) = nullptr;
  // With this choice the marked text is replaced: it becomes a
  // replacement's draft rather than the view's `text_mark`.
  bool (*replaces_text)(std::uint32_t choice) = nullptr;
  // What the marked text becomes: an edit to queue, none for nothing.
  std::optional<engine::Edit> (*marked)(const CanvasTool& tool, const comments::CommentPrefs& prefs,
                                        TextMark mark) = nullptr;
  // The pointer over a page while the tool is on, set before the page's
  // steps (which may set another over what they offer); none leaves it as
  // it is.
  std::optional<ui::CursorIcon> (*cursor)(const PointerAsk& ask) = nullptr;
  // That pointer holds over the whole pages area, between the pages too,
  // and is set before the pages are drawn.
  bool cursor_between_pages = false;
};
void plug_page_tool(CanvasTool::Kind kind, PageTool tool);
const PageTool& page_tool(CanvasTool::Kind kind);
// The crosshair of the tools that drag a rectangle on a page.
std::optional<ui::CursorIcon> crosshair(const PointerAsk& ask);

}  // namespace tavrel::desktop::canvas
