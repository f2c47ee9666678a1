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
    // A file named for reading is a FIFO, a folder, a device or a socket.
    NotRegularFile,
  };

  Error(Kind kind, std::string detail, int code = 0) : kind_(kind), detail_(std::move(detail)), code_(code) {}
  Kind kind() const { return kind_; }
  // The system's error number behind the failure, when one is known; 0 else.
  int code() const { return code_; }
  const std::string& detail() const { return detail_; }
  // The detail as it stands: each caller words the context itself.
  const std::string& display() const { return detail_; }

 private:
  Kind kind_;
  std::string detail_;
  int code_ = 0;
};

// The system's message for an error number, with the number:
// "No such file or directory (os error 2)".
std::string os_error_text(int code);

}  // namespace tavrel::platform
