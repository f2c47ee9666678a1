// Data paths: how a field finds its data in the datasets tree, by the names
// of its SOM expression, and the values written back along them.
#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tavrel::xfa::data {

// Occurrences read from a SOM expression are clamped to this.
inline constexpr std::uint64_t kMaxOccurrence = 100'000;

// Selects, among a node's children, the one with this name whose rank among
// the children of that name is `occurrence` (from 0).
struct Step {
  std::string name;
  std::uint64_t occurrence = 0;
  friend auto operator<=>(const Step&, const Step&) = default;
};

// Steps from the data root.
using DataPath = std::vector<Step>;

// The steps written in a SOM expression: its pieces between "." trimmed,
// those that are empty or start with "#" or "$" skipped, "name[i]" giving
// (name, i) (an unreadable index gives 0) and a piece without "[" (name, 0).
DataPath som_to_path(std::string_view som);

// One value to be written into the datasets.
struct Want {
  // The name a note reports it under.
  std::string som;
  DataPath path;
  // The character content, unescaped.
  std::string value;
  // Only asks that the element exist.
  bool instance = false;
  friend bool operator==(const Want&, const Want&) = default;
};

// Of the wants with the same path and instance flag only the last remains;
// the rest keep their order.
std::vector<Want> keep_last_wants(std::vector<Want> wants);

}  // namespace tavrel::xfa::data
