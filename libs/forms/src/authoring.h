// Steps shared by the authoring operations of several files.
#pragma once

#include <string_view>

#include "cos/document.h"
#include "forms/error.h"
#include "forms/field.h"

namespace tavrel::forms::author::detail {

// The first listed field of that full name, or NoField.
FormResult<Field> field_named(const cos::Document& doc, std::string_view name);

// The elements of an array, or of the array a reference names; none for
// anything else (or no value).
cos::Array elements(const cos::Document& doc, const cos::Object* value);

// Splits a field merged with its only widget into a field and a widget: the
// widget's entries move into a new object under the field's /Kids, which the
// page's /Annots then names instead of the field. The new widget's reference.
FormResult<cos::ObjRef> split_merged(cos::Document& doc, const Field& field);

// redraw_field of a field as listed, without listing again.
FormResult<> redraw_listed(cos::Document& doc, const Field& field);

}  // namespace tavrel::forms::author::detail
