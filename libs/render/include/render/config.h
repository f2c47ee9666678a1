// The per-document render settings and the error of opening a document.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "render/interpreter.h"

namespace tavrel::render {

struct RenderConfig {
  // The password the document was opened with; null: the empty password.
  std::shared_ptr<const std::string> password;
  // The encryption this program made for the bytes: they are read with its
  // file key, and no password text is kept. Null: read with `password`.
  Encryption encryption;
  // The user's layer choices; null or empty: the document's defaults.
  LayerChoices layers;
  // Comment (annotation) appearances are not drawn; form fields and links are.
  bool hide_comments = false;
  // A whole-page request above the scale limit fails instead of being reduced.
  bool strict_scale = false;

  // The interpreter's settings for these choices: Japanese font
  // substitution, the layers and the annotation filter; no cancel flag and
  // no warning sink (the callers add their own).
  static InterpreterSettings settings(const LayerChoices& layers, bool hide_comments);
};

class OpenError {
 public:
  // In this order.
  enum class Kind : std::uint8_t { NotPdf, PasswordRequired, WrongPassword, Other };

  static OpenError not_pdf(std::string message) { return OpenError(Kind::NotPdf, std::move(message)); }
  static OpenError password_required() { return OpenError(Kind::PasswordRequired, {}); }
  static OpenError wrong_password() { return OpenError(Kind::WrongPassword, {}); }
  static OpenError other(std::string message) { return OpenError(Kind::Other, std::move(message)); }

  Kind kind() const { return kind_; }
  // NotPdf and Other: the message.
  const std::string& message() const { return message_; }
  std::string display() const;

  bool operator==(const OpenError&) const = default;

 private:
  OpenError(Kind kind, std::string message) : kind_(kind), message_(std::move(message)) {}
  Kind kind_;
  std::string message_;
};

}  // namespace tavrel::render
