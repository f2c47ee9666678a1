// The tool catalogue of the home screen and the tools panel: 23 groups of
// sections whose entries point at command ids, each with a maturity state.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace tavrel::engine::catalog {

struct Availability {
  enum class Kind : std::uint8_t { Ready, Planned, NeedsProvider };
  Kind kind = Kind::Ready;
  std::string_view milestone;  // "M3" … "M13", for Planned only

  static constexpr Availability ready() { return {}; }
  static constexpr Availability planned(std::string_view m) { return {Kind::Planned, m}; }
  static constexpr Availability needs_provider() { return {Kind::NeedsProvider, {}}; }
  friend constexpr bool operator==(const Availability&, const Availability&) = default;
};

struct ToolItem {
  Availability availability;
  std::string_view label;
  std::string_view icon;
  std::string_view command;  // a command id
};

struct ToolSection {
  std::string_view title;
  std::span<const ToolItem> items;
};

struct ToolGroup {
  Availability availability;
  std::string_view id;
  std::string_view title;
  std::string_view icon;
  std::span<const ToolSection> sections;
  std::optional<std::string_view> badge;  // shown on the tile
  std::array<std::uint8_t, 3> accent;     // tile colour, red, green, blue
};

// The groups in home-screen order.
extern const std::array<ToolGroup, 23> TOOL_GROUPS;

// The group whose id equals `id` exactly.
const ToolGroup* group(std::string_view id);

}  // namespace tavrel::engine::catalog
