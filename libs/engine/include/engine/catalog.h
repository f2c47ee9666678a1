// The tool catalogue of the home screen and the tools panel: 23 groups of
// sections whose entries point at command ids, each with a maturity state.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace tavrel::engine::catalog {

// Ready: works in this version. Planned: not available in this version.
// NeedsProvider: needs a text-generation provider, off by default.
struct Availability {
  enum class Kind : std::uint8_t { Ready, Planned, NeedsProvider };
  Kind kind = Kind::Ready;

  static constexpr Availability ready() { return {}; }
  static constexpr Availability planned() { return {Kind::Planned}; }
  static constexpr Availability needs_provider() { return {Kind::NeedsProvider}; }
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

// The command of the table that a Ready entry whose own id the table does
// not hold runs as: the window judges the entry by that command's rule and,
// unless it serves the entry's id itself, runs that command. None for any
// other id.
std::optional<std::string_view> runs_as(std::string_view entry);

}  // namespace tavrel::engine::catalog
