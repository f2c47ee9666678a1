// The layouter's state (items, warnings, partial names, kept ranges,
// embedded references, inherited formatting) and the sizing of template
// nodes read from XDP texts.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "fonts/standard.h"
#include "layout_fixtures.h"
#include "xfa/data.h"
#include "xfa/layout.h"

namespace tavrel::xfa::layout {
namespace {

using fixtures::datasets;
using fixtures::parsed;

// Drives a Layouter over small templates and compares its state and the sizes it reports, in
// points, with values worked out by hand. The first tests call its bookkeeping methods directly
// and set counters and pages themselves. The sizing tests parse a snippet and ask for the size of
// a child, often through size_of_first, which passes the root's path along so that data can be
// matched. A Layouter carries names, warnings, steps and sizes from call to call, so the order of
// calls within a test matters.
Ctx root_ctx() { return Ctx{}; }

// The size of the root's first child offered `available`.
Size size_of_first(std::string_view content, double available, const data::DataNode* data = nullptr) {
  const model::Template t = parsed(content);
  Layouter l(t, data);
  // A snippet that fails to parse yields a template without children. {-1, -1} equals no expected
  // size, so the caller's check fails instead of the index below running past the end.
  if (t.root.children.empty()) return {-1, -1};
  // The context carries the root's path, which ties a child field "a" to the <a> under form1 in
  // the datasets. Depth is 1 because the root itself is sized at depth 0.
  return l.size_of(t.root.children[0], available, Ctx::with_som(root_ctx(), t.root.common, 0), 1);
}

Item text_item() { return Item{Item::Text{}}; }

// Names are trimmed and stripped of control characters, "." becomes "_", and what ends up empty is
// called "field". A name already taken gets the first free suffix, and names given literally count
// as taken too: after "Total_1" and "Total", another "Total" skips _1 and becomes "Total_2".
TEST(LayouterNames, EveryNameHandedOutIsDistinct) {
  const model::Template t;
  const std::vector<std::pair<std::vector<std::string>, std::vector<std::string>>> cases = {
      {{"Name", "Name", " Name "}, {"Name", "Name_1", "Name_2"}},
      {{"Total", "Total", "Total_1"}, {"Total", "Total_1", "Total_1_1"}},
      {{"Total_1", "Total", "Total"}, {"Total_1", "Total", "Total_2"}},
      {{"a.b", "\x01\x02", " \t", "", "field"}, {"a_b", "field", "field_1", "field_2", "field_3"}},
      {{"caf\xC3\xA9\x7F", "x\xC2\x85y"}, {"caf\xC3\xA9", "xy"}},
  };
  for (const auto& [given, expected] : cases) {
    // Each case starts with a fresh Layouter, since "Total" handed out in one case would otherwise
    // be taken in the next.
    Layouter l(t, nullptr);
    std::vector<std::string> got;
    for (const std::string& name : given) got.push_back(l.unique_name(name));
    EXPECT_EQ(got, expected) << given[0];
  }
}

TEST(LayouterItems, PushWarnAndKeep) {
  const model::Template t;
  Layouter l(t, nullptr);
  // No page yet: dropped, counted, no error.
  EXPECT_TRUE(l.push(text_item()));
  // The counter rises even though no page took the item, so the item limit covers dropped items as
  // well.
  EXPECT_EQ(l.items, 1u);
  l.pages.emplace_back();
  ASSERT_TRUE(l.push(text_item()));
  EXPECT_EQ(l.pages[0].items.size(), 1u);

  // A kept range needs items after its start.
  l.keep_whole(1, 10, 5);
  // The page holds one item, index 0, so a range starting at 1 is empty and is not recorded.
  EXPECT_TRUE(l.keeps.empty());
  l.keep_whole(0, 10, 5);
  // Items 0 up to but excluding 1, from y 10 to 10 + 5 = 15: the third argument is a height, while
  // the stored value is the end.
  EXPECT_EQ(l.keeps, (std::vector<Keep>{{0, 1, 10, 15}}));

  // Setting the counter stands in for pushing that many items; the next push must fail, not drop
  // the item silently.
  l.items = kMaxItems;
  const auto full = l.push(text_item());
  ASSERT_FALSE(full);
  EXPECT_EQ(full.error().display(), "the form has too many objects to lay out");
  // The item count goes back to 0 so that the step limit alone can cause the next error.
  l.items = 0;
  l.steps = kMaxSteps + 1;
  EXPECT_EQ(l.push(text_item()).error().display(), "the form is nested too deeply to lay out");

  for (int i = 0; i < 5; ++i) l.warn_once("same");
  EXPECT_EQ(l.warnings, std::vector<std::string>{"same"});
  for (int i = 0; i < 120; ++i) l.warn_once(fmt::format("w{}", i));
  EXPECT_EQ(l.warnings.size(), kMaxWarnings);
  // "same" takes the first place, so w0 to w98 fill the other 99 of 100 and w99 to w119 are
  // dropped.
  EXPECT_EQ(l.warnings.back(), "w98");
  // w110 was never stored, so it is new to the list and still must not push it past the limit.
  l.warn_once("w110");
  EXPECT_EQ(l.warnings.size(), kMaxWarnings);
}

TEST(LayouterEmbed, PageRolesAndFieldValues) {
  const model::Template t = parsed(
      "<field name='count' id='pc'><event activity='ready'><script>this.rawValue = xfa.layout.pageCount()</script>"
      "</event></field>"
      "<field name='page' id='pn'><event activity='ready'><script>this.rawValue = xfa.layout.page(this)</script>"
      "</event></field>"
      "<subform><field id='total'><value><text>12.50</text></value></field></subform>");
  // Both ready scripts have to be recognised while parsing, because the two embeds below depend on
  // these roles.
  ASSERT_EQ(t.page_roles.size(), 2u);
  Layouter l(t, nullptr);
  // With three pages begun, the current page is the third, which is what "pn" answers.
  l.pages.resize(3);
  // The page count is answered with the private-use character U+E000, not with "3", although three
  // pages exist at this point.
  EXPECT_EQ(l.embed("pc"), "\xEE\x80\x80");
  EXPECT_EQ(l.embed("pn"), "3");
  EXPECT_EQ(l.embed("total"), "12.50");
  // An id that no node has resolves to empty text, not to an error.
  EXPECT_EQ(l.resolver()("nothing"), "");
}

// The parent sets bold, h_align and space_above, the node sets typeface, size, italic, margin_left
// and v_align, and the child context must show both sets merged field by field.
TEST(LayouterCtx, InheritsWhatTheNodeLeavesUnset) {
  Ctx parent;
  parent.bold = true;
  parent.para.h_align = 2;
  parent.para.space_above = 3;
  parent.som = "form1[0]";
  model::Common node;
  node.name = "row";
  node.font.typeface = "Times";
  node.font.size = 12;
  node.font.italic = true;
  node.para.margin_left = 4;
  node.para.v_align = model::VAlign::Bottom;

  const Ctx c = Ctx::child(parent, node);
  EXPECT_EQ(*c.typeface, "Times");
  EXPECT_EQ(c.font_size, 12);
  EXPECT_TRUE(c.bold && c.italic && !c.underline);
  EXPECT_EQ(c.para.h_align, 2);
  // The context keeps alignment as a number; VAlign::Bottom becomes 2.
  EXPECT_EQ(c.para.v_align, 2);
  EXPECT_EQ(c.para.margin_left, 4);
  EXPECT_EQ(c.para.space_above, 3);
  // child() merges formatting but leaves the path alone; with_som is the call that extends it.
  EXPECT_EQ(c.som, "form1[0]");
  EXPECT_EQ(c.style().family, text::Family::Serif);

  EXPECT_EQ(Ctx::with_som(parent, node, 2).som, "form1[0].row[2]");
  // An empty parent path adds no leading dot.
  EXPECT_EQ(Ctx::with_som(Ctx{}, node, 0).som, "row[0]");
  node.name = std::nullopt;
  // A node without a name adds no step, so its children are addressed as if they stood directly in
  // the parent.
  EXPECT_EQ(Ctx::with_som(parent, node, 2).som, "form1[0]");
}

TEST(LayoutSizing, TextFieldsAndCheckButtons) {
  const std::string font = "<font typeface='Helvetica' size='10pt'/>";
  const std::string margin = "<margin topInset='1pt' bottomInset='2pt' leftInset='3pt'/>";
  // One line of 10pt Helvetica is 11.5 high, and the field adds 4: 15.5. Without a w the field
  // takes the whole width offered.
  EXPECT_EQ(size_of_first("<field name='a'>" + font + "</field>", 300), (Size{300, 15.5}));
  // The top and bottom insets add 1 + 2 to 15.5; the left inset does not widen the field beyond
  // the 300 offered.
  EXPECT_EQ(size_of_first("<field name='a'>" + font + margin + "</field>", 300), (Size{300, 18.5}));
  // An empty multi-line field is as high as three lines: 3 * 11.5 + 4 = 38.5.
  EXPECT_EQ(size_of_first("<field name='a'><ui><textEdit multiLine='1'/></ui>" + font + "</field>", 300).h, 38.5);
  // A long value grows the field to the value's height + 4.
  std::string words;
  for (int i = 0; i < 60; ++i) words += "word ";
  const Size grown = size_of_first("<field name='a' w='100pt'><ui><textEdit multiLine='1'/></ui>" + font +
                                       "<value><text>" + words + "</text></value></field>",
                                   300);
  // The value is measured without its trailing space and at 96, which is the field's 100 less 4.
  const double lines = text::measure_height(text::plain(words.substr(0, words.size() - 1)), 96, {},
                                            text::Style{10, {}, text::Family::Sans}, {});
  // The text must need more than the 38.5 minimum, or the next check would not show that the field
  // grew.
  EXPECT_GT(lines, 38.5);
  EXPECT_DOUBLE_EQ(grown.h, lines + 4);
  // Data replaces the template's value.
  const data::DataNode data = datasets("<a>short</a>");
  EXPECT_DOUBLE_EQ(size_of_first("<field name='a' w='100pt'><ui><textEdit multiLine='1'/></ui>" + font +
                                     "<value><text>" + words + "</text></value></field>",
                                 300, &data)
                       .h,
                   38.5);

  // A check button without a size of its own is as high as a line of its font, 12 * 1.15 = 13.8;
  // an explicit size replaces that.
  EXPECT_NEAR(size_of_first("<field name='c'><ui><checkButton/></ui><font size='12pt'/></field>", 300).h, 13.8, 1e-9);
  EXPECT_EQ(size_of_first("<field name='c'><ui><checkButton size='20pt'/></ui></field>", 300).h, 20);
}

// caption_reserve answers with the side the caption takes and the space kept there: a width for a
// side caption, a height for a top one. No side means that the caption takes no space.
TEST(LayoutSizing, Captions) {
  const model::Template t = parsed(
      "<field name='a' w='200pt'><caption><value><text>Name:</text></value><font typeface='Helvetica' "
      "size='10pt'/></caption></field>"
      "<field name='b' w='200pt'><caption><value><text>A very long caption that cannot fit at all</text></value>"
      "<font typeface='Helvetica'/></caption></field>"
      "<field name='c' w='200pt'><caption reserve='0' placement='top'><value><text>Top</text></value></caption>"
      "</field>"
      "<field name='d' w='200pt'><caption placement='top'><value><text>Top</text></value></caption></field>"
      "<field name='e' w='200pt'><caption><value><text> </text></value></caption></field>"
      "<field name='f' w='200pt'><ui><button/></ui><caption><value><text>Go</text></value></caption></field>"
      "<field name='g' w='200pt'><caption placement='inline' presence='hidden'><value><text>x</text></value>"
      "</caption></field>");
  Layouter l(t, nullptr);
  const Ctx ctx;
  auto field = [&](std::size_t i) -> const model::Field& { return *t.root.children[i].field(); };
  using P = model::Placement;
  const auto name = l.caption_reserve(field(0), 180, ctx);
  EXPECT_EQ(name.first, P::Left);
  // A side caption gets its text width plus a gap of 2.
  EXPECT_DOUBLE_EQ(name.second, fonts::standard_width(fonts::StandardFace::Helvetica, "Name:", 10) + 2);
  // The text is wider than the share a side caption may take, so the reserve stops at 60% of the
  // width offered, 108 of 180.
  EXPECT_DOUBLE_EQ(l.caption_reserve(field(1), 180, ctx).second, 0.6 * 180);
  // An explicit reserve of 0 is kept as given and does not fall back to measuring the text.
  EXPECT_EQ(l.caption_reserve(field(2), 180, ctx), (std::pair{std::optional(P::Top), 0.0}));
  EXPECT_NEAR(l.caption_reserve(field(3), 180, ctx).second, 11.5, 1e-9);
  // No space is kept for blank caption text, for a button's caption, or for the caption that is
  // inline and hidden.
  for (std::size_t i : {4u, 5u, 6u}) EXPECT_EQ(l.caption_reserve(field(i), 180, ctx).first, std::nullopt) << i;
  // A top caption adds its height; a side caption taller than the field
  // raises it.
  EXPECT_NEAR(l.size_of(t.root.children[3], 300, ctx, 1).h, 11.5 + 15.5, 1e-9);
  EXPECT_NEAR(l.size_of(t.root.children[1], 300, ctx, 1).h,
              text::measure_height(text::plain("A very long caption that cannot fit at all"), 200 - 120, {},
                                   text::Style{10, {}, text::Family::Sans}, {}),
              1e-9);
}

// A row that fits shrinks to its content, while one that wraps reports the full width offered. An
// invisible child still takes its space, unlike a hidden one.
TEST(LayoutSizing, ContainersShrinkToContent) {
  const std::string box = "<draw w='{}pt' h='10pt'/>";
  auto lr = [&](std::initializer_list<int> widths, std::string_view attrs = "") {
    std::string children;
    // fmt checks format strings while compiling; box is an ordinary string, so it has to go
    // through fmt::runtime.
    for (int w : widths) children += fmt::format(fmt::runtime(box), w);
    return fmt::format("<subform layout='lr-tb' {}>{}</subform>", attrs, children);
  };
  EXPECT_EQ(size_of_first(lr({100, 120}), 300), (Size{220, 10}));
  // 200 + 150 exceeds 300, so the second box starts a new row: two rows of 10, and the width is
  // 300, not the widest row's 200.
  EXPECT_EQ(size_of_first(lr({200, 150}), 300), (Size{300, 20}));
  // Three children of 100 fit one row of 300; a fourth wraps.
  EXPECT_EQ(size_of_first(lr({100, 100, 100}), 300), (Size{300, 10}));
  EXPECT_EQ(size_of_first(lr({100, 100, 100, 100}), 300), (Size{300, 20}));
  EXPECT_EQ(size_of_first(lr({100, 120}, "w='250pt'"), 300).w, 250);

  // A flowed subform grows to its content past its min_h; a positioned one
  // does not.
  const std::string field = "<field name='f' h='20pt'/>";
  EXPECT_EQ(size_of_first("<subform layout='tb' minH='500pt'>" + field + "</subform>", 300).h, 20);
  EXPECT_EQ(size_of_first("<subform minH='500pt'>" + field + "</subform>", 300).h, 500);
  EXPECT_EQ(size_of_first("<subform maxH='5pt'>" + field + "</subform>", 300).h, 5);
  // Positioned content: its furthest corner.
  EXPECT_EQ(
      size_of_first("<subform><draw x='50pt' y='30pt' w='20pt' h='10pt'/><draw w='10pt' h='5pt'/></subform>", 300),
      (Size{70, 40}));
  // Hidden children take no part.
  EXPECT_EQ(size_of_first("<subform layout='tb'><draw w='90pt' h='10pt' presence='hidden'/>"
                          "<draw w='10pt' h='5pt' presence='invisible'/></subform>",
                          300),
            (Size{10, 5}));
}

TEST(LayoutSizing, DepthAndStepLimitsAnswerAtOnce) {
  const model::Template t = parsed(
      "<subform layout='tb' w='40pt'><draw h='500pt'/></subform>"
      "<subform layout='tb'><draw w='20pt' h='500pt'/></subform>");
  Layouter l(t, nullptr);
  // Past depth 64 nothing inside is measured: the height is 0 and the width is the subform's own
  // w, or else the width offered.
  EXPECT_EQ(l.size_of(t.root.children[0], 300, Ctx{}, 65), (Size{40, 0}));
  EXPECT_EQ(l.size_of(t.root.children[1], 300, Ctx{}, 65), (Size{300, 0}));
  EXPECT_EQ(l.size_of(t.root.children[1], 300, Ctx{}, 64), (Size{20, 500}));
  // The next call is the one that goes over the limit, and it answers like a node nested too
  // deeply.
  l.steps = kMaxSteps;
  EXPECT_EQ(l.size_of(t.root.children[1], 100, Ctx{}, 1), (Size{100, 0}));
}

TEST(LayoutSizing, CacheAnswersOnlyTheSameFormatting) {
  const model::Template t = parsed("<subform layout='tb'><draw><value><text>x</text></value></draw></subform>");
  Layouter l(t, nullptr);
  Ctx ten;
  Ctx twenty;
  twenty.font_size = 20;
  EXPECT_NEAR(l.size_of(t.root.children[0], 300, ten, 1).h, 11.5, 1e-9);
  const std::uint64_t steps = l.steps;
  EXPECT_NEAR(l.size_of(t.root.children[0], 300, ten, 1).h, 11.5, 1e-9);
  // The repeated question costs one step for the call itself and none for the draw inside.
  EXPECT_EQ(l.steps, steps + 1);
  // Node and width are unchanged and the font size alone differs; a cache that ignored the context
  // would answer 11.5 instead of 20 * 1.15 = 23.
  EXPECT_NEAR(l.size_of(t.root.children[0], 300, twenty, 1).h, 23, 1e-9);
}

TEST(LayoutSizing, InstancesFromTheData) {
  const model::Template t = parsed(
      "<subform name='row' layout='tb'><occur max='-1'/><draw h='10pt' w='10pt'/></subform>"
      "<subform name='line' layout='tb'><occur max='3'/><draw h='10pt' w='10pt'/></subform>"
      "<subform layout='tb'><occur initial='2' max='-1'/><draw h='10pt' w='10pt'/></subform>"
      "<subform name='none' layout='tb'><occur initial='4' max='-1'/></subform>"
      "<subform name='single'/>");
  std::string rows;
  for (int i = 0; i < 70; ++i) rows += "<row/>";
  const data::DataNode data = datasets(rows + "<line/><line/><line/><line/><line/><single/><single/>");
  Layouter l(t, &data);
  const auto& c = t.root.children;
  // 70 rows in the data and no maximum in the template still give 50, the most that are laid out.
  EXPECT_EQ(l.instances(c[0], "form1[0]"), 50u);
  // Five <line/> elements are cut to the occur maximum of 3.
  EXPECT_EQ(l.instances(c[1], "form1[0]"), 3u);
  // With no name to match, or no matching data as in the next check, the initial count decides.
  EXPECT_EQ(l.instances(c[2], "form1[0]"), 2u);
  EXPECT_EQ(l.instances(c[3], "form1[0]"), 4u);
  // Without an occur element a subform appears once, even with two <single/> in the data.
  EXPECT_EQ(l.instances(c[4], "form1[0]"), 1u);
  Layouter without(t, nullptr);
  EXPECT_EQ(without.instances(c[0], "form1[0]"), 1u);
  // A flowed parent repeats each child by its count.
  const model::Template tb =
      parsed("<subform name='row' layout='tb'><occur max='-1'/><draw h='10pt' w='10pt'/></subform>", "layout='tb'");
  Layouter flowed(tb, &data);
  // 50 instances of 10 each.
  EXPECT_EQ(flowed.size_of(tb.root, 300, Ctx{}, 0).h, 500);
}

TEST(LayoutSizing, TablesAndRows) {
  const model::Template t = parsed(
      "<subform layout='table' columnWidths='50pt 60pt 70pt'>"
      "<subform layout='row'><draw h='10pt'/><draw h='12pt' colSpan='2'/></subform>"
      "<subform layout='row'><margin topInset='1pt' bottomInset='2pt'/><draw h='5pt'/></subform>"
      "<draw h='7pt'/></subform>"
      "<subform layout='table'><subform layout='row'><draw h='1pt'/><draw h='1pt'/></subform>"
      "<subform layout='row'><draw h='1pt'/><draw h='1pt'/><draw h='1pt'/><draw h='1pt'/></subform></subform>");
  Layouter l(t, nullptr);
  const model::Subform& table = *t.root.children[0].subform();
  const std::vector<double> cols = Layouter::columns(table, 500);
  EXPECT_EQ(cols, (std::vector<double>{50, 60, 70}));
  const Row row = l.cells(*table.children[0].subform(), cols, 500, Ctx{}, 1);
  // The second cell starts at 50, after the first column, and spans the other two: 60 + 70 = 130.
  EXPECT_EQ(row.cells, (std::vector<Cell>{{0, 0, 50, 10}, {1, 50, 130, 12}}));
  EXPECT_EQ(row.height, 12);
  // The tallest cell, 5, plus the row's own insets of 1 and 2.
  EXPECT_EQ(l.row_height(*table.children[1].subform(), cols, 500, Ctx{}, 1), 8);
  // The width is the sum of the columns. The last child is a plain draw, not a row, and adds its
  // own 7.
  EXPECT_EQ(l.size_of(t.root.children[0], 500, Ctx{}, 1), (Size{180, 12 + 8 + 7}));
  // Without widths: equal columns for the longest row.
  EXPECT_EQ(Layouter::columns(*t.root.children[1].subform(), 400), (std::vector<double>(4, 100)));
}

TEST(LayoutSizing, ImageDrawsFollowTheirPicture) {
  // A PNG header of 200 x 100 pixels, as Base64.
  const std::string png200x100 = "iVBORw0KGgoAAAANSUhEUgAAAMgAAABkCAYAAAA=";
  const Size s =
      size_of_first("<draw><value><image contentType='image/png'>" + png200x100 + "</image></value></draw>", 300);
  // The width offered is filled and the height keeps the ratio: 300 * 100 / 200 = 150.
  EXPECT_EQ(s, (Size{300, 150}));
  // This picture yields no ratio, and the draw comes out square.
  EXPECT_EQ(size_of_first("<draw><value><image>AAAA</image></value></draw>", 300), (Size{300, 300}));
}

}  // namespace
}  // namespace tavrel::xfa::layout
