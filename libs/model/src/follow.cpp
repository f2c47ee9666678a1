/*
 * Fetches one link of a reference chain per step and moves `ref` on only when the object is itself
 * a reference, so a broken chain returns the reference that found nothing.
 */
#include "model/follow.h"

#include <memory>

namespace tavrel::model {

Followed follow(const cos::Document& doc, const cos::Object& value) {
  std::optional<cos::ObjRef> ref = value.as_ref();
  if (!ref) return {std::make_shared<const cos::Object>(value), std::nullopt};
  for (std::size_t step = 0; step < kMaxReferenceChain; ++step) {
    cos::SharedObject object = doc.get(*ref);
    const auto next = object ? object->as_ref() : std::nullopt;
    if (!next) return {std::move(object), ref};
    ref = next;
  }
  return {std::make_shared<const cos::Object>(), std::nullopt};
}

}  // namespace tavrel::model
