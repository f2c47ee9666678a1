// The form tools that list, fill and reset fields: each field as one JSON
// record, and one undoable edit for every fill or reset.
#include <cmath>
#include <unordered_map>

#include <fmt/format.h>

#include "automation/automation.h"
#include "automation/comments.h"
#include "forms/af_format.h"
#include "forms/fill.h"
#include "platform/text.h"

namespace tavrel::automation {

using json::Array;
using json::Object;
using json::Value;

namespace {

// Reads the open document's field list for both listing and filling. Listing turns each field into
// a record, using the forms library's view of the field where values must be computed. Filling
// goes the other way: forms::value_for matches the JSON value to the field, engine_value converts
// the result for the engine, and the edits reach the document through apply. Nothing is applied
// until every entry has passed, so one bad name or value leaves the whole form as it was.
std::string_view type_name(engine::FieldKind kind) {
  switch (kind) {
    case engine::FieldKind::Text: return "text";
    case engine::FieldKind::CheckBox: return "checkbox";
    case engine::FieldKind::Radio: return "radio";
    case engine::FieldKind::PushButton: return "button";
    case engine::FieldKind::Combo: return "combo";
    case engine::FieldKind::List: return "list";
    case engine::FieldKind::Signature: return "signature";
    case engine::FieldKind::Unknown: return "unknown";
  }
  // Reached only by a value outside the enumeration. With no default case above, compilers that
  // check switches can warn when a kind is added.
  return "unknown";
}

// PDF counts flag bits from 1, so its bit 13, Multiline, is 1u << 12 here. A bit can mean
// different things for different field types, so those above the first two are tested only once
// the type is known.
constexpr std::uint32_t kReadOnly = 1u << 0, kRequired = 1u << 1, kMultiline = 1u << 12, kEdit = 1u << 18,
                        kMultiSelect = 1u << 21;

// The library's view of a listed field, for what it computes from one.
forms::Field library_field(const engine::FormField& f) {
  forms::Field out;
  out.name = f.name;
  // The cast relies on both enumerations giving each kind the same number; reordering one of them
  // would silently change the type of every field passed on.
  out.kind = static_cast<forms::FieldKind>(f.kind);
  out.value = f.values;
  out.options = f.options;
  out.flags = f.flags;
  // Widgets keep their order, so an index into the library's list names the same widget in the
  // engine's. Only the state name is carried over.
  for (const engine::FormWidget& w : f.widgets) {
    forms::Widget widget;
    widget.on_state = w.on_state;
    out.widgets.push_back(std::move(widget));
  }
  return out;
}

Value format_record(const forms::af::Format& format) {
  using F = forms::af::Format;
  return std::visit(
      [](const auto& f) -> Value {
        using T = std::decay_t<decltype(f)>;
        if constexpr (std::is_same_v<T, F::Number>)
          return Object{{"currency", f.currency}, {"decimals", f.decimals}, {"type", "number"}};
        else if constexpr (std::is_same_v<T, F::Percent>)
          return Object{{"decimals", f.decimals}, {"type", "percent"}};
        else if constexpr (std::is_same_v<T, F::Date>)
          return Object{{"pattern", f.format}, {"type", "date"}};
        else if constexpr (std::is_same_v<T, F::Time>)
          return Object{{"pattern", f.format}, {"type", "time"}};
        else if constexpr (std::is_same_v<T, F::Special>) {
          // Indexed by the format's kind, with anything above 3 held to the last name, so a value
          // of 7 reads "ssn" instead of running past the table.
          static constexpr std::string_view kNames[] = {"zip", "zip4", "phone", "ssn"};
          return Object{{"type", std::string(kNames[std::min<std::size_t>(f.kind, 3)])}};
        } else if constexpr (std::is_same_v<T, F::Mask>)
          return Object{{"mask", f.mask}, {"type", "mask"}};
        else
          return Value();
      },
      format.value);
}

// A missing limit and one that is not finite both become null, as JSON can express neither NaN nor
// infinity.
Value bound(const std::optional<double>& b) { return b && std::isfinite(*b) ? Value(*b) : Value(); }

// `first_named`: the first field of the list with the same name, whose
// check style the name stands for.
Value field_record(const engine::Document& doc, const engine::FormField& f, const engine::FormField& first_named) {
  const forms::Field field = library_field(f);
  const bool choice = f.kind == engine::FieldKind::Combo || f.kind == engine::FieldKind::List;
  Object r;
  r.insert("name", f.name);
  r.insert("type", std::string(type_name(f.kind)));
  r.insert("read_only", (f.flags & kReadOnly) != 0);
  r.insert("required", (f.flags & kRequired) != 0);
  // The first widget speaks for the whole field. Without widgets the rotation is 0, and page and
  // rectangle are null.
  const engine::FormWidget* first = f.widgets.empty() ? nullptr : &f.widgets.front();
  r.insert("rotation", first ? first->rotation : 0);
  r.insert("page", first && first->page ? Value(*first->page + 1) : Value());
  Value rect;
  // The index is checked against the page list before it is used. A widget on a page beyond it
  // still reports its page number, but with a null rectangle.
  if (first && first->page && *first->page < doc.info.pages.size()) {
    const std::array<float, 4> narrow{static_cast<float>(first->rect[0]), static_cast<float>(first->rect[1]),
                                      static_cast<float>(first->rect[2]), static_cast<float>(first->rect[3])};
    const auto view = comments::rect_to_view(doc.info.pages[*first->page], narrow);
    rect =
        Array{Value::shortest(view[0]), Value::shortest(view[1]), Value::shortest(view[2]), Value::shortest(view[3])};
  }
  r.insert("rect", std::move(rect));
  switch (f.kind) {
    // A check box is on when it holds any value at all; the state's name is not reported.
    case engine::FieldKind::CheckBox: r.insert("value", !f.values.empty()); break;
    case engine::FieldKind::Radio:
      // The stored value is the name of a state, which is translated to the export value so that
      // it matches the entries in "options".
      r.insert("value", f.values.empty() ? Value() : Value(field.export_for_state(f.values.front())));
      break;
    case engine::FieldKind::List:
      // A multi-select list is an array even with one or no choice made, so clients can rely on
      // the type. A single-select list falls through and is reported like text: its first value,
      // or null.
      if (f.flags & kMultiSelect) {
        Array all;
        for (const std::string& v : f.values) all.emplace_back(v);
        r.insert("value", std::move(all));
        break;
      }
      [[fallthrough]];
    default: r.insert("value", f.values.empty() ? Value() : Value(f.values.front())); break;
  }
  if (f.kind == engine::FieldKind::Text) {
    r.insert("multiline", (f.flags & kMultiline) != 0);
    if (f.max_length) r.insert("max_length", *f.max_length);
  }
  if (choice) {
    r.insert("editable", (f.flags & kEdit) != 0);
    r.insert("multi_select", (f.flags & kMultiSelect) != 0);
    Array options;
    for (const auto& [value, label] : f.options) options.emplace_back(Object{{"label", label}, {"value", value}});
    r.insert("options", std::move(options));
  }
  if (f.kind == engine::FieldKind::Radio) {
    Array options;
    // Widgets without an export value are skipped, so a position in this list is not always a
    // widget's index: three widgets with none for the middle one give two options.
    for (std::size_t i = 0; i < f.widgets.size(); ++i)
      if (auto e = field.export_of(i)) options.emplace_back(*e);
    r.insert("options", std::move(options));
  }
  if (f.kind == engine::FieldKind::CheckBox || f.kind == engine::FieldKind::Radio)
    if (const auto& style = first_named.check_style) {
      std::string label(style->label());
      // Passing a negative char to tolower is undefined, hence the cast to unsigned char first.
      for (char& c : label) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      r.insert("check_style", std::move(label));
    }
  if (f.tooltip) r.insert("tooltip", *f.tooltip);
  const forms::af::Actions& a = f.actions;
  // "display" holds the first value as the format shows it, while "value" above stays raw. Both
  // format keys are absent for a field without a format.
  if (!std::holds_alternative<forms::af::Format::None>(a.format.value)) {
    r.insert("format", format_record(a.format));
    r.insert("display", f.values.empty() ? Value() : Value(forms::af::format_value(a.format, f.values.front())));
  }
  if (a.validate) r.insert("validate", Object{{"max", bound(a.validate->upper)}, {"min", bound(a.validate->lower)}});
  if (a.calculate) {
    using C = forms::af::Calculate;
    // Two kinds of calculation are described, a simple operation over named fields and a notation;
    // for any other the key is left out.
    if (const auto* s = std::get_if<C::Simple>(&a.calculate->value)) {
      Array names;
      for (const std::string& n : s->fields) names.emplace_back(n);
      std::string op(forms::af::operation_word(s->operation));
      for (char& c : op) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      r.insert("calculate", Object{{"fields", std::move(names)}, {"op", std::move(op)}});
    } else if (const auto* n = std::get_if<C::Notation>(&a.calculate->value)) {
      r.insert("calculate", Object{{"notation", n->expression}});
    }
  }
  if (!a.unparsed.empty()) {
    Array events;
    for (std::string_view e : a.unparsed) events.emplace_back(std::string(e));
    r.insert("unsupported_scripts", std::move(events));
  }
  return r;
}

// The names cross over: the library's Radio, a single pick, becomes the engine's Choice, and the
// library's Choice, a list of items, becomes Choices. Each alternative needs its own line, since
// falling off the end of the lambda returns nothing.
engine::FieldValue engine_value(const forms::FieldValue& value) {
  using V = engine::FieldValue;
  return std::visit(
      [](const auto& v) -> V {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, forms::FieldValue::Text>) return V{V::Text{v.text}};
        if constexpr (std::is_same_v<T, forms::FieldValue::Check>) return V{V::Check{v.on}};
        if constexpr (std::is_same_v<T, forms::FieldValue::Radio>) return V{V::Choice{v.choice}};
        if constexpr (std::is_same_v<T, forms::FieldValue::Choice>) return V{V::Choices{v.items}};
      },
      value.value);
}

}  // namespace

ToolResult<Value> Automation::form_fields(const Args& args) {
  auto d = doc(args);
  if (!d) return std::unexpected(d.error());
  Array records;
  // A document without a field list is no error; it answers with a count of 0 and an empty array.
  if ((*d)->fields) {
    // Filled in a full pass before any record is made. emplace ignores a key that is already
    // there, so the first of several fields with one name stays. The keys view the names inside
    // the field list, which must not change while the map is in use.
    std::unordered_map<std::string_view, const engine::FormField*> first;
    for (const engine::FormField& f : *(*d)->fields) first.emplace(f.name, &f);
    for (const engine::FormField& f : *(*d)->fields) records.push_back(field_record(**d, f, *first.at(f.name)));
  }
  const std::size_t count = records.size();
  return Value(Object{{"count", count}, {"fields", std::move(records)}});
}

ToolResult<Value> Automation::form_fill(const Args& args) {
  auto d = doc(args);
  if (!d) return std::unexpected(d.error());
  const json::Value* values = args.get("values");
  // Null both when the argument is missing and when it is not an object, so one check covers the
  // two.
  const json::Object* entries = values ? values->as_object() : nullptr;
  if (!entries) return std::unexpected(ToolError::invalid("values must be an object of field name \u2192 value"));
  if (entries->empty()) return std::unexpected(ToolError::invalid("values is empty"));
  std::vector<engine::Edit> fills;
  // With several fields of one name, the first decides how the value is read. The edit itself
  // carries only the name.
  for (const json::Member& entry : *entries) {
    const engine::FormField* field = nullptr;
    if ((*d)->fields)
      for (const engine::FormField& f : *(*d)->fields)
        if (f.name == entry.key) {
          field = &f;
          break;
        }
    if (!field)
      return std::unexpected(
          ToolError::failed(fmt::format("there is no field named {} (see form_fields)", platform::quoted(entry.key))));
    auto value = forms::value_for(library_field(*field), entry.value);
    if (!value) return std::unexpected(ToolError::invalid(value.error().display()));
    fills.emplace_back(engine::Edit::FillField{entry.key, engine_value(*value)});
  }
  // Counted before the edits are moved away, because the vector can no longer be asked afterwards.
  const std::size_t filled = fills.size();
  // A single fill goes in as a plain edit. Two or more are wrapped in one batch, so that a single
  // undo takes back the whole call.
  auto result = filled == 1 ? apply(args, std::move(fills.front()))
                            : apply(args, engine::Edit::Batch{"Fill in form", std::move(fills)});
  if (!result) return result;
  // The count is added to the answer apply gave, which therefore has to be a JSON object.
  result->as_object()->insert("filled", filled);
  return result;
}

ToolResult<Value> Automation::form_reset(const Args& args) {
  // Stays empty when "fields" is missing and is passed on that way, which keeps "no list given"
  // distinct from an empty list.
  std::optional<std::vector<std::string>> names;
  if (args.get("fields")) {
    auto listed = args.strs("fields");
    if (!listed) return std::unexpected(listed.error());
    names = std::move(*listed);
  }
  return apply(args, engine::Edit::ResetForm{std::move(names)});
}

}  // namespace tavrel::automation
