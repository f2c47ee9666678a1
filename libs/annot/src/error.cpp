/*
 * Turns an error's kind and stored details into the sentence shown to the user.
 */
#include "annot/error.h"

#include <fmt/format.h>

namespace tavrel::annot {

std::string AnnotError::display() const {
  switch (kind_) {
    case Kind::NoPageTree: return "the document has no page tree";
    case Kind::PageMissing: return fmt::format("page {} does not exist", page_);
    // Both numbers are stored from 0 and shown from 1: index 0 on page 2 reads "there is no
    // comment 1 on page 3".
    case Kind::NoComment: return fmt::format("there is no comment {} on page {}", index_ + 1, page_ + 1);
    case Kind::Message: return text_;
    case Kind::NotRestylable:
      return fmt::format("{} comments can't be restyled yet (their appearance can't be regenerated)", text_);
    case Kind::Cos: return cos_ ? cos_->display() : std::string();
  }
  return text_;
}

}  // namespace tavrel::annot
