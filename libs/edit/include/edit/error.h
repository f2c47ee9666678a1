// The one error of the page-editing library, with the exact texts shown to
// users. The engine and other libraries wrap it in their own errors.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "cos/error.h"

namespace tavrel::edit {

class EditError {
 public:
  // In this order; the order is part of the interface.
  enum class Kind : std::uint8_t {
    // "page {} does not exist", with the zero-based index as the caller gave it.
    PageMissing,
    // A text shown as it is.
    Message,
    // An object-layer error, shown with its own text.
    Cos,
  };

  static EditError page_missing(std::size_t page) {
    EditError e(Kind::PageMissing);
    e.page_ = page;
    return e;
  }
  static EditError message(std::string text) {
    EditError e(Kind::Message);
    e.message_ = std::move(text);
    return e;
  }
  // "page {} has content that can't be read" (the one-based page number of
  // the zero-based index): an edit that would write back content it could
  // not read whole.
  static EditError unreadable(std::size_t page) {
    return message("page " + std::to_string(page + 1) + " has content that can't be read");
  }
  static EditError from_cos(cos::CosError error) {
    EditError e(Kind::Cos);
    e.cos_ = std::move(error);
    return e;
  }

  Kind kind() const { return kind_; }
  // The page index of PageMissing.
  std::size_t page() const { return page_; }
  // The text of Message; empty for the others.
  const std::string& message() const { return message_; }
  // The wrapped error of Cos.
  const cos::CosError* cos_error() const { return cos_ ? &*cos_ : nullptr; }

  std::string display() const;

  bool operator==(const EditError&) const = default;

 private:
  explicit EditError(Kind kind) : kind_(kind) {}
  Kind kind_;
  std::size_t page_ = 0;
  std::string message_;
  std::optional<cos::CosError> cos_;
};

template <class T>
using EditResult = std::expected<T, EditError>;

}  // namespace tavrel::edit
