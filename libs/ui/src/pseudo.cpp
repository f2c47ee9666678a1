// The pseudo-locales' texts: every English text of the program, made longer
// and accented (en-xa) or written in Arabic letters right to left (ar-xb), so
// that cut-off, untranslated and mirrored layouts show before real
// translations exist.
#include "pseudo.h"

#include <algorithm>
#include <cstdint>

#include "ui/catalog.h"

namespace tavrel::ui::pseudo {

namespace {

// a to z, then A to Z.
constexpr std::string_view kAccented[52] = {
    "à", "ƀ", "ç", "ð", "é", "ƒ", "ĝ", "ĥ", "î", "ĵ", "ķ", "ļ", "ɱ", "ñ", "ö", "þ", "ǫ", "ŕ",
    "š", "ţ", "û", "ṽ", "ŵ", "ẋ", "ý", "ž", "Å", "Ɓ", "Ç", "Ð", "É", "Ƒ", "Ĝ", "Ĥ", "Î", "Ĵ",
    "Ķ", "Ļ", "Ṁ", "Ñ", "Ö", "Þ", "Ǫ", "Ŕ", "Š", "Ţ", "Û", "Ṽ", "Ŵ", "Ẋ", "Ý", "Ž",
};
// a to z; capitals take the same letter.
constexpr std::string_view kArabic[26] = {
    "ا", "ب", "ث", "د", "ع", "ف", "غ", "ه", "ي", "ج", "ك", "ل", "م",
    "ن", "و", "ح", "ق", "ر", "س", "ت", "ض", "ظ", "ش", "خ", "ص", "ز",
};

// The text with each ASCII letter outside placeholders and shortcut runs
// replaced through `letter`.
template <typename Letter>
std::string map_letters(std::string_view english, Letter letter) {
  std::string out;
  out.reserve(english.size() * 2);
  const auto map = [&](std::string_view part) {
    for (char c : part) {
      if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
        out.append(letter(c));
      } else {
        out += c;
      }
    }
  };
  std::size_t at = 0;
  for (const catalog::Run& r : catalog::kept_runs(english, SIZE_MAX)) {
    map(english.substr(at, r.offset - at));
    out.append(english.substr(r.offset, r.length));
    at = r.offset + r.length;
  }
  map(english.substr(at));
  return out;
}

std::size_t code_points(std::string_view text) {
  return static_cast<std::size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

std::string forms(const Key& key, bool arabic) {
  const std::size_t bar = key.source.find('|');
  const auto text = [arabic](std::string_view s) { return arabic ? rtl_text(s) : long_text(s); };
  // A malformed plural source stays malformed, for the checker to report.
  if (bar == std::string::npos) return text(key.source);
  const std::string one = text(std::string_view(key.source).substr(0, bar));
  const std::string other = text(std::string_view(key.source).substr(bar + 1));
  if (!arabic) return one + "|" + other;
  // Arabic's forms: zero, one, two, few, many, other.
  return other + "|" + one + "|" + other + "|" + other + "|" + other + "|" + other;
}

}  // namespace

std::string long_text(std::string_view english) {
  std::string out = map_letters(english, [](char c) { return kAccented[c >= 'a' ? c - 'a' : 26 + (c - 'A')]; });
  const std::size_t padding = std::max<std::size_t>(1, (code_points(english) * 4 + 5) / 10);
  std::size_t at = out.size();
  if (out.ends_with("…")) {
    at -= std::string_view("…").size();
  } else if (out.ends_with(':')) {
    at -= 1;
  }
  out.insert(at, std::string(padding, '~'));
  return out;
}

std::string rtl_text(std::string_view english) {
  return map_letters(english, [](char c) { return kArabic[c >= 'a' ? c - 'a' : c - 'A']; });
}

std::string catalogue(std::string_view code, std::vector<Key> keys) {
  const bool arabic = code == "ar-xb";
  if (!arabic && code != "en-xa") return {};
  std::sort(keys.begin(), keys.end());
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
  std::string out;
  out.append("# ").append(code).append(
      ": a pseudo-locale, made at build time from the program's English texts.\n"
      "# Each entry is one line: context<TAB>English source<TAB>translation, with the\n"
      "# escapes \\n, \\t and \\\\. An empty context is a plain text; \"key\" names\n"
      "# keyboard keys; \"@plural\" gives every plural form of the language, separated\n"
      "# by \"|\", for the source \"singular|plural\".\n");
  for (const Key& key : keys) {
    if (key.source.empty()) continue;
    const std::string translation = key.context == "@plural" ? forms(key, arabic)
                                    : arabic                 ? rtl_text(key.source)
                                                             : long_text(key.source);
    out.append(catalog::escape(key.context))
        .append("\t")
        .append(catalog::escape(key.source))
        .append("\t")
        .append(catalog::escape(translation))
        .append("\n");
  }
  return out;
}

}  // namespace tavrel::ui::pseudo
