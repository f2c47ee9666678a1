// The conversion and access routines that every host function shares.
#pragma once

#include <jsapi.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavrel::js::detail {

struct Host;

// The run's host state, or none with the TypeError "the script host is not
// set up" pending.
Host* host(JSContext* cx);

// Throws a TypeError with `message` into the script; always false, so a host
// function ends with `return error(cx, "…")`.
bool error(JSContext* cx, std::string_view message);

// Text of a script value: undefined and null give empty text, anything else
// the language's string conversion, as UTF-8 with each lone surrogate written
// as \uXXXX (upper-case hexadecimal). Texts of more than `max_chars`
// characters are cut to that many and end with "…". None when the
// conversion threw (the error is pending).
std::optional<std::string> text(JSContext* cx, JS::HandleValue value, std::size_t max_chars = std::string::npos);

// A message argument given as a text or as an object of named parameters: a
// plain object (not an array, not callable) gives the text of its property
// `key`, any other value its own text.
std::optional<std::string> message(JSContext* cx, JS::HandleValue value, const char* key,
                                   std::size_t max_chars = std::string::npos);

// A list of texts: undefined and null give none, an array the text of each
// element (at most 1,048,576 of them), any other value one text.
std::optional<std::vector<std::string>> strings(JSContext* cx, JS::HandleValue value);

// A script string holding UTF-8 text; invalid sequences become U+FFFD.
JSString* new_string(JSContext* cx, std::string_view utf8);

// The display text of the pending exception, taken off the context; with
// the name of the engine's own message (such as "JSMSG_OVER_RECURSED") when
// the engine raised the error itself.
struct Thrown {
  std::string text;
  std::string engine_message;
};
Thrown take_exception(JSContext* cx);

}  // namespace tavrel::js::detail
