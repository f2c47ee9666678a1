// One value of a filling request, given as JSON, as the value a field takes.
#pragma once

#include <functional>
#include <optional>
#include <string_view>

#include "forms/af.h"
#include "forms/error.h"
#include "forms/field.h"
#include "forms/look.h"
#include "json/value.h"

namespace tavrel::forms {

// By the field's kind and the JSON type: check boxes take true/false, texts
// and numbers; radio groups null (no option), texts, numbers and true/false
// as texts; combo and list boxes texts and arrays of texts; other fields
// texts, numbers and true/false as texts. A refusal reads "{name}: {reason}".
FormResult<FieldValue> value_for(const Field& field, const json::Value& value);

// --- The structured arguments of a property change ---
// Pure readers of one JSON value each (the caller passes only a value that is
// present and not null); a refusal is `Invalid` with the text to show.

// "none", or {"type": "number"|"percent"|"date"|"time"|"zip"|"zip4"|"phone"|
// "ssn"|"mask", …} with each member's default and cap.
FormResult<af::Format> format_arg(const json::Value& value);
// {"min": …, "max": …} (at least one), or "none": no validation.
FormResult<std::optional<af::Validate>> validate_arg(const json::Value& value);
// {"op": …, "fields": […]}, {"notation": …} or "none".
FormResult<af::Calculate> calculate_arg(const json::Value& value);
// A colour text read as the tools read colours; its refusal is returned as
// it is.
using ColorReader = std::function<FormResult<author::Rgb>(std::string_view)>;
// An object of border, fill, text_color, width, style and font; only what is
// given is set.
FormResult<author::LookPatch> look_arg(const json::Value& value, const ColorReader& color);

}  // namespace tavrel::forms
