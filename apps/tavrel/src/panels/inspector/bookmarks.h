// The inspector's Bookmarks page: the outline as a tree to search, open and
// close and follow, renamed in place and changed through a row's menu. It
// changes nothing itself: what the user asks for is one `BmAction`, handed
// over as an `asks::Bookmark` after the panel is drawn, which
// `panels::bookmark_action` carries out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/edit.h"
#include "engine/session.h"
#include "inspect/records.h"
#include "ui/context.h"
#include "ui/theme.h"

namespace tavrel::desktop::panels {

struct NavTarget;

// A bookmark by its child indices from the top level down ([0] is the
// first top-level bookmark, [0, 2] its third child). Paths are the only
// identity: they change whenever the outline does.
using BookmarkPath = engine::Edit::BookmarkPath;

// One bookmark action: from the header's new-bookmark button and the
// command "bookmark.add" (New), a row's menu or double click, the rename
// field (Rename, with the title), the options menu (FromStructure).
struct BmAction {
  enum class Kind : std::uint8_t {
    New,
    StartRename,
    Rename,
    SetPage,
    Delete,
    MoveUp,
    MoveDown,
    Indent,
    Outdent,
    FromStructure
  };
  Kind kind = Kind::New;
  BookmarkPath path;
  std::string title;
  friend bool operator==(const BmAction&, const BmAction&) = default;
};

// The bookmark being renamed in place, the text typed so far, and the
// document it belongs to (another document's page shows no rename field,
// so that its bookmark at the same path is never renamed by mistake).
struct BookmarkRename {
  BookmarkPath path;
  std::string text;
  engine::DocId doc;
  friend bool operator==(const BookmarkRename&, const BookmarkRename&) = default;
};

// The title new bookmarks get (not translated: it is document content).
inline constexpr std::string_view kNewBookmarkTitle = "Untitled";
// An expand level that opens every row.
inline constexpr std::uint32_t kExpandAll = UINT32_MAX;

// The bookmark the path leads to; none when an index is out of range.
const inspect::OutlineItem* bookmark_at(const std::vector<inspect::OutlineItem>& outline, const BookmarkPath& path);

// The engine edit of an action, with `top_level` bookmarks at the top of
// the outline and `page` the current page. None for StartRename, and for the
// moves that have nowhere to go: MoveUp, MoveDown, Indent and Outdent of an
// empty path, Indent of a first child (it has no previous sibling to go
// into) and Outdent of a top-level bookmark.
std::optional<engine::Edit> bookmark_edit(const BmAction& action, std::size_t top_level, std::size_t page);

struct PanelContext;
// Carries out one bookmark action on the active document: an edit (one undo
// step), the rename started (with the bookmark's title) or, for a new
// bookmark, the rename of the new one; New and FromStructure show the
// Bookmarks page.
void bookmark_action(const PanelContext& cx, BmAction action);

// A page label fitted into 72 points of the proportional font at 11 points:
// at most its first 64 characters, shortened further each time followed by
// "…" until it fits ("…" alone at the end).
std::string fitted_page_label(ui::Context& ctx, std::string_view label);

// The name a bookmark into another file shows for it: the last part of its
// file specification ("Annex.pdf" for "../docs/Annex.pdf").
std::string remote_file_name(std::string_view file);

// The search's query: the search text trimmed and case-folded.
std::string bookmark_query(std::string_view search);
// The rows a frame draws: with a query, every bookmark whose folded title
// holds it and all its ancestors; always the bookmark being renamed and its
// ancestors.
std::set<BookmarkPath> bookmark_matches(const std::vector<inspect::OutlineItem>& outline, std::string_view query,
                                        const std::optional<BookmarkRename>& renaming);

// The search text in the window's memory, shared by every document.
ui::Id bookmark_search_id();
// The tree's identity; a row's is this with its path, and it keeps the
// row's open state.
ui::Id bookmark_row_id(const BookmarkPath& path);

// What the tree is given for one frame.
struct BookmarkTree {
  const inspect::DocInfo& overview;
  // The page the new destinations and "Set to current page" use.
  std::size_t current_page = 0;
  bool editable = false;
  // None, or the level from the options menu (rows at depth below it open).
  std::optional<std::uint32_t> expand_level;
  std::optional<BookmarkRename>& renaming;
  std::optional<BmAction>& action;
  std::optional<NavTarget>& navigation;
  // Filled by `bookmarks` for the frame.
  bool searching = false;
  std::set<BookmarkPath> matches;
};

// The search row under the header: "Search", its field and the clear
// button.
void bookmark_search(ui::Ui& ui);
// The options menu's entries.
void bookmark_options(ui::Ui& menu, bool editable, bool has_bookmarks, std::optional<std::uint32_t>& expand_level,
                      std::optional<BmAction>& action);
// The page body: the empty state, "No matches.", the rows, and the note of
// an outline listed only in part.
void bookmarks(ui::Ui& ui, const ui::Tokens& tokens, BookmarkTree& tree);
// One entry, and its children while it is open.
void outline_item(ui::Ui& ui, const ui::Tokens& tokens, const inspect::OutlineItem& entry, BookmarkPath& path,
                  std::size_t siblings, BookmarkTree& tree);

}  // namespace tavrel::desktop::panels

namespace tavrel::desktop::asks {
// A bookmark action of the Bookmarks page or a bookmark command, handed
// over with `Requests::call` (the application carries it out with
// `panels::bookmark_action`).
struct Bookmark {
  panels::BmAction action;
};
}  // namespace tavrel::desktop::asks
