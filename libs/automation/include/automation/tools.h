// The tool catalogue: the one static description of every automation tool
// (name, title, description, JSON input schema, hints and the desktop command
// it automates), and the shape builders its schemas share.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/value.h"

namespace tavrel::automation {

// One catalogue entry.
struct ToolDef {
  std::string_view name;
  std::string_view title;
  std::string_view description;
  // An object schema: "type" "object", "properties", "required" and
  // "additionalProperties" false (form_set_props adds "oneOf").
  json::Value input_schema;
  // The desktop command whose work the tool does without a window.
  std::optional<std::string_view> command;
  bool read_only = false;
  bool destructive = false;
};

namespace tools {

inline constexpr std::size_t kToolCount = 144;

// A new list of every entry, always in the same order.
std::vector<ToolDef> tools();
// The process-wide catalogue, built once on first use (safe when several
// threads ask at once) and kept until the process ends.
const std::vector<ToolDef>& TOOLS();
// The entry whose name equals `name` byte for byte, or null.
const ToolDef* find(std::string_view name);

// --- Shapes ---

// {"type": "object", "properties": ..., "required": [...], "additionalProperties": false}
json::Value schema(json::Value properties, const std::vector<std::string>& required);
// A file path argument.
json::Value path_arg();
// The id of an open document.
json::Value doc();
// 1-based page numbers; the description is "1-based page numbers {msg}.".
json::Value pages(std::string_view msg);
// A bookmark position: "{msg}: 1-based positions from the top level, …".
json::Value path(std::string_view msg);
// [x, y] on the displayed page.
json::Value point();
json::Value color();
json::Value measure_points();
// The whole input schema of the three measurement annotation tools.
json::Value measure_schema();
// Adds doc, id, index and page (naming one comment) to an object of
// properties; any other value comes back unchanged.
json::Value comment_ref(json::Value properties);

}  // namespace tools
}  // namespace tavrel::automation
