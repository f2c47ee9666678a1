// The interface language. Every text the window shows is written in English
// in the code and passes through one lookup when it is drawn: i18n::t for a
// fixed text, i18n::fmt to fill named placeholders, i18n::trn for a counted
// text, and the label helpers for commands, undo steps and keys. The English
// text is the key, so a text without a translation shows in English.
//
// The language in force is per thread: English until the UI thread sets one
// (set_current, each frame). Lookups never fail and t() never allocates.
//
// The two pseudo-locales are made at build time from the texts the program
// looks up: literals written directly at a call of i18n::t, i18n::translation,
// i18n::trn, i18n::key_name or i18n::contextual in libs/ui or apps/tavrel, and
// the command table's labels and menu names. A text reached only through a
// variable does not show in them.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ui/cow_text.h"

namespace tavrel::ui {

class Catalog;

namespace i18n {

// Plural rules: a count to the index of its plural form.
using PluralRule = std::size_t (*)(std::uint64_t n);
std::size_t plural_none(std::uint64_t n);
std::size_t plural_one_other(std::uint64_t n);
std::size_t plural_fr(std::uint64_t n);
std::size_t plural_cs(std::uint64_t n);
std::size_t plural_russian(std::uint64_t n);
std::size_t plural_polish(std::uint64_t n);
std::size_t plural_arabic(std::uint64_t n);
// How many forms a rule's plural entries give: one more than the largest
// index it returns for the counts 0 to 1000.
std::size_t plural_forms(PluralRule rule);

// One language: a row of LANGUAGES or of PSEUDO_LOCALES (or a test's own
// row). A row lives as long as the program.
struct LangInfo {
  std::string_view code;         // lower case: "en", "zh-hans", "pt-br"
  std::string_view native_name;  // the language's name in that language
  std::string_view text;         // its catalogue text; empty for English
  PluralRule plural = plural_one_other;
  bool rtl = false;
  // The parsed catalogue, made once, on first use.
  mutable std::atomic<const Catalog*> cell{nullptr};

  // The parsed catalogue; the first call parses the text and logs every
  // rejected entry. Safe from any thread.
  const Catalog& catalog() const;
};

// A reference to one row, cheap to copy; equal when it is the same row.
class Lang {
 public:
  explicit constexpr Lang(const LangInfo& row) : row_(&row) {}
  // The row of LANGUAGES whose code equals `code` ignoring ASCII case.
  static std::optional<Lang> from_code(std::string_view code);

  const LangInfo& info() const { return *row_; }
  const LangInfo* operator->() const { return row_; }
  std::string_view code() const { return row_->code; }
  friend bool operator==(Lang a, Lang b) { return a.row_ == b.row_; }

 private:
  const LangInfo* row_;
};

// The built-in languages, English first.
extern const std::array<LangInfo, 17> LANGUAGES;
// "en-xa" (long, accented texts) and "ar-xb" (right to left). Never listed,
// saved, or accepted as a preference: only TAVREL_PSEUDO_LOCALE picks them.
extern const std::array<LangInfo, 2> PSEUDO_LOCALES;

Lang english();
// The pseudo-locale of `code` (ASCII case ignored), if it is one.
std::optional<Lang> pseudo_locale(std::string_view code);

// The calling thread's language (English until set).
Lang current();
void set_current(Lang lang);

// The language a frame draws in: the pseudo-locale named by the environment
// variable TAVREL_PSEUDO_LOCALE when it names one; else the preference's
// language; else (the preference is "auto" or unknown) the system language.
Lang frame_lang(std::string_view preference);

// Lookups -------------------------------------------------------------------

// The translation in the current language, or `english` itself. The result
// lives as long as `english` does (a literal: as long as the program).
std::string_view t(std::string_view english);
// The translation in the current language, or none.
std::optional<std::string_view> translation(std::string_view english);
// The translation under a catalogue context, or `english` itself.
std::string_view contextual(std::string_view context, std::string_view english);
// A keyboard key's name ("Ctrl", "Shift", "Space"): context "key".
std::string_view key_name(std::string_view english);

struct Arg {
  std::string_view name;
  std::string_view value;
};
// `tpl` with each {name} that some argument names replaced by the first such
// argument's value; other braces stay as written; values are not rescanned.
std::string fmt(std::string_view tpl, std::span<const Arg> args);
inline std::string fmt(std::string_view tpl, std::initializer_list<Arg> args) {
  return fmt(tpl, std::span<const Arg>(args.begin(), args.size()));
}
// The form for `count`, translated, with {n} filled by the count.
std::string trn(std::uint64_t count, std::string_view singular, std::string_view plural);

// The label as used inside a sentence: lower-cased, except in German.
CowText in_sentence(std::string_view label);
// Full Unicode upper-casing in the root locale ("Größe" becomes "GRÖSSE").
std::string upper_case(std::string_view text);
// An edit's English undo label, translated (object names stay as they are).
std::string action_label(std::string_view label);
// A command's English label, translated; "Undo …" and "Redo …" composed.
std::string command_label(std::string_view label);
// The catalogue's label for the command id, else command_label(label).
std::string menu_label(std::string_view id, std::string_view label);

// Preferences and locale tags --------------------------------------------------

// "auto" (any ASCII case), or a known language's code as the table spells
// it; none for anything else.
std::optional<std::string_view> normalize_pref(std::string_view preference);
// Lower-case candidate codes of a locale tag, most specific first
// ("en_US.UTF-8" → "en-us", "en").
std::vector<std::string> candidates(std::string_view tag);
// The language a locale tag names ("C" and "POSIX" are English), or none.
std::optional<Lang> lang_from_tag(std::string_view tag);

// Reads one environment variable; none when unset.
using EnvLookup = std::optional<std::string> (*)(const char* name);
// The language that an environment gives: LC_ALL, LC_MESSAGES, LANG, then the
// list in LANGUAGE (split at ":"); English when none names one.
Lang detect_lang(EnvLookup env);
// detect_lang of the process environment, computed once per process.
Lang detect_system_lang();

}  // namespace i18n
}  // namespace tavrel::ui
