/*
 * Turns a print error into display text: fixed words, stored text, or the wrapped error's own
 * text.
 */
#include "print/error.h"

namespace tavrel::print {

std::string PrintError::display() const {
  switch (kind_) {
    case Kind::NoPages: return "there are no pages to print";
    case Kind::Invalid:
    case Kind::Spool: return text_;
    case Kind::Cos: return cos_ ? cos_->display() : std::string();
  }
  return text_;
}

}  // namespace tavrel::print
