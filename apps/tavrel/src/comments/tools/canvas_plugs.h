// What the comment tools do on the canvas beside their page steps: their
// keys, the note composer over the pages, and the markup tools' comments
// over marked text.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>

#include "annot/model.h"
#include "canvas/area/page_steps.h"

namespace tavrel::desktop::comments {

// Escape ends a comment gesture, else drops the selected comment, then
// leaves the Comment tool; Delete or Backspace queues the deletion of the
// selected comment (a locked one stays, and the status says so).
void comment_keys(canvas::KeyCx& cx);
// The note composer's card over the pages.
void composer_step(ui::Ui& ui, canvas::AreaCx& cx);
// The Comment tool's choices that mark text: the four markups and Replace.
bool marks_text(std::uint32_t choice);
// The Replace tool: its marked text becomes a replacement's draft.
bool replaces_text(std::uint32_t choice);
// A markup tool's comment over marked text; none with another choice.
std::optional<engine::Edit> marked(const CanvasTool& tool, const CommentPrefs& prefs, TextMark mark);

}  // namespace tavrel::desktop::comments

namespace tavrel::desktop::canvas {

// The text-markup comment tool that is active, with its kind of markup.
std::optional<std::pair<comments::CommentTool, annot::MarkupKind>> markup_tool(const CanvasTool& tool);
// The comment of a markup tool over marked text, in the tool's saved look
// (yellow, opaque, 1 point, no fill without one) and by the comment author.
engine::Edit markup_edit(const comments::CommentPrefs& prefs, comments::CommentTool tool, annot::MarkupKind kind,
                         TextMark mark);

}  // namespace tavrel::desktop::canvas
