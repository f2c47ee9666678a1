// The comment tools' part of the page's context menu: the menu of the
// selected top-level comment, else the page's own rows (a sticky note at
// the clicked point, the Comments page).
#pragma once

#include <optional>
#include <span>
#include <string>

#include "canvas/area/canvas.h"
#include "inspect/records.h"
#include "ui/context.h"

namespace tavrel::desktop::comments {

// What the comment menu works on: the comment as listed, with its replies
// in `annotations`.
struct CommentMenuCx {
  DocView& view;
  std::optional<CanvasAction>& action;
  std::span<const inspect::Annotation> annotations;
  const inspect::Annotation& comment;
  const std::string& author;
  bool may_annotate = false;
};
// Edit text, Reply, the status and colour submenus, the checkmark, Copy
// text, Delete, Properties and Make Current Properties Default.
void context_menu(ui::Ui& menu, const CommentMenuCx& cx);

// The page menu's row "comment menu": always the whole menu.
bool page_menu(ui::Ui& menu, canvas::PagePass& pass);

}  // namespace tavrel::desktop::comments
