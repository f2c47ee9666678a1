// The rules' table, the statuses, the report's counts and the default
// options.
#include <gtest/gtest.h>

#include "a11y/rules.h"

namespace tavrel::a11y {
namespace {

// The category column holds the category's id, such as "page_content", not its display name. The
// views point at string literals, which live as long as the program.
struct Row {
  std::string_view id, name, category, description, explanation;
};

// Rule number order.
const Row kRows[] = {
    {"permission-flag", "Accessibility permission flag", "document", "Accessibility permission flag is set",
     "Security settings must allow assistive technology to read the content (\"Enable text access for screen reader "
     "devices\"). Change the document's security to allow it."},
    {"image-only", "Image-only PDF", "document", "Document is not image-only PDF",
     "Pages that are only pictures of text can't be read aloud or searched. Recognize text (OCR) to add a text layer."},
    {"tagged-pdf", "Tagged PDF", "document", "Document is tagged PDF",
     "Tags give the document a logical structure that assistive technology follows. Tag the document in the "
     "program that made it."},
    {"logical-reading-order", "Logical Reading Order", "document",
     "Document structure provides a logical reading order",
     "Check that the tags read in the order a sighted reader would. Correct the tag order in the program that "
     "made the document."},
    {"primary-language", "Primary language", "document", "Text language is specified",
     "Screen readers choose their voice from the document's language. Set it in Document Properties > Advanced > "
     "Language."},
    {"title", "Title", "document", "Document title is showing in title bar",
     "The window should show a meaningful title rather than the file name. Set a title and Initial View > Show: "
     "Document Title."},
    {"bookmarks", "Bookmarks", "document", "Bookmarks are present in large documents",
     "Documents of more than 20 pages need bookmarks for navigation. Add bookmarks for the main sections."},
    {"color-contrast", "Color contrast", "document", "Document has appropriate color contrast",
     "Text must contrast enough with its background for people with low vision. Check the colours by eye or with a "
     "contrast tool."},
    {"tagged-content", "Tagged content", "page_content", "All page content is tagged",
     "Everything on a page must be tagged or marked as an artifact (decoration, headers, footers). Tag the untagged "
     "content."},
    {"tagged-annotations", "Tagged annotations", "page_content", "All annotations are tagged",
     "Comments, links and fields must be in the tag tree to be announced. Tag the annotations."},
    {"tab-order", "Tab order", "page_content", "Tab order is consistent with structure order",
     "Pages with links, comments or fields should tab in structure order. The fix sets each page's tab order to Use "
     "Document Structure."},
    {"character-encoding", "Character encoding", "page_content", "Reliable character encoding is provided",
     "Fonts must map their characters to Unicode so text can be read and copied. Fix the fonts or recreate the PDF."},
    {"tagged-multimedia", "Tagged multimedia", "page_content", "All multimedia objects are tagged",
     "Video, sound and rich media must be tagged to be announced. Tag the multimedia annotations."},
    {"screen-flicker", "Screen flicker", "page_content", "Page will not cause screen flicker",
     "Animation that flashes can cause seizures. Check scripts and media for flicker."},
    {"scripts", "Scripts", "page_content", "No inaccessible scripts",
     "Scripted content must be usable with a keyboard and assistive technology. Check the document's scripts."},
    {"timed-responses", "Timed responses", "page_content", "Page does not require timed responses",
     "People may need more time to respond. Check that nothing has a time limit."},
    {"navigation-links", "Navigation links", "page_content", "Navigation links are not repetitive",
     "Repeated navigation links should be skippable. Check links that appear on every page."},
    {"tagged-form-fields", "Tagged form fields", "forms", "All form fields are tagged",
     "Form fields must be in the tag tree (Form tags) to be announced. Tag the form fields."},
    {"field-descriptions", "Field descriptions", "forms", "All form fields have description",
     "Each field needs a tooltip that says what to enter. Add one in Field Properties > General > Tooltip."},
    {"figures-alt-text", "Figures alternate text", "alternate_text", "Figures require alternate text",
     "Pictures need alternate text that describes them, or must be marked decorative. Add alternate text to each "
     "figure."},
    {"nested-alt-text", "Nested alternate text", "alternate_text", "Alternate text that will never be read",
     "Alternate text inside an element that already has alternate text is never read. Remove the inner alternate "
     "text."},
    {"alt-text-associated", "Associated with content", "alternate_text",
     "Alternate text must be associated with some content",
     "Alternate text on an element without page content is never reached. Remove it or attach the element to content."},
    {"alt-text-hides-annotation", "Hides annotation", "alternate_text", "Alternate text should not hide annotation",
     "Alternate text on an element that contains a link or field hides that annotation from assistive technology. Move "
     "the alternate text."},
    {"other-elements-alt-text", "Other elements alternate text", "alternate_text",
     "Other elements that require alternate text",
     "Formulas and similar non-text elements need alternate text. Add alternate text to them."},
    {"table-rows", "Rows", "tables", "TR must be a child of Table, THead, TBody, or TFoot",
     "Table rows belong directly in a table or its head, body or foot. Fix the table's tags."},
    {"table-cells", "TH and TD", "tables", "TH and TD must be children of TR",
     "Table cells belong in a row. Fix the table's tags."},
    {"table-headers", "Headers", "tables", "Tables should have headers",
     "Header cells (TH) tell listeners what each column or row holds. Mark the header cells."},
    {"table-regularity", "Regularity", "tables",
     "Tables must contain the same number of columns in each row and rows in each column",
     "Irregular tables confuse cell navigation. Give every row the same number of cells (counting spans)."},
    {"table-summary", "Summary", "tables", "Tables must have a summary",
     "A summary describes the table's purpose and layout. Add a Summary attribute to each table."},
    {"list-items", "List items", "lists", "LI must be a child of L",
     "List items belong in a list. Fix the list's tags."},
    {"lbl-lbody", "Lbl and LBody", "lists", "Lbl and LBody must be children of LI",
     "List labels and bodies belong in a list item. Fix the list's tags."},
    {"heading-nesting", "Appropriate nesting", "headings", "Appropriate nesting",
     "Heading levels shouldn't skip (an H1 followed by an H3). Retag the headings."},
};

// The table repeats the wording on purpose, so a change to a rule's text, id or place has to be
// made here as well. A row's position is the rule's number, counted from 0: kRows[7] must describe
// the rule that Rule::at(7) gives.
TEST(Rules, EveryRuleHasItsIdNameCategoryAndTexts) {
  // This has to stop the test rather than just record a failure, because the loop below indexes
  // kRows up to Rule::kCount and would read past the end of a shorter table.
  ASSERT_EQ(std::size(kRows), Rule::kCount);
  for (std::size_t n = 0; n < Rule::kCount; ++n) {
    const Rule rule = Rule::at(n);
    // Names the rule number in a failure, since the checks below print only the texts that differ.
    SCOPED_TRACE(n);
    EXPECT_EQ(rule.id(), kRows[n].id);
    EXPECT_EQ(rule.name(), kRows[n].name);
    // Rows of one category stand together: 8 for document, 9 for page_content, 2 for forms, 5 for
    // alternate_text, 5 for tables, 2 for lists and 1 for headings, 32 in all.
    EXPECT_EQ(rule.category().id(), kRows[n].category);
    EXPECT_EQ(rule.description(), kRows[n].description);
    EXPECT_EQ(rule.explanation(), kRows[n].explanation);
    // Closes the circle from number to id and back. It also shows that no two rules share an id,
    // since a lookup could return only one of them and the other's row would fail.
    EXPECT_EQ(Rule::from_id(kRows[n].id), rule);
  }
}

// Ids are matched whole and as written. Another case, a space at either end, the empty string and
// a mere beginning all give no rule. "tagged" begins five ids, so a lookup by prefix would have to
// pick one of them.
TEST(Rules, FromIdIsExact) {
  const std::pair<std::string_view, std::optional<Rule>> cases[] = {
      {"tagged-pdf", Rule::TaggedPdf}, {"Tagged-pdf", std::nullopt}, {" tagged-pdf", std::nullopt},
      {"tagged-pdf ", std::nullopt},   {"", std::nullopt},           {"tagged", std::nullopt},
  };
  // The id is printed on failure; the spaces in two of the cases are easy to miss otherwise.
  for (const auto& [id, rule] : cases) EXPECT_EQ(Rule::from_id(id), rule) << id;
}

TEST(Rules, CategoriesAndStatusesHaveTheirTexts) {
  // The position is the category's numeric value, so the order here must follow the enumeration,
  // and ids below must keep the same order as names.
  const std::string_view names[] = {"Document", "Page Content", "Forms",   "Alternate Text",
                                    "Tables",   "Lists",        "Headings"};
  const std::string_view ids[] = {"document", "page_content", "forms", "alternate_text", "tables", "lists", "headings"};
  // The loop runs to Category::kCount, so a new category needs an entry in both arrays at the
  // place of its value.
  for (std::size_t c = 0; c < Category::kCount; ++c) {
    EXPECT_EQ(Category(static_cast<Category::Value>(c)).name(), names[c]);
    EXPECT_EQ(Category(static_cast<Category::Value>(c)).id(), ids[c]);
  }
  // word() is the text meant for readers, and it need not equal name(). Manual shows the
  // difference: its name is "Manual" while its word is "Needs manual check", the wording that the
  // HTML report's summary uses.
  EXPECT_EQ(Status(Status::Passed).word(), "Passed");
  EXPECT_EQ(Status(Status::Failed).word(), "Failed");
  EXPECT_EQ(Status(Status::Manual).name(), "Manual");
  EXPECT_EQ(Status(Status::Manual).word(), "Needs manual check");
  EXPECT_EQ(Status(Status::Skipped).word(), "Skipped");
}

TEST(Rules, ReportCountsEachStatus) {
  Report skipped;
  // One result for each rule, all with the same status, so that status must count 32 and the other
  // three 0.
  for (std::size_t n = 0; n < Rule::kCount; ++n) skipped.results.push_back({{}, Status::Skipped, Rule::at(n)});
  EXPECT_EQ(skipped.count(Status::Skipped), 32u);
  EXPECT_EQ(skipped.count(Status::Passed), 0u);
  EXPECT_EQ(skipped.count(Status::Failed), 0u);
  EXPECT_EQ(skipped.count(Status::Manual), 0u);
  // A report without results counts 0 rather than assuming that the rules it lacks were skipped.
  EXPECT_EQ(Report{}.count(Status::Skipped), 0u);
}

// Colour contrast is the one rule that must be asked for. A caller that wants all 32 inserts it
// into the default set, as the corpus check does.
TEST(Rules, DefaultOptionsLeaveOutColourContrast) {
  const Options options = Options::defaults();
  // No page range is set by default; the member is empty, which differs from a range that has been
  // given.
  EXPECT_FALSE(options.pages);
  // 32 rules less the one left out. Together with the next check this pins the set: a new rule
  // changes the number here and the counts of 32 and 31 in the other tests.
  EXPECT_EQ(options.rules.size(), 31u);
  EXPECT_FALSE(options.rules.contains(Rule::ColorContrast));
  // The first and the last rule, numbers 0 and 31, guard against a set that is filled one short at
  // either end.
  EXPECT_TRUE(options.rules.contains(Rule::PermissionFlag));
  EXPECT_TRUE(options.rules.contains(Rule::HeadingNesting));
}

}  // namespace
}  // namespace tavrel::a11y
