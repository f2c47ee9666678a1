/*
 * Holds the fixed texts of the accessibility rules, categories and statuses, and the small methods
 * that look them up. A Rule, Category or Status is a number that indexes the tables here, so the
 * order of the rows must follow the order of the values. from_id goes the other way, from text to
 * rule. Report::count and Options::defaults build on the same numbers.
 */
#include "a11y/rules.h"

#include <array>

namespace tavrel::a11y {
namespace {

// One rule as the user meets it. All texts are plain, not markup: some contain quotes or >, so
// whoever puts them into HTML must escape them, as report_html does with name and description.
struct RuleRow {
  // The key that from_id compares, so it must be unique among the rows, and changing it makes the
  // old spelling unknown.
  std::string_view id;
  std::string_view name;
  // Decides which table of the HTML report the rule appears in. Rows of one category stand
  // together here, but the report does not depend on it.
  Category category;
  // Short text for the Description column of the HTML report.
  std::string_view description;
  // Longer text that says why the rule matters and what to do about it. The HTML report leaves it
  // out.
  std::string_view explanation;
};

// In rule number order.
constexpr std::array<RuleRow, Rule::kCount> kRules{{
    {"permission-flag", "Accessibility permission flag", Category::Document, "Accessibility permission flag is set",
     "Security settings must allow assistive technology to read the content (\"Enable text access for screen reader "
     "devices\"). Change the document's security to allow it."},
    {"image-only", "Image-only PDF", Category::Document, "Document is not image-only PDF",
     "Pages that are only pictures of text can't be read aloud or searched. Recognize text (OCR) to add a text layer."},
    {"tagged-pdf", "Tagged PDF", Category::Document, "Document is tagged PDF",
     "Tags give the document a logical structure that assistive technology follows. Tag the document in the "
     "program that made it."},
    {"logical-reading-order", "Logical Reading Order", Category::Document,
     "Document structure provides a logical reading order",
     "Check that the tags read in the order a sighted reader would. Correct the tag order in the program that "
     "made the document."},
    {"primary-language", "Primary language", Category::Document, "Text language is specified",
     "Screen readers choose their voice from the document's language. Set it in Document Properties > Advanced > "
     "Language."},
    {"title", "Title", Category::Document, "Document title is showing in title bar",
     "The window should show a meaningful title rather than the file name. Set a title and Initial View > Show: "
     "Document Title."},
    {"bookmarks", "Bookmarks", Category::Document, "Bookmarks are present in large documents",
     "Documents of more than 20 pages need bookmarks for navigation. Add bookmarks for the main sections."},
    {"color-contrast", "Color contrast", Category::Document, "Document has appropriate color contrast",
     "Text must contrast enough with its background for people with low vision. Check the colours by eye or with a "
     "contrast tool."},
    {"tagged-content", "Tagged content", Category::PageContent, "All page content is tagged",
     "Everything on a page must be tagged or marked as an artifact (decoration, headers, footers). Tag the untagged "
     "content."},
    {"tagged-annotations", "Tagged annotations", Category::PageContent, "All annotations are tagged",
     "Comments, links and fields must be in the tag tree to be announced. Tag the annotations."},
    {"tab-order", "Tab order", Category::PageContent, "Tab order is consistent with structure order",
     "Pages with links, comments or fields should tab in structure order. The fix sets each page's tab order to Use "
     "Document Structure."},
    {"character-encoding", "Character encoding", Category::PageContent, "Reliable character encoding is provided",
     "Fonts must map their characters to Unicode so text can be read and copied. Fix the fonts or recreate the PDF."},
    {"tagged-multimedia", "Tagged multimedia", Category::PageContent, "All multimedia objects are tagged",
     "Video, sound and rich media must be tagged to be announced. Tag the multimedia annotations."},
    {"screen-flicker", "Screen flicker", Category::PageContent, "Page will not cause screen flicker",
     "Animation that flashes can cause seizures. Check scripts and media for flicker."},
    {"scripts", "Scripts", Category::PageContent, "No inaccessible scripts",
     "Scripted content must be usable with a keyboard and assistive technology. Check the document's scripts."},
    {"timed-responses", "Timed responses", Category::PageContent, "Page does not require timed responses",
     "People may need more time to respond. Check that nothing has a time limit."},
    {"navigation-links", "Navigation links", Category::PageContent, "Navigation links are not repetitive",
     "Repeated navigation links should be skippable. Check links that appear on every page."},
    {"tagged-form-fields", "Tagged form fields", Category::Forms, "All form fields are tagged",
     "Form fields must be in the tag tree (Form tags) to be announced. Tag the form fields."},
    {"field-descriptions", "Field descriptions", Category::Forms, "All form fields have description",
     "Each field needs a tooltip that says what to enter. Add one in Field Properties > General > Tooltip."},
    {"figures-alt-text", "Figures alternate text", Category::AlternateText, "Figures require alternate text",
     "Pictures need alternate text that describes them, or must be marked decorative. Add alternate text to each "
     "figure."},
    {"nested-alt-text", "Nested alternate text", Category::AlternateText, "Alternate text that will never be read",
     "Alternate text inside an element that already has alternate text is never read. Remove the inner alternate "
     "text."},
    {"alt-text-associated", "Associated with content", Category::AlternateText,
     "Alternate text must be associated with some content",
     "Alternate text on an element without page content is never reached. Remove it or attach the element to content."},
    {"alt-text-hides-annotation", "Hides annotation", Category::AlternateText,
     "Alternate text should not hide annotation",
     "Alternate text on an element that contains a link or field hides that annotation from assistive technology. Move "
     "the alternate text."},
    {"other-elements-alt-text", "Other elements alternate text", Category::AlternateText,
     "Other elements that require alternate text",
     "Formulas and similar non-text elements need alternate text. Add alternate text to them."},
    {"table-rows", "Rows", Category::Tables, "TR must be a child of Table, THead, TBody, or TFoot",
     "Table rows belong directly in a table or its head, body or foot. Fix the table's tags."},
    {"table-cells", "TH and TD", Category::Tables, "TH and TD must be children of TR",
     "Table cells belong in a row. Fix the table's tags."},
    {"table-headers", "Headers", Category::Tables, "Tables should have headers",
     "Header cells (TH) tell listeners what each column or row holds. Mark the header cells."},
    {"table-regularity", "Regularity", Category::Tables,
     "Tables must contain the same number of columns in each row and rows in each column",
     "Irregular tables confuse cell navigation. Give every row the same number of cells (counting spans)."},
    {"table-summary", "Summary", Category::Tables, "Tables must have a summary",
     "A summary describes the table's purpose and layout. Add a Summary attribute to each table."},
    {"list-items", "List items", Category::Lists, "LI must be a child of L",
     "List items belong in a list. Fix the list's tags."},
    {"lbl-lbody", "Lbl and LBody", Category::Lists, "Lbl and LBody must be children of LI",
     "List labels and bodies belong in a list item. Fix the list's tags."},
    {"heading-nesting", "Appropriate nesting", Category::Headings, "Appropriate nesting",
     "Heading levels shouldn't skip (an H1 followed by an H3). Retag the headings."},
}};

// Indexed by category value, in step with kCategoryIds: entry 1 is "Page Content" here and
// "page_content" there. A new category needs an entry in both; the array size catches one too
// many, but one too few compiles and leaves an empty text at the end.
constexpr std::array<std::string_view, Category::kCount> kCategoryNames{
    "Document", "Page Content", "Forms", "Alternate Text", "Tables", "Lists", "Headings"};
// Lower-case keys with underscores in place of spaces, unlike the rule ids, which use hyphens.
constexpr std::array<std::string_view, Category::kCount> kCategoryIds{
    "document", "page_content", "forms", "alternate_text", "tables", "lists", "headings"};
// Single words, since the HTML report uses them as class names and a space would split one into
// two classes.
constexpr std::array<std::string_view, 4> kStatusNames{"Passed", "Failed", "Manual", "Skipped"};
// The wording for readers. It differs from the names only for the third status, which is "Manual"
// there and "Needs manual check" here.
constexpr std::array<std::string_view, 4> kStatusWords{"Passed", "Failed", "Needs manual check", "Skipped"};

}  // namespace

// The index is not checked, so value_ must be below Category::kCount; report_html keeps to that by
// looping up to kCount. The view returned points to constant text and stays valid for the whole
// program.
std::string_view Category::name() const { return kCategoryNames[value_]; }
std::string_view Category::id() const { return kCategoryIds[value_]; }

// These read the row at value_ without a range check, so a Rule must hold a number below
// Rule::kCount.
std::string_view Rule::id() const { return kRules[value_].id; }
std::string_view Rule::name() const { return kRules[value_].name; }
std::string_view Rule::description() const { return kRules[value_].description; }
std::string_view Rule::explanation() const { return kRules[value_].explanation; }
Category Rule::category() const { return kRules[value_].category; }

// Compares the ids in turn and makes a rule from the row number: "tagged-pdf" is in the third row
// and gives Rule::at(2). The match is exact, including case and hyphens, so "Tagged-PDF" or an
// empty text gives nullopt and the caller has to deal with it.
std::optional<Rule> Rule::from_id(std::string_view id) {
  for (std::size_t n = 0; n < kRules.size(); ++n)
    if (kRules[n].id == id) return Rule::at(n);
  return std::nullopt;
}

// name is the fixed identifier and word is what a person reads. A new status needs an entry in
// both tables at the same position, and the array size of 4 raised.
std::string_view Status::name() const { return kStatusNames[value_]; }
std::string_view Status::word() const { return kStatusWords[value_]; }

std::size_t Report::count(Status status) const {
  std::size_t n = 0;
  // The comparison gives true or false, which adds 1 or 0. With results Passed, Failed, Failed,
  // the count for Failed is 2; without results it is 0. Each call goes through the list again,
  // since nothing is stored.
  for (const RuleResult& r : results) n += r.status == status;
  return n;
}

// Selects every rule except color contrast, which a caller has to add to the set to have it
// included. A rule added to the table is therefore on by default unless it is excluded here as
// well.
Options Options::defaults() {
  Options options;
  for (std::size_t n = 0; n < Rule::kCount; ++n)
    if (n != Rule::ColorContrast) options.rules.insert(Rule::at(n));
  return options;
}

}  // namespace tavrel::a11y
