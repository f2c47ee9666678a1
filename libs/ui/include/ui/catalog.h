// Translation catalogues: the text format the program reads, the checks every
// entry passes, and the tables an accepted catalogue becomes.
//
// A catalogue is UTF-8 text in lines. Blank lines and lines whose first
// character is "#" are ignored; every other line is an entry of three columns
// separated by single TABs: context, English source, translation, each with
// the escapes \n, \t and \\. An empty context makes a plain entry; "@plural"
// entries give the language's plural forms separated by "|" for the source
// "singular|plural"; "@id" entries give a command id's menu label; any other
// context names a table of its own ("key" for key names). An entry that breaks
// a rule is rejected with a message and the English text shows instead.
#pragma once

#include <cstddef>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tavrel::ui {

struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};
// Owned keys, looked up by any text without allocating.
template <typename V>
using TextTable = std::unordered_map<std::string, V, TextHash, std::equal_to<>>;

// The parsed catalogue of one language. Built once, then only read.
class Catalog {
 public:
  // English text to translation (entries without context).
  TextTable<std::string> plain_texts;
  // Context name to (English text to translation).
  TextTable<TextTable<std::string>> contexts;
  // Command id to menu label.
  TextTable<std::string> ids;
  // "singular|plural" to the language's forms.
  TextTable<std::vector<std::string>> plurals;

  std::optional<std::string_view> plain(std::string_view english) const;
  std::optional<std::string_view> contextual(std::string_view context, std::string_view english) const;
  const std::vector<std::string>* plural(std::string_view key) const;
  std::optional<std::string_view> id(std::string_view command_id) const;
};

namespace catalog {

// One accepted line before the tables are built, unescaped.
struct Entry {
  std::string context;
  std::string source;
  std::string translation;
};

// The placeholder names of a text (each run from "{" to the next "}"), sorted
// by bytes, duplicates kept.
std::vector<std::string_view> placeholders(std::string_view text);

// One column's raw text unescaped, or the message that rejects it.
std::expected<std::string, std::string> unescape(std::string_view raw);
// The column form of a text: line feed, TAB and backslash escaped.
std::string escape(std::string_view text);

// A catalogue text read for a language with `forms` plural forms: its tables
// and, in the order found, each rejection as "line {n}: {message}". With
// `rtl`, translations holding right-to-left script are put into visual
// order line by line.
struct Parsed {
  Catalog catalog;
  std::vector<std::string> rejections;
};
Parsed parse(std::string_view text, std::size_t forms, bool rtl);

// The log text of one rejection: "{code} interface catalog: {rejection};
// that entry shows in English".
std::string rejection_text(std::string_view code, std::string_view rejection);

// The runs of a text that translation keeps intact, in order from the left,
// as byte offset and length: placeholders ("{" to the next "}") and keyboard
// shortcut runs (around ⌃, ⇧, ⌘ or ⌥, up to the nearest white space,
// right-to-left script character, parenthesis, square bracket or brace on
// either side). At most `limit` runs.
struct Run {
  std::size_t offset = 0;
  std::size_t length = 0;
};
std::vector<Run> kept_runs(std::string_view text, std::size_t limit);

// One line of a right-to-left translation in visual order, placeholders and
// shortcut runs kept whole and a short label's final colon kept at the right.
void push_visual_line(std::string& out, std::string_view line);
// A right-to-left translation in visual order, line by line; unchanged when
// it holds no right-to-left script.
std::string to_visual(std::string_view text);

}  // namespace catalog
}  // namespace tavrel::ui
