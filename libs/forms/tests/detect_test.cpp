// Field detection: shapes read from content, the candidates each kind of
// blank gives, the collision filter, labels, names and reading order.
#include "forms/detect.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "filters/count.h"
#include "forms_fixture.h"

namespace tavrel::forms::detect {
namespace {

using testing::Doc;

Shapes shapes_of(std::string_view content) {
  return content_shapes({reinterpret_cast<const std::uint8_t*>(content.data()), content.size()});
}

Word word(std::string text, double l, double b, double r, double t) { return {std::move(text), {l, b, r, t}}; }

std::vector<Candidate> run(const std::vector<Word>& words, const Shapes& shapes, const std::vector<Rect>& widgets = {},
                           const std::vector<std::string>& used = {}) {
  return detect(words, shapes, widgets, used);
}

// The shapes are read from as many operations as any reader of a whole
// page reads (500,000), and no further: a rule just within them is found, one past
// them is not.
TEST(DetectShapes, ReadWithinThePagesOperations) {
  std::string filler;
  for (int i = 0; i + 3 < 500'000; ++i) filler += "n ";
  EXPECT_EQ(shapes_of(filler + "100 500 m 300 500 l S").lines, (std::vector<Rect>{{100, 500, 300, 500}}));
  EXPECT_TRUE(shapes_of(filler + "n 100 500 m 300 500 l S").lines.empty());
}

TEST(DetectShapes, TableOfContent) {
  struct Case {
    const char* content;
    std::vector<Rect> boxes;
    std::vector<Rect> lines;
  };
  const std::vector<Case> cases = {
      // A nearly level segment is a rule at its start's height.
      {"100 500 m 300 500.4 l S", {}, {{100, 500, 300, 500}}},
      // Not longer than 1.
      {"100 500 m 100.8 500 l S", {}, {}},
      {"300 500 m 100 500 l S", {}, {{100, 500, 300, 500}}},
      // A slope of 0.5 is not level.
      {"100 500 m 300 500.5 l S", {}, {}},
      // A filled rectangle 1 high is a rule at its middle; 2 high a box.
      {"100 500 200 1 re f", {}, {{100, 500.5, 300, 500.5}}},
      {"100 500 200 2 re f", {{100, 500, 300, 502}}, {}},
      // Negative sizes are normalised.
      {"300 520 -200 -20 re S", {{100, 500, 300, 520}}, {}},
      // A clipping path adds nothing, nor do paths never painted.
      {"100 500 200 20 re W n", {}, {}},
      {"100 500 200 20 re 100 500 m 300 500 l", {}, {}},
      // Shapes in a form XObject are not entered.
      {"/Fm0 Do", {}, {}},
      // The matrix: cm applied, q/Q restoring it, Q on an empty stack kept.
      {"q 2 0 0 2 10 10 cm 0 0 6 6 re f Q 0 0 6 6 re f", {{10, 10, 22, 22}, {0, 0, 6, 6}}, {}},
      {"Q 1 0 0 1 5 5 cm 0 0 6 6 re f", {{5, 5, 11, 11}}, {}},
      {"1 0 0 1 0 100 cm 1 0 0 1 50 0 cm 0 0 10 10 re f", {{50, 100, 60, 110}}, {}},
      // A quarter turn turns a box's bounds.
      {"0 1 -1 0 0 0 cm 0 0 20 10 re f", {{-10, 0, 0, 20}}, {}},
      // Operands used from the end; non-numbers make an operation ignored.
      {"/X 100 500 m 300 500 l S", {}, {{100, 500, 300, 500}}},
      {"100 500 m (a) 500 l S", {}, {}},
      {"100 500 m /a m 300 500 l S", {}, {}},
      {"300 500 l S", {}, {}},
      // A current point is cleared by painting.
      {"100 500 m S 300 500 l S", {}, {}},
      // Both kinds in one path, rules after the rule-like rectangles.
      {"0 0 10 10 re 100 500 m 200 500 l 0 50 100 1 re B",
       {{0, 0, 10, 10}},
       {{0, 50.5, 100, 50.5}, {100, 500, 200, 500}}},
  };
  for (const Case& c : cases) {
    const Shapes got = shapes_of(c.content);
    EXPECT_EQ(got.boxes, c.boxes) << c.content;
    EXPECT_EQ(got.lines, c.lines) << c.content;
  }
}

TEST(DetectShapes, PageStreamsJoinedAndPastTheEnd) {
  Doc d;
  d.stream(10, "100 500 m");
  d.stream(11, "300 500 l S");
  d.obj(12, "(not a stream)");
  d.stream(13, "0 0 12 12 re f");
  d.pages({"/Contents [10 0 R 12 0 R 11 0 R 13 0 R]", "/Contents 13 0 R", "/Contents 12 0 R", ""});
  d.form("/Fields []");
  const Shapes first = page_shapes(d.doc, 0);
  EXPECT_EQ(first.lines, (std::vector<Rect>{{100, 500, 300, 500}}));
  EXPECT_EQ(first.boxes, (std::vector<Rect>{{0, 0, 12, 12}}));
  EXPECT_EQ(page_shapes(d.doc, 1).boxes.size(), 1u);
  EXPECT_EQ(page_shapes(d.doc, 2), Shapes{});
  EXPECT_EQ(page_shapes(d.doc, 3), Shapes{});
  EXPECT_EQ(page_shapes(d.doc, 4), Shapes{});
}

// A page's content is read as it inflates, never decoded whole: its shapes
// are those of the whole content read at once, also where operations, long
// strings and long runs of white space fall across the pieces it is read in,
// and the page's operations still end where they would.
TEST(DetectShapes, ContentReadAsItInflates) {
  std::string varied;
  for (int block = 0; block < 200; ++block) {
    for (int i = 0; i < 100; ++i) {
      const int n = block * 100 + i;
      varied += std::to_string(n % 300) + " " + std::to_string(n % 700) + " m " + std::to_string(n % 300 + 50) + " " +
                std::to_string(n % 700) + " l S\n";
    }
    varied += std::string(97'001 + block, '\0') + "(" + std::string(30'000 + block, 'a') + ") Tj % a remark\n";
    varied += std::to_string(block) + " 10 12 12 re f ";
  }
  std::string filler;
  for (int i = 0; i + 3 < 500'000; ++i) filler += "n ";
  const std::string within = filler + "100 500 m 300 500 l S", past = filler + "n 100 500 m 300 500 l S";
  for (const std::string* content : std::initializer_list<const std::string*>{&varied, &within, &past}) {
    Doc d;
    d.stream(10, *content);
    d.pages({"/Contents 10 0 R"});
    d.form("/Fields []");
    const std::uint64_t chains = filters::chains_decoded();
    const Shapes got = page_shapes(d.doc, 0);
    EXPECT_EQ(filters::chains_decoded(), chains);
    const Shapes whole = shapes_of(*content + "\n");
    EXPECT_EQ(got.lines, whole.lines);
    EXPECT_EQ(got.boxes, whole.boxes);
  }
  EXPECT_EQ(shapes_of(varied).lines.size(), 20'000u);
  EXPECT_EQ(shapes_of(within).lines.size(), 1u);
  EXPECT_TRUE(shapes_of(past).lines.empty());
}

// A page's text is read only where it may show some: content read whole
// with no text, no XObject and no annotation shows none.
TEST(DetectShapes, WhetherAPageMayShowText) {
  std::string filler;
  for (int i = 0; i < 500'000; ++i) filler += "n ";
  struct Case {
    std::string content;
    std::string entries;
    bool shows;
  };
  const std::vector<Case> cases = {
      {"100 500 m 300 500 l S 0 0 12 12 re f", "", false},
      {"BT /F1 12 Tf (Name) Tj ET", "", true},
      {"BT [(a) 2 (b)] TJ ET", "", true},
      {"BT (a) ' ET", "", true},
      {"/Fm0 Do", "", true},
      {"100 500 m 300 500 l S", "/Annots [11 0 R]", true},
      {"100 500 m 300 500 l S", "/Annots []", false},
      {filler + "BT (a) Tj ET", "", true},
  };
  for (const Case& c : cases) {
    Doc d;
    d.stream(10, c.content);
    d.obj(11, "<< /Type /Annot /Subtype /Text /Rect [0 0 10 10] >>");
    d.pages({"/Contents 10 0 R " + c.entries});
    d.form("/Fields []");
    EXPECT_EQ(read_page(d.doc, 0).may_show_text, c.shows) << c.content.substr(0, 40) << c.entries;
  }
  // Damaged content may hold text that a lenient reader finds.
  Doc d;
  cos::Buffer cut = filters::encode_flate(filters::as_bytes("100 500 m 300 500 l S BT (a) Tj ET"));
  cut.resize(cut.size() / 2);
  d.doc.set(10, 0, cos::Object(cos::Stream::from_raw(*testing::parse("<< /Filter /FlateDecode >>").as_dict(), cut)));
  d.pages({"/Contents 10 0 R", ""});
  d.form("/Fields []");
  EXPECT_TRUE(read_page(d.doc, 0).may_show_text);
  EXPECT_FALSE(read_page(d.doc, 1).may_show_text);
}

TEST(DetectCandidates, TableOfBlanks) {
  struct Case {
    const char* what;
    std::vector<Word> words;
    Shapes shapes;
    std::vector<Rect> widgets;
    std::vector<Candidate> expected;
  };
  const std::vector<Case> cases = {
      {"square", {}, {{{100, 100, 112, 112}}, {}}, {}, {{"Check Box1", {100, 100, 112, 112}, kCheckBox}}},
      {"12 by 16", {}, {{{100, 100, 112, 116}}, {}}, {}, {}},
      {"4 by 4", {}, {{{100, 100, 104, 104}}, {}}, {}, {}},
      {"empty box", {}, {{{100, 100, 300, 120}}, {}}, {}, {{"Text1", {101, 101, 299, 119}, kText}}},
      {"box with a word", {word("x", 150, 105, 160, 115)}, {{{100, 100, 300, 120}}, {}}, {}, {}},
      {"box too low", {}, {{{100, 100, 300, 102}}, {}}, {}, {}},
      {"box too high", {}, {{{100, 100, 300, 161}}, {}}, {}, {}},
      {"underscores 8 high", {word("_____", 100, 100, 200, 108)}, {}, {}, {{"Text1", {100, 100, 200, 114}, kText}}},
      {"underscores 30 high", {word("_____", 100, 100, 200, 130)}, {}, {}, {{"Text1", {100, 100, 200, 122}, kText}}},
      {"two underscores", {word("__", 100, 100, 200, 108)}, {}, {}, {}},
      {"rule 39", {}, {{}, {{100, 100, 139, 100}}}, {}, {}},
      {"rule 40", {}, {{}, {{100, 100, 140, 100}}}, {}, {{"Text1", {100, 101, 140, 117}, kText}}},
      {"rule under a word", {word("x", 110, 105, 120, 112)}, {{}, {{100, 100, 140, 100}}}, {}, {}},
      {"blank over a widget", {word("_____", 100, 100, 200, 108)}, {}, {{150, 100, 250, 120}}, {}},
      // The rule under an accepted blank overlaps it: the blank wins.
      {"rule under a blank",
       {word("_____", 100, 100, 200, 108)},
       {{}, {{100, 100, 200, 100}}},
       {},
       {{"Text1", {100, 100, 200, 114}, kText}}},
      // A box drawn with a rule along its bottom is found once, as the box.
      {"box and its bottom rule",
       {},
       {{{100, 100, 300, 120}}, {{100, 100, 300, 100}}},
       {},
       {{"Text1", {101, 101, 299, 119}, kText}}},
  };
  for (const Case& c : cases) EXPECT_EQ(run(c.words, c.shapes, c.widgets), c.expected) << c.what;
}

TEST(DetectCandidates, CollisionFilter) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* what;
    Rect first;
    Rect second;
    bool both;
  };
  const std::vector<Case> cases = {
      {"shared edge", {0, 0, 10, 10}, {10, 0, 20, 10}, true},
      {"1 point over", {0, 0, 10, 10}, {9, 9, 19, 19}, true},
      {"2 points over", {0, 0, 10, 10}, {8, 8, 18, 18}, false},
      {"2 by 0.5 over", {0, 0, 10, 10}, {8, 9.5, 18, 19.5}, true},
      {"inside", {0, 0, 10, 10}, {2, 2, 8, 8}, false},
      {"far away", {0, 0, 10, 10}, {1e9, 1e9, 1e9 + 10, 1e9 + 10}, true},
      // So far out that a cell number and the next one are the same number.
      {"beyond exact cell numbers", {1e18, 0, 1e18, 30}, {1e18, 0, 1e18, 30}, true},
      {"beyond exact cell numbers, wide", {1e18, 0, 1e18 + 4096, 30}, {1e18, 10, 1e18 + 4096, 40}, false},
      {"one huge, one small", {-1e12, 0, 1e12, 10}, {0, 5, 10, 15}, false},
      {"infinite", {-kInf, 0, kInf, 10}, {0, 5, 10, 15}, false},
      {"not a number", {kNan, 0, 10, 10}, {0, 0, 10, 10}, true},
  };
  for (const Case& c : cases) {
    std::vector<Candidate> accepted;
    Filter filter({});
    EXPECT_TRUE(filter.accept({"a", c.first, kText}, accepted)) << c.what;
    EXPECT_EQ(filter.accept({"b", c.second, kText}, accepted), c.both) << c.what;
    EXPECT_EQ(accepted.size(), c.both ? 2u : 1u) << c.what;
    // The same against a widget: an existing field drops it just the same.
    std::vector<Candidate> against_widget;
    const std::vector<Rect> widgets{c.first};
    Filter with_widget(widgets);
    EXPECT_EQ(with_widget.accept({"b", c.second, kText}, against_widget), c.both) << c.what;
  }
}

// The index gives the answers of comparing every pair, over rectangles of
// every size class and place.
TEST(DetectCandidates, FilterEqualsPairwiseRule) {
  std::uint64_t seed = 12345;
  const auto next = [&] {
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<double>(seed >> 11) / static_cast<double>(1ULL << 53);
  };
  std::vector<Rect> widgets;
  for (int i = 0; i < 50; ++i) {
    const double x = next() * 2000 - 500, y = next() * 2000 - 500, w = std::pow(10, next() * 4),
                 h = std::pow(10, next() * 3);
    widgets.push_back({x, y, x + w, y + h});
  }
  Filter filter(widgets);
  std::vector<Candidate> accepted;
  std::vector<Rect> pairwise;
  for (int i = 0; i < 3000; ++i) {
    const double x = next() * 3000 - 1000, y = next() * 3000 - 1000;
    const double w = std::pow(10, next() * 4.5), h = next() * 60;
    const Rect r{x, y, x + w, y + h};
    const bool expected = std::none_of(widgets.begin(), widgets.end(), [&](const Rect& o) { return overlaps(r, o); }) &&
                          std::none_of(pairwise.begin(), pairwise.end(), [&](const Rect& o) { return overlaps(r, o); });
    if (expected) pairwise.push_back(r);
    ASSERT_EQ(filter.accept({"c", r, kText}, accepted), expected) << i;
  }
  EXPECT_GT(pairwise.size(), 100u);
}

TEST(DetectLabels, TableOfLabels) {
  struct Case {
    const char* what;
    std::vector<Word> words;
    Rect rect;
    bool check_box;
    std::string expected;
  };
  const Rect field{200, 500, 400, 516};
  const Rect box{200, 500, 212, 512};
  const std::vector<Case> cases = {
      {"Name:", {word("Name:", 150, 502, 190, 512)}, field, false, "Name"},
      {"First name", {word("First", 130, 502, 155, 512), word("name", 160, 502, 190, 512)}, field, false, "First name"},
      // Too far apart to be one label: only the nearer word.
      {"gap of 25", {word("First", 100, 502, 135, 512), word("name", 160, 502, 190, 512)}, field, false, "name"},
      {"300 away", {word("Name", -140, 502, -100, 512)}, field, false, ""},
      {"underscores end the walk", {word("Name", 60, 502, 90, 512), word("___", 95, 502, 120, 512)}, field, false, ""},
      {"above",
       {word("Date", 200, 526, 225, 534), word("of", 228, 526, 238, 534), word("birth", 241, 526, 270, 534)},
       field,
       false,
       "Date of birth"},
      {"above: the lowest line only",
       {word("Upper", 200, 534, 230, 540), word("Lower", 210, 520, 240, 526)},
       field,
       false,
       "Lower"},
      {"above: not over the field", {word("Aside", 500, 520, 540, 526)}, field, false, ""},
      {"left wins over above",
       {word("Left", 150, 502, 190, 512), word("Above", 200, 520, 240, 526)},
       field,
       false,
       "Left"},
      {"Yes right of a box", {word("Yes", 216, 501, 236, 511)}, box, true, "Yes"},
      {"box: text on the left unused", {word("No", 170, 501, 190, 511)}, box, true, ""},
      {"box: first word 25 away", {word("Far", 237, 501, 257, 511)}, box, true, ""},
      {"box: words run on", {word("I", 214, 501, 218, 511), word("agree", 222, 501, 250, 511)}, box, true, "I agree"},
      {"box: off the line", {word("Yes", 216, 530, 236, 540)}, box, true, ""},
      {"E-mail / Phone",
       {word("E-mail", 100, 502, 140, 512), word("/", 144, 502, 148, 512), word("Phone", 152, 502, 190, 512)},
       field,
       false,
       "E-mail / Phone"},
      {"Name (print)",
       {word("Name", 100, 502, 140, 512), word("(print)", 144, 502, 190, 512)},
       field,
       false,
       "Name print"},
  };
  for (const Case& c : cases) EXPECT_EQ(label_for(c.words, c.rect, c.check_box), c.expected) << c.what;
}

TEST(DetectLabels, Clean) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"  Name:  ", "Name"},
      {"Name (print)", "Name print"},
      {"E-mail / Phone", "E-mail / Phone"},
      {"Straße 5.", "Straße 5"},
      {"日付：", "日付"},
      {"", ""},
      {std::string(50, 'a'), std::string(40, 'a')},
      // Cut at 40, then trimmed.
      {std::string(39, 'a') + " b", std::string(39, 'a')},
      {"\xff\xfe name", "name"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(clean(in), out) << in;
}

TEST(DetectNames, NamesAndRows) {
  // Two unlabelled fields with Text1 taken; two labelled Name.
  const Shapes rules{{}, {{100, 700, 200, 700}, {300, 700, 400, 700}}};
  const auto names_of = [](const std::vector<Candidate>& list) {
    std::vector<std::string> out;
    for (const Candidate& c : list) out.push_back(c.name);
    return out;
  };
  EXPECT_EQ(names_of(run({}, rules, {}, {"Text1"})), (std::vector<std::string>{"Text2", "Text3"}));
  const std::vector<Word> labels{word("Name", 60, 702, 90, 710), word("Name", 260, 702, 290, 710)};
  EXPECT_EQ(names_of(run(labels, rules)), (std::vector<std::string>{"Name", "Name2"}));
  EXPECT_EQ(names_of(run(labels, rules, {}, {"Name", "Name2"})), (std::vector<std::string>{"Name3", "Name4"}));
  EXPECT_EQ(names_of(run({}, {{{10, 10, 22, 22}, {30, 10, 42, 22}}, {}}, {}, {"Check Box1"})),
            (std::vector<std::string>{"Check Box2", "Check Box3"}));

  // Middles 8 apart share a row, left to right; 9 below the anchor opens one.
  const Shapes rows{{}, {{300, 700, 400, 700}, {100, 692, 200, 692}, {50, 683, 90, 683}}};
  std::vector<Rect> order;
  for (const Candidate& c : run({}, rows)) order.push_back(c.rect);
  EXPECT_EQ(order, (std::vector<Rect>{{100, 693, 200, 709}, {300, 701, 400, 717}, {50, 684, 90, 700}}));
  EXPECT_EQ(names_of(run({}, rows)), (std::vector<std::string>{"Text1", "Text2", "Text3"}));
}

// Pages built to be large: every square and rule a candidate of its own.
TEST(DetectCandidates, ManyShapesOnOnePage) {
  Shapes shapes;
  for (int i = 0; i < 100'000; ++i) {
    const double x = (i % 300) * 20.0, y = (i / 300) * 20.0;
    shapes.boxes.push_back({x, y, x + 12, y + 12});
  }
  for (int i = 0; i < 100'000; ++i) {
    const double y = 10'000 + i * 20.0;
    shapes.lines.push_back({0, y, 100, y});
  }
  const std::vector<Candidate> found = run({}, shapes);
  ASSERT_EQ(found.size(), 200'000u);
  EXPECT_EQ(found.front().name, "Text1");
  EXPECT_EQ(found.back().name, "Check Box100000");
}

}  // namespace
}  // namespace tavrel::forms::detect
