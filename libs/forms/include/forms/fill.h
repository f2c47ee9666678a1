// One value of a filling request, given as JSON, as the value a field takes.
#pragma once

#include "forms/error.h"
#include "forms/field.h"
#include "json/value.h"

namespace tavrel::forms {

// By the field's kind and the JSON type: check boxes take true/false, texts
// and numbers; radio groups null (no option), texts, numbers and true/false
// as texts; combo and list boxes texts and arrays of texts; other fields
// texts, numbers and true/false as texts. A refusal reads "{name}: {reason}".
FormResult<FieldValue> value_for(const Field& field, const json::Value& value);

}  // namespace tavrel::forms
