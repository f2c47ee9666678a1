// The language table, the plural rules and the language in force.
#include <cstdlib>
#include <memory>
#include <mutex>

#include "platform/log.h"
#include "platform/text.h"
#include "ui/catalog.h"
#include "ui/i18n.h"
// The pseudo-locales' catalogue texts, made at build time (kEnXaCatalog,
// kArXbCatalog).
#include "ui_pseudo_catalogs.inc"

namespace tavrel::ui::i18n {

// Like the other rules, returns the index of the form to use, which trn() looks up in the
// catalogue's list. Here one form serves every count.
std::size_t plural_none(std::uint64_t) { return 0; }

std::size_t plural_one_other(std::uint64_t n) { return n == 1 ? 0 : 1; }

// 0 shares the singular with 1.
std::size_t plural_fr(std::uint64_t n) { return n <= 1 ? 0 : 1; }

// Goes by the number itself, not by its last digit: 3 gives 1, but 23 gives 2.
std::size_t plural_cs(std::uint64_t n) {
  if (n == 1) return 0;
  return n >= 2 && n <= 4 ? 1 : 2;
}

std::size_t plural_russian(std::uint64_t n) {
  const std::uint64_t h = n % 100;
  const std::uint64_t d = n % 10;
  // Has to come before the tests of the last digit: 11 ends in 1 and 12 in 2, yet both take form
  // 2. Otherwise 21 gives 0, 22 gives 1 and 25 gives 2.
  if (h >= 11 && h <= 14) return 2;
  if (d == 1) return 0;
  return d >= 2 && d <= 4 ? 1 : 2;
}

// Unlike the Russian rule, only 1 itself takes the singular: 21 gives 2. The numbers 12 to 14 are
// kept out of form 1, so 22 gives 1 and 12 gives 2.
std::size_t plural_polish(std::uint64_t n) {
  if (n == 1) return 0;
  const std::uint64_t h = n % 100;
  const std::uint64_t d = n % 10;
  return d >= 2 && d <= 4 && !(h >= 12 && h <= 14) ? 1 : 2;
}

// 0, 1 and 2 have a form each; above that the last two digits decide. 103 gives 3, 111 gives 4,
// and 100 and 102 give 5.
std::size_t plural_arabic(std::uint64_t n) {
  if (n <= 2) return static_cast<std::size_t>(n);
  const std::uint64_t h = n % 100;
  if (h >= 3 && h <= 10) return 3;
  if (h >= 11) return 4;
  return 5;
}

// Finds the number of forms by trying the rule out. The range must reach each form: the Arabic
// rule first returns 5 at 100, so stopping at 99 would count five forms instead of six.
std::size_t plural_forms(PluralRule rule) {
  std::size_t most = 0;
  for (std::uint64_t n = 0; n <= 1000; ++n) most = std::max(most, rule(n));
  return most + 1;
}

// The translated catalogues are data still to come: until then every
// language but English shows English.
constinit const std::array<LangInfo, 17> LANGUAGES = {{
    {"en", "English", "", plural_one_other, false},
    {"ja", "日本語", "", plural_none, false},
    {"zh-hans", "简体中文", "", plural_none, false},
    {"zh-hant", "繁體中文", "", plural_none, false},
    {"cs", "Čeština", "", plural_cs, false},
    {"pt-br", "Português (Brasil)", "", plural_fr, false},
    {"de", "Deutsch", "", plural_one_other, false},
    {"es", "Español", "", plural_one_other, false},
    {"fr", "Français", "", plural_fr, false},
    {"ru", "Русский", "", plural_russian, false},
    {"bg", "Български", "", plural_one_other, false},
    {"te", "తెలుగు", "", plural_one_other, false},
    {"hu", "Magyar", "", plural_one_other, false},
    {"uk", "Українська", "", plural_russian, false},
    {"it", "Italiano", "", plural_one_other, false},
    {"ar", "العربية", "", plural_arabic, true},
    {"pl", "Polski", "", plural_polish, false},
}};

// Kept apart from LANGUAGES so that Lang::from_code() does not find them; pseudo_locale() does.
constinit const std::array<LangInfo, 2> PSEUDO_LOCALES = {{
    {"en-xa", "English (long pseudo-locale)", kEnXaCatalog, plural_one_other, false},
    {"ar-xb", "Arabic (right-to-left pseudo-locale)", kArXbCatalog, plural_arabic, true},
}};

namespace {

constexpr std::string_view kLogTarget = "tavrel::ui::i18n";

// Null until the thread sets a language: English.
thread_local const LangInfo* current_row = nullptr;

// Ignores ASCII case, so "PT-BR" finds "pt-br".
std::optional<Lang> find_row(std::span<const LangInfo> rows, std::string_view code) {
  for (const LangInfo& row : rows)
    if (platform::ascii_equal_ignoring_case(row.code, code)) return Lang(row);
  return std::nullopt;
}

}  // namespace

// Parses the catalogue on first use. The acquire here pairs with the release store below, so a
// thread that sees the pointer also sees the finished catalogue, and later calls take no lock.
const Catalog& LangInfo::catalog() const {
  if (const Catalog* c = cell.load(std::memory_order_acquire)) return *c;
  // One parse at a time: a second thread asking for the same language waits
  // for the first parse and takes its result.
  static std::mutex parsing;
  std::lock_guard lock(parsing);
  // Looks again under the lock, since another thread may have stored the catalogue while this one
  // waited; without this the text would be parsed twice.
  if (const Catalog* c = cell.load(std::memory_order_acquire)) return *c;
  // The parser is told how many forms the language's rule can ask for. What it rejects is logged,
  // and the catalogue is put to use all the same.
  catalog::Parsed parsed = catalog::parse(text, plural_forms(plural), rtl);
  for (const std::string& r : parsed.rejections)
    platform::log(platform::LogLevel::Warn, kLogTarget, catalog::rejection_text(code, r));
  // Kept until the program ends: lookups hand out views into it.
  const Catalog* made = std::make_unique<Catalog>(std::move(parsed.catalog)).release();
  cell.store(made, std::memory_order_release);
  return *made;
}

std::optional<Lang> Lang::from_code(std::string_view code) { return find_row(LANGUAGES, code); }

// Relies on English being the first row of the table.
Lang english() { return Lang(LANGUAGES[0]); }

std::optional<Lang> pseudo_locale(std::string_view code) { return find_row(PSEUDO_LOCALES, code); }

Lang current() { return current_row != nullptr ? Lang(*current_row) : english(); }

// Affects the calling thread only, so each thread that shows text has to set its language itself.
void set_current(Lang lang) { current_row = &lang.info(); }

// The environment variable comes first, then the preference, then the system's language. A code
// that is not found falls through to the next step: with "ar-xb" in the variable a preference of
// "de" is passed over, with "xx" it counts.
Lang frame_lang(std::string_view preference) {
  if (const char* pseudo = std::getenv("TAVREL_PSEUDO_LOCALE")) {
    if (auto lang = pseudo_locale(pseudo)) return *lang;
  }
  if (auto lang = Lang::from_code(preference)) return *lang;
  return detect_system_lang();
}

}  // namespace tavrel::ui::i18n
