// The bookmark tools, the bookmark listing and page numbering, called as a
// client calls them (1-based pages, paths and positions).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "automation/report.h"
#include "automation_fixture.h"

namespace tavrel::automation {
namespace {

using namespace testing;
using json::Object;
using json::Value;

// A session with `pages` pages open as document 1.
struct Opened {
  TempDir dir;
  Automation a;
  explicit Opened(int pages) {
    write_pdf(dir / "doc.pdf", pages);
    EXPECT_EQ(call_value(a, "doc_open", Object{{"path", (dir / "doc.pdf").string()}})["doc"], Value(1));
  }
  std::string add(const std::string& arguments) {
    // The text is the inside of a JSON object without its braces, added after the document id:
    // "title": "A" becomes {"doc": 1, "title": "A"}.
    return call(a, "bookmark_add", args(R"({"doc": 1, )" + arguments + "}"));
  }
  std::string listing(const std::string& arguments = "") {
    // The comma is added only when there is something to follow it, as JSON allows no trailing
    // comma.
    return call(a, "bookmark_list", args(R"({"doc": 1)" + (arguments.empty() ? "" : ", " + arguments) + "}"));
  }
};

TEST(BookmarkTools, ListingArguments) {
  Opened o(1);
  // An empty listing is complete: next is null and nothing is cut off.
  EXPECT_EQ(o.listing(), R"({"bookmarks":[],"next":null,"truncated":false})");
  // The bounds 1 to 1000 are inclusive, and a null offset counts as not given. 1e30 is refused for
  // its kind, not its size, and "3" is not converted.
  const std::pair<const char*, const char*> cases[] = {
      {R"("limit": 0)", "error: limit must be from 1 to 1000"},
      {R"("limit": 1001)", "error: limit must be from 1 to 1000"},
      {R"("limit": 2.5)", "error: limit must be an integer"},
      {R"("offset": -1)", "error: offset must be 0 or more"},
      {R"("offset": "3")", "error: offset must be an integer"},
      {R"("offset": 1e30)", "error: offset must be an integer"},
      {R"("limit": 1000, "offset": null)", R"({"bookmarks":[],"next":null,"truncated":false})"},
  };
  for (const auto& [arguments, expected] : cases) EXPECT_EQ(o.listing(arguments), expected) << arguments;
  // A negative id is refused for its sign, but 0 goes on to the lookup and fails there.
  EXPECT_EQ(call(o.a, "bookmark_list", args(R"({"doc": -1})")), "error: doc must be positive");
  EXPECT_EQ(call(o.a, "bookmark_list", args(R"({"doc": 0})")), "error: no open document with id 0 (see doc_list)");
}

TEST(BookmarkTools, AddMoveAndListAsAForest) {
  Opened o(3);
  ASSERT_NE(o.add(R"("title": "A", "page": 1)").find(R"("undo":"Add bookmark")"), std::string::npos);
  o.add(R"("title": "A2", "page": 2, "parent": [1])");
  // Inserted ahead of A2, so A1 gets the path [1, 1] and A2 moves to [1, 2].
  o.add(R"("title": "A1", "page": 3, "parent": [1], "position": 0)");  // below 1 counts as 1
  o.add(R"("title": "B", "page": 1)");
  // A page that starts inside a subtree lists its rows at the top level.
  EXPECT_EQ(o.listing(R"("limit": 2)"),
            R"({"bookmarks":[{"children":[{"children":[],"open":false,"page":3,"path":[1,1],"title":"A1"}],)"
            R"("open":true,"page":1,"path":[1],"title":"A"}],"next":2,"truncated":false})");
  // Rows are counted depth first: A, A1, A2, B. The first two were on the page before, so offset 2
  // starts at A2. Its parent is not on this page, yet its path [1, 2] still gives its true place.
  EXPECT_EQ(o.listing(R"("limit": 2, "offset": 2)"),
            R"({"bookmarks":[{"children":[],"open":false,"page":2,"path":[1,2],"title":"A2"},)"
            R"({"children":[],"open":false,"page":1,"path":[2],"title":"B"}],"next":null,"truncated":false})");

  // Moved first among the top level; the error names the path as given.
  ASSERT_NE(call(o.a, "bookmark_move", args(R"({"doc": 1, "path": [2], "position": 1})")).find("Move bookmark"),
            std::string::npos);
  // The order is now B, A, so the top level has no third bookmark for the parent path to start
  // from.
  EXPECT_EQ(call(o.a, "bookmark_move", args(R"({"doc": 1, "path": [1], "parent": [3, 1]})")),
            "error: there is no bookmark at [3, 1]");
  // A is now at [2] and has two children, which puts [2, 3] one past the end.
  EXPECT_EQ(call(o.a, "bookmark_rename", args(R"({"doc": 1, "path": [2, 3], "title": "x"})")),
            "error: there is no bookmark at [2, 3]");
  EXPECT_EQ(call(o.a, "bookmark_delete", args(R"({"doc": 1, "path": []})")), "error: path must not be empty");
  // The page is checked against the document's own page count, and this refusal leaves the
  // bookmark as it was.
  EXPECT_EQ(call(o.a, "bookmark_set_page", args(R"({"doc": 1, "path": [1], "page": 4})")),
            "error: page 4 is out of range: the document has 3 pages");
  ASSERT_NE(call(o.a, "bookmark_set_page", args(R"({"doc": 1, "path": [1], "page": 3})")).find("Set bookmark"),
            std::string::npos);
  ASSERT_NE(call(o.a, "bookmark_rename", args(R"({"doc": 1, "path": [2, 1], "title": "First"})")).find("Rename"),
            std::string::npos);
  // By now [2, 1] is the renamed A1 and [2, 2] is A2; deleting the last child leaves the other
  // paths as they were.
  ASSERT_NE(call(o.a, "bookmark_delete", args(R"({"doc": 1, "path": [2, 2]})")).find("Delete bookmark"),
            std::string::npos);
  // Shows the edits together: B first and on page 3, A1 renamed to First, and A2 gone.
  EXPECT_EQ(o.listing(),
            R"({"bookmarks":[{"children":[],"open":false,"page":3,"path":[1],"title":"B"},)"
            R"({"children":[{"children":[],"open":false,"page":3,"path":[2,1],"title":"First"}],"open":true,)"
            R"("page":1,"path":[2],"title":"A"}],"next":null,"truncated":false})");
}

TEST(BookmarkTools, CloseRow) {
  std::vector<OpenRow> stack;
  json::Array top;
  // Closing with no open row does nothing.
  close_row(stack, top);
  EXPECT_TRUE(top.empty());
  // The stack holds the chain of rows still open, outermost first: A at depth 0, then its child A1
  // at depth 1.
  stack.push_back({Object{{"title", "A"}}, 0, {}});
  stack.push_back({Object{{"title", "A1"}}, 1, {}});
  // Closing takes the last row off the stack, stores its collected children in its object and
  // hands the object to the row below it, here A.
  close_row(stack, top);
  ASSERT_EQ(stack.size(), 1u);
  EXPECT_EQ(json::write(Value(stack.back().children)), R"([{"children":[],"title":"A1"}])");
  // A has no row below it, so it goes to the top-level list with A1 inside.
  close_row(stack, top);
  EXPECT_EQ(json::write(Value(top)), R"([{"children":[{"children":[],"title":"A1"}],"title":"A"}])");
}

TEST(BookmarkTools, PageNumber) {
  Opened o(3);
  const Value numbered =
      call_value(o.a, "page_number", args(R"({"doc": 1, "from": 2, "to": 3, "style": "lower-roman"})"));
  // Page 1 lies outside the range and keeps its plain 1; the range counts from its own start, so
  // page 2 is i.
  EXPECT_EQ(numbered["labels"], Value(json::Array{"1", "i", "ii"})) << json::write(numbered);
  EXPECT_EQ(numbered["undo"], Value("Number pages"));
  // Start 0 counts as 1; a prefix alone.
  EXPECT_EQ(call_value(o.a, "page_number",
                       args(R"({"doc": 1, "from": 1, "to": 1, "start": 0, "style": "upper-alpha"})"))["labels"],
            Value(json::Array{"A", "i", "ii"}));
  // Style none shows the prefix without a number. Each call numbers only its own range: page 2
  // keeps the i of the first call and page 1 the A of the second.
  EXPECT_EQ(call_value(o.a, "page_number",
                       args(R"({"doc": 1, "from": 3, "to": 3, "style": "none", "prefix": "End"})"))["labels"],
            Value(json::Array{"A", "i", "End"}));
  // A prefix shows as stored, blanks and tabs kept, in the answer and in the
  // document's information.
  EXPECT_EQ(call_value(o.a, "page_number", args(R"({"doc": 1, "from": 1, "to": 2, "prefix": "App "})"))["labels"],
            Value(json::Array{"App 1", "App 2", "End"}));
  // The count starts again at page 3, which gives i. In the raw string the \t is a JSON escape, in
  // the expected text a C++ one; both mean a tab.
  EXPECT_EQ(call_value(o.a, "page_number",
                       args(R"({"doc": 1, "from": 3, "to": 3, "prefix": "x\t", "style": "lower-roman"})"))["labels"],
            Value(json::Array{"App 1", "App 2", "x\ti"}));
  const Value info = call_value(o.a, "doc_info", args(R"({"doc": 1})"));
  // The pages array is 0-based, so item 2 is page 3.
  const auto& pages = *info["pages"].as_array();
  EXPECT_EQ(pages.at(0)["label"], Value("App 1"));
  EXPECT_EQ(pages.at(2)["label"], Value("x\ti"));
  // The refusals cover each end of the range and a reversed one. Style names are case-sensitive,
  // so "Roman" is unknown.
  const std::pair<const char*, const char*> refusals[] = {
      {R"("from": 0, "to": 1)", "error: from and to must satisfy 1 \u2264 from \u2264 to \u2264 3"},
      {R"("from": 3, "to": 2)", "error: from and to must satisfy 1 \u2264 from \u2264 to \u2264 3"},
      {R"("from": 1, "to": 4)", "error: from and to must satisfy 1 \u2264 from \u2264 to \u2264 3"},
      {R"("from": 1, "to": 1, "style": "Roman")", "error: unknown style \"Roman\""},
  };
  for (const auto& [arguments, expected] : refusals)
    EXPECT_EQ(call(o.a, "page_number", args(std::string(R"({"doc": 1, )") + arguments + "}")), expected) << arguments;
}

}  // namespace
}  // namespace tavrel::automation
