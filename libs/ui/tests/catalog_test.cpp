// The catalogue format: every rejection with its exact text, the tables an
// accepted catalogue becomes, and right-to-left translations in visual order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/bidi.h"
#include "ui/catalog.h"

namespace tavrel::ui::catalog {
namespace {

// The returned list is compared whole and in order, so an extra, missing or reworded rejection
// fails the case. An empty list means that nothing in the text was rejected.
TEST(Catalog, RejectionsWithTheirExactTexts) {
  struct Case {
    // The number of plural forms the language needs, matched against the pieces between bars in a
    // @plural translation. With 6, a translation of five pieces is rejected; with 1, a translation
    // without a bar is accepted.
    std::size_t forms;
    std::string text;
    std::vector<std::string> rejections;
  };
  const Case cases[] = {
      {2, "\tOpen…\tÖffnen\n", {"line 1: trailing ellipsis differs from the English source"}},
      {2, "\tOpen\tÖffnen…\n", {"line 1: trailing ellipsis differs from the English source"}},
      {2, "\tOpen…\tÖffnen…\n", {}},
      {2, "\tSaved {place}\tGespeichert\n", {"line 1: placeholders differ from the English source"}},
      {2, "\t{a} and {b}\t{b} und {a}\n", {}},
      {2, "\t{a} {a}\t{a}\n", {"line 1: placeholders differ from the English source"}},
      {2, "@plural\t{n} page|{n} pages\t{n} Seite|{n} Seiten\n", {}},
      {2, "@plural\t{n} page|{n} pages\t{n} a|{n} b|{n} c\n", {"line 1: expected 2 nonempty plural forms"}},
      {2, "@plural\t{n} page|{n} pages\t{n} Seite|\n", {"line 1: expected 2 nonempty plural forms"}},
      {1, "@plural\t{n} page|{n} pages\t{n} ページ\n", {}},
      {1, "@plural\t{n} page|{n} pages\t{n} a|{n} b\n", {"line 1: expected 1 nonempty plural forms"}},
      {6, "@plural\t{n} page|{n} pages\t{n} 0|{n} 1|{n} 2|{n} 3|{n} 4|{n} 5\n", {}},
      {6, "@plural\t{n} page|{n} pages\t{n} 0|{n} 1|{n} 2|{n} 3|{n} 4\n", {"line 1: expected 6 nonempty plural forms"}},
      {2, "@plural\t{n} pages\t{n} Seiten\n", {"line 1: plural source must be one|other"}},
      {2, "@plural\ta|b|c\tx|y\n", {"line 1: plural source must be one|other"}},
      {2,
       "@plural\t{n} page|pages\tx|y\n",
       {"line 1: English plural forms must be nonempty and have matching placeholders"}},
      {2,
       "@plural\t|{n} pages\tx|y\n",
       {"line 1: English plural forms must be nonempty and have matching placeholders"}},
      {2,
       "@plural\t{n} page|{n} pages\t{n} Seite|Seiten\n",
       {"line 1: plural placeholders differ from the English source"}},
      {2, "@foo\tA\tB\n", {"line 1: unknown reserved context \"@foo\""}},
      {2, "@id\tfile.open\tÖffnen {x}…\n", {}},
      {2, "\tA\\xB\tC\n", {"line 1: unknown escape \\x; use \\n, \\t or \\\\"}},
      {2, "\tA\tB\\\n", {"line 1: trailing backslash; use \\\\ for a literal backslash"}},
      {2, "\tA\\\\\tB\\n\\t\\\\\n", {}},
      {2, "\tA\t\n", {"line 1: source and translation must be nonempty"}},
      {2, "@foo\t\tB\n", {"line 1: source and translation must be nonempty"}},
      {2, "\tClose\tSchließen\n\tClose\tZu\n", {"line 2: duplicate key \"\" / \"Close\""}},
      {2, "k\\t1\tA\tB\nk\\t1\tA\tC\n", {"line 2: duplicate key \"k\\t1\" / \"A\""}},
      {2, "  #\tx\n", {"line 1: expected `context<TAB>source<TAB>translation`"}},
      {2, "  #\n", {"line 1: expected `context<TAB>source<TAB>translation`"}},
      {2, "\tA\tB\tC\n", {"line 1: expected `context<TAB>source<TAB>translation`"}},
      {2, "# comment\tx\n   \n\n\tA\tB\r\n\tC…\tD\r\n", {"line 5: trailing ellipsis differs from the English source"}},
      {2, "key\tSpace\tLeer\n\tSpace\tLeertaste\n", {}},
      // A rejected first occurrence leaves the key free for a later one.
      {2, "\tX…\tY\n\tX…\tY…\n", {"line 1: trailing ellipsis differs from the English source"}},
  };
  for (const Case& c : cases) {
    // The false leaves translations in logical order; the right-to-left test below passes true.
    EXPECT_EQ(parse(c.text, c.forms, false).rejections, c.rejections) << c.text;
  }
}

TEST(Catalog, AcceptedEntriesFillTheirTables) {
  const Parsed p = parse(
      "# header\n"
      "\tClose\tSchließen\n"
      "\tClose\tZu\n"
      "\tA\\tB\tC\\nD\\\\\n"
      "\tCRLF\tja\r\n"
      "key\tSpace\tLeer\n"
      "\tSpace\tLeertaste\n"
      "@id\tfile.save_as\tKopie speichern…\n"
      "@plural\t{n} page|{n} pages\t{n} Seite|{n} Seiten\n",
      2, false);
  const Catalog& c = p.catalog;
  // The first of two equal keys wins; the rejected Zu does not overwrite it.
  EXPECT_EQ(c.plain("Close"), "Schließen");
  // Escapes are decoded in the source as well as in the translation, so the lookup uses a real
  // tab.
  EXPECT_EQ(c.plain("A\tB"), "C\nD\\");
  // The carriage return before the newline is not part of the translation.
  EXPECT_EQ(c.plain("CRLF"), "ja");
  EXPECT_EQ(c.plain("Space"), "Leertaste");
  EXPECT_EQ(c.contextual("key", "Space"), "Leer");
  // Close has an entry without context, but a contextual lookup does not fall back to it.
  EXPECT_EQ(c.contextual("key", "Close"), std::nullopt);
  EXPECT_EQ(c.contextual("nothing", "Space"), std::nullopt);
  EXPECT_EQ(c.id("file.save_as"), "Kopie speichern…");
  // The key is the whole English source, bar included. ASSERT ends the test here on null, before
  // the next line dereferences the pointer.
  ASSERT_NE(c.plural("{n} page|{n} pages"), nullptr);
  EXPECT_EQ(*c.plural("{n} page|{n} pages"), (std::vector<std::string>{"{n} Seite", "{n} Seiten"}));
  EXPECT_EQ(p.rejections.size(), 1u);
  EXPECT_EQ(rejection_text("de", p.rejections[0]),
            "de interface catalog: line 3: duplicate key \"\" / \"Close\"; that entry shows in English");
}

TEST(Catalog, EmptyTextGivesEmptyTables) {
  const Parsed p = parse("", 2, false);
  EXPECT_TRUE(p.rejections.empty());
  EXPECT_TRUE(p.catalog.plain_texts.empty() && p.catalog.contexts.empty() && p.catalog.ids.empty() &&
              p.catalog.plurals.empty());
}

TEST(Catalog, PlaceholdersAndKeptRuns) {
  // The names come back sorted with repeats kept, and the unclosed {c is left out. Sorting lets a
  // translation reorder its placeholders, and keeping repeats makes {a} {a} differ from {a}.
  EXPECT_EQ(placeholders("{b} {a} {b} {c"), (std::vector<std::string_view>{"a", "b", "b"}));
  struct Case {
    const char* text;
    std::vector<std::string> runs;
  };
  // A run is a placeholder or a shortcut. Latin letters touching a modifier sign belong to the
  // shortcut, as in c⌃d, while spaces, brackets and Arabic letters end it. A sign inside braces
  // stays part of the placeholder.
  const Case cases[] = {
      {"Save {name} as {kind}", {"{name}", "{kind}"}},
      {"Press ⌃⇧S (or ⌘S) now", {"⌃⇧S", "⌘S"}},
      {"x⌥[y]{z}", {"x⌥", "{z}"}},
      {"{a⌃b} c⌃d", {"{a⌃b}", "c⌃d"}},
      {"no runs { here", {}},
      {"احفظ⌃S", {"⌃S"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> got;
    for (const catalog::Run& r : kept_runs(c.text, 64)) {
      // Offset and length count bytes, which is what substr needs in UTF-8 text.
      got.emplace_back(std::string_view(c.text).substr(r.offset, r.length));
    }
    EXPECT_EQ(got, c.runs) << c.text;
  }
  // The second argument caps the number of runs: three placeholders give two.
  EXPECT_EQ(kept_runs("{a}{b}{c}", 2).size(), 2u);
}

// Arabic words: "save", "now", "name", "file", "press", "to save".
const std::string kSave = "احفظ";
const std::string kNow = "الآن";
const std::string kName = "اسم";
const std::string kFile = "الملف";
const std::string kPress = "اضغط";
const std::string kToSave = "للحفظ";

TEST(Catalog, RightToLeftTranslationsInVisualOrder) {
  struct Case {
    std::string logical;
    std::string visual;
  };
  // Words swap places while placeholders and shortcuts stay readable. Outer blanks keep their
  // side, and the lines of a text are reordered separately: in the case with a newline the first
  // line keeps its colon at the end.
  const Case cases[] = {
      {kSave + " {name} " + kNow, kNow + " {name} " + kSave},
      {kName + " " + kFile + ":", kFile + " " + kName + ":"},
      {"  " + kName + " " + kFile + ":\t", "  " + kFile + " " + kName + ":\t"},
      // Four words: the colon takes part in the reordering.
      {kName + " " + kFile + " " + kSave + " " + kNow + ":", ":" + kNow + " " + kSave + " " + kFile + " " + kName},
      {kPress + " ⌃⇧S " + kToSave, kToSave + " ⌃⇧S " + kPress},
      {kName + ":\n" + kSave + " " + kNow, kName + ":\n" + kNow + " " + kSave},
      {"Latin only: {x}", "Latin only: {x}"},
  };
  for (const Case& c : cases) EXPECT_EQ(to_visual(c.logical), c.visual) << c.logical;

  // A line that already holds a private-use marker is reordered as it is.
  const std::string marked = kSave + " {name} \uE000";
  // The expected text comes from the plain reordering with a right-to-left base, without any
  // special treatment of {name}.
  std::string plain;
  bidi::push_visual(plain, marked, true);
  EXPECT_EQ(to_visual(marked), plain);
  // Shows that the marker from the input is still there, so the equality above does not compare
  // two texts that both lost it.
  EXPECT_NE(plain.find("\uE000"), std::string::npos);

  // The catalogue of a right-to-left language stores every table's
  // translations in visual order, after the checks on the logical text.
  const Parsed p = parse("\tSave {name} now\t" + kSave + " {name} " + kNow + "\n" + "@plural\t{n} file|{n} files\t" +
                             kFile + " {n}|" + kName + " {n}\n",
                         2, true);
  EXPECT_TRUE(p.rejections.empty());
  // The key stays the English source as written; the reordering touches the translation.
  EXPECT_EQ(p.catalog.plain("Save {name} now"), kNow + " {name} " + kSave);
  // The forms are reordered one by one after the split at the bar. Reordering the unsplit text
  // could swap the forms themselves.
  EXPECT_EQ(*p.catalog.plural("{n} file|{n} files"), (std::vector<std::string>{"{n} " + kFile, "{n} " + kName}));
}

}  // namespace
}  // namespace tavrel::ui::catalog
