// Reading the literal arguments of AF calls, and the recognisers that turn a
// format, validate or calculate script into its typed value.
#include <algorithm>
#include <array>

#include "af_scan.h"
#include "forms/af.h"
#include "platform/number_text.h"
#include "platform/text.h"

namespace tavrel::forms::af {

using detail::sole_call;

namespace {

// Each nested list is one more recursive call of Parser::list, so this limit bounds the stack: 64
// lists inside one another can be read, and a 65th makes the whole parse fail.
constexpr std::uint32_t kMaxListDepth = 64;

// Used between arguments only. Unlike skip_filler it knows no comments, so a comment inside an
// argument list makes that list fail to read.
bool is_parser_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

// Only gathers a run of bytes; parse_decimal judges its shape. From "1e-5, 2" it gathers "1e-5"
// and stops at the comma.
bool is_number_byte(char c) {
  return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == 'e' || c == 'E';
}

bool is_high_surrogate(std::uint16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool is_low_surrogate(std::uint16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// The code point that ends just before byte `end` (U+FFFD when those bytes
// are not a whole UTF-8 sequence).
char32_t code_point_before(std::string_view text, std::size_t end) {
  // `end` must be at least 1, or the subtraction wraps. The loop then steps back over at most
  // three continuation bytes, because a UTF-8 sequence has at most four bytes.
  std::size_t start = end - 1;
  while (start > 0 && end - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
  std::size_t next = start;
  bool ok = true;
  const char32_t c = platform::next_code_point(text, next, ok);
  // The decoded sequence must stop exactly at `end`: a whole character followed by a stray
  // continuation byte decodes too early and counts as broken.
  return ok && next == end ? c : platform::kReplacement;
}

// Whether a character joins a name, so that a call name right after it is
// only the tail of a longer name.
bool continues_name(char32_t c) { return c == '_' || platform::is_alphanumeric(c); }

// A number as a whole number from 0 to 255: not-a-number and negative values
// give 0, larger values 255, fractions are cut toward zero.
std::uint8_t saturate_byte(double v) {
  // Written as a negation so that not-a-number, which fails every comparison, is caught here too.
  // The cast below then only sees values between 0 and 255, where it is well defined.
  if (!(v > 0)) return 0;
  if (v >= 255) return 255;
  return static_cast<std::uint8_t>(v);
}

// The argument at `i` as a small whole number (0 when missing or unreadable).
std::uint8_t byte_arg(const std::vector<Arg>& args, std::size_t i) {
  return i < args.size() ? saturate_byte(args[i].num().value_or(0)) : 0;
}

// Strings and lists count by emptiness alone, so the texts "0" and "false" are both true.
bool flag_arg(const Arg& arg) {
  return std::visit(
      [](const auto& v) -> bool {
        using V = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<V, Arg::Num>)
          return v.value != 0;
        else if constexpr (std::is_same_v<V, Arg::Bool>)
          return v.value;
        else if constexpr (std::is_same_v<V, Arg::Str>)
          return !v.text.empty();
        else
          return !v.items.empty();
      },
      arg.value);
}

// A number as first argument becomes its decimal text; a truth value or a list gives nothing,
// which makes the recogniser give up.
std::optional<std::string> first_text(const std::vector<Arg>& args) {
  if (args.empty()) return std::nullopt;
  return args.front().string();
}

// The position is the number that AFDate_Format takes, so AFDate_Format(2) means "mm/dd/yy".
// Reordering the table changes what existing scripts mean; the same holds for the time formats
// below.
constexpr std::array<std::string_view, 14> kDateFormats = {
    "m/d",      "m/d/yy", "mm/dd/yy", "mm/yy",       "d-mmm",        "d-mmm-yy",       "dd-mmm-yy",
    "yy-mm-dd", "mmm-yy", "mmmm-yy",  "mmm d, yyyy", "mmmm d, yyyy", "m/d/yy h:MM tt", "m/d/yy HH:MM"};
constexpr std::array<std::string_view, 4> kTimeFormats = {"HH:MM", "h:MM tt", "HH:MM:ss", "h:MM:ss tt"};
// Must stay in the order of the Operation enumerators: operation_word indexes it by enumerator and
// parse_calculate casts a position back into one.
constexpr std::array<std::string_view, 5> kOperationWords = {"SUM", "PRD", "AVG", "MIN", "MAX"};

}  // namespace

namespace {

bool is_line_end(char32_t c) { return c == '\n' || c == '\r' || c == 0x2028 || c == 0x2029; }

}  // namespace

// Each turn removes one comment, semicolon or white space character and starts again, so they may
// come in any mix. A result equal to s.size() tells the callers that nothing else is left.
std::size_t detail::skip_filler(std::string_view s, std::size_t pos, bool semicolons) {
  while (pos < s.size()) {
    if (s.substr(pos).starts_with("//")) {
      pos += 2;
      while (pos < s.size()) {
        std::size_t next = pos;
        bool ok = true;
        // The line end itself is left for the next turn of the outer loop, which takes it as white
        // space.
        if (is_line_end(platform::next_code_point(s, next, ok))) break;
        pos = next;
      }
      continue;
    }
    if (s.substr(pos).starts_with("/*")) {
      const std::size_t close = s.find("*/", pos + 2);
      if (close == std::string_view::npos) return pos;
      pos = close + 2;
      continue;
    }
    if (semicolons && s[pos] == ';') {
      ++pos;
      continue;
    }
    std::size_t next = pos;
    bool ok = true;
    const char32_t c = platform::next_code_point(s, next, ok);
    if (!ok || !platform::is_white_space(c)) return pos;
    pos = next;
  }
  return pos;
}

// The parenthesis must follow the name at once. That check also keeps "AFDate_Format" from
// matching "AFDate_FormatEx(", so the order in which callers try names does not matter.
std::size_t detail::call_start(std::string_view script, std::string_view name) {
  const std::size_t at = skip_filler(script, 0, false);
  const std::string_view rest = script.substr(at);
  if (!rest.starts_with(name) || rest.size() <= name.size() || rest[name.size()] != '(') return std::string_view::npos;
  return at + name.size() + 1;
}

std::optional<std::vector<Arg>> detail::sole_call(std::string_view script, std::string_view name) {
  const std::size_t start = call_start(script, name);
  if (start == std::string_view::npos) return std::nullopt;
  Parser parser{script, start, 0};
  auto args = parser.list(')');
  // The parser stops just past the closing parenthesis. Any code after that point, beyond filler
  // and semicolons, leaves skip_filler short of the end and the script is not recognised.
  if (!args || skip_filler(script, parser.pos, true) != script.size()) return std::nullopt;
  return args;
}

bool detail::sole_call_any(std::string_view script, std::string_view name) {
  std::size_t pos = call_start(script, name);
  if (pos == std::string_view::npos) return false;
  // Brackets are counted, string literals skipped, until the call's own
  // parenthesis closes.
  std::size_t depth = 1;
  while (depth > 0) {
    if (pos >= script.size()) return false;
    const char c = script[pos++];
    if (c == '"' || c == '\'' || c == '`') {
      while (pos < script.size() && script[pos] != c) pos += script[pos] == '\\' ? 2 : 1;
      // A backslash skips two bytes and can carry pos beyond the end, hence the comparison by size
      // before the closing quote is stepped over.
      if (pos >= script.size()) return false;
      ++pos;
    } else if (c == '(' || c == '[' || c == '{') {
      ++depth;
    } else if (c == ')' || c == ']' || c == '}') {
      --depth;
    }
  }
  return skip_filler(script, pos, true) == script.size();
}

// Text is trimmed and parsed, so "2" works wherever 2 does; true is 1 and false is 0. A list has
// no number.
std::optional<double> Arg::num() const {
  if (const auto* n = std::get_if<Num>(&value)) return n->value;
  if (const auto* s = std::get_if<Str>(&value)) return platform::parse_decimal(platform::trim_white_space(s->text));
  if (const auto* b = std::get_if<Bool>(&value)) return b->value ? 1.0 : 0.0;
  return std::nullopt;
}

std::optional<std::string> Arg::string() const {
  if (const auto* n = std::get_if<Num>(&value)) return platform::shortest_decimal(n->value);
  if (const auto* s = std::get_if<Str>(&value)) return s->text;
  return std::nullopt;
}

// Needs exactly four digits in either case, so the value cannot overflow 16 bits: "00E9" gives 14
// * 16 + 9 = 233.
std::optional<std::uint16_t> hex4(std::string_view four) {
  if (four.size() != 4) return std::nullopt;
  std::uint16_t v = 0;
  for (const char c : four) {
    int d = 0;
    if (c >= '0' && c <= '9')
      d = c - '0';
    else if (c >= 'a' && c <= 'f')
      d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
      d = c - 'A' + 10;
    else
      return std::nullopt;
    v = static_cast<std::uint16_t>(v * 16 + d);
  }
  return v;
}

// Expects pos just after the opening bracket and leaves it just after `close`. On failure nothing
// read so far is returned, and pos stays where reading stopped.
std::optional<std::vector<Arg>> Parser::list(char close) {
  std::vector<Arg> args;
  const auto skip_space = [&] {
    while (pos < text.size() && is_parser_space(text[pos])) ++pos;
  };
  // The depth goes down again after the inner list, so it measures nesting: lists that stand side
  // by side do not add up.
  const auto nested = [&](char inner_close) -> std::optional<std::vector<Arg>> {
    if (depth >= kMaxListDepth) return std::nullopt;
    ++depth;
    auto items = list(inner_close);
    --depth;
    return items;
  };
  for (;;) {
    skip_space();
    // Reached for an empty list and also after a comma, so "[1, ]" reads as one item.
    if (pos < text.size() && text[pos] == close) {
      ++pos;
      return args;
    }
    if (pos >= text.size()) return std::nullopt;
    const std::string_view rest = text.substr(pos);
    const char first = text[pos];
    if (first == '"' || first == '\'') {
      ++pos;
      std::string bytes;
      for (;;) {
        if (pos >= text.size()) return std::nullopt;
        const char c = text[pos];
        // Only the kind of quote that opened the string closes it, so an apostrophe may stand bare
        // inside double quotes.
        if (c == first) {
          ++pos;
          break;
        }
        if (c != '\\') {
          bytes.push_back(c);
          ++pos;
          continue;
        }
        if (pos + 1 >= text.size()) return std::nullopt;
        const char e = text[pos + 1];
        // Apart from n, r, t and u, an escaped character stands for itself, which covers \" and
        // \\.
        if (e != 'u') {
          bytes.push_back(e == 'n' ? '\n' : e == 'r' ? '\r' : e == 't' ? '\t' : e);
          pos += 2;
          continue;
        }
        if (text.size() - pos < 6) return std::nullopt;
        const auto unit = hex4(text.substr(pos + 2, 4));
        if (!unit) return std::nullopt;
        pos += 6;
        char32_t cp = *unit;
        // A high unit becomes the replacement character unless a low one follows directly. When
        // the next escape is no low unit, pos stays before it and the next turn reads it by
        // itself.
        if (is_high_surrogate(*unit)) {
          cp = platform::kReplacement;
          if (text.size() - pos >= 6 && text[pos] == '\\' && text[pos + 1] == 'u') {
            const auto low = hex4(text.substr(pos + 2, 4));
            if (low && is_low_surrogate(*low)) {
              cp = 0x10000 + ((static_cast<char32_t>(*unit) - 0xD800) << 10) + (*low - 0xDC00);
              pos += 6;
            }
          }
        } else if (is_low_surrogate(*unit)) {
          cp = platform::kReplacement;
        }
        platform::append_utf8(bytes, cp);
      }
      // The bytes were copied one at a time, so UTF-8 can only be checked once the whole string is
      // gathered.
      args.push_back(Arg{Arg::Str{platform::utf8_lossy(bytes)}});
    } else if (first == '[') {
      ++pos;
      auto items = nested(']');
      if (!items) return std::nullopt;
      args.push_back(Arg{Arg::List{std::move(*items)}});
    } else if (rest.starts_with("new Array")) {
      pos += 9;
      skip_space();
      if (pos >= text.size() || text[pos] != '(') return std::nullopt;
      ++pos;
      auto items = nested(')');
      if (!items) return std::nullopt;
      args.push_back(Arg{Arg::List{std::move(*items)}});
    } else if (rest.starts_with("true")) {
      pos += 4;
      args.push_back(Arg{Arg::Bool{true}});
    } else if (rest.starts_with("false")) {
      pos += 5;
      args.push_back(Arg{Arg::Bool{false}});
    } else {
      const std::size_t begin = pos;
      while (pos < text.size() && is_number_byte(text[pos])) ++pos;
      const auto number = platform::parse_decimal(text.substr(begin, pos - begin));
      if (!number) return std::nullopt;
      args.push_back(Arg{Arg::Num{*number}});
    }
    skip_space();
    if (pos < text.size() && text[pos] == ',') {
      ++pos;
      continue;
    }
    if (pos < text.size() && text[pos] == close) {
      ++pos;
      return args;
    }
    // Anything else after an argument fails the whole list: "2*3" stops at the asterisk, so a
    // computed argument never passes as its first operand.
    return std::nullopt;
  }
}

std::optional<std::vector<Arg>> call(std::string_view script, std::string_view name) {
  std::string pattern(name);
  pattern.push_back('(');
  const std::size_t at = script.find(pattern);
  if (at == std::string_view::npos) return std::nullopt;
  // In "MyAFDate_Format(" the text found is only the tail of another name. Unlike sole_call, this
  // function accepts other code before and after the call.
  if (at > 0 && continues_name(code_point_before(script, at))) return std::nullopt;
  Parser parser{script, at + pattern.size(), 0};
  return parser.list(')');
}

std::string_view operation_word(Operation operation) { return kOperationWords[static_cast<std::size_t>(operation)]; }

std::optional<Format> parse_format(std::string_view script) {
  if (const auto args = sole_call(script, "AFNumber_Format")) {
    Format::Number number;
    number.decimals = byte_arg(*args, 0);
    number.separator = byte_arg(*args, 1);
    number.negative = byte_arg(*args, 2);
    // The argument at index 3, the currency style, is not kept. With four arguments or fewer the
    // currency keeps its initial value.
    if (args->size() > 4) number.currency = (*args)[4].string().value_or("");
    // A missing sixth argument puts the currency before the number.
    number.currency_before = args->size() <= 5 || flag_arg((*args)[5]);
    return Format{std::move(number)};
  }
  if (const auto args = sole_call(script, "AFPercent_Format")) {
    return Format{Format::Percent{byte_arg(*args, 0), byte_arg(*args, 1)}};
  }
  if (const auto args = sole_call(script, "AFDate_FormatEx")) {
    auto text = first_text(*args);
    if (!text) return std::nullopt;
    return Format{Format::Date{std::move(*text)}};
  }
  if (const auto args = sole_call(script, "AFDate_Format")) {
    const std::uint8_t index = byte_arg(*args, 0);
    // The table has 14 entries, so 14 and above are not recognised, while a missing argument reads
    // as 0 and gives "m/d".
    if (index >= kDateFormats.size()) return std::nullopt;
    return Format{Format::Date{std::string(kDateFormats[index])}};
  }
  if (const auto args = sole_call(script, "AFTime_FormatEx")) {
    auto text = first_text(*args);
    if (!text) return std::nullopt;
    return Format{Format::Time{std::move(*text)}};
  }
  if (const auto args = sole_call(script, "AFTime_Format")) {
    const std::uint8_t index = byte_arg(*args, 0);
    if (index >= kTimeFormats.size()) return std::nullopt;
    return Format{Format::Time{std::string(kTimeFormats[index])}};
  }
  if (const auto args = sole_call(script, "AFSpecial_Format")) {
    // A kind above 3 is lowered to 3, not rejected as the date and time indexes are.
    return Format{Format::Special{std::min<std::uint8_t>(byte_arg(*args, 0), 3)}};
  }
  if (const auto args = sole_call(script, "AFSpecial_KeystrokeEx")) {
    auto text = first_text(*args);
    if (!text) return std::nullopt;
    return Format{Format::Mask{std::move(*text)}};
  }
  return std::nullopt;
}

std::optional<Validate> parse_validate(std::string_view script) {
  const auto args = sole_call(script, "AFRange_Validate");
  if (!args) return std::nullopt;
  Validate validate;
  // A bound counts only when the flag before it is true: (true, 0, false, 100) gives a lower bound
  // of 0 and no upper one. A bound that is no number stays unset.
  if (args->size() >= 2 && flag_arg((*args)[0])) validate.lower = (*args)[1].num();
  if (args->size() >= 4 && flag_arg((*args)[2])) validate.upper = (*args)[3].num();
  return validate;
}

std::optional<Calculate> parse_calculate(std::string_view script) {
  constexpr std::string_view kBegin = "BVCALC", kEnd = "EVCALC";
  const std::size_t begin = script.find(kBegin);
  const std::size_t end = script.find(kEnd);
  // The markers are looked for first and anywhere, because calculate_js puts them in a comment,
  // which sole_call would skip as filler.
  if (begin != std::string_view::npos && end != std::string_view::npos) {
    const std::size_t from = begin + kBegin.size();
    // Without this check an end marker ahead of the expression would make the unsigned length
    // wrap. In "BVCALC a+b EVCALC", from is 6 and end is 11, and trimming leaves "a+b".
    if (end < from) return std::nullopt;
    return Calculate{Calculate::Notation{std::string(platform::trim_white_space(script.substr(from, end - from)))}};
  }
  const auto args = sole_call(script, "AFSimple_Calculate");
  if (!args || args->size() < 2) return std::nullopt;
  const auto word = (*args)[0].string();
  if (!word) return std::nullopt;
  const auto found = std::find(kOperationWords.begin(), kOperationWords.end(), *word);
  if (found == kOperationWords.end()) return std::nullopt;
  Calculate::Simple simple;
  simple.operation = static_cast<Operation>(found - kOperationWords.begin());
  const Arg& names = (*args)[1];
  if (const auto* text = std::get_if<Arg::Str>(&names.value)) {
    std::string_view rest = text->text;
    for (;;) {
      const std::size_t comma = rest.find(',');
      const std::string_view piece = platform::trim_white_space(rest.substr(0, comma));
      if (!piece.empty()) simple.fields.emplace_back(piece);
      // Must come before remove_prefix: the last piece has no comma, and npos + 1 wraps to 0,
      // which would repeat that piece forever. Empty pieces are dropped, so "a, b,,c" names three
      // fields.
      if (comma == std::string_view::npos) break;
      rest.remove_prefix(comma + 1);
    }
  } else if (const auto* list = std::get_if<Arg::List>(&names.value)) {
    for (const Arg& item : list->items) {
      // Items without a text form, truth values and nested lists, are passed over; the other names
      // still count.
      if (auto name = item.string()) simple.fields.push_back(std::move(*name));
    }
  } else {
    return std::nullopt;
  }
  return Calculate{std::move(simple)};
}

}  // namespace tavrel::forms::af
