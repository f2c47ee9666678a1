// Why a script run was refused or ended early, with the texts users see.
#pragma once

#include <cstdint>
#include <string>

namespace tavrel::js {

class Error {
 public:
  enum class Kind : std::uint8_t {
    // The pre-check refused the text: longer than the size limit.
    TooLong,
    // The pre-check refused the text: brackets, unary operators or question
    // marks beyond their bounds.
    NestedTooDeeply,
    // The worker thread or the engine could not be started.
    EngineCouldNotStart,
    // An internal failure ended the run.
    Internal,
    // The run's limits, each stopping the script uncatchably.
    LoopLimit,
    DepthLimit,
    TimeLimit,
    MemoryLimit,
    Cancelled,
    // The script threw and nothing caught it: the detail is the engine's text
    // of the thrown value.
    Thrown,
  };

  explicit Error(Kind kind, std::string detail = {}) : kind_(kind), detail_(std::move(detail)) {}
  // A refusal for a text of `bytes` bytes.
  static Error too_long(std::uint64_t bytes);

  Kind kind() const { return kind_; }
  const std::string& detail() const { return detail_; }
  // True for the kinds that the run's limits produce.
  bool is_limit() const;
  // Written here, not in the library, so that callers that load the script
  // engine on demand can show an error without linking it.
  std::string display() const {
    switch (kind_) {
      case Kind::TooLong: return "the script is too long (" + detail_ + " KiB; the limit is 256 KiB)";
      case Kind::NestedTooDeeply: return "the script is nested too deeply to run safely";
      case Kind::EngineCouldNotStart: return "the script engine could not start: " + detail_;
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

  bool operator==(const Error&) const = default;

 private:
  Kind kind_;
  std::string detail_;
};

}  // namespace tavrel::js
