// Feeds arbitrary bytes to the native form functions: the script
// recognisers (whatever they recognise must be written back to a script that
// reads as the same value), lenient numbers, dates read against a format
// text, masks, the entry check and the field notation calculation.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "forms/af.h"
#include "forms/af_calculate.h"
#include "forms/af_format.h"

using namespace tavrel::forms::af;

namespace {

bool has_both_markers(std::string_view script) {
  return script.find("BVCALC") != std::string_view::npos && script.find("EVCALC") != std::string_view::npos;
}

// Each name's value is the name itself, so names reach the number reader.
const Lookup kLookup = [](std::string_view name) { return std::vector<std::string>{std::string(name)}; };

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  if (const auto format = parse_format(text)) {
    const auto scripts = format_js(*format);
    if (!scripts) std::abort();
    const bool mask = std::holds_alternative<Format::Mask>(format->value);
    if (parse_format(mask ? scripts->second : scripts->first) != format) std::abort();
    (void)format_value(*format, text);
    (void)keystroke(*format, "field", text);
  }
  if (const auto validation = parse_validate(text)) {
    const auto script = validate_js(validation);
    if (!script || parse_validate(*script) != validation) std::abort();
    (void)validate(validation, text);
  }
  if (const auto calculation = parse_calculate(text)) {
    const auto script = calculate_js(*calculation);
    if (!script) std::abort();
    // Field names that spell both comment markers read back as a notation.
    if (!has_both_markers(*script) && parse_calculate(*script) != calculation) std::abort();
    (void)calculate(*calculation, kLookup);
  }

  // The rest of the input as a value and a format text, split at the first
  // zero byte.
  const std::size_t split = text.find('\0');
  const std::string_view value = text.substr(0, split);
  const std::string_view pattern = split == std::string_view::npos ? std::string_view() : text.substr(split + 1);

  if (const auto n = make_number(value)) {
    if (!std::isfinite(*n)) std::abort();
    const auto decimals = static_cast<std::uint8_t>(size);
    (void)number_text(*n, decimals, static_cast<std::uint8_t>(size >> 8));
  }
  if (const auto moment = parse_date(value, pattern)) {
    if (moment->hour > 23 || moment->minute > 59 || moment->second > 59) std::abort();
    (void)format_date(*moment, pattern);
  }
  (void)apply_mask(pattern, value);
  (void)keystroke(Format{Format::Date{std::string(pattern)}}, "field", value);
  if (const auto result = calculate(Calculate{Calculate::Notation{std::string(value)}}, kLookup)) {
    if (result->empty()) std::abort();
  }
  return 0;
}
