// Reading translation catalogues: lines, escapes, the checks of each entry,
// the tables, and the visual order of right-to-left translations.
#include "ui/catalog.h"

#include <fmt/format.h>

#include <algorithm>
#include <unordered_set>

#include "platform/text.h"
#include "ui/bidi.h"
#include "ui/text.h"

namespace tavrel::ui {

namespace {

// Gives a pointer into the table, or null where the key is missing. It holds only while the table
// keeps that entry.
template <typename V>
const V* find_in(const TextTable<V>& table, std::string_view key) {
  // An empty table (every language without a catalogue) costs no hashing.
  if (table.empty()) return nullptr;
  const auto it = table.find(key);
  return it == table.end() ? nullptr : &it->second;
}

}  // namespace

// The view refers to text the catalogue owns, so it must not outlive the catalogue. An empty
// optional means there is no translation, and the caller chooses what to show instead.
std::optional<std::string_view> Catalog::plain(std::string_view english) const {
  if (const std::string* hit = find_in(plain_texts, english)) return *hit;
  return std::nullopt;
}

// A miss in the named context does not fall back to the plain texts.
std::optional<std::string_view> Catalog::contextual(std::string_view context, std::string_view english) const {
  if (const TextTable<std::string>* table = find_in(contexts, context)) {
    if (const std::string* hit = find_in(*table, english)) return *hit;
  }
  return std::nullopt;
}

const std::vector<std::string>* Catalog::plural(std::string_view key) const { return find_in(plurals, key); }

std::optional<std::string_view> Catalog::id(std::string_view command_id) const {
  if (const std::string* hit = find_in(ids, command_id)) return *hit;
  return std::nullopt;
}

namespace catalog {

namespace {

constexpr std::string_view kEllipsis = "…";

// The Control, Shift, Command and Option signs of macOS shortcuts.
bool is_shortcut_symbol(char32_t c) { return c == 0x2303 || c == 0x21E7 || c == 0x2318 || c == 0x2325; }

// Where a shortcut run stops.
bool ends_shortcut_run(char32_t c) {
  return platform::is_white_space(c) || is_right_to_left_script(c) || c == '(' || c == ')' || c == '[' || c == ']' ||
         c == '{' || c == '}';
}

// Gives one part more than there are separators and keeps the empty ones: "a|" becomes "a" and "",
// and an empty text becomes one empty part. The checks of plural forms count on this to notice a
// missing form.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t at = text.find(separator, start);
    parts.push_back(text.substr(start, at == std::string_view::npos ? at : at - start));
    if (at == std::string_view::npos) return parts;
    start = at + 1;
  }
}

// Counts the places where a word begins, so runs of spaces and spaces at the ends add nothing.
std::size_t word_count(std::string_view text) {
  std::size_t words = 0;
  bool in_word = false;
  for (std::size_t i = 0; i < text.size();) {
    bool ok = true;
    const bool space = platform::is_white_space(platform::next_code_point(text, i, ok));
    if (!space && !in_word) ++words;
    in_word = !space;
  }
  return words;
}

// The 64 private-use characters that push_visual_line may put in place of runs; the range must
// cover its kMaxRuns.
bool is_private_marker(char32_t c) { return c >= 0xE000 && c <= 0xE03F; }

enum class Kind { Plain, Id, Plural, Named };

// The checks of one entry; the message that rejects it, if any.
std::optional<std::string> check(const Entry& e, Kind& kind, std::size_t forms) {
  if (e.source.empty() || e.translation.empty()) return "source and translation must be nonempty";
  if (e.context.empty()) {
    kind = Kind::Plain;
  } else if (e.context == "@id") {
    // The source of such an entry is a command id, not English text, so there are no placeholders
    // or ellipsis to compare.
    kind = Kind::Id;
    return std::nullopt;
  } else if (e.context == "@plural") {
    kind = Kind::Plural;
  } else if (e.context.starts_with('@')) {
    return "unknown reserved context " + platform::quoted(e.context);
  } else {
    kind = Kind::Named;
  }
  if (kind != Kind::Plural) {
    // Both lists are sorted, so a translation may move its placeholders about but may not drop,
    // add, rename or repeat one.
    if (placeholders(e.source) != placeholders(e.translation)) {
      return "placeholders differ from the English source";
    }
    if (e.source.ends_with(kEllipsis) != e.translation.ends_with(kEllipsis)) {
      return "trailing ellipsis differs from the English source";
    }
    return std::nullopt;
  }
  // The source holds exactly two English forms, as in "{n} page|{n} pages". Both must name the
  // same placeholders, because that one list is what the translated forms are compared with.
  const std::vector<std::string_view> english = split(e.source, '|');
  if (english.size() != 2) return "plural source must be one|other";
  const std::vector<std::string_view> wanted = placeholders(english[1]);
  if (english[0].empty() || english[1].empty() || placeholders(english[0]) != wanted) {
    return "English plural forms must be nonempty and have matching placeholders";
  }
  // The number of translated forms is the language's own, not English's two: with `forms` at 3,
  // "a|b|c" passes and "a|b" is rejected.
  const std::vector<std::string_view> given = split(e.translation, '|');
  if (given.size() != forms || std::any_of(given.begin(), given.end(), [](std::string_view f) { return f.empty(); })) {
    return fmt::format("expected {} nonempty plural forms", forms);
  }
  for (std::string_view form : given) {
    if (placeholders(form) != wanted) return "plural placeholders differ from the English source";
  }
  return std::nullopt;
}

// One entry line: its three columns unescaped, or the message rejecting it.
std::expected<Entry, std::string> read_entry(std::string_view line) {
  // Exactly two tabs are allowed. They are looked for before the escapes are resolved, so a tab
  // inside a text has to be written as \t.
  const std::size_t tab1 = line.find('\t');
  const std::size_t tab2 = tab1 == std::string_view::npos ? tab1 : line.find('\t', tab1 + 1);
  if (tab2 == std::string_view::npos || line.find('\t', tab2 + 1) != std::string_view::npos) {
    return std::unexpected("expected `context<TAB>source<TAB>translation`");
  }
  Entry e;
  std::string* columns[] = {&e.context, &e.source, &e.translation};
  const std::string_view raw[] = {line.substr(0, tab1), line.substr(tab1 + 1, tab2 - tab1 - 1), line.substr(tab2 + 1)};
  for (int i = 0; i < 3; ++i) {
    auto text = unescape(raw[i]);
    if (!text) return std::unexpected(std::move(text.error()));
    *columns[i] = std::move(*text);
  }
  return e;
}

// A comment has its # in the very first column; after a space the line is read as an entry.
bool ignored(std::string_view line) { return line.starts_with('#') || platform::trim_white_space(line).empty(); }

}  // namespace

// Collects the names between braces, sorted and with repeats kept: "{b} of {a}" gives a, b. An
// opening brace without a closing one ends the search. The names are views into `text`.
std::vector<std::string_view> placeholders(std::string_view text) {
  std::vector<std::string_view> names;
  std::size_t pos = 0;
  while (true) {
    const std::size_t open = text.find('{', pos);
    if (open == std::string_view::npos) break;
    const std::size_t close = text.find('}', open + 1);
    if (close == std::string_view::npos) break;
    names.push_back(text.substr(open + 1, close - open - 1));
    pos = close + 1;
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Knows only the escapes for newline, tab and backslash; any other is an error rather than being
// copied through, so a typing slip in a catalogue is reported.
std::expected<std::string, std::string> unescape(std::string_view raw) {
  std::string out;
  out.reserve(raw.size());
  for (std::size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] != '\\') {
      out += raw[i];
      continue;
    }
    if (i + 1 == raw.size()) {
      return std::unexpected("trailing backslash; use \\\\ for a literal backslash");
    }
    const char next = raw[i + 1];
    if (next == 'n') {
      out += '\n';
    } else if (next == 't') {
      out += '\t';
    } else if (next == '\\') {
      out += '\\';
    } else {
      // Decodes the whole character after the backslash, so that the message does not show half of
      // a multi-byte one.
      std::size_t end = i + 1;
      bool ok = true;
      platform::next_code_point(raw, end, ok);
      const std::string shown = ok ? std::string(raw.substr(i + 1, end - i - 1)) : "\uFFFD";
      return std::unexpected("unknown escape \\" + shown + "; use \\n, \\t or \\\\");
    }
    // Skips the character after the backslash; the loop's own step skips the backslash.
    ++i;
  }
  return out;
}

// The inverse of unescape: reading back what this writes gives the same text.
std::string escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\\') {
      out += "\\\\";
    } else {
      out += c;
    }
  }
  return out;
}

std::string rejection_text(std::string_view code, std::string_view rejection) {
  return fmt::format("{} interface catalog: {}; that entry shows in English", code, rejection);
}

// Finds the stretches that reordering must not break up, as byte offsets and lengths in ascending
// order without overlap, at most `limit` of them. In "Save {name} ⌘S" they are 6 bytes at 5 and 4
// bytes at 12, as the sign takes 3 bytes; "Save" holds no symbol and is left out.
std::vector<Run> kept_runs(std::string_view text, std::size_t limit) {
  std::vector<Run> runs;
  const std::size_t last_close = text.rfind('}');
  std::size_t i = 0;
  while (i < text.size() && runs.size() < limit) {
    // A closing brace known to lie further on makes the search on the next line certain to
    // succeed. A brace that is never closed is passed over below as a stop.
    if (text[i] == '{' && last_close != std::string_view::npos && last_close > i) {
      const std::size_t close = text.find('}', i + 1);
      runs.push_back({i, close - i + 1});
      i = close + 1;
      continue;
    }
    std::size_t next = i;
    bool ok = true;
    if (ends_shortcut_run(platform::next_code_point(text, next, ok))) {
      i = next;
      continue;
    }
    // A stretch between stops is one shortcut run when it holds a symbol.
    std::size_t end = i;
    bool symbol = false;
    while (end < text.size()) {
      std::size_t after = end;
      const char32_t c = platform::next_code_point(text, after, ok);
      if (ends_shortcut_run(c)) break;
      symbol = symbol || is_shortcut_symbol(c);
      end = after;
    }
    if (symbol) runs.push_back({i, end - i});
    // Always moves on, because the character at `i` was not a stop and so `end` lies past it.
    i = end;
  }
  return runs;
}

// Appends one line in visual order. White space at both ends is taken off first and put back on
// the same sides, since reordering would swap it over.
void push_visual_line(std::string& out, std::string_view line) {
  const std::string_view body = platform::trim_white_space(line);
  const std::size_t lead = static_cast<std::size_t>(body.data() - line.data());
  out.append(line.substr(0, lead));
  std::string_view rest = body;
  // A short label's colon stays at the right-hand end, next to what follows
  // the label in a left-to-right layout.
  bool colon = false;
  if (rest.ends_with(':') && word_count(rest.substr(0, rest.size() - 1)) <= 3) {
    colon = true;
    rest.remove_suffix(1);
  }
  bool has_markers = false;
  // Text that already contains characters from the marker range is reordered without markers;
  // otherwise its own characters would be mistaken for runs when they are put back.
  for (std::size_t i = 0; i < rest.size() && !has_markers;) {
    bool ok = true;
    has_markers = is_private_marker(platform::next_code_point(rest, i, ok)) && ok;
  }
  // Placeholders and shortcut runs stand in the reordering as one
  // private-use character each, so that they come out whole.
  std::vector<Run> runs;
  std::string marked;
  if (!has_markers) {
    constexpr std::size_t kMaxRuns = 64;
    runs = kept_runs(rest, kMaxRuns);
    std::size_t at = 0;
    for (std::size_t k = 0; k < runs.size(); ++k) {
      marked.append(rest.substr(at, runs[k].offset - at));
      // The number of the run is stored in the character itself: the third run becomes U+E002.
      platform::append_utf8(marked, static_cast<char32_t>(0xE000 + k));
      at = runs[k].offset + runs[k].length;
    }
    marked.append(rest.substr(at));
  } else {
    marked = rest;
  }
  std::string visual;
  visual.reserve(marked.size());
  bidi::push_visual(visual, marked, true);
  for (std::size_t i = 0; i < visual.size();) {
    const std::size_t start = i;
    bool ok = true;
    const char32_t c = platform::next_code_point(visual, i, ok);
    // The marker leads back to its run wherever reordering has moved it. With no runs the range is
    // empty and everything is copied as it stands.
    if (ok && c >= 0xE000 && c < 0xE000 + runs.size()) {
      const Run& r = runs[c - 0xE000];
      out.append(rest.substr(r.offset, r.length));
    } else {
      out.append(visual.substr(start, i - start));
    }
  }
  if (colon) out += ':';
  out.append(line.substr(lead + body.size()));
}

// Lines are reordered one by one, so their order from top to bottom stays. Text without
// right-to-left script comes back unchanged, even in a right-to-left catalogue.
std::string to_visual(std::string_view text) {
  if (!has_right_to_left_script(text)) return std::string(text);
  std::string out;
  out.reserve(text.size());
  bool first = true;
  for (std::string_view line : split(text, '\n')) {
    if (!first) out += '\n';
    first = false;
    push_visual_line(out, line);
  }
  return out;
}

// Reads the whole catalogue even when entries are bad: each bad one is reported with its line
// number and left out, and the others still load. `forms` is the number of plural forms the
// language needs.
Parsed parse(std::string_view text, std::size_t forms, bool rtl) {
  Parsed parsed;
  Catalog& c = parsed.catalog;
  // The (context, source) pairs accepted so far, each as the context's
  // length, ":", the context and the source, so that no two pairs meet.
  std::unordered_set<std::string> seen;
  const auto visual = [rtl](std::string s) { return rtl ? to_visual(s) : s; };
  std::size_t line_no = 0;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t end = text.find('\n', start);
    const bool last = end == std::string_view::npos;
    std::string_view line = text.substr(start, last ? std::string_view::npos : end - start);
    if (!last && line.ends_with('\r')) line.remove_suffix(1);
    ++line_no;
    // Stepping past the end finishes the loop after the last line, while a start equal to the size
    // still visits the empty line after a final newline.
    start = last ? text.size() + 1 : end + 1;
    if (ignored(line)) continue;

    auto entry = read_entry(line);
    Kind kind = Kind::Plain;
    std::optional<std::string> rejected;
    if (!entry) {
      rejected = std::move(entry.error());
    } else {
      rejected = check(*entry, kind, forms);
    }
    if (rejected) {
      parsed.rejections.push_back(fmt::format("line {}: {}", line_no, *rejected));
      continue;
    }
    Entry& e = *entry;
    // The length keeps pairs apart that would run together: context "ab" with source "c" gives
    // "2:abc", and "a" with "bc" gives "1:abc". The key is built before the source is moved away
    // below.
    std::string key = std::to_string(e.context.size()) + ':' + e.context + e.source;
    // The first entry for a key wins. Only entries that passed the checks are remembered, so a
    // rejected line does not block a correct one further down.
    if (!seen.insert(std::move(key)).second) {
      parsed.rejections.push_back(fmt::format("line {}: duplicate key {} / {}", line_no, platform::quoted(e.context),
                                              platform::quoted(e.source)));
      continue;
    }
    switch (kind) {
      case Kind::Plain: c.plain_texts.emplace(std::move(e.source), visual(std::move(e.translation))); break;
      case Kind::Id: c.ids.emplace(std::move(e.source), visual(std::move(e.translation))); break;
      case Kind::Named: c.contexts[e.context].emplace(std::move(e.source), visual(std::move(e.translation))); break;
      case Kind::Plural: {
        std::vector<std::string> list;
        // The forms are separated before they are reordered, so that each keeps its place in the
        // list and the bars take no part in the visual order.
        for (std::string_view form : split(e.translation, '|')) list.push_back(visual(std::string(form)));
        c.plurals.emplace(std::move(e.source), std::move(list));
        break;
      }
    }
  }
  return parsed;
}

}  // namespace catalog
}  // namespace tavrel::ui
