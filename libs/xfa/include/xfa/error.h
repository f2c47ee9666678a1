// The error of the whole XFA engine, with the texts shown to users: lower
// case, no final full stop, so that callers can compose them into sentences.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "cos/error.h"

namespace tavrel::xfa {

class XfaError {
 public:
  // In this order.
  enum class Kind : std::uint8_t { NotXfa, BadTemplate, Message, Cos };

  // "the document is not an XFA form".
  static XfaError not_xfa() { return XfaError(Kind::NotXfa, {}); }
  // "the XFA template could not be read: {text}".
  static XfaError bad_template(std::string text) { return XfaError(Kind::BadTemplate, std::move(text)); }
  // The text alone.
  static XfaError message(std::string text) { return XfaError(Kind::Message, std::move(text)); }
  // The object layer's own text.
  static XfaError cos(cos::CosError error) {
    XfaError e(Kind::Cos, {});
    e.cos_ = std::move(error);
    return e;
  }

  Kind kind() const { return kind_; }
  // BadTemplate, Message: the text.
  const std::string& text() const { return text_; }
  // Cos: the object layer's error.
  const std::optional<cos::CosError>& cos_error() const { return cos_; }
  std::string display() const;

  bool operator==(const XfaError&) const = default;

 private:
  XfaError(Kind kind, std::string text) : kind_(kind), text_(std::move(text)) {}
  Kind kind_;
  std::string text_;
  std::optional<cos::CosError> cos_;
};

template <class T>
using XfaResult = std::expected<T, XfaError>;

}  // namespace tavrel::xfa
