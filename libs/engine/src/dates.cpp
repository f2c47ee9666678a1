/*
 * Formats and checks dates for date text, stamps and signatures. A format string is split into
 * runs of equal characters, check_date_format refuses codes that can't be shown, and format_day
 * turns the runs into text with the names of one language. The names are packed into one flat
 * constant table at compile time and unpacked into language objects on first use. DateSettings
 * sits on top: it holds the chosen format, language and an optional clock, which replaces both the
 * system time and the local offset. A format or language that isn't set means the default one.
 */
#include "engine/dates.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <utility>

#include "cos/writer.h"
#include "fonts/written.h"
#include "platform/packed_texts.h"
#include "platform/text.h"

namespace tavrel::engine {
namespace dates {

namespace {

// Read only by the compiler: the program holds these texts packed, which
// need no relocation at start, and makes the languages from them on first use.
constexpr std::array<DateLanguage, DateLanguages::size()> kLanguages = {{
    {"en",
     "English",
     {"January", "February", "March", "April", "May", "June", "July", "August", "September", "October", "November",
      "December"},
     {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"},
     {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"},
     {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"},
     std::nullopt},
    {"ja",
     "日本語",
     {"1月", "2月", "3月", "4月", "5月", "6月", "7月", "8月", "9月", "10月", "11月", "12月"},
     {"1月", "2月", "3月", "4月", "5月", "6月", "7月", "8月", "9月", "10月", "11月", "12月"},
     {"日曜日", "月曜日", "火曜日", "水曜日", "木曜日", "金曜日", "土曜日"},
     {"日", "月", "火", "水", "木", "金", "土"},
     std::nullopt},
    {"zh-hans",
     "简体中文",
     {"一月", "二月", "三月", "四月", "五月", "六月", "七月", "八月", "九月", "十月", "十一月", "十二月"},
     {"1月", "2月", "3月", "4月", "5月", "6月", "7月", "8月", "9月", "10月", "11月", "12月"},
     {"星期日", "星期一", "星期二", "星期三", "星期四", "星期五", "星期六"},
     {"周日", "周一", "周二", "周三", "周四", "周五", "周六"},
     std::nullopt},
    {"zh-hant",
     "繁體中文",
     {"一月", "二月", "三月", "四月", "五月", "六月", "七月", "八月", "九月", "十月", "十一月", "十二月"},
     {"1月", "2月", "3月", "4月", "5月", "6月", "7月", "8月", "9月", "10月", "11月", "12月"},
     {"星期日", "星期一", "星期二", "星期三", "星期四", "星期五", "星期六"},
     {"週日", "週一", "週二", "週三", "週四", "週五", "週六"},
     std::nullopt},
    {"cs",
     "Čeština",
     {"leden", "únor", "březen", "duben", "květen", "červen", "červenec", "srpen", "září", "říjen", "listopad",
      "prosinec"},
     {"led", "úno", "bře", "dub", "kvě", "čvn", "čvc", "srp", "zář", "říj", "lis", "pro"},
     {"neděle", "pondělí", "úterý", "středa", "čtvrtek", "pátek", "sobota"},
     {"ne", "po", "út", "st", "čt", "pá", "so"},
     std::array<std::string_view, 12>{"ledna", "února", "března", "dubna", "května", "června", "července", "srpna",
                                      "září", "října", "listopadu", "prosince"}},
    {"pt-br",
     "Português (Brasil)",
     {"janeiro", "fevereiro", "março", "abril", "maio", "junho", "julho", "agosto", "setembro", "outubro", "novembro",
      "dezembro"},
     {"jan", "fev", "mar", "abr", "mai", "jun", "jul", "ago", "set", "out", "nov", "dez"},
     {"domingo", "segunda-feira", "terça-feira", "quarta-feira", "quinta-feira", "sexta-feira", "sábado"},
     {"dom", "seg", "ter", "qua", "qui", "sex", "sáb"},
     std::nullopt},
    {"de",
     "Deutsch",
     {"Januar", "Februar", "März", "April", "Mai", "Juni", "Juli", "August", "September", "Oktober", "November",
      "Dezember"},
     {"Jan.", "Feb.", "März", "Apr.", "Mai", "Juni", "Juli", "Aug.", "Sept.", "Okt.", "Nov.", "Dez."},
     {"Sonntag", "Montag", "Dienstag", "Mittwoch", "Donnerstag", "Freitag", "Samstag"},
     {"So.", "Mo.", "Di.", "Mi.", "Do.", "Fr.", "Sa."},
     std::nullopt},
    {"es",
     "Español",
     {"enero", "febrero", "marzo", "abril", "mayo", "junio", "julio", "agosto", "septiembre", "octubre", "noviembre",
      "diciembre"},
     {"ene", "feb", "mar", "abr", "may", "jun", "jul", "ago", "sept", "oct", "nov", "dic"},
     {"domingo", "lunes", "martes", "miércoles", "jueves", "viernes", "sábado"},
     {"dom", "lun", "mar", "mié", "jue", "vie", "sáb"},
     std::nullopt},
    {"fr",
     "Français",
     {"janvier", "février", "mars", "avril", "mai", "juin", "juillet", "août", "septembre", "octobre", "novembre",
      "décembre"},
     {"janv.", "févr.", "mars", "avr.", "mai", "juin", "juil.", "août", "sept.", "oct.", "nov.", "déc."},
     {"dimanche", "lundi", "mardi", "mercredi", "jeudi", "vendredi", "samedi"},
     {"dim.", "lun.", "mar.", "mer.", "jeu.", "ven.", "sam."},
     std::nullopt},
    {"ru",
     "Русский",
     {"январь", "февраль", "март", "апрель", "май", "июнь", "июль", "август", "сентябрь", "октябрь", "ноябрь",
      "декабрь"},
     {"янв.", "февр.", "март", "апр.", "май", "июнь", "июль", "авг.", "сент.", "окт.", "нояб.", "дек."},
     {"воскресенье", "понедельник", "вторник", "среда", "четверг", "пятница", "суббота"},
     {"вс", "пн", "вт", "ср", "чт", "пт", "сб"},
     std::array<std::string_view, 12>{"января", "февраля", "марта", "апреля", "мая", "июня", "июля", "августа",
                                      "сентября", "октября", "ноября", "декабря"}},
    {"bg",
     "Български",
     {"януари", "февруари", "март", "април", "май", "юни", "юли", "август", "септември", "октомври", "ноември",
      "декември"},
     {"яну", "фев", "март", "апр", "май", "юни", "юли", "авг", "сеп", "окт", "ное", "дек"},
     {"неделя", "понеделник", "вторник", "сряда", "четвъртък", "петък", "събота"},
     {"нд", "пн", "вт", "ср", "чт", "пт", "сб"},
     std::nullopt},
    {"te",
     "తెలుగు",
     {"జనవరి", "ఫిబ్రవరి", "మార్చి", "ఏప్రిల్", "మే", "జూన్", "జులై", "ఆగస్టు", "సెప్టెంబర్", "అక్టోబర్", "నవంబర్", "డిసెంబర్"},
     {"జన", "ఫిబ్ర", "మార్చి", "ఏప్రి", "మే", "జూన్", "జులై", "ఆగ", "సెప్టెం", "అక్టో", "నవం", "డిసెం"},
     {"ఆదివారం", "సోమవారం", "మంగళవారం", "బుధవారం", "గురువారం", "శుక్రవారం", "శనివారం"},
     {"ఆది", "సోమ", "మంగళ", "బుధ", "గురు", "శుక్ర", "శని"},
     std::nullopt},
    {"hu",
     "Magyar",
     {"január", "február", "március", "április", "május", "június", "július", "augusztus", "szeptember", "október",
      "november", "december"},
     {"jan.", "febr.", "márc.", "ápr.", "máj.", "jún.", "júl.", "aug.", "szept.", "okt.", "nov.", "dec."},
     {"vasárnap", "hétfő", "kedd", "szerda", "csütörtök", "péntek", "szombat"},
     {"V", "H", "K", "Sze", "Cs", "P", "Szo"},
     std::nullopt},
    {"uk",
     "Українська",
     {"січень", "лютий", "березень", "квітень", "травень", "червень", "липень", "серпень", "вересень", "жовтень",
      "листопад", "грудень"},
     {"січ.", "лют.", "бер.", "квіт.", "трав.", "черв.", "лип.", "серп.", "вер.", "жовт.", "лист.", "груд."},
     {"неділя", "понеділок", "вівторок", "середа", "четвер", "пʼятниця", "субота"},
     {"нд", "пн", "вт", "ср", "чт", "пт", "сб"},
     std::array<std::string_view, 12>{"січня", "лютого", "березня", "квітня", "травня", "червня", "липня", "серпня",
                                      "вересня", "жовтня", "листопада", "грудня"}},
    {"it",
     "Italiano",
     {"gennaio", "febbraio", "marzo", "aprile", "maggio", "giugno", "luglio", "agosto", "settembre", "ottobre",
      "novembre", "dicembre"},
     {"gen", "feb", "mar", "apr", "mag", "giu", "lug", "ago", "set", "ott", "nov", "dic"},
     {"domenica", "lunedì", "martedì", "mercoledì", "giovedì", "venerdì", "sabato"},
     {"dom", "lun", "mar", "mer", "gio", "ven", "sab"},
     std::nullopt},
    {"ar",
     "العربية",
     {"يناير", "فبراير", "مارس", "أبريل", "مايو", "يونيو", "يوليو", "أغسطس", "سبتمبر", "أكتوبر", "نوفمبر", "ديسمبر"},
     {"يناير", "فبراير", "مارس", "أبريل", "مايو", "يونيو", "يوليو", "أغسطس", "سبتمبر", "أكتوبر", "نوفمبر", "ديسمبر"},
     {"الأحد", "الاثنين", "الثلاثاء", "الأربعاء", "الخميس", "الجمعة", "السبت"},
     {"الأحد", "الاثنين", "الثلاثاء", "الأربعاء", "الخميس", "الجمعة", "السبت"},
     std::nullopt},
    {"pl",
     "Polski",
     {"styczeń", "luty", "marzec", "kwiecień", "maj", "czerwiec", "lipiec", "sierpień", "wrzesień", "październik",
      "listopad", "grudzień"},
     {"sty", "lut", "mar", "kwi", "maj", "cze", "lip", "sie", "wrz", "paź", "lis", "gru"},
     {"niedziela", "poniedziałek", "wtorek", "środa", "czwartek", "piątek", "sobota"},
     {"niedz.", "pon.", "wt.", "śr.", "czw.", "pt.", "sob."},
     std::array<std::string_view, 12>{"stycznia", "lutego", "marca", "kwietnia", "maja", "czerwca", "lipca", "sierpnia",
                                      "września", "października", "listopada", "grudnia"}},
}};

// Each language's code and name, then its months, short months, weekdays,
// short weekdays and genitive months (empty where it has none).
constexpr std::size_t kTextsPerLanguage = 2 + 12 + 12 + 7 + 7 + 12;
// Flattens the languages into one list, 52 texts for each, so a text is found by arithmetic alone.
// Czech is at index 4, so its code is text 208, its months start at 210 and its genitive months at
// 248. The order of the loops here must stay the same as the order in which language_of reads.
constexpr auto kLanguageTexts = [] {
  std::array<std::string_view, kLanguages.size() * kTextsPerLanguage> texts{};
  std::size_t at = 0;
  for (std::size_t i = 0; i < kLanguages.size(); ++i) {
    const DateLanguage& l = kLanguages[i];
    texts[at++] = l.code;
    texts[at++] = l.name;
    for (std::size_t k = 0; k < 12; ++k) texts[at++] = l.months[k];
    for (std::size_t k = 0; k < 12; ++k) texts[at++] = l.months_short[k];
    for (std::size_t k = 0; k < 7; ++k) texts[at++] = l.weekdays[k];
    for (std::size_t k = 0; k < 7; ++k) texts[at++] = l.weekdays_short[k];
    // A language without genitive months still fills its 12 places, with empty texts. Without them
    // the languages after it would no longer start at a multiple of kTextsPerLanguage.
    for (std::size_t k = 0; k < 12; ++k) texts[at++] = l.months_genitive ? (*l.months_genitive)[k] : "";
  }
  return texts;
}();
// The byte count has to be a template argument because it sets the size of the packed array, so
// the list is walked once to measure it and once to pack it, both while compiling.
constexpr auto kTexts = platform::pack_texts<platform::packed_bytes(kLanguageTexts)>(kLanguageTexts);
// Twelve empty texts in the packed table can't tell "no genitive" from real entries, so this flag
// is kept beside them and decides whether language_of sets the optional.
constexpr auto kHasGenitive = [] {
  std::array<bool, kLanguages.size()> has{};
  for (std::size_t i = 0; i < kLanguages.size(); ++i) has[i] = kLanguages[i].months_genitive.has_value();
  return has;
}();

// Reads the next N texts and moves the caller's position past them, so calls in a row read
// neighbouring groups. N has to match the size of the group that was written.
template <std::size_t N>
std::array<std::string_view, N> texts_from(std::size_t& at) {
  std::array<std::string_view, N> out;
  for (std::string_view& text : out) text = kTexts[at++];
  return out;
}

// Rebuilds one language from the packed table. The reads depend on their order, since each one
// starts where the one before stopped; i must be below kLanguages.size().
DateLanguage language_of(std::size_t i) {
  std::size_t at = i * kTextsPerLanguage;
  DateLanguage l;
  l.code = kTexts[at++];
  l.name = kTexts[at++];
  l.months = texts_from<12>(at);
  l.months_short = texts_from<12>(at);
  l.weekdays = texts_from<7>(at);
  l.weekdays_short = texts_from<7>(at);
  // Genitive months are the last group of a language, so skipping them leaves no later read at the
  // wrong place.
  if (kHasGenitive[i]) l.months_genitive = texts_from<12>(at);
  return l;
}

}  // namespace

// Makes the languages on the first call and returns the same array from then on. The static local
// is initialised once even when several threads call at the same time, and references into it stay
// good until the program ends.
const std::array<DateLanguage, 17>& DateLanguages::all() const {
  static const std::array<DateLanguage, 17> made = []<std::size_t... I>(std::index_sequence<I...>) {
    // Expands to language_of(0) up to language_of(16). The 17 must agree with the number of
    // entries in kLanguages: a larger one would read past the packed texts, a smaller one would
    // drop languages.
    return std::array<DateLanguage, 17>{language_of(I)...};
  }
  (std::make_index_sequence<17>{});
  return made;
}

namespace {

// Case matters here: a capital M is a time letter, while a small m is the month code.
constexpr bool is_time_letter(char32_t c) { return c == U'H' || c == U'h' || c == U'M' || c == U's' || c == U't'; }

std::string repeated(char32_t c, std::uint64_t count) {
  std::string one;
  platform::append_utf8(one, c);
  std::string out;
  // The character may take several UTF-8 bytes, so the space needed is its encoded length times
  // the count.
  out.reserve(one.size() * count);
  for (std::uint64_t i = 0; i < count; ++i) out += one;
  return out;
}

// Sakamoto's method; 0 is Sunday. Only for years 1 to 9999 and months 1 to 12.
unsigned weekday(std::int64_t year, unsigned month, unsigned day) {
  // Month offsets for a year that is counted from March. The index is month - 1, so a month
  // outside 1 to 12 would read outside the table; format_day checks the range before it calls.
  static constexpr int t[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
  // January and February count with the year before, so that a leap day only shifts the dates
  // after it. For 5 March 2024 the sum is 2024 + 506 - 20 + 5 + 2 + 5 = 2522, and 2522 % 7 = 2, a
  // Tuesday.
  const std::int64_t y = month < 3 ? year - 1 : year;
  return static_cast<unsigned>((y + y / 4 - y / 100 + y / 400 + t[month - 1] + day) % 7);
}

}  // namespace

// Splits a format into groups of the same character, so "dd.mm.yyyy" gives d twice, a dot, m
// twice, a dot and y four times. check_date_format and format_day both read formats through this,
// which keeps what is checked and what is shown in step.
std::vector<Run> runs(std::string_view format) {
  const std::u32string chars = platform::decode_utf8_lossy(format);
  std::vector<Run> out;
  for (std::size_t i = 0; i < chars.size(); ++i) {
    const char32_t c = chars[i];
    if (c == U'\\') {
      // A trailing backslash stands for itself.
      const char32_t literal = i + 1 < chars.size() ? chars[++i] : U'\\';
      out.push_back(Run{1, literal, true});
      continue;
    }
    // An escaped character never joins a run, neither as its start nor as its continuation. In
    // "\dd" the first d is shown as a letter and the second is a day code of length one, so day 5
    // gives "d5".
    if (!out.empty() && !out.back().escaped && out.back().character == c) {
      ++out.back().count;
    } else {
      out.push_back(Run{1, c, false});
    }
  }
  return out;
}

// Returns the format without its outer white space but with its backslashes, since format_day has
// to see them again. On failure the error is a message meant for the user.
std::expected<std::string, std::string> check_date_format(std::string_view format) {
  const std::string_view trimmed = platform::trim_white_space(format);
  if (trimmed.empty()) return std::unexpected(std::string("the date format is empty"));
  const std::u32string chars = platform::decode_utf8_lossy(trimmed);
  // The limit counts decoded characters and not bytes, and the backslashes count too.
  if (chars.size() > kMaxFormatLength) {
    return std::unexpected(fmt::format("the date format is longer than {} characters", kMaxFormatLength));
  }
  std::u32string unescaped;
  for (std::size_t i = 0; i < chars.size(); ++i) {
    if (chars[i] == U'\\') {
      // With a backslash at the very end this steps past the last character and the loop simply
      // ends.
      ++i;  // the escaped character goes with its backslash
      continue;
    }
    unescaped.push_back(chars[i]);
  }
  // Time letters are looked for before the date codes are, so "hh:mm" is refused for its h instead
  // of passing as a format with a month in it.
  for (const char32_t c : unescaped) {
    if (is_time_letter(c)) {
      // The cast to char loses nothing, since the letters that get here are all ASCII.
      return std::unexpected(
          fmt::format("`{}` is a time letter (H h M s t); put \\ before it to show it as is", static_cast<char>(c)));
    }
  }
  // Only unescaped small letters count as codes. "YYYY" or "\d" alone shows nothing of the date
  // and is refused here.
  if (unescaped.find_first_of(U"ymd") == std::u32string::npos) {
    return std::unexpected(std::string("the date format shows no year (y), month (m) or day (d)"));
  }
  for (const Run& run : runs(trimmed)) {
    if (run.escaped) continue;
    std::string_view codes;
    if (run.character == U'd' && run.count > 4) codes = "d, dd, ddd or dddd";
    if (run.character == U'm' && run.count > 4) codes = "m, mm, mmm or mmmm";
    // Years come in two lengths only, so y, yyy and yyyyy are refused, while d and m may have any
    // length from 1 to 4.
    if (run.character == U'y' && run.count != 2 && run.count != 4) codes = "yy or yyyy";
    if (!codes.empty()) {
      return std::unexpected(fmt::format("`{}` is not a date code; use {}", repeated(run.character, run.count), codes));
    }
  }
  return std::string(trimmed);
}

// Writes the day run by run. It does not check the format, so it has an answer for odd lengths and
// for days out of range: names it can't find become plain numbers, and characters that are not
// codes are copied.
std::string format_day(std::string_view format, const Day& day, const DateLanguage& language) {
  const std::vector<Run> parts = runs(format);
  // Looks through the whole format first, because the month's form depends on a day number that
  // may come before or after it. A weekday name (ddd or dddd) is no day number and does not count.
  const bool numeric_day = std::any_of(parts.begin(), parts.end(),
                                       [](const Run& r) { return !r.escaped && r.character == U'd' && r.count <= 2; });
  const bool month_known = day.month >= 1 && day.month <= 12;
  std::optional<unsigned> wd;
  // The weekday is worked out only where the formula holds. Otherwise wd stays empty and ddd or
  // dddd falls through to the day as a number.
  if (day.year >= 1 && day.year <= 9999 && month_known && day.day >= 1 && day.day <= 31) {
    wd = weekday(day.year, day.month, day.day);
  }
  std::string out;
  for (const Run& run : parts) {
    if (run.escaped) {
      platform::append_utf8(out, run.character);
      continue;
    }
    switch (run.character) {
      case U'd':
        if (run.count == 2) {
          out += fmt::format("{:02}", day.day);
        } else if (run.count >= 3 && wd) {
          out += run.count == 3 ? language.weekdays_short[*wd] : language.weekdays[*wd];
        } else {
          out += fmt::format("{}", day.day);
        }
        break;
      case U'm':
        if (run.count == 2) {
          out += fmt::format("{:02}", day.month);
        } else if (run.count >= 3 && month_known) {
          const std::size_t i = day.month - 1;
          if (run.count == 3) {
            out += language.months_short[i];
          } else if (numeric_day && language.months_genitive) {
            out += (*language.months_genitive)[i];
          } else {
            out += language.months[i];
          }
        } else {
          out += fmt::format("{}", day.month);
        }
        break;
      case U'y':
        if (run.count >= 4) {
          out += fmt::format("{:04}", std::clamp<std::int64_t>(day.year, 0, 9999));
        } else {
          // The remainder of a negative year is negative in C++, so 100 is added and the remainder
          // taken again: year -1 gives 99.
          out += fmt::format("{:02}", ((day.year % 100) + 100) % 100);
        }
        break;
      default: out += repeated(run.character, run.count);
    }
  }
  return out;
}

// Finds a language by its code, ignoring ASCII case and outer white space, or returns null. The
// result points into the shared languages, so the caller must not free it.
const DateLanguage* date_language(std::string_view code) {
  const std::string_view trimmed = platform::trim_white_space(code);
  for (const DateLanguage& language : DATE_LANGUAGES) {
    if (platform::ascii_equal_ignoring_case(language.code, trimmed)) return &language;
  }
  return nullptr;
}

// Collects the characters that WinAnsi text can't hold, once each and in order of first
// appearance: "января" gives "январ". An empty result means that the whole text can be written.
std::string unwritable(std::string_view text) {
  std::u32string seen;
  for (const char32_t c : platform::decode_utf8_lossy(text)) {
    if (c == U'?' || fonts::win_ansi_encodable(c)) continue;
    if (seen.find(c) == std::u32string::npos) seen.push_back(c);
  }
  return platform::to_utf8(seen);
}

// Shifts the time by the offset before formatting, so the digits show local time, then replaces
// the UTC mark with the offset. An offset of 19800 seconds ends in +05'30', and one of -12600 in
// -03'30'.
std::string local_pdf_date(std::int64_t utc_secs, std::int64_t offset_secs) {
  std::string out = cos::writer::pdf_date(utc_secs + offset_secs);
  while (out.ends_with('Z')) out.pop_back();
  if (offset_secs == 0) return out + "Z";
  // The sign is written on its own, so the hours and minutes are taken from the absolute value;
  // dividing a negative offset would put minus signs into both.
  const std::int64_t abs = offset_secs < 0 ? -offset_secs : offset_secs;
  return out + fmt::format("{}{:02}'{:02}'", offset_secs < 0 ? '-' : '+', abs / 3600, abs % 3600 / 60);
}

}  // namespace dates

namespace {

// The system clock as it reads, possibly before 1970.
std::int64_t system_secs_as_read() {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  return std::chrono::duration_cast<std::chrono::seconds>(now).count();
}

// A clock set before 1970 counts as 1970 here. Callers that need the raw value use secs_as_read.
std::int64_t system_secs() { return std::max<std::int64_t>(system_secs_as_read(), 0); }

// The date and time as a PDF date reads them back: a year outside 0 to 9999
// does not fit its four digits and reads as nothing.
std::optional<dates::DateTime> readable_time(std::int64_t secs) {
  const dates::DateTime t = dates::civil_time(secs);
  if (t.year < 0 || t.year > 9999) return std::nullopt;
  return t;
}

}  // namespace

// A refused format leaves the current setting as it was. The default format is stored as no
// format, so choosing it by hand and never choosing one are the same state.
std::expected<void, std::string> DateSettings::set_date_format(std::string_view format) {
  auto checked = dates::check_date_format(format);
  if (!checked) return std::unexpected(std::move(checked.error()));
  if (*checked == dates::kDefaultFormat) {
    date_format.reset();
  } else {
    date_format = std::move(*checked);
  }
  return {};
}

// No code or an empty one goes back to the default language. An unknown code changes nothing and
// returns an error that lists the known ones.
std::expected<void, std::string> DateSettings::set_date_language(std::optional<std::string_view> code) {
  if (!code || code->empty()) {
    date_language.reset();
    return {};
  }
  const dates::DateLanguage* language = dates::date_language(*code);
  if (language == nullptr) {
    std::string codes;
    for (const auto& l : dates::DATE_LANGUAGES) {
      if (!codes.empty()) codes += ", ";
      codes += l.code;
    }
    return std::unexpected(fmt::format("unknown date language {} (use one of {})", platform::quoted(*code), codes));
  }
  // Stores the code as the table spells it, so "PT-BR" is kept as "pt-br".
  date_language = std::string(language->code);
  return {};
}

std::int64_t DateSettings::now_secs() const { return clock ? clock() : system_secs(); }

std::int64_t DateSettings::secs_as_read() const { return clock ? clock() : system_secs_as_read(); }

// A clock that is set is taken as local time already, with no offset added, so its results don't
// depend on the time zone of the machine.
std::int64_t DateSettings::local_secs() const {
  if (clock) return clock();
  const std::int64_t now = system_secs();
  return now + dates::local_utc_offset(now);
}

dates::Day DateSettings::today() const {
  std::int64_t secs = local_secs();
  // Just after 1970 began, a zone west of Greenwich gives a negative local time; it is raised to
  // 0. Times from a set clock are left alone and may lie before 1970.
  if (!clock && secs < 0) secs = 0;
  const auto t = readable_time(secs);
  if (!t) return dates::Day{};
  return dates::Day{t->year, t->month, t->day};
}

// Arguments come before the stored settings, and those before the defaults. Only a format passed
// in is checked here, as set_date_format has checked the stored one.
std::expected<std::string, std::string> DateSettings::today_text(std::optional<std::string_view> format,
                                                                 std::optional<std::string_view> language) const {
  std::string chosen_format;
  if (format) {
    auto checked = dates::check_date_format(*format);
    if (!checked) return std::unexpected(std::move(checked.error()));
    chosen_format = std::move(*checked);
  } else {
    chosen_format = date_format.value_or(std::string(dates::kDefaultFormat));
  }
  const dates::DateLanguage* chosen = nullptr;
  if (language) {
    chosen = dates::date_language(*language);
  } else if (date_language) {
    chosen = dates::date_language(*date_language);
  }
  // Also reached when a language passed in is unknown: the text is then in the first language,
  // English, without an error and without trying the stored language.
  if (chosen == nullptr) chosen = &dates::DATE_LANGUAGES[0];
  return dates::format_day(chosen_format, today(), *chosen);
}

std::expected<std::string, std::string> DateSettings::today_text_for_pdf(
    std::optional<std::string_view> format, std::optional<std::string_view> language) const {
  auto text = today_text(format, language);
  if (!text) return text;
  // The check runs on the finished text and not on the format, since the month and weekday names
  // bring in most of the characters that can't be written.
  const std::string bad = dates::unwritable(*text);
  if (bad.empty()) return text;
  return std::unexpected(
      fmt::format("\"{}\" can't be written into the PDF yet: Fill & Sign text is Western European only ({}); pick a "
                  "numeric format such as dd.mm.yyyy",
                  *text, bad));
}

// Builds a line such as "By Ann at 1:05 pm, Mar 05, 2024". The month names are English whatever
// the date language is, and a blank author drops the "By" part.
std::string DateSettings::stamp_by_line(std::string_view author) const {
  const std::int64_t secs = local_secs();
  dates::DateTime t;  // all parts 0 before 1970 or when the date does not read
  if (secs >= 0) t = readable_time(secs).value_or(dates::DateTime{});
  static constexpr std::string_view kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // Month 0 stands for a date that could not be read; clamping keeps the index inside the table
  // and shows it as Jan.
  const std::string_view month = kMonths[std::clamp<std::uint32_t>(t.month, 1, 12) - 1];
  // Hours 0 and 12 both show as 12, and 13 shows as 1.
  const unsigned hour12 = t.hour % 12 == 0 ? 12 : t.hour % 12;
  const std::string_view who = platform::trim_white_space(author);
  std::string out;
  if (!who.empty()) out = fmt::format("By {} ", who);
  out += fmt::format("at {}:{:02} {}, {} {:02}, {}", hour12, t.minute, t.hour < 12 ? "am" : "pm", month, t.day, t.year);
  return out;
}

std::string DateSettings::signing_date() const {
  if (clock) return dates::local_pdf_date(clock(), 0);
  // The time is read once and the offset asked for that same moment, so both parts of the date
  // agree even around a clock change.
  const std::int64_t now = system_secs();
  return dates::local_pdf_date(now, dates::local_utc_offset(now));
}

}  // namespace tavrel::engine
