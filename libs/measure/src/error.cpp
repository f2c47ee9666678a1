/*
 * Gives an error's text: a wrapped annotation error formats itself, otherwise the stored string is
 * returned.
 */
#include "measure/error.h"

namespace tavrel::measure {

std::string MeasureError::display() const {
  if (const auto* error = std::get_if<annot::AnnotError>(&value_)) return error->display();
  return std::get<std::string>(value_);
}

}  // namespace tavrel::measure
