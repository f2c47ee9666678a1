/*
 * page_menu chooses between the selected comment's menu and the page's own rows, and context_menu
 * fills the former. Each row is added and its click answered in the same call. Nothing is carried
 * out here: a click leaves a CanvasAction in the pass's menu_result, or a note in the DocView such
 * as a composer draft, for other code to pick up.
 */
#include "comments/tools/page_menu.h"

#include <algorithm>

#include "comments/comment_author.h"
#include "comments/panel/comment_view.h"
#include "comments/panel/panel_rules.h"
#include "comments/tools/comment_tools.h"
#include "comments/tools/submenus.h"
#include "ui/i18n.h"

namespace tavrel::desktop {
namespace {

namespace i18n = ui::i18n;

bool row(ui::Ui& menu, std::string_view english, bool enabled) {
  return comments::menu_entry(menu, i18n::t(english), enabled);
}

}  // namespace

namespace comments {

void context_menu(ui::Ui& menu, const CommentMenuCx& cx) {
  const inspect::Annotation& s = cx.comment;
  const auto page = static_cast<std::size_t>(s.page);
  const auto index = static_cast<std::size_t>(s.index);
  const engine::AnnotRef ref{page, index};
  DocView& view = cx.view;
  // Only stores the edit as the menu's result, in place of any action set before.
  const auto apply = [&](engine::Edit edit) { cx.action = CanvasAction{CanvasAction::Apply{std::move(edit)}}; };
  if (row(menu, "Edit text…", cx.may_annotate)) {
    view.composer = ComposerDraft{ComposerDraft::Kind::EditComment,
                                  page,
                                  {std::max<double>(s.rect.x0, s.rect.x1), std::max<double>(s.rect.y0, s.rect.y1)},
                                  s.contents.value_or(""),
                                  true};
    view.composer->comment = index;
    menu.close_menu();
  }
  if (row(menu, "Reply", cx.may_annotate)) {
    // No reply is written here: the panel opens and its list scrolls to the selected comment,
    // which page_menu has matched to this one.
    view.comments->scroll_to_selected = true;
    cx.action = CanvasAction{CanvasAction::ShowCommentsPanel{}};
    menu.close_menu();
  }
  status_colour_group(menu, cx.may_annotate, cx.action, page, index, cx.author, s);
  const comments_panel::Replies replies(cx.annotations);
  // The mark is read from the comment's thread of replies, not from the comment itself. The same
  // value picks the label and the new state, so a click does what the row says.
  const bool checked = comments_panel::thread_of(cx.annotations, replies.of(s)).checked;
  if (row(menu, checked ? "Remove checkmark" : "Mark with checkmark", cx.may_annotate)) {
    apply(engine::Edit::SetMarked{cx.author, ref, !checked});
    menu.close_menu();
  }
  // Copying changes nothing, so it needs no right to annotate; a comment without contents copies
  // an empty text.
  if (row(menu, "Copy text", true)) {
    menu.ctx().copy_text(s.contents.value_or(""));
    menu.close_menu();
  }
  menu.separator();
  if (row(menu, "Delete", cx.may_annotate && !s.locked)) {
    apply(engine::Edit::DeleteAnnotation{ref});
    menu.close_menu();
  }
  if (row(menu, "Properties…", cx.may_annotate)) {
    cx.action = CanvasAction{CanvasAction::CommentProperties{page, index}};
    menu.close_menu();
  }
  if (row(menu, "Make Current Properties Default", tool_for(s).has_value())) {
    // Only notes which comment to take the look from; the preferences are not touched here.
    view.make_default = CommentRef{page, index};
    menu.close_menu();
  }
}

bool page_menu(ui::Ui& menu, canvas::PagePass& pass) {
  DocView& view = *pass.view;
  const bool may_annotate = pass.permissions.may_annotate;
  if (const auto selected = view.comments->selected) {
    // The selection is only a page and an index, so it may match no comment in the list, or a
    // reply; the page's own rows follow then.
    const auto found = std::ranges::find_if(pass.annotations, [&](const inspect::Annotation& a) {
      return a.page == selected->page && a.index == selected->index && !a.in_reply_to;
    });
    if (found != pass.annotations.end()) {
      const std::string& author = comments::author_of(pass.comment_prefs);
      context_menu(menu, {view, pass.requests.menu_result, pass.annotations, *found, author, may_annotate});
      return true;
    }
  }
  // Without a clicked point the row is missing altogether; without the right to annotate it is
  // there but greyed.
  if (view.context_anchor && row(menu, "Add a sticky note here", may_annotate)) {
    const PagePoint at = *view.context_anchor;
    view.composer = ComposerDraft{ComposerDraft::Kind::Note, at.page, at.at, "", true};
    menu.close_menu();
  }
  if (row(menu, "Comments panel", true)) {
    pass.requests.menu_result = CanvasAction{CanvasAction::ShowCommentsPanel{}};
    menu.close_menu();
  }
  return true;
}

}  // namespace comments
}  // namespace tavrel::desktop
