// The selected comment follows the edits: a new comment is selected and
// the list scrolls to it (a pencil stroke selects nothing, so that the
// pencil draws on), a deleted one, an undo or a redo leaves none.
#include "comments/tools/edit_hooks.h"

#include <any>
#include <variant>

#include "annot/model.h"
#include "canvas/view/doc_view.h"
#include "comments/comment_tool.h"
#include "comments/panel/comment_view.h"
#include "files/edit_hooks.h"

namespace tavrel::desktop::comments {
namespace {

using engine::Edit;

// The newest comment of a page that is not a reply: the highest index.
std::optional<CommentRef> newest_comment(const engine::Document& doc, std::size_t page) {
  std::optional<CommentRef> found;
  for (const inspect::Annotation& a : doc.info.annotations) {
    if (a.page != page || a.in_reply_to) continue;
    if (!found || a.index > found->index) found = CommentRef{page, static_cast<std::size_t>(a.index)};
  }
  return found;
}

// The view shows the newest comment of the page and the list scrolls to it.
void select_newest(DocView& view, const engine::Document& doc, std::size_t page) {
  view.comments->selected = newest_comment(doc, page);
  view.comments->scroll_to_selected = true;
}

bool is_pencil_stroke(const Edit& edit, const CanvasTool& tool) {
  const auto* add = edit.as<Edit::AddAnnotation>();
  const auto* request = add ? std::any_cast<annot::NewAnnotation>(&add->annotation) : nullptr;
  return request != nullptr && std::holds_alternative<annot::Shape::Ink>(request->shape.value) &&
         tool.kind == CanvasTool::Kind::Comment && tool.choice == static_cast<std::uint32_t>(CommentTool::Ink);
}

}  // namespace

void plug_edit_hooks() {
  files::EditHooks& hooks = files::edit_hooks();
  hooks.applied = [](DocView& view, const engine::Document& doc, const Edit& edit, std::optional<std::size_t> page,
                     const CanvasTool& tool) {
    if (edit.as<Edit::AddAnnotation>()) {
      if (is_pencil_stroke(edit, tool) || !page) {
        view.comments->selected.reset();
      } else {
        select_newest(view, doc, *page);
      }
    } else if (edit.as<Edit::DeleteAnnotation>()) {
      view.comments->selected.reset();
    }
  };
  hooks.stepped = [](DocView& view) { view.comments->selected.reset(); };
  hooks.comment_made = select_newest;
}

}  // namespace tavrel::desktop::comments
