#include "js/error.h"

#include <fmt/format.h>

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

std::string Error::display() const {
  switch (kind_) {
    case Kind::TooLong: return fmt::format("the script is too long ({} KiB; the limit is {} KiB)", detail_, 256);
    case Kind::NestedTooDeeply: return "the script is nested too deeply to run safely";
    case Kind::EngineCouldNotStart: return fmt::format("the script engine could not start: {}", detail_);
    case Kind::Internal: return "the script stopped with an internal error";
    case Kind::LoopLimit: return "the script looped too many times";
    case Kind::DepthLimit: return "the script is nested too deeply";
    case Kind::TimeLimit: return "the script ran too long";
    case Kind::MemoryLimit: return "the script used too much memory";
    case Kind::Cancelled: return "the script was cancelled";
    case Kind::Thrown: return detail_;
  }
  return detail_;
}

}  // namespace tavrel::js
