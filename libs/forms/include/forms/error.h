// The forms library's error, with the exact texts shown to users.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "cos/error.h"

namespace tavrel::forms {

class FormError {
 public:
  // In this order; the order is part of the interface.
  enum class Kind : std::uint8_t { NoForm, NoField, ReadOnly, Invalid, Cos };

  static FormError no_form() { return FormError(Kind::NoForm, {}); }
  static FormError no_field(std::string name) { return FormError(Kind::NoField, std::move(name)); }
  static FormError read_only(std::string name) { return FormError(Kind::ReadOnly, std::move(name)); }
  static FormError invalid(std::string message) { return FormError(Kind::Invalid, std::move(message)); }
  static FormError cos(cos::CosError error) {
    FormError e(Kind::Cos, {});
    e.cos_ = std::move(error);
    return e;
  }

  Kind kind() const { return kind_; }
  // NoField and ReadOnly: the full name; Invalid: the message.
  const std::string& text() const { return text_; }
  // Cos: the object layer's error.
  const std::optional<cos::CosError>& cos_error() const { return cos_; }

  // "the document has no form fields", "there is no field named \"a.b\"",
  // "\"a.b\" is read-only", the message, or the object layer's text.
  std::string display() const;

  bool operator==(const FormError&) const = default;

 private:
  FormError(Kind kind, std::string text) : kind_(kind), text_(std::move(text)) {}
  Kind kind_;
  std::string text_;
  std::optional<cos::CosError> cos_;
};

template <class T = void>
using FormResult = std::expected<T, FormError>;

}  // namespace tavrel::forms
