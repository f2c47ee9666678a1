// Access to a document's fields for the object layer's own code (opening,
// saving, security) and its tests.
#pragma once

#include "cos/document.h"

namespace tavrel::cos {

struct DocumentInternals {
  static std::shared_ptr<ObjectCache>& object_cache(Document& d) { return d.object_cache_; }
  static std::shared_ptr<ObjStmCache>& objstm_cache(Document& d) { return d.objstm_cache_; }
  static void fresh_caches(Document& d) {
    d.object_cache_ = std::make_shared<ObjectCache>();
    d.objstm_cache_ = std::make_shared<ObjStmCache>();
  }
};

}  // namespace tavrel::cos
