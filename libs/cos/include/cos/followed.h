// Reading a value through its reference without copying a direct one: the
// readers that walk many annotations look at each entry once, and a copy of
// every direct value made them allocate for each.
#pragma once

#include "cos/document.h"

namespace tavrel::cos {

// The value itself when direct, else the object its reference names, kept
// alive by `holder`.
inline const Object* followed(const Document& doc, const Object& value, SharedObject& holder) {
  if (!value.as_ref()) return &value;
  holder = doc.resolve(value);
  return holder.get();
}

}  // namespace tavrel::cos
