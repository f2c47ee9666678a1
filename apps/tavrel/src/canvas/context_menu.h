// The canvas's one context menu, opened by a secondary click on the pages
// or the space around them: the field menu while a form field is selected
// in form preparation (through the pass's `field_menu` hook), the comment
// menu on a selected top-level comment, else the page menu.
#pragma once

#include <span>
#include <string>

#include "canvas/canvas.h"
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

}  // namespace tavrel::desktop::comments

namespace tavrel::desktop::canvas {

// The rows of the menu for the frame, in the menu `menu`.
void page_menu_rows(ui::Ui& menu, PagePass& pass);
// The menu on the pages' response `pages`, drawn after every page.
void page_context_menu(ui::Ui& ui, const ui::Response& pages, PagePass& pass);

}  // namespace tavrel::desktop::canvas
