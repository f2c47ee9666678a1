// What a Do operation draws, as the content readers of the library look it
// up: the operand names an entry of the XObject resources that is a
// reference; a direct XObject or a missing name draws nothing.
#pragma once

#include <optional>

#include "content/op.h"
#include "cos/document.h"

namespace tavrel::a11y {

struct Drawn {
  cos::ObjRef ref;
  cos::SharedObject object;
};

inline std::optional<Drawn> drawn(const cos::Document& doc, const tavrel::content::Op& op, const cos::Dict& xobjects) {
  if (op.operands.empty()) return std::nullopt;
  const auto name = op.operands[0].as_name();
  const cos::Object* entry = name ? xobjects.get(*name) : nullptr;
  const auto ref = entry ? entry->as_ref() : std::nullopt;
  if (!ref) return std::nullopt;
  return Drawn{*ref, doc.get(*ref)};
}

}  // namespace tavrel::a11y
