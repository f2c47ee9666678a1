// Colour arrays: a colour-space name ("T", "G", "RGB" or "CMYK") followed by
// its component numbers.
#pragma once

#include <jsapi.h>

#include <optional>
#include <string>
#include <vector>

namespace tavrel::js::detail {

// A new "color" object holding the named colours as fresh arrays.
JSObject* color_object(JSContext* cx);

// A field's stored colour (the texts of the array a script assigned) as a new
// colour array: ["T"] when none is stored; the components read back as
// numbers, 0 for a text that is not one.
JSObject* colour(JSContext* cx, const std::optional<std::vector<std::string>>& stored);

}  // namespace tavrel::js::detail
