// Comments added from a script and read back by qpdf, pdftotext and
// pdftoppm.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "cli_fixture.h"
#include "json/write.h"

namespace tavrel::cli {
namespace {

namespace fs = std::filesystem;
using cos::testing::capture;
using testing::run_cli;
using testing::TempDir;
using testing::write_file;

// A Letter page showing "Hello World" in 12-point Helvetica at (72, 720).
std::string hello_pdf() {
  // Helvetica is named but not embedded and has no width table, which a standard font may omit, so
  // a reader measures "Hello World" with its own figures. The tests allow for that when they
  // compare positions.
  return render::testing::one_page("BT /F1 12 Tf 72 720 Td (Hello World) Tj ET", "/MediaBox [0 0 612 792] ",
                                   "/Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >>");
}

// doc_open of the file, the comment_add calls (argument objects without doc
// and page), doc_save.
testing::CliRun add_comments(const TempDir& dir, const std::vector<std::string>& calls) {
  // The script is a JSON array put together as text. The path is pasted in unescaped, so it must
  // hold no quote or backslash, and the caller must have written hello.pdf beforehand. As the
  // first document opened it is number 1, which the later steps rely on.
  std::string steps = R"([{"tool": "doc_open", "args": {"path": ")" + (dir / "hello.pdf").string() + R"("}})";
  // Dropping the opening brace of a call lets doc and page go in front of its own members:
  // {"type": "arrow"} becomes {"doc": 1, "page": 1, "type": "arrow"}. The call's own closing brace
  // ends the arguments and the added one ends the step. A call therefore needs at least one
  // member, as {} would leave a comma before the brace.
  for (const std::string& c : calls)
    steps += R"(, {"tool": "comment_add", "args": {"doc": 1, "page": 1, )" + c.substr(1) + "}";
  // Without a path the document is saved over hello.pdf, which is where the tests then look for
  // the annotations.
  steps += R"(, {"tool": "doc_save", "args": {"doc": 1}}])";
  write_file(dir / "steps.json", steps);
  return run_cli({"run", "--script", (dir / "steps.json").string()});
}

// The annotation dictionaries of the file as qpdf's JSON shows them.
std::vector<json::Value> annotations(const fs::path& file) {
  // A qpdf that fails, or output of another shape, gives an empty list. The callers see it as a
  // missing subtype and stop at their assertion.
  std::vector<json::Value> out;
  const auto run = capture({"qpdf", "--json=1", "--json-key=objects", file.string()});
  if (!run || run->status != 0) return out;
  auto parsed = json::parse(run->out);
  if (!parsed) return out;
  const json::Object* objects = (*parsed)["objects"].as_object();
  if (!objects) return out;
  for (const json::Member& m : *objects) {
    const json::Value& v = m.value;
    // An object may stand bare or inside a "value" member, depending on the version of qpdf's
    // JSON. PDF keys keep their slash here, so a dictionary's own entry can't be mistaken for that
    // wrapper.
    const json::Value& dict = v.get("value") ? v["value"] : v;
    // This finds annotations that are objects of their own and carry /Type. One written directly
    // inside a page's /Annots array would not be seen.
    if (dict["/Type"] == json::Value("/Annot")) out.push_back(dict);
  }
  return out;
}

// An entry that isn't a number becomes -1 instead of being left out, so the later entries keep
// their places and the comparison fails at the wrong one. A value that isn't an array gives an
// empty list.
std::vector<double> numbers(const json::Value& array) {
  std::vector<double> out;
  if (const json::Array* items = array.as_array())
    for (const json::Value& n : *items) out.push_back(n.as_f64().value_or(-1));
  return out;
}

// The result is the first match and points into the list, so the list must outlive it. Null means
// there is no such annotation.
const json::Value* of_subtype(const std::vector<json::Value>& list, std::string_view subtype) {
  for (const json::Value& a : list)
    if (a["/Subtype"] == json::Value(std::string(subtype))) return &a;
  return nullptr;
}

TEST(CommentConsole, ArrowHighlightAndReplacementInOtherReaders) {
  TempDir dir;
  write_file(dir / "hello.pdf", hello_pdf());
  // The search text "hello" is in lower case while the page has "Hello", so this also holds the
  // search to ignoring case.
  const auto r = add_comments(
      dir, {R"({"type": "arrow", "from": [100, 100], "to": [200, 150]})", R"({"type": "highlight", "find": "hello"})",
            R"({"type": "replace", "find": "World", "contents": "Earth", "color": "red"})"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("\"undo\": \"Add arrow\""), std::string::npos) << r.out;
  EXPECT_TRUE(
      std::regex_search(r.out, std::regex(R"("comment": \{\s*"id": "[0-9a-f-]{36}",\s*"index": 1,\s*"page": 1\s*\})")))
      << r.out;
  EXPECT_TRUE(std::regex_search(r.out, std::regex(R"("lines": 1)"))) << r.out;
  EXPECT_NE(r.out.find("\"undo\": \"Replace text\""), std::string::npos) << r.out;

  const fs::path file = dir / "hello.pdf";
  const auto list = annotations(file);
  const json::Value* line = of_subtype(list, "/Line");
  ASSERT_TRUE(line) << list.size();
  // The script gives points with y measured down from the top of the page, the file has y going up
  // from the bottom. On this page of height 792, [100, 100] is stored as 100, 792 - 100 = 692 and
  // [200, 150] as 200, 642.
  EXPECT_EQ(numbers((*line)["/L"]), (std::vector<double>{100, 692, 200, 642}));
  EXPECT_EQ(json::write((*line)["/LE"]), R"(["/None","/OpenArrow"])");

  // The highlight spans "Hello" as pdftotext places it, within a point.
  const json::Value* highlight = of_subtype(list, "/Highlight");
  ASSERT_TRUE(highlight);
  const std::vector<double> quad = numbers((*highlight)["/QuadPoints"]);
  // Eight numbers are the four corners of a single quadrilateral. The check also guards the
  // indices used below.
  ASSERT_EQ(quad.size(), 8u);
  const auto words = capture({"pdftotext", "-bbox", file.string(), "-"});
  ASSERT_TRUE(words && words->status == 0);
  std::smatch hello;
  // The pattern contains a parenthesis followed by a quote, which would end a plain raw string,
  // hence the "re" delimiter. The matches point into words->out, so that text must stay alive and
  // unchanged until both numbers are read.
  ASSERT_TRUE(std::regex_search(
      words->out, hello, std::regex(R"re(xMin="([0-9.]+)" yMin="[0-9.]+" xMax="([0-9.]+)" yMax="[0-9.]+">Hello<)re")))
      << words->out;
  // The even entries are the x coordinates. Taking their smallest and largest makes the check
  // independent of the order in which the corners are stored.
  EXPECT_NEAR(std::min({quad[0], quad[2], quad[4], quad[6]}), std::stod(hello[1]), 1);
  EXPECT_NEAR(std::max({quad[0], quad[2], quad[4], quad[6]}), std::stod(hello[2]), 1);

  // The replacement: a red strike-out and a blue caret tied to it, each with
  // an identifier of its own.
  const json::Value* strike = of_subtype(list, "/StrikeOut");
  const json::Value* caret = of_subtype(list, "/Caret");
  ASSERT_TRUE(strike && caret);
  // The request asked for "red", yet the caret must keep this blue.
  EXPECT_EQ(numbers((*caret)["/C"]), (std::vector<double>{0, 0.47, 0.84}));
  EXPECT_NE((*caret)["/NM"], (*strike)["/NM"]);
  // qpdf prints an indirect reference as text such as "12 0 R". The check is that /IRT is a
  // reference at all, not which object it names; /RT then marks the two annotations as one group
  // instead of a comment and its reply.
  EXPECT_TRUE((*caret)["/IRT"].as_string() && (*caret)["/IRT"].as_string()->ends_with(" 0 R"));
  EXPECT_EQ((*caret)["/RT"], json::Value("/Group"));
  EXPECT_EQ((*strike)["/IT"], json::Value("/StrikeOutTextEdit"));

  const auto check = capture({"qpdf", "--check", file.string()});
  ASSERT_TRUE(check);
  EXPECT_EQ(check->status, 0) << check->out;
  // At 36 dots per inch the Letter page is just 306 by 396 pixels, which keeps the drawing quick.
  // The picture goes to a file that starts with "p", so the captured output must stay empty.
  const auto drawn = capture({"pdftoppm", "-r", "36", "-png", file.string(), (dir / "p").string()}, true);
  ASSERT_TRUE(drawn);
  EXPECT_EQ(drawn->status, 0);
  EXPECT_EQ(drawn->out, "");
}

TEST(CommentConsole, TextNotFoundStopsTheScript) {
  TempDir dir;
  write_file(dir / "hello.pdf", hello_pdf());
  const auto r = add_comments(dir, {R"({"type": "highlight", "find": "zzz"})"});
  EXPECT_EQ(r.code, 1);
  // Steps are counted from 1 and the doc_open that add_comments puts in front is the first, so the
  // first comment call is step 2.
  EXPECT_NE(r.err.find("step 2 (comment_add): \"zzz\" was not found on page 1"), std::string::npos) << r.err;
}

// The review tools from a script: a note and a highlight given a status,
// listed, and summarised into a PDF that other readers take.
TEST(CommentConsole, ReviewAndSummaryFromAScript) {
  TempDir dir;
  write_file(dir / "hello.pdf", hello_pdf());
  // The order matters: the status needs the comments to exist, and the summary is made before
  // doc_save, so it has to come from the open document and not from the file on disk.
  const std::string steps = R"([{"tool": "doc_open", "args": {"path": ")" + (dir / "hello.pdf").string() + R"("}},
    {"tool": "comment_add", "args": {"doc": 1, "page": 1, "type": "note", "at": [300, 300], "contents": "Check this"}},
    {"tool": "comment_add", "args": {"doc": 1, "page": 1, "type": "highlight", "find": "hello", "contents": "Why?"}},
    {"tool": "comment_set_status", "args": {"doc": 1, "page": 1, "index": 3, "status": "accepted", "author": "Ann"}},
    {"tool": "comment_list", "args": {"doc": 1}},
    {"tool": "comments_summarize", "args": {"doc": 1, "out": ")" +
                            (dir / "summary.pdf").string() + R"("}},
    {"tool": "doc_save", "args": {"doc": 1}}])";
  write_file(dir / "steps.json", steps);
  const auto r = run_cli({"run", "--script", (dir / "steps.json").string()});
  ASSERT_EQ(r.code, 0) << r.err;
  // The script says "accepted" and the answer shows the capitalised name, as does the undo text.
  EXPECT_NE(r.out.find("\"status\": \"Accepted\""), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\"undo\": \"Set status Accepted\""), std::string::npos) << r.out;

  const auto text = capture({"pdftotext", "-layout", (dir / "summary.pdf").string(), "-"});
  ASSERT_TRUE(text && text->status == 0);
  EXPECT_NE(text->out.find("Summary of Comments on hello.pdf"), std::string::npos) << text->out;
  EXPECT_NE(text->out.find("Subject: Highlight"), std::string::npos) << text->out;
  EXPECT_NE(text->out.find("Check this"), std::string::npos) << text->out;
  // The status was set before the summary was made, but no such line may appear among the comments
  // in it.
  EXPECT_EQ(text->out.find("Accepted set by"), std::string::npos) << text->out;
  // Both results are checked, the new summary and the original that was saved with its comments.
  for (const char* file : {"summary.pdf", "hello.pdf"}) {
    const auto check = capture({"qpdf", "--check", (dir / file).string()});
    ASSERT_TRUE(check);
    EXPECT_EQ(check->status, 0) << file << check->out;
  }
}

}  // namespace
}  // namespace tavrel::cli
