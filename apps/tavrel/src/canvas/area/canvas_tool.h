// The tool active on the canvas. The canvas gives each tool its own data;
// until then a tool's choice (which comment, measuring, field or stamp tool,
// a custom stamp's index, the certify flag) is one number.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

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

// The choices of the field tools and of the Fill & Sign tools by name: the
// words after "field-" and "fill-" of the option "quick", and after
// "form.add." and "sign.fill." of their commands.
inline constexpr std::array<std::string_view, 9> kFieldTools = {"text",   "checkbox", "radio", "list",     "combo",
                                                                "button", "image",    "date",  "signature"};
inline constexpr std::array<std::string_view, 8> kFillTools = {"text", "check", "cross",     "dot",
                                                               "line", "date",  "signature", "initials"};

// The place of `name` among `names`.
constexpr std::optional<std::uint32_t> tool_choice(std::span<const std::string_view> names, std::string_view name) {
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i] == name) return static_cast<std::uint32_t>(i);
  }
  return std::nullopt;
}

}  // namespace tavrel::desktop
