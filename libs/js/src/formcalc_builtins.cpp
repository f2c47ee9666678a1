// FormCalc's built-in functions, by group. Each evaluates the arguments it
// needs itself, in order, and stops at the first that fails; text results
// are bounded and charged by the caller.
#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "formcalc_interp.h"
#include "platform/calendar.h"
#include "platform/files.h"
#include "platform/markup.h"
#include "platform/text.h"

namespace tavrel::js::formcalc {

namespace {

using Result = std::optional<Fallible<Val>>;

// Wraps a message as the error side of a result. In a group function the outcome counts as an
// answer, so the search for the function ends there.
Fallible<Val> fail(std::string message) { return std::unexpected(std::move(message)); }

// A count from a number: NaN and values below `low` give `low`, values above
// `high` give `high`, fractions are truncated.
std::uint64_t clamped(double n, std::uint64_t low, std::uint64_t high) {
  // Both ends are settled before the cast, which would be undefined for a negative or oversized
  // double. So -3 with a low of 0 gives 0, and 2.9 gives 2.
  if (std::isnan(n) || n <= static_cast<double>(low)) return low;
  if (n >= static_cast<double>(high)) return high;
  return static_cast<std::uint64_t>(n);
}

std::string too_long() { return "a string is too long"; }

// Fixed notation with `precision` decimals from the exact binary value, an
// exact half going to the even digit.
std::string fixed(double x, int precision) {
  // Infinity and NaN have no decimals and take the general number text. Otherwise the precision
  // must be at most 20, which the callers ensure, or the buffer could be too small. 0.125 with two
  // decimals gives "0.12".
  if (!std::isfinite(x)) return num_text(x);
  char buf[400];  // 309 digits before the point, 20 after
  const auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed, precision);
  return std::string(buf, r.ptr);
}

// Decodes to code points, so that the text functions count and cut by characters and cannot split
// a UTF-8 sequence.
std::u32string chars_of(std::string_view text) { return platform::decode_utf8_lossy(text); }

// A start past the end gives an empty text; without this test substr would throw. A count past the
// end is cut by substr.
std::string chars_range(const std::u32string& text, std::size_t from, std::size_t count) {
  if (from >= text.size()) return {};
  return platform::to_utf8(std::u32string_view(text).substr(from, count));
}

bool is_unit_lead(char c) { return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'; }

// The unit text after a measurement's number.
std::string_view unit_text(std::string_view measurement) {
  // Drops the leading digits, signs and points, so "12.5 mm" leaves "mm". The result points into
  // the argument, which has to outlive it.
  std::string_view t = platform::trim_white_space(measurement);
  while (!t.empty() && is_unit_lead(t.front())) t.remove_prefix(1);
  return platform::trim_white_space(t);
}

std::string_view unit_name(std::string_view unit) {
  // Maps the accepted spellings to one short name, ignoring ASCII case. An empty or unknown unit
  // counts as inches. The results point to literals, not to the local copy.
  const std::string u = platform::ascii_lowercase(platform::trim_white_space(unit));
  if (u == "mm" || u == "millimeter" || u == "millimeters") return "mm";
  if (u == "cm" || u == "centimeter" || u == "centimeters") return "cm";
  if (u == "pt" || u == "point" || u == "points") return "pt";
  if (u == "pc" || u == "pica") return "pc";
  return "in";
}

// Expects the short names that unit_name gives; anything else counts as an inch.
double units_per_inch(std::string_view name) {
  if (name == "mm") return 25.4;
  if (name == "cm") return 2.54;
  if (name == "pt") return 72;
  if (name == "pc") return 6;
  return 1;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string replace_all(std::string_view text, std::string_view find, std::string_view with) {
  std::string out;
  std::size_t from = 0;
  // Goes from left to right without overlaps and does not search the inserted text again: "aaa"
  // with "aa" replaced by "b" gives "ba". `find` must not be empty, because the position would
  // then never advance.
  for (std::size_t at; (at = text.find(find, from)) != std::string_view::npos; from = at + find.size()) {
    out.append(text, from, at - from);
    out += with;
  }
  out.append(text.substr(from));
  return out;
}

std::string percent_encode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  // Works byte by byte, so a character outside ASCII becomes several escapes: "é" is written as
  // "%C3%A9". A space becomes "%20".
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
        c == '_' || c == '~') {
      out += ch;
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

std::string percent_decode(std::string_view text) {
  std::string bytes;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Both digits must be present within the text; a "%" too near the end is kept as a literal
    // character.
    if (text[i] == '%' && i + 2 < text.size()) {
      const char a = text[i + 1];
      const char b = text[i + 2];
      int value = -1;
      if (a == '+' && hex_digit(b) >= 0) value = hex_digit(b);
      if (hex_digit(a) >= 0 && hex_digit(b) >= 0) value = hex_digit(a) * 16 + hex_digit(b);
      if (value >= 0) {
        bytes += static_cast<char>(value);
        i += 2;
        continue;
      }
    }
    bytes += text[i];
  }
  // Decoded only once the bytes are complete, since one character can be spread over several
  // escapes. Bytes that are not valid UTF-8 are dealt with by the lossy conversion.
  return platform::utf8_lossy(bytes);
}

std::string entity_encode(std::string_view text) {
  std::string out;
  platform::append_markup_escaped(out, text);
  return out;
}

std::string entity_decode(std::string_view text) {
  std::string out = replace_all(text, "&lt;", "<");
  out = replace_all(out, "&gt;", ">");
  out = replace_all(out, "&quot;", "\"");
  // The ampersand has to come last. Done first, it would turn "&amp;lt;" into "&lt;" and then into
  // "<", decoding the text twice.
  return replace_all(out, "&amp;", "&");
}

// A number as a number picture writes it: its magnitude with the decimals
// the picture has, grouped by "," and led by "$" and "-" when asked.
std::string number_picture(std::string_view picture, double n) {
  // For the picture "$9,999.99" and -1234.5 the steps give "1234.50", "1,234.50", "$1,234.50" and
  // at last "-$1,234.50". Digit places after the first point set the decimals, at most 20, which
  // is the limit of fixed().
  int precision = 0;
  if (const std::size_t point = picture.find('.'); point != std::string_view::npos)
    for (const char c : picture.substr(point + 1))
      if ((c == '9' || c == 'Z' || c == 'z') && precision < 20) ++precision;
  std::string digits = fixed(std::fabs(n), precision);
  if (picture.find(',') != std::string_view::npos && std::isfinite(n)) {
    const std::size_t point = std::min(digits.find('.'), digits.size());
    std::string grouped;
    for (std::size_t i = 0; i < point; ++i) {
      // A comma goes in where a multiple of three digits is left before the point, but not in
      // front of the first digit.
      if (i > 0 && (point - i) % 3 == 0) grouped += ',';
      grouped += digits[i];
    }
    digits = grouped + digits.substr(point);
  }
  // The dollar sign is put in before the minus, so that the minus ends up in front of it.
  if (picture.find('$') != std::string_view::npos) digits.insert(0, "$");
  if (n < 0) digits.insert(0, "-");
  return digits;
}

double power(double base, double exponent) { return std::pow(base, exponent); }

}  // namespace

// Finds a built-in by its lower-case name, so its spelling may use any case. The groups are asked
// in turn, and an empty optional means "not mine". An error is an answer too, and ends the search
// like a value does.
Fallible<Val> Interp::builtin_inner(std::string_view name, std::span<const Expr> args) {
  const std::string lower = platform::ascii_lowercase(name);
  using Group = Result (Interp::*)(std::string_view, std::span<const Expr>);
  static constexpr Group kGroups[] = {&Interp::builtin_math, &Interp::builtin_date, &Interp::builtin_finance,
                                      &Interp::builtin_logic, &Interp::builtin_text};
  for (const Group group : kGroups)
    if (auto r = (this->*group)(lower, args)) return std::move(*r);
  // Asked last, and given the name as written as well, because one of its messages quotes it.
  if (auto r = builtin_other(name, lower, args)) return std::move(*r);
  return fail("unknown function " + std::string(name));
}

Result Interp::builtin_math(std::string_view lower, std::span<const Expr> args) {
  // Evaluates the first argument and applies a plain function to it. The lambdas passed in must
  // not capture anything, or they would not convert to a function pointer.
  const auto unary = [&](double (*f)(double)) -> Fallible<Val> {
    auto n = arg_num(args, 0);
    if (!n) return fail(std::move(n.error()));
    return Val{f(*n)};
  };
  if (lower == "abs") return unary([](double x) { return std::fabs(x); });
  if (lower == "ceil") return unary([](double x) { return std::ceil(x); });
  if (lower == "floor") return unary([](double x) { return std::floor(x); });
  if (lower == "round") {
    auto n = arg_num(args, 0);
    if (!n) return fail(std::move(n.error()));
    std::uint64_t digits = 0;
    if (args.size() > 1) {
      auto d = arg_num(args, 1);
      if (!d) return fail(std::move(d.error()));
      digits = clamped(*d, 0, 12);
    }
    // Scales, rounds and scales back; std::round takes halves away from zero. 1.25 with one digit
    // becomes 12.5, then 13, then 1.3. The digits are limited to 0 to 12.
    const double scale = power(10, static_cast<double>(digits));
    return Val{std::round(*n * scale) / scale};
  }
  if (lower == "mod") {
    auto a = arg_num(args, 0);
    if (!a) return fail(std::move(a.error()));
    auto b = arg_num(args, 1);
    if (!b) return fail(std::move(b.error()));
    if (*b == 0) return fail("division by zero");
    // The quotient is truncated toward zero, so the result has the sign of the dividend: -7 by 3
    // is -7 - 3 * -2 = -1.
    return Val{*a - *b * std::trunc(*a / *b)};
  }
  if (lower == "sum" || lower == "avg" || lower == "max" || lower == "min") {
    auto values = arg_values_keeping(args, false);
    if (!values) return fail(std::move(values.error()));
    if (lower == "sum" || lower == "avg") {
      double sum = 0;
      for (const Val& v : *values) sum += to_num(v);
      if (lower == "sum") return Val{sum};
      // An average of nothing gives an empty value rather than dividing by zero, whereas a sum of
      // nothing is 0.
      if (values->empty()) return Val{};
      return Val{sum / static_cast<double>(values->size())};
    }
    if (values->empty()) return Val{};
    const bool largest = lower == "max";
    // NaN stands for "nothing found yet". Values that are NaN themselves are passed over, so the
    // result is NaN only if no value is a proper number.
    double best = std::numeric_limits<double>::quiet_NaN();
    for (const Val& v : *values) {
      const double n = to_num(v);
      if (std::isnan(best) || (largest ? n > best : n < best)) best = std::isnan(n) ? best : n;
    }
    return Val{best};
  }
  if (lower == "count") {
    // Unlike the functions above, this one passes true and looks at nodes itself, to leave out
    // those that are no longer live, empty ones of kinds 2 and 3, and empty lists.
    auto values = arg_values_keeping(args, true);
    if (!values) return fail(std::move(values.error()));
    double n = 0;
    for (const Val& v : *values) {
      if (const auto* node = std::get_if<Val::Node>(&v.v)) {
        if (!live(node->index)) continue;
        const xfa::HNode& h = host.nodes[node->index];
        if ((h.kind == 2 || h.kind == 3) && h.value.empty()) continue;
      } else if (const auto* list = std::get_if<Val::List>(&v.v)) {
        if (list->items.empty()) continue;
      }
      ++n;
    }
    return Val{n};
  }
  return std::nullopt;
}

Result Interp::builtin_date(std::string_view lower, std::span<const Expr> args) {
  if (lower == "date" || lower == "time") {
    const auto now = clock ? clock() : std::chrono::system_clock::now();
    const std::int64_t utc_ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    // Rounds toward negative infinity: -1 ms belongs to second -1, while plain division would give
    // 0.
    const std::int64_t utc_secs = utc_ms / 1000 - (utc_ms % 1000 < 0 ? 1 : 0);
    // Local time: a script asks for the user's day, not Greenwich's.
    const std::int64_t local_ms = utc_ms + platform::local_utc_offset(utc_secs) * 1000;
    // A local time before 1970 is held at the first day and at midnight, because the division and
    // remainder below would round the wrong way for negative values.
    if (local_ms < 0) return Val{lower == "date" ? 25'568.0 : 0.0};
    constexpr std::int64_t kDayMs = 86'400'000;
    // 1 January 1970 is day 25568, so day 1 is 1 January 1900.
    if (lower == "date") return Val{static_cast<double>(local_ms / kDayMs + 25'568)};
    return Val{static_cast<double>(local_ms % kDayMs)};
  }
  if (lower == "date2num" || lower == "isodate2num") {
    auto text = arg_str(args, 0);
    if (!text) return fail(std::move(text.error()));
    std::string picture = "YYYY-MM-DD";
    if (lower == "date2num" && args.size() > 1) {
      auto given = arg_str(args, 1);
      if (!given) return fail(std::move(given.error()));
      picture = std::move(*given);
    }
    // The first picture that fits wins: the given or default one, then the two fixed ones. If none
    // fits, the result is 0 and not an error. The second argument is read for "date2num" alone.
    for (std::string_view p : {std::string_view(picture), std::string_view("YYYYMMDD"), std::string_view("YYYY-MM-DD")})
      if (auto date = parse_date(*text, p)) return Val{static_cast<double>(days_from_civil(*date))};
    return Val{0.0};
  }
  if (lower == "num2date") {
    auto n = arg_num(args, 0);
    if (!n) return fail(std::move(n.error()));
    std::string picture = "MMM D, YYYY";
    if (args.size() > 1) {
      auto given = arg_str(args, 1);
      if (!given) return fail(std::move(given.error()));
      picture = std::move(*given);
    }
    // The range is tested before the cast to an integer, which would be undefined for NaN or a
    // huge number. A number outside it gives an empty value.
    if (!std::isfinite(*n) || std::fabs(*n) >= 100'000'000) return Val{};
    const CivilDate date = civil_from_days(static_cast<std::int64_t>(*n));
    return Val{format_date(date.year, date.month, date.day, picture)};
  }
  if (lower == "datefmt" || lower == "localdatefmt") {
    // Compared with exact numbers, so a missing style and any value other than 1, 3 and 4 end at
    // the medium picture.
    double style = 0;
    if (!args.empty()) {
      auto n = arg_num(args, 0);
      if (!n) return fail(std::move(n.error()));
      style = *n;
    }
    if (style == 1) return Val{"M/D/YY"};
    if (style == 3) return Val{"MMMM D, YYYY"};
    if (style == 4) return Val{"EEEE, MMMM D, YYYY"};
    return Val{"MMM D, YYYY"};
  }
  if (lower == "time2num" || lower == "isotime2num") {
    auto text = arg_str(args, 0);
    if (!text) return fail(std::move(text.error()));
    const auto parts = time_parts(*text);
    // Missing parts count as 0, so the parts 10 and 30 give (36000 + 1800) * 1000 = 37800000
    // milliseconds.
    const auto part = [&parts](std::size_t i) { return i < parts.size() ? static_cast<double>(parts[i]) : 0.0; };
    return Val{(3600 * part(0) + 60 * part(1) + part(2)) * 1000};
  }
  if (lower == "num2time" || lower == "num2gmtime") {
    auto n = arg_num(args, 0);
    if (!n) return fail(std::move(n.error()));
    if (!std::isfinite(*n) || *n < 0) return Val{};
    // Milliseconds are cut to whole seconds and split by remainders: 37800000 gives 37800 seconds
    // and "10:30:00". Hours wrap at 24, and the remainders keep each part small enough for the
    // int.
    const double s = std::floor(*n / 1000);
    const auto two = [](double x) { return fmt::format("{:02}", static_cast<int>(x)); };
    return Val{two(std::fmod(std::floor(s / 3600), 24)) + ":" + two(std::fmod(std::floor(s / 60), 60)) + ":" +
               two(std::fmod(s, 60))};
  }
  if (lower == "timefmt" || lower == "localtimefmt") return Val{"HH:MM:SS"};
  return std::nullopt;
}

Result Interp::builtin_finance(std::string_view lower, std::span<const Expr> args) {
  static constexpr std::string_view kThree[] = {"apr", "cterm", "fv", "pmt", "pv", "rate", "term"};
  // These functions all take three numbers, so the arguments are evaluated here once, in order,
  // before any check on their range.
  if (std::find(std::begin(kThree), std::end(kThree), lower) != std::end(kThree)) {
    double a[3];
    for (std::size_t i = 0; i < 3; ++i) {
      auto n = arg_num(args, i);
      if (!n) return fail(std::move(n.error()));
      a[i] = *n;
    }
    // NaN passes: only numbers at or below zero are refused.
    const bool positive = !(a[0] <= 0 || a[1] <= 0 || a[2] <= 0);
    if (lower == "apr") {
      if (!positive) return fail("Apr needs positive arguments");
      // Looks for the monthly rate by halving the range from 0 to 1. The payment grows with the
      // rate, so too high a payment pulls down the upper end. After 200 halvings the ends agree as
      // far as a double can tell. A payment that no rate in the range explains ends at one of its
      // limits.
      double low = 0;
      double high = 1;
      for (int i = 0; i < 200; ++i) {
        const double mid = (low + high) * 0.5;
        // At a rate of 0 the general formula would be 0 / 0, so the principal is simply divided by
        // the number of payments.
        const double payment = mid == 0 ? a[0] / a[2] : a[0] * mid / (1 - power(1 + mid, -a[2]));
        (payment > a[1] ? high : low) = mid;
      }
      return Val{(low + high) * 0.5 * 12};
    }
    if (lower == "cterm") {
      if (!positive) return fail("CTerm needs positive arguments");
      // The number of periods in which a[2] grows to a[1] at the rate a[0]: from 100 to 200 at 0.1
      // takes about 7.27.
      return Val{std::log(a[1] / a[2]) / std::log(1 + a[0])};
    }
    // A zero rate is split off here and in the two formulas like it, since they divide by the rate
    // or by a term that becomes 0. Payments of 100 at 0.1 over 2 periods give 210.
    if (lower == "fv") return Val{a[1] == 0 ? a[0] * a[2] : a[0] * (power(1 + a[1], a[2]) - 1) / a[1]};
    if (lower == "pmt") {
      if (a[2] <= 0) return fail("Pmt needs a positive number of periods");
      // The level payment that pays off a[0] at the rate a[1]: 210 at 0.1 over 2 periods needs
      // 121.
      return Val{a[1] == 0 ? a[0] / a[2] : a[0] * a[1] / (1 - power(1 + a[1], -a[2]))};
    }
    if (lower == "pv") return Val{a[1] == 0 ? a[0] * a[2] : a[0] * (1 - power(1 + a[1], -a[2])) / a[1]};
    if (lower == "rate") {
      if (!positive) return fail("Rate needs positive arguments");
      // The growth per period that leads from a[1] to a[0]: from 100 to 121 in 2 periods is 0.1.
      return Val{power(a[0] / a[1], 1 / a[2]) - 1};
    }
    if (!positive) return fail("Term needs positive arguments");
    // The number of payments of a[0] that reach a[2] at the rate a[1]: for 100, 0.1 and 210 this
    // is log 1.21 / log 1.1 = 2.
    return Val{std::log(a[2] * a[1] / a[0] + 1) / std::log(1 + a[1])};
  }
  if (lower == "ipmt" || lower == "ppmt") {
    double a[5];
    for (std::size_t i = 0; i < 5; ++i) {
      auto n = arg_num(args, i);
      if (!n) return fail(std::move(n.error()));
      a[i] = *n;
    }
    constexpr std::uint64_t kMaxPeriods = 10'000;
    // Limited to one more than the last period allowed, so that a start beyond it leaves nothing
    // to add up and both totals stay 0.
    const std::uint64_t first = clamped(a[3], 1, kMaxPeriods + 1);
    const std::uint64_t last = std::min(first + clamped(a[4], 1, kMaxPeriods + 1) - 1, kMaxPeriods);
    double balance = a[0];
    double interest_total = 0;
    double principal_total = 0;
    // Runs from the first period even if a later one is asked for, as each balance depends on the
    // one before. With 1000 at 0.01 and payments of 100, period 1 has 10 interest and 90
    // principal, and period 2 has 9.1 and 90.9.
    for (std::uint64_t period = 1; period <= last; ++period) {
      // Each period is charged, so a long schedule counts against the script's budget.
      if (auto charged = charge(1); !charged) return fail(std::move(charged.error()));
      const double interest = a[1] * balance;
      // The last payment repays no more than what is left. If the payment does not cover the
      // interest, this is negative and the balance grows.
      const double part = std::min(a[2] - interest, balance);
      if (period >= first) {
        interest_total += interest;
        principal_total += part;
      }
      balance -= part;
      if (balance <= 0) break;
    }
    return Val{lower == "ipmt" ? interest_total : principal_total};
  }
  if (lower == "npv") {
    auto rate = arg_num(args, 0);
    if (!rate) return fail(std::move(rate.error()));
    // The test for no arguments is needed because subspan(1) of an empty span is undefined.
    auto values = arg_values_keeping(args.empty() ? args : args.subspan(1), false);
    if (!values) return fail(std::move(values.error()));
    double sum = 0;
    double factor = 1;
    for (const Val& v : *values) {
      // The factor is raised before use, so the first value is already discounted by one period:
      // 110 and 121 at 0.1 give 100 + 100 = 200.
      factor *= 1 + *rate;
      sum += to_num(v) / factor;
    }
    return Val{sum};
  }
  return std::nullopt;
}

Result Interp::builtin_logic(std::string_view lower, std::span<const Expr> args) {
  if (lower == "choose") {
    auto index = arg_num(args, 0);
    if (!index) return fail(std::move(index.error()));
    // Counts from 1, since argument 0 is the index itself; an index outside the choices gives an
    // empty value. The range is tested before the cast, and a fraction is cut, so 2.9 picks the
    // second choice.
    if (!std::isfinite(*index) || *index < 1 || *index >= static_cast<double>(args.size())) return Val{};
    // Only the chosen argument is evaluated, so the others have no effects.
    return arg(args, static_cast<std::size_t>(*index));
  }
  if (lower == "exists") {
    if (args.empty()) return Val{0.0};
    auto found = all_of(args[0]);
    if (!found) {
      // A reference that cannot be resolved just does not exist, but an exceeded limit must go on
      // up, or the script would carry on past it.
      if (is_limit(found.error())) return fail(std::move(found.error()));
      return Val{0.0};
    }
    return Val{found->empty() ? 0.0 : 1.0};
  }
  if (lower == "hasvalue") {
    auto v = arg(args, 0);
    if (!v) return v;
    if (std::holds_alternative<Val::Null>(v->v)) return Val{0.0};
    // A text of white space alone counts as no value. A number reaches the last line and counts as
    // one, even 0.
    if (const auto* s = std::get_if<std::string>(&v->v)) return Val{platform::trim_white_space(*s).empty() ? 0.0 : 1.0};
    if (const auto* list = std::get_if<Val::List>(&v->v)) return Val{list->items.empty() ? 0.0 : 1.0};
    return Val{1.0};
  }
  if (lower == "oneof") {
    auto value = arg(args, 0);
    if (!value) return value;
    auto candidates = arg_values_keeping(args.empty() ? args : args.subspan(1), false);
    if (!candidates) return fail(std::move(candidates.error()));
    for (Val& candidate : *candidates) {
      // Charged by the size of both sides before they are compared, so long texts against many
      // candidates use up the budget accordingly.
      if (auto charged = charge(cost(*value) + cost(candidate) + 1); !charged) return fail(std::move(charged.error()));
      auto equal = binary("==", *value, std::move(candidate));
      // A comparison that fails counts as no match, and the search goes on with the next
      // candidate.
      if (equal && truthy(*equal)) return Val{1.0};
    }
    return Val{0.0};
  }
  if (lower == "within") {
    Val v[3];
    // The three arguments are evaluated before the first comparison, so an error in the upper
    // bound shows even when the value is below the lower one.
    for (std::size_t i = 0; i < 3; ++i) {
      auto got = arg(args, i);
      if (!got) return got;
      v[i] = std::move(*got);
    }
    // Both bounds belong to the range. A comparison that fails gives 0 instead of an error.
    auto above = binary(">=", v[0], v[1]);
    if (!above || !truthy(*above)) return Val{0.0};
    auto below = binary("<=", v[0], v[2]);
    return Val{below && truthy(*below) ? 1.0 : 0.0};
  }
  return std::nullopt;
}

Result Interp::builtin_text(std::string_view lower, std::span<const Expr> args) {
  // The first `count` texts, in order; none when one fails.
  const auto texts = [&](std::size_t count) -> Fallible<std::vector<std::string>> {
    // The error of the first text that fails is passed on, and the arguments after it are not
    // evaluated.
    std::vector<std::string> out;
    for (std::size_t i = 0; i < count; ++i) {
      auto t = arg_str(args, i);
      if (!t) return std::unexpected(std::move(t.error()));
      out.push_back(std::move(*t));
    }
    return out;
  };
  // A text and a count, for Left, Right and Space.
  const auto text_and_count = [&](std::size_t& count) -> Fallible<std::u32string> {
    auto t = arg_str(args, 0);
    if (!t) return std::unexpected(std::move(t.error()));
    auto n = arg_num(args, 1);
    if (!n) return std::unexpected(std::move(n.error()));
    count = clamped(*n, 0, std::numeric_limits<std::uint32_t>::max());
    return chars_of(*t);
  };
  if (lower == "at") {
    auto t = texts(2);
    if (!t) return fail(std::move(t.error()));
    const std::string& text = (*t)[0];
    const std::string& search = (*t)[1];
    // An empty search text is treated as not found, though find would report it at position 0.
    const std::size_t at = search.empty() ? std::string::npos : text.find(search);
    if (at == std::string::npos) return Val{0.0};
    // The match is found in bytes, so the text before it is decoded to get a character position,
    // counted from 1. In "éte" the "e" is at byte 3 but gives 3, as two characters precede it.
    return Val{static_cast<double>(chars_of(std::string_view(text).substr(0, at)).size() + 1)};
  }
  if (lower == "concat") {
    std::string out;
    for (std::size_t i = 0; i < args.size(); ++i) {
      auto t = arg_str(args, i);
      if (!t) return fail(std::move(t.error()));
      // Tested before appending and for each argument, so an oversized result stops the evaluation
      // of those that follow.
      if (out.size() + t->size() > kMaxResultBytes) return fail(too_long());
      out += *t;
    }
    return Val{std::move(out)};
  }
  if (lower == "encode" || lower == "decode") {
    auto text = arg_str(args, 0);
    if (!text) return fail(std::move(text.error()));
    std::string kind = "url";
    if (args.size() > 1) {
      auto given = arg_str(args, 1);
      if (!given) return fail(std::move(given.error()));
      kind = platform::ascii_lowercase(*given);
    }
    // A kind other than "xml" and "html" is handled as "url".
    const bool entities = kind == "xml" || kind == "html";
    if (lower == "encode") return Val{entities ? entity_encode(*text) : percent_encode(*text)};
    return Val{entities ? entity_decode(*text) : percent_decode(*text)};
  }
  if (lower == "format") {
    auto picture = arg_str(args, 0);
    if (!picture) return fail(std::move(picture.error()));
    auto value = arg(args, 1);
    if (!value) return value;
    std::string upper = *picture;
    for (char& c : upper)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    // Two letters "Y" or "D" in a row, in either case, make it a date picture; any other is a
    // number picture. The upper-case copy serves this test only.
    if (upper.find("YY") == std::string::npos && upper.find("DD") == std::string::npos)
      return Val{number_picture(*picture, to_num(*value))};
    const std::string text = to_str(*value);
    // A numeric text is taken as a day number, with the same limit as in "num2date" to keep the
    // cast in range. Otherwise it is tried as an ISO date, and a text that is neither comes back
    // unchanged.
    if (const auto n = parse_num(text); n && is_numeric_text(text) && std::fabs(*n) < 100'000'000) {
      const CivilDate date = civil_from_days(static_cast<std::int64_t>(*n));
      return Val{format_date(date.year, date.month, date.day, *picture)};
    }
    if (const auto date = parse_date(text, "YYYY-MM-DD"))
      return Val{format_date(date->year, date->month, date->day, *picture)};
    return Val{text};
  }
  if (lower == "left" || lower == "right") {
    std::size_t count = 0;
    auto chars = text_and_count(count);
    if (!chars) return fail(std::move(chars.error()));
    // Needed for "right", where the size minus a larger count would wrap round.
    count = std::min(count, chars->size());
    return Val{chars_range(*chars, lower == "left" ? 0 : chars->size() - count, count)};
  }
  if (lower == "len") {
    auto t = arg_str(args, 0);
    if (!t) return fail(std::move(t.error()));
    return Val{static_cast<double>(chars_of(*t).size())};
  }
  if (lower == "lower" || lower == "upper") {
    auto t = arg_str(args, 0);
    if (!t) return fail(std::move(t.error()));
    std::string out;
    out.reserve(t->size());
    // The case function is chosen by name and applied to each code point; it appends for itself,
    // so the result may differ in length from the source.
    for (const char32_t c : chars_of(*t)) (lower == "lower" ? platform::append_lower : platform::append_upper)(out, c);
    return Val{std::move(out)};
  }
  if (lower == "ltrim" || lower == "rtrim") {
    auto t = arg_str(args, 0);
    if (!t) return fail(std::move(t.error()));
    const std::u32string chars = chars_of(*t);
    std::size_t from = 0;
    std::size_t to = chars.size();
    if (lower == "ltrim")
      while (from < to && platform::is_white_space(chars[from])) ++from;
    else
      while (to > from && platform::is_white_space(chars[to - 1])) --to;
    return Val{chars_range(chars, from, to - from)};
  }
  if (lower == "parse") {
    auto t = texts(2);
    if (!t) return fail(std::move(t.error()));
    // Despite its name, this holds a lower-case copy of the picture, which is why the search is
    // for "yy". The original picture goes to parse_date.
    const std::string upper = platform::ascii_lowercase((*t)[0]);
    if (upper.find("yy") != std::string::npos) {
      const auto date = parse_date((*t)[1], (*t)[0]);
      if (!date) return Val{};
      return Val{format_date(date->year, date->month, date->day, "YYYY-MM-DD")};
    }
    std::string kept;
    // Drops everything but digits, minus signs and points, so "$1,234.50" is read as 1234.50. If
    // what is left is not a number, the result is an empty value.
    for (const char c : (*t)[1])
      if ((c >= '0' && c <= '9') || c == '-' || c == '.') kept += c;
    if (const auto n = parse_num(kept)) return Val{*n};
    return Val{};
  }
  if (lower == "replace") {
    auto text = arg_str(args, 0);
    if (!text) return fail(std::move(text.error()));
    auto find = arg_str(args, 1);
    if (!find) return fail(std::move(find.error()));
    std::string with;
    if (args.size() > 2) {
      auto given = arg_str(args, 2);
      if (!given) return fail(std::move(given.error()));
      with = std::move(*given);
    }
    // Returns the text unchanged, and keeps an empty search text away from the loops below, which
    // would not end on it.
    if (find->empty()) return Val{std::move(*text)};
    // Counted first, so that an oversized result is refused unbuilt.
    std::size_t matches = 0;
    for (std::size_t at = 0; (at = text->find(*find, at)) != std::string::npos; at += find->size()) ++matches;
    // Asks by division how many replacements fit in the room left, since multiplying could
    // overflow. The minimum stops the subtraction from wrapping when the text alone is over the
    // limit. The bytes freed by the matches are not counted, so the estimate errs on the high
    // side.
    if (with.size() > 0 && matches > (kMaxResultBytes - std::min(text->size(), kMaxResultBytes)) / with.size())
      return fail(too_long());
    if (text->size() > kMaxResultBytes) return fail(too_long());
    return Val{replace_all(*text, *find, with)};
  }
  if (lower == "space") {
    auto n = arg_num(args, 0);
    if (!n) return fail(std::move(n.error()));
    // A count above the limit is cut to it rather than refused.
    return Val{std::string(clamped(*n, 0, kMaxResultBytes), ' ')};
  }
  if (lower == "str") {
    auto n = arg_num(args, 0);
    if (!n) return fail(std::move(n.error()));
    std::uint64_t width = 10;
    std::uint64_t precision = 0;
    if (args.size() > 1) {
      auto w = arg_num(args, 1);
      if (!w) return fail(std::move(w.error()));
      width = clamped(*w, 0, 1'000);
    }
    if (args.size() > 2) {
      auto p = arg_num(args, 2);
      if (!p) return fail(std::move(p.error()));
      precision = clamped(*p, 0, 20);
    }
    const std::string text = fixed(*n, static_cast<int>(precision));
    // A number that does not fit is shown as asterisks instead of being cut, which would change
    // its value: 12345 at width 3 gives "***". One that fits is set to the right.
    if (text.size() > width) return Val{std::string(width, '*')};
    return Val{std::string(width - text.size(), ' ') + text};
  }
  if (lower == "stuff") {
    auto text = arg_str(args, 0);
    if (!text) return fail(std::move(text.error()));
    auto start = arg_num(args, 1);
    if (!start) return fail(std::move(start.error()));
    auto remove = arg_num(args, 2);
    if (!remove) return fail(std::move(remove.error()));
    auto insert = arg_str(args, 3);
    if (!insert) return fail(std::move(insert.error()));
    const std::u32string chars = chars_of(*text);
    const std::uint64_t first = clamped(*start, 1, std::numeric_limits<std::uint32_t>::max());
    const std::uint64_t gone = clamped(*remove, 0, std::numeric_limits<std::uint32_t>::max());
    // The start counts from 1. For "ABCDE", start 2, count 2 and "x", one character is kept and
    // the text resumes at index 3, giving "AxDE". A start past the end appends the insertion.
    const std::size_t keep = std::min<std::uint64_t>(first - 1, chars.size());
    const std::size_t resume = std::min<std::uint64_t>(keep + gone, chars.size());
    std::string out = chars_range(chars, 0, keep) + *insert + chars_range(chars, resume, chars.size());
    if (out.size() > kMaxResultBytes) return fail(too_long());
    return Val{std::move(out)};
  }
  if (lower == "substr") {
    auto text = arg_str(args, 0);
    if (!text) return fail(std::move(text.error()));
    auto start = arg_num(args, 1);
    if (!start) return fail(std::move(start.error()));
    auto count = arg_num(args, 2);
    if (!count) return fail(std::move(count.error()));
    const std::uint64_t first = clamped(*start, 1, std::numeric_limits<std::uint32_t>::max());
    // "ABCDE" from 2 with count 3 gives "BCD". A start below 1 is raised to 1, and one past the
    // end gives an empty text.
    return Val{chars_range(chars_of(*text), first - 1, clamped(*count, 0, std::numeric_limits<std::uint32_t>::max()))};
  }
  return std::nullopt;
}

Result Interp::builtin_other(std::string_view name, std::string_view lower, std::span<const Expr> args) {
  if (lower == "uuid") {
    // A random version-4 UUID without its hyphens.
    const std::uint64_t high = (platform::random_u64() & ~std::uint64_t{0xF000}) | 0x4000;
    // Sets the two top bits to 10, the variant that standard UUIDs carry; the version digit is in
    // the other half. Both halves are padded with zeros, so the text is always 32 digits long.
    const std::uint64_t low = (platform::random_u64() & 0x3FFF'FFFF'FFFF'FFFF) | 0x8000'0000'0000'0000;
    return Val{fmt::format("{:016x}{:016x}", high, low)};
  }
  if (lower == "wordnum") {
    auto n = arg_num(args, 0);
    if (!n) return fail(std::move(n.error()));
    double format = 0;
    if (args.size() > 1) {
      auto f = arg_num(args, 1);
      if (!f) return fail(std::move(f.error()));
      format = *f;
    }
    return Val{word_num(*n, format == 2)};
  }
  if (lower == "eval") {
    auto text = arg_str(args, 0);
    if (!text) return fail(std::move(text.error()));
    // Charged by length before parsing, so the cost of the parser itself counts against the
    // budget.
    if (auto charged = charge(text->size() / 16); !charged) return fail(std::move(charged.error()));
    auto stmts = parse(*text);
    if (!stmts) return fail(std::move(stmts.error()));
    auto done = block(*stmts);
    if (!done) return fail(std::move(done.error()));
    // Only the last value is returned from here, so an exit inside the evaluated text is recorded
    // in `exiting`, or it would be lost.
    if (done->flow.kind == Flow::Kind::Exit) exiting = true;
    return std::move(done->last);
  }
  if (lower == "ref") {
    if (args.empty()) return Val{};
    return eval(args[0]);
  }
  if (lower == "unittype") {
    auto text = arg_str(args, 0);
    if (!text) return fail(std::move(text.error()));
    return Val{std::string(unit_name(unit_text(*text)))};
  }
  if (lower == "unitvalue") {
    auto text = arg_str(args, 0);
    if (!text) return fail(std::move(text.error()));
    std::string target;
    if (args.size() > 1) {
      auto given = arg_str(args, 1);
      if (!given) return fail(std::move(given.error()));
      target = std::move(*given);
    }
    const std::string_view source = unit_text(*text);
    // Without a target unit the amount keeps its own, and the two factors below cancel out.
    const std::string_view to = platform::trim_white_space(target).empty() ? source : std::string_view(target);
    const double amount = parse_num(*text).value_or(0);
    // Converts by way of inches: an amount of 2 in inches with the target "cm" is 2 / 1 * 2.54 =
    // 5.08. A text without a readable number counts as 0.
    return Val{amount / units_per_inch(unit_name(source)) * units_per_inch(unit_name(to))};
  }
  // Known names that are refused without evaluating their arguments. The message has the name as
  // the script wrote it.
  if (lower == "get" || lower == "post" || lower == "put")
    return fail(std::string(name) + ": network access is not available to form scripts");
  return std::nullopt;
}

}  // namespace tavrel::js::formcalc
