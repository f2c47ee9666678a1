// Small dictionary helpers the editing modules share.
#pragma once

#include "cos/document.h"
#include "edit/error.h"

namespace tavrel::edit::dicts {

inline EditError not_dictionary(cos::ObjRef ref) { return EditError::from_cos(cos::CosError::not_dictionary(ref)); }

// A copy of the entries of a dictionary or a stream's dictionary, resolved
// once; empty for anything else.
inline cos::Dict dict_copy(const cos::Document& doc, const cos::Object* value) {
  if (!value) return {};
  const auto resolved = doc.resolve(*value);
  const cos::Dict* dict = resolved->dict_of();
  return dict ? *dict : cos::Dict{};
}

}  // namespace tavrel::edit::dicts
