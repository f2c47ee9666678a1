#include "js/error.h"

namespace tavrel::js {

Error Error::too_long(std::uint64_t bytes) { return Error(Kind::TooLong, std::to_string(bytes / 1024)); }

bool Error::is_limit() const {
  switch (kind_) {
    case Kind::LoopLimit:
    case Kind::DepthLimit:
    case Kind::TimeLimit:
    case Kind::MemoryLimit:
    case Kind::Cancelled: return true;
    default: return false;
  }
}

}  // namespace tavrel::js
