/*
 * Connects the group selection, the picture tools and the paragraph tools to the canvas's page
 * steps and keys. The selection step offers the pointer to the group, the paragraph step to
 * pictures and then paragraphs, and both use cx.taken to learn whether it is already claimed. The
 * overlay step paints and leaves the pointer alone.
 */
#include "page_edit/objects/page_steps.h"

#include <utility>

#include "canvas/view/doc_view.h"
#include "engine/session.h"
#include "page_edit/objects/object_selection.h"
#include "page_edit/objects/page_images.h"
#include "page_edit/text/line_field.h"
#include "page_edit/text/paragraphs.h"

namespace tavrel::desktop::page_edit {

namespace {

// The Edit text tool on a document that may be changed.
bool editing(const canvas::PagePass& pass) {
  return pass.doc != nullptr && pass.tool.kind == CanvasTool::Kind::EditText && pass.permissions.may_modify;
}

}  // namespace

bool object_selection_step(ui::Ui& ui, canvas::PageStepCx& cx) {
  canvas::PagePass& pass = cx.pass;
  DocView& view = *pass.view;
  object_ui::ObjectSelection& selection = view.objects;
  // Comes before every early return, so indexes from an older revision are dropped even while
  // another tool is in use.
  if (pass.doc != nullptr) selection.follow(pass.doc->revision);
  if (!editing(pass)) {
    if (selection.active_page) selection.clear();
    return false;
  }
  // A tab that stops being the active one drops its drag.
  if (view.input_suspended) selection.drag.reset();
  if (cx.taken || pass.input_blocked || view.input_suspended) return false;
  const object_ui::EngineObjects objects(*pass.doc);
  const bool taken =
      object_ui::page_input(ui, {view, selection, objects, cx.page, cx.xform, pass.pages, view.viewport});
  // The message is moved out as it is read, so it is reported once and not again by the next
  // page's step.
  if (auto message = std::exchange(selection.object_error, std::nullopt)) {
    pass.requests.error_message = std::move(message);
  }
  return taken;
}

// image_step stands on the left of the `||` so that it runs, and draws its outlines, even when the
// pointer is already taken.
bool paragraph_step(ui::Ui& ui, canvas::PageStepCx& cx) {
  // The page's pictures come first: one under the pointer keeps the
  // paragraphs idle.
  cx.taken = image_ui::image_step(ui, cx) || cx.taken;
  canvas::PagePass& pass = cx.pass;
  DocView& view = *pass.view;
  if (!editing(pass)) {
    view.paragraphs->drag.reset();
    return false;
  }
  edit_text_ui::ParagraphView& paragraphs = view.paragraphs;
  const auto& blocks = paragraphs.blocks(*pass.doc, cx.page);
  const auto& pictures = paragraphs.pictures(*pass.doc, cx.page);
  if (view.input_suspended) paragraphs.drag.reset();
  const bool idle = cx.taken || pass.input_blocked || view.input_suspended;
  return edit_text_ui::page_input(
      ui, {view, blocks, pictures, cx.page, cx.xform, pass.pages, cx.response, view.viewport, idle});
}

bool selection_overlay_step(ui::Ui& ui, canvas::PageStepCx& cx) {
  DocView& view = *cx.pass.view;
  const std::uint64_t revision = cx.pass.doc != nullptr ? cx.pass.doc->revision : 0;
  edit_text_ui::follow_typing(view, revision);
  // Typing is followed before this check, and so also when the tool is not in use.
  if (!editing(cx.pass)) return false;
  object_ui::paint_selection(ui, view.objects, cx.page, cx.xform, cx.pass.pages);
  if (view.line_editor && view.line_editor->page == cx.page && !view.input_suspended) {
    edit_text_ui::overlay(ui, view, cx.xform, cx.pass.pages, view.viewport);
    edit_text_ui::follow_typing(view, revision);
  }
  return false;
}

void selection_keys(canvas::KeyCx& cx) {
  object_ui::ObjectSelection& selection = cx.view.objects;
  // Escape is used up only when there is a group to drop; otherwise it stays for other handlers.
  if (!cx.escape || selection.selected.empty()) return;
  selection.clear();
  cx.escape = false;
}

}  // namespace tavrel::desktop::page_edit
