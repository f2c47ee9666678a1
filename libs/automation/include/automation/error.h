// The failure of a tool call.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace tavrel::automation {

class ToolError {
 public:
  // In this order.
  enum class Kind : std::uint8_t {
    UnknownTool,  // the catalogue has no tool of the requested name
    Invalid,      // the request is wrong
    Failed,       // the operation failed
  };

  static ToolError unknown_tool(std::string name) { return {Kind::UnknownTool, std::move(name)}; }
  static ToolError invalid(std::string message) { return {Kind::Invalid, std::move(message)}; }
  static ToolError failed(std::string message) { return {Kind::Failed, std::move(message)}; }

  Kind kind() const { return kind_; }
  // UnknownTool: the requested name; otherwise the message.
  const std::string& text() const { return text_; }
  // "unknown tool {name}" with the name quoted; otherwise the message.
  std::string display() const;

  bool operator==(const ToolError&) const = default;

 private:
  ToolError(Kind kind, std::string text) : kind_(kind), text_(std::move(text)) {}
  Kind kind_;
  std::string text_;
};

template <class T = void>
using ToolResult = std::expected<T, ToolError>;

// Any error with a display text, or a text, as a Failed failure.
template <class E>
ToolError failed(const E& error) {
  if constexpr (std::is_convertible_v<const E&, std::string_view>) {
    return ToolError::failed(std::string(std::string_view(error)));
  } else {
    return ToolError::failed(error.display());
  }
}

}  // namespace tavrel::automation
