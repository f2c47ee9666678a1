// The tool active on the canvas. The canvas gives each tool its own data;
// until then a tool's choice (which comment, measuring, field or stamp tool,
// a custom stamp's index, the certify flag) is one number.
#pragma once

#include <cstdint>

namespace tavrel::desktop {

struct CanvasTool {
  // In this order.
  enum class Kind : std::uint8_t {
    Select,
    Hand,
    Comment,
    Measure,
    Crop,
    Straighten,
    FillSign,
    FormField,
    Redact,
    AddText,
    EditText,
    Stamp,
    CustomStamp,
    Link,
    Sign,
    MarqueeZoom,
    Snapshot,
    ColumnSelect,
  };

  Kind kind = Kind::Select;
  std::uint32_t choice = 0;

  static constexpr CanvasTool select() { return {}; }
  static constexpr CanvasTool hand() { return {Kind::Hand, 0}; }
  friend constexpr bool operator==(const CanvasTool&, const CanvasTool&) = default;
};

}  // namespace tavrel::desktop
