// The one error of the redaction library, with the exact texts shown to
// users, and the counters of what a redaction pass removed.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <variant>

#include "cos/error.h"
#include "edit/error.h"
#include "forms/error.h"

namespace tavrel::redact {

class RedactError {
 public:
  // In this order; the order is part of the interface.
  enum class Kind : std::uint8_t { NoMarks, Unreadable, Unverified, Edit, Form, Cos, NothingHidden };

  static RedactError no_marks() { return RedactError(Kind::NoMarks, 0); }
  // A removal of hidden information that found none of what it was asked for.
  static RedactError nothing_hidden() { return RedactError(Kind::NothingHidden, 0); }
  // The page's one-based number.
  static RedactError unreadable(std::uint64_t page_number) { return RedactError(Kind::Unreadable, page_number); }
  // How many items were still found under the marks.
  static RedactError unverified(std::uint64_t found) { return RedactError(Kind::Unverified, found); }
  // The errors of the libraries below, wrapped and shown by their own texts.
  RedactError(edit::EditError error) : kind_(Kind::Edit), wrapped_(std::move(error)) {}   // NOLINT: wraps
  RedactError(forms::FormError error) : kind_(Kind::Form), wrapped_(std::move(error)) {}  // NOLINT: wraps
  RedactError(cos::CosError error) : kind_(Kind::Cos), wrapped_(std::move(error)) {}      // NOLINT: wraps

  Kind kind() const { return kind_; }
  // Unreadable: the page number; Unverified: the count.
  std::uint64_t number() const { return number_; }
  const edit::EditError* edit_error() const { return std::get_if<edit::EditError>(&wrapped_); }
  const forms::FormError* form_error() const { return std::get_if<forms::FormError>(&wrapped_); }
  const cos::CosError* cos_error() const { return std::get_if<cos::CosError>(&wrapped_); }

  std::string display() const;

  bool operator==(const RedactError&) const = default;

 private:
  RedactError(Kind kind, std::uint64_t number) : kind_(kind), number_(number) {}
  Kind kind_;
  std::uint64_t number_ = 0;
  std::variant<std::monostate, edit::EditError, forms::FormError, cos::CosError> wrapped_;
};

template <class T = void>
using RedactResult = std::expected<T, RedactError>;

// What one redaction pass removed, every counter starting at 0.
struct Tally {
  // Marks applied, and the distinct pages that carried them.
  std::uint64_t marks = 0;
  std::uint64_t pages = 0;
  // Characters of text removed.
  std::uint64_t glyphs_removed = 0;
  // Images removed whole, and image objects painted through a copy with the
  // covered pixels cleared.
  std::uint64_t images_removed = 0;
  std::uint64_t images_cleared = 0;
  // Path paintings wholly under a mark, and those painted with the marks
  // clipped out.
  std::uint64_t paths_removed = 0;
  std::uint64_t paths_clipped = 0;
  // Form objects painted through a redacted copy, and those no longer painted.
  std::uint64_t forms_copied = 0;
  std::uint64_t forms_removed = 0;
  // Annotations removed for overlapping a mark (not widgets, the marks, or
  // what was unlinked with its parent), and form fields deleted.
  std::uint64_t annotations_removed = 0;
  std::uint64_t fields_removed = 0;
  // Structure elements rewritten.
  std::uint64_t elements_changed = 0;

  friend bool operator==(const Tally&, const Tally&) = default;
};

}  // namespace tavrel::redact
