// The interface language: plural rules, lookups in a fixture catalogue, the
// label helpers, locale tags and the system language.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "speaking.h"
#include "ui/catalog.h"
#include "ui/i18n.h"

namespace tavrel::ui::i18n {
namespace {

// A language of the tests' own, with a catalogue made for them.
constexpr std::string_view kFixtureCatalog =
    "# fixture\n"
    "\tOpen…\tÖffnen…\n"
    "\tSpace\tLeertaste\n"
    "key\tSpace\tLeer\n"
    "\tUndo {action}\tRückgängig: {action}\n"
    "\tFill in {name}\t{name} ausfüllen\n"
    "\tChange {key}\t{key} ändern\n"
    "\tTitle\tTitel\n"
    "\tRedo\tWiederholen\n"
    "\tInsert pages from {name}\tSeiten aus {name} einfügen\n"
    "@id\tfile.save_as\tSpeichern unter (Kopie)…\n"
    "@plural\t{n} page|{n} pages\t{n} Seite|{n} Seiten\n";
// An empty first column is a text without context, and "key" is a context of its own, so Space can
// have two translations. The rule has two results, matching the two forms of the @plural row.
const LangInfo kFixture{"xx", "Fixture", kFixtureCatalog, plural_one_other, false};

// Every form carries its own index, so a result shows which form the rule chose: 7 under the
// Arabic rule reads "f3 7".
constexpr std::string_view kSixForms = "@plural\t{n} page|{n} pages\tf0 {n}|f1 {n}|f2 {n}|f3 {n}|f4 {n}|f5 {n}\n";
const LangInfo kArabicLike{"ar", "Arabic forms", kSixForms, plural_arabic, false};
// Polish and Russian share these forms and differ only in the rule, so a wrong form points to the
// rule and not to the catalogue.
constexpr std::string_view kThreeForms = "@plural\t{n} page|{n} pages\tf0 {n}|f1 {n}|f2 {n}\n";
const LangInfo kPolishLike{"pl", "Polish forms", kThreeForms, plural_polish, false};
const LangInfo kRussianLike{"ru", "Russian forms", kThreeForms, plural_russian, false};

using testing::Speaking;

// The result of the lookup is dereferenced unchecked, so pass only codes that the language table
// holds.
Lang lang(std::string_view code) { return *Lang::from_code(code); }

// A rule maps a count to the zero-based index of its form. Arabic and the Slavic rules look at the
// last digits: in Russian 21 ends in 1 and takes form 0, while 111 ends in 11 and takes form 2.
TEST(PluralRules, FormIndexForCounts) {
  struct Case {
    PluralRule rule;
    const char* name;
    std::uint64_t n;
    std::size_t form;
  };
  // clang-format off
  const Case cases[] = {
      {plural_arabic, "ar", 0, 0},     {plural_arabic, "ar", 1, 1},     {plural_arabic, "ar", 2, 2},
      {plural_arabic, "ar", 7, 3},     {plural_arabic, "ar", 11, 4},    {plural_arabic, "ar", 100, 5},
      {plural_arabic, "ar", 111, 4},   {plural_arabic, "ar", 102, 5},   {plural_arabic, "ar", 103, 3},
      {plural_polish, "pl", 1, 0},     {plural_polish, "pl", 22, 1},    {plural_polish, "pl", 12, 2},
      {plural_polish, "pl", 25, 2},    {plural_polish, "pl", 112, 2},   {plural_polish, "pl", 0, 2},
      {plural_russian, "ru", 21, 0},   {plural_russian, "ru", 11, 2},   {plural_russian, "ru", 111, 2},
      {plural_russian, "ru", 23, 1},   {plural_russian, "ru", 1, 0},    {plural_russian, "ru", 0, 2},
      {plural_cs, "cs", 0, 2},         {plural_cs, "cs", 1, 0},         {plural_cs, "cs", 4, 1},
      {plural_cs, "cs", 5, 2},         {plural_fr, "fr", 0, 0},         {plural_fr, "fr", 1, 0},
      {plural_fr, "fr", 2, 1},         {plural_one_other, "en", 0, 1},  {plural_one_other, "en", 1, 0},
      {plural_none, "ja", 1, 0},       {plural_none, "ja", 5, 0},
      {plural_russian, "ru", UINT64_MAX, 2},  // ...615: ends in 15
  };
  // clang-format on
  for (const Case& c : cases) EXPECT_EQ(c.rule(c.n), c.form) << c.name << " " << c.n;
}

TEST(PluralRules, FormCountsOfTheLanguageTable) {
  // Only languages without exactly two forms are listed; the loop expects two for a code that is
  // not found here.
  const std::map<std::string_view, std::size_t> expected = {{"ar", 6}, {"cs", 3}, {"ru", 3},      {"uk", 3},
                                                            {"pl", 3}, {"ja", 1}, {"zh-hans", 1}, {"zh-hant", 1}};
  // A new language changes this count, and needs an entry in the map above unless it has two
  // forms. The assertion also ends the test before row 0 is read from a table of the wrong size.
  ASSERT_EQ(LANGUAGES.size(), 17u);
  EXPECT_EQ(LANGUAGES[0].code, "en");
  for (const LangInfo& row : LANGUAGES) {
    const auto it = expected.find(row.code);
    EXPECT_EQ(plural_forms(row.plural), it == expected.end() ? 2u : it->second) << row.code;
    EXPECT_EQ(row.rtl, row.code == "ar") << row.code;
  }
}

// No Speaking object is made here, so the test relies on English being the current language when
// none is set.
TEST(Lookup, EnglishReturnsItsArgumentAndPicksTheSingularForOne) {
  const std::string_view text = "Open…";
  // Comparing the pointers shows that the English path hands back the caller's own bytes instead
  // of a copy.
  EXPECT_EQ(t(text).data(), text.data());
  EXPECT_EQ(trn(1, "{n} page", "{n} pages"), "1 page");
  EXPECT_EQ(trn(0, "{n} page", "{n} pages"), "0 pages");
  EXPECT_EQ(trn(2, "{n} page", "{n} pages"), "2 pages");
  EXPECT_EQ(trn(UINT64_MAX, "{n} page", "{n} pages"), "18446744073709551615 pages");
}

TEST(Lookup, FixtureCatalogueTranslatesPlainContextualAndCountedTexts) {
  // The fixture is the current language for as long as this object lives.
  Speaking s{Lang(kFixture)};
  EXPECT_EQ(t("Open…"), "Öffnen…");
  EXPECT_EQ(t("Close"), "Close");
  EXPECT_EQ(translation("Close"), std::nullopt);
  // The same English word gives "Leer" through the key context and "Leertaste" without one, so the
  // two lookups must not share an entry.
  EXPECT_EQ(key_name("Space"), "Leer");
  EXPECT_EQ(t("Space"), "Leertaste");
  EXPECT_EQ(key_name("Esc"), "Esc");
  // An unknown context falls back to the English text, not to the entry without context, which
  // would give "Leertaste".
  EXPECT_EQ(contextual("no such context", "Space"), "Space");
  EXPECT_EQ(trn(1, "{n} page", "{n} pages"), "1 Seite");
  EXPECT_EQ(trn(3, "{n} page", "{n} pages"), "3 Seiten");
  // The catalogue has no row for this pair, so the English forms are used, and 3 picks the English
  // plural.
  EXPECT_EQ(trn(3, "{n} field", "{n} fields"), "3 fields");
}

TEST(Lookup, CountedTextsTakeTheRulesForm) {
  struct Case {
    const LangInfo* lang;
    std::uint64_t n;
    const char* text;
  };
  const Case cases[] = {
      {&kArabicLike, 0, "f0 0"},     {&kArabicLike, 1, "f1 1"},     {&kArabicLike, 2, "f2 2"},
      {&kArabicLike, 7, "f3 7"},     {&kArabicLike, 11, "f4 11"},   {&kArabicLike, 100, "f5 100"},
      {&kArabicLike, 111, "f4 111"}, {&kArabicLike, 102, "f5 102"}, {&kPolishLike, 22, "f1 22"},
      {&kPolishLike, 12, "f2 12"},   {&kPolishLike, 25, "f2 25"},   {&kPolishLike, 112, "f2 112"},
      {&kRussianLike, 21, "f0 21"},  {&kRussianLike, 11, "f2 11"},  {&kRussianLike, 111, "f2 111"},
      {&kRussianLike, 23, "f1 23"},
  };
  for (const Case& c : cases) {
    // One language per case: the object ends with the iteration, so the next case does not inherit
    // its forms.
    Speaking s{Lang(*c.lang)};
    EXPECT_EQ(trn(c.n, "{n} page", "{n} pages"), c.text) << c.lang->code << " " << c.n;
  }
}

// The template is read once from left to right, and inserted text is not searched again: with x as
// "{y}" and y as "2", "{x} and {y}" gives "{y} and 2". A name runs from the first open brace to
// the next closing one, the first of two equal names wins, and placeholders without a value or a
// closing brace stay as written.
TEST(Lookup, FmtFillsNamedPlaceholdersOnce) {
  struct Case {
    const char* tpl;
    std::vector<Arg> args;
    const char* out;
  };
  const Case cases[] = {
      {"Saved {place}", {}, "Saved {place}"}, {"a {b", {{"b", "x"}}, "a {b"},
      {"{x}{x}", {{"x", "1"}}, "11"},         {"{x} and {y}", {{"x", "{y}"}, {"y", "2"}}, "{y} and 2"},
      {"{a{b}!", {{"a{b", "v"}}, "v!"},       {"{x}", {{"x", "first"}, {"x", "second"}}, "first"},
      {"} {} {", {{"", "E"}}, "} E {"},
  };
  for (const Case& c : cases) EXPECT_EQ(fmt(c.tpl, c.args), c.out) << c.tpl;
}

TEST(Labels, InSentenceLowerCasesExceptInGerman) {
  {
    Speaking s{lang("fr")};
    const CowText out = in_sentence("Rotate Page");
    EXPECT_EQ(out, "rotate page");
    // The dotted capital İ becomes two code points, i and a combining dot, so the result can hold
    // more characters than the label.
    EXPECT_EQ(in_sentence("ÉDITER İ"), "éditer i̇");  // full case mapping
  }
  {
    // German writes nouns with a capital inside a sentence, so the label has to come back as it
    // is.
    Speaking s{lang("de")};
    const std::string_view label = "Rotate Page";
    const CowText out = in_sentence(label);
    EXPECT_TRUE(out.is_borrowed());
    // The result views the label's own bytes, so the label has to outlive it.
    EXPECT_EQ(out.view().data(), label.data());
  }
}

TEST(Labels, CommandAndActionLabelsComposeTranslatedTemplates) {
  Speaking s{Lang(kFixture)};
  struct Case {
    const char* label;
    const char* out;
  };
  // "Undo Change Title" is taken apart in steps: "Change Title" matches "Change {key}", Title
  // becomes Titel, the action becomes "Titel ändern", and that fills "Undo {action}". Colour has
  // no entry of its own, so that action stays English as a whole while Undo is still translated. A
  // document's name, as in "Fill in Name", is inserted untranslated.
  const Case cases[] = {
      {"Undo Fill in Name", "Rückgängig: Name ausfüllen"},
      {"Undo Change Title", "Rückgängig: Titel ändern"},
      {"Undo Change Colour", "Rückgängig: Change Colour"},
      // No "Redo {action}" template: the translated word, a space, the action.
      {"Redo Insert pages from a.pdf", "Wiederholen Seiten aus a.pdf einfügen"},
      {"Undo", "Undo"},
      {"Open…", "Öffnen…"},
  };
  for (const Case& c : cases) EXPECT_EQ(command_label(c.label), c.out) << c.label;
  EXPECT_EQ(action_label("Fill in Name"), "Name ausfüllen");
  EXPECT_EQ(action_label("Import data.fdf"), "Import data.fdf");
}

TEST(Labels, MenuLabelPrefersTheCatalogueEntryOfTheId) {
  {
    Speaking s{Lang(kFixture)};
    // The row for the id wins over the label; an id without a row falls through to the translation
    // of the label, including the Undo templates.
    EXPECT_EQ(menu_label("file.save_as", "Save As…"), "Speichern unter (Kopie)…");
    EXPECT_EQ(menu_label("file.open", "Open…"), "Öffnen…");
    EXPECT_EQ(menu_label("edit.undo", "Undo Fill in Name"), "Rückgängig: Name ausfüllen");
  }
  // The fixture went out of use with the block above, so its row for this id no longer applies.
  EXPECT_EQ(menu_label("file.save_as", "Save As…"), "Save As…");
}

// The encoding after the dot and the modifier after the @ are cut off, the rest is lower-cased
// with hyphens, and parts are then dropped from the end. Chinese regions also yield their script:
// zh_TW tries zh-hant before zh. A tag with nothing left yields no candidates.
TEST(LocaleTags, CandidatesMostSpecificFirst) {
  struct Case {
    const char* tag;
    std::vector<std::string> out;
  };
  const Case cases[] = {
      {"en_US.UTF-8", {"en-us", "en"}},
      {"en_US.UTF-8@euro", {"en-us", "en"}},
      {"zh_TW", {"zh-tw", "zh-hant", "zh"}},
      {"zh-Hans-CN", {"zh-hans-cn", "zh-hans", "zh"}},
      {"zh", {"zh-hans", "zh"}},
      {"zh_HK.Big5", {"zh-hk", "zh-hant", "zh"}},
      {"pt_PT", {"pt-pt", "pt-br", "pt"}},
      {"pt_BR", {"pt-br", "pt"}},
      {"--de__", {"de"}},
      {"", {}},
      {"@x", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(candidates(c.tag), c.out) << c.tag;
}

TEST(LocaleTags, LanguageOfATagAndPreferences) {
  struct Case {
    const char* tag;
    const char* lang;  // null: none
  };
  const Case cases[] = {
      {"C", "en"},           {"POSIX", "en"}, {"C.UTF-8", "en"},    {"pt_PT", "pt-br"},
      {"xx_YY", nullptr},    {"de_AT", "de"}, {"zh_TW", "zh-hant"}, {"ZH", "zh-hans"},
      {"ar_EG.UTF-8", "ar"}, {"en-xa", "en"}, {"", nullptr},
  };
  for (const Case& c : cases) {
    const auto got = lang_from_tag(c.tag);
    if (c.lang == nullptr) {
      EXPECT_EQ(got, std::nullopt) << c.tag;
    } else {
      // The assertion stops the test before an empty result is dereferenced.
      ASSERT_TRUE(got) << c.tag;
      EXPECT_EQ(got->code(), c.lang) << c.tag;
    }
  }
  // A stored preference must equal a known code or "auto" apart from case. Nothing is shortened or
  // trimmed, so "zh" is refused here although the same tag from the system leads to zh-hans.
  EXPECT_EQ(normalize_pref("AUTO"), "auto");
  EXPECT_EQ(normalize_pref("ZH-HANS"), "zh-hans");
  EXPECT_EQ(normalize_pref("zh"), std::nullopt);
  EXPECT_EQ(normalize_pref(" de"), std::nullopt);
  EXPECT_EQ(normalize_pref("en-xa"), std::nullopt);
  EXPECT_EQ(normalize_pref("ar-XB"), std::nullopt);
}

// fake_env is a plain function and cannot capture anything, so the variables it answers from are
// kept here.
std::map<std::string, std::string> g_env;

std::optional<std::string> fake_env(const char* name) {
  const auto it = g_env.find(name);
  if (it == g_env.end()) return std::nullopt;
  return it->second;
}

// LC_ALL comes before LANG, and LANG before LANGUAGE. C and POSIX do not end the search: LC_ALL=C
// with a French LANG gives French. LANGUAGE is a list split at colons whose entries are trimmed,
// and the first known one wins, so "xx: uk_UA :ru" gives uk. English is left when nothing matches.
TEST(SystemLanguage, FromTheEnvironmentInOrder) {
  struct Case {
    std::map<std::string, std::string> env;
    const char* lang;
  };
  const Case cases[] = {
      {{}, "en"},
      {{{"LANG", "fr_FR.UTF-8"}}, "fr"},
      {{{"LC_ALL", "de_DE.UTF-8"}, {"LANG", "fr_FR.UTF-8"}}, "de"},
      {{{"LC_ALL", "C"}, {"LANG", "fr_FR.UTF-8"}}, "fr"},
      {{{"LC_ALL", "C.UTF-8"}, {"LC_MESSAGES", "POSIX"}}, "en"},
      {{{"LC_ALL", " it_IT "}}, "it"},
      {{{"LC_ALL", "xx_YY"}, {"LANG", "pl_PL"}}, "pl"},
      {{{"LC_ALL", "\xFF"}, {"LANG", "ja_JP"}}, "ja"},
      {{{"LANG", "C"}, {"LANGUAGE", "xx: uk_UA :ru"}}, "uk"},
      {{{"LANGUAGE", "::zh_TW"}}, "zh-hant"},
      {{{"LANG", "es_ES"}, {"LANGUAGE", "ru"}}, "es"},
      {{{"LANGUAGE", "xx:yy"}}, "en"},
  };
  for (const Case& c : cases) {
    // The whole map is replaced, so no variable of the previous case stays set.
    g_env = c.env;
    EXPECT_EQ(detect_lang(fake_env).code(), c.lang);
  }
  g_env.clear();
}

}  // namespace
}  // namespace tavrel::ui::i18n
