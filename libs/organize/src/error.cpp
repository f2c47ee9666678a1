/*
 * Turns an organize error into display text, from fixed sentences, the stored page number or
 * message, or the wrapped cos error.
 */
#include "organize/error.h"

#include <fmt/format.h>

namespace tavrel::organize {

std::string OrganizeError::display() const {
  switch (kind_) {
    case Kind::NoPageTree: return "the document has no page tree";
    case Kind::NoSuchPage: return fmt::format("page {} does not exist", page_);
    case Kind::KeepOnePage: return "a document must keep at least one page";
    case Kind::BadBox:
    case Kind::Invalid: return message_;
    // Without a wrapped error the text is empty.
    case Kind::Cos: return cos_ ? cos_->display() : std::string();
  }
  return {};
}

}  // namespace tavrel::organize
