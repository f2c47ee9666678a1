// The one error of the print service, with the texts shown to users.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "cos/error.h"

namespace tavrel::print {

class PrintError {
 public:
  // In this order; the order is part of the interface.
  enum class Kind : std::uint8_t {
    NoPages,  // "there are no pages to print"
    Invalid,  // the text: settings or a page-range text that cannot be used
    Spool,    // the text: printing or a printer dialog failed
    Cos,      // the object layer's text
  };

  static PrintError no_pages() { return PrintError(Kind::NoPages, {}); }
  static PrintError invalid(std::string text) { return PrintError(Kind::Invalid, std::move(text)); }
  static PrintError spool(std::string text) { return PrintError(Kind::Spool, std::move(text)); }
  static PrintError from_cos(cos::CosError error) {
    PrintError e(Kind::Cos, {});
    e.cos_ = std::move(error);
    return e;
  }

  Kind kind() const { return kind_; }
  std::string display() const;

 private:
  PrintError(Kind kind, std::string text) : kind_(kind), text_(std::move(text)) {}
  Kind kind_;
  std::string text_;
  std::optional<cos::CosError> cos_;
};

template <class T = void>
using PrintResult = std::expected<T, PrintError>;

}  // namespace tavrel::print
