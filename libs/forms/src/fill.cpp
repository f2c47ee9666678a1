/*
 * Turns a JSON value into the value a form field takes, choosing by the JSON type first and the
 * field's kind second. Numbers become text in a helper that drops a needless decimal point.
 * Combinations that make no sense are refused with the field's name in the message.
 */
#include "forms/fill.h"

#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "json/write.h"

namespace tavrel::forms {

namespace {

// A number's shortest JSON writing: whole numbers without a decimal point.
std::string number_text(const json::Value& value) {
  if (value.is_integer()) return json::write(value);
  const double d = *value.as_f64();
  // 5.0 gives "5". Below 2 to the power 53 a whole double fits the integer type exactly; larger
  // ones, which could overflow the cast, go to the JSON writer.
  if (std::trunc(d) == d && std::fabs(d) < 9007199254740992.0) return fmt::format("{}", static_cast<std::int64_t>(d));
  return json::write(value);
}

}  // namespace

FormResult<FieldValue> value_for(const Field& field, const json::Value& value) {
  const auto refused = [&](std::string_view reason) {
    return std::unexpected(FormError::invalid(fmt::format("{}: {}", field.name, reason)));
  };
  constexpr std::string_view kUse =
      "use a string (text, radio option, choice), true/false (check box) or an array (multi-select list)";
  const bool choice = field.kind == FieldKind::Combo || field.kind == FieldKind::List;
  const auto text = [](std::string t) { return FieldValue{FieldValue::Text{std::move(t)}}; };
  if (value.is_null()) {
    // Null deselects a radio group; other kinds refuse it.
    if (field.kind == FieldKind::Radio) return FieldValue{FieldValue::Radio{std::nullopt}};
    return refused(kUse);
  }
  if (const auto b = value.as_bool()) {
    if (field.kind == FieldKind::CheckBox) return FieldValue{FieldValue::Check{*b}};
    return text(*b ? "true" : "false");
  }
  if (value.is_number()) return text(number_text(value));
  if (const std::string* s = value.as_string()) {
    if (field.kind == FieldKind::Radio) return FieldValue{FieldValue::Radio{*s}};
    // An empty string selects nothing, rather than an option with an empty name.
    if (choice)
      return FieldValue{FieldValue::Choice{s->empty() ? std::vector<std::string>{} : std::vector<std::string>{*s}}};
    return text(*s);
  }
  if (const json::Array* items = value.as_array(); items && choice) {
    std::vector<std::string> texts;
    for (const json::Value& item : *items) {
      const std::string* s = item.as_string();
      // One item that isn't a string refuses the whole array.
      if (!s) return refused("list values must be strings");
      texts.push_back(*s);
    }
    return FieldValue{FieldValue::Choice{std::move(texts)}};
  }
  return refused(kUse);
}

}  // namespace tavrel::forms
