/*
 * Builds the interpreter settings for a render from the layer choices and the comment switch, and
 * words the failure to open a document.
 */
#include "render/config.h"

#include <fmt/format.h>

namespace tavrel::render {

InterpreterSettings RenderConfig::settings(const LayerChoices& layers, bool hide_comments) {
  InterpreterSettings settings;
  settings.layers = layers;
  settings.annotations = hide_comments ? AnnotationFilter::WidgetsAndLinks : AnnotationFilter::All;
  settings.fonts = FontResolver::JapaneseSubstitution;
  return settings;
}

std::string OpenError::display() const {
  switch (kind_) {
    case Kind::NotPdf: return fmt::format("the file is not a readable PDF: {}", message_);
    case Kind::PasswordRequired: return "the document is protected by a password";
    case Kind::WrongPassword: return "the password is incorrect";
    // Leaves the switch so that the stored message is returned as it stands, without a prefix.
    case Kind::Other: break;
  }
  return message_;
}

}  // namespace tavrel::render
