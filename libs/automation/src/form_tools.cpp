// The form field tools: the tab order of pages or of one field, and deleting
// a field; each builds one edit and reports the resulting tab order.
#include <algorithm>

#include <fmt/format.h>

#include "automation/automation.h"
#include "platform/text.h"

namespace tavrel::automation {

using json::Array;
using json::Value;

namespace {

// The page tab orders by their accepted names.
std::optional<std::uint8_t> order_named(std::string_view name) {
  if (name == "row" || name == "rows") return 0;
  if (name == "column" || name == "columns") return 1;
  if (name == "structure") return 2;
  if (name == "annotations" || name == "unspecified") return 3;
  return std::nullopt;
}

}  // namespace

ToolResult<Value> Automation::tab_sequence(const Args& args) {
  auto d = doc(args);
  if (!d) return std::unexpected(d.error());
  std::vector<std::pair<std::size_t, std::string_view>> placed;
  if ((*d)->fields) {
    for (const engine::FormField& field : *(*d)->fields)
      for (const engine::FormWidget& widget : field.widgets)
        if (widget.page && widget.tab) placed.emplace_back(*widget.tab, field.name);
  }
  std::stable_sort(placed.begin(), placed.end());
  Array names;
  for (std::size_t i = 0; i < placed.size(); ++i)
    if (i == 0 || placed[i].second != placed[i - 1].second) names.emplace_back(std::string(placed[i].second));
  return Value(std::move(names));
}

ToolResult<Value> Automation::form_tab_order(const Args& args) {
  auto list = pages_or_all(args);
  if (!list) return std::unexpected(list.error());

  auto field = args.opt_str("field");
  if (!field) return std::unexpected(field.error());
  ToolResult<Value> result;
  if (*field) {
    auto move = args.opt_str("move");
    if (!move) return std::unexpected(move.error());
    const std::string_view way = move->value_or("earlier");
    if (way != "earlier" && way != "later")
      return std::unexpected(
          ToolError::invalid(fmt::format("move must be earlier or later, not {}", platform::quoted(way))));
    result = apply(args, engine::Edit::MoveInTabOrder{std::string(**field), way == "later"});
  } else {
    auto name = args.str("order");
    if (!name) return std::unexpected(name.error());
    const auto order = order_named(*name);
    if (!order)
      return std::unexpected(ToolError::invalid(
          fmt::format("unknown order {} (row, column, structure, annotations)", platform::quoted(*name))));
    result = apply(args, engine::Edit::SetTabOrder{std::move(*list), *order});
  }
  if (!result) return result;
  auto sequence = tab_sequence(args);
  if (!sequence) return std::unexpected(sequence.error());
  result->as_object()->insert("tab_order", std::move(*sequence));
  return result;
}

ToolResult<Value> Automation::form_delete_field(const Args& args) {
  auto name = args.str("field");
  if (!name) return std::unexpected(name.error());
  auto d = doc(args);
  if (!d) return std::unexpected(d.error());
  const auto& fields = (*d)->fields;
  const bool known = fields && std::any_of(fields->begin(), fields->end(),
                                           [&](const engine::FormField& f) { return f.name == *name; });
  if (!known)
    return std::unexpected(
        ToolError::failed(fmt::format("there is no field named {} (see form_fields)", platform::quoted(*name))));
  return apply(args, engine::Edit::DeleteField{std::string(*name)});
}

}  // namespace tavrel::automation
