#include "xfa/error.h"

namespace tavrel::xfa {

std::string XfaError::display() const {
  switch (kind_) {
    case Kind::NotXfa: return "the document is not an XFA form";
    case Kind::BadTemplate: return "the XFA template could not be read: " + text_;
    case Kind::Message: return text_;
    case Kind::Cos: return cos_ ? cos_->display() : std::string();
  }
  return text_;
}

}  // namespace tavrel::xfa
