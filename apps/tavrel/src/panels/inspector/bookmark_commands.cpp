// The bookmark actions of the Bookmarks page and of the commands
// "bookmark.add" and "bookmark.from_structure", carried out on the active
// document: each change is one engine edit, so one undo step.
#include <utility>

#include "canvas/view/doc_view.h"
#include "panels/inspector/bookmarks.h"
#include "panels/workspace/panel_context.h"

namespace tavrel::desktop::panels {

void bookmark_action(const PanelContext& cx, BmAction action) {
  using Kind = BmAction::Kind;
  const DocView* shown = cx.active_view();
  if (shown == nullptr) return;
  const DocView& view = *shown;
  const engine::Document* doc = cx.room.session.get(view.doc_id);
  if (action.kind == Kind::StartRename) {
    const inspect::OutlineItem* item = doc != nullptr ? bookmark_at(doc->info.outline, action.path) : nullptr;
    cx.renaming_bookmark = BookmarkRename{std::move(action.path), item != nullptr ? item->title : "", view.doc_id};
    return;
  }
  const std::size_t top_level = doc != nullptr ? doc->info.outline.size() : 0;
  const std::size_t page = view.page;
  if (action.kind == Kind::FromStructure) cx.right_panel = RightPanel::Bookmarks;
  if (std::optional<engine::Edit> edit = bookmark_edit(action, top_level, page)) {
    cx.room.host.apply_edit(std::move(*edit));
  }
  if (action.kind == Kind::New) {
    cx.renaming_bookmark = BookmarkRename{{top_level}, std::string(kNewBookmarkTitle), view.doc_id};
    cx.right_panel = RightPanel::Bookmarks;
  }
}

}  // namespace tavrel::desktop::panels
