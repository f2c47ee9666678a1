// The accessibility tools from a script: the checker's options read from the
// arguments, the JSON answer, the HTML report written into a new folder, and
// a file made by ghostscript, which tags nothing.
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <functional>

#include <fmt/format.h>

#include "cli_fixture.h"
#include "json/write.h"

namespace tavrel::cli {
namespace {

using testing::CliRun;
using testing::run_cli;
using testing::TempDir;
using testing::write_file;

// Two pages of text in a document whose tag tree is empty.
std::string tagged_pdf() {
  // The catalog claims to be tagged (Marked true) while its tree root has no children, so the text
  // on both pages counts as untagged content. The expected "Page 1: 1 untagged content item" and
  // "Page 2: 1 untagged content item" rest on this.
  return testing::pages_pdf({"[0 0 612 792]", "[0 0 612 792]"},
                            "/StructTreeRoot << /Type /StructTreeRoot >> /MarkInfo << /Marked true >>");
}

// `result` keeps its default value when the run fails or prints no answer of the expected shape,
// so look at `run.code` before reading it.
struct Outcome {
  CliRun run;
  json::Value result;  // the last step's answer
};

// Opens `file` and runs one accessibility tool with the arguments (an
// object's members, without braces).
Outcome check(const TempDir& dir, const std::filesystem::path& file, std::string_view args,
              std::string_view tool = "accessibility_check") {
  // The script opens the file first, so it becomes document 1 and the tool under test is step 2,
  // the number seen in its error messages. Doubled braces are literal ones for fmt: args of "doc":
  // 1 come out as {"doc": 1}. The path goes in unescaped, so it must hold no quote or backslash.
  write_file(dir / "steps.json", fmt::format(R"([{{"tool": "doc_open", "args": {{"path": "{}"}}}},
      {{"tool": "{}", "args": {{{}}}}}])",
                                             file.string(), tool, args));
  Outcome out{run_cli({"run", "--script", (dir / "steps.json").string()}), {}};
  // Each step prints its own answer, one after another, so the search runs from the end. The
  // two-space indent fits only a top-level object, and "failed" is the first key in the answers of
  // both the check and the report.
  const std::size_t last = out.run.out.rfind("{\n  \"failed\"");
  if (out.run.code == 0 && last != std::string::npos) out.result = *json::parse(out.run.out.substr(last));
  return out;
}

// The pointer leads into `result`, so the caller must keep that value alive while using it. Null
// means that there is no results array or no rule with this id.
const json::Value* rule(const json::Value& result, std::string_view id) {
  const json::Array* results = result["results"].as_array();
  if (results == nullptr) return nullptr;
  for (const json::Value& r : *results)
    if (r["rule"] == json::Value(id)) return &r;
  return nullptr;
}

// A missing rule gives "absent" instead of a null pointer, so a comparison fails with a readable
// text.
std::string status(const json::Value& result, std::string_view id) {
  const json::Value* r = rule(result, id);
  const std::string* s = r ? (*r)["status"].as_string() : nullptr;
  return s ? *s : "absent";
}

// The statuses of all 32 rules, in order, as one text.
std::string statuses(const json::Value& result) {
  // Every status is followed by a space, so two answers give the same text only if the same
  // statuses stand in the same order.
  std::string out;
  if (const json::Array* results = result["results"].as_array())
    for (const json::Value& r : *results) out += *r["status"].as_string() + " ";
  return out;
}

TEST(AccessibilityTools, OptionsAndAnswers) {
  TempDir dir;
  write_file(dir / "tagged.pdf", tagged_pdf());
  using Check = std::function<void(const json::Value&)>;
  // The count is captured by value because the returned check runs long after this call has ended.
  // The expected numbers are 32 less the rules that run: naming title twice and bookmarks once
  // leaves 30, since a repeated name counts once.
  const auto skipped = [](std::int64_t n) {
    return [n](const json::Value& r) { EXPECT_EQ(r["skipped"], json::Value(n)); };
  };
  // The answer without options is the baseline for "all": false and "all": null, which must both
  // behave as if the option were not given.
  const std::string defaults = statuses(check(dir, dir / "tagged.pdf", R"("doc": 1)").result);
  // A row with an error text expects the tool to fail and leaves `check` empty; a row with a null
  // error expects success and must supply a check, since the loop calls it.
  const struct {
    const char* args;
    const char* error;  // the failed step's message, or null
    Check check;
  } cases[] = {
      {R"("doc": 1)", nullptr,
       [](const json::Value& r) {
         EXPECT_EQ(r["results"].as_array()->size(), 32u);
         // This is the one rule left out by default. It runs when "all" is true or when "rules"
         // names it, and then asks for a manual look.
         EXPECT_EQ(status(r, "color-contrast"), "skipped");
         EXPECT_EQ(status(r, "logical-reading-order"), "manual");
         EXPECT_EQ(status(r, "table-rows"), "passed");
         const json::Value* title = rule(r, "title");
         ASSERT_NE(title, nullptr);
         EXPECT_EQ((*title)["name"], json::Value("Title"));
         EXPECT_EQ((*title)["category"], json::Value("document"));
         // A finding about the whole document has a null page, while one about page content
         // carries its page number, as with tagged-content below.
         EXPECT_EQ((*title)["findings"].as_array()->at(0)["page"], json::Value());
         const json::Value* content = rule(r, "tagged-content");
         ASSERT_NE(content, nullptr);
         EXPECT_EQ((*content)["category"], json::Value("page_content"));
         EXPECT_EQ((*content)["findings"].as_array()->at(0)["message"], json::Value("Page 1: 1 untagged content item"));
         EXPECT_EQ((*content)["findings"].as_array()->at(0)["page"], json::Value(1));
         // Every rule ends in exactly one of the four states, so the counts add up to 32 whatever
         // the document holds.
         const std::int64_t sum =
             *r["failed"].as_i64() + *r["manual"].as_i64() + *r["passed"].as_i64() + *r["skipped"].as_i64();
         EXPECT_EQ(sum, 32);
         EXPECT_EQ(r["skipped"], json::Value(1));
       }},
      {R"("doc": 1, "all": true)", nullptr,
       [](const json::Value& r) {
         EXPECT_EQ(status(r, "color-contrast"), "manual");
         // Compared with the single skipped rule of the default run, "all" leaves none out.
         EXPECT_EQ(r["skipped"], json::Value(0));
       }},
      {R"("doc": 1, "all": false)", nullptr, [&](const json::Value& r) { EXPECT_EQ(statuses(r), defaults); }},
      {R"("doc": 1, "all": null)", nullptr, [&](const json::Value& r) { EXPECT_EQ(statuses(r), defaults); }},
      {R"("doc": 1, "rules": ["title"])", nullptr,
       [](const json::Value& r) {
         EXPECT_EQ(status(r, "title"), "failed");
         // One rule of 32 runs, which leaves 31 skipped. Skipped rules stay in the results with an
         // empty findings array, as the next line shows for bookmarks.
         EXPECT_EQ(r["skipped"], json::Value(31));
         EXPECT_EQ((*rule(r, "bookmarks"))["findings"], json::Value(json::Array{}));
       }},
      {R"("doc": 1, "rules": ["title", "title", "bookmarks"])", nullptr, skipped(30)},
      {R"("doc": 1, "rules": ["color-contrast"])", nullptr,
       [](const json::Value& r) { EXPECT_EQ(status(r, "color-contrast"), "manual"); }},
      {R"("doc": 1, "rules": [])", nullptr, skipped(32)},
      {R"("doc": 1, "rules": ["Title"])", "unknown rule \"Title\"", nullptr},
      {R"("doc": 1, "rules": "title")", "rules must be an array of strings", nullptr},
      {R"("doc": 1, "categories": ["document"])", nullptr,
       [](const json::Value& r) {
         // Seven document rules run, so 32 - 7 = 25 are skipped. Adding "all" in the next row
         // brings in color-contrast, which belongs to this category too, and the count drops to
         // 24.
         EXPECT_EQ(r["skipped"], json::Value(25));
         EXPECT_EQ(status(r, "color-contrast"), "skipped");
         EXPECT_EQ(status(r, "bookmarks"), "passed");
       }},
      {R"("doc": 1, "categories": ["document"], "all": true)", nullptr, skipped(24)},
      {R"("doc": 1, "categories": [])", nullptr, skipped(32)},
      {R"("doc": 1, "rules": ["title", "table-rows"], "categories": ["tables"])", nullptr,
       [](const json::Value& r) {
         // Given both options, a rule must satisfy both: title is named but is not a table rule,
         // so table-rows alone runs and 31 are skipped.
         EXPECT_EQ(r["skipped"], json::Value(31));
         EXPECT_EQ(status(r, "table-rows"), "passed");
       }},
      {R"("doc": 1, "categories": ["page content"])", "unknown category \"page content\"", nullptr},
      {R"("doc": 1, "pages": [])", "pages must list at least one page", nullptr},
      {R"("doc": 1, "pages": [0])", "page numbers start at 1 (got 0)", nullptr},
      {R"("doc": 1, "pages": [3])", "page 3 is out of range: the document has 2 pages", nullptr},
      {R"("doc": 1, "pages": "1")", "pages must be an array of integers", nullptr},
      {R"("doc": 1, "pages": [2])", nullptr,
       [](const json::Value& r) {
         // The whole array is compared, so a finding for page 1 would fail here. The page keeps
         // its number in the document and is not counted from the start of the selection.
         EXPECT_EQ((*rule(r, "tagged-content"))["findings"],
                   json::Value(json::Array{json::Object{{"message", "Page 2: 1 untagged content item"}, {"page", 2}}}));
       }},
      {R"("doc": 99, "all": "yes")", "all must be true or false", nullptr},
      {R"("doc": 99)", "no open document with id 99 (see doc_list)", nullptr},
  };
  // The last two rows pin the order of the checks: with the unknown document 99 and a wrong "all",
  // the message is about "all", so options are read before the document is looked up.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    const Outcome out = check(dir, dir / "tagged.pdf", c.args);
    if (c.error) {
      EXPECT_NE(out.run.code, 0);
      // The "step 2" prefix also proves that opening the file, step 1, went through and that the
      // tool itself refused.
      EXPECT_NE(out.run.err.find(fmt::format("step 2 (accessibility_check): {}", c.error)), std::string::npos)
          << out.run.err;
    } else {
      // Stops the test before a check can read an answer that was never filled in.
      ASSERT_EQ(out.run.code, 0) << out.run.err;
      c.check(out.result);
    }
  }
}

std::string local_date() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  // tm_year counts from 1900 and tm_mon from 0, so January, stored as 0, prints as 01.
  return fmt::format("{}-{:02}-{:02}", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
}

TEST(AccessibilityTools, ReportIntoANewFolder) {
  TempDir dir;
  write_file(dir / "tagged.pdf", tagged_pdf());
  // Neither "new" nor "folder" exists yet, so the tool has to create both levels.
  const std::filesystem::path path = dir / "new" / "folder" / "report.html";
  // The date is taken before and after the run because midnight may pass in between; the report
  // may then show either day.
  const std::string before = local_date();
  const Outcome out =
      check(dir, dir / "tagged.pdf", R"("doc": 1, "path": ")" + path.string() + "\"", "accessibility_report");
  const std::string after = local_date();
  ASSERT_EQ(out.run.code, 0) << out.run.err;
  EXPECT_EQ(out.result["path"], json::Value(path.string()));
  EXPECT_EQ(status(out.result, "tagged-content"), "failed");
  const cos::SharedBuffer bytes = cos::testing::read_file(path);
  const std::string html(bytes->begin(), bytes->end());
  EXPECT_NE(html.find("tagged.pdf"), std::string::npos);
  EXPECT_TRUE(html.find("Report created: " + before) != std::string::npos ||
              html.find("Report created: " + after) != std::string::npos);
  EXPECT_NE(html.find("Page 1: 1 untagged content item"), std::string::npos);
  // With --noout xmllint prints no document, just its complaints, so empty output together with
  // status 0 means that the HTML parsed without any.
  const auto lint = cos::testing::capture({"xmllint", "--html", "--noout", path.string()}, true);
  ASSERT_TRUE(lint);
  EXPECT_EQ(lint->status, 0);
  EXPECT_EQ(lint->out, "");

  // An unknown document: nothing is written.
  const std::filesystem::path other = dir / "other" / "report.html";
  // The script opens one file, so id 2 belongs to no document.
  const Outcome unknown =
      check(dir, dir / "tagged.pdf", R"("doc": 2, "path": ")" + other.string() + "\"", "accessibility_report");
  EXPECT_NE(unknown.run.code, 0);
  EXPECT_FALSE(std::filesystem::exists(other));
  // The parent folder must be missing too: folders are not created until the document id has been
  // accepted.
  EXPECT_FALSE(std::filesystem::exists(dir / "other"));
}

TEST(AccessibilityTools, GhostscriptFileIsNotTagged) {
  // The test needs this exact path, which is also the one it runs, so a machine without it skips
  // instead of failing.
  if (!std::filesystem::exists("/usr/bin/ps2pdf")) GTEST_SKIP() << "no ps2pdf";
  TempDir dir;
  write_file(dir / "page.ps",
             "%!PS\n/Helvetica findfont 24 scalefont setfont 72 700 moveto (Hello) show\n"
             "72 600 moveto 200 600 lineto stroke showpage\n");
  const auto made = cos::testing::capture({"/usr/bin/ps2pdf", (dir / "page.ps").string(), (dir / "gs.pdf").string()});
  ASSERT_TRUE(made);
  ASSERT_EQ(made->status, 0);
  const Outcome out = check(dir, dir / "gs.pdf", R"("doc": 1, "rules": ["tagged-pdf", "tagged-content"])");
  ASSERT_EQ(out.run.code, 0) << out.run.err;
  // Both findings concern the file as a whole, so their page is null. Their order is part of the
  // comparison: missing tree first, then the missing mark.
  EXPECT_EQ((*rule(out.result, "tagged-pdf"))["findings"],
            json::Value(json::Array{
                json::Object{{"message", "The document has no tags (structure tree)"}, {"page", nullptr}},
                json::Object{{"message", "The document isn't marked as tagged (MarkInfo Marked)"}, {"page", nullptr}},
            }));
  // Without a tag tree there is one finding for the document instead of one for each page, unlike
  // the file from `tagged_pdf`.
  EXPECT_EQ((*rule(out.result, "tagged-content"))["findings"],
            json::Value(json::Array{
                json::Object{{"message", "The document isn't tagged, so none of its content is"}, {"page", nullptr}}}));
}

TEST(AccessibilityTools, FiguresInDisplayedPoints) {
  TempDir dir;
  render::testing::PdfFixture pdf;
  // These objects refer to one another, so their numbers are reserved first and the bodies are set
  // once all the numbers are known.
  const int catalog = pdf.reserve();
  const int pages = pdf.reserve();
  const int root = pdf.reserve();
  const int page = pdf.reserve();
  // The rectangle covers x 72 to 172 and y 700 to 750 in the page's own space, and MCID 0 is the
  // mark by which the figure element finds it.
  const int content = pdf.add_stream("", "/Figure << /MCID 0 >> BDC 72 700 100 50 re f EMC");
  pdf.set(page, "<< /Type /Page /Parent " + std::to_string(pages) +
                    " 0 R /MediaBox [0 0 612 792] /Rotate 90 /Contents " + std::to_string(content) + " 0 R >>");
  const int placed = pdf.add("<< /S /Figure /P " + std::to_string(root) + " 0 R /Pg " + std::to_string(page) +
                             " 0 R /K 0 /Alt (Logo) >>");
  // With neither /Pg nor /K this figure has no place on any page, so it is listed with a null page
  // and a null rect.
  const int loose = pdf.add("<< /S /Figure /P " + std::to_string(root) + " 0 R >>");
  // Two elements written into the root directly: no figure number to give.
  pdf.set(root, "<< /Type /StructTreeRoot /K [" + std::to_string(placed) + " 0 R " + std::to_string(loose) +
                    " 0 R << /S /Figure /K 1 >> << /S /Sect /K [] >>] >>");
  pdf.set(pages, "<< /Type /Pages /Kids [" + std::to_string(page) + " 0 R] /Count 1 >>");
  pdf.set(catalog, "<< /Type /Catalog /Pages " + std::to_string(pages) + " 0 R /StructTreeRoot " +
                       std::to_string(root) + " 0 R >>");
  write_file(dir / "figures.pdf", pdf.build(catalog));
  write_file(dir / "plain.pdf", testing::pages_pdf({"[0 0 612 792]"}));
  const auto figures = [&](const std::string& file) {
    write_file(dir / "steps.json", R"([{"tool": "doc_open", "args": {"path": ")" + (dir / file).string() +
                                       R"("}}, {"tool": "accessibility_figures", "args": {"doc": 1}}])");
    const CliRun run = run_cli({"run", "--script", (dir / "steps.json").string()});
    // An ASSERT would not compile here, because it returns without a value and this lambda returns
    // one.
    EXPECT_EQ(run.code, 0) << run.err;
    const std::size_t last = run.out.rfind("{\n  \"count\"");
    return last == std::string::npos ? json::Value() : *json::parse(run.out.substr(last));
  };
  // The page is turned by 90 degrees, so the figure's y range becomes its horizontal one and its x
  // range the vertical one, measured down from the top: x 72 to 172 and y 700 to 750 give [700,
  // 72, 750, 172].
  EXPECT_EQ(
      json::write(figures("figures.pdf")),
      json::write(json::Object{
          {"count", 2},
          {"figures",
           json::Array{
               json::Object{
                   {"alt", "Logo"}, {"figure", placed}, {"page", 1}, {"rect", json::Array{700.0, 72.0, 750.0, 172.0}}},
               json::Object{{"alt", nullptr}, {"figure", loose}, {"page", nullptr}, {"rect", nullptr}}}},
          {"warnings", json::Array{"2 structure elements written directly into their parents are not listed"}},
      }));
  // With nothing to warn about, the answer has no "warnings" member at all; comparing the written
  // text would show an extra key.
  EXPECT_EQ(json::write(figures("plain.pdf")), json::write(json::Object{{"count", 0}, {"figures", json::Array{}}}));
}

}  // namespace
}  // namespace tavrel::cli
