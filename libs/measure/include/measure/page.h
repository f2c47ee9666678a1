// What the measuring code reads of a page and of a dictionary.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "cos/document.h"
#include "measure/error.h"

namespace tavrel::measure {

// The page dictionary with its inherited attributes (the page model's) and
// the page object's reference, for a zero-based index; "measurement page
// does not exist" beyond the last page.
MeasureResult<std::pair<cos::Dict, cos::ObjRef>> page(const cos::Document& doc, std::uint64_t index);

// The text of the first `key` entry when it is a string; else empty.
// References are not followed.
std::string text(const cos::Dict& dict, std::string_view key);

}  // namespace tavrel::measure
