// What the rooms keep of a tab that the one edit path follows or settles:
// the comment tools' selection after an edit, and the form field being
// filled, whose typing is no edit until it is committed and whose refused
// value stays in its field. Each room fills its part from its `plug_in`; a
// part no room filled does nothing (a tab then holds no field). A field's
// focus travels as an opaque value only the forms room reads.
#pragma once

#include <any>
#include <cstddef>
#include <optional>
#include <string>

#include "canvas/area/canvas_tool.h"
#include "engine/edit.h"
#include "engine/session.h"

namespace tavrel::desktop {
class DocView;
}

namespace tavrel::desktop::files {

struct EditHooks {
  // After `edit` was applied in `view` with the tool `tool`; `comment_page`:
  // the page of the one comment it changed.
  void (*applied)(DocView& view, const engine::Document& doc, const engine::Edit& edit,
                  std::optional<std::size_t> comment_page, const CanvasTool& tool) =
      [](DocView&, const engine::Document&, const engine::Edit&, std::optional<std::size_t>, const CanvasTool&) {};
  // After an undo or a redo in `view`.
  void (*stepped)(DocView& view) = [](DocView&) {};
  // The queued edits made a comment of `page` (and were accepted): it is
  // shown.
  void (*comment_made)(DocView& view, const engine::Document& doc,
                       std::size_t page) = [](DocView&, const engine::Document&, std::size_t) {};

  // The tab's focused field; empty when none.
  std::any (*focus)(const DocView& view) = [](const DocView&) { return std::any(); };
  // Takes the field the queued edits refocus when its fill is refused;
  // empty when none.
  std::any (*take_restore)(DocView& view) = [](DocView&) { return std::any(); };
  // The full name of the field a focus is on.
  std::string (*field_of)(const std::any& focus) = [](const std::any&) { return std::string(); };
  // The edit a focus's typing becomes; none when it changes nothing.
  std::optional<engine::Edit> (*typed)(const std::any& focus, const engine::Document& doc) =
      [](const std::any&, const engine::Document&) { return std::optional<engine::Edit>(); };
  // The tab's focus becomes `focus`, which takes the keyboard again with
  // what was typed; an empty one: no field has the focus.
  void (*refocus)(DocView& view, const std::any& focus) = [](DocView&, const std::any&) {};
  // After a fill of `field` was accepted: the field being typed into shows
  // the value as the document now stores it.
  void (*stored)(DocView& view, const std::string& field,
                 const engine::Document& doc) = [](DocView&, const std::string&, const engine::Document&) {};
};

// The program's hooks, which the rooms fill.
EditHooks& edit_hooks();

}  // namespace tavrel::desktop::files
