// The checker over small generated documents: the document rules, the page
// rules read from content and annotations, the statuses and the cap on
// findings.
#include "a11y/check.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "corpus.h"
#include "pages.h"

namespace tavrel::a11y {
namespace {

using testing::Pages;

// Rules that aren't listed come back as Skipped, so a test sees the findings of its own rules
// only.
Options only(std::initializer_list<Rule> rules) {
  Options options;
  options.rules = rules;
  return options;
}

// The report has an entry for every rule, run or not, and the rule serves as its index. The
// reference points into the report: a temporary report is fine within one expression, but the
// result can't be kept beyond it.
const RuleResult& result(const Report& report, Rule rule) { return report.results.at(rule); }

// Keeps the order of the findings and drops their pages, so comparing the result checks the order
// as well.
std::vector<std::string> messages(const Report& report, Rule rule) {
  std::vector<std::string> out;
  for (const Finding& f : result(report, rule).findings) out.push_back(f.message);
  return out;
}

using Strings = std::vector<std::string>;

// A tagged catalog: a tree root (object 10, no elements) and MarkInfo.
constexpr const char* kTagged = "/StructTreeRoot 10 0 R /MarkInfo << /Marked true >>";

// The empty tree is enough for the structure rules to run and pass. A test that needs elements
// gives object 10 again with a /K.
Pages tagged(std::size_t count = 3) {
  Pages pages(count, kTagged);
  pages.object(10, "<< /Type /StructTreeRoot >>");
  return pages;
}

// Each case runs one rule on a small document; an empty list of expected messages also means that
// the status is Passed.
TEST(Checker, DocumentRules) {
  // The cases mark what each rule accepts. A tree root counts by its key alone, and so does /First
  // in the outlines. MarkInfo, the language and DisplayDocTitle may be references, but Marked
  // itself may not. The title rule wants both a title that isn't blank and the setting that shows
  // it, and reports whichever is missing. Bookmarks are asked for from 21 pages on. ImageOnly
  // needs an image and no text anywhere, so a document that paints nothing passes.
  const struct {
    const char* name;
    Pages pages;
    Rule rule;
    Strings expected;
  } cases[] = {
      {"no tags and no MarkInfo",
       Pages(1),
       Rule::TaggedPdf,
       {"The document has no tags (structure tree)", "The document isn't marked as tagged (MarkInfo Marked)"}},
      {"tagged and marked", tagged(1), Rule::TaggedPdf, {}},
      {"a tree root key whose value is not examined",
       Pages(1, "/StructTreeRoot 99 0 R /MarkInfo << /Marked true >>"),
       Rule::TaggedPdf,
       {}},
      {"Marked through a reference",
       Pages(1, "/StructTreeRoot 10 0 R /MarkInfo << /Marked 11 0 R >>").object(11, "true"), Rule::TaggedPdf,
       Strings{"The document isn't marked as tagged (MarkInfo Marked)"}},
      {"MarkInfo through a reference",
       Pages(1, "/StructTreeRoot 10 0 R /MarkInfo 11 0 R").object(11, "<< /Marked true >>"),
       Rule::TaggedPdf,
       {}},
      {"no language", Pages(1), Rule::PrimaryLanguage, {"No document language is set"}},
      {"a language of spaces", Pages(1, "/Lang (   )"), Rule::PrimaryLanguage, {"No document language is set"}},
      {"a language through a reference", Pages(1, "/Lang 11 0 R").object(11, "(de-CH)"), Rule::PrimaryLanguage, {}},
      {"a language that is a name", Pages(1, "/Lang /en"), Rule::PrimaryLanguage, {"No document language is set"}},
      {"no title, title shown",
       Pages(1, "/ViewerPreferences << /DisplayDocTitle true >>"),
       Rule::Title,
       {"The document has no title"}},
      {"a title, no viewer preferences",
       Pages(1).object(11, "<< /Title (Report) >>").trailer("Info", "11 0 R"),
       Rule::Title,
       {"The window shows the file name, not the title (Initial View > Show)"}},
      {"a title shown through a reference",
       Pages(1, "/ViewerPreferences << /DisplayDocTitle 12 0 R >>")
           .object(11, "<< /Title <FEFF0054> >>")
           .object(12, "true")
           .trailer("Info", "11 0 R"),
       Rule::Title,
       {}},
      {"a blank title",
       Pages(1, "/ViewerPreferences << /DisplayDocTitle true >>")
           .object(11, "<< /Title ( ) >>")
           .trailer("Info", "11 0 R"),
       Rule::Title,
       {"The document has no title"}},
      {"20 pages without bookmarks", Pages(20), Rule::Bookmarks, {}},
      {"21 pages without bookmarks", Pages(21), Rule::Bookmarks, {"21 pages and no bookmarks"}},
      {"21 pages, outlines without First",
       Pages(21, "/Outlines << /Type /Outlines >>"),
       Rule::Bookmarks,
       {"21 pages and no bookmarks"}},
      {"21 pages with bookmarks", Pages(21, "/Outlines 11 0 R").object(11, "<< /First 12 0 R >>"), Rule::Bookmarks, {}},
      {"an unencrypted document", Pages(1), Rule::PermissionFlag, {}},
      {"images only",
       Pages(2).draw(0, "/Im Do", "<< /XObject << /Im 20 0 R >> >>").stream(20, "<< /Subtype /Image >>", "x"),
       Rule::ImageOnly,
       {"No page has text: the document appears to be images of pages"}},
      {"an image and some text", Pages(2).draw(0, "BI /W 1 /H 1 ID x EI").draw(1, "BT (a) Tj ET"), Rule::ImageOnly, {}},
      {"nothing painted", Pages(2), Rule::ImageOnly, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The document is a temporary that is gone after this statement, so the report must not depend
    // on it.
    const Report report = check(c.pages.open(), only({c.rule}));
    EXPECT_EQ(messages(report, c.rule), c.expected);
    EXPECT_EQ(result(report, c.rule).status, c.expected.empty() ? Status::Passed : Status::Failed);
    // These rules judge the document as a whole, so their findings name no page.
    for (const Finding& f : result(report, c.rule).findings) EXPECT_FALSE(f.page);
  }
}

TEST(Checker, PageSelectionLimitsOnlyThePageRules) {
  // Text on page 3, an image on page 1; 21 pages, no bookmarks.
  Pages pages(21);
  // draw() and page() count from 0, so the text is on page 3, the image on page 1 and the link on
  // page 2.
  pages.draw(2, "BT (a) Tj ET")
      .draw(0, "BI /W 1 /H 1 ID x EI")
      .page(1, "/Annots [30 0 R]")
      .object(30, "<< /Subtype /Link >>");
  const cos::Document doc = pages.open();
  Options first = Options::defaults();
  // With page 1 alone selected, the text on page 3 goes unseen and ImageOnly fails. The bookmark
  // rule still counts all 21 pages.
  first.pages = std::vector<std::uint32_t>{0};
  const Report one = check(doc, first);
  EXPECT_EQ(messages(one, Rule::ImageOnly), Strings{"No page has text: the document appears to be images of pages"});
  EXPECT_EQ(messages(one, Rule::Bookmarks), Strings{"21 pages and no bookmarks"});

  Options beyond = Options::defaults();
  // The last index is 20, so both numbers lie past the end. They are passed over without an error,
  // and the page rules, left with nothing to judge, pass.
  beyond.pages = std::vector<std::uint32_t>{21, 400};
  const Report none = check(doc, beyond);
  for (Rule r : {Rule::ImageOnly, Rule::TaggedContent, Rule::TaggedAnnotations, Rule::TabOrder, Rule::CharacterEncoding,
                 Rule::TaggedMultimedia, Rule::TaggedFormFields, Rule::FieldDescriptions})
    EXPECT_EQ(result(none, r).status, Status::Passed) << r.id();
  EXPECT_EQ(messages(none, Rule::Bookmarks), Strings{"21 pages and no bookmarks"});
  // The document rules run as usual: one finding for the missing tree and one for the missing
  // mark.
  EXPECT_EQ(result(none, Rule::TaggedPdf).findings.size(), 2u);

  // A page listed twice is looked at twice.
  Options twice = Options::defaults();
  // Page 2 has a link and no /Tabs entry, so it gives one finding each time; repeated pages aren't
  // merged.
  twice.pages = std::vector<std::uint32_t>{1, 1};
  EXPECT_EQ(messages(check(doc, twice), Rule::TabOrder),
            (Strings{"Page 2 doesn't tab in structure order", "Page 2 doesn't tab in structure order"}));
}

TEST(Checker, StatusesOfEveryRule) {
  const cos::Document doc = Pages(1).open();
  const Report defaults = check(doc, Options::defaults());
  ASSERT_EQ(defaults.results.size(), Rule::kCount);
  for (std::size_t n = 0; n < Rule::kCount; ++n) {
    const RuleResult& r = defaults.results[n];
    // Results come in the order of Rule::at(), which is what lets result() use the rule as an
    // index.
    EXPECT_EQ(r.rule, Rule::at(n));
    // Findings belong to failed rules only; a skipped, manual or passed rule has none.
    if (r.status != Status::Failed) {
      EXPECT_TRUE(r.findings.empty()) << r.rule.id();
    }
  }
  // The defaults leave this rule out. Once added, as further down, it is Manual and not judged.
  EXPECT_EQ(result(defaults, Rule::ColorContrast).status, Status::Skipped);
  for (Rule r :
       {Rule::LogicalReadingOrder, Rule::ScreenFlicker, Rule::Scripts, Rule::TimedResponses, Rule::NavigationLinks})
    EXPECT_EQ(result(defaults, r).status, Status::Manual) << r.id();
  // No tag tree: the structure rules could not run.
  for (std::size_t n = Rule::FiguresAltText; n < Rule::kCount; ++n)
    EXPECT_EQ(defaults.results[n].status, Status::Skipped) << Rule::at(n).id();
  // The count takes in ColorContrast, which the defaults leave out, and the structure rules, so it
  // changes with a rule added to either group.
  EXPECT_EQ(defaults.count(Status::Skipped), 14u);

  // Options made without defaults choose no rules, so every one is skipped.
  const Report nothing = check(doc, Options{});
  EXPECT_EQ(nothing.count(Status::Skipped), Rule::kCount);

  Options all = Options::defaults();
  all.rules.insert(Rule::ColorContrast);
  EXPECT_EQ(result(check(doc, all), Rule::ColorContrast).status, Status::Manual);

  // With a tree the structure rules are judged.
  const Report with_tree = check(tagged(1).open(), Options::defaults());
  for (std::size_t n = Rule::FiguresAltText; n < Rule::kCount; ++n)
    EXPECT_EQ(with_tree.results[n].status, Status::Passed) << Rule::at(n).id();
}

TEST(Checker, FindingsAreCappedAtTwoHundred) {
  // Builds a tree of count figures without alternate text, each an object numbered from 100 on,
  // and replaces the empty tree root with one that lists them. Every figure gives one finding.
  const auto figures = [](std::uint32_t count) {
    Pages pages = tagged(1);
    std::string kids;
    for (std::uint32_t i = 0; i < count; ++i) {
      pages.object(100 + i, "<< /S /Figure /K 0 >>");
      kids += std::to_string(100 + i) + " 0 R ";
    }
    pages.object(10, "<< /Type /StructTreeRoot /K [" + kids + "] >>");
    return check(pages.open(), only({Rule::FiguresAltText}));
  };
  const Report exactly = figures(200);
  // At exactly 200 nothing is cut: the last entry is still a real finding, not a line that counts
  // the rest.
  EXPECT_EQ(result(exactly, Rule::FiguresAltText).findings.size(), 200u);
  EXPECT_EQ(result(exactly, Rule::FiguresAltText).findings.back().message, "Figure element: no alternate text");
  const Report over = figures(201);
  // The line with the rest comes on top of the 200, which makes 201 entries for 201 figures as
  // well as for any larger number.
  ASSERT_EQ(result(over, Rule::FiguresAltText).findings.size(), 201u);
  EXPECT_EQ(result(over, Rule::FiguresAltText).findings.back(), (Finding{std::nullopt, "\u2026 and 1 more"}));

  Pages many = tagged(230);
  // All 230 pages use the same content stream, and it is judged again for each page.
  for (std::size_t i = 0; i < 230; ++i) many.page(i, "/Contents 20 0 R");
  many.stream(20, "<< >>", "0 0 1 1 re f");
  const Report pages = check(many.open(), only({Rule::TaggedContent}));
  const auto& findings = result(pages, Rule::TaggedContent).findings;
  ASSERT_EQ(findings.size(), 201u);
  // The page field counts from 0 and the message from 1, so entry 199 is page 200.
  EXPECT_EQ(findings[199], (Finding{199, "Page 200: 1 untagged content item"}));
  // 230 findings less the 200 kept leave 30, and the line that says so belongs to no page.
  EXPECT_EQ(findings[200], (Finding{std::nullopt, "\u2026 and 30 more"}));
}

TEST(Checker, TaggedContentFindings) {
  Pages pages = tagged(3);
  // On page 3 the first fill and the last stroke lie outside the marked section and the fill
  // inside it is tagged, which leaves two items. Page 2 draws nothing and gives no finding.
  pages.draw(0, "0 0 1 1 re f").draw(2, "f /P << /MCID 0 >> BDC f EMC S");
  const Report report = check(pages.open(), only({Rule::TaggedContent}));
  EXPECT_EQ(result(report, Rule::TaggedContent).findings,
            (std::vector<Finding>{{0, "Page 1: 1 untagged content item"}, {2, "Page 3: 2 untagged content items"}}));

  // Without a tree there is one finding for the document in place of one for each of the two
  // pages.
  Pages untagged(3);
  untagged.draw(0, "f").draw(1, "f");
  EXPECT_EQ(result(check(untagged.open(), only({Rule::TaggedContent})), Rule::TaggedContent).findings,
            (std::vector<Finding>{{std::nullopt, "The document isn't tagged, so none of its content is"}}));
  Pages blank(3);
  // The path is used only for clipping and paints nothing, so it isn't a content item. The rule
  // passes here even though the document has no tags.
  blank.draw(0, "0 0 1 1 re W n");
  EXPECT_EQ(result(check(blank.open(), only({Rule::TaggedContent})), Rule::TaggedContent).status, Status::Passed);
}

TEST(Checker, AnnotationRules) {
  // Puts the same annotations on whatever pages it is given, so the two runs below differ only in
  // whether the catalog is tagged.
  const auto annotated = [](Pages pages) {
    return pages
        .page(0, "/Annots [30 0 R 31 0 R 32 0 R 35 0 R 36 0 R << /Subtype /Link >> 37 0 R 38 0 R 39 0 R 40 0 R]")
        .page(1, "/Annots [31 0 R]")
        .page(2, "/Annots [36 0 R] /Tabs /S")
        .object(30, "<< /Subtype /Link >>")
        .object(31, "<< /Subtype /Popup >>")
        .object(32, "<< /Subtype /Widget /T (name) /Parent 33 0 R >>")
        .object(33, "<< /T (address) /Parent 34 0 R >>")
        .object(34, "<< /T (form) >>")
        .object(35, "<< /Contents (no subtype) >>")
        .object(36, "<< /Subtype /Link /StructParent 0 >>")
        .object(37, "<< /Subtype /Screen >>")
        .object(38, "<< /Subtype /PrinterMark >>")
        .object(39, "<< /Subtype /Widget /Parent 41 0 R /StructParent 1 >>")
        .object(40, "<< /Subtype /Sound#FFx >>")
        .object(41, "<< /T (described) /TU (Your name) >>");
  };
  const Options rules = only({Rule::TaggedAnnotations, Rule::TabOrder, Rule::TaggedMultimedia, Rule::TaggedFormFields,
                              Rule::FieldDescriptions});
  const Report report = check(annotated(tagged(3)).open(), rules);
  // Link 36 has a /StructParent and passes, and widgets and the screen annotation go to rules of
  // their own. The popup, the printer's mark and the link written directly into the array give no
  // finding. The byte FF in the last subtype isn't valid UTF-8 and shows as a replacement
  // character.
  EXPECT_EQ(messages(report, Rule::TaggedAnnotations),
            (Strings{"Link annotation on page 1 isn't tagged", "Unknown annotation on page 1 isn't tagged",
                     "Sound\uFFFDx annotation on page 1 isn't tagged"}));
  EXPECT_EQ(messages(report, Rule::TaggedMultimedia), Strings{"Screen annotation on page 1 isn't tagged"});
  EXPECT_EQ(messages(report, Rule::TaggedFormFields), Strings{"Form field on page 1 isn't tagged"});
  // The name is put together from the outermost parent inwards: 34, 33, 32. Widget 39 isn't
  // reported, because its parent 41 has a description.
  EXPECT_EQ(messages(report, Rule::FieldDescriptions),
            Strings{"Field \"form.address.name\" on page 1 has no description (tooltip)"});
  // Page 2 has no /Tabs either, but a popup alone doesn't call for one; page 3 sets the structure
  // order.
  EXPECT_EQ(messages(report, Rule::TabOrder), Strings{"Page 1 doesn't tab in structure order"});
  EXPECT_EQ(result(report, Rule::TaggedAnnotations).findings.front().page, 0u);

  // Without a tag tree nothing is tagged, /StructParent or not.
  const Report untagged = check(annotated(Pages(3)).open(), rules);
  // Link 36 is now reported on both of the pages that list it, since its /StructParent leads to no
  // tree. The direct link still isn't.
  EXPECT_EQ(messages(untagged, Rule::TaggedAnnotations),
            (Strings{"Link annotation on page 1 isn't tagged", "Unknown annotation on page 1 isn't tagged",
                     "Link annotation on page 1 isn't tagged", "Sound\uFFFDx annotation on page 1 isn't tagged",
                     "Link annotation on page 3 isn't tagged"}));
  // The widgets 32 and 39, the second of which passed in the tagged run.
  EXPECT_EQ(messages(untagged, Rule::TaggedFormFields),
            (Strings{"Form field on page 1 isn't tagged", "Form field on page 1 isn't tagged"}));
}

// The rules read each annotation, and the list that names them, without the
// document keeping them: a page of 300,000 links held them all until it
// closed. A stream is read whole, and judged as a dictionary would be.
TEST(Checker, AnnotationsAreReadWithoutBeingKept) {
  // The page's list of annotations is itself an object, 29, so that it too can be tested for being
  // kept.
  Pages pages = tagged(1);
  pages.page(0, "/Annots 29 0 R")
      .object(29, "[30 0 R 31 0 R 32 0 R 34 0 R]")
      .object(30, "<< /Subtype /Link /A << /S /URI /URI (http://e.example) >> >>")
      .stream(31, "<< /Subtype /Link /Length 0 >>", "")
      .object(32, "<< /Subtype /Widget /Parent 33 0 R /F 4 >>")
      .object(33, "<< /T (field) /TU (Tip) >>")
      .object(34, "<< /Subtype /Popup /Parent 30 0 R >>");
  const cos::Document doc = pages.open();
  const Report report = check(doc, only({Rule::TaggedAnnotations, Rule::TaggedFormFields, Rule::FieldDescriptions}));
  // One finding is for link 30 and one for the stream 31, which has a link's entries in its
  // dictionary.
  EXPECT_EQ(messages(report, Rule::TaggedAnnotations),
            (Strings{"Link annotation on page 1 isn't tagged", "Link annotation on page 1 isn't tagged"}));
  EXPECT_EQ(messages(report, Rule::TaggedFormFields), Strings{"Form field on page 1 isn't tagged"});
  // The widget has no description itself; the one on its parent field is enough.
  EXPECT_TRUE(messages(report, Rule::FieldDescriptions).empty());
  // Asked last, after all three rules have read the annotations. Object 33, the field, isn't in
  // the list, so the test says nothing about whether it is kept.
  for (const std::uint32_t num : {29u, 30u, 31u, 32u, 34u}) EXPECT_FALSE(doc.held(num)) << num;
}

TEST(Checker, FieldsAreJudgedOnce) {
  // Two widgets of one field on pages 1 and 2, a widget without a field.
  Pages pages = tagged(3);
  // Object 33 is reached from a widget on each of the two pages, while widget 32 has a parent
  // written directly into it.
  pages.page(0, "/Annots [30 0 R 32 0 R]")
      .page(1, "/Annots [31 0 R]")
      .object(30, "<< /Subtype /Widget /Parent 33 0 R >>")
      .object(31, "<< /Subtype /Widget /Parent 33 0 R >>")
      .object(32, "<< /Subtype /Widget /Parent << /T (direct) >> >>")
      .object(33, "<< /T <FEFF00E9> /TU (   ) >>");
  // The field is reported once, on the first page that shows it, and its /TU of three spaces
  // counts as no description. The direct parent gives no finding though it has a name and no /TU.
  EXPECT_EQ(messages(check(pages.open(), only({Rule::FieldDescriptions})), Rule::FieldDescriptions),
            Strings{"Field \"\u00e9\" on page 1 has no description (tooltip)"});
}

TEST(Checker, CharacterEncoding) {
  // A simple font without an encoding is reported when its descriptor marks it as symbolic, which
  // is what /Flags 4 does, unless it is Symbol or ZapfDingbats; with no descriptor at all it
  // passes. A Type3 font needs an encoding. A Type0 font passes with a Unicode CMap for a known
  // character collection, but not with Identity-H, nor when it has no descendant font. A
  // /ToUnicode entry settles it in every case that has one.
  const struct {
    const char* font;
    const char* reported;  // the name in the finding, or null
  } cases[] = {
      {"<< /Subtype /TrueType /BaseFont /Arial /Encoding /WinAnsiEncoding >>", nullptr},
      {"<< /Subtype /TrueType /BaseFont /Arial /Encoding << /Differences [1 /a] >> /FontDescriptor 61 0 R >>", nullptr},
      {"<< /Subtype /TrueType /BaseFont /Wingdings /FontDescriptor 61 0 R >>", "Wingdings"},
      {"<< /Subtype /TrueType /BaseFont /Wingdings /FontDescriptor 62 0 R >>", nullptr},
      {"<< /Subtype /TrueType /BaseFont /Wingdings /FontDescriptor << /Flags 4.0 >> >>", "Wingdings"},
      {"<< /Subtype /TrueType /BaseFont /Symbol /FontDescriptor 61 0 R >>", nullptr},
      {"<< /Subtype /Type1 /BaseFont /ZapfDingbats /FontDescriptor 61 0 R >>", nullptr},
      {"<< /Subtype /TrueType /FontDescriptor 61 0 R >>", "(unnamed)"},
      {"<< /Subtype /TrueType /BaseFont /Bad#FFName /FontDescriptor 61 0 R >>", "Bad\uFFFDName"},
      {"<< /Subtype /TrueType /BaseFont /Wingdings /FontDescriptor 61 0 R /ToUnicode 63 0 R >>", nullptr},
      {"<< /Subtype /TrueType /BaseFont /Plain >>", nullptr},
      {"<< >>", nullptr},
      {"<< /Subtype /Type3 >>", "(unnamed)"},
      {"<< /Subtype /Type3 /Encoding 64 0 R >>", nullptr},
      {"<< /Subtype /Type0 /BaseFont /Mincho /Encoding /Identity-H /DescendantFonts [65 0 R] >>", "Mincho"},
      {"<< /Subtype /Type0 /BaseFont /Mincho /Encoding /UniJIS-UCS2-H /DescendantFonts [65 0 R] >>", nullptr},
      {"<< /Subtype /Type0 /BaseFont /Mincho /Encoding /UniJIS-UCS2-H /DescendantFonts 66 0 R >>", nullptr},
      {"<< /Subtype /Type0 /BaseFont /Custom /Encoding /Custom-H /DescendantFonts [67 0 R] >>", "Custom"},
      {"<< /Subtype /Type0 /BaseFont /Bare /Encoding /UniGB-UCS2-H >>", "Bare"},
      {"<< /Subtype /Type0 /BaseFont /Mincho /Encoding /Identity-H /ToUnicode 63 0 R >>", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.font);
    Pages pages = tagged(1);
    // The content selects the font but shows no text with it, which is already enough for the font
    // to be judged.
    pages.draw(0, "BT /F 9 Tf ET", "<< /Font << /F 60 0 R >> >>")
        .object(60, c.font)
        .object(61, "<< /Flags 4 >>")
        .object(62, "<< /Flags 32 >>")
        .stream(63, "<< >>", "")
        .object(64, "<< /Differences [] >>")
        .object(65, "<< /CIDSystemInfo << /Registry (Adobe) /Ordering (Japan1) >> >>")
        .object(66, "[65 0 R]")
        .object(67, "<< /CIDSystemInfo << /Ordering (Identity) >> >>");
    const Report report = check(pages.open(), only({Rule::CharacterEncoding}));
    if (c.reported)
      EXPECT_EQ(messages(report, Rule::CharacterEncoding),
                Strings{fmt::format("Font {} on page 1 doesn't map its characters to Unicode", c.reported)});
    else
      EXPECT_EQ(messages(report, Rule::CharacterEncoding), Strings{});
  }

  // Used on pages 2 and 5: one finding, on page 2.
  Pages shared = tagged(5);
  // Page 5 is filled in before page 2, so the order of these calls doesn't decide which page is
  // named.
  shared.draw(4, "BT /F 9 Tf ET", "<< /Font << /F 60 0 R >> >>")
      .draw(1, "BT /F 9 Tf ET", "<< /Font << /F 60 0 R >> >>")
      .object(60, "<< /Subtype /Type3 /BaseFont /Shared >>");
  EXPECT_EQ(result(check(shared.open(), only({Rule::CharacterEncoding})), Rule::CharacterEncoding).findings,
            (std::vector<Finding>{{1, "Font Shared on page 2 doesn't map its characters to Unicode"}}));
}

TEST(Checker, PermissionFlagOfAnEncryptedFile) {
  // The encrypted files are made with an outside tool at a fixed path; on a machine without it the
  // test is skipped and doesn't fail.
  if (!std::filesystem::exists("/usr/bin/qpdf")) GTEST_SKIP() << "no qpdf";
  const std::filesystem::path dir = std::filesystem::path(::testing::TempDir()) / "a11y-permission";
  std::filesystem::create_directories(dir);
  const cos::SharedBuffer plain = Pages(1).bytes();
  cos::testing::write_file(dir / "plain.pdf", std::string(plain->begin(), plain->end()));
  // The two runs differ in a single switch, so the permission to read the text for accessibility
  // is the only thing that can change the result.
  const struct {
    const char* switch_;
    Strings expected;
  } cases[] = {
      {"--accessibility=n", {"The security settings don't allow screen readers to read the text"}},
      {"--accessibility=y", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.switch_);
    const auto out = dir / "rc4.pdf";
    // With AES turned off, a 128-bit key means RC4, which counts as weak, hence the switch that
    // allows it. The lone -- ends the encryption options and the two file names follow.
    const auto run =
        cos::testing::run_peer({"/usr/bin/qpdf", "--allow-weak-crypto", "--encrypt", "", "owner", "128", c.switch_,
                                "--use-aes=n", "--", (dir / "plain.pdf").string(), out.string()},
                               std::chrono::seconds(60));
    // Both cases write to the same file, so if the second run failed unnoticed, the first one's
    // output would be read in its place.
    ASSERT_TRUE(run.out);
    auto doc = cos::Document::open(cos::testing::read_file(out));
    ASSERT_TRUE(doc);
    // Makes sure that the file really is encrypted. A plain document passes this rule, so the
    // second case would otherwise succeed without testing anything.
    ASSERT_TRUE(doc->handlers()[0]);
    EXPECT_EQ(messages(check(*doc, only({Rule::PermissionFlag})), Rule::PermissionFlag), c.expected);
  }
}

TEST(Checker, TwoChecksGiveEqualReports) {
  Pages pages = tagged(2);
  pages.draw(0, "BT /F 9 Tf (a) Tj ET f", "<< /Font << /F 60 0 R >> >>")
      .object(60, "<< /Subtype /Type3 >>")
      .page(1, "/Annots [30 0 R]")
      .object(30, "<< /Subtype /Widget /T (x) >>");
  const cos::Document doc = pages.open();
  Options all = Options::defaults();
  all.rules.insert(Rule::ColorContrast);
  // The same document is checked twice, so whatever the first check leaves behind in it must not
  // change the second report.
  const Report first = check(doc, all);
  EXPECT_EQ(first, check(doc, all));
  // The seven are the language, the title, untagged content on page 1, the Type3 font without an
  // encoding, and for the widget on page 2 its missing tag, missing description and the tab order.
  // ColorContrast is Manual and doesn't count.
  EXPECT_EQ(first.count(Status::Failed), 7u);
}

}  // namespace
}  // namespace tavrel::a11y
