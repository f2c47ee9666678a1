// The template model: its defaults, the texts that select its enumerations,
// and deep copies.
#include <gtest/gtest.h>

#include "show.h"
#include "xfa/model.h"

namespace tavrel::xfa::model {
namespace {

using testing::Row;
using testing::show;

// The number is the enumerator's position or assigned value, so the expected strings below depend
// on how each enumeration is declared. Reordering enumerators breaks rows even where parsing still
// works.
template <class E>
std::string ordinal(E e) {
  return std::to_string(static_cast<int>(e));
}

// The ordinals a selector gives for each text, none standing for absence.
template <class F>
std::string selected(F select, std::initializer_list<std::optional<std::string_view>> texts) {
  std::string out;
  for (const auto& t : texts) {
    // An ordinal is never an empty string, so out is empty only before the first text and the
    // blank lands between numbers, with none at the end.
    if (!out.empty()) out += ' ';
    out += ordinal(select(t));
  }
  return out;
}

// Each row pairs a label with a function that builds a default object and prints it, and with the
// text expected. A changed default in the model therefore shows up as one named row.
TEST(XfaModel, Defaults) {
  // The default edge is spelled once, because the default border row repeats it for its four
  // sides.
  const std::string edge = "0.5 rgb(0,0,0) visible solid";
  const std::vector<Row> rows = {
      {"edge", [] { return show(Edge{}); }, edge},
      {"border", [] { return show(std::optional<Border>(Border{})); },
       "[" + edge + " | " + edge + " | " + edge + " | " + edge + "] visible fill none"},
      {"margin", [] { return show(Margin{}); }, "0 0 0 0"},
      {"font", [] { return show(Font{}); }, "face unset size none color none bold unset italic unset underline unset"},
      {"para", [] { return show(Para{}); },
       "h none v none line none left none right none above none below none indent none"},
      {"common",
       [] {
         // Optional members are printed as a word or a dash, so the row tells an unset name, id or
         // border from one that is set but empty.
         const Common c;
         return fmt::format("{} {} {} {} {} {} {} {}", c.name ? "name" : "-", c.id ? "id" : "-", show(c.x), show(c.w),
                            show(c.max_h), show(c.presence), c.border ? "border" : "-", c.col_span);
       },
       "- - none none none visible - 1"},
      {"value", [] { return std::to_string(Value{}.content.index()); }, "0"},
      {"caption",
       [] {
         // A caption has a visible presence from the start but reserves no space: reserve is
         // unset, which is not the same as 0.
         const Caption c;
         return fmt::format("{} {} {} {}", ordinal(c.placement), show(c.reserve), show(c.presence),
                            c.value.content.index());
       },
       "0 none visible 0"},
      {"script", [] { return ordinal(Script{}.language); }, "1"},
      {"field",
       [] {
         // The third number is the index of the alternative that the value's content holds. It is
         // 0 here, as for a bare Value.
         const Field f;
         return fmt::format("{} {} {} {} {} {} {}", ordinal(f.kind), ordinal(f.access), f.value.content.index(),
                            f.caption ? "caption" : "-", show(f.mark_size), f.items.size(), f.numeric);
       },
       "0 0 0 - none 0 false"},
      {"subform",
       [] {
         // An unset max_occur would print as 0, so the 1 in third place shows that a default
         // subform has a maximum of one occurrence.
         const Subform s;
         return fmt::format("{} {} {} {} {} {} {}", show(s.layout), s.min_occur, s.max_occur.value_or(0),
                            s.initial_occur, s.page_set ? "pages" : "-", s.break_before, s.break_after);
       },
       "position 1 1 1 - false false"},
      {"exclusion group", [] { return show(ExclGroup{}.layout); }, "position"},
      {"page area",
       [] {
         // The loop prints every content area in brackets. The expected text thus also proves that
         // a default page has exactly one area, and that it covers the whole 612 by 792 page.
         const PageArea p;
         std::string areas;
         for (const Rect& r : p.content_areas) areas += "[" + show(r) + "]";
         return fmt::format("{} {}x{} {} {} max {}", p.name ? "name" : "-", p.width, p.height, areas, p.nodes.size(),
                            p.max_occur.value_or(0));
       },
       "- 612x792 [0 0 612 792] 0 max 1"},
  };
  testing::check_rows(rows);
}

// Where a row is called trimmed, blanks around the text are ignored; where it is called exact, one
// blank is enough to miss the match. Letter case counts in all rows but the script language.
TEST(XfaModel, TextsSelectingEnumerations) {
  const std::vector<Row> rows = {
      {"presence, trimmed",
       [] {
         // Blanks do not stop a match, but "Hidden", the empty text and absence all fall back to
         // 0, the ordinal of "visible".
         return selected(parse_presence, {"visible", " invisible", "hidden ", "inactive", "Hidden", "", std::nullopt});
       },
       "0 1 2 3 0 0 0"},
      {"access, exact",
       [] {
         // Here " readOnly" and "readonly" both miss and give 0, the same as "open". A misspelt
         // restriction thus reads as no restriction.
         return selected(parse_access,
                         {"open", "readOnly", "protected", "nonInteractive", " readOnly", "readonly", std::nullopt});
       },
       "0 1 2 3 0 0 0"},
      {"vertical alignment, trimmed",
       [] {
         // An unknown alignment has no fallback value: "center" gives none just as absence does,
         // so a caller can tell that nothing usable was set. Selectors such as parse_presence give
         // ordinal 0 instead.
         std::string out;
         for (auto t : {"top", " middle ", "bottom", "center"}) out += show(parse_v_align(t)) + " ";
         return out + show(parse_v_align(std::nullopt));
       },
       "top middle bottom none none"},
      {"layout, trimmed",
       [] {
         // "lr_tb" with an underscore is no layout name and gives 0, the ordinal of "position".
         return selected(Layout::parse, {"position", "tb", "lr-tb", " rl-tb", "table ", "row", "lr_tb", std::nullopt});
       },
       "0 1 2 3 4 5 0 0"},
      {"stroke, exact",
       [] {
         // Several texts share one stroke: the three dash patterns all give 1, and raised,
         // lowered, etched and embossed all give 3. Unknown texts and absence give 0, as "solid"
         // does.
         return selected(parse_stroke, {"solid", "dashed", "dashDot", "dashDotDot", "dotted", "raised", "lowered",
                                        "etched", "embossed", " dotted", std::nullopt});
       },
       "0 1 1 1 2 3 3 3 3 0 0"},
      {"placement, exact",
       [] {
         return selected(parse_placement, {"left", "right", "top", "bottom", "inline", "Right", std::nullopt});
       },
       "0 1 2 3 4 0 0"},
      {"widget element",
       [] {
         // "exObject" and the wrongly cased "TextEdit" both give 10, so an unknown element name
         // lands on the same kind. The expected text ends in a blank because the loop adds one
         // after each ordinal.
         std::string out;
         for (auto name : {"textEdit", "numericEdit", "dateTimeEdit", "checkButton", "choiceList", "button",
                           "signature", "imageEdit", "barcode", "passwordEdit", "exObject", "TextEdit"})
           out += ordinal(ui_kind_of(name)) + " ";
         return out;
       },
       "0 1 2 3 4 5 6 7 8 9 10 10 "},
      {"script language",
       [] {
         // The match ignores letter case, and the empty text and absence give 1 like FormCalc.
         // That agrees with the default language of a Script in the test above.
         return selected(script_language_of, {"application/x-javascript", "Application/X-JavaScript",
                                              "application/x-formcalc", "", std::nullopt});
       },
       "0 0 1 1 1"},
  };
  testing::check_rows(rows);
}

TEST(XfaModel, RichTextPlainJoinsParagraphsWithLineFeeds) {
  RichText rich;
  EXPECT_EQ(rich.plain(), "");
  // The runs "a" and "b" join with nothing between them. The empty paragraph still counts as a
  // line, hence two line feeds in a row. The run holding an empty first text and "total" adds
  // nothing to the plain text.
  rich.paragraphs = {Paragraph{{model::Run{"a"}, model::Run{"b"}}, HAlign::Center}, Paragraph{},
                     Paragraph{{model::Run{"", "total"}, model::Run{"c"}}}};
  EXPECT_EQ(rich.plain(), "ab\n\nc");
}

// A shared text reads and compares as an optional text: absent is not the
// empty text, and texts compare by their bytes wherever they are held.
TEST(XfaModel, SharedTextsReadAsOptionalTexts) {
  const SharedText none;
  const SharedText empty{std::string()};
  const SharedText row{"row"};
  EXPECT_FALSE(none.has_value());
  // Dereferencing an absent text is allowed and reads as empty, so the value alone cannot tell the
  // two apart; has_value or a comparison can.
  EXPECT_EQ(*none, "");
  EXPECT_EQ(none->size(), 0u);
  EXPECT_EQ(none.value_or("-"), "-");
  EXPECT_NE(none, empty);
  EXPECT_NE(none, "");
  EXPECT_EQ(none, std::nullopt);
  EXPECT_EQ(empty, "");
  // An empty text is present, so value_or keeps it and does not put the "-" in its place.
  EXPECT_EQ(empty.value_or("-"), "");
  EXPECT_EQ(row, SharedText(std::optional<std::string>("row")));
  // Two texts made separately are equal by content but do not share storage; equality must not be
  // taken as a sign of sharing.
  EXPECT_FALSE(row.shares(SharedText("row")));
  EXPECT_EQ(row, std::string_view("row"));
  EXPECT_EQ(row, std::string("row"));
  EXPECT_NE(row, "rows");

  using namespace std::literals;
  TextPool pool;
  // The pool hands out shared storage for equal bytes, whether they arrive as a view or as an
  // optional string.
  EXPECT_TRUE(pool("row"sv).shares(pool(std::optional<std::string>("row"))));
  // Absence passes through the pool and does not turn into an empty text.
  EXPECT_FALSE(pool(std::nullopt).has_value());
  EXPECT_FALSE(pool("row"sv).shares(pool("Row"sv)));
}

TEST(XfaModel, CopiesShareNothing) {
  // The tree is built from the inside out: the field goes into inner, and inner into outer beside
  // a Draw. The field two levels down is what tells a deep copy from one that shares its children.
  Field field;
  field.common.name = "f";
  Subform inner;
  inner.children.emplace_back(field);
  Subform outer;
  outer.children.emplace_back(inner);
  outer.children.emplace_back(Draw{});
  Template original{outer, {{"pg", PageRole::PageNumber}}};

  Template copy = original;
  EXPECT_EQ(copy, original);
  Node& copied_inner = copy.root.children[0];
  // This stops the test on the wrong kind, because the next step dereferences the pointer that
  // subform() gives.
  ASSERT_EQ(copied_inner.kind(), Node::Kind::Subform);
  copied_inner.subform()->children[0].common().name = "changed";
  EXPECT_NE(copy, original);
  // The name is read through both levels of the first tree again. Shared children would show
  // "changed" here.
  EXPECT_EQ(original.root.children[0].subform()->children[0].field()->common.name, "f");
  EXPECT_EQ(original.root.children[1].kind(), Node::Kind::Draw);
  // Asking a node for a kind it does not hold gives a null pointer, so callers must check the kind
  // or the result before dereferencing.
  EXPECT_EQ(original.root.children[1].field(), nullptr);
}

}  // namespace
}  // namespace tavrel::xfa::model
