/*
 * Turns numbers, dates and texts into strings for scripts, in three native functions that share
 * one pattern. They convert their arguments, build a UTF-8 string by walking the format, picture
 * or mask from left to right, and set it as the return value in the last step. A false result is
 * the engine's sign of failure and has to be passed on at once, without touching the engine again.
 * Positions are byte offsets that move by whole UTF-8 sequences, whereas the widths of "printf"
 * count characters. The number and mask functions also ask at intervals whether the run may go on,
 * since a script chooses how long their loops are.
 */
#include "formatting.h"

#include <js/Conversions.h>
#include <js/PropertyAndElement.h>

#include <fmt/format.h>

#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <span>
#include <string>
#include <string_view>

#include "convert.h"
#include "platform/text.h"

namespace tavrel::js::detail {
namespace {

// The limit in bytes for a "printf" result. It is tested before each append, so the output string
// never grows past it.
constexpr std::size_t kMaxOutput = 1'048'576;
// Bounds the precision as well as the width, and sizes the stack buffer in decimal_text, so a
// larger value costs stack there.
constexpr std::uint64_t kMaxWidth = 4096;
// Host loops ask whether the run was stopped after this many steps.
constexpr std::size_t kStepsBetweenChecks = 4096;

// The length in bytes of the UTF-8 sequence starting at `i` (valid text).
std::size_t sequence_length(std::string_view s, std::size_t i) {
  // Works on a copy of the index, so the caller's `i` stays put. The index must lie before the end
  // of the text, on the first byte of a sequence.
  bool ok = true;
  std::size_t next = i;
  platform::next_code_point(s, next, ok);
  return next - i;
}

// Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx). For "é", bytes C3 A9, the
// second masks to 80 and is left out, which gives one character.
std::size_t count_chars(std::string_view s) {
  std::size_t chars = 0;
  for (char c : s)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++chars;
  return chars;
}

// ---------------------------------------------------------------- printf

struct Conversion {
  // The mode sets both marks in with_mode: 0 is "1,234.5", 1 is "1234.5", 2 is "1.234,5" and 3 is
  // "1234,5". Digits from 4 up act like 1.
  int mode = 1;  // no grouping, a decimal point
  bool plus = false;
  bool space = false;
  bool zero = false;
  std::uint64_t width = 0;
  // Absent is not the same as 0: without a precision "f" writes six decimals and a text is taken
  // whole.
  std::optional<std::uint64_t> precision;
  char32_t kind = 0;  // 0 at the end of the format
};

// Decimal digits at `i`, saturating at the largest unsigned number.
std::uint64_t read_count(std::string_view format, std::size_t& i) {
  std::uint64_t count = 0;
  while (i < format.size() && format[i] >= '0' && format[i] <= '9') {
    const std::uint64_t digit = static_cast<std::uint64_t>(format[i] - '0');
    // The test comes before the multiplication, so the count cannot wrap round to a small number.
    // Once saturated it stays there, and printf then refuses it as too wide.
    count = count > (std::numeric_limits<std::uint64_t>::max() - digit) / 10 ? std::numeric_limits<std::uint64_t>::max()
                                                                             : count * 10 + digit;
    ++i;
  }
  return count;
}

// Reads one conversion after "%" (not "%%"): its flags, width, precision and type.
Conversion read_conversion(std::string_view format, std::size_t& i) {
  // The parts are read in a fixed order. "%,2+010.3f" gives mode 2, a plus, zero filling, width
  // 10, precision 3 and type "f".
  Conversion c;
  if (i < format.size() && format[i] == ',') {
    ++i;
    c.mode = 0;
    if (i < format.size()) {
      if (format[i] >= '0' && format[i] <= '9') c.mode = format[i] - '0';
      // Whatever follows the comma is used up as the mode; if it is not a digit, mode 0 stays.
      // Skipping the whole sequence keeps `i` on a character boundary.
      i += sequence_length(format, i);
    }
  }
  // Flags may come in any order and repeat. A "0" met here is a flag, so the width begins at the
  // first other digit. "#" is accepted without effect.
  for (; i < format.size(); ++i) {
    const char f = format[i];
    if (f == ' ') {
      c.space = true;
    } else if (f == '+') {
      c.plus = true;
    } else if (f == '0') {
      c.zero = true;
    } else if (f != '#') {
      break;
    }
  }
  c.width = read_count(format, i);
  if (i < format.size() && format[i] == '.') {
    ++i;
    // A point with no digits after it means a precision of 0.
    c.precision = read_count(format, i);
  }
  if (i < format.size()) {
    bool ok = true;
    c.kind = platform::next_code_point(format, i, ok);
  }
  return c;
}

// The written magnitude with the mode's grouping and decimal mark.
std::string with_mode(std::string_view digits, int mode) {
  const char group = mode == 0 ? ',' : mode == 2 ? '.' : '\0';
  const char mark = mode == 2 || mode == 3 ? ',' : '.';
  // Without a decimal point find gives npos, which the minimum turns into the length, so the whole
  // text counts as integer digits.
  const std::size_t point = std::min(digits.find('.'), digits.size());
  std::string out;
  for (std::size_t i = 0; i < point; ++i) {
    // A mark goes in wherever a multiple of three digits is left before the point: for "1234567"
    // that is at i = 1 and i = 4, giving "1,234,567".
    if (group != '\0' && i > 0 && (point - i) % 3 == 0) out += group;
    out += digits[i];
  }
  if (point < digits.size()) {
    out += mark;
    out.append(digits.substr(point + 1));
  }
  return out;
}

// "d" and "f": the magnitude in plain decimal digits, exact and correctly
// rounded (ties to even), with the mode's marks and the sign.
std::string decimal_text(double number, bool negative, std::uint64_t decimals, const Conversion& c) {
  std::string body;
  if (std::isnan(number)) {
    body = "NaN";
  } else if (std::isinf(number)) {
    body = "inf";
  } else {
    // The largest double has 309 integer digits; at most 4096 decimals.
    std::array<char, 309 + 1 + kMaxWidth + 8> buffer;
    // The magnitude is written without its sign, which is added once below. The buffer holds the
    // longest possible result, so the conversion cannot run out of room.
    const auto written = std::to_chars(buffer.data(), buffer.data() + buffer.size(), std::fabs(number),
                                       std::chars_format::fixed, static_cast<int>(decimals));
    body = with_mode(std::string_view(buffer.data(), written.ptr), c.mode);
  }
  // A minus wins over the "+" flag, and "+" over the space flag.
  std::string out = negative ? "-" : c.plus ? "+" : c.space ? " " : "";
  out += body;
  return out;
}

// "x": upper-case hexadecimal of the truncated number within the signed
// 64-bit range, negatives as their two's complement.
std::string hex_text(double number) {
  // Converting a double outside the target range is undefined in C++, so NaN and both ends are
  // handled before the cast. The upper test uses 2^63 itself, because the largest int64 has no
  // exact double.
  std::int64_t whole = 0;
  if (std::isnan(number)) {
    whole = 0;
  } else if (number >= 9223372036854775808.0) {
    whole = std::numeric_limits<std::int64_t>::max();
  } else if (number < -9223372036854775808.0) {
    whole = std::numeric_limits<std::int64_t>::min();
  } else {
    whole = static_cast<std::int64_t>(number);
  }
  // Going through the unsigned type makes -1 come out as sixteen "F" digits, while 255.9 has been
  // cut to 255 and gives "FF".
  return fmt::format("{:X}", static_cast<std::uint64_t>(whole));
}

bool output_exceeded(JSContext* cx) {
  return error(cx, fmt::format("util.printf output exceeds {} bytes", kMaxOutput));
}

}  // namespace

// Alternates between copying literal text and formatting one conversion. With the values -42 and
// 1.5, "%05d|%.2f" gives "-0042|1.50". Each conversion takes the next argument, "%%" takes none,
// and surplus arguments are never converted.
bool printf(JSContext* cx, unsigned argc, JS::Value* vp) {
  JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
  auto format = text(cx, args.get(0));
  if (!format) return false;
  std::string out;
  unsigned next_value = 1;
  std::size_t steps = 0;
  std::size_t i = 0;
  while (i < format->size()) {
    if (++steps % kStepsBetweenChecks == 0 && !still_running(cx)) return false;
    if ((*format)[i] != '%') {
      // Literal text up to the next "%" goes in at once: appending it one
      // character at a time would fail at the same point.
      const std::size_t end = std::min(format->find('%', i), format->size());
      if (out.size() + (end - i) > kMaxOutput) return output_exceeded(cx);
      out.append(*format, i, end - i);
      i = end;
      continue;
    }
    ++i;
    if (i < format->size() && (*format)[i] == '%') {
      ++i;
      if (out.size() + 1 > kMaxOutput) return output_exceeded(cx);
      out += '%';
      continue;
    }
    const Conversion c = read_conversion(*format, i);
    // Tested before the value is converted, so a refused conversion runs no script code such as a
    // valueOf method. It also keeps the precision small enough for the int and the buffer in
    // decimal_text.
    if (c.width > kMaxWidth || (c.precision && *c.precision > kMaxWidth))
      return error(cx, fmt::format("util.printf width or precision exceeds {}", kMaxWidth));
    // A conversion without an argument left gets undefined, which a numeric type turns into "NaN".
    JS::RootedValue value(cx, next_value < args.length() ? args[next_value] : JS::UndefinedValue());
    ++next_value;
    std::string body;
    const bool numeric = c.kind == U'd' || c.kind == U'f';
    if (numeric || c.kind == U'x') {
      double number = 0;
      if (!JS::ToNumber(cx, value, &number)) return false;
      if (c.kind == U'd') {
        // The sign is taken after truncation, so -0.5 prints as "0" and not as "-0".
        const double whole = std::trunc(number);
        body = decimal_text(whole, whole < 0, 0, c);
      } else if (c.kind == U'f') {
        body = decimal_text(number, number < 0, c.precision.value_or(6), c);
      } else {
        body = hex_text(number);
      }
    } else {
      // Any other type letter, and a format that ends inside a conversion, is treated as text. The
      // precision then limits how much of the value is taken.
      auto converted = c.precision ? text_prefix(cx, value, *c.precision) : text(cx, value);
      if (!converted) return false;
      body = std::move(*converted);
    }
    // Numeric bodies are ASCII, so bytes and characters agree. Texts have to be counted, or an
    // accented letter would get too little padding.
    const std::size_t chars = numeric || c.kind == U'x' ? body.size() : count_chars(body);
    const std::size_t padding = chars < c.width ? c.width - chars : 0;
    if (out.size() + padding + body.size() > kMaxOutput) return output_exceeded(cx);
    if (c.zero && numeric) {
      // A sign stays in front of the zeros.
      std::size_t sign = 0;
      // For "-42" at width 5 the sign is written first, then two zeros, then "42".
      if (!body.empty() && (body.front() == ' ' || body.front() == '+' || body.front() == '-')) sign = 1;
      out.append(body, 0, sign);
      out.append(padding, '0');
      out.append(body, sign);
    } else {
      out.append(padding, ' ');
      out += body;
    }
  }
  return set_string(cx, args.rval(), out);
}

// ---------------------------------------------------------------- printd

namespace {

constexpr std::array<const char*, 12> kMonths = {"January", "February", "March",     "April",   "May",      "June",
                                                 "July",    "August",   "September", "October", "November", "December"};
constexpr std::array<const char*, 7> kWeekdays = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                  "Thursday", "Friday", "Saturday"};

// The seven parts, as the date's methods give them.
struct DateParts {
  std::int64_t year = 0;
  std::int64_t month = 0;  // 0 to 11
  std::int64_t day = 0;
  std::int64_t weekday = 0;  // 0 Sunday
  std::int64_t hours = 0;
  std::int64_t minutes = 0;
  std::int64_t seconds = 0;
};

// Saturates instead of making an undefined cast. NaN passes both comparisons, so the caller must
// rule it out first, as printd does.
std::int64_t whole(double number) {
  if (number >= 9223372036854775808.0) return std::numeric_limits<std::int64_t>::max();
  if (number < -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(number);
}

// At least `digits` digits, zeros in front; a minus sign before them.
std::string padded(std::int64_t n, int digits) {
  // Negating as unsigned also gives the right magnitude for the smallest int64, whose negation
  // does not fit the signed type. The minus is not counted: -5 with two digits is "-05".
  if (n < 0) return fmt::format("-{:0{}}", -static_cast<std::uint64_t>(n), digits);
  return fmt::format("{:0{}}", n, digits);
}

// A name from a list by a number the date gave; none beyond the list.
std::string_view name_of(std::span<const char* const> names, std::int64_t n, std::size_t length) {
  // The date's methods may return any number, so the index is checked before use. The length cuts
  // the name, as in "Jan" for 3, and npos keeps it whole.
  if (n < 0 || static_cast<std::uint64_t>(n) >= names.size()) return {};
  const std::string_view name = names[static_cast<std::size_t>(n)];
  return name.substr(0, length);
}

// C++ remainders take the sign of the dividend; this shifts them into 0 to d - 1, so that -1 by
// 100 gives 99. `d` must be positive.
std::int64_t non_negative_remainder(std::int64_t n, std::int64_t d) {
  const std::int64_t r = n % d;
  return r < 0 ? r + d : r;
}

// Replaces each run of one picture letter by a date part and copies everything else. Case matters:
// "m" is the month and "M" the minutes. A backslash makes the next character literal.
std::string date_text(std::string_view format, const DateParts& d) {
  std::string out;
  std::size_t i = 0;
  while (i < format.size()) {
    const char c = format[i];
    if (c == '\\') {
      ++i;
      if (i == format.size()) {
        out += '\\';
      } else {
        const std::size_t length = sequence_length(format, i);
        out.append(format, i, length);
        i += length;
      }
      continue;
    }
    if (std::string_view("ymdHhMst").find(c) == std::string_view::npos) {
      const std::size_t length = sequence_length(format, i);
      out.append(format, i, length);
      i += length;
      continue;
    }
    // The length of the run selects the form, and a longer run than any form needs takes the
    // longest: "m" is 3, "mm" 03, "mmm" Mar, and from "mmmm" on March.
    std::size_t run = 0;
    while (i + run < format.size() && format[i + run] == c) ++run;
    i += run;
    const int digits = run >= 2 ? 2 : 1;
    // Hours 0 and 12 both show as 12, and 13 shows as 1.
    const std::int64_t hour12 = [&] {
      const std::int64_t h = non_negative_remainder(d.hours, 12);
      return h == 0 ? 12 : h;
    }();
    switch (c) {
      // Fewer than four letters give the last two digits of the year, so 2024 becomes "24".
      case 'y': out += run >= 4 ? padded(d.year, 4) : padded(non_negative_remainder(d.year, 100), 2); break;
      case 'm':
        if (run <= 2) {
          // Months count from 0, hence the added 1. It is left out at the largest int64, which
          // whole() can return and where adding would overflow.
          out += padded(d.month + (d.month < std::numeric_limits<std::int64_t>::max() ? 1 : 0), digits);
        } else {
          out += name_of(kMonths, d.month, run == 3 ? 3 : std::string_view::npos);
        }
        break;
      case 'd':
        if (run <= 2) {
          out += padded(d.day, digits);
        } else {
          out += name_of(kWeekdays, d.weekday, run == 3 ? 3 : std::string_view::npos);
        }
        break;
      case 'H': out += padded(d.hours, digits); break;
      case 'h': out += padded(hour12, digits); break;
      case 'M': out += padded(d.minutes, digits); break;
      case 's': out += padded(d.seconds, digits); break;
      case 't': out += d.hours < 12 ? (run == 1 ? "a" : "am") : (run == 1 ? "p" : "pm"); break;
      default: break;
    }
  }
  return out;
}

bool needs_a_date(JSContext* cx) { return error(cx, "util.printd needs a Date"); }

}  // namespace

bool printd(JSContext* cx, unsigned argc, JS::Value* vp) {
  JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
  std::string format;
  // A number selects one of three built-in pictures after truncation: NaN and 0.9 both mean 0. Any
  // other value is converted to text and used as the picture.
  if (args.get(0).isNumber()) {
    const double number = args.get(0).toNumber();
    const double chosen = std::isnan(number) ? 0 : std::trunc(number);
    format = chosen == 0 ? "D:yyyymmddHHMMss" : chosen == 1 ? "yyyy.mm.dd HH:MM:ss" : "m/d/yy h:MM:ss tt";
  } else {
    auto given = text(cx, args.get(0));
    if (!given) return false;
    format = std::move(*given);
  }
  if (!args.get(1).isObject()) return needs_a_date(cx);
  JS::RootedObject date(cx, &args.get(1).toObject());
  DateParts parts;
  // The parts come from calling the object's own methods by name, so an object that merely offers
  // these seven is accepted too. The calls can run script code, in this order.
  const std::pair<const char*, std::int64_t*> methods[] = {
      {"getFullYear", &parts.year},  {"getMonth", &parts.month}, {"getDate", &parts.day},
      {"getDay", &parts.weekday},    {"getHours", &parts.hours}, {"getMinutes", &parts.minutes},
      {"getSeconds", &parts.seconds}};
  // Rooted, since the calls below can trigger a garbage collection that moves or frees objects.
  JS::RootedValue method(cx);
  JS::RootedValue result(cx);
  for (const auto& [name, part] : methods) {
    if (!JS_GetProperty(cx, date, name, &method)) return false;
    if (!method.isObject() || !JS::IsCallable(&method.toObject())) return needs_a_date(cx);
    if (!JS_CallFunctionValue(cx, date, method, JS::HandleValueArray::empty(), &result)) return false;
    double number = 0;
    if (!JS::ToNumber(cx, result, &number)) return false;
    // Must come before whole(), which cannot take NaN.
    if (std::isnan(number)) return error(cx, "invalid date");
    *part = whole(std::trunc(number));
  }
  return set_string(cx, args.rval(), date_text(format, parts));
}

// ---------------------------------------------------------------- printx

namespace {

enum class Case : std::uint8_t { AsIs, Upper, Lower };

void copy_char(std::string& out, char32_t c, Case mode) {
  switch (mode) {
    case Case::AsIs: platform::append_utf8(out, c); break;
    case Case::Upper: platform::append_upper(out, c); break;
    case Case::Lower: platform::append_lower(out, c); break;
  }
}

}  // namespace

// Fills the mask's placeholders from the source in order: the mask "(999) 999" with the source
// "a12-3456" gives "(123) 456". When the source runs out, placeholders add nothing but literal
// mask characters still appear, so "999-999" with "12" gives "12-".
bool printx(JSContext* cx, unsigned argc, JS::Value* vp) {
  JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
  auto mask = text(cx, args.get(0));
  if (!mask) return false;
  auto source = text(cx, args.get(1));
  if (!source) return false;
  std::string out;
  Case mode = Case::AsIs;
  std::size_t at = 0;  // the source cursor, in bytes
  std::size_t steps = 0;
  bool ok = true;
  // Copies the next source character that passes `wanted`, skipping the
  // others; nothing once the source is used up.
  auto copy_next = [&](auto wanted) {
    // The cursor is shared by the placeholders, so each goes on where the last one stopped, and a
    // skipped character is lost to later ones. False is returned only when the run was stopped.
    while (at < source->size()) {
      if (++steps % kStepsBetweenChecks == 0 && !still_running(cx)) return false;
      const char32_t c = platform::next_code_point(*source, at, ok);
      if (wanted(c)) {
        copy_char(out, c, mode);
        break;
      }
    }
    return true;
  };
  std::size_t i = 0;
  while (i < mask->size()) {
    if (++steps % kStepsBetweenChecks == 0 && !still_running(cx)) return false;
    const std::size_t start = i;
    const char32_t m = platform::next_code_point(*mask, i, ok);
    bool going = true;
    switch (m) {
      case U'?': going = copy_next([](char32_t) { return true; }); break;
      case U'X': going = copy_next([](char32_t c) { return platform::is_alphanumeric(c); }); break;
      case U'A': going = copy_next([](char32_t c) { return platform::is_alphabetic(c); }); break;
      case U'9': going = copy_next([](char32_t c) { return c >= U'0' && c <= U'9'; }); break;
      case U'*':
        while (going && at < source->size()) going = copy_next([](char32_t) { return true; });
        break;
      case U'\\':
        if (i == mask->size()) {
          out += '\\';
        } else {
          // An escaped character is copied as it stands; the case mode does not touch it.
          const std::size_t length = sequence_length(*mask, i);
          out.append(*mask, i, length);
          i += length;
        }
        break;
      // The mode holds until the next ">", "<" or "=", and changes source characters only, not the
      // mask's literal text.
      case U'>': mode = Case::Upper; break;
      case U'<': mode = Case::Lower; break;
      case U'=': mode = Case::AsIs; break;
      default: out.append(*mask, start, i - start); break;
    }
    if (!going) return false;
  }
  return set_string(cx, args.rval(), out);
}

}  // namespace tavrel::js::detail
