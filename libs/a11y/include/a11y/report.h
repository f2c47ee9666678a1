// A check's report as one self-contained HTML page (inline style sheet, no
// scripts, nothing fetched), in fixed English.
#pragma once

#include <string>
#include <string_view>

#include "a11y/rules.h"

namespace tavrel::a11y::report {

// "&" first, then "<", ">" and the double quote as entities; the single
// quote stays. Everything from the document goes through it.
std::string esc(std::string_view text);

// The page: the file name and the creation date (formatted by the caller)
// in its head, a summary of the statuses, then one table per category.
std::string report_html(const Report& report, std::string_view file_name, std::string_view created);

}  // namespace tavrel::a11y::report
