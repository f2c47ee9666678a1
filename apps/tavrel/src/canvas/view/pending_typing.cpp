/*
 * Turns the text typed into a box into an edit through the caller's MarkMaker, and ends the box
 * once that edit is accepted or the text proves blank.
 */
#include "canvas/view/pending_typing.h"

#include "platform/text.h"

namespace tavrel::desktop {

bool TypedBox::holds_work(const engine::Document&) const {
  return !finished_ && !platform::trim_white_space(text).empty();
}

std::optional<std::string> TypedBox::refusal(DocView&) { return std::nullopt; }

// Making an edit doesn't end the box; until settle(true), another call makes the edit again.
std::optional<engine::Edit> TypedBox::take_edit(const engine::Document&, std::string_view author) {
  if (finished_) return std::nullopt;
  const std::string_view trimmed = platform::trim_white_space(text);
  if (trimmed.empty()) {
    finished_ = true;
    return std::nullopt;
  }
  return make_(page_, at_, std::string(trimmed), std::string(author));
}

void TypedBox::settle(bool accepted) {
  if (accepted) finished_ = true;
}

}  // namespace tavrel::desktop
