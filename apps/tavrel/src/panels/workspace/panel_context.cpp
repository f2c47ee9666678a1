/*
 * Answers two questions about the panels' shared state: which view is active, and whether a form
 * is being prepared.
 */
#include "panels/workspace/panel_context.h"

#include "canvas/view/doc_view.h"

namespace tavrel::desktop::panels {

// An index beyond the tabs counts as no view.
DocView* PanelContext::active_view() const {
  if (!room.active || *room.active >= room.tabs.size()) return nullptr;
  return &room.tabs[*room.active];
}

bool form_preparing(bool tools_open, const LeftPanel& tool, const CanvasTool& canvas_tool, bool form_preview) {
  const bool form_tool = tools_open && tool.tool == "form";
  return (form_tool || canvas_tool.kind == CanvasTool::Kind::FormField) && !form_preview;
}

}  // namespace tavrel::desktop::panels
