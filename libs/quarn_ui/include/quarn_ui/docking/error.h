// The docking library's one error, with the exact texts shown to users.
#pragma once

#include <cstdint>
#include <expected>
#include <string>

namespace tavrel::quarn_ui {

class DockError {
 public:
  // In this order; the order is part of the interface.
  enum class Kind : std::uint8_t {
    LimitExceeded,
    DuplicatePanel,
    MissingPanel,
    MissingDestination,
    ActiveOutOfBounds,
    InvalidGeometry,
    UnsupportedPlacement,
    NotPermitted,
  };

  explicit DockError(Kind kind) : kind_(kind) {}

  Kind kind() const { return kind_; }
  std::string display() const;

  bool operator==(const DockError&) const = default;

 private:
  Kind kind_;
};

using DockResult = std::expected<void, DockError>;

// The failed result of the given kind.
inline std::unexpected<DockError> dock_error(DockError::Kind kind) { return std::unexpected(DockError(kind)); }

}  // namespace tavrel::quarn_ui
