/*
 * Checks how typed arguments are read from a JSON object: which values fit each type, what counts
 * as absent, how 1-based numbers become 0-based, and the exact text of each error. The tests parse
 * a small object, read one key from it and compare either the value or, through error_of(), the
 * message.
 */
#include <gtest/gtest.h>

#include "automation/args.h"
#include "json/read.h"

namespace tavrel::automation {
namespace {

// The parse result is dereferenced unchecked, so the text must be valid JSON.
json::Value parse(std::string_view text) { return *json::parse(text); }

template <class T>
std::string error_of(const ToolResult<T>& r) {
  // Success gives a fixed text, so a call that should have failed shows up as a plain mismatch.
  return r ? std::string("(ok)") : r.error().display();
}

TEST(Args, IntegersAreIntegersOnly) {
  struct Case {
    std::string_view json;
    std::optional<std::int64_t> value;
  };
  // Notation decides as well as value: 2.0 and 1e3 are whole numbers but are refused.
  // 9223372036854775808 is one above INT64_MAX.
  const Case cases[] = {
      {R"({"n": 2})", 2},
      {R"({"n": -9223372036854775808})", INT64_MIN},
      {R"({"n": 9223372036854775807})", INT64_MAX},
      {R"({"n": 2.0})", std::nullopt},
      {R"({"n": 1e3})", std::nullopt},
      {R"({"n": 9223372036854775808})", std::nullopt},
      {R"({"n": "2"})", std::nullopt},
  };
  for (const Case& c : cases) {
    const json::Value v = parse(c.json);
    auto r = Args(v).int_("n");
    if (c.value) {
      EXPECT_EQ(r, *c.value) << c.json;
    } else {
      EXPECT_EQ(error_of(r), "n must be an integer") << c.json;
    }
  }
}

TEST(Args, NullCountsAsAbsent) {
  const json::Value v = parse(R"({"a": null})");
  const Args args(v);
  EXPECT_EQ(error_of(args.int_("a")), "missing argument a");
  EXPECT_EQ(error_of(args.str("a")), "missing argument a");
  EXPECT_EQ(error_of(args.strs("a")), "missing argument a");
  // The optional readers succeed with an empty value where the required ones fail.
  EXPECT_EQ(args.opt_int("a").value(), std::nullopt);
  EXPECT_EQ(args.opt_str("a").value(), std::nullopt);
  EXPECT_EQ(args.opt_bool("a").value(), std::nullopt);
  // A value that is no object has no keys.
  const json::Value array = parse("[1]");
  EXPECT_EQ(error_of(Args(array).int_("a")), "missing argument a");
}

TEST(Args, KindsAndMessages) {
  const json::Value v = parse(
      R"({"empty": "", "none": [], "mixed": ["a", 1], "three": 3, "s3": "3", "one": 1,
          "p0": [0], "p15": [1.5], "p21": [2, 1], "pempty": []})");
  const Args args(v);
  EXPECT_EQ(args.str("empty").value(), "");
  EXPECT_TRUE(args.strs("none").value().empty());
  EXPECT_EQ(error_of(args.strs("mixed")), "mixed must be an array of strings");
  // An integer is accepted where a number is wanted, but the string "3" is not converted.
  EXPECT_EQ(args.opt_num("three").value(), 3.0);
  EXPECT_EQ(error_of(args.opt_num("s3")), "s3 must be a number");
  EXPECT_EQ(error_of(args.opt_bool("one")), "one must be true or false");
  EXPECT_EQ(error_of(args.opt_ints("mixed")), "mixed must be an array of integers");
  // [0] passes as integers and fails as a position, while [1.5] already fails as an integer.
  EXPECT_EQ(error_of(args.opt_path("p0")), "p0 must be 1-based positions");
  EXPECT_EQ(error_of(args.opt_path("p15")), "p15 must be an array of integers");
  // Each position drops by one: [2, 1] becomes {1, 0}.
  EXPECT_EQ(args.opt_path("p21").value(), (std::vector<std::size_t>{1, 0}));
  const json::Value path_empty = parse(R"({"path": []})");
  EXPECT_EQ(error_of(Args(path_empty).path()), "path must not be empty");
  EXPECT_EQ(error_of(Args(v).path()), "missing argument path");
}

TEST(Args, OneBased) {
  // The first bad number is the one reported, here 0 and not -1.
  EXPECT_EQ(error_of(one_based({3, 0, -1})), "page numbers start at 1 (got 0)");
  EXPECT_EQ(error_of(one_based({-4})), "page numbers start at 1 (got -4)");
  EXPECT_TRUE(one_based({}).value().empty());
  // Order and duplicates are kept.
  EXPECT_EQ(one_based({3, 3, 1}).value(), (std::vector<std::size_t>{2, 2, 0}));
}

TEST(ToolErrors, Display) {
  EXPECT_EQ(ToolError::unknown_tool("doc_opne").display(), "unknown tool \"doc_opne\"");
  // Quotes, backslashes and line breaks in the name are escaped; a single quote is not.
  EXPECT_EQ(ToolError::unknown_tool("a\"b\\c\n'").display(), "unknown tool \"a\\\"b\\\\c\\n'\"");
  EXPECT_EQ(ToolError::failed("x").display(), "x");
  EXPECT_EQ(ToolError::invalid("y").kind(), ToolError::Kind::Invalid);
}

}  // namespace
}  // namespace tavrel::automation
