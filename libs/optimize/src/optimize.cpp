/*
 * Turns an optimization error into display text, passing document-level errors on to their own
 * display method.
 */
#include "optimize/optimize.h"

namespace tavrel::optimize {

std::string OptimizeError::display() const {
  switch (kind_) {
    case Kind::NoPageTree: return "the document has no page tree";
    case Kind::Cos: return cos_.display();
    case Kind::Cancelled: return "the optimization was cancelled";
  }
  return {};
}

}  // namespace tavrel::optimize
