// The error of the window layer.
#pragma once

#include <cstdint>
#include <string>

namespace tavrel::ui {

class Error {
 public:
  enum class Kind : std::uint8_t {
    // The window system could not be reached or the window not opened.
    WindowSystem,
    // OpenGL could not be set up.
    Graphics,
    // The application's creation step failed.
    Creation,
    // The settings file could not be read or written.
    Settings,
  };

  Error(Kind kind, std::string detail) : kind_(kind), detail_(std::move(detail)) {}
  Kind kind() const { return kind_; }
  const std::string& detail() const { return detail_; }
  std::string display() const;

 private:
  Kind kind_;
  std::string detail_;
};

}  // namespace tavrel::ui
