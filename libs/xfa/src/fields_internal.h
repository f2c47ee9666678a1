// What the data side's readers of form-field dictionaries share.
#pragma once

#include "cos/object.h"

namespace tavrel::xfa::data {

// The dictionary of an object, or of a stream; null for anything else.
inline const cos::Dict* dict_of(const cos::Object& object) {
  if (const cos::Dict* d = object.as_dict()) return d;
  if (const cos::Stream* s = object.as_stream()) return &s->dict;
  return nullptr;
}

}  // namespace tavrel::xfa::data
