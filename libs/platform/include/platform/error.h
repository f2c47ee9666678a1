// The error of the operating-system layers.
#pragma once

#include <cstdint>
#include <string>

namespace tavrel::platform {

class Error {
 public:
  enum class Kind : std::uint8_t {
    // A file or folder could not be read, written or created.
    Io,
    // A program could not be started.
    Spawn,
    // A thread could not be started.
    Thread,
  };

  Error(Kind kind, std::string detail) : kind_(kind), detail_(std::move(detail)) {}
  Kind kind() const { return kind_; }
  const std::string& detail() const { return detail_; }
  // The detail as it stands: each caller words the context itself.
  const std::string& display() const { return detail_; }

 private:
  Kind kind_;
  std::string detail_;
};

}  // namespace tavrel::platform
