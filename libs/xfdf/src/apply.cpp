#include "xfdf/apply.h"

#include <unordered_map>

#include "forms/listing.h"
#include "forms/scripting.h"
#include "forms/value.h"

namespace tavrel::xfdf {
namespace {

using forms::FieldKind;
using forms::FieldValue;

// A multiple-selection list given one text: that option, or the text's
// pieces between ", ".
std::vector<std::string> list_items(const forms::Field& field, const std::vector<std::string>& texts) {
  std::vector<std::string> items;
  if ((field.flags & forms::flag::kMultiSelect) != 0 && texts.size() == 1) {
    const std::string& text = texts.front();
    for (const auto& option : field.options)
      if (option.first == text) return {text};
    std::size_t at = 0;
    while (at <= text.size()) {
      const std::size_t next = text.find(", ", at);
      const std::size_t end = next == std::string::npos ? text.size() : next;
      if (end > at) items.push_back(text.substr(at, end - at));
      if (next == std::string::npos) break;
      at = next + 2;
    }
    return items;
  }
  for (const auto& text : texts)
    if (!text.empty()) items.push_back(text);
  return items;
}

std::optional<FieldValue> value_for(const forms::Field& field, const std::vector<std::string>& texts) {
  const std::string first = texts.empty() ? std::string() : texts.front();
  switch (field.kind) {
    case FieldKind::Text: return FieldValue{FieldValue::Text{first}};
    case FieldKind::CheckBox: return FieldValue{FieldValue::Check{!(first.empty() || first == "Off")}};
    case FieldKind::Radio:
      return FieldValue{FieldValue::Radio{first.empty() || first == "Off" ? std::nullopt : std::optional(first)}};
    case FieldKind::Combo: {
      std::vector<std::string> items;
      for (const auto& text : texts)
        if (!text.empty()) items.push_back(text);
      return FieldValue{FieldValue::Choice{std::move(items)}};
    }
    case FieldKind::List: return FieldValue{FieldValue::Choice{list_items(field, texts)}};
    case FieldKind::PushButton:
    case FieldKind::Signature: return std::nullopt;
  }
  return std::nullopt;
}

// Stores /Ff in the field's own dictionary; other objects are left alone.
void store_flags(cos::Document& doc, cos::ObjRef ref, std::uint32_t flags) {
  cos::Object object = *doc.get(ref);
  cos::Dict* dict = object.as_dict_mut();
  if (dict == nullptr)
    if (cos::Stream* stream = object.as_stream_mut()) dict = &stream->dict;
  if (dict == nullptr) return;
  dict->set("Ff", cos::Object(static_cast<std::int64_t>(flags)));
  doc.set(ref.num, ref.gen, std::move(object));
}

}  // namespace

void apply_values(cos::Document& doc, const ValueList& values, Report& report) {
  if (values.empty()) return;
  const std::vector<forms::Field> fields = forms::fields_with_adopted(doc).fields;
  if (fields.empty()) return;
  // The first field of each name; names are matched byte for byte.
  std::unordered_map<std::string_view, const forms::Field*> by_name;
  for (const auto& field : fields) by_name.emplace(field.name, &field);
  forms::scripting::NoScripts no_scripts;
  bool written = false;
  for (const auto& [name, texts] : values) {
    const auto found = by_name.find(name);
    if (found == by_name.end()) continue;
    const forms::Field& field = *found->second;
    const auto value = value_for(field, texts);
    if (!value) continue;
    // Data files fill read-only fields too: the flag is lifted for the write.
    const bool read_only = (field.flags & forms::flag::kReadOnly) != 0;
    if (read_only) store_flags(doc, field.object, field.flags & ~forms::flag::kReadOnly);
    // The form is calculated once, after the last value: a calculation
    // after each would make a large file quadratic in the size of the form.
    if (forms::write_value(doc, field, *value, no_scripts)) {
      ++report.fields;
      written = true;
    } else {
      report.not_set.push_back(name);
    }
    if (read_only) store_flags(doc, field.object, field.flags);
  }
  // The values stand whatever the calculation makes of them.
  if (written) (void)forms::recalculate_with(doc, no_scripts);
}

}  // namespace tavrel::xfdf
