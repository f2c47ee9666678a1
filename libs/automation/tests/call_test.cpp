/*
 * Calls tools by name with JSON arguments, as a client does, and checks what comes back. It covers
 * the order of the argument checks, whether each listed tool is served, whether streamed listings
 * match plain ones, and how page numbers and undo behave. The tests that need a document write a
 * small PDF and open it as document 1 first.
 */
#include <gtest/gtest.h>

#include "automation/tools.h"
#include "automation_fixture.h"

namespace tavrel::automation {
namespace {

using namespace testing;

TEST(Call, ChecksArgumentsBeforeTheTool) {
  Automation a;
  struct Case {
    std::string_view tool;
    std::string_view arguments;
    std::string_view expected;
  };
  // The cases pin the order of the checks. Arguments must be an object before the tool is even
  // looked up, so no_such_tool with [1] complains about the arguments. Null counts as an empty
  // object, so doc_list accepts it. Unknown keys come before missing ones: "Pages" is reported
  // although pages is missing too.
  const Case cases[] = {
      {"doc_info", "null", "error: doc_info: missing argument doc"},
      {"doc_info", "[]", "error: arguments must be a JSON object"},
      {"no_such_tool", "[1]", "error: arguments must be a JSON object"},
      {"doc_info", "3", "error: arguments must be a JSON object"},
      {"doc_info", "\"x\"", "error: arguments must be a JSON object"},
      {"doc_opne", "{}", "error: unknown tool \"doc_opne\""},
      {"DOC_OPEN", "{}", "error: unknown tool \"DOC_OPEN\""},
      // Keys in byte order; the expected keys unquoted in byte order.
      {"page_delete", R"({"doc": 1, "zeta": 1, "alpha": 2})",
       "error: page_delete: unknown argument \"alpha\" (expected: doc, pages)"},
      {"page_delete", R"({"doc": 1, "Pages": [1]})",
       "error: page_delete: unknown argument \"Pages\" (expected: doc, pages)"},
      {"doc_list", R"({"doc": 1})", "error: doc_list: unknown argument \"doc\" (expected: )"},
      {"doc_set_info", R"({"doc": 1, "key": null, "value": "v"})", "error: doc_set_info: missing argument key"},
      // Required names in their stored order.
      {"doc_set_info", R"({"value": "v"})", "error: doc_set_info: missing argument doc"},
      {"doc_close", R"({"doc": -1})", "error: doc must be positive"},
      {"doc_close", R"({"doc": 0})", "error: no open document with id 0 (see doc_list)"},
      {"doc_close", R"({"doc": 2.0})", "error: doc must be an integer"},
      {"doc_list", "null", R"({"documents":[]})"},
      {"doc_list", "{}", R"({"documents":[]})"},
  };
  for (const Case& c : cases) EXPECT_EQ(call(a, c.tool, args(c.arguments)), c.expected) << c.tool << " " << c.arguments;
}

// A value of the schema's type for a required argument: the first of its
// choices, 1, "x", false, the fewest items an array allows, or {}.
json::Value sample(const json::Value& property) {
  // The choices are tried before the type, because "x" would fit the type but not the list.
  if (const json::Array* choices = property["enum"].as_array(); choices && !choices->empty()) return (*choices)[0];
  const std::string* type = property["type"].as_string();
  // A property with no type gets an empty object.
  if (type == nullptr || *type == "object") return json::Object{};
  if (*type == "integer" || *type == "number") return 1;
  if (*type == "string") return "x";
  if (*type == "boolean") return false;
  json::Array items;
  // Without minItems the array stays empty. The call recurses for nested arrays: a list of at
  // least one [x, y] pair gives [[1, 1]].
  const auto count = property["minItems"].as_i64().value_or(0);
  for (std::int64_t i = 0; i < count; ++i) items.push_back(sample(property["items"]));
  return items;
}

// Every tool of the catalogue answers for itself: called with its required
// arguments, none of them gives the fallback of a tool not built yet.
TEST(Call, EveryCatalogueToolIsServed) {
  TempDir dir;
  Automation a;
  // Sampled file names such as "x" are relative, and this root keeps them in the temporary folder.
  a.set_root(fs::canonical(dir.path));
  for (const ToolDef& def : tools::TOOLS()) {
    json::Object given;
    // Only required arguments are filled in; optional ones are left out.
    if (const json::Array* required = def.input_schema["required"].as_array()) {
      for (const json::Value& key : *required)
        given.insert(*key.as_string(), sample(def.input_schema["properties"][*key.as_string()]));
    }
    auto r = a.call(def.name, given);
    // A success passes, and so does any error but the fallback text, since sampled arguments may
    // well be refused for their values.
    if (r) continue;
    EXPECT_EQ(r.error().display().find("is not available in this version yet"), std::string::npos)
        << def.name << ": " << r.error().display();
  }
}

// A listing written as it is made gives, through call(), the value whose
// text it writes: the same members in the same order.
TEST(Call, StreamedListingsAreTheValueTheyWrite) {
  TempDir dir;
  write_pdf(dir / "two.pdf", 2);
  Automation a;
  ASSERT_EQ(call_value(a, "doc_open", json::Object{{"path", (dir / "two.pdf").string()}})["doc"], json::Value(1));
  for (const std::string_view added : {
           R"({"tool": "measure_distance", "doc": 1, "page": 2, "points": [[100, 100], [172, 130]], "label": "Wall"})",
           R"({"tool": "measure_area", "doc": 1, "page": 1, "points": [[100, 200], [172, 200], [172, 272]]})",
           R"({"tool": "measure_perimeter", "doc": 1, "page": 2, "points": [[10, 20], [30, 40], [50, 20]]})",
       }) {
    json::Value arguments = args(added);
    const std::string tool = *arguments["tool"].as_string();
    // The tool name travels in the same object only to keep the table short. It must go before the
    // call, which refuses unknown keys.
    arguments.as_object()->erase("tool");
    ASSERT_TRUE(a.call(tool, arguments)) << added;
  }
  // Replies to the first comment on page 2, so that the listings compared below hold a nested
  // entry too.
  ASSERT_TRUE(a.call("comment_reply", args(R"({"doc": 1, "page": 2, "index": 1, "text": "Agreed"})")));
  for (const std::string_view tool : {"measure_list", "comment_list"})
    for (const std::string_view arguments : {R"({"doc": 1})", R"({"doc": 1, "page": 2})", R"({"doc": 1, "page": 9})"}) {
      // Page 9 does not exist in this two-page document, yet it must give an object and not an
      // error.
      const json::Value value = call_value(a, tool, args(arguments));
      ASSERT_TRUE(value.is_object()) << tool << arguments;
      auto streamed = a.call_streamed(tool, args(arguments));
      ASSERT_TRUE(streamed);
      // The streamed call hands back a writer, not a finished value; without this check the
      // comparison could not show that anything was streamed.
      ASSERT_TRUE(std::holds_alternative<Streamed>(streamed->at(0)));
      std::string text;
      // The pieces are joined in the order they arrive, and the stream is finished before the text
      // is compared.
      json::TextStream out(json::Style::Pretty, 16, [&](std::string_view piece) { text += piece; });
      std::get<Streamed>(streamed->at(0)).write(out);
      out.finish();
      EXPECT_EQ(text, json::write(value, json::Style::Pretty)) << tool << arguments;
    }
  // Three measurements were added, two of them on page 2.
  EXPECT_EQ(call_value(a, "measure_list", args(R"({"doc": 1})"))["count"], json::Value(3));
  EXPECT_EQ(call_value(a, "measure_list", args(R"({"doc": 1, "page": 2})"))["count"], json::Value(2));
  const json::Value comments = call_value(a, "comment_list", args(R"({"doc": 1, "page": 2})"));
  // The two measurements count and the reply does not: it is listed inside the comment it answers,
  // as the sum below confirms.
  ASSERT_EQ(comments["count"], json::Value(2)) << json::write(comments);
  std::size_t replies = 0;
  for (const json::Value& c : *comments["comments"].as_array()) replies += c["replies"].as_array()->size();
  EXPECT_EQ(replies, 1u) << json::write(comments);
}

TEST(Call, PagesAndChanges) {
  TempDir dir;
  write_pdf(dir / "three.pdf", 3);
  Automation a;
  const json::Value opened = call_value(a, "doc_open", json::Object{{"path", (dir / "three.pdf").string()}});
  ASSERT_EQ(opened["doc"], json::Value(1)) << json::write(opened);
  EXPECT_EQ(opened["pages"], json::Value(3));
  // A document just opened has nothing to undo, which shows as null.
  EXPECT_EQ(opened["undo"], json::Value());

  // The result is 0-based and keeps order and duplicates.
  EXPECT_EQ(a.pages(Args(args(R"({"doc": 1, "pages": [3, 3, 1]})"))).value(), (std::vector<std::size_t>{2, 2, 0}));
  struct Case {
    std::string_view arguments;
    std::string_view error;
  };
  // An empty list is refused here although one_based() accepts one, and 4 fails because the
  // document has 3 pages.
  const Case cases[] = {
      {R"({"doc": 1, "pages": [0]})", "page numbers start at 1 (got 0)"},
      {R"({"doc": 1, "pages": []})", "pages must list at least one page"},
      {R"({"doc": 1, "pages": [4]})", "page 4 is out of range: the document has 3 pages"},
      {R"({"doc": 1})", "missing argument pages"},
      {R"({"doc": 1, "pages": [1.0]})", "pages must be an array of integers"},
  };
  for (const Case& c : cases) {
    auto r = a.pages(Args(args(c.arguments)));
    ASSERT_FALSE(r) << c.arguments;
    EXPECT_EQ(r.error().display(), c.error);
  }
  // A single page 0 is reported as out of range, unlike a 0 in a list of pages.
  auto p = a.page(Args(args(R"({"doc": 1, "page": 0})")));
  EXPECT_EQ(p.error().display(), "page 0 is out of range: the document has 3 pages");

  EXPECT_EQ(call(a, "page_rotate", args(R"({"doc": 1, "degrees": 45})")), "error: degrees must be a multiple of 90");
  // 90 degrees is valid, so the refusal can only come from the subset, whose names are
  // case-sensitive.
  EXPECT_EQ(call(a, "page_rotate", args(R"({"doc": 1, "degrees": 90, "subset": "Even"})")),
            "error: unknown subset \"Even\" (all, even, odd)");
  const json::Value changed = call_value(a, "doc_set_info", args(R"({"doc": 1, "key": "Title", "value": "New"})"));
  // The undo label names the key that was changed.
  EXPECT_EQ(changed["undo"], json::Value("Change Title")) << json::write(changed);
  EXPECT_EQ(changed["dirty"], json::Value(true));
  const json::Value undone = call_value(a, "edit_undo", args(R"({"doc": 1})"));
  EXPECT_EQ(undone["undone"], json::Value("Change Title")) << json::write(undone);
  // Undoing moves the step from undo to redo under the same label, which leaves undo null, so the
  // next call fails.
  EXPECT_EQ(undone["document"]["redo"], json::Value("Change Title")) << json::write(undone);
  EXPECT_EQ(undone["document"]["undo"], json::Value());
  EXPECT_EQ(call(a, "edit_undo", args(R"({"doc": 1})")), "error: nothing to undo");
}

}  // namespace
}  // namespace tavrel::automation
