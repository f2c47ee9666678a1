// The error of document creation: a message about the request as a whole, or
// one about an input file, shown after the file's name.
#pragma once

#include <cstdint>
#include <expected>
#include <string>

namespace tavrel::create {

class CreateError {
 public:
  // In this order; the order is part of the interface.
  enum class Kind : std::uint8_t {
    Message,  // "{message}"
    File,     // "{name}: {message}"
  };

  static CreateError message(std::string text) { return CreateError(Kind::Message, {}, std::move(text)); }
  static CreateError file(std::string name, std::string text) {
    return CreateError(Kind::File, std::move(name), std::move(text));
  }

  Kind kind() const { return kind_; }
  // File: the name under which the caller passed the file.
  const std::string& name() const { return name_; }
  const std::string& text() const { return text_; }
  std::string display() const;

  bool operator==(const CreateError&) const = default;

 private:
  CreateError(Kind kind, std::string name, std::string text)
      : kind_(kind), name_(std::move(name)), text_(std::move(text)) {}
  Kind kind_;
  std::string name_;
  std::string text_;
};

template <class T = void>
using CreateResult = std::expected<T, CreateError>;

}  // namespace tavrel::create
