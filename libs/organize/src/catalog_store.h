// Writing a changed copy of the catalog back, which every catalog-level
// step of copying and combining shares.
#pragma once

#include <functional>

#include "cos/document.h"
#include "organize/error.h"

namespace tavrel::organize::detail {

// Loads the object at `ref`, applies `change` to a copy of its dictionary
// and stores that; fails (changing nothing) when the object is no longer a
// dictionary or stream.
inline OrganizeResult<> store_catalog(cos::Document& doc, cos::ObjRef ref,
                                      const std::function<void(cos::Dict&)>& change) {
  const cos::SharedObject object = doc.get(ref);
  const cos::Dict* dict = object ? object->dict_of() : nullptr;
  if (!dict) return std::unexpected(OrganizeError::from_cos(cos::CosError::not_dictionary(ref)));
  cos::Dict copy = *dict;
  change(copy);
  doc.set(ref.num, ref.gen, cos::Object(std::move(copy)));
  return {};
}

}  // namespace tavrel::organize::detail
