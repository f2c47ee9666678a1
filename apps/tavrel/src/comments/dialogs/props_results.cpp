/*
 * Compares the properties a draft opened with against the edited ones and returns the engine edits
 * that carry the difference, or an empty list when nothing differs. Changed style fields travel
 * together in one edit, as do author, subject and icon, while fill and lock get edits of their
 * own.
 */
#include <cmath>

#include "comments/dialogs/props_draft.h"

namespace tavrel::desktop::comment_props {
namespace {

using engine::Edit;

// An empty edited colour is no change, so a colour can be set or replaced through here but not
// taken away.
bool colour_differs(const std::optional<annot::Rgb>& opened, const std::optional<annot::Rgb>& edited) {
  return edited && (!opened || *opened != *edited);
}

}  // namespace

std::vector<Edit> edits(const PropsDraft& draft) {
  const annot::Props& was = draft.opened;
  const annot::Props& now = draft.edited;
  const engine::AnnotRef ref{draft.page, draft.index};
  std::vector<Edit> edits;
  // Unlocking goes ahead of the other edits and locking is appended last, so what lies between is
  // applied while the comment is unlocked.
  if (was.locked && !now.locked) edits.emplace_back(Edit::SetLocked{ref, false});
  if (now.restylable) {
    Edit::SetAnnotationStyle style;
    style.annotation = ref;
    bool changed = false;
    if (colour_differs(was.color, now.color)) {
      style.colour = now.color;
      changed = true;
    }
    // A tolerance instead of equality: 0.5 against 0.5000001 is no change, 0.5 against 0.51 is.
    if (std::abs(now.opacity - was.opacity) > 1e-6) {
      style.opacity = now.opacity;
      changed = true;
    }
    if (now.width && (!was.width || *was.width != *now.width)) {
      style.width = now.width;
      changed = true;
    }
    if (now.line_endings && (!was.line_endings || *was.line_endings != *now.line_endings)) {
      style.line_endings = now.line_endings;
      changed = true;
    }
    if (changed) edits.emplace_back(std::move(style));
    if (now.fillable && now.fill != was.fill) edits.emplace_back(Edit::SetAnnotationFill{now.fill, ref});
  }
  Edit::SetAnnotationInfo info;
  info.annotation = ref;
  bool info_changed = false;
  if (now.author != was.author) {
    info.author = now.author;
    info_changed = true;
  }
  if (now.subject != was.subject) {
    info.subject = now.subject;
    info_changed = true;
  }
  if (now.icon && (!was.icon || *was.icon != *now.icon)) {
    info.icon = static_cast<std::uint8_t>(now.icon->value());
    info_changed = true;
  }
  if (info_changed) edits.emplace_back(std::move(info));
  if (!was.locked && now.locked) edits.emplace_back(Edit::SetLocked{ref, true});
  return edits;
}

}  // namespace tavrel::desktop::comment_props
