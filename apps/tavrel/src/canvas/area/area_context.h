// What the document area reaches of the window around it: the rooms'
// context (session, tabs, requests, the open dialog, the status and the
// services), the canvas tool, the comment tools' preferences (handed on to
// the rooms' steps, never read here), the author, the view defaults, and
// the few questions and wishes the canvas has of the window's other parts
// (`AreaHost`). The application hands one over each frame, so that the
// canvas builds without the application's header.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <utility>

#include "app/room_context.h"
#include "canvas/area/canvas_tool.h"
#include "canvas/view/view_defaults.h"
#include "ui/context.h"

namespace tavrel::desktop::comments {
// The comment tools' preferences (comments/comment_prefs.h), handed on to
// the rooms' steps.
struct CommentPrefs;
}  // namespace tavrel::desktop::comments

namespace tavrel::desktop::canvas {

// What the document area asks of the window's other parts.
class AreaHost {
 public:
  virtual ~AreaHost() = default;
  // Form preparation is on (the form tool's pane or the field tool, and no
  // form preview).
  virtual bool preparing() const = 0;
  // The tools panel shows the editing group.
  virtual bool editing_tools_shown() const = 0;
  // The pages may take the pointer and the keys: no dialog, prompt, close
  // question or palette holds the window.
  virtual bool takes_input() const = 0;
  // The inspector shows the Search page.
  virtual bool search_page_shown() const = 0;
  // The inspector turns to the Comments page.
  virtual void show_comments_page() = 0;
  // The inspector turns to the Signatures page, the signed field `field`
  // of page `page` among those listed.
  virtual void show_signature(std::size_t page, std::string field) = 0;
  // The Signatures page, from the notice bar.
  virtual void show_signatures_page() = 0;
  // An address a page's link asked to open: checked, then put to the user.
  virtual void open_document_url(std::string_view address) = 0;
  // An area of a tab's page (displayed-page points) copied as an image;
  // its size in pixels, or an error text.
  virtual std::expected<std::pair<std::uint32_t, std::uint32_t>, std::string> snapshot(
      std::size_t tab, std::size_t page, const std::array<float, 4>& area) = 0;
};

// The document area's context for one frame: plain references into the
// application, valid as long as it is.
struct AreaContext {
  RoomContext room;
  CanvasTool& tool;
  comments::CommentPrefs& comment_prefs;
  // The author written into new comments, marks and signatures.
  const std::string& author;
  // A comment tool stays chosen after use.
  bool& keep_tool_selected;
  ViewDefaults& view_defaults;
  AreaHost& host;
};

// The tab's pages in the region: fitted and placed in its layout, scrolled
// and zoomed, drawn as cards with their images (document_area.cpp).
void document_area(const AreaContext& cx, std::size_t tab, ui::Ui& ui);

}  // namespace tavrel::desktop::canvas
