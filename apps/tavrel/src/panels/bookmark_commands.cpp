// The bookmark actions of the Bookmarks page and of the commands
// "bookmark.add" and "bookmark.from_structure", carried out on the active
// document: each change is one engine edit, so one undo step.
#include <utility>

#include "app/tavrel_app.h"
#include "panels/bookmarks.h"

namespace tavrel::desktop {

void TavrelApp::bookmark_action(panels::BmAction action) {
  using Kind = panels::BmAction::Kind;
  if (!active || *active >= tabs.size()) return;
  const DocView& view = tabs[*active];
  const engine::Document* doc = session.get(view.doc_id);
  if (action.kind == Kind::StartRename) {
    const inspect::OutlineItem* item = doc != nullptr ? panels::bookmark_at(doc->info.outline, action.path) : nullptr;
    renaming_bookmark = panels::BookmarkRename{std::move(action.path), item != nullptr ? item->title : "", view.doc_id};
    return;
  }
  const std::size_t top_level = doc != nullptr ? doc->info.outline.size() : 0;
  const std::size_t page = view.page;
  if (action.kind == Kind::FromStructure) right_panel = RightPanel::Bookmarks;
  if (std::optional<engine::Edit> edit = panels::bookmark_edit(action, top_level, page)) apply_edit(std::move(*edit));
  if (action.kind == Kind::New) {
    renaming_bookmark = panels::BookmarkRename{{top_level}, std::string(panels::kNewBookmarkTitle), view.doc_id};
    right_panel = RightPanel::Bookmarks;
  }
}

}  // namespace tavrel::desktop
