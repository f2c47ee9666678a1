#include "automation/comments.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <filesystem>

#include <fmt/format.h>

#include "automation/paths.h"
#include "json/read.h"
#include "json/write.h"

namespace tavrel::automation {
namespace {

namespace fs = std::filesystem;

json::Value parse(std::string_view text) { return *json::parse(text); }

template <class T>
std::string error_of(const ToolResult<T>& r) {
  return r ? std::string("(ok)") : r.error().display();
}

Rgb hex(int r, int g, int b) { return {r / 255.0, g / 255.0, b / 255.0}; }

TEST(ToolColors, NamesAndDigits) {
  struct Case {
    std::string_view text;
    Rgb color;
  };
  const Case cases[] = {
      {"red", hex(0xE3, 0x22, 0x22)},  {"Red", hex(0xE3, 0x22, 0x22)},
      {"RED", hex(0xE3, 0x22, 0x22)},  {"grey", hex(0x80, 0x80, 0x80)},
      {"gray", hex(0x80, 0x80, 0x80)}, {"Pink", hex(0xFF, 0x5F, 0xA2)},
      {"00FF00", {0, 1, 0}},           {"#00FF00", {0, 1, 0}},
      {"##00ff00", {0, 1, 0}},         {"#8a3FD1", hex(0x8A, 0x3F, 0xD1)},
  };
  for (const Case& c : cases) EXPECT_EQ(comments::parse_color(c.text).value(), c.color) << c.text;
}

TEST(ToolColors, RefusalsQuoteTheArgumentAsGiven) {
  struct Case {
    std::string_view text;
    std::string_view message;
  };
  const Case cases[] = {
      // Names are matched before any "#" is removed, and nothing is trimmed.
      {"#red", R"("#red" is not a colour (use #RRGGBB or a name))"},
      {" red", R"(" red" is not a colour (use #RRGGBB or a name))"},
      {"#0F0", R"("#0F0" is not a colour (use #RRGGBB or a name))"},
      {"", R"("" is not a colour (use #RRGGBB or a name))"},
      {"#00FF0G", R"("#00FF0G" is not a colour (use #RRGGBB or a name))"},
      {"00FF00\n", R"("00FF00\n" is not a colour (use #RRGGBB or a name))"},
      {"#\"a\\", R"("#\"a\\" is not a colour (use #RRGGBB or a name))"},
  };
  for (const Case& c : cases) EXPECT_EQ(error_of(comments::parse_color(c.text)), c.message) << c.text;
}

TEST(ToolColors, ArgumentReader) {
  const json::Value v = parse(R"({"c": "blue", "n": 5, "z": null, "bad": "#12"})");
  const Args args(v);
  EXPECT_EQ(args.color("c").value(), hex(0x00, 0x78, 0xD6));
  EXPECT_EQ(error_of(args.color("n")), "n must be a string");
  EXPECT_EQ(args.color("z").value(), std::nullopt);
  EXPECT_EQ(args.color("absent").value(), std::nullopt);
  EXPECT_EQ(error_of(args.color("bad")), R"("#12" is not a colour (use #RRGGBB or a name))");
}

TEST(ToolNumbers, ArraysOfExactLength) {
  const json::Value v =
      parse(R"({"ok": [1, 2.5], "three": [1, 2, 3], "empty": [], "text": ["a", 1], "seven": 7, "null": null,
                "big": [18446744073709551615, -9223372036854775808]})");
  const Args args(v);
  EXPECT_EQ(args.nums<2>("ok").value(), (std::array<double, 2>{1, 2.5}));
  EXPECT_EQ(args.nums<2>("big").value(), (std::array<double, 2>{18446744073709551615.0, -9223372036854775808.0}));
  for (std::string_view key : {"three", "empty", "text", "seven"})
    EXPECT_EQ(error_of(args.nums<2>(key)), fmt::format("{} must be an array of 2 numbers", key)) << key;
  EXPECT_EQ(args.nums<2>("null").value(), std::nullopt);
  EXPECT_EQ(error_of(args.nums<8>("ok")), "ok must be an array of 8 numbers");
}

TEST(ToolNumbers, RequiredArrays) {
  const json::Value none = parse(R"({"rect": null})");
  EXPECT_EQ(error_of(Args(none).need<4>("rect", "a rectangle")), "a rectangle needs `rect`");
  EXPECT_EQ(error_of(Args(none).need<2>("tip", "a callout (the point it points at)")),
            "a callout (the point it points at) needs `tip`");
  const json::Value three = parse(R"({"rect": [1, 2, 3]})");
  EXPECT_EQ(error_of(Args(three).need<4>("rect", "a rectangle")), "rect must be an array of 4 numbers");
  const json::Value four = parse(R"({"rect": [4, 3, 2, 1]})");
  EXPECT_EQ(Args(four).need<4>("rect", "a rectangle").value(), (std::array<double, 4>{4, 3, 2, 1}));
}

// A page whose box is [10, 20] to [110, 220], shown with the given rotation.
inspect::PageInfo page(std::uint16_t rotation) {
  inspect::PageInfo p;
  p.crop_box = {10, 20, 110, 220};
  const bool turned = rotation == 90 || rotation == 270;
  p.width = turned ? 200 : 100;
  p.height = turned ? 100 : 200;
  p.rotation = rotation;
  return p;
}

TEST(ToolGeometry, DisplayedTopLeftByRotation) {
  struct Case {
    std::uint16_t rotation;
    std::array<double, 2> user;
  };
  const Case cases[] = {
      {0, {10, 220}},
      {90, {10, 20}},
      {180, {110, 20}},
      {270, {110, 220}},
      // Anything but a quarter turn reads as no turn.
      {45, {10, 220}},
  };
  for (const Case& c : cases) EXPECT_EQ(comments::to_user(page(c.rotation), 0, 0), c.user) << c.rotation;
}

TEST(ToolGeometry, RectanglesBothWaysAtEveryRotation) {
  for (std::uint16_t rotation : {0, 90, 180, 270}) {
    const inspect::PageInfo p = page(rotation);
    const auto forward = comments::rect_to_user(p, {5, 10, 40, 60});
    EXPECT_EQ(comments::rect_to_user(p, {40, 60, 5, 10}), forward) << rotation;
    EXPECT_LT(forward[0], forward[2]);
    EXPECT_LT(forward[1], forward[3]);
    const std::array<float, 4> user{static_cast<float>(forward[0]), static_cast<float>(forward[1]),
                                    static_cast<float>(forward[2]), static_cast<float>(forward[3])};
    EXPECT_EQ(comments::rect_to_view(p, user), (std::array<float, 4>{5, 10, 40, 60})) << rotation;
    // The whole box is the whole displayed page.
    EXPECT_EQ(comments::rect_to_view(p, {10, 20, 110, 220}), (std::array<float, 4>{0, 0, p.width, p.height}))
        << rotation;
  }
}

TEST(ToolGeometry, ViewRoundsHalvesAwayFromZeroAndWidensInResults) {
  inspect::PageInfo unit;
  unit.crop_box = {0, 0, 1, 1};
  unit.width = unit.height = 1;
  EXPECT_EQ(comments::rect_to_view(unit, {-0.125f, 0, 0.125f, 1}), (std::array<float, 4>{-0.13f, 0, 0.13f, 1}));

  inspect::PageInfo letter;
  letter.crop_box = {0, 0, 612, 792};
  letter.width = 612;
  letter.height = 792;
  const auto view = comments::rect_to_view(letter, {72.3f, 0, 612, 792});
  json::Array items;
  for (float f : view) items.emplace_back(f);
  EXPECT_EQ(json::write(json::Value(std::move(items))), "[72.30000305175781,0.0,612.0,792.0]");
}

TEST(ToolGeometry, ZeroSizesDivideByAThousandth) {
  inspect::PageInfo flat;
  flat.crop_box = {0, 0, 100, 100};
  const auto user = comments::to_user(flat, 0.0005, 0.0005);
  EXPECT_NEAR(user[0], 50, 1e-3);
  EXPECT_NEAR(user[1], 50, 1e-3);

  inspect::PageInfo point;
  point.crop_box = {10, 10, 10, 10};
  point.width = point.height = 50;
  const auto view = comments::rect_to_view(point, {10, 10, 10.0005f, 10});
  EXPECT_NEAR(view[2], 25, 0.02);
  for (float f : view) EXPECT_TRUE(std::isfinite(f));
}

TEST(ToolFiles, LossyNamesAndReadFailures) {
  EXPECT_EQ(lossy_text(fs::path("a\xff.pdf")), "a\xEF\xBF\xBD.pdf");
  EXPECT_EQ(read_failure(fs::path("/x/\xff.pdf"), ENOENT).display(),
            "/x/\xEF\xBF\xBD.pdf: No such file or directory (os error 2)");
  EXPECT_EQ(read_failure(fs::path("a"), EACCES).kind(), ToolError::Kind::Failed);
}

}  // namespace
}  // namespace tavrel::automation
