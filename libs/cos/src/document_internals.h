// Access to a document's fields for the object layer's own code (opening,
// saving, security) and its tests.
#pragma once

#include <limits>

#include "cos/document.h"

namespace tavrel::cos {

struct DocumentInternals {
  static std::shared_ptr<ObjectCache>& object_cache(Document& d) { return d.object_cache_; }
  static std::shared_ptr<ObjStmCache>& objstm_cache(Document& d) { return d.objstm_cache_; }
  static void fresh_caches(Document& d) {
    d.object_cache_ = std::make_shared<ObjectCache>();
    d.objstm_cache_ = std::make_shared<ObjStmCache>();
  }
  // As Document::add, for an object held as it is.
  static std::uint32_t add_shared(Document& d, SharedObject object) {
    const std::uint32_t num = d.next_number_;
    d.overlay_.insert_or_assign(num, Slot::live(0, std::move(object)));
    if (num != std::numeric_limits<std::uint32_t>::max()) d.next_number_ = num + 1;
    return num;
  }
};

}  // namespace tavrel::cos
