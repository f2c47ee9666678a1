// The one error of the measuring library.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <variant>

#include "annot/error.h"

namespace tavrel::measure {

class MeasureError {
 public:
  // In this order.
  enum class Kind : std::uint8_t { Invalid, Annot };

  // A message shown as it is; also the text of an object-layer error met
  // while rewriting a measurement or a page's viewports.
  static MeasureError invalid(std::string message) { return MeasureError(std::move(message)); }
  static MeasureError annot(annot::AnnotError error) { return MeasureError(std::move(error)); }

  Kind kind() const { return static_cast<Kind>(value_.index()); }
  // The message, or the annotation error's text.
  std::string display() const;

  bool operator==(const MeasureError&) const = default;

 private:
  explicit MeasureError(std::string message) : value_(std::move(message)) {}
  explicit MeasureError(annot::AnnotError error) : value_(std::move(error)) {}
  std::variant<std::string, annot::AnnotError> value_;
};

template <class T = void>
using MeasureResult = std::expected<T, MeasureError>;

// MeasureError::invalid, for the message texts of the library.
inline MeasureError invalid(std::string message) { return MeasureError::invalid(std::move(message)); }

// "measurement geometry must be finite, within 1e9 user units, and have at
// most 2048 vertices"
inline constexpr std::string_view kGeometryMessage =
    "measurement geometry must be finite, within 1e9 user units, and have at most 2048 vertices";

}  // namespace tavrel::measure
