/*
 * Turns keys and marked text into edits for the comment tools. Nothing here changes the document:
 * a deletion goes into the view's queue, and a markup comment is returned to the caller. For
 * marked text, the call to marked asks markup_tool which markup is active and lets markup_edit
 * build the comment from the saved look.
 */
#include "comments/tools/canvas_plugs.h"

#include <string>
#include <utility>

#include "comments/comment_prefs.h"
#include "comments/panel/comment_view.h"
#include "comments/tools/comment_tools.h"
#include "comments/tools/composer.h"
#include "engine/comments.h"
#include "ui/i18n.h"

namespace tavrel::desktop {
namespace {

// Looks for the comment with both this page and this index; null when there is none. The pointer
// leads into the document's own list, so it is good only while that list is unchanged.
const inspect::Annotation* comment_at(const engine::Document& doc, const CommentRef& ref) {
  for (const inspect::Annotation& a : doc.info.annotations) {
    if (a.page == ref.page && a.index == ref.index) return &a;
  }
  return nullptr;
}

}  // namespace

namespace comments {

void comment_keys(canvas::KeyCx& cx) {
  DocView& view = cx.view;
  if (cx.in.key_pressed(ui::Key::Escape)) {
    if (view.comment_gesture) {
      // Only the drawing ends.
      view.comment_gesture.reset();
    } else {
      // Noted before the selection is dropped, so that one press does one thing: with a comment
      // selected, the first Escape drops it and a second leaves the tool.
      const bool had_comment = view.comments->selected.has_value();
      view.comments->selected.reset();
      if (!had_comment && cx.tool.kind == CanvasTool::Kind::Comment) cx.tool = CanvasTool::select();
    }
  }
  if (!cx.flags.permissions.may_annotate || !view.comments->selected || !cx.del) return;
  const inspect::Annotation* comment = cx.doc ? comment_at(*cx.doc, *view.comments->selected) : nullptr;
  if (comment != nullptr && comment->locked) {
    // The comment stays selected, so that the user sees which one it was.
    cx.notify(std::string(ui::i18n::t("the comment is locked")));
  } else {
    // Taking the selection away with the queued deletion keeps a second press from queuing the
    // same comment again.
    const CommentRef ref = *std::exchange(view.comments->selected, std::nullopt);
    view.queued_edits.push_back(engine::Edit::DeleteAnnotation{{ref.page, ref.index}});
  }
}

void composer_step(ui::Ui& ui, canvas::AreaCx& cx) {
  // Made once and kept, so the reference passed on is good when the pass carries no preferences.
  static const CommentPrefs kNone = CommentPrefs::make_default();
  composer_card(ui, cx.view, cx.pass.comment_prefs != nullptr ? *cx.pass.comment_prefs : kNone, cx.pass.pages);
}

// Replace counts here but not in markup_tool, so marked gives no edit for it; replaces_text tells
// it apart.
bool marks_text(std::uint32_t choice) {
  switch (static_cast<CommentTool>(choice)) {
    case CommentTool::Highlight:
    case CommentTool::Underline:
    case CommentTool::StrikeOut:
    case CommentTool::Squiggly:
    case CommentTool::Replace: return true;
    default: return false;
  }
}

bool replaces_text(std::uint32_t choice) { return static_cast<CommentTool>(choice) == CommentTool::Replace; }

std::optional<engine::Edit> marked(const CanvasTool& tool, const CommentPrefs& prefs, TextMark mark) {
  const auto markup = canvas::markup_tool(tool);
  if (!markup) return std::nullopt;
  return canvas::markup_edit(prefs, markup->first, markup->second, std::move(mark));
}

}  // namespace comments

namespace canvas {

std::optional<std::pair<comments::CommentTool, annot::MarkupKind>> markup_tool(const CanvasTool& tool) {
  using comments::CommentTool;
  // The choice is read as a comment tool only after this check, because other kinds of tool use
  // the same number for their own lists.
  if (tool.kind != CanvasTool::Kind::Comment) return std::nullopt;
  switch (static_cast<CommentTool>(tool.choice)) {
    case CommentTool::Highlight: return std::pair{CommentTool::Highlight, annot::MarkupKind::Highlight};
    case CommentTool::Underline: return std::pair{CommentTool::Underline, annot::MarkupKind::Underline};
    case CommentTool::StrikeOut: return std::pair{CommentTool::StrikeOut, annot::MarkupKind::StrikeOut};
    case CommentTool::Squiggly: return std::pair{CommentTool::Squiggly, annot::MarkupKind::Squiggly};
    default: return std::nullopt;
  }
}

engine::Edit markup_edit(const comments::CommentPrefs& prefs, comments::CommentTool tool, annot::MarkupKind kind,
                         TextMark mark) {
  // The look and the author are copied into the annotation now, so a later change of the
  // preferences does not alter it.
  const comments::CommentStyle look = comments::style_of(prefs, tool);
  annot::NewAnnotation a{mark.page, annot::Shape{annot::Shape::TextMarkup{kind, std::move(mark.quads)}}};
  a.color = look.color;
  a.opacity = look.opacity;
  a.width = look.width;
  a.fill = look.fill;
  a.author = prefs.author;
  return engine::add_annotation_edit(std::move(a));
}

}  // namespace canvas
}  // namespace tavrel::desktop
