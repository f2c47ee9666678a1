// Writing field values: every change of a value goes through here (filling,
// script changes, form data, reset). A write checks the value against the
// field, lets its scripts accept it, stores /V (/I, /AS) and rebuilds the
// widgets' appearances; setting a value by name then recalculates the form.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cos/object.h"
#include "forms/error.h"
#include "forms/field.h"
#include "forms/scripting.h"

namespace tavrel::cos {
class Document;
}

namespace tavrel::forms {

// The first field of that full name: refused when read-only; written, then
// the form recalculated with the same scripts.
FormResult<> set_value_with(cos::Document& doc, std::string_view name, const FieldValue& value,
                            scripting::Scripts& scripts);
FormResult<> set_value(cos::Document& doc, std::string_view name, const FieldValue& value);
// One field: no read-only test, no recalculation.
FormResult<> write_value(cos::Document& doc, const Field& field, const FieldValue& value, scripting::Scripts& scripts);
// Check boxes and radio groups: /V and every widget's /AS (a widget without
// /AP gets both appearance states first).
FormResult<> set_states(cos::Document& doc, const Field& field, const std::optional<std::string>& state);
// Text and choice fields: a new normal appearance for every widget.
FormResult<> redraw(cos::Document& doc, const Field& field, const std::vector<std::string>& values,
                    scripting::Scripts& scripts);
// The widget's /AP with the new entries merged in: down and rollover
// appearances stay only for states the new /N still has.
cos::Dict merged_appearance(const cos::Document& doc, cos::ObjRef widget, const cos::Dict& fresh);
// Back to the default values (all fields, or the named ones); the number of
// fields written.
FormResult<std::size_t> reset(cos::Document& doc, const std::optional<std::vector<std::string>>& names);

// The value that value texts stand for in a field of the kind: a text
// field's first text (or none), a check box on when there is any text, a
// radio group's first text as its option (or none), all texts as a choice.
FieldValue value_of_texts(FieldKind kind, const std::vector<std::string>& texts);

// Runs every calculation once, in the form's calculation order; the number
// of fields whose value changed.
FormResult<std::size_t> recalculate_with(cos::Document& doc, scripting::Scripts& scripts);
FormResult<std::size_t> recalculate(cos::Document& doc);

// The value texts a native calculation sees under a name: the first value
// of every field of that full name or beneath it, in list order.
std::vector<std::string> lookup_values(const std::vector<Field>& fields, std::string_view name);

}  // namespace tavrel::forms
