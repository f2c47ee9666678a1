/*
 * Gives an error's text, putting the name first for file errors.
 */
#include "create/error.h"

#include <fmt/format.h>

namespace tavrel::create {

std::string CreateError::display() const {
  if (kind_ == Kind::File) return fmt::format("{}: {}", name_, text_);
  return text_;
}

}  // namespace tavrel::create
