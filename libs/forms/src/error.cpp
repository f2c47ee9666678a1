/*
 * Words a form error by its kind: the stored text is a quoted field name or the whole message, and
 * a wrapped document error words itself.
 */
#include "forms/error.h"

#include "platform/text.h"

namespace tavrel::forms {

std::string FormError::display() const {
  switch (kind_) {
    case Kind::NoForm: return "the document has no form fields";
    case Kind::NoField: return "there is no field named " + platform::quoted(text_);
    case Kind::ReadOnly: return platform::quoted(text_) + " is read-only";
    case Kind::Invalid: return text_;
    case Kind::Cos: return cos_ ? cos_->display() : std::string();
  }
  return text_;
}

}  // namespace tavrel::forms
