/*
 * Renders an error as text by its kind, which decides whether message_ is prefixed, used alone or
 * ignored.
 */
#include "sign/error.h"

namespace tavrel::sign {

// The Cos kind needs cos_ to be set, since it is dereferenced unchecked.
std::string SignError::display() const {
  switch (kind_) {
    case Kind::Malformed: return "malformed data: " + message_;
    case Kind::NotSupported: return "not supported: " + message_;
    case Kind::BadPassword: return "the password is incorrect";
    case Kind::Failed:
    case Kind::Invalid: return message_;
    case Kind::Cos: return cos_->display();
  }
  // Reached only when kind_ matches no case above.
  return message_;
}

}  // namespace tavrel::sign
