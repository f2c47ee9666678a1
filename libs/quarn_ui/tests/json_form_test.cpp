/*
 * Pins the JSON form of docking layouts, locations and actions in both directions. Values go
 * through to_json and json::write to text, and text goes through from_json_text back to values,
 * with failures compared by their display() string. The JsonForm specializations here supply the
 * panel part of that form, so the generic code can be tested with an enum and with plain integers.
 * Fixed texts hold the exact output and error wording, while the random test at the end checks
 * that writing and reading undo each other on larger trees.
 */
#include <gtest/gtest.h>

#include <string>

#include "json/read.h"
#include "json/write.h"
#include "quarn_ui/docking/json_form.h"
#include "random_layouts.h"

namespace tavrel::quarn_ui {

// The desktop program's three panels, as the tests need them.
enum class Panel : std::uint8_t { canvas, tools, inspector };

// The enumerator's value is the link between both directions: write uses it as an index into kIds
// and read casts the matching index back. A new panel therefore needs an id at the same position
// as its enumerator, and a larger loop bound in read.
template <>
struct JsonForm<Panel> {
  // The order must match Panel's enumerators. Swapping two ids would still round-trip, but the
  // fixed texts below would no longer match.
  static constexpr std::string_view kIds[] = {"canvas", "tools", "inspector"};
  // The index is not range checked, so p must be one of the three enumerators.
  static json::Value write(Panel p) { return json::Value(kIds[static_cast<std::size_t>(p)]); }
  static DockJsonResult<Panel> read(const json::Value& v) {
    // A value that is not a string and a string that matches no id both fall through to the same
    // error. "sidebar" thus ends as an invalid type that expected a panel id, not as an unknown
    // variant.
    if (const auto* s = v.as_string())
      for (std::size_t i = 0; i < 3; ++i)
        if (*s == kIds[i]) return static_cast<Panel>(i);
    return json_form::invalid_type(v, "a panel id");
  }
};

// Test panels are written as plain integers.
template <>
struct JsonForm<int> {
  static json::Value write(int p) { return json::Value(p); }
  static DockJsonResult<int> read(const json::Value& v) {
    // The range is checked on the 64-bit value before the cast, so 2147483648 is an error instead
    // of wrapping to a negative panel.
    if (const auto i = v.as_i64(); i && *i >= INT32_MIN && *i <= INT32_MAX) return static_cast<int>(*i);
    return json_form::invalid_type(v, "an int");
  }
};

namespace testing {
namespace {

using PL = Layout<Panel>;
using PN = Node<Panel>;

PL default_layout() {
  const auto h = SplitAxis::Horizontal;
  PL l;
  // The outer split gives tools a fixed 272 on the first side. The remainder is split again with a
  // fixed 330 on the second side for inspector, so canvas is the one panel without a size of its
  // own.
  l.root =
      PN::split(h, SplitSize::fixed_first(272), PN::tabs({Panel::tools}),
                PN::split(h, SplitSize::fixed_second(330), PN::tabs({Panel::canvas}), PN::tabs({Panel::inspector})));
  return l;
}

// The compact text with a space after each colon and comma (no string here
// holds either).
std::string spaced(const std::string& compact) {
  std::string out;
  for (const char c : compact) {
    out += c;
    // For example, {"a":1,"b":2} becomes {"a": 1, "b": 2}.
    if (c == ':' || c == ',') out += ' ';
  }
  return out;
}

TEST(DockJson, DefaultWorkspaceLayoutByteForByte) {
  // Object keys are written in alphabetical order (axis, first, second, size), and whole floats
  // keep their ".0". The comparison is on bytes, so a change of either breaks this test even when
  // the text would still read back equal.
  const std::string layout_text =
      R"({"floating":[],"root":{"Split":{"axis":"Horizontal","first":{"Tabs":{"active":0,"panels":["tools"]}},"second":{"Split":{"axis":"Horizontal","first":{"Tabs":{"active":0,"panels":["canvas"]}},"second":{"Tabs":{"active":0,"panels":["inspector"]}},"size":{"FixedSecond":330.0}}},"size":{"FixedFirst":272.0}}}})";
  const json::Value written = to_json(default_layout());
  EXPECT_EQ(json::write(written), layout_text);
  EXPECT_EQ(
      spaced(json::write(written)),
      R"({"floating": [], "root": {"Split": {"axis": "Horizontal", "first": {"Tabs": {"active": 0, "panels": ["tools"]}}, "second": {"Split": {"axis": "Horizontal", "first": {"Tabs": {"active": 0, "panels": ["canvas"]}}, "second": {"Tabs": {"active": 0, "panels": ["inspector"]}}, "size": {"FixedSecond": 330.0}}}, "size": {"FixedFirst": 272.0}}}})");
  // Inside the workspace object the application stores.
  const json::Value workspace = json::Object{{"layout", written}, {"hidden", json::Array{}}};
  // The object lists layout first, yet hidden is written first, which shows that the order comes
  // from the keys and not from insertion.
  EXPECT_EQ(json::write(workspace), R"({"hidden":[],"layout":)" + layout_text + "}");

  const auto read = from_json_text<PL>(layout_text);
  // The assertion has to come before the dereference below, since a failed read holds an error and
  // no layout.
  ASSERT_TRUE(read) << read.error().display();
  EXPECT_EQ(*read, default_layout());
}

TEST(DockJson, NumbersAndRecords) {
  // One row for each shape of value. A variant without data is a bare string, a variant with data
  // is an object with one key, a rectangle is a list of four numbers, and an absent height is
  // written as null instead of being left out. The float 0.1f is written with the digits of its
  // exact widened value, 0.10000000149011612, so that reading and narrowing it gives the same
  // float.
  const std::pair<std::string, json::Value> cases[] = {
      {R"({"Ratio":0.10000000149011612})", to_json(SplitSize::ratio(0.1f))},
      {R"("Vertical")", to_json(SplitAxis::Vertical)},
      {R"({"Split":"Bottom"})", to_json(Placement<Panel>::split(Zone::Bottom))},
      {R"({"Tab":{"before":"tools"}})", to_json(Placement<Panel>::tab(Panel::tools))},
      {R"({"height":null,"open":false,"panel":"tools"})", to_json(StackEntry<Panel>(Panel::tools, false))},
      {R"({"active":1,"panels":["tools","inspector"],"rect":[-10.5,0.0,300.0,200.25]})",
       to_json(Floating<Panel>{{Panel::tools, Panel::inspector}, 1, {-10.5f, 0, 300, 200.25f}})},
      {R"({"Stack":{"entries":[{"height":96.0,"open":true,"panel":"inspector"}]}})",
       to_json(PN::stack({{Panel::inspector, true, 96.0f}}))},
      {R"({"floating":[],"root":null})", to_json(PL{})},
  };
  for (const auto& [text, value] : cases) EXPECT_EQ(json::write(value), text);

  Location<Panel> location;
  location.anchor = Panel::canvas;
  location.placement = Placement<Panel>::split(Zone::Left);
  location.size = SplitSize::fixed_first(272);
  // The stack state is written as a pair, open first and then height, unlike a StackEntry, which
  // is an object with named keys.
  location.stack = StackState{false, 70.0f};
  location.sibling = {Panel::canvas, Panel::inspector};
  const std::string text =
      R"({"anchor":"canvas","floating":null,"placement":{"Split":"Left"},"sibling":["canvas","inspector"],"size":{"FixedFirst":272.0},"stack":[false,70.0]})";
  EXPECT_EQ(json::write(to_json(location)), text);
  EXPECT_EQ(from_json_text<Location<Panel>>(text), location);
  // The second value takes the opposite choice for both optional parts: a floating rectangle is
  // present and the stack height is absent. It goes through JSON values without the text step.
  location.floating = WindowRect{1, 2, 3, 4};
  location.stack = StackState{true, std::nullopt};
  // A failed read yields a default Location, which differs from the expected one, so the
  // comparison still fails instead of hiding the error.
  EXPECT_EQ(from_json<Location<Panel>>(to_json(location)).value_or(Location<Panel>{}), location);
}

// Reads `text` as T; the error text, or "" on success.
template <class T>
std::string error_reading(std::string_view text) {
  const auto read = from_json_text<T>(text);
  // The failure tables expect non-empty messages, so input that is wrongly accepted shows up as a
  // mismatch against "".
  return read ? "" : read.error().display();
}

TEST(DockJson, ReadingRules) {
  PL empty;
  EXPECT_EQ(from_json_text<PL>(R"({"floating": [], "root": null})"), empty);
  // A missing root reads as null, while a missing floating list is an error, as the first failure
  // row shows.
  EXPECT_EQ(from_json_text<PL>(R"({"floating": []})"), empty);
  // A struct may also be given as a list. Its positions are root and then floating, which is not
  // the alphabetical order used for writing.
  EXPECT_EQ(from_json_text<PL>(R"([null, []])"), empty);
  EXPECT_EQ(from_json_text<PL>(R"({"floating": [], "zoom": 2})"), empty);  // unknown key skipped

  struct Failure {
    const char* text;
    const char* error;
  };
  // Each text has a fault at one level, and the message is that of the innermost reader that
  // refused it. Number checks are strict: -1 is an invalid value, but 0.0 is an invalid type even
  // though it is whole. Positions appear where the text itself is at fault: column 27 is the
  // closing quote of the second "floating" key, and column 14 is the last character of the
  // truncated input.
  const Failure layouts[] = {
      {R"({"root": null})", "missing field `floating`"},
      {R"({"floating": [], "floating": []})", "duplicate field \"floating\" at line 1 column 27"},
      {R"({"floating": [{"panels": ["tools"], "active": 0, "rect": [0, 0, 10]}]})",
       "invalid length 3, expected a rectangle of four numbers"},
      {R"({"floating": [{"panels": ["tools"], "active": -1, "rect": [0, 0, 10, 10]}]})",
       "invalid value: integer `-1`, expected a non-negative integer"},
      {R"({"floating": [{"panels": ["tools"], "active": 0.0, "rect": [0, 0, 10, 10]}]})",
       "invalid type: floating point `0.0`, expected a non-negative integer"},
      {R"({"floating": [{"panels": ["sidebar"], "active": 0, "rect": [0, 0, 10, 10]}]})",
       "invalid type: string \"sidebar\", expected a panel id"},
      {R"({"floating": [], "root": "Tabs"})", "invalid type: unit variant, expected struct variant"},
      {R"({"floating": [], "root": {"Tabs": {"panels": [], "active": 0}, "Stack": {"entries": []}}})",
       "invalid length 2, expected enum Node as a map with a single key"},
      {R"({"floating": [], "root": {}})", "invalid length 0, expected enum Node as a map with a single key"},
      {R"({"floating": [], "root": {"Leaf": {}}})",
       "unknown variant \"Leaf\", expected one of `Split`, `Tabs`, `Stack`"},
      {R"({"floating": [], "root": {"Tabs": {"panels": ["tools"]}}})", "missing field `active`"},
      {R"({"floating": [], "root": {"Tabs": [["tools"], 0, 1]}})",
       "invalid length 3, expected struct variant Node::Tabs with 2 elements"},
      {R"({"floating": [], "root": {"Split": {"axis": "Diagonal", "size": {"Ratio": 0.5}, "first": {"Stack": {"entries": []}}, "second": {"Stack": {"entries": []}}}}})",
       "unknown variant \"Diagonal\", expected one of `Horizontal`, `Vertical`"},
      {R"({"floating": [], "root": {"Split": {"axis": "Vertical", "size": "Ratio", "first": {"Stack": {"entries": []}}, "second": {"Stack": {"entries": []}}}}})",
       "invalid type: unit variant, expected newtype variant"},
      {R"({"floating": [], "root": {"Stack": {"entries": [{"panel": "tools", "open": 1}]}}})",
       "invalid type: integer `1`, expected a boolean"},
      {R"({"floating": {}})", "invalid type: map, expected a list"},
      {R"(5)", "invalid type: integer `5`, expected struct Layout"},
      {R"({"floating": [)", "EOF while parsing a list at line 1 column 14"},
  };
  // The input is added to the failure message because the rows share one expectation and could not
  // be told apart otherwise.
  for (const auto& f : layouts) EXPECT_EQ(error_reading<PL>(f.text), f.error) << f.text;

  // A fields object with a key the type does not know reads as without it.
  EXPECT_EQ(from_json_text<PN>(R"({"Tabs": {"panels": ["tools"], "active": 0, "pinned": true}})"),
            PN::tabs({Panel::tools}));
  EXPECT_EQ(from_json_text<Zone>(R"("Left")"), Zone::Left);
  // A variant without data is accepted as a bare string or as a single key holding null. A
  // different value under the key is refused, as the next check shows with 1.
  EXPECT_EQ(from_json_text<Zone>(R"({"Left": null})"), Zone::Left);
  EXPECT_EQ(error_reading<Zone>(R"({"Left": 1})"), "invalid type: integer `1`, expected unit variant");
  EXPECT_EQ(error_reading<Placement<Panel>>(R"({"Split": "Middle"})"),
            "unknown variant \"Middle\", expected one of `Center`, `Left`, `Right`, `Top`, `Bottom`");
  // An integer is accepted where a float is stored, so 330 and 330.0 read as the same size.
  EXPECT_EQ(from_json_text<SplitSize>(R"({"FixedSecond": 330})"), SplitSize::fixed_second(330));

  // A height that is missing, null, or null in third position gives the same entry. The panel has
  // no such default, hence the last check.
  const StackEntry<Panel> closed(Panel::tools, false);
  EXPECT_EQ(from_json_text<StackEntry<Panel>>(R"({"panel": "tools", "open": false})"), closed);
  EXPECT_EQ(from_json_text<StackEntry<Panel>>(R"({"panel": "tools", "open": false, "height": null})"), closed);
  EXPECT_EQ(from_json_text<StackEntry<Panel>>(R"(["tools", false, null])"), closed);
  EXPECT_EQ(error_reading<StackEntry<Panel>>(R"({"open": false})"), "missing field `panel`");
}

TEST(DockJson, ReadingLocations) {
  // The placement alone is enough. The other fields take their defaults, and a Tab without
  // "before" equals the default placement.
  EXPECT_EQ(from_json_text<Location<Panel>>(R"({"placement": {"Tab": {}}})"), Location<Panel>{});
  Location<Panel> positional;
  positional.anchor = Panel::canvas;
  positional.placement = Placement<Panel>::tab(Panel::inspector);
  // In list form the anchor is second and the placement third. Five elements suffice because the
  // sibling list, in sixth place, may be left out; four are refused below.
  EXPECT_EQ(from_json_text<Location<Panel>>(R"([null, "canvas", {"Tab": ["inspector"]}, null, null])"), positional);
  positional.sibling = {Panel::tools};
  EXPECT_EQ(from_json_text<Location<Panel>>(R"([null, "canvas", {"Tab": ["inspector"]}, null, null, ["tools"]])"),
            positional);
  EXPECT_EQ(error_reading<Location<Panel>>(R"([null, "canvas", {"Tab": {}}, null])"),
            "invalid length 4, expected struct Location with 5 to 6 elements");
  EXPECT_EQ(error_reading<Location<Panel>>(R"({"anchor": "canvas"})"), "missing field `placement`");
  EXPECT_EQ(error_reading<Location<Panel>>(R"({"placement": {"Tab": {}}, "stack": [true]})"),
            "invalid length 1, expected a stack pair [open, height]");
  // A string is not converted, even when it spells a number.
  EXPECT_EQ(error_reading<Location<Panel>>(R"({"placement": {"Tab": {}}, "floating": [1, 2, 3, "4"]})"),
            "invalid type: string \"4\", expected a number");
}

TEST(DockJson, ReadingActions) {
  using PA = Action<Panel>;
  // The rows mix object and list forms, and leave out optional fields such as the anchor of Open
  // and the height of ResizeStack, which then read as absent.
  const std::pair<const char*, PA> cases[] = {
      {R"({"ResizeSplit": {"path": [false, true], "size": {"FixedSecond": 330}}})",
       PA::ResizeSplit{{false, true}, SplitSize::fixed_second(330)}},
      {R"({"Open": {"panel": "inspector"}})", PA::Open{Panel::inspector, std::nullopt}},
      {R"({"Open": {"panel": "inspector", "anchor": "canvas"}})", PA::Open{Panel::inspector, Panel::canvas}},
      {R"({"Move": {"panel": "tools", "anchor": "canvas", "placement": {"Split": "Left"}}})",
       PA::Move{Panel::tools, Panel::canvas, Placement<Panel>::split(Zone::Left)}},
      {R"({"OpenAt": ["tools", "canvas", {"Tab": {"before": null}}]})",
       PA::OpenAt{Panel::tools, Panel::canvas, Placement<Panel>::tab()}},
      {R"({"Float": {"panel": "tools", "rect": [1, 2, 300, 400]}})", PA::Float{Panel::tools, {1, 2, 300, 400}}},
      {R"({"MoveFloating": {"panel": "tools", "rect": [1, 2, 3, 4]}})", PA::MoveFloating{Panel::tools, {1, 2, 3, 4}}},
      {R"({"Close": {"panel": "tools"}})", PA::Close{Panel::tools}},
      {R"({"Activate": ["inspector"]})", PA::Activate{Panel::inspector}},
      {R"({"SetStackOpen": {"panel": "tools", "open": false}})", PA::SetStackOpen{Panel::tools, false}},
      {R"({"ResizeStack": {"panel": "tools"}})", PA::ResizeStack{Panel::tools, std::nullopt}},
      {R"({"ResizeStack": {"panel": "tools", "height": 120.5}})", PA::ResizeStack{Panel::tools, 120.5f}},
  };
  // Each text is read and compared with the action, then the action is written and read again. The
  // written text is not compared with the input, since spacing, key order and omitted fields may
  // differ.
  for (const auto& [text, action] : cases) {
    const auto read = from_json_text<PA>(text);
    ASSERT_TRUE(read) << text << ": " << read.error().display();
    EXPECT_EQ(*read, action) << text;
    // Written as the surface's gestures are handed on, each reads back.
    const std::string written = json::write(to_json(action));
    const auto back = from_json_text<PA>(written);
    ASSERT_TRUE(back) << written;
    EXPECT_EQ(*back, action) << written;
  }
  // The exact output is pinned for two actions. The keys are sorted here too, so anchor comes
  // before panel although the table above gives panel first.
  EXPECT_EQ(json::write(to_json(PA(PA::Move{Panel::tools, Panel::canvas, Placement<Panel>::split(Zone::Left)}))),
            R"({"Move":{"anchor":"canvas","panel":"tools","placement":{"Split":"Left"}}})");
  EXPECT_EQ(json::write(to_json(PA(PA::ResizeSplit{{true, false}, SplitSize::fixed_first(272)}))),
            R"({"ResizeSplit":{"path":[true,false],"size":{"FixedFirst":272.0}}})");
  EXPECT_EQ(error_reading<PA>(R"({"Float": {"panel": "tools", "rect": [1, 2, 3]}})"),
            "invalid length 3, expected a rectangle of four numbers");
  EXPECT_EQ(error_reading<PA>(R"({"Move": {"panel": "tools", "anchor": "canvas"}})"), "missing field `placement`");
  EXPECT_EQ(error_reading<PA>(R"("Close")"), "invalid type: unit variant, expected struct variant");
  // Path steps must be true or false; 0 does not stand in for false.
  EXPECT_EQ(error_reading<PA>(R"({"ResizeSplit": {"path": [0], "size": {"Ratio": 0.5}}})"),
            "invalid type: integer `0`, expected a boolean");
}

// 1,000 random layouts, with their panels' locations: written, read and
// written again, the texts are identical and the values equal.
TEST(DockJson, RandomLayoutsRoundTrip) {
  Rng rng(0x1A70'0750);
  // The JSON reader's nesting limit carries trees about 60 levels deep.
  LayoutGen layouts{rng, true, 60};
  int locations = 0;
  for (int run = 0; run < 1000; ++run) {
    const L layout = layouts.layout();
    const std::string text = json::write(to_json(layout));
    const auto read = from_json_text<L>(text);
    ASSERT_TRUE(read) << run << ": " << read.error().display();
    // Equal texts show that writing is stable, and the value comparison below would catch a field
    // that is lost on writing and so missing from both texts.
    ASSERT_EQ(json::write(to_json(*read)), text) << run;
    ASSERT_EQ(*read, layout) << run;

    for (const P panel : layout.panels()) {
      // Without a root there is no tree to look in, and dereferencing it below would be undefined.
      if (!layout.root) break;
      const auto location = node_location(*layout.root, panel);
      // panels() also lists panels in floating windows, and these have no location inside the
      // tree.
      if (!location) continue;
      const std::string location_text = json::write(to_json(*location));
      const auto back = from_json_text<Loc>(location_text);
      ASSERT_TRUE(back) << location_text;
      // For locations only the two texts are compared, not the values.
      ASSERT_EQ(json::write(to_json(*back)), location_text);
      ++locations;
    }
  }
  // The break and the continue above could skip the inner checks unnoticed. This count proves that
  // they ran, more than once per layout on average.
  EXPECT_GT(locations, 1000);
}

}  // namespace
}  // namespace testing
}  // namespace tavrel::quarn_ui
