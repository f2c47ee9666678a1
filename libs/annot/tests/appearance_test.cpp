#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <regex>

#include "annot/appearance.h"
#include "annot_fixture.h"

namespace tavrel::annot::appearance {
namespace {

using namespace annot::testing;

constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

Object nums_of(std::initializer_list<Object> items) { return Object(Array(items)); }

TEST(Readers, Nums) {
  EXPECT_EQ(nums(Dict{{"Rect", nums_of({Object(0), Object(0), Object(10), Object::name("X")})}}, "Rect"), std::nullopt);
  EXPECT_EQ(nums(Dict{{"Rect", nums_of({})}}, "Rect"), std::vector<double>{});
  EXPECT_EQ(nums(Dict{{"Rect", nums_of({Object(1), Object(2.5)})}}, "Rect"), (std::vector<double>{1, 2.5}));
  EXPECT_EQ(nums(Dict{{"Rect", Object(ref(4))}}, "Rect"), std::nullopt);
  EXPECT_EQ(nums(Dict{}, "Rect"), std::nullopt);
}

TEST(Readers, Color) {
  struct Case {
    const char* name;
    std::optional<Object> value;
    ColorEntry entry;
  };
  const Case cases[] = {
      {"CMYK zero is white", nums_of({Object(0), Object(0), Object(0), Object(0)}), ColorEntry::color({1, 1, 1})},
      {"CMYK", nums_of({Object(1), Object(0), Object(0.5), Object(0.5)}), ColorEntry::color({0, 0.5, 0.25})},
      {"grey", nums_of({Object(0.25)}), ColorEntry::color({0.25, 0.25, 0.25})},
      {"RGB unclamped", nums_of({Object(2), Object(-1), Object(0)}), ColorEntry::color({2, -1, 0})},
      {"two", nums_of({Object(1), Object(0)}), ColorEntry::invalid()},
      {"five", nums_of({Object(1), Object(0), Object(0), Object(0), Object(0)}), ColorEntry::invalid()},
      {"a number", Object(5), ColorEntry::invalid()},
      {"a name inside", nums_of({Object(1), Object::name("x"), Object(0)}), ColorEntry::invalid()},
      {"a reference", Object(ref(3)), ColorEntry::invalid()},
      {"empty", nums_of({}), ColorEntry::absent()},
      {"missing", std::nullopt, ColorEntry::absent()},
  };
  for (const Case& c : cases) {
    Dict d;
    if (c.value) d.set("C", *c.value);
    EXPECT_EQ(color(d, "C"), c.entry) << c.name;
  }
}

TEST(Readers, BorderWidthAndDash) {
  const Object bs_w3 = Dict{{"W", Object(3)}};
  struct Case {
    const char* name;
    Dict dict;
    double width;
    std::string dash;
  };
  const Case cases[] = {
      {"BS wins over Border", Dict{{"BS", bs_w3}, {"Border", nums_of({Object(0), Object(0), Object(7)})}}, 3, ""},
      {"negative BS width", Dict{{"BS", Dict{{"W", Object(-2)}}}}, 0, ""},
      {"Border alone", Dict{{"Border", nums_of({Object(0), Object(0), Object(2)})}}, 2, ""},
      {"Border with a dash array",
       Dict{{"Border", nums_of({Object(0), Object(0), Object(2), nums_of({Object(3), Object(1)})})}}, 1, ""},
      {"nothing", Dict{}, 1, ""},
      {"BS by reference", Dict{{"BS", Object(ref(5))}, {"Border", nums_of({Object(0), Object(0), Object(4.5)})}}, 4.5,
       ""},
      {"dashed without a pattern", Dict{{"BS", Dict{{"S", Object::name("D")}}}}, 1, "[3] 0 d\n"},
      {"dashed", Dict{{"BS", Dict{{"S", Object::name("D")}, {"D", nums_of({Object(4), Object(2.25)})}}}}, 1,
       "[4 2.25] 0 d\n"},
      {"empty pattern", Dict{{"BS", Dict{{"S", Object::name("D")}, {"D", nums_of({})}}}}, 1, "[3] 0 d\n"},
      {"negative pattern", Dict{{"BS", Dict{{"S", Object::name("D")}, {"D", nums_of({Object(2), Object(-1)})}}}}, 1,
       "[3] 0 d\n"},
      {"solid with a pattern", Dict{{"BS", Dict{{"S", Object::name("S")}, {"D", nums_of({Object(5)})}}}}, 1, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(border_width(c.dict), c.width) << c.name;
    EXPECT_EQ(dash(c.dict), c.dash) << c.name;
  }
}

TEST(Readers, DefaultAppearance) {
  struct Case {
    std::optional<std::string> da;
    DefaultAppearance result;
  };
  const Case cases[] = {
      {std::nullopt, {0, 0, 0, 12}},
      {"Tf", {0, 0, 0, 12}},
      {"9 Tf", {0, 0, 0, 9}},
      {"0 0 rg", {0, 0, 0, 12}},
      {"2 g", {1, 1, 1, 12}},
      {"0 g /Helv 0 Tf", {0, 0, 0, 12}},
      {"1 0 0 rg /Helv 500 Tf", {1, 0, 0, 400}},
      {"0.5 g 0 0 1 rg", {0, 0, 1, 12}},
      {"0 0 1 rg\t0.5\ng /Helv 8.5 Tf", {0.5, 0.5, 0.5, 8.5}},
      {"-1 .5 +1e0 rg", {0, 0.5, 1, 12}},
      // Words for infinity or not-a-number, and digits beyond a double's
      // range, are no numbers.
      {"inf Tf", {0, 0, 0, 12}},
      {"1 nan 1 rg /Helv infinity Tf", {0, 0, 0, 12}},
      {"1e999 Tf 1e999 g", {0, 0, 0, 12}},
      {"1 0 0 RG 0 1 0 k /Helv 7 Tf", {0, 0, 0, 7}},
  };
  for (const Case& c : cases) {
    Dict d;
    if (c.da) d.set("DA", Object::string(*c.da));
    EXPECT_EQ(parse_da(d), c.result) << c.da.value_or("(none)");
  }
  // A DA that is not a string counts as empty; invalid UTF-8 does not stop the reading.
  EXPECT_EQ(parse_da(Dict{{"DA", Object::name("9 Tf")}}), (DefaultAppearance{0, 0, 0, 12}));
  EXPECT_EQ(parse_da(Dict{{"DA", Object::string("\xFF 11 Tf")}}), (DefaultAppearance{0, 0, 0, 11}));
}

TEST(Readers, PictureTurnAndEndings) {
  struct Case {
    Object value;
    PictureTurn turn;
  };
  const Case cases[] = {
      {Object(-450), {270, 3}},
      {Object(450), {90, 1}},
      {Object(-90), {270, 3}},
      {Object(135), {90, 1}},
      {Object(1.5), {0, 0}},
      {Object(180.0), {180, 2}},
      // -2^63 is 352 modulo 360.
      {Object(INT64_MIN), {270, 3}},
      {Object::name("x"), {0, 0}},
  };
  for (const Case& c : cases) EXPECT_EQ(picture_turn(Dict{{"LVPictureRotate", c.value}}), c.turn);
  EXPECT_EQ(picture_turn(Dict{}), (PictureTurn{0, 0}));

  EXPECT_TRUE(known_ending("None"));
  EXPECT_TRUE(known_ending("Butt"));
  EXPECT_FALSE(known_ending("butt"));
  EXPECT_FALSE(known_ending("Butt\xFF"));
}

TEST(Writers, ColoursAndEllipse) {
  EXPECT_EQ(rg({1, 0.5, 0.0004}), "1 0.5 0 rg\n");
  EXPECT_EQ(rg_stroke({2, -0.0006, kNan}), "2 -0.001 0 RG\n");
  EXPECT_EQ(ellipse(0, 0, 20, 10),
            "20 5 m\n"
            "20 7.761 15.523 10 10 10 c\n"
            "4.477 10 0 7.761 0 5 c\n"
            "0 2.239 4.477 0 10 0 c\n"
            "15.523 0 20 2.239 20 5 c\n"
            "h\n");
}

// Every number of a line.
std::vector<double> numbers(const std::string& line) {
  std::vector<double> out;
  static const std::regex number(R"(-?[0-9.]+)");
  for (auto it = std::sregex_iterator(line.begin(), line.end(), number); it != std::sregex_iterator(); ++it)
    out.push_back(std::stod(it->str()));
  return out;
}

TEST(Writers, CloudPath) {
  EXPECT_EQ(cloud_path({}, 5), "h\n");
  EXPECT_EQ(cloud_path(std::vector<Point>{{1, 2}}, 5), "1 2 m\nh\n");

  const std::vector<Point> counter_clockwise{{0, 0}, {40, 0}, {40, 40}, {0, 40}};
  const std::vector<Point> clockwise{{0, 0}, {0, 40}, {40, 40}, {40, 0}};
  for (const auto* square : {&counter_clockwise, &clockwise}) {
    const std::vector<std::string> path = lines(cloud_path(*square, 5));
    ASSERT_EQ(path.size(), 18u);
    EXPECT_EQ(path.front(), "0 0 m");
    EXPECT_EQ(path.back(), "h");
    for (std::size_t i = 1; i + 1 < path.size(); ++i) {
      ASSERT_TRUE(path[i].ends_with(" c")) << path[i];
      const std::vector<double> v = numbers(path[i]);
      ASSERT_EQ(v.size(), 6u);
      // Both control points lie outside the square: the bulges point outwards.
      for (std::size_t p = 0; p < 4; p += 2) {
        const bool outside = v[p] < 0 || v[p] > 40 || v[p + 1] < 0 || v[p + 1] > 40;
        EXPECT_TRUE(outside) << path[i];
      }
    }
  }
  // The first arc of the first edge: chord 10, bulge 6.667 below it.
  EXPECT_EQ(lines(cloud_path(counter_clockwise, 5))[1], "0 -6.667 10 -6.667 10 0 c");
}

TEST(Writers, CloudPathArcCounts) {
  const std::vector<Point> edge{{0, 0}, {100, 0}};
  const auto arcs = [&](double radius) { return lines(cloud_path(edge, radius)).size() - 2; };
  EXPECT_EQ(arcs(5), 20u);     // 10 each way
  EXPECT_EQ(arcs(0), 20000u);  // capped at 10000 an edge
  EXPECT_EQ(arcs(kNan), 2u);   // one an edge
  EXPECT_EQ(arcs(-3), 2u);
  EXPECT_EQ(arcs(1000), 2u);
  // 4.5 arcs an edge round up to 5.
  EXPECT_EQ(lines(cloud_path(std::vector<Point>{{0, 0}, {45, 0}}, 5)).size() - 2, 10u);
  // A point that is not finite writes zeros, never "nan" or "inf".
  const std::string damaged = cloud_path(std::vector<Point>{{0, 0}, {kInf, 0}, {kNan, 3}}, 5);
  EXPECT_EQ(damaged.find("nan"), std::string::npos);
  EXPECT_EQ(damaged.find("inf"), std::string::npos);
}

TEST(Writers, Smoothing) {
  EXPECT_TRUE(smooth_segments(std::vector<Point>{}).empty());
  EXPECT_TRUE(smooth_segments(std::vector<Point>{{1, 1}}).empty());
  const auto two = smooth_segments(std::vector<Point>{{0, 0}, {6, 12}});
  ASSERT_EQ(two.size(), 1u);
  EXPECT_EQ(two[0], (Bezier{{1, 2}, {5, 10}, {6, 12}}));
  const auto three = smooth_segments(std::vector<Point>{{0, 0}, {6, 0}, {6, 6}});
  ASSERT_EQ(three.size(), 2u);
  EXPECT_EQ(three[0], (Bezier{{1, 0}, {5, -1}, {6, 0}}));
  EXPECT_EQ(three[1], (Bezier{{7, 1}, {6, 5}, {6, 6}}));
  EXPECT_EQ(smooth_curve(std::vector<Point>{{0, 0}, {6, 0}, {6, 6}}), "1 0 5 -1 6 0 c\n7 1 6 5 6 6 c\n");
}

TEST(Writers, LineEnds) {
  struct Case {
    std::string_view name;
    Point end, other;
    double width;
    bool ok;
    std::string text;
  };
  const Case cases[] = {
      {"None", {0, 0}, {10, 0}, 1, true, ""},
      {"Spiral", {0, 0}, {10, 0}, 1, false, ""},
      {"openarrow", {0, 0}, {10, 0}, 1, false, ""},
      {"OpenArrow", {3, 3}, {3, 3}, 1, true, ""},
      {"OpenArrow", {0, 0}, {kInf, 0}, 1, false, ""},
      {"OpenArrow", {0, 0}, {kNan, 0}, 1, false, ""},
      {"OpenArrow", {0, 0}, {1.5e308, 1.5e308}, 1, false, ""},
      {"Butt", {0, 0}, {10, 0}, 1e308, false, ""},
      {"OpenArrow", {0, 0}, {10, 0}, 1, true, "7.794 4.5 m 0 0 l 7.794 -4.5 l S\n"},
      {"ClosedArrow", {0, 0}, {10, 0}, 1, true, "7.794 4.5 m 0 0 l 7.794 -4.5 l h B\n"},
      {"ROpenArrow", {0, 0}, {10, 0}, 1, true, "-7.794 -4.5 m 0 0 l -7.794 4.5 l S\n"},
      {"RClosedArrow", {0, 0}, {10, 0}, 1, true, "-7.794 -4.5 m 0 0 l -7.794 4.5 l h B\n"},
      {"Square", {10, 20}, {0, 20}, 0, true, "7 17 6 6 re h B\n"},
      {"Diamond", {0, 0}, {0, 5}, -4, true, "0 3 m -3 0 l 0 -3 l 3 0 l h B\n"},
      {"Butt", {0, 0}, {10, 0}, 1, true, "0 -4.5 m 0 4.5 l S\n"},
      {"Slash", {0, 0}, {10, 0}, 1, true, "3.182 -3.182 m -3.182 3.182 l S\n"},
      {"Circle",
       {0, 0},
       {10, 0},
       0,
       true,
       "3 0 m\n3 1.657 1.657 3 0 3 c\n-1.657 3 -3 1.657 -3 0 c\n-3 -1.657 -1.657 -3 0 -3 c\n"
       "1.657 -3 3 -1.657 3 0 c\nh\nB\n"},
  };
  for (const Case& c : cases) {
    std::string text = "before\n";
    EXPECT_EQ(line_end(text, c.name, c.end, c.other, c.width), c.ok) << c.name;
    EXPECT_EQ(text, "before\n" + c.text) << c.name;
  }
}

TEST(Writers, Icons) {
  const std::string page_lines =
      "0.25 0.25 0.25 RG 0.8 w 1 j 1 J\n3 19 m 13 19 l 17 15 l 17 1 l 3 1 l h B\n13 19 m 13 15 l 17 15 l S\n"
      "5.5 12 m 14.5 12 l 5.5 9 m 14.5 9 l 5.5 6 m 11.5 6 l S\n";
  EXPECT_EQ(note_icon("Help", {1, 0.5, 0}), "1 0.5 0 rg\n" + page_lines);
  EXPECT_EQ(note_icon("comment", {1, 1, 0}), "1 1 0 rg\n" + page_lines);
  EXPECT_EQ(note_icon("Comment", {1, 1, 0}),
            "1 1 0 rg\n0.25 0.25 0.25 RG 0.8 w 1 j 1 J\n"
            "3 18.5 m 17 18.5 l 18.5 18.5 18.5 17 18.5 17 c 18.5 8 l 18.5 6.5 17 6.5 17 6.5 c 9.5 6.5 l 5 2 l "
            "5.5 6.5 l 3 6.5 l 1.5 6.5 1.5 8 1.5 8 c 1.5 17 l 1.5 18.5 3 18.5 3 18.5 c h B\n"
            "4.5 15 m 15.5 15 l 4.5 12.5 m 15.5 12.5 l 4.5 10 m 11.5 10 l S\n");

  const std::string preamble = "0 0 1 rg\n0 0 1 RG\n1.2 w 1 j 1 J\n";
  EXPECT_EQ(attach_icon("Graph", {0, 0, 1}),
            preamble + "3 3 m 3 17 l 3 3 m 17 3 l S\n5 3 3 6 re 9 3 3 10 re 13 3 3 13 re f\n");
  EXPECT_EQ(attach_icon("Paperclip", {0, 0, 1}),
            preamble + "8 4 m 8 15 l 8 18 13 18 13 15 c 13 6 l 13 3 10 3 10 6 c 10 14 l S\n");
  EXPECT_EQ(attach_icon("Tag", {0, 0, 1}),
            preamble +
                "3 10 m 8 15 l 17 15 l 17 5 l 8 5 l h S\n"
                "7.3 10 m 7.3 10.7 6.7 11.3 6 11.3 c 5.3 11.3 4.7 10.7 4.7 10 c 4.7 9.3 5.3 8.7 6 8.7 c "
                "6.7 8.7 7.3 9.3 7.3 10 c f\n");
  const std::string pin =
      preamble +
      "10 2 m 10 9 l S\n"
      "6 9 m 14 9 l 14 11 l 12 12 l 12 16 l 13.5 17 l 13.5 18.5 l 6.5 18.5 l 6.5 17 l 8 16 l 8 12 l 6 11 l h f\n";
  EXPECT_EQ(attach_icon("PushPin", {0, 0, 1}), pin);
  EXPECT_EQ(attach_icon("tag", {0, 0, 1}), pin);
}

TEST(Writers, Form) {
  const Dict resources{{"ExtGState", Dict{{"GS0", Dict{{"CA", Object(0.5)}}}}}};
  const cos::Stream s = form({20, 10, 0, 0}, "0 g\n", resources);
  std::vector<std::string> keys;
  for (const auto& [k, v] : s.dict) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"Type", "Subtype", "FormType", "BBox", "Resources", "Filter"}));
  EXPECT_EQ(*s.dict.get("Type"), Object::name("XObject"));
  EXPECT_EQ(*s.dict.get("Subtype"), Object::name("Form"));
  EXPECT_EQ(*s.dict.get("FormType"), Object(1));
  // A reversed box is kept as given.
  EXPECT_EQ(*s.dict.get("BBox"), Object(Array{Object(20.0), Object(10.0), Object(0.0), Object(0.0)}));
  EXPECT_EQ(*s.dict.get("Resources"), Object(resources));
  EXPECT_EQ(*s.dict.get("Filter"), Object::name("FlateDecode"));
  const auto plain = s.decoded();
  ASSERT_TRUE(plain);
  EXPECT_EQ(std::string(plain->begin(), plain->end()), "0 g\n");
}

}  // namespace
}  // namespace tavrel::annot::appearance
