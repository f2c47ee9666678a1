// The form field tools: adding a field, the tab order of pages or of one
// field, and deleting a field; each builds one edit.
#include <algorithm>
#include <unordered_set>

#include <fmt/format.h>

#include "automation/automation.h"
#include "automation/comments.h"
#include "forms/author.h"
#include "platform/text.h"

namespace tavrel::automation {

using json::Array;
using json::Value;

namespace {

// The page tab orders by their accepted names.
std::optional<std::uint8_t> order_named(std::string_view name) {
  // Names are matched exactly, case included. "unspecified" shares 3 with "annotations", and an
  // unknown name gives no value, which form_tab_order turns into a refusal.
  if (name == "row" || name == "rows") return 0;
  if (name == "column" || name == "columns") return 1;
  if (name == "structure") return 2;
  if (name == "annotations" || name == "unspecified") return 3;
  return std::nullopt;
}

// The new field a type names, its settings read from the arguments.
ToolResult<forms::author::NewField> new_field(const Args& args, std::string_view type) {
  using F = forms::author::NewField;
  // An absent key becomes false, while a value of the wrong type still comes back as an error. The
  // text helper does the same with its fallback.
  const auto flag = [&](std::string_view key) -> ToolResult<bool> {
    auto value = args.opt_bool(key);
    if (!value) return std::unexpected(value.error());
    return value->value_or(false);
  };
  const auto text = [&](std::string_view key, std::string_view fallback) -> ToolResult<std::string> {
    auto value = args.opt_str(key);
    if (!value) return std::unexpected(value.error());
    return std::string(value->value_or(fallback));
  };
  const auto items = [&]() -> ToolResult<std::vector<std::string>> {
    // Without options a combo or list starts with no choices instead of being refused.
    if (!args.get("options")) return std::vector<std::string>{};
    return args.strs("options");
  };
  // Each type reads just its own settings, so a key meant for another type, such as multiline on a
  // checkbox, is ignored without an error.
  if (type == "text") {
    auto multiline = flag("multiline");
    if (!multiline) return std::unexpected(multiline.error());
    return F{F::Text{*multiline}};
  }
  if (type == "date") return F{F::Date{}};
  if (type == "checkbox") return F{F::CheckBox{}};
  if (type == "radio") {
    // A radio button without export gets "Choice1". Its group stays unset when not given, which is
    // kept distinct from an empty string.
    auto exported = text("export", "Choice1");
    if (!exported) return std::unexpected(exported.error());
    auto group = args.opt_str("group");
    if (!group) return std::unexpected(group.error());
    return F{F::Radio{std::move(*exported), *group ? std::optional<std::string>(**group) : std::nullopt}};
  }
  if (type == "combo" || type == "list") {
    auto options = items();
    if (!options) return std::unexpected(options.error());
    // Both kinds carry one boolean after their options but under different keys: editable for a
    // combo, multi_select for a list. An editable given for a list is therefore not read.
    auto chosen = flag(type == "combo" ? "editable" : "multi_select");
    if (!chosen) return std::unexpected(chosen.error());
    if (type == "combo") return F{F::Combo{std::move(*options), *chosen}};
    return F{F::List{std::move(*options), *chosen}};
  }
  if (type == "button") {
    auto caption = text("caption", "");
    if (!caption) return std::unexpected(caption.error());
    return F{F::Button{std::move(*caption)}};
  }
  if (type == "image") return F{F::Image{}};
  if (type == "signature") return F{F::Signature{}};
  return std::unexpected(ToolError::invalid(fmt::format("unknown field type {}", platform::quoted(type))));
}

}  // namespace

// Reads and checks the arguments, applies one edit, then compares the field list with the names
// noted beforehand to report what the field is called. That detour is needed because name is
// optional, so the arguments alone may not tell the final name.
ToolResult<Value> Automation::form_add_field(const Args& args) {
  auto page_index = page(args);
  if (!page_index) return std::unexpected(page_index.error());
  auto d = doc(args);
  if (!d) return std::unexpected(d.error());
  auto type = args.str("type");
  if (!type) return std::unexpected(type.error());
  auto kind = new_field(args, *type);
  if (!kind) return std::unexpected(kind.error());
  auto given = four_numbers(args, "rect");
  if (!given) return std::unexpected(given.error());
  // The outer result reports malformed numbers and the inner optional an absent rect; unlike in
  // form_set_props, a rect is required here.
  if (!*given) return std::unexpected(ToolError::invalid("rect must be 4 numbers"));
  // Has to precede the subscript on the next step. The index counts from 0 and the message from 1,
  // so index 4 is reported as page 5.
  if (*page_index >= (*d)->info.pages.size())
    return std::unexpected(ToolError::failed(fmt::format("page {} has no page record", *page_index + 1)));
  const engine::Rect4 rect = comments::rect_to_user((*d)->info.pages[*page_index], **given);
  // Measured after conversion to user space, where a side under 1 unit is refused: corners 100 and
  // 100.5 give a width of 0.5. A negative difference fails as well.
  if (rect[2] - rect[0] < 1.0 || rect[3] - rect[1] < 1.0) return std::unexpected(ToolError::invalid("rect is empty"));
  // Copies the names instead of pointing at them, as they are compared after apply has changed the
  // document.
  std::unordered_set<std::string> before;
  if ((*d)->fields)
    for (const engine::FormField& field : *(*d)->fields) before.insert(field.name);
  auto name = args.opt_str("name");
  if (!name) return std::unexpected(name.error());
  auto result = apply(args, engine::Edit::AddField{*name ? std::optional<std::string>(**name) : std::nullopt,
                                                   std::move(*kind), *page_index, rect});
  if (!result) return result;

  // The new field is the first one listed under a new name; a radio button
  // that joined a group is found by the group's name.
  Value field;
  // The document is fetched again so that the search runs over the fields as they stand after the
  // edit.
  auto changed = doc(args);
  if (!changed) return std::unexpected(changed.error());
  if (const auto& listed = (*changed)->fields) {
    const auto fresh = std::find_if(listed->begin(), listed->end(),
                                    [&](const engine::FormField& f) { return !before.contains(f.name); });
    const json::Value* group = args.get("group");
    if (fresh != listed->end()) {
      // A fresh name wins over the group, so a radio button that starts a new group is reported
      // here too. If neither search finds a field, the result still carries the field key with a
      // default Value.
      field = Value(fresh->name);
    } else if (group && group->as_string()) {
      const auto joined = std::find_if(listed->begin(), listed->end(),
                                       [&](const engine::FormField& f) { return f.name == *group->as_string(); });
      if (joined != listed->end()) field = Value(joined->name);
    }
  }
  result->as_object()->insert("field", std::move(field));
  return result;
}

// Lists field names in tab order, one entry for each run of neighbouring widgets of the same
// field. form_tab_order calls it after its edit to show the outcome.
ToolResult<Value> Automation::tab_sequence(const Args& args) {
  auto d = doc(args);
  if (!d) return std::unexpected(d.error());
  // The names are views into the document's fields. They stay valid because nothing here edits the
  // document, and they are copied into strings for the result.
  std::vector<std::pair<std::size_t, std::string_view>> placed;
  if ((*d)->fields) {
    for (const engine::FormField& field : *(*d)->fields)
      for (const engine::FormWidget& widget : field.widgets)
        if (widget.page && widget.tab) placed.emplace_back(*widget.tab, field.name);
  }
  // Pairs compare by position first and then by name, so widgets with equal positions come out
  // alphabetically and not in listing order.
  std::stable_sort(placed.begin(), placed.end());
  Array names;
  // Merges neighbours only: positions 0 a, 1 a, 2 b, 3 a give a, b, a. A field whose widgets are
  // split by another field thus appears again.
  for (std::size_t i = 0; i < placed.size(); ++i)
    if (i == 0 || placed[i].second != placed[i - 1].second) names.emplace_back(std::string(placed[i].second));
  return Value(std::move(names));
}

// Has two modes, chosen by whether field is given: move that field one way, or set a named order
// for pages. The pages argument is read before the choice, so a bad one is refused in both modes
// although the move does not use it.
ToolResult<Value> Automation::form_tab_order(const Args& args) {
  auto list = pages_or_all(args);
  if (!list) return std::unexpected(list.error());

  auto field = args.opt_str("field");
  if (!field) return std::unexpected(field.error());
  ToolResult<Value> result;
  if (*field) {
    auto move = args.opt_str("move");
    if (!move) return std::unexpected(move.error());
    // A missing move means earlier. After the check below, way is one of two words, so testing for
    // later is enough to make the boolean.
    const std::string_view way = move->value_or("earlier");
    if (way != "earlier" && way != "later")
      return std::unexpected(
          ToolError::invalid(fmt::format("move must be earlier or later, not {}", platform::quoted(way))));
    result = apply(args, engine::Edit::MoveInTabOrder{std::string(**field), way == "later"});
  } else {
    // Without field, order is required: str is used here and not opt_str, so a call giving neither
    // ends in an error.
    auto name = args.str("order");
    if (!name) return std::unexpected(name.error());
    const auto order = order_named(*name);
    if (!order)
      return std::unexpected(ToolError::invalid(
          fmt::format("unknown order {} (row, column, structure, annotations)", platform::quoted(*name))));
    result = apply(args, engine::Edit::SetTabOrder{std::move(*list), *order});
  }
  if (!result) return result;
  // Runs after the edit so that the returned list reflects the new order. If this reading fails,
  // the call reports an error even though the edit was already applied.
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
  // A document without a field list counts as not having the field. Testing first means an unknown
  // name gets this message, and no edit is attempted.
  const bool known = fields && std::any_of(fields->begin(), fields->end(),
                                           [&](const engine::FormField& f) { return f.name == *name; });
  if (!known)
    return std::unexpected(
        ToolError::failed(fmt::format("there is no field named {} (see form_fields)", platform::quoted(*name))));
  return apply(args, engine::Edit::DeleteField{std::string(*name)});
}

}  // namespace tavrel::automation
