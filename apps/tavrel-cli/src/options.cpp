/*
 * Reads command-line words into options, positionals, key=value pairs, page lists and numbers, and
 * formats floats and short keys. validate_options checks the tokens against a command's table and
 * should run before flag and positional, which know no table and report no errors. The number
 * parsers accept a text only when all of it is used, and signal refusal with an empty optional.
 */
#include <fmt/format.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <charconv>
#include <limits>

#include "cli.h"
#include "json/read.h"
#include "platform/text.h"

namespace tavrel::cli {
namespace {

// A bare "--" counts as an option too, while "-x" or "-" counts as a plain word.
bool is_option(std::string_view token) { return token.size() >= 2 && token.starts_with("--"); }

// The result points into the table, so it is valid only as long as the table is.
const OptionSpec* find_option(OptionTable table, std::string_view name) {
  auto it = std::find_if(table.begin(), table.end(), [&](const OptionSpec& o) { return o.name == name; });
  return it == table.end() ? nullptr : &*it;
}

}  // namespace

CliResult<> validate_options(std::string_view command, Tokens tokens, OptionTable table) {
  // These checks apply only to commands whose table has --root. They come first, so a bad --root
  // is reported ahead of an unknown option.
  if (find_option(table, "--root")) {
    auto first = std::find(tokens.begin(), tokens.end(), "--root");
    if (first != tokens.end()) {
      auto value = first + 1;
      if (value == tokens.end() || value->empty() || (value->size() > 1 && value->starts_with("--")))
        return std::unexpected(CliError(fmt::format("{}: --root needs a directory value", command)));
      // The search starts at the value, just past the first --root, so a match is a second use.
      if (std::find(value, tokens.end(), "--root") != tokens.end())
        return std::unexpected(CliError(fmt::format("{}: --root may only be supplied once", command)));
    }
  }
  for (std::size_t i = 0; i < tokens.size();) {
    const std::string& token = tokens[i];
    if (!is_option(token)) {
      ++i;
      continue;
    }
    const OptionSpec* option = find_option(table, token);
    if (!option) return std::unexpected(CliError(fmt::format("{}: unknown option --{}", command, token.substr(2))));
    // A value is stepped over unchecked, so it may itself begin with "--". When the value is
    // absent the index passes the end, which the loop condition allows.
    i += option->takes_value ? 2 : 1;
  }
  return {};
}

// Takes the first occurrence. An option standing last has no value and gives the same empty result
// as an absent one.
std::optional<std::string> flag(Tokens tokens, std::string_view name) {
  auto it = std::find(tokens.begin(), tokens.end(), name);
  if (it == tokens.end() || it + 1 == tokens.end()) return std::nullopt;
  return *(it + 1);
}

// Works without a table: the token after a "--" token is taken as its value and left out. In
// "a.pdf --page 3 b.pdf" the result is a.pdf and b.pdf.
std::vector<std::string> positional(Tokens tokens) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    if (is_option(tokens[i]))
      ++i;
    else
      out.push_back(tokens[i]);
  }
  return out;
}

CliResult<json::Object> key_values(std::string_view command, std::span<const std::string> words) {
  json::Object pairs;
  for (const std::string& word : words) {
    // Splits at the first '=', so "a=b=c" has key "a" and value "b=c".
    const std::size_t eq = word.find('=');
    if (eq == std::string::npos) {
      std::string shown;
      for (char c : word) {
        if (c == '"' || c == '\\') shown += '\\';
        shown += c;
      }
      return std::unexpected(CliError(fmt::format("{}: expected key=value, got \"{}\"", command, shown)));
    }
    const std::string value = word.substr(eq + 1);
    auto parsed = json::parse(value);
    // A value that parses as JSON keeps its type, and other text becomes a string: n=3 gives a
    // number, title=Report a string.
    pairs.insert(word.substr(0, eq), parsed ? std::move(*parsed) : json::Value(value));
  }
  return pairs;
}

// Accepts digits with one optional leading '+'. Empty text, a lone "+" and values beyond 64 bits
// are refused. Zero passes, so callers that count from one must reject it themselves, as page_list
// does.
std::optional<std::uint64_t> parse_page_number(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  std::uint64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<float> parse_float(std::string_view text) {
  std::string_view body = text;
  if (body.starts_with('+')) {
    body.remove_prefix(1);
    // from_chars takes a '-' but no '+', so the plus is removed by hand; without this test "+-1"
    // would be read as -1.
    if (body.starts_with('-') || body.starts_with('+')) return std::nullopt;
  }
  if (body.empty()) return std::nullopt;
  float value = 0;
  auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), value);
  // Out of range reads as infinity or zero rather than failing.
  if (ec == std::errc::result_out_of_range && end == body.data() + body.size()) {
    const bool negative = body.starts_with('-');
    const std::size_t e = body.find_first_of("eE");
    // The sign of the exponent tells the two cases apart: "1e-99" gives 0 and "-1e99" gives
    // negative infinity.
    const bool tiny = e != std::string_view::npos && e + 1 < body.size() && body[e + 1] == '-';
    const float magnitude = tiny ? 0.0f : std::numeric_limits<float>::infinity();
    return negative ? -magnitude : magnitude;
  }
  if (ec != std::errc() || end != body.data() + body.size()) return std::nullopt;
  return value;
}

std::string plain_float(float value) {
  char buf[128];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
  if (ec != std::errc()) return fmt::format("{}", value);
  std::string text(buf, end);
  if (text == "inf" || text == "-inf" || text == "nan" || text == "-nan") {
    if (text.ends_with("nan")) return "NaN";
    return text == "inf" ? "inf" : "-inf";
  }
  return text;
}

// Turns one-based page numbers into zero-based indexes, keeping order and duplicates: "3, 1,3"
// gives 2, 0, 2. One bad piece fails the whole list, including the empty piece left by empty text
// or a trailing comma.
CliResult<std::vector<std::uint64_t>> page_list(std::string_view text) {
  std::vector<std::uint64_t> pages;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = text.find(',', start);
    const std::string_view piece =
        text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
    const auto number = parse_page_number(platform::trim_white_space(piece));
    if (!number || *number == 0)
      return std::unexpected(CliError(fmt::format("bad page number {}", platform::quoted(piece))));
    pages.push_back(*number - 1);
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return pages;
}

// Joins the first four alphanumeric runs in lower case: "Bad xref table at 12" gives
// "bad-xref-table-at".
std::string short_key(std::string_view message) {
  const std::u32string text = platform::decode_utf8_lossy(message);
  std::vector<std::u32string> words;
  std::u32string word;
  for (char32_t c : text) {
    if (platform::is_alphanumeric(c)) {
      word.push_back(c);
      continue;
    }
    if (!word.empty()) words.push_back(std::move(word));
    // A moved-from string has no promised content, so it is cleared before it collects the next
    // word.
    word.clear();
    if (words.size() == 4) break;
  }
  // Picks up a word that runs to the end of the message, where no separator follows to store it.
  if (!word.empty() && words.size() < 4) words.push_back(std::move(word));
  std::u32string joined;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (i > 0) joined.push_back(U'-');
    for (char32_t c : words[i]) joined.push_back(static_cast<char32_t>(u_tolower(static_cast<UChar32>(c))));
  }
  return platform::to_utf8(joined);
}

}  // namespace tavrel::cli
