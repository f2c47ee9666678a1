// The accessibility tools that change a document, run from scripts: figure
// alternate text and decoration, the checker's three fixes and bookmarks
// from tagged headings, with their undo labels; the saved files read back by
// qpdf, the poppler tools and mutool.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <fmt/format.h>

#include "cli_fixture.h"
#include "json/write.h"

namespace tavrel::cli {
namespace {

using cos::testing::capture;
using testing::CliRun;
using testing::run_cli;
using testing::TempDir;
using testing::write_file;

// Two tagged pages with headings (H1 "Chapter One", H2 "Details" and
// "More", H1 "Chapter Two"), a paragraph, a link on page 1 and a figure on
// page 1 whose section is marked with MCID 2. Returns the file and sets the
// figure's object number.
std::string tagged_report(int& figure) {
  render::testing::PdfFixture pdf;
  // Numbers are reserved before the bodies are written because the objects refer to one another: a
  // page names the page tree as its parent, and the page tree lists the page.
  const int catalog = pdf.reserve();
  const int pages = pdf.reserve();
  const int root = pdf.reserve();
  const int document = pdf.reserve();
  const int page1 = pdf.reserve();
  const int page2 = pdf.reserve();
  const int font = pdf.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
  // Wraps one line of text in marked content, so text(0, "H1", 24, 720, "Chapter One") shows
  // "Chapter One" at height 720 under MCID 0. The text goes in unescaped and must not contain
  // parentheses or backslashes.
  const auto text = [](int mcid, std::string_view tag, int size, int y, std::string_view shown) {
    return fmt::format("/{} << /MCID {} >> BDC BT /F1 {} Tf 72 {} Td ({}) Tj ET EMC\n", tag, mcid, size, y, shown);
  };
  // The rectangle spans x 72 to 272 and y 500 to 600, measured from the bottom of a page 792 high.
  // Measured from the top that is 192 to 292, which is the figure's rectangle AnswersAndUndoLabels
  // expects.
  const int content1 = pdf.add_stream("", text(0, "H1", 24, 720, "Chapter One") + text(1, "P", 12, 690, "Body text") +
                                              "/Figure << /MCID 2 >> BDC 0.2 0.4 0.8 rg 72 500 200 100 re f EMC\n" +
                                              text(3, "H2", 18, 450, "Details"));
  // MCIDs count from 0 again on this page, since they need to be unique only within one content
  // stream.
  const int content2 = pdf.add_stream("", text(0, "H2", 18, 720, "More") + text(1, "H1", 24, 600, "Chapter Two"));
  const int link = pdf.add("<< /Type /Annot /Subtype /Link /Rect [72 680 200 700] /Border [0 0 0] >>");
  const std::string resources = " /Resources << /Font << /F1 " + std::to_string(font) + " 0 R >> >>";
  // /StructParents is the page's key in the parent tree below: 0 here and 1 for the second page.
  // Neither page has /Tabs, so the tab-order fix has something to add.
  pdf.set(page1, fmt::format("<< /Type /Page /Parent {} 0 R /MediaBox [0 0 612 792] /Contents {} 0 R /StructParents 0 "
                             "/Annots [{} 0 R]{} >>",
                             pages, content1, link, resources));
  pdf.set(page2, fmt::format("<< /Type /Page /Parent {} 0 R /MediaBox [0 0 612 792] /Contents {} 0 R /StructParents 1"
                             "{} >>",
                             pages, content2, resources));
  // Makes a structure element directly under the document element. The MCID must be the one its
  // content carries on that page, otherwise the tag points at the wrong content.
  const auto element = [&](std::string_view type, int page, int mcid) {
    return pdf.add(fmt::format("<< /S /{} /P {} 0 R /Pg {} 0 R /K {} >>", type, document, page, mcid));
  };
  const int h1 = element("H1", page1, 0);
  const int p = element("P", page1, 1);
  // The figure starts without /Alt, so the tests see alternate text appear and disappear.
  figure = element("Figure", page1, 2);
  const int details = element("H2", page1, 3);
  const int more = element("H2", page2, 0);
  const int h1b = element("H1", page2, 1);
  // Under each page's key, the position in the array is the MCID: on page 1 entry 2 is the figure,
  // on page 2 entry 0 is "More". Reordering an array would tie content to the wrong element.
  const int tree = pdf.add(fmt::format("<< /Nums [0 [{} 0 R {} 0 R {} 0 R {} 0 R] 1 [{} 0 R {} 0 R]] >>", h1, p, figure,
                                       details, more, h1b));
  // The order of /K is the reading order, and so the order in which the headings are expected
  // back.
  pdf.set(document, fmt::format("<< /S /Document /P {} 0 R /K [{} 0 R {} 0 R {} 0 R {} 0 R {} 0 R {} 0 R] >>", root, h1,
                                p, figure, details, more, h1b));
  // The next free key is 2 because 0 and 1 are taken by the two pages.
  pdf.set(root,
          fmt::format("<< /Type /StructTreeRoot /K {} 0 R /ParentTree {} 0 R /ParentTreeNextKey 2 >>", document, tree));
  pdf.set(pages, fmt::format("<< /Type /Pages /Kids [{} 0 R {} 0 R] /Count 2 >>", page1, page2));
  // There is no /Lang and no /ViewerPreferences here, which leaves the language and title fixes
  // something to change.
  pdf.set(catalog, fmt::format("<< /Type /Catalog /Pages {} 0 R /StructTreeRoot {} 0 R /MarkInfo << /Marked true >> "
                               ">>",
                               pages, root));
  return pdf.build(catalog);
}

// The doc_open that script puts in front is results[0], so a test's own first step is results[1].
struct Script {
  CliRun run;
  std::vector<json::Value> results;  // one per step, the failed one and later ones missing
};

// Opens `pdf` as document 1 and runs the steps (JSON objects, comma
// separated).
Script script(const TempDir& dir, const std::filesystem::path& pdf, const std::string& steps) {
  // The path and steps are pasted into the JSON as they are: the path must need no escaping, and
  // steps must hold at least one object because a comma stands before it.
  write_file(dir / "steps.json",
             R"([{"tool": "doc_open", "args": {"path": ")" + pdf.string() + R"("}}, )" + steps + "]");
  Script out{run_cli({"run", "--script", (dir / "steps.json").string()}), {}};
  std::size_t from = 0;
  // A result ends at a closing brace alone at the start of a line, which relies on nested braces
  // being indented. The slice runs up to and including that brace, hence end + 2, and the next one
  // starts after its line feed, at end + 3.
  for (std::size_t end; (end = out.run.out.find("\n}\n", from)) != std::string::npos; from = end + 3) {
    auto value = json::parse(std::string_view(out.run.out).substr(from, end + 2 - from));
    // A result that does not parse still takes a slot, so the ones after it keep their indexes.
    out.results.push_back(value ? std::move(*value) : json::Value());
  }
  return out;
}

// Takes the arguments as bare JSON members without the outer braces and always addresses document
// 1. With empty args the comma is dropped as well: step("edit_undo", "") gives {"tool":
// "edit_undo", "args": {"doc": 1}}.
std::string step(std::string_view tool, std::string_view args) {
  return fmt::format(R"({{"tool": "{}", "args": {{"doc": 1{}{}}}}})", tool, args.empty() ? "" : ", ", args);
}

TEST(AccessibilityEditTools, ArgumentsAndRefusals) {
  TempDir dir;
  int figure = 0;
  write_file(dir / "tagged.pdf", tagged_report(figure));
  write_file(dir / "plain.pdf", testing::pages_pdf({"[0 0 612 792]"}));
  const std::string number = std::to_string(figure);
  // The figure numbers test two separate checks. -1 and 4294967296, one more than 32 unsigned bits
  // can hold, are refused as numbers, while 0 and 1 are accepted as numbers and then found not to
  // be figures. If the large value were cut to 32 bits it would be reported as object 0 instead.
  const struct {
    const char* file;
    std::string step;
    std::string error;  // empty: the step succeeds
  } cases[] = {
      {"tagged.pdf", step("accessibility_set_alt", R"("figure": -1)"),
       "figure must be a figure number from accessibility_figures"},
      {"tagged.pdf", step("accessibility_set_alt", R"("figure": 4294967296)"),
       "figure must be a figure number from accessibility_figures"},
      {"tagged.pdf", step("accessibility_set_alt", R"("figure": 0)"), "object 0 is not a figure"},
      {"tagged.pdf", step("accessibility_set_alt", R"("figure": 1)"), "object 1 is not a figure"},
      {"tagged.pdf", step("accessibility_set_alt", R"("figure": )" + number + R"(, "alt": 5)"), "alt must be a string"},
      {"tagged.pdf", step("accessibility_set_alt", R"("figure": )" + number + R"(, "decorative": "yes")"),
       "decorative must be true or false"},
      {"tagged.pdf", step("accessibility_set_alt", R"("figure": )" + number + R"(, "alt": 5, "decorative": true)"), ""},
      {"plain.pdf", step("accessibility_set_alt", R"("figure": 1)"), "the document has no tags"},
      {"tagged.pdf", step("accessibility_fix", R"("rule": "bookmarks")"), "\"Bookmarks\" has no automatic fix"},
      {"tagged.pdf", step("accessibility_fix", R"("rule": "Title")"), "unknown rule \"Title\""},
      {"tagged.pdf", step("accessibility_fix", R"("rule": "primary-language")"),
       "give the document language (for example en-US)"},
      {"tagged.pdf", step("accessibility_fix", R"("rule": "primary-language", "value": "  ")"),
       "give the document language (for example en-US)"},
      {"tagged.pdf", step("accessibility_fix", R"("rule": "title", "value": 3)"), "value must be a string"},
      {"plain.pdf", step("bookmark_from_structure", ""), "this document has no tagged headings to make bookmarks from"},
  };
  // Every case opens its file in a fresh run, so no case depends on another. The table also pins
  // finer points: a wrong type for alt does not matter once decorative is true, "bookmarks" is a
  // known rule without a fix while "Title" with a capital is unknown, and a language of blanks
  // counts as none.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.step);
    const Script out = script(dir, dir / c.file, c.step);
    if (c.error.empty()) {
      EXPECT_EQ(out.run.code, 0) << out.run.err;
    } else {
      EXPECT_NE(out.run.code, 0);
      // The leading ": " makes the expected text begin right after a prefix, whose wording is left
      // open.
      EXPECT_NE(out.run.err.find(": " + c.error), std::string::npos) << out.run.err;
    }
  }
}

TEST(AccessibilityEditTools, AnswersAndUndoLabels) {
  TempDir dir;
  int figure = 0;
  write_file(dir / "tagged.pdf", tagged_report(figure));
  const std::string number = std::to_string(figure);
  // Nearly every edit is followed by its undo, so that the next one starts from the original file
  // and the undo label belongs to the edit just made. The blank alternate text is the exception:
  // it is followed directly by the decorative step.
  const Script out = script(
      dir, dir / "tagged.pdf",
      step("accessibility_set_alt", R"("figure": )" + number + R"(, "alt": "  Logo ")") + ", " + step("edit_undo", "") +
          ", " + step("accessibility_set_alt", R"("figure": )" + number + R"(, "alt": "   ")") + ", " +
          step("accessibility_set_alt", R"("figure": )" + number + R"(, "decorative": true)") + ", " +
          step("edit_undo", "") + ", " +
          step("accessibility_fix", R"("rule": "primary-language", "value": " de-CH ")") + ", " +
          step("edit_undo", "") + ", " + step("accessibility_fix", R"("rule": "title")") + ", " +
          step("edit_undo", "") + ", " + step("accessibility_fix", R"("rule": "tab-order")") + ", " +
          step("edit_undo", "") + ", " + step("bookmark_from_structure", "") + ", " + step("edit_undo", ""));
  ASSERT_EQ(out.run.code, 0) << out.run.err;
  // Thirteen steps and the doc_open before them. The assertion stops the test here, because the
  // indexes used below would otherwise run past the end.
  ASSERT_EQ(out.results.size(), 14u);
  // Builds the complete expected answer, so an extra or missing member fails as well. Only the
  // alternate text varies between the calls.
  const auto figures = [&](const json::Value& alt) {
    return json::write(json::Object{
        {"count", 1},
        {"figures",
         json::Array{json::Object{
             {"alt", alt}, {"figure", figure}, {"page", 1}, {"rect", json::Array{72.0, 192.0, 272.0, 292.0}}}}}});
  };
  // The blanks around "  Logo " are trimmed.
  EXPECT_EQ(json::write(out.results[1]), figures("Logo"));
  EXPECT_EQ(out.results[2]["undone"], json::Value("Set alternate text"));
  // Text of nothing but blanks leaves the figure without alternate text: it stays in the list,
  // with null.
  EXPECT_EQ(json::write(out.results[3]), figures(nullptr));
  // Marking the figure as decorative takes it off the list altogether, unlike clearing its text.
  EXPECT_EQ(json::write(out.results[4]), json::write(json::Object{{"count", 0}, {"figures", json::Array{}}}));
  EXPECT_EQ(out.results[5]["undone"], json::Value("Mark figure as decorative"));
  EXPECT_EQ(json::write(out.results[6]), json::write(json::Object{{"rule", "primary-language"}, {"status", "passed"}}));
  // The language fix shares its undo label with changes to the initial view, so the label does not
  // mention the language.
  EXPECT_EQ(out.results[7]["undone"], json::Value("Change initial view"));
  EXPECT_EQ(out.results[8]["status"], json::Value("passed"));
  EXPECT_EQ(out.results[9]["undone"], json::Value("Set document title"));
  EXPECT_EQ(json::write(out.results[10]), json::write(json::Object{{"rule", "tab-order"}, {"status", "passed"}}));
  EXPECT_EQ(out.results[11]["undone"], json::Value("Set tab order"));
  const json::Value& made = out.results[12];
  ASSERT_NE(made["bookmarks"].as_array(), nullptr);
  // The headings are gathered under one new bookmark, which is the first in the list;
  // outline_titles checks the same title in the saved file.
  EXPECT_EQ(made["bookmarks"].as_array()->at(0)["title"], json::Value("Untitled"));
  EXPECT_TRUE(made["next"].is_null());
  EXPECT_EQ(out.results[13]["undone"], json::Value("New bookmarks from structure"));
}

// No value is given, so the title has to come from the file name. From "notes.PDF.pdf" both
// endings must go, whatever their case, to leave "notes".
TEST(AccessibilityEditTools, TitleFromTheFileName) {
  TempDir dir;
  int figure = 0;
  write_file(dir / "notes.PDF.pdf", tagged_report(figure));
  const Script out = script(dir, dir / "notes.PDF.pdf",
                            step("accessibility_fix", R"("rule": "title")") + ", " +
                                step("doc_save", R"("path": ")" + (dir / "out.pdf").string() + "\""));
  ASSERT_EQ(out.run.code, 0) << out.run.err;
  const auto info = capture({"pdfinfo", (dir / "out.pdf").string()});
  ASSERT_TRUE(info);
  const std::string first_line = info->out.substr(0, info->out.find('\n'));
  // The space before "notes" rules out a longer word ending the same way, and a title of
  // "notes.PDF" would fail too. The width of the padding after "Title:" is left open.
  EXPECT_TRUE(first_line.starts_with("Title:") && first_line.ends_with(" notes")) << info->out;
}

std::string md5_of_pages(const std::filesystem::path& pdf, const std::filesystem::path& prefix) {
  const auto rendered = capture({"pdftoppm", "-r", "72", pdf.string(), prefix.string()});
  // The function returns a value, so it cannot use the ASSERT macros; a failed tool is recorded
  // and the sums come out short.
  EXPECT_TRUE(rendered && rendered->status == 0);
  std::string sums;
  // The names are those pdftoppm gives a document of two pages; with ten or more it would pad the
  // numbers.
  for (const char* n : {"-1.ppm", "-2.ppm"}) {
    const auto sum = capture({"md5sum", prefix.string() + n});
    // The first 32 characters of md5sum's line are the digest. The file name after it is cut off
    // because it differs between the two files compared.
    EXPECT_TRUE(sum && sum->status == 0);
    if (sum) sums += sum->out.substr(0, 32) + " ";
  }
  return sums;
}

// The heading texts of pdfinfo -struct-text, each with its level: the text
// lines under an H1 to H6 line, white space left out.
std::vector<std::pair<int, std::string>> struct_headings(const std::string& text) {
  std::vector<std::pair<int, std::string>> out;
  std::size_t at = 0;
  while (at < text.size()) {
    // Taking the smaller value covers a last line without a line feed, for which find returns
    // npos.
    const std::size_t end = std::min(text.find('\n', at), text.size());
    const std::string line = text.substr(at, end - at);
    at = end + 1;
    const std::size_t start = line.find_first_not_of(' ');
    // The digit test keeps out other lines starting with H. The length is checked first so that
    // both characters exist.
    if (start == std::string::npos || line.size() < start + 2 || line[start] != 'H' || line[start + 1] < '1' ||
        line[start + 1] > '6')
      continue;
    // The element's text follows on the next line, in double quotes.
    const std::size_t next_end = std::min(text.find('\n', at), text.size());
    // The position is not moved past this line, so the loop reads it once more; it begins with a
    // quote after its indentation and is therefore not mistaken for a heading.
    std::string shown = text.substr(at, next_end - at);
    std::erase_if(shown, [](char c) { return c == ' ' || c == '"'; });
    // The digit's character becomes its number, so a line "H2" followed by "Details" in quotes
    // gives {2, "Details"}.
    out.emplace_back(line[start + 1] - '0', shown);
  }
  return out;
}

// mutool's outline below the first bookmark: each title (white space left
// out) with its depth, the first bookmark's children at 1.
std::vector<std::pair<int, std::string>> outline_titles(const std::string& text) {
  std::vector<std::pair<int, std::string>> out;
  std::size_t at = 0;
  bool first = true;
  while (at < text.size()) {
    const std::size_t end = std::min(text.find('\n', at), text.size());
    const std::string line = text.substr(at, end - at);
    at = end + 1;
    const std::size_t quote = line.find('"');
    // Lines without a quoted title are not bookmarks and are passed over.
    if (quote == std::string::npos) continue;
    // A tab before the first level's titles, one more for each level below.
    const int depth = static_cast<int>(std::count(line.begin(), line.begin() + static_cast<long>(quote), '\t')) - 1;
    std::string title = line.substr(quote + 1, line.find('"', quote + 1) - quote - 1);
    // The first bookmark is the one made to hold the others and has no heading behind it, so it is
    // checked here and left out of the list.
    if (first) {
      EXPECT_EQ(title, "Untitled");
      first = false;
      continue;
    }
    std::erase(title, ' ');
    // With the holder at depth 0, a title after two tabs has depth 1. An H1 bookmark thus has the
    // same number as its heading level, which lets the test compare both lists directly.
    out.emplace_back(depth, title);
  }
  return out;
}

TEST(AccessibilityEditTools, SavedFilesReadByPeers) {
  TempDir dir;
  int figure = 0;
  write_file(dir / "tagged.pdf", tagged_report(figure));
  const std::filesystem::path out = dir / "out.pdf";
  // The edits are left in place this time, so the saved file has to carry all five at once.
  const Script run = script(
      dir, dir / "tagged.pdf",
      step("accessibility_fix", R"("rule": "primary-language", "value": "de-CH")") + ", " +
          step("accessibility_fix", R"("rule": "title", "value": "Quarterly report")") + ", " +
          step("accessibility_fix", R"("rule": "tab-order")") + ", " +
          step("accessibility_set_alt", R"("figure": )" + std::to_string(figure) + R"(, "decorative": true)") + ", " +
          step("bookmark_from_structure", "") + ", " + step("doc_save", R"("path": ")" + out.string() + "\""));
  ASSERT_EQ(run.run.code, 0) << run.run.err;
  // The optional must hold an empty string: qpdf ran and had nothing to report.
  ASSERT_EQ(testing::qpdf_check(out), std::optional<std::string>(""));

  const auto json_run = capture({"qpdf", "--json", out.string()});
  ASSERT_TRUE(json_run && json_run->status == 0);
  const auto parsed = json::parse(json_run->out);
  ASSERT_TRUE(parsed);
  // The "qpdf" member is an array of two: a header, then the map of objects, whose keys look like
  // "obj:5 0 R" next to one named "trailer".
  const json::Array* sections = (*parsed)["qpdf"].as_array();
  ASSERT_TRUE(sections && sections->size() == 2) << json_run->out.substr(0, 400);
  const json::Value& objects = sections->at(1);
  ASSERT_NE(objects.as_object(), nullptr);
  // A direct value as it is, a reference ("5 0 R") as its object's value.
  const auto value = [&](const json::Value& v) -> const json::Value& {
    // References are strings in this JSON and are told apart by their ending " R". Text strings
    // carry a "u:" in front, which is why the expected values below have it.
    const std::string* text = v.as_string();
    if (text && text->ends_with(" R")) return objects["obj:" + *text]["value"];
    return v;
  };
  const json::Value& trailer = objects["trailer"]["value"];
  const json::Value& catalog = value(trailer["/Root"]);
  EXPECT_EQ(value(catalog["/Lang"]), json::Value("u:de-CH"));
  EXPECT_EQ(value(value(catalog["/ViewerPreferences"])["/DisplayDocTitle"]), json::Value(true));
  EXPECT_EQ(value(value(trailer["/Info"])["/Title"]), json::Value("u:Quarterly report"));
  std::size_t pages = 0;
  for (const auto& [key, object] : *objects.as_object())
    if (object["value"]["/Type"] == json::Value("/Page")) {
      EXPECT_EQ(object["value"]["/Tabs"], json::Value("/S")) << key;
      ++pages;
    }
  // Counting guards the loop above, which would also pass if it found no pages at all.
  EXPECT_EQ(pages, 2u);

  // The figure left the tags, and the pages look as they did.
  const auto before = capture({"pdfinfo", "-struct", (dir / "tagged.pdf").string()});
  const auto after = capture({"pdfinfo", "-struct", out.string()});
  ASSERT_TRUE(before && after);
  // The tag must be present before the change, otherwise its absence afterwards would prove
  // nothing.
  EXPECT_NE(before->out.find("Figure"), std::string::npos) << before->out;
  EXPECT_EQ(after->out.find("Figure"), std::string::npos) << after->out;
  // Equal digests mean the rectangle is still drawn and nothing else on the two pages has changed:
  // the figure left the tags but not the page content.
  EXPECT_EQ(md5_of_pages(out, dir / "after"), md5_of_pages(dir / "tagged.pdf", dir / "before"));

  // The bookmarks nest the headings by level, as poppler reads the tags.
  const auto outline = capture({"mutool", "show", out.string(), "outline"});
  const auto structure = capture({"pdfinfo", "-struct-text", out.string()});
  ASSERT_TRUE(outline && structure);
  const auto headings = struct_headings(structure->out);
  // "More" is on page 2 but still belongs under "Chapter One", because the second H1 comes after
  // it in reading order.
  EXPECT_EQ(headings, (std::vector<std::pair<int, std::string>>{
                          {1, "ChapterOne"}, {2, "Details"}, {2, "More"}, {1, "ChapterTwo"}}))
      << structure->out;
  // Compares against the headings read from the tags, so title, depth and order of every bookmark
  // have to agree.
  EXPECT_EQ(outline_titles(outline->out), headings) << outline->out;
}

}  // namespace
}  // namespace tavrel::cli
