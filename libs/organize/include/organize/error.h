// The error of every page-organisation operation, with the texts users see.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "cos/error.h"

namespace tavrel::organize {

class OrganizeError {
 public:
  // In this order; the order is part of the interface.
  enum class Kind : std::uint8_t {
    NoPageTree,   // "the document has no page tree"
    NoSuchPage,   // "page {} does not exist", the index as the caller gave it
    KeepOnePage,  // "a document must keep at least one page"
    BadBox,       // a page-box message, shown as it is
    Invalid,      // another argument message, shown as it is
    Cos,          // an object-layer error, shown with its own text
  };

  static OrganizeError no_page_tree() { return OrganizeError(Kind::NoPageTree); }
  static OrganizeError no_such_page(std::size_t index) {
    OrganizeError e(Kind::NoSuchPage);
    e.page_ = index;
    return e;
  }
  static OrganizeError keep_one_page() { return OrganizeError(Kind::KeepOnePage); }
  static OrganizeError bad_box(std::string message) {
    OrganizeError e(Kind::BadBox);
    e.message_ = std::move(message);
    return e;
  }
  static OrganizeError invalid(std::string message) {
    OrganizeError e(Kind::Invalid);
    e.message_ = std::move(message);
    return e;
  }
  static OrganizeError from_cos(cos::CosError error) {
    OrganizeError e(Kind::Cos);
    e.cos_.emplace(std::move(error));
    return e;
  }

  Kind kind() const { return kind_; }
  // NoSuchPage: the index.
  std::size_t page() const { return page_; }
  // BadBox, Invalid: the message.
  const std::string& message() const { return message_; }
  // Cos: the object layer's error.
  const std::optional<cos::CosError>& cos_error() const { return cos_; }

  std::string display() const;

  bool operator==(const OrganizeError&) const = default;

 private:
  explicit OrganizeError(Kind kind) : kind_(kind) {}
  Kind kind_;
  std::size_t page_ = 0;
  std::string message_;
  std::optional<cos::CosError> cos_;
};

template <class T = void>
using OrganizeResult = std::expected<T, OrganizeError>;

}  // namespace tavrel::organize
