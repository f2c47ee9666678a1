// The accessibility nodes that widgets record each frame: role, label, value,
// range and state. The recorder hands the frame's tree to the output hooks
// (the control channel reads it from there).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/input.h"
#include "ui/types.h"

namespace tavrel::ui {

enum class Role : std::uint8_t {
  Window,
  Generic,
  Label,
  Button,
  CheckBox,
  RadioButton,
  Slider,
  Splitter,
  TextInput,
  Image,
  Menu,
  MenuItem,
  Tab,
  ScrollView,
  ComboBox,
  ListItem,
  ProgressIndicator,
};
// "Window", "GenericContainer", "Label", "Button", …
std::string_view role_name(Role role);

enum class Orientation : std::uint8_t { Horizontal, Vertical };
enum class Toggled : std::uint8_t { False, True, Mixed };

struct AccessNode {
  std::uint64_t id = 0;
  Role role = Role::Generic;
  std::optional<std::string> label;
  std::optional<std::string> value;
  std::optional<std::string> description;
  std::optional<Rect> bounds;
  bool disabled = false;
  std::optional<Toggled> toggled;
  std::optional<bool> selected;
  // Open lists (a combo box's).
  std::optional<bool> expanded;
  std::optional<Orientation> orientation;
  std::optional<double> numeric_value;
  std::optional<double> min_value;
  std::optional<double> max_value;
  std::optional<double> step;
  // The requests the node accepts.
  std::vector<AccessAction> actions;
  std::vector<std::uint64_t> children;

  bool supports(AccessAction a) const;
  friend bool operator==(const AccessNode&, const AccessNode&) = default;
};

// The tree of one frame: the root (the window) and every recorded node.
struct AccessTree {
  std::uint64_t root = 0;
  std::optional<std::uint64_t> focus;
  std::vector<AccessNode> nodes;

  const AccessNode* find(std::uint64_t id) const;
  // The first node (in recording order) with this exact label.
  const AccessNode* find_by_label(std::string_view label) const;
};

}  // namespace tavrel::ui
