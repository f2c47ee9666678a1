// Cells that spreadsheets would take for formulas.
#pragma once

#include <string_view>

namespace tavrel::platform {

// Whether a spreadsheet could take a cell of this text for a formula: its
// first character that is not white space is =, +, - or @, or its first
// character is a tab or a carriage return. Every CSV the program writes
// puts an apostrophe before such a cell.
bool formula_lead(std::string_view utf8);

}  // namespace tavrel::platform
