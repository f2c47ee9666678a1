// The conversion and access routines that every host function shares.
#pragma once

#include <jsapi.h>

#include <cstddef>
#include <cstdint>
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

// The first `max_chars` characters of a script value's text (as `text`
// gives it), without a mark where it was cut; only those are converted.
std::optional<std::string> text_prefix(JSContext* cx, JS::HandleValue value, std::size_t max_chars);

// A message argument given as a text or as an object of named parameters: a
// plain object (not an array, not callable) gives the text of its property
// `key`, any other value its own text.
std::optional<std::string> message(JSContext* cx, JS::HandleValue value, const char* key,
                                   std::size_t max_chars = std::string::npos);

// A list of texts: undefined and null give none, an array the text of each
// element (at most 1,048,576 of them), any other value one text. A list whose
// texts pass the run's memory limit in all ends the run with that limit.
std::optional<std::vector<std::string>> strings(JSContext* cx, JS::HandleValue value);

// The bytes of a list of texts.
std::uint64_t bytes_of(const std::vector<std::string>& texts);

// Whether the run may keep `bytes` more bytes of text outside the engine: false
// when that would pass the run's memory limit, which then ends the run
// uncatchably (no exception is pending, so a host function just returns
// false).
bool within_memory(JSContext* cx, std::uint64_t bytes);

// False once the run has been told to stop (its time has run out, or it was
// cancelled): long loops of host functions ask it now and then and end the
// run by returning false.
bool still_running(JSContext* cx);

// A number as an index: truncated toward zero; NaN and negative numbers give
// 0, numbers beyond the unsigned 64-bit range its largest value.
std::uint64_t to_index(double number);

// The whole text as a decimal number: an optional sign, digits with an
// optional fraction (either side of the point may be empty, not both), an
// optional exponent; or the words inf, infinity and nan in any case. No white
// space, no hexadecimal. A magnitude beyond the largest double gives an
// infinity. None when the text is not such a number.
std::optional<double> decimal(std::string_view text);

// A field value as scripts read it: a number when the text, trimmed, is one
// written plainly (no "+", no leading zeros, finite), else the text itself.
bool set_value_text(JSContext* cx, JS::MutableHandleValue out, std::string_view text);

// Sets `out` to a new string of the UTF-8 text; false when it cannot be made.
bool set_string(JSContext* cx, JS::MutableHandleValue out, std::string_view utf8);

// A new script array of strings.
JSObject* new_string_array(JSContext* cx, const std::vector<std::string>& texts);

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
