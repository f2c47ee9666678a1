/*
 * Turns the remembered tabs into JSON and back and brings paths into one textual form. Both
 * directions use the same keys, so what to_json writes from_json can read. Reading drops bad
 * entries one by one instead of rejecting the whole value. The path helpers work on the text alone
 * and never look at whether the file or folder exists.
 */
#include "files/remembered_files.h"

#include "platform/text.h"

namespace tavrel::desktop {
namespace {

bool is_separator(char c) { return c == '/' || c == '\\'; }

bool is_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Absolute on either kind of system: "/…", "\\server\…", or "C:\…" / "C:/…".
bool is_absolute(std::string_view p) {
  if (p.starts_with('/') || p.starts_with("\\\\")) return true;
  // "C:" and "C:docs" fail here: without a separator after the colon they depend on the drive's
  // current folder.
  return p.size() >= 3 && is_ascii_letter(p[0]) && p[1] == ':' && is_separator(p[2]);
}

// Counts code points, not bytes: continuation bytes have the form 10xxxxxx and add nothing, so the
// two bytes C3 A9 count as 1.
std::size_t characters(std::string_view utf8) {
  std::size_t n = 0;
  for (const char c : utf8) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

}  // namespace

LastSession LastSession::from_json(const json::Value* value) {
  LastSession out;
  if (value == nullptr || !value->is_object()) return out;
  if (const auto* files = (*value)["files"].as_array()) {
    for (const json::Value& file : *files) {
      // The limit counts kept entries, so skipped ones take no place.
      if (out.files.size() == kMaxSessionFiles) break;
      const std::string* path = file["path"].as_string();
      if (!file.is_object() || path == nullptr || path->empty()) continue;
      const json::Value& page = file["page"];
      out.files.push_back({*path, page.is_integer() ? page.as_u64().value_or(0) : 0});
    }
  }
  if (const auto* active = (*value)["active"].as_string()) out.active = *active;
  return out;
}

json::Value LastSession::to_json() const {
  json::Array list;
  list.reserve(files.size());
  for (const File& f : files) list.push_back(json::Object{{"page", f.page}, {"path", f.path}});
  return json::Object{{"active", active ? json::Value(*active) : json::Value()}, {"files", std::move(list)}};
}

namespace last_session {

std::string absolute(const std::filesystem::path& path) {
  if (path.empty()) return {};
  std::error_code error;
  const std::filesystem::path full = std::filesystem::absolute(path, error);
  if (error) return platform::utf8_lossy(path.native());
  std::string text = platform::utf8_lossy(full.lexically_normal().native());
  // "/a/b/.." names the folder "/a", not "/a/".
  if (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

}  // namespace last_session

namespace folders_ui {

std::optional<std::string> clean(std::string_view path) {
  std::string_view p = platform::trim_white_space(path);
  if (p.empty() || characters(p) > 4096 || p.find('\0') != std::string_view::npos || !is_absolute(p)) {
    return std::nullopt;
  }
  while (p.size() > 1 && is_separator(p.back()) && p[p.size() - 2] != ':') p.remove_suffix(1);
  // "/a//" has become "/a" by now, while "C:\" kept its backslash because a colon precedes it.
  return std::string(p);
}

}  // namespace folders_ui
}  // namespace tavrel::desktop
