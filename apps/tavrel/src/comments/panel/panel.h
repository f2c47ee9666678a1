// The Comments page of the inspector: the search field, the "Add a comment"
// box, the list of comment cards with their headings, each card's body
// (header, text or in-place editor, status chip, replies, reply composer)
// and menu, and the two header buttons with their menus (order and commands,
// filters). Nothing here changes the document: every request joins the
// view's queued edits, in order.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "canvas/view/doc_view.h"
#include "comments/panel/panel_rules.h"
#include "engine/edit.h"
#include "inspect/records.h"
#include "ui/context.h"
#include "ui/theme.h"

namespace tavrel::desktop::comments_panel {

// Where a clicked card asks the host to go: a rectangle of a page.
struct ShowAt {
  std::size_t page = 0;
  std::array<float, 4> rect{};
};

// The panel inside the host's scroll area `area`: draws the page for
// `overview` and `view`, leaves its edits on `view.queued_edits`, a click's
// target in `navigation` and the scroll that brings the selected card into
// view in `scroll_after`.
void show(ui::Ui& ui, const ui::ScrollViewFrame& area, ui::Vec2& scroll_after, const ui::Tokens& tokens,
          const inspect::DocInfo& overview, DocView& view, const CommentPrefs& prefs, bool can_comment,
          std::optional<ShowAt>& navigation);

// The quick note of the "Add a comment" box for the view's current page:
// a note 44 units left of the right edge and 24 below the top of the page
// as displayed, in the Note tool's look; none without pages or text.
std::optional<engine::Edit> quick_note(std::span<const inspect::PageInfo> pages, std::size_t page,
                                       const CommentPrefs& prefs, std::string_view draft);

// The header's "More options" and "Filter comments" buttons with their
// menus; the command id chosen this frame. `comments_hidden`: the canvas
// hides the comments.
std::optional<std::string_view> header_controls(ui::Ui& ui, std::span<const inspect::Annotation> annotations,
                                                comments::CommentView& view, bool comments_hidden);

// The round badge of a card's header (an icon) or of a reply (initials).
void avatar(ui::Ui& ui, ui::Color32 text, bool dark, std::optional<std::string_view> icon,
            std::optional<std::string_view> initials, ui::Color32 icon_colour);

// The "Set status" entries for a comment, by `author`; the request of the
// entry clicked, after which the menu is closed.
std::optional<engine::Edit> status_entries(ui::Ui& menu, const std::string& author, CommentRef at);

// Fills the inspector's Comments page (inspector_page.cpp).
void plug_in_page();

}  // namespace tavrel::desktop::comments_panel
