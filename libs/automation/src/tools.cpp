/*
 * Builds the JSON Schema pieces that the tool definitions share and finds a definition by its
 * exact name. The small builders return values that go into a property map, and schema() closes an
 * object schema around that map, as measure_schema() shows. The definitions live in one static
 * list that TOOLS() fills on first use and find() searches, so pointers from find() stay valid
 * while the program runs.
 */
#include "automation/tools.h"

#include <fmt/format.h>

namespace tavrel::automation::tools {

using json::Array;
using json::Object;
using json::Value;

const std::vector<ToolDef>& TOOLS() {
  // A function-local static: built once, thread-safe, never freed early.
  static const std::vector<ToolDef> list = tools();
  return list;
}

// Compares names byte by byte, so another letter case does not match and gives nullptr.
const ToolDef* find(std::string_view name) {
  for (const ToolDef& def : TOOLS()) {
    if (def.name == name) return &def;
  }
  return nullptr;
}

// With additionalProperties false, a key missing from properties breaks the schema. The required
// names keep the order in which they are passed.
Value schema(Value properties, const std::vector<std::string>& required) {
  Array names;
  names.reserve(required.size());
  for (const std::string& r : required) names.emplace_back(r);
  return Object{{"additionalProperties", false},
                {"properties", std::move(properties)},
                {"required", std::move(names)},
                {"type", "object"}};
}

Value path_arg() { return Object{{"description", "A file path (relative to --root when set)."}, {"type", "string"}}; }

Value doc() {
  return Object{{"description", "Document id from doc_open or doc_list."}, {"minimum", 1}, {"type", "integer"}};
}

// The message ends a sentence: pages("to delete") describes itself as "1-based page numbers to
// delete."
Value pages(std::string_view msg) {
  return Object{{"description", fmt::format("1-based page numbers {}.", msg)},
                {"items", Object{{"minimum", 1}, {"type", "integer"}}},
                {"minItems", 1},
                {"type", "array"}};
}

// Without minItems the schema lets an empty array through, unlike pages().
Value path(std::string_view msg) {
  return Object{
      {"description",
       fmt::format("{}: 1-based positions from the top level, e.g. [2, 1] = the first child of the second bookmark.",
                   msg)},
      {"items", Object{{"minimum", 1}, {"type", "integer"}}},
      {"type", "array"}};
}

Value point() {
  return Object{{"description", "[x, y] in points from the top-left of the displayed page."},
                {"items", Object{{"type", "number"}}},
                {"maxItems", 2},
                {"minItems", 2},
                {"type", "array"}};
}

Value color() {
  return Object{
      {"description", "#RRGGBB or a name: yellow, red, orange, green, blue, purple, pink, black, gray, white."},
      {"type", "string"}};
}

Value measure_points() { return Object{{"items", point()}, {"maxItems", 2048}, {"minItems", 1}, {"type", "array"}}; }

Value measure_schema() {
  return schema(Object{{"author", Object{{"maxLength", 512}, {"type", "string"}}},
                       {"doc", doc()},
                       {"label", Object{{"maxLength", 512}, {"type", "string"}}},
                       {"page", Object{{"minimum", 1}, {"type", "integer"}}},
                       {"points", measure_points()}},
                {"doc", "page", "points"});
}

// Adds the two ways to name a comment: id alone, or page with index. The schema cannot demand
// either one, so both stay out of the required list unless the caller puts them there.
Value comment_ref(Value properties) {
  Object* object = properties.as_object();
  // Anything but an object comes back unchanged. The pointer reaches into properties itself, so
  // the inserts below show in the returned value.
  if (object == nullptr) return properties;
  object->insert("doc", doc());
  object->insert("id", Object{{"description", "The comment's id (from comment_list)."}, {"type", "string"}});
  object->insert("index", Object{{"description", "1-based position on the page, as comment_list reports."},
                                 {"minimum", 1},
                                 {"type", "integer"}});
  object->insert("page",
                 Object{{"description", "With `index`, instead of `id`."}, {"minimum", 1}, {"type", "integer"}});
  return properties;
}

}  // namespace tavrel::automation::tools
