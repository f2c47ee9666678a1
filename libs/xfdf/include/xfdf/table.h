// Form values as XML form data, CSV and tab-separated text: written from a
// document, and read back (the kind recognised from the content) into the
// document's fields.
#pragma once

#include <string>
#include <string_view>

#include "cos/document.h"
#include "xfdf/data.h"

namespace tavrel::xfdf {

// The document's field values in one of the three formats: Format::Xml,
// Format::Csv, anything else as tab-separated text. Push buttons and
// signature fields are left out; several values are joined with ", "; a
// check box or radio group without a value is written as Off.
std::string export_data(const cos::Document& doc, Format format);

// The pairs of an XML form data, tab-separated or CSV text, one value text
// each: NotData without a header and a value line, Unreadable when XML does
// not parse.
DataResult<ValueList> read_table(std::string_view text);

// read_table, then apply_values with a fresh report.
DataResult<Report> import_table(cos::Document& doc, std::string_view text);

// A cell as CSV and tab text carry it: a text a spreadsheet would take for a
// formula gets a leading apostrophe, unless it is a plain decimal number
// such as -5 or +0.5.
std::string guard_cell(std::string_view text);
// The inverse: the apostrophe that guard_cell adds is removed, any other
// text stays.
std::string_view unguard_cell(std::string_view cell);

// A cell of the exported CSV: the guarded text, quoted (quotes doubled) when
// it holds a comma, a double quote or a line feed.
std::string csv_cell(std::string_view text);

}  // namespace tavrel::xfdf
