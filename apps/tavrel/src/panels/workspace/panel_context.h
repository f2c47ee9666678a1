// What the panels reach of the application: the rooms' context (session,
// tabs, requests, the status and the services), the window's panel state
// they show and change (the workspace, the tools panel's choice, the
// inspector's page, the mode), the state of the pages they draw, and the few
// operations of the application they start (`PanelHost`). The application
// hands one over each frame, so that the panels build without its header.
#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/room_context.h"
#include "canvas/area/canvas_tool.h"
#include "cos/bytes.h"
#include "edit/added.h"
#include "files/remembered_files.h"
#include "panels/inspector/bookmarks.h"
#include "panels/workspace/panel_choice.h"
#include "panels/workspace/workspace.h"
#include "ui/context.h"

namespace tavrel::desktop::comments {
// The comment tools' preferences (comments/comment_prefs.h), handed on to
// the pages the rooms draw.
struct CommentPrefs;
}  // namespace tavrel::desktop::comments

namespace tavrel::desktop::panels {

class PaneWidgets;

// The application's operations the panels start.
class PanelHost {
 public:
  virtual ~PanelHost() = default;
  // A command or catalogue item chosen in a panel (TavrelApp::run_command).
  virtual void run_command(std::string_view id) = 0;
  // An attachment of a document, by its place in the document's list:
  // opened in a tab of its own, or saved where the user chooses.
  virtual void attachment_action(engine::DocId doc, std::size_t index, bool open) = 0;
  // A document's bytes opened in a new, active tab, as a file is; the
  // error text when they cannot be.
  virtual std::expected<void, std::string> open_bytes(std::string name, cos::SharedBuffer bytes) = 0;
  // The tab's document area (the canvas) in the region.
  virtual void document_area(std::size_t tab, ui::Ui& ui) = 0;
};

// Whether a form is being prepared, from the window's panel state.
bool form_preparing(bool tools_open, const LeftPanel& tool, const CanvasTool& canvas_tool, bool form_preview);

// The panels' context: plain references into the application, valid as
// long as it is.
struct PanelContext {
  RoomContext room;
  // The panel workspace, the panels to show on the next frame, and whether
  // the tools panel is open.
  Workspace& workspace;
  std::vector<Panel>& reveals;
  bool& tools_open;
  Mode& mode;
  // The inspector's page, the one Read mode hid, and whether the Comments
  // page was closed by the user.
  std::optional<RightPanel>& right_panel;
  std::optional<RightPanel>& mode_right_panel;
  bool& comments_panel_closed;
  // The tools panel: its choice, its full list shown, the widgets of other
  // features its panes host, and the format new text boxes start with.
  LeftPanel& selected_tool;
  bool& all_tools_expanded;
  PaneWidgets& pane_widgets;
  edit::added::Content& text_box_format;
  CanvasTool& canvas_tool;
  // The form is shown as people filling it in see it.
  bool& form_preview;
  // The palette holds the keys.
  const bool& palette_open;
  // The pages' state: the comment tools' preferences, the bookmark being
  // renamed, the expanded signatures, the recent files.
  comments::CommentPrefs& comment_prefs;
  std::optional<BookmarkRename>& renaming_bookmark;
  std::vector<std::string>& expanded_signatures;
  std::vector<RecentFile>& recent;
  PanelHost& host;

  // The active tab's view, when there is one.
  DocView* active_view() const;
  // A form is being prepared: its tools are open or chosen, and the form
  // is not shown as people filling it in see it.
  bool preparing() const { return form_preparing(tools_open, selected_tool, canvas_tool, form_preview); }
};

}  // namespace tavrel::desktop::panels
