// Numbers as people type and read them, character masks, the display text of
// a value under its format and the entry check before a value is stored.
#include <fmt/format.h>

#include <array>
#include <cmath>

#include "forms/af_format.h"
#include "platform/number_text.h"
#include "platform/text.h"

namespace tavrel::forms::af {
namespace {

// Turns typed text into the value to store, and a stored value into the text to show. Before
// storing, keystroke checks an entry with the same readers that format_value later uses for
// display: make_number for numbers and percentages, apply_mask for masks and parse_date for dates.
// Display never fails, since a value that doesn't fit its format is shown unchanged, while
// keystroke refuses it with a message. Numbers are stored in plain form, so separators and
// currency signs exist only in the shown text.
constexpr std::array<std::string_view, 4> kSpecialMasks = {"99999", "99999-9999", "(999) 999-9999", "999-99-9999"};

bool is_ascii_digit(char32_t c) { return c >= '0' && c <= '9'; }

// Currency signs and the percent sign and apostrophe, which a typed number
// may carry anywhere.
bool is_number_decoration(char32_t c) {
  return c == '$' || c == '%' || c == '\'' || c == 0x00A3 || c == 0x00A5 || c == 0x20AC;
}

void replace_all(std::string& s, char from, char to) {
  for (char& c : s) {
    if (c == from) c = to;
  }
}

std::string mismatch_message(std::string_view field_name) {
  return fmt::format("The value entered does not match the format of the field [ {} ]", field_name);
}

}  // namespace

// Nothing comes back for text that holds no number, which lets a caller tell it apart from a typed
// 0.
std::optional<double> make_number(std::string_view text) {
  const std::string_view trimmed = platform::trim_white_space(text);
  if (trimmed.empty()) return std::nullopt;
  std::string s;
  for (const char32_t c : platform::decode_utf8_lossy(trimmed)) {
    // White space inside the number goes as well, so "1 234" reads as 1234.
    if (!platform::is_white_space(c) && !is_number_decoration(c)) platform::append_utf8(s, c);
  }
  if (s.empty()) return std::nullopt;
  // Only a full pair of brackets makes the number negative: "(50)" is -50. A single bracket is
  // removed below without changing the sign.
  const bool accounting_negative = s.front() == '(' && s.back() == ')';
  const std::size_t first = s.find_first_not_of('(');
  if (first == std::string::npos) return std::nullopt;
  const std::size_t last = s.find_last_not_of(')');
  // For "()" first is 1 and last is 0, so the length is 0 and the text becomes empty; the
  // subtraction doesn't go below zero.
  s = s.substr(first, last + 1 - first);

  // The mark that comes last is the decimal one when both occur. A comma alone depends on the
  // digits after it: "1,234" is 1234 but "1,23" is 1.23. A point alone is left in place as the
  // decimal mark.
  const std::size_t comma = s.rfind(',');
  const std::size_t point = s.rfind('.');
  if (comma != std::string::npos && point != std::string::npos) {
    if (comma > point) {
      // 1.234,56
      std::erase(s, '.');
      replace_all(s, ',', '.');
    } else {
      std::erase(s, ',');
    }
  } else if (comma != std::string::npos) {
    // Three digits after the last comma are a group of thousands; anything
    // else makes the comma the decimal mark.
    if (s.size() - comma - 1 == 3)
      std::erase(s, ',');
    else
      replace_all(s, ',', '.');
  }
  const auto value = platform::parse_decimal(s);
  if (!value) return std::nullopt;
  // The sign goes on after reading, because the brackets that showed it are already cut away.
  return accounting_negative ? -*value : *value;
}

// The text has no sign: the caller adds a minus or brackets, which have to go outside a currency
// sign. Separator styles without a case of their own, 0 among them, group with commas and use a
// decimal point.
std::string number_text(double x, std::uint8_t decimals, std::uint8_t separator) {
  const std::string fixed = platform::fixed_decimals(std::fabs(x), decimals);
  const std::size_t point = fixed.find('.');
  // With no decimals there may be no point, and the whole text is then the integer part.
  const std::string_view integer = std::string_view(fixed).substr(0, point);
  char group = 0;
  char mark = '.';
  switch (separator) {
    case 1: break;
    case 2:
      group = '.';
      mark = ',';
      break;
    case 3: mark = ','; break;
    case 4: group = '\''; break;
    default: group = ','; break;
  }
  std::string out;
  out.reserve(fixed.size() + fixed.size() / 3);
  for (std::size_t i = 0; i < integer.size(); ++i) {
    // A group mark goes before a digit when a multiple of three digits is left, but not before the
    // first: "1234567" gets marks at 1 and 4, giving 1,234,567.
    if (group != 0 && i > 0 && (integer.size() - i) % 3 == 0) out.push_back(group);
    out.push_back(integer[i]);
  }
  if (point != std::string::npos) {
    out.push_back(mark);
    out.append(fixed, point + 1);
  }
  return out;
}

// A kind above 3 takes the last mask instead of reading past the table.
std::string_view special_mask(std::uint8_t kind) { return kSpecialMasks[std::min<std::size_t>(kind, 3)]; }

// The mask brings its own punctuation and the value's is skipped, so "555.123.4567" under "(999)
// 999-9999" becomes "(555) 123-4567". Nothing comes back if the value has too few or too many
// characters, or one of the wrong sort.
std::optional<std::string> apply_mask(std::string_view mask, std::string_view value) {
  const std::u32string v = platform::decode_utf8_lossy(value);
  std::u32string out;
  std::size_t i = 0;
  for (const char32_t m : platform::decode_utf8_lossy(mask)) {
    // 9 takes a digit, A a letter, and O and X either; each other mask character is copied to the
    // result and uses up nothing of the value.
    if (m != '9' && m != 'A' && m != 'O' && m != 'X') {
      out.push_back(m);
      continue;
    }
    while (i < v.size() && !platform::is_alphanumeric(v[i])) ++i;
    if (i == v.size()) return std::nullopt;
    const char32_t c = v[i++];
    const bool fits = m == '9' ? is_ascii_digit(c) : m == 'A' ? platform::is_alphabetic(c) : true;
    if (!fits) return std::nullopt;
    out.push_back(c);
  }
  // More letters or digits than the mask takes.
  for (; i < v.size(); ++i) {
    if (platform::is_alphanumeric(v[i])) return std::nullopt;
  }
  return platform::to_utf8(out);
}

std::string format_value(const Format& format, std::string_view value) {
  if (value.empty()) return {};
  return std::visit(
      [&](const auto& f) -> std::string {
        using F = std::decay_t<decltype(f)>;
        if constexpr (std::is_same_v<F, Format::None>) {
          return std::string(value);
        } else if constexpr (std::is_same_v<F, Format::Number>) {
          const auto n = make_number(value);
          if (!n) return std::string(value);
          std::string s = number_text(*n, f.decimals, f.separator);
          // The currency sign is put on before the sign of the number, so that the minus or the
          // brackets enclose it: "-$5.00" or "($5.00)".
          if (!f.currency.empty()) s = f.currency_before ? f.currency + s : s + f.currency;
          if (*n < 0) s = f.negative == 2 || f.negative == 3 ? "(" + s + ")" : "-" + s;
          return s;
        } else if constexpr (std::is_same_v<F, Format::Percent>) {
          const auto n = make_number(value);
          // A number too large to show as a percentage is shown as typed.
          if (!n || !std::isfinite(*n * 100)) return std::string(value);
          std::string s = number_text(*n * 100, f.decimals, f.separator);
          // number_text drops the sign, so it is put back here; a percentage has no style with
          // brackets.
          if (*n < 0) s.insert(0, 1, '-');
          return s + "%";
        } else if constexpr (std::is_same_v<F, Format::Date> || std::is_same_v<F, Format::Time>) {
          const auto moment = parse_date(value, f.format);
          // A date is read and written with the same format text, so a value typed loosely is
          // shown in the exact form.
          return moment ? format_date(*moment, f.format) : std::string(value);
        } else if constexpr (std::is_same_v<F, Format::Special>) {
          return apply_mask(special_mask(f.kind), value).value_or(std::string(value));
        } else {
          return apply_mask(f.mask, value).value_or(std::string(value));
        }
      },
      format.value);
}

std::expected<std::string, std::string> keystroke(const Format& format, std::string_view field_name,
                                                  std::string_view value) {
  const std::string_view trimmed = platform::trim_white_space(value);
  // An entry of only white space is accepted and stored as empty text, which clears the field
  // under every format.
  if (trimmed.empty()) return std::string();
  return std::visit(
      [&](const auto& f) -> std::expected<std::string, std::string> {
        using F = std::decay_t<decltype(f)>;
        if constexpr (std::is_same_v<F, Format::None>) {
          return std::string(value);
        } else if constexpr (std::is_same_v<F, Format::Number> || std::is_same_v<F, Format::Percent>) {
          auto n = make_number(value);
          if (!n) return std::unexpected(mismatch_message(field_name));
          // A percentage typed with its sign is a fraction of 100: "50%"
          // stores 0.5, which shows as 50%.
          if constexpr (std::is_same_v<F, Format::Percent>) {
            // Without the sign the number is taken as the fraction itself, so a typed 0.5 also
            // shows as 50%.
            if (value.find('%') != std::string_view::npos) *n /= 100;
          }
          return platform::plain_number(*n);
        } else if constexpr (std::is_same_v<F, Format::Special> || std::is_same_v<F, Format::Mask>) {
          std::string_view mask;
          if constexpr (std::is_same_v<F, Format::Special>)
            mask = special_mask(f.kind);
          else
            mask = f.mask;
          // The masked text is used only as a test. What is stored is the typed text without outer
          // white space, and format_value applies the mask again for display.
          if (!apply_mask(mask, value)) return std::unexpected(mismatch_message(field_name));
          return std::string(trimmed);
        } else {
          // As with masks, the reading only decides whether the entry is accepted; the date is
          // stored as typed and not as rewritten.
          if (!parse_date(value, f.format)) {
            return std::unexpected(fmt::format(
                "Invalid date/time: please ensure that the date/time exists. Field [ {} ] should match format {}",
                field_name, f.format));
          }
          return std::string(trimmed);
        }
      },
      format.value);
}

}  // namespace tavrel::forms::af
