// Writing the values a data file holds into the document's form fields.
#pragma once

#include "cos/document.h"
#include "xfdf/data.h"

namespace tavrel::xfdf {

// Sets each named field (the first of that full name, byte for byte) from
// its value texts by the field's kind, with no document script running;
// read-only fields are filled too, their own /Ff restored afterwards. Each value set
// counts in `report.fields`, each refusal appends the name to
// `report.not_set`; names without a field, push buttons and signatures are
// passed over. The field list is read once, at the start, and the form is
// calculated once, after the last value.
void apply_values(cos::Document& doc, const ValueList& values, Report& report);

}  // namespace tavrel::xfdf
