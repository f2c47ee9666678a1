// The field values of many filled forms and data files joined into one
// table: a column per field name, a row per file.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "xfdf/data.h"

namespace tavrel::xfdf {

// The values of one file without any open document: an FDF file ("%FDF" at
// the start), a PDF form ("%PDF-" within its first 1024 bytes), else XFDF.
// XML form data and text tables are not read (NotData).
DataResult<ValueList> data_values(std::span<const std::uint8_t> bytes);

// The CSV table of the files' values: the header of every name in the order
// first met, one line per file with the values of its first pair of each
// name joined with ", "; cells guarded against formulas and quoted when they
// hold a comma, a double quote, a line feed or a carriage return; LF line
// ends. No files give a single LF.
std::string merge_csv(const std::vector<ValueList>& files);

}  // namespace tavrel::xfdf
