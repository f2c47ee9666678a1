// The measurements of a document as comma-separated text, safe to open in a
// spreadsheet: a one-way export, nothing reads it back.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "measure/measurement.h"

namespace tavrel::measure {

// The header line.
inline constexpr std::string_view kCsvHeader = "Page,Index,Type,Value,Unit,Label,Author,Scale";

// UTF-8 without a byte-order mark, every line ending in CR LF: the header,
// then per measurement its page and index counted from 1, its kind, its
// value (shortest exact decimal, no exponent) and its unit, label, author
// and scale ratio as quoted fields. A quoted field whose first visible
// character is =, +, - or @, or which begins with a tab or a carriage
// return, gets an apostrophe inside its quotes, so that no spreadsheet
// reads it as a formula.
std::string csv(std::span<const Measurement> measurements);

// One quoted field as csv writes it.
std::string csv_field(std::string_view text);

}  // namespace tavrel::measure
