/*
 * Builds values from C++ literals and reads them back through accessors that come back empty, or
 * as a null pointer, when the type does not fit. Edits to objects and arrays are then judged by
 * their write() text, which shows order and content at once. Each test makes its own values, so
 * none depends on another.
 */
#include <gtest/gtest.h>

#include <limits>

#include "json/value.h"
#include "json/write.h"
#include "print.h"

namespace tavrel::json {
namespace {

// The integer acceptance of tool arguments: integers within the signed range,
// never a float, whatever its value.
TEST(Value, NumberAccessors) {
  // The last integer both as_u64 and as_i64 give: one more, 9223372036854775808, still fits as_u64
  // but leaves as_i64 empty.
  const auto i64_max = std::numeric_limits<std::int64_t>::max();
  const struct {
    Value v;
    std::optional<std::uint64_t> u64;
    std::optional<std::int64_t> i64;
    std::optional<double> f64;
  } cases[] = {
      {Value(3), 3u, 3, 3.0},
      {Value(-3), std::nullopt, -3, -3.0},
      {Value(std::uint64_t{9223372036854775807u}), 9223372036854775807u, i64_max, 9223372036854775807.0},
      {Value(std::uint64_t{9223372036854775808u}), 9223372036854775808u, std::nullopt, 9223372036854775808.0},
      {Value(std::numeric_limits<std::int64_t>::min()), std::nullopt, std::numeric_limits<std::int64_t>::min(),
       -9223372036854775808.0},
      {Value(2.0), std::nullopt, std::nullopt, 2.0},
      {Value(1e3), std::nullopt, std::nullopt, 1000.0},
      {Value("3"), std::nullopt, std::nullopt, std::nullopt},
      {Value(true), std::nullopt, std::nullopt, std::nullopt},
      {Value(), std::nullopt, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(write(c.v));
    EXPECT_EQ(c.v.as_u64(), c.u64);
    EXPECT_EQ(c.v.as_i64(), c.i64);
    EXPECT_EQ(c.v.as_f64(), c.f64);
  }
  // One value per integer, whatever type it was built from.
  EXPECT_EQ(Value(5), Value(std::uint8_t{5}));
  EXPECT_EQ(Value(std::int64_t{0}), Value(0u));
  // Equality tells an integer from a float, so comparing values also catches a 5 that came back as
  // 5.0.
  EXPECT_NE(Value(5), Value(5.0));
  EXPECT_EQ(Value(5).type(), Type::Number);
}

TEST(Value, ObjectKeepsKeysSortedAndUnique) {
  // Six pairs leave five members, since the later "b" replaces the first. Order is by byte: "B"
  // (0x42) precedes "a" (0x61), and the key starting with 0xC3 follows all ASCII ones.
  Object o{{"b", 1}, {"\xC3\xA9", 2}, {"B", 3}, {"", 4}, {"a", 5}, {"b", 6}};
  std::string keys;
  for (const Member& m : o) keys += "[" + m.key + "]";
  EXPECT_EQ(keys, "[][B][a][b][\xC3\xA9]");
  EXPECT_EQ(*o.find("b"), Value(6));

  EXPECT_EQ(o.insert("a", "x"), Value("x"));
  EXPECT_EQ(o.size(), 5u);
  o.insert("aa", 7);
  // Indexing an Object with an absent key adds it as null; indexing a Value, as Access does below,
  // adds nothing.
  o["ab"];
  EXPECT_TRUE(o.contains("ab") && o.find("ab")->is_null());
  EXPECT_TRUE(o.erase("B"));
  EXPECT_FALSE(o.erase("B"));
  EXPECT_EQ(write(o), R"({"":4,"a":"x","aa":7,"ab":null,"b":6,"é":2})");
}

TEST(Value, Access) {
  Value v = Object{{"s", "text"}, {"list", Array{1, "two"}}, {"flag", false}};
  EXPECT_EQ(*v["s"].as_string(), "text");
  EXPECT_EQ(v["list"].as_array()->size(), 2u);
  EXPECT_EQ(v["flag"].as_bool(), false);
  EXPECT_EQ(v["s"].as_bool(), std::nullopt);
  EXPECT_EQ(v["list"].as_string(), nullptr);
  EXPECT_TRUE(v["none"].is_null());
  EXPECT_TRUE(Value(3)["s"].is_null());

  v.as_object()->insert("s", Array{});
  // The list is looked up after the insert, so no pointer into the object is held across a change
  // to it.
  v.as_object()->find("list")->as_array()->push_back(nullptr);
  EXPECT_EQ(write(v), R"({"flag":false,"list":[1,"two",null],"s":[]})");
}

}  // namespace
}  // namespace tavrel::json
