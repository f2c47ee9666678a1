/*
 * Carries values between AcroForm fields and XFA data through the hooks in `Features`, where an
 * empty hook counts as a feature that is absent and not as an error. On the way out,
 * xfa_field_data turns the field list into data, and xfa_sync_datasets hands that to the datasets
 * writer. On the way back, xfa_values_from_datasets compares incoming values with the fields and
 * writes just those that differ. xfa_redraw gives fields new appearances. Nothing is kept between
 * calls here; the writer's memory lives in the caller's `datasets_state`.
 */
#include "xfa_data.h"

#include <algorithm>

#include "cos/document.h"
#include "platform/text.h"

namespace tavrel::engine {
namespace {

// Bit position 22 of a PDF choice field's flags counted from 1, hence the shift by 21.
constexpr std::uint32_t kMultiSelect = 1u << 21;

// The separator goes between values only, so no values and one empty value both give an empty
// string.
std::string joined(const std::vector<std::string>& values, std::string_view separator) {
  std::string out;
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i) out += separator;
    out += values[i];
  }
  return out;
}

FieldList fields_of(const Features& features, const cos::Document& graph) {
  if (!features.forms.fields_with_adopted) return {};
  return features.forms.fields_with_adopted(graph);
}

// A candidate mapped through the field's options to its export text.
std::string export_text(const FormField& field, std::string_view candidate) {
  // The first matching pair wins. With the option ("1", "Red"), both "1" and "Red" give "1";
  // "Blue" matches nothing and stays "Blue".
  for (const auto& [export_value, display] : field.options)
    if (export_value == candidate || display == candidate) return export_value;
  return std::string(candidate);
}

}  // namespace

std::vector<XfaDatum> xfa_field_data(const Features& features, const cos::Document& graph) {
  std::vector<XfaDatum> data;
  for (const FormField& field : fields_of(features, graph).fields) {
    XfaDatum datum{field.name, {}, field.ref};
    switch (field.kind) {
      case FieldKind::Text:
      case FieldKind::Combo:
      case FieldKind::List: datum.value.value = XfaValue::Text{joined(field.values, "\n")}; break;
      // Any value at all means checked; the name of the on state is not carried over.
      case FieldKind::CheckBox: datum.value.value = XfaValue::Check{!field.values.empty()}; break;
      case FieldKind::Radio:
        // An empty optional stands for no button chosen, which is different from a choice whose
        // text is empty.
        datum.value.value =
            XfaValue::Choice{field.values.empty() ? std::nullopt : std::optional<std::string>(field.values.front())};
        break;
      // Other kinds still get an entry, with its value left at the default, so the result keeps
      // pace with the field list.
      default: break;
    }
    data.push_back(std::move(datum));
  }
  return data;
}

std::expected<void, std::string> xfa_redraw(const Features& features, cos::Document& graph) {
  // The hook for the whole document is preferred; the loop below is the way without it.
  if (features.forms.redraw_unsigned_fields) return features.forms.redraw_unsigned_fields(graph);
  if (!features.forms.redraw_field) return {};
  for (const FormField& field : fields_of(features, graph).fields) {
    if (field.kind == FieldKind::Signature) {
      auto dict = graph.get(field.ref.num);
      // A signature field counts as signed once its dictionary has a V entry.
      if (dict->dict_of() && dict->dict_of()->contains("V")) continue;
    }
    // Fields redrawn before the failure keep their new appearance in `graph`.
    if (auto redrawn = features.forms.redraw_field(graph, field.name); !redrawn)
      return std::unexpected(field.name + ": " + redrawn.error());
  }
  return {};
}

std::vector<std::string> xfa_values_from_datasets(const Features& features, cos::Document& graph,
                                                  const std::vector<FormField>& fields,
                                                  const std::vector<XfaDataValue>& values) {
  std::vector<std::string> changed;
  if (!features.forms.set_value_without_scripts) return changed;
  for (const XfaDataValue& value : values) {
    auto it = std::find_if(fields.begin(), fields.end(), [&](const FormField& f) { return f.name == value.name; });
    if (it == fields.end()) continue;
    const FormField& field = *it;
    std::optional<FieldValue> write;
    if (auto* text = std::get_if<XfaValue::Text>(&value.value.value)) {
      if (field.kind == FieldKind::Combo || field.kind == FieldKind::List) {
        std::vector<std::string> choices;
        // A multi-select list takes one choice per line, trimmed, with blank lines left out:
        // "a\n\n b " gives "a" and "b".
        if (field.kind == FieldKind::List && (field.flags & kMultiSelect)) {
          std::string_view rest = text->text;
          while (true) {
            auto end = rest.find('\n');
            std::string_view line = platform::trim_white_space(rest.substr(0, end));
            if (!line.empty()) choices.push_back(export_text(field, line));
            // The last line has no newline after it, so the loop must end before `end + 1` is
            // used.
            if (end == std::string_view::npos) break;
            rest.remove_prefix(end + 1);
          }
        } else if (const std::string_view one = platform::trim_white_space(text->text); !one.empty()) {
          // Empty data chooses nothing, as a field without a value holds.
          choices.push_back(export_text(field, one));
        }
        // Order counts in this comparison: the same choices in another order are written again.
        if (choices != field.values) write = FieldValue{FieldValue::Choices{std::move(choices)}};
      } else if (const std::string now = joined(field.values, "\n");
                 now != text->text && now != platform::trim_white_space(text->text)) {
        // The layout shows data trimmed: a field it filled agrees with its
        // data already.
        write = FieldValue{FieldValue::Text{text->text}};
      }
    } else if (auto* check = std::get_if<XfaValue::Check>(&value.value.value)) {
      // Equality here means disagreement: no value while the data says on, or a value while it
      // says off.
      if (field.values.empty() == check->on) write = FieldValue{FieldValue::Check{check->on}};
    } else if (auto* choice = std::get_if<XfaValue::Choice>(&value.value.value)) {
      std::optional<std::string> first =
          field.values.empty() ? std::nullopt : std::optional<std::string>(field.values.front());
      // An empty option differs from a chosen one, so data without a choice clears the radio
      // group.
      if (choice->option != first) write = FieldValue{FieldValue::Choice{choice->option}};
    }
    if (!write) continue;
    // A field is listed only when its write succeeded.
    if (features.forms.set_value_without_scripts(graph, field.name, *write)) changed.push_back(field.name);
  }
  return changed;
}

std::expected<std::vector<std::string>, std::string> xfa_sync_datasets(const Features& features, cos::Document& graph,
                                                                       const std::optional<XfaTemplate>& xfa_template,
                                                                       LibraryRecord& datasets_state) {
  if (!features.xfa.write_datasets) return std::vector<std::string>{};
  return features.xfa.write_datasets(graph, xfa_template, xfa_field_data(features, graph), datasets_state);
}

}  // namespace tavrel::engine
