// The pseudo-locales: the texts found in sources, their transformation, and
// the generated catalogues as the program reads them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "engine/commands.h"
#include "pseudo.h"
#include "speaking.h"
#include "ui/catalog.h"
#include "ui/i18n.h"
#include "ui/text.h"

namespace tavrel::ui::pseudo {
namespace {

TEST(Pseudo, SourceScanFindsTheLiteralsOfLookupCalls) {
  // The outer literal needs its own delimiter because the sample holds a raw literal ending in the
  // plain closing sequence. Being raw, it also hands escapes over undecoded, so the scanner has to
  // decode them itself.
  const std::string_view source = R"src(
    // i18n::t("in a comment") is not a call
    /* i18n::t("nor is this") */
    auto a = i18n::t("Open…");
    auto b = ui::i18n::t ( "Two " "pieces" );
    auto c = i18n::t(R"(raw "quoted")");
    auto d = i18n::t("esc\t\"q\"\u00e9\101\x42");
    auto e = i18n::t(label);                 // a variable: skipped
    auto f = i18n::t("a" + suffix);          // an expression: skipped
    auto g = i18n::trn(items.size() * (2, 3), "{n} page", "{n} pages");
    auto h = i18n::key_name("Space");
    auto k = i18n::contextual("scroll speed", "Fast");
    auto l = i18n::translation("Undo {action}");
    auto m = i18n::fmt(i18n::t("Saved {place}"), {{"place", p}});
    auto n = "i18n::t(\"inside a literal\")";
    auto o = 1'000 + 'x';
    auto q = other::t("not ours");
    auto r = i18n::t(
        "split "  // a comment between
        "over lines");
  )src";
  const std::vector<Key> expected = {
      {"", "Open…"},
      {"", "Two pieces"},
      {"", "raw \"quoted\""},
      {"", "esc\t\"q\"éAB"},
      {"@plural", "{n} page|{n} pages"},
      {"key", "Space"},
      {"scroll speed", "Fast"},
      {"", "Undo {action}"},
      {"", "Saved {place}"},
      {"", "split over lines"},
  };
  EXPECT_EQ(scan_source(source), expected);
  // A literal that never closes yields no key at all, not a partial one.
  EXPECT_TRUE(scan_source("i18n::t(\"unterminated").empty());
}

TEST(Pseudo, LongAndRightToLeftTexts) {
  struct Case {
    const char* english;
    const char* long_form;
    const char* rtl_form;
  };
  // Padding goes before closing punctuation: "Open…" becomes four accented letters, two tildes,
  // then the ellipsis. Placeholders and shortcut symbols pass through unchanged in both forms.
  const Case cases[] = {
      {"Open…", "Öþéñ~~…", "وحعن…"},
      {"Name:", "Ñàɱé~~:", "نامع:"},
      {"{n} pages", "{n} þàĝéš~~~~", "{n} حاغعس"},
      {"Press ⌃⇧S", "Þŕéšš ⌃⇧S~~~~", "حرعسس ⌃⇧S"},
      {"x", "ẋ~", "خ"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(long_text(c.english), c.long_form) << c.english;
    EXPECT_EQ(rtl_text(c.english), c.rtl_form) << c.english;
  }
}

using i18n::testing::Speaking;

TEST(PseudoLocales, CataloguesPassTheChecksAndCoverTheProgramsTexts) {
  for (const i18n::LangInfo& row : i18n::PSEUDO_LOCALES) {
    // The parser is given the row's own number of plural forms and its direction, so each
    // catalogue is checked against the rule it will be used with.
    const catalog::Parsed p = catalog::parse(row.text, i18n::plural_forms(row.plural), row.rtl);
    EXPECT_EQ(p.rejections, std::vector<std::string>()) << row.code;
    EXPECT_GT(p.catalog.plain_texts.size(), 190u) << row.code;
  }
  const i18n::Lang xa = *i18n::pseudo_locale("en-xa");
  // The upper-case spelling checks that the lookup ignores case.
  const i18n::Lang xb = *i18n::pseudo_locale("AR-XB");
  {
    // The block ends this language before the next one starts, as Speaking restores the previous
    // language when it is destroyed.
    Speaking s{xa};
    for (const auto& spec : engine::commands::table()) {
      const std::string_view shown = i18n::t(spec.label);
      // A label that comes back in English fails here, which catches a command the catalogue
      // doesn't cover.
      EXPECT_NE(shown, spec.label) << spec.id;
      EXPECT_EQ(shown.ends_with("…"), spec.label.ends_with("…")) << spec.id;
    }
    // Texts written at lookup calls inside the library itself.
    EXPECT_EQ(i18n::command_label("Undo Fill in Name"), "Ûñðö Ƒîļļ îñ Name~~~~~~~~~~~");
  }
  {
    Speaking s{xb};
    EXPECT_TRUE(has_right_to_left_script(i18n::t("Open…")));
  }
}

TEST(PseudoLocales, PluralEntriesGiveEveryFormOfTheRule) {
  const std::vector<Key> keys = {{"@plural", "{n} page|{n} pages"}, {"", "Open…"}, {"", "Open…"}};
  // Inside this test the two names hide the functions long_text and rtl_text. Static storage keeps
  // the texts and the rows below alive beyond the test body.
  static const std::string long_text = catalogue("en-xa", keys);
  static const std::string rtl_text = catalogue("ar-xb", keys);
  static const i18n::LangInfo xa{"en-xa", "long", long_text, i18n::plural_one_other, false};
  static const i18n::LangInfo xb{"ar-xb", "rtl", rtl_text, i18n::plural_arabic, true};
  // Arabic has six plural forms: zero, one, two, few, many and other.
  EXPECT_EQ(catalog::parse(rtl_text, 6, true).rejections, std::vector<std::string>());
  // The exact count fails if an extra line is written, for instance for the repeated "Open…" key.
  EXPECT_EQ(std::count(long_text.begin(), long_text.end(), '\n'), 7) << long_text;
  {
    Speaking s{i18n::Lang(xa)};
    EXPECT_EQ(i18n::trn(1, "{n} page", "{n} pages"), "1 þàĝé~~~");
    EXPECT_EQ(i18n::trn(2, "{n} page", "{n} pages"), "2 þàĝéš~~~~");
  }
  {
    // Stored in visual order, the placeholder kept whole for the count.
    Speaking s{i18n::Lang(xb)};
    // The counts 3, 1 and 0 fall under the Arabic forms few, one and zero. Only the form for one
    // is built from the singular text.
    EXPECT_EQ(i18n::trn(3, "{n} page", "{n} pages"), "حاغعس 3");
    EXPECT_EQ(i18n::trn(1, "{n} page", "{n} pages"), "حاغع 1");
    EXPECT_EQ(i18n::trn(0, "{n} page", "{n} pages"), "حاغعس 0");
  }
}

TEST(PseudoLocales, OnlyTheEnvironmentChoosesThem) {
  EXPECT_EQ(i18n::Lang::from_code("en-xa"), std::nullopt);
  EXPECT_EQ(i18n::pseudo_locale("de"), std::nullopt);
  for (const i18n::LangInfo& row : i18n::LANGUAGES) EXPECT_NE(row.code, "en-xa");

  ASSERT_EQ(setenv("TAVREL_PSEUDO_LOCALE", "ar-xb", 1), 0);
  EXPECT_EQ(i18n::frame_lang("de").code(), "ar-xb");
  // A real language code in the variable is not a pseudo-locale, so the setting "fr" stands. The
  // change takes effect at once, so the variable is read again after the first call.
  ASSERT_EQ(setenv("TAVREL_PSEUDO_LOCALE", "de", 1), 0);
  EXPECT_EQ(i18n::frame_lang("fr").code(), "fr");
  // The environment is shared by the whole process, so a value left behind would reach later
  // tests.
  ASSERT_EQ(unsetenv("TAVREL_PSEUDO_LOCALE"), 0);
  EXPECT_EQ(i18n::frame_lang("PL").code(), "pl");
  EXPECT_EQ(i18n::frame_lang("auto"), i18n::detect_system_lang());
}

}  // namespace
}  // namespace tavrel::ui::pseudo
