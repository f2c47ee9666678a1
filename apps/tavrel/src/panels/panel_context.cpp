#include "panels/panel_context.h"

#include "canvas/doc_view.h"

namespace tavrel::desktop::panels {

DocView* PanelContext::active_view() const {
  if (!room.active || *room.active >= room.tabs.size()) return nullptr;
  return &room.tabs[*room.active];
}

}  // namespace tavrel::desktop::panels
