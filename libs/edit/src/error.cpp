/*
 * Turns an edit error into display text according to its kind; a document error without details
 * gives an empty string.
 */
#include "edit/error.h"

#include <fmt/format.h>

namespace tavrel::edit {

std::string EditError::display() const {
  switch (kind_) {
    case Kind::PageMissing: return fmt::format("page {} does not exist", page_);
    case Kind::Message: return message_;
    case Kind::Cos: return cos_ ? cos_->display() : std::string();
  }
  return std::string();
}

}  // namespace tavrel::edit
