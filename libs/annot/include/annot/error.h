// The one error of the annotation library, with the texts shown to users.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "cos/error.h"

namespace tavrel::annot {

class AnnotError {
 public:
  // In this order.
  enum class Kind : std::uint8_t { NoPageTree, PageMissing, NoComment, Message, NotRestylable, Cos };

  static AnnotError no_page_tree() { return AnnotError(Kind::NoPageTree); }
  static AnnotError page_missing(std::uint64_t page) {
    AnnotError e(Kind::PageMissing);
    e.page_ = page;
    return e;
  }
  // Both from 0; the text counts them from 1, as every comment list does.
  static AnnotError no_comment(std::uint64_t index, std::uint64_t page) {
    AnnotError e(Kind::NoComment);
    e.index_ = index;
    e.page_ = page;
    return e;
  }
  // A message shown as it is: "invalid rectangle (too small)".
  static AnnotError message(std::string text) {
    AnnotError e(Kind::Message);
    e.text_ = std::move(text);
    return e;
  }
  static AnnotError not_restylable(std::string subtype) {
    AnnotError e(Kind::NotRestylable);
    e.text_ = std::move(subtype);
    return e;
  }
  static AnnotError cos(cos::CosError error) {
    AnnotError e(Kind::Cos);
    e.cos_ = std::move(error);
    return e;
  }

  Kind kind() const { return kind_; }
  // PageMissing, NoComment: the zero-based page index.
  std::uint64_t page() const { return page_; }
  // NoComment: the zero-based position in the page's /Annots.
  std::uint64_t index() const { return index_; }
  // Message: the text; NotRestylable: the subtype.
  const std::string& text() const { return text_; }
  // Cos: the object layer's error.
  const std::optional<cos::CosError>& cos_error() const { return cos_; }

  // "the document has no page tree", "page {} does not exist", "there is no
  // comment {} on page {}", the message, "{} comments can't be restyled yet
  // (their appearance can't be regenerated)", the object layer's text.
  std::string display() const;

  bool operator==(const AnnotError&) const = default;

 private:
  explicit AnnotError(Kind kind) : kind_(kind) {}
  Kind kind_;
  std::uint64_t page_ = 0;
  std::uint64_t index_ = 0;
  std::string text_;
  std::optional<cos::CosError> cos_;
};

template <class T = void>
using AnnotResult = std::expected<T, AnnotError>;

}  // namespace tavrel::annot
