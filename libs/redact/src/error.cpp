/*
 * Turns a redaction error into the sentence shown to the user; the stored number is a page for
 * unreadable content but a count of items for failed verification, and the edit, form and cos
 * kinds pass on their inner error's text.
 */
#include "redact/error.h"

#include <fmt/format.h>

namespace tavrel::redact {

std::string RedactError::display() const {
  switch (kind_) {
    case Kind::NoMarks: return "there are no redaction marks to apply";
    case Kind::Unreadable:
      return fmt::format("page {} has content that can't be read, so it can't be redacted safely", number_);
    case Kind::Unverified:
      return fmt::format(
          "redaction could not be verified: {} item(s) were still found under the marks, so nothing was changed",
          number_);
    case Kind::Edit: return edit_error()->display();
    case Kind::Form: return form_error()->display();
    case Kind::Cos: return cos_error()->display();
    case Kind::NothingHidden: return "there is no hidden information to remove";
  }
  return {};
}

}  // namespace tavrel::redact
