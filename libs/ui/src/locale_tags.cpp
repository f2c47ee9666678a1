// Language preferences, locale tags and the system's language.
#include <algorithm>
#include <cstdlib>
#include <mutex>

#include "platform/text.h"
#include "ui/i18n.h"

namespace tavrel::ui::i18n {

// Turns stored preferences, locale tags and environment variables into a supported Lang. Tags are
// split by candidates() into codes from most to least specific, and lang_from_tag() takes the
// first that Lang::from_code accepts. detect_lang() applies this to the environment and falls back
// to English.
std::optional<std::string_view> normalize_pref(std::string_view preference) {
  if (platform::ascii_equal_ignoring_case(preference, "auto")) return "auto";
  if (auto lang = Lang::from_code(preference)) return lang->code();
  return std::nullopt;
}

// An encoding or modifier suffix is cut first, so "zh_TW.UTF-8" gives "zh-tw", "zh-hant", "zh".
// Empty input gives an empty list.
std::vector<std::string> candidates(std::string_view tag) {
  tag = tag.substr(0, tag.find_first_of("@."));
  std::vector<std::string> parts;
  std::string part;
  for (std::size_t i = 0; i <= tag.size(); ++i) {
    // A virtual separator past the end flushes the last part.
    const char c = i < tag.size() ? tag[i] : '-';
    if (c == '-' || c == '_') {
      if (!part.empty()) parts.push_back(std::move(part));
      part.clear();
    } else {
      part += platform::ascii_lower(c);
    }
  }
  std::vector<std::string> out;
  for (std::size_t k = parts.size(); k > 0; --k) {
    std::string joined = parts[0];
    for (std::size_t i = 1; i < k; ++i) joined.append("-").append(parts[i]);
    out.push_back(std::move(joined));
  }
  if (out.empty()) return out;
  const auto has_part = [&](std::string_view p) { return std::find(parts.begin(), parts.end(), p) != parts.end(); };
  if (parts[0] == "zh" && !has_part("hans") && !has_part("hant")) {
    const bool traditional = has_part("tw") || has_part("hk") || has_part("mo");
    // Goes before the bare language, which is last, so the script is tried sooner; "zh" alone
    // gives "zh-hans", "zh".
    out.insert(out.end() - 1, traditional ? "zh-hant" : "zh-hans");
  }
  // "pt-PT" gives "pt-pt", "pt-br", "pt".
  if (parts[0] == "pt" && std::find(out.begin(), out.end(), "pt-br") == out.end()) {
    out.insert(out.end() - 1, "pt-br");
  }
  return out;
}

namespace {

bool names_c_locale(const std::vector<std::string>& c) { return !c.empty() && (c[0] == "c" || c[0] == "posix"); }

}  // namespace

std::optional<Lang> lang_from_tag(std::string_view tag) {
  const std::vector<std::string> c = candidates(tag);
  if (names_c_locale(c)) return english();
  for (const std::string& code : c)
    if (auto lang = Lang::from_code(code)) return lang;
  return std::nullopt;
}

Lang detect_lang(EnvLookup env) {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const std::optional<std::string> value = env(name);
    // C and POSIX are skipped here because lang_from_tag() would answer English and LANGUAGE would
    // never be consulted.
    if (!value || !platform::is_valid_utf8(*value) || names_c_locale(candidates(*value))) continue;
    // An unsupported locale falls through to the next variable.
    if (auto lang = lang_from_tag(platform::trim_white_space(*value))) return *lang;
  }
  // The user's list of preferred languages, most wanted first.
  if (const std::optional<std::string> list = env("LANGUAGE")) {
    std::string_view rest = *list;
    while (!rest.empty()) {
      const std::size_t colon = rest.find(':');
      const std::string_view piece = platform::trim_white_space(rest.substr(0, colon));
      // npos marks the last piece; emptying rest ends the loop.
      rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
      if (piece.empty()) continue;
      if (auto lang = lang_from_tag(piece)) return *lang;
    }
  }
  return english();
}

// Detection runs once, on first call; later environment changes have no effect.
Lang detect_system_lang() {
  static const Lang system = detect_lang([](const char* name) -> std::optional<std::string> {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
  });
  return system;
}

}  // namespace tavrel::ui::i18n
