/*
 * Keeps settings as key and value strings in memory and, for FileStorage, in a text file with a
 * header line and one line per entry. open() reads the whole file at once, set_string() changes
 * memory and marks it dirty, and flush() rewrites the whole file. Changes that are never flushed
 * are therefore lost. A file with bad lines still opens with the entries that could be read, after
 * an attempt to copy the original aside.
 */
#include "ui/storage.h"

#include <fmt/format.h>

#include "platform/files.h"
#include "platform/log.h"

namespace tavrel::ui {
namespace {

constexpr std::string_view kHeader = "tavrel-settings 2";
// The first format escaped every value, so that a JSON value's own escapes
// were doubled; its files still read.
constexpr std::string_view kFirstHeader = "tavrel-settings 1";
// A value on one line is written as it is after this mark; a value with a
// line break is escaped after the other.
constexpr char kRawMark = '=';
constexpr char kEscapedMark = '~';
// Settings files are small; a larger one is not ours.
constexpr std::size_t kMaxSettingsBytes = 64u << 20;

// A line break would split an entry and a tab would end its key early, so both are spelled out;
// the backslash is doubled so that unescape() can tell them from plain text.
std::string escape(std::string_view s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default: out += c;
    }
  }
  return out;
}

// The strict inverse of escape(): a lone backslash at the end or an unknown pair such as \x gives
// nullopt, which open() counts as damage.
std::optional<std::string> unescape(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '\\') {
      out += s[i];
      continue;
    }
    if (++i == s.size()) return std::nullopt;
    switch (s[i]) {
      case '\\': out += '\\'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      default: return std::nullopt;
    }
  }
  return out;
}

}  // namespace

std::optional<std::string> MemoryStorage::get_string(std::string_view key) const {
  auto it = values_.find(key);
  if (it == values_.end()) return std::nullopt;
  return it->second;
}

void MemoryStorage::set_string(std::string key, std::string value) {
  values_.insert_or_assign(std::move(key), std::move(value));
}

std::expected<FileStorage, Error> FileStorage::open(std::filesystem::path path) {
  FileStorage store(std::move(path));
  std::error_code ec;
  // No file yet, as on a first start, is an empty store and not an error.
  if (!std::filesystem::exists(store.path_, ec)) return store;
  auto text = platform::read_file(store.path_, kMaxSettingsBytes);
  // Failing here, rather than returning an empty store, means no later flush can replace a file
  // that was not read.
  if (!text) return std::unexpected(Error(Error::Kind::Settings, text.error().display()));
  std::string_view rest = *text;
  bool first = true;
  bool marked = true;
  bool damaged = false;
  while (!rest.empty()) {
    const auto nl = rest.find('\n');
    const std::string_view line = rest.substr(0, nl);
    // A last line without a line break is still read. An empty file skips the loop and does not
    // count as damaged.
    rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
    if (first) {
      first = false;
      if (line != kHeader && line != kFirstHeader) {  // not our format: start empty
        damaged = true;
        break;
      }
      // The header decides how values are read: the first format unescapes each one, the second
      // looks at the mark.
      marked = line == kHeader;
      continue;
    }
    const auto tab = line.find('\t');
    // The first tab ends the key. Tabs inside keys are escaped, so further tabs belong to the
    // value.
    auto key = tab != std::string_view::npos ? unescape(line.substr(0, tab)) : std::nullopt;
    std::optional<std::string> value;
    if (tab != std::string_view::npos) {
      const std::string_view stored = line.substr(tab + 1);
      if (!marked) {
        value = unescape(stored);
      } else if (stored.starts_with(kRawMark)) {
        value = std::string(stored.substr(1));
      } else if (stored.starts_with(kEscapedMark)) {
        value = unescape(stored.substr(1));
      }
    }
    if (key && value) {
      // When a key is repeated, the later line wins.
      store.values_.insert_or_assign(std::move(*key), std::move(*value));
    } else {
      // Only the bad line is skipped; reading goes on with the next.
      damaged = true;
    }
  }
  if (damaged) {
    // The next save replaces the file: what could not be read stays beside it.
    std::filesystem::path copy = store.path_;
    copy += ".damaged";
    // Copies the complete original text, not just the bad lines. If that fails, the store still
    // opens and the log says so.
    const auto kept = platform::write_file_atomically(copy, *text);
    platform::log(
        platform::LogLevel::Warn, "tavrel::ui::storage",
        kept ? fmt::format("{} is damaged; what could not be read is kept in {}", store.path_.string(), copy.string())
             : fmt::format("{} is damaged, and no copy could be kept ({})", store.path_.string(),
                           kept.error().display()));
  }
  return store;
}

void FileStorage::set_string(std::string key, std::string value) {
  auto it = values_.find(key);
  // Setting an equal value leaves the store as it was, so flush() has no needless write to do.
  if (it != values_.end() && it->second == value) return;
  MemoryStorage::set_string(std::move(key), std::move(value));
  dirty_ = true;
}

std::expected<void, Error> FileStorage::flush() {
  // Loading does not set dirty_, so a file in the first format is rewritten in the second only
  // after a value changes.
  if (!dirty_) return {};
  std::string text(kHeader);
  text += '\n';
  for (const auto& [k, v] : values_) {
    text += escape(k);
    text += '\t';
    // Tabs and backslashes can stay raw here, since only a line break ends an entry and the key's
    // tab comes first. A value of C:\new is stored as =C:\new.
    if (v.find_first_of("\n\r") == std::string::npos) {
      text += kRawMark;
      text += v;
    } else {
      text += kEscapedMark;
      text += escape(v);
    }
    text += '\n';
  }
  std::error_code made;
  // The error is not looked at: if the folder is missing, the write below fails and reports it.
  if (path_.has_parent_path()) std::filesystem::create_directories(path_.parent_path(), made);
  auto written = platform::write_file_atomically(path_, text);
  if (!written)
    return std::unexpected(
        Error(Error::Kind::Settings, fmt::format("cannot write {}: {}", path_.string(), written.error().display())));
  // Cleared only after a successful write, so a failed save is tried again by the next flush().
  dirty_ = false;
  return {};
}

std::filesystem::path settings_dir(std::string_view app_name) {
  const auto home = platform::data_home();
  // An empty path is passed on as "no place for settings"; joining the name to it would give a
  // path relative to the working directory.
  if (home.empty()) return {};
  return home / std::string(app_name);
}

std::filesystem::path settings_file(std::string_view app_name) {
  const auto dir = settings_dir(app_name);
  if (dir.empty()) return {};
  return dir / kSettingsFileName;
}

}  // namespace tavrel::ui
