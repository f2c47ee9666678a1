// Writing formats, validations and calculations back as AF scripts, in the
// form that the recognisers read back to the same value.
#include <fmt/format.h>

#include "forms/af.h"
#include "platform/number_text.h"
#include "platform/text.h"

namespace tavrel::forms::af {
namespace {

std::string_view bool_text(bool b) { return b ? "true" : "false"; }

// A format or keystroke call of one or more already written arguments.
std::string script_call(std::string_view name, std::string_view args) { return fmt::format("{}({});", name, args); }

}  // namespace

// The result is printable ASCII only, quotes included, and uses just the escapes that Parser::list
// undoes. Bytes that are not valid UTF-8 do not survive the round trip, as decoding replaces them
// first.
std::string js_str(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out = "\"";
  const auto escape_unit = [&](char32_t unit) {
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4) out.push_back(kHex[(unit >> shift) & 0xF]);
  };
  for (const char32_t c : platform::decode_utf8_lossy(text)) {
    // Inside this switch, continue goes on with the next character of the loop, while break falls
    // through to the range tests below.
    switch (c) {
      case '\t': out += "\\t"; continue;
      case '\n': out += "\\n"; continue;
      case '\r': out += "\\r"; continue;
      case '"': out += "\\\""; continue;
      case '\\': out += "\\\\"; continue;
      default: break;
    }
    if (c >= 0x20 && c <= 0x7E) {
      out.push_back(static_cast<char>(c));
    } else if (c > 0xFFFF) {
      const char32_t v = c - 0x10000;
      escape_unit(0xD800 + (v >> 10));
      escape_unit(0xDC00 + (v & 0x3FF));
    } else {
      escape_unit(c);
    }
  }
  out.push_back('"');
  return out;
}

std::optional<std::pair<std::string, std::string>> format_js(const Format& format) {
  using Scripts = std::optional<std::pair<std::string, std::string>>;
  // Both scripts get the same arguments, so what is accepted while typing and what is shown
  // afterwards follow the same settings.
  const auto both = [](std::string_view format_name, std::string_view keystroke_name, std::string_view args) {
    return Scripts(std::in_place, script_call(format_name, args), script_call(keystroke_name, args));
  };
  return std::visit(
      [&](const auto& f) -> Scripts {
        using F = std::decay_t<decltype(f)>;
        if constexpr (std::is_same_v<F, Format::None>) {
          return std::nullopt;
        } else if constexpr (std::is_same_v<F, Format::Number>) {
          // The fourth argument, the currency style, is always 0.
          const std::string args = fmt::format("{}, {}, {}, 0, {}, {}", f.decimals, f.separator, f.negative,
                                               js_str(f.currency), bool_text(f.currency_before));
          // Two decimals, separator 1, negative 0 and a leading "$" give AFNumber_Format(2, 1, 0,
          // 0, "$", true); which parse_format reads by position.
          return both("AFNumber_Format", "AFNumber_Keystroke", args);
        } else if constexpr (std::is_same_v<F, Format::Percent>) {
          return both("AFPercent_Format", "AFPercent_Keystroke", fmt::format("{}, {}", f.decimals, f.separator));
        } else if constexpr (std::is_same_v<F, Format::Date>) {
          // The format text is written out even if it came from a table index, so AFDate_Format(0)
          // returns as AFDate_FormatEx("m/d"); with the same value.
          return both("AFDate_FormatEx", "AFDate_KeystrokeEx", js_str(f.format));
        } else if constexpr (std::is_same_v<F, Format::Time>) {
          return both("AFTime_FormatEx", "AFTime_KeystrokeEx", js_str(f.format));
        } else if constexpr (std::is_same_v<F, Format::Special>) {
          return both("AFSpecial_Format", "AFSpecial_Keystroke", fmt::format("{}", f.kind));
        } else {
          // A mask lives in the keystroke script alone.
          return Scripts(std::in_place, std::string(), script_call("AFSpecial_KeystrokeEx", js_str(f.mask)));
        }
      },
      format.value);
}

std::optional<std::string> validate_js(const std::optional<Validate>& validate) {
  if (!validate) return std::nullopt;
  // An absent bound is written as false and 0, and parse_validate ignores the 0 because of its
  // flag. A lower bound of 1 alone gives AFRange_Validate(true, 1, false, 0);
  return fmt::format("AFRange_Validate({}, {}, {}, {});", bool_text(validate->lower.has_value()),
                     platform::shortest_decimal(validate->lower.value_or(0)), bool_text(validate->upper.has_value()),
                     platform::shortest_decimal(validate->upper.value_or(0)));
}

std::optional<std::string> calculate_js(const Calculate& calculate) {
  if (const auto* simple = std::get_if<Calculate::Simple>(&calculate.value)) {
    std::string names;
    for (const std::string& name : simple->fields) {
      // js_str adds at least the two quotes, so names is empty only before the first field, even
      // when a field name is empty.
      if (!names.empty()) names += ", ";
      names += js_str(name);
    }
    // Names go into an array, not into one comma-separated string, because parse_calculate splits
    // such a string and would break a name that contains a comma.
    return fmt::format("AFSimple_Calculate({}, new Array({}));", js_str(operation_word(simple->operation)), names);
  }
  if (const auto* notation = std::get_if<Calculate::Notation>(&calculate.value)) {
    // The comment carries the expression; the code after it leaves a number
    // for engines that run the script.
    return fmt::format("/** BVCALC {} EVCALC **/ event.value = AFMakeNumber(0);", notation->expression);
  }
  return std::nullopt;
}

}  // namespace tavrel::forms::af
