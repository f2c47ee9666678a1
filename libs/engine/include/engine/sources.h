// Other PDF files that an edit reads pages from (replacing, inserting,
// combining): parsed behind a guard, with the password and copy permission
// checked, and their problems worded for the user.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "cos/document.h"
#include "engine/edit.h"

namespace tavrel::engine {

// Why a source document cannot be used.
class SourceProblem {
 public:
  // In this order.
  enum class Kind : std::uint8_t { PasswordRequired, WrongPassword, CopyingNotAllowed, Unreadable };

  SourceProblem(Kind kind, std::string text = {}) : kind_(kind), text_(std::move(text)) {}  // NOLINT
  Kind kind() const { return kind_; }
  // "it is password-protected", "the password is wrong", "its security
  // settings don't allow copying pages", or the text of an unreadable file.
  std::string display() const;
  bool operator==(const SourceProblem&) const = default;

 private:
  Kind kind_;
  std::string text_;
};

// Parses a source with the given password and the 1 GiB decode bound. A
// document that is encrypted, opened without its owner password and allows
// neither changes nor assembling cannot be copied from.
std::expected<cos::Document, SourceProblem> source_document(const cos::SharedBuffer& bytes,
                                                            const std::optional<std::string>& password);

// Encrypted, opened without the owner password, and allowing neither changes
// nor assembling: pages may not be copied out of it.
bool copying_refused(const cos::Document& doc);

// source_document, a problem becoming a `Source` error "couldn't use {name}: {problem}".
EditResult<cos::Document> open_source_with(std::string_view name, const cos::SharedBuffer& bytes,
                                           const std::optional<std::string>& password);

}  // namespace tavrel::engine
