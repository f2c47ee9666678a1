// The thirteen structure rules over small generated tag trees: exact
// findings, the bounded store, and what is read when.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>

#include "a11y/structure.h"
#include "tagged.h"

namespace tavrel::a11y::structure {
namespace {

using testing::check;
using testing::Objects;
using testing::tagged;

using Messages = std::map<Rule, std::vector<std::string>>;

// The rules that found something, with their messages.
Messages messages(const Results& results) {
  Messages out;
  for (const auto& [rule, found] : results.rules) {
    EXPECT_EQ(found.count, found.findings.size()) << rule.id();
    for (const Finding& f : found.findings) out[rule].push_back(f.message);
  }
  return out;
}

// The root over the direct elements given.
Objects tree(std::string kids, std::string root_extra = "") {
  return {{10, "<< /Type /StructTreeRoot " + root_extra + " /K [" + kids + "] >>"},
          {20, "<< /Type /Annot /Subtype /Link /Rect [0 0 10 10] >>"}};
}

std::string el(std::string_view type, std::string_view kids = "", std::string_view extra = "") {
  return "<< /S /" + std::string(type) + " " + std::string(extra) +
         (kids.empty() ? "" : " /K [" + std::string(kids) + "]") + " >> ";
}

// A table with a summary whose rows hold the cells given ("H" a TH, "D" a TD,
// "R" a TD spanning two rows).
std::string table(const std::vector<std::string>& rows, std::string_view extra = "/A << /Summary (s) >>") {
  std::string trs;
  for (const std::string& row : rows) {
    std::string cells;
    for (char c : row) cells += c == 'H' ? el("TH") : c == 'R' ? el("TD", "", "/A << /RowSpan 2 >>") : el("TD");
    trs += el("TR", cells);
  }
  return el("Table", trs, extra);
}

TEST(StructureChecks, FindingsNameTheElementAndSayWhatIsWrong) {
  const struct {
    const char* name;
    Objects objects;
    Messages expected;
  } cases[] = {
      {"figure on page 3 without alternate text",
       tree(el("Figure", "", "/Pg 5 0 R")),
       {{Rule::FiguresAltText, {"Figure element on page 3: no alternate text"}}}},
      {"custom type mapped to Figure",
       tree(el("Fig", "", "/Pg 3 0 R"), "/RoleMap << /Fig /Figure >>"),
       {{Rule::FiguresAltText, {"Figure element on page 1: no alternate text"}}}},
      {"figure with text inside a figure with alternate text", tree(el("Figure", el("Figure", "0"), "/Alt (a)")), {}},
      {"nested alternate text",
       tree(el("Figure", el("Figure", "0", "/Alt (inner)"), "/Alt (outer)")),
       {{Rule::NestedAltText,
         {"Figure element: its alternate text is inside another element's and will never be read"}}}},
      {"alternate text over a link",
       tree(el("Figure", "<< /Type /OBJR /Obj 20 0 R >>", "/Alt (a)")),
       {{Rule::AltTextHidesAnnotation, {"Figure element: alternate text hides an annotation inside it"}}}},
      {"alternate text over a link two levels down",
       tree(el("Figure", el("Span", el("Link", "<< /Type /OBJR /Obj 20 0 R >>")), "/Alt (a)")),
       {{Rule::AltTextHidesAnnotation, {"Figure element: alternate text hides an annotation inside it"}}}},
      {"alternate text without content",
       tree(el("Figure", el("Span"), "/Alt (a) /Pg 4 0 R")),
       {{Rule::AltTextAssociated, {"Figure element on page 2: alternate text on an element with no page content"}}}},
      {"formula without alternate text",
       tree(el("Formula", "0") + el("Formula", "1", "/ActualText (x)")),
       {{Rule::OtherElementsAltText, {"Formula element: no alternate text"}}}},
      {"H1 then H3",
       tree(el("H1") + el("H3")),
       {{Rule::HeadingNesting, {"H3 element: H3 follows an H1; headings should not skip levels"}}}},
      {"first heading H2",
       tree(el("H2")),
       {{Rule::HeadingNesting, {"H2 element: the first heading is an H2; headings should not skip levels"}}}},
      {"H1 H2 H3 H1 H2", tree(el("H1") + el("Sect", el("H2") + el("H3")) + el("H1") + el("H2")), {}},
      {"H1 H H3",
       tree(el("H1") + el("H") + el("H3")),
       {{Rule::HeadingNesting, {"H3 element: H3 follows an H1; headings should not skip levels"}}}},
      {"going back up is no skip",
       tree(el("H1") + el("H5") + el("H3") + el("H4")),
       {{Rule::HeadingNesting, {"H5 element: H5 follows an H1; headings should not skip levels"}}}},
      {"rows of 3, 3 and 2 cells",
       tree(table({"HHH", "DDD", "DD"})),
       {{Rule::TableRegularity, {"Table element: rows have between 2 and 3 columns"}}}},
      {"a cell spanning two rows widens the next", tree(table({"RHH", "DD"})), {}},
      {"a spanning cell counts in the next row only",
       tree(table({"RH", "DD", "DD"})),
       {{Rule::TableRegularity, {"Table element: rows have between 2 and 3 columns"}}}},
      {"spans across columns",
       tree(el("Table", el("TR", el("TH", "", "/A << /ColSpan 3 >>")) + el("TR", el("TD") + el("TD") + el("TD")),
               "/A << /Summary (s) >>")),
       {}},
      {"row groups belong to their table",
       tree(el(
           "Table",
           el("THead", el("TR", el("TH") + el("TH"))) + el("TBody", el("TR", el("TD")) + el("TR", el("TD") + el("TD"))),
           "/A << /Summary (s) >>")),
       {{Rule::TableRegularity, {"Table element: rows have between 1 and 2 columns"}}}},
      {"nested tables are tracked apart",
       tree(el("Table", el("TR", el("TH") + el("TD", table({"HHH"}))) + el("TR", el("TD") + el("TD")),
               "/A << /Summary (s) >>")),
       {}},
      {"TH directly under a Table",
       tree(el("Table", el("TH") + el("TR", el("TD")), "/A << /Summary (s) >>")),
       {{Rule::TableCells, {"TH element: not in a TR"}},
        {Rule::TableHeaders, {"Table element: no header cells (TH)"}}}},
      {"a table without summary or page",
       tree(table({"H"}, "")),
       {{Rule::TableSummary, {"Table element: no summary"}}}},
      {"an empty table",
       tree(el("Table", "", "/Pg 3 0 R")),
       {{Rule::TableHeaders, {"Table element on page 1: no header cells (TH)"}},
        {Rule::TableSummary, {"Table element on page 1: no summary"}}}},
      {"rows and cells out of place",
       tree(el("Sect", el("TR", el("TD")) + el("TD")) + el("Sect", el("THead", el("TR")))),
       {{Rule::TableRows, {"TR element: not in a Table, THead, TBody or TFoot"}},
        {Rule::TableCells, {"TD element: not in a TR"}}}},
      {"lists",
       tree(el("L", el("LI", el("Lbl") + el("LBody"))) + el("Note", el("Lbl")) + el("Sect", el("LI")) +
            el("L", el("LBody"))),
       {{Rule::ListItems, {"LI element: not in an L (list)"}},
        {Rule::LblLBody, {"LBody element: not in an LI (list item)"}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Results results = check(tagged(c.objects));
    EXPECT_TRUE(results.root_found);
    EXPECT_EQ(results.rules.size(), 13u);
    EXPECT_EQ(messages(results), c.expected);
  }
}

TEST(StructureChecks, OnlyEnabledRulesRecord) {
  const Results results = check(tagged(tree(el("Figure") + el("H3"))), {Rule::HeadingNesting, Rule::TaggedPdf});
  ASSERT_EQ(results.rules.size(), 1u);
  EXPECT_EQ(
      messages(results),
      (Messages{{Rule::HeadingNesting, {"H3 element: the first heading is an H3; headings should not skip levels"}}}));
}

TEST(StructureChecks, EachRuleKeepsTheEarliestTwoHundred) {
  // 250 figures, each on page (n mod 3) + 1.
  std::string kids;
  for (int n = 0; n < 250; ++n) kids += el("Figure", "", "/Pg " + std::to_string(3 + n % 3) + " 0 R");
  const Results figures = check(tagged(tree(kids)));
  const RuleFindings& found = figures.rules.at(Rule::FiguresAltText);
  EXPECT_EQ(found.count, 250u);
  ASSERT_EQ(found.findings.size(), kMaxFindings);
  for (std::size_t n = 0; n < kMaxFindings; ++n) ASSERT_EQ(found.findings[n].page, n % 3) << n;

  // 250 nested elements with alternate text and no content: their findings
  // are made as each is finished, innermost first.
  Objects nested{{10, "<< /K 11 0 R >>"}};
  for (std::uint32_t n = 0; n < 250; ++n)
    nested.push_back({11 + n, "<< /S /Span /Alt (a) /Pg " + std::to_string(3 + n % 3) + " 0 R /K " +
                                  std::to_string(12 + n) + " 0 R >>"});
  const Results spans = check(tagged(nested));
  const RuleFindings& unread = spans.rules.at(Rule::AltTextAssociated);
  EXPECT_EQ(unread.count, 250u);
  ASSERT_EQ(unread.findings.size(), kMaxFindings);
  for (std::size_t n = 0; n < kMaxFindings; ++n) ASSERT_EQ(unread.findings[n].page, n % 3) << n;
  EXPECT_EQ(spans.rules.at(Rule::NestedAltText).count, 249u);
}

TEST(StructureChecks, TheStoreKeepsTheEarliestInAnyOrderOfArrival) {
  std::vector<std::uint64_t> seqs(1000);
  std::iota(seqs.begin(), seqs.end(), 0);
  std::shuffle(seqs.begin(), seqs.end(), std::mt19937(7));
  Found found;
  for (std::uint64_t s : seqs)
    if (found.admit(s)) found.keep(Finding{std::nullopt, std::to_string(s)}, s);
  const RuleFindings result = std::move(found).into_result();
  EXPECT_EQ(result.count, 1000u);
  ASSERT_EQ(result.findings.size(), kMaxFindings);
  for (std::size_t n = 0; n < kMaxFindings; ++n) ASSERT_EQ(result.findings[n].message, std::to_string(n));
}

TEST(StructureChecks, FindingTextsAreUtf8) {
  Frame frame;
  frame.type = "Fig\xff\xe2\x82";
  frame.page = 6;
  EXPECT_EQ(finding(frame, "m"), (Finding{6, "Fig\xef\xbf\xbd\xef\xbf\xbd element on page 7: m"}));
}

TEST(StructureChecks, NothingIsReadWithoutAStructureRule) {
  // The object cache counts what was read: the root is loaded only for a
  // structure rule.
  const cos::Document doc = tagged(tree(el("Figure")));
  const auto root = doc.get(*doc.root())->as_dict()->reference("StructTreeRoot");
  ASSERT_TRUE(root);
  const Results none = check(doc, {Rule::TaggedPdf, Rule::ColorContrast});
  EXPECT_EQ(none, Results{});
  EXPECT_FALSE(doc.held(root->num)) << "the structure tree root was loaded";
  EXPECT_FALSE(check(doc).rules.at(Rule::FiguresAltText).findings.empty());
  EXPECT_TRUE(doc.held(root->num));
}

TEST(StructureChecks, TheResultSaysWhetherThereIsATree) {
  // Without a tree the checks never ran: every enabled rule is there, empty,
  // and the result says so, so that the rules are not reported as passed.
  const Results none = check(tagged({}, ""));
  EXPECT_FALSE(none.root_found);
  ASSERT_EQ(none.rules.size(), 13u);
  for (const auto& [rule, found] : none.rules) EXPECT_EQ(found, RuleFindings{}) << rule.id();
  EXPECT_FALSE(check(tagged({{10, "(not a dictionary)"}})).root_found);

  // A root without kids is a tree with nothing wrong in it.
  const Results empty = check(tagged({{10, "<< /Type /StructTreeRoot >>"}}));
  EXPECT_TRUE(empty.root_found);
  ASSERT_EQ(empty.rules.size(), 13u);
  for (const auto& [rule, found] : empty.rules) EXPECT_EQ(found, RuleFindings{}) << rule.id();
}

}  // namespace
}  // namespace tavrel::a11y::structure
