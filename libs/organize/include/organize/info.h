// Single entries of the document information dictionary (the trailer's
// /Info): reading one as text, setting or clearing one from text, and
// setting or removing one with any value.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "cos/document.h"
#include "organize/error.h"

namespace tavrel::organize {

// The entry's text (a string, or a reference to one); none when the entry,
// the dictionary or a string value is missing.
std::optional<std::string> info(const cos::Document& doc, std::string_view key);

// Sets the entry to the text without white space (Unicode White_Space) at
// its ends; a text that is blank clears the entry.
OrganizeResult<> set_info(cos::Document& doc, std::string_view key, std::string_view text);

// Sets the entry to `value`, or removes it when there is none. An /Info
// that is a reference to a dictionary is changed in place; otherwise a new
// dictionary object is made (holding the entries of a direct /Info) and the
// trailer points at it. Removing an entry that is not there changes nothing.
OrganizeResult<> set_info_entry(cos::Document& doc, std::string_view key, std::optional<cos::Object> value);

}  // namespace tavrel::organize
