// Values that lead to their object through a chain of references (an object
// whose whole value is a reference to the next), followed as readers follow
// them: the page walk and the comment code take such an object for the one
// at the chain's end.
#pragma once

#include <cstddef>
#include <optional>

#include "cos/document.h"

namespace tavrel::model {

// References followed from one value at most: a longer chain ends there, and
// so does a cycle.
inline constexpr std::size_t kMaxReferenceChain = 32;

// What a value leads to: the object at the chain's end and the last reference
// followed (none for a direct value, which is its own object). The object is
// null when the chain breaks, and then the reference is the one that names
// nothing; past the bound both are none.
struct Followed {
  cos::SharedObject object;
  std::optional<cos::ObjRef> ref;
};
Followed follow(const cos::Document& doc, const cos::Object& value);

}  // namespace tavrel::model
