// Reading JSON text (RFC 8259) into values. The input is bytes: strings must
// hold valid UTF-8 and paired surrogate escapes; white space (space, tab, line
// feed, carriage return) may surround the value and nothing else may follow it.
#pragma once

#include <string_view>

#include "json/error.h"
#include "json/value.h"

namespace tavrel::json {

// Arrays and objects nested this deep are read; one level more is refused
// ("recursion limit exceeded"), which also bounds the reader's recursion.
inline constexpr int kMaxDepth = 127;

Result<Value> parse(std::string_view text);

// Reads like parse, for callers whose records may not give a key twice: an
// object that does fails with "duplicate field {key}", reported at the second
// key's closing quote. (parse keeps the last value of such a key.)
Result<Value> parse_unique_keys(std::string_view text);

// The text must hold an array, or an object: a value of another type fails
// with "invalid type: {what it is}, expected a sequence" (or "a map").
Result<Array> parse_array(std::string_view text);
Result<Object> parse_object(std::string_view text);

}  // namespace tavrel::json
