// The print-ready PDF: a new, self-contained file whose pages are the laid
// out sheets, each drawing its pages as form XObjects with the annotations
// the settings print, the border frames and the cut marks.
#pragma once

#include <optional>
#include <string>

#include "cos/document.h"
#include "print/layout.h"

namespace tavrel::print {

// The bytes of the print-ready PDF of `document` (never changed: the work
// is done on a copy). Layout failures come back unchanged.
PrintResult<cos::Buffer> impose(const cos::Document& document, const Settings& settings);

// A number for generated content: rounded to four decimals, without
// trailing zeros or point, negative zero as 0.
std::string n(double value);

// The matrix that draws an appearance stream (its dictionary) into an
// annotation's rectangle, or none when /BBox is not four numbers or maps to
// an empty box.
std::optional<Affine> appearance_matrix(const cos::Document& doc, const cos::Dict& appearance, const Box& rect);

}  // namespace tavrel::print
