// Flow and pagination: blocks down the content areas, cuts across pages,
// breaks, page areas and their limits, tables with a repeated header row and
// repeated subforms from the data, each from a short XDP text; and the pages
// and fields the form writer gets from each flow feature.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <optional>
#include <string>
#include <vector>

#include "cos/document.h"
#include "layout_fixtures.h"
#include "xfa/layout.h"
#include "xfa/pdf.h"

namespace tavrel::xfa::layout {
namespace {

using fixtures::datasets;
using fixtures::parsed;

// The error is streamed only when the check fails, so error() is not called on a good result.
// After a failure the test goes on with an empty form, and its own checks on the pages then fail
// as well. Passing no data lays the template out without datasets.
Form laid_out(const model::Template& t, const data::DataNode* data = nullptr) {
  auto form = layout(t, data);
  EXPECT_TRUE(form) << form.error().display();
  return form ? std::move(*form) : Form{};
}

// The texts of a page's text items, in order.
std::vector<std::string> texts(const Page& page) {
  // Items of other kinds are skipped, and the order is that of the page's items. A page area's own
  // content therefore comes before the flowed texts.
  std::vector<std::string> out;
  for (const Item& item : page.items)
    if (const auto* t = std::get_if<Item::Text>(&item.item)) out.push_back(t->span.text);
  return out;
}

// Gives n text blocks of equal height, numbered from 0 behind the prefix, so a test can tell from
// a text which block landed where.
std::string draws(int n, int height, std::string_view prefix = "d") {
  std::string out;
  for (int i = 0; i < n; ++i)
    out += fmt::format("<draw w='100pt' h='{}pt'><value><text>{}{}</text></value></draw>", height, prefix, i);
  return out;
}

TEST(LayoutFlow, BlocksFillPagesInOrder) {
  // A content area 720 points high takes seven blocks of 100 and leaves 20 unused: four pages of
  // seven make 28, and the last two go on a fifth.
  const Form form = laid_out(parsed(draws(30, 100), "layout='tb'"));
  std::vector<std::size_t> per_page;
  std::vector<std::string> all;
  for (const Page& page : form.pages) {
    per_page.push_back(texts(page).size());
    for (auto& t : texts(page)) all.push_back(t);
    EXPECT_EQ(page.width, 612);
    EXPECT_EQ(page.height, 792);
  }
  EXPECT_EQ(per_page, (std::vector<std::size_t>{7, 7, 7, 7, 2}));
  ASSERT_EQ(all.size(), 30u);
  for (int i = 0; i < 30; ++i) EXPECT_EQ(all[i], fmt::format("d{}", i));
  // The default page: content from 36 to 756.
  const auto& first = std::get<Item::Text>(form.pages[0].items[0].item).span;
  // The y of a text is its baseline, so the first one lies a little below the top of the content
  // area at 36 and not on it.
  EXPECT_GT(first.y, 36);
  EXPECT_LT(first.y, 50);
}

TEST(LayoutFlow, TallBlocksAreCutAtTheContentAreaBottom) {
  // 150 lines in one draw 2,000 points high: each line once, in order,
  // wholly inside a content area.
  std::string lines;
  // The line numbers make a lost, doubled or misplaced line visible, since the counter below runs
  // on across the pages and must end at 151. The height of 2,000 points needs two areas of 720 and
  // part of a third, hence three pages.
  for (int i = 1; i <= 150; ++i) lines += fmt::format("line {}\n", i);
  const Form form =
      laid_out(parsed("<draw w='300pt' h='2000pt'><value><text>" + lines + "</text></value></draw>", "layout='tb'"));
  ASSERT_EQ(form.pages.size(), 3u);
  int next = 1;
  for (const Page& page : form.pages)
    for (const Item& item : page.items) {
      const auto* t = std::get_if<Item::Text>(&item.item);
      ASSERT_TRUE(t);
      EXPECT_EQ(t->span.text, fmt::format("line {}", next++));
      // Takes 0.8 of the font size above the baseline and 0.2 below it as the room of a line. Both
      // ends have to lie in the content area from 36 to 756, so no line is split by a cut; the
      // 0.01 allows for rounding.
      EXPECT_GE(t->span.y - 0.8 * t->span.size, 36 - 0.01);
      EXPECT_LE(t->span.y + 0.2 * t->span.size, 756 + 0.01);
    }
  EXPECT_EQ(next, 151);

  // A filled rectangle across the cut is cut in two.
  const Form rect = laid_out(parsed(
      "<draw w='100pt' h='1000pt'><value><rectangle><edge presence='hidden'/><fill><color value='255,0,0'/></fill>"
      "</rectangle></value></draw><draw w='100pt' h='20pt'><value><text>after</text></value></draw>",
      "layout='tb'"));
  ASSERT_EQ(rect.pages.size(), 2u);
  std::vector<Item::Rect> rects;
  for (const Page& page : rect.pages)
    for (const Item& item : page.items)
      if (const auto* r = std::get_if<Item::Rect>(&item.item)) rects.push_back(*r);
  // The height of 1,000 is divided into the 720 that the first page offers and the remaining 280,
  // both pieces starting at the top of their content area and keeping the colour.
  ASSERT_EQ(rects.size(), 2u);
  EXPECT_EQ(rects[0].y, 36);
  EXPECT_DOUBLE_EQ(rects[0].h, 720);
  EXPECT_EQ(rects[1].y, 36);
  EXPECT_DOUBLE_EQ(rects[1].h, 280);
  EXPECT_EQ(rects[1].color, (model::Color{1, 0, 0}));
  // The next block follows the cut part.
  const auto& after = std::get<Item::Text>(rect.pages[1].items.back().item).span;
  EXPECT_GT(after.y, 36 + 280);
  EXPECT_LT(after.y, 36 + 290);

  // A block that fits a content area but not what is left of it moves whole.
  const Form moved = laid_out(parsed(draws(1, 500, "a") + draws(1, 300, "b"), "layout='tb'"));
  // After 500 points, 220 are left, too few for the block of 300. It would fit an empty area, so
  // it goes to the next page uncut; cutting is for blocks taller than a whole area.
  ASSERT_EQ(moved.pages.size(), 2u);
  EXPECT_EQ(texts(moved.pages[1]), std::vector<std::string>{"b0"});
}

TEST(LayoutFlow, PictureTallerThanAPageEndsOnItsPage) {
  // A PNG header of 10 x 200 pixels: in a 100-point box it is 2,000 high,
  // and it starts below a text in the same positioned block.
  const std::string png = "iVBORw0KGgoAAAANSUhEUgAAAAoAAADICAYAAAA=";
  // The picture starts 700 points down, with 20 left on the first page, and so begins at the top
  // of the second. Pictures are not cut like rectangles: 2,000 points would run over further
  // pages, but the form must end with the second.
  const Form form =
      laid_out(parsed("<subform w='500pt'><draw w='100pt' h='20pt'><value><text>top</text></value></draw>"
                      "<draw y='700pt' w='100pt'><value><image contentType='image/png'>" +
                          png + "</image></value></draw></subform>",
                      "layout='tb'"));
  ASSERT_EQ(form.pages.size(), 2u);
  const auto* image = std::get_if<Item::Image>(&form.pages[1].items.at(0).item);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->y, 36);
}

TEST(LayoutFlow, BreaksAndPageAreas) {
  const std::string before = "<breakBefore targetType='pageArea'/>";
  const std::string after = "<breakAfter targetType='pageArea'/>";
  // A first subform breaking before makes no empty page; a later one
  // starts a page; a break after the last one makes no empty page either.
  const Form form = laid_out(parsed("<subform layout='tb'>" + before + draws(1, 10, "a") + "</subform>" +
                                        "<subform layout='tb'>" + before + draws(1, 10, "b") + "</subform>" +
                                        "<subform layout='tb'>" + after + draws(1, 10, "c") + "</subform>",
                                    "layout='tb'"));
  // The break before a meets a page that is still empty and does nothing, the one before b starts
  // page two, and c joins b because its own break comes after it, where nothing follows.
  ASSERT_EQ(form.pages.size(), 2u);
  EXPECT_EQ(texts(form.pages[0]), std::vector<std::string>{"a0"});
  EXPECT_EQ(texts(form.pages[1]), (std::vector<std::string>{"b0", "c0"}));

  // P1 holds one page, P2 all later ones, also past its own maximum.
  const Form areas = laid_out(
      parsed("<pageSet><pageArea name='P1'><occur max='1'/><contentArea x='10pt' y='10pt' w='400pt' h='400pt'/>"
             "<medium short='500pt' long='500pt'/></pageArea>"
             "<pageArea name='P2'><contentArea x='20pt' y='20pt' w='500pt' h='600pt'/><medium short='600pt' "
             "long='700pt'/><draw x='0pt' y='0pt' w='100pt' h='10pt'><value><text>P2 page</text></value></draw>"
             "</pageArea></pageSet>" +
                 draws(20, 100),
             "layout='tb'"));
  // P1 is 400 points high and takes four blocks, P2 is 600 high and takes six: 4, 6, 6 and 4 make
  // the 20 blocks on four pages.
  ASSERT_EQ(areas.pages.size(), 4u);
  EXPECT_EQ(areas.pages[0].width, 500);
  EXPECT_EQ(texts(areas.pages[0]).size(), 4u);
  for (std::size_t i = 1; i < areas.pages.size(); ++i) {
    // The medium's short side is the width and the long side the height, as no orientation is
    // given.
    EXPECT_EQ(areas.pages[i].width, 600);
    EXPECT_EQ(areas.pages[i].height, 700);
    // The page's own content lies below the flowed content.
    EXPECT_EQ(texts(areas.pages[i]).front(), "P2 page");
  }
  // The first text is the page area's own, so the flowed ones start at index 1. Page one held d0
  // to d3, which makes d4 the next.
  EXPECT_EQ(texts(areas.pages[1])[1], "d4");
}

TEST(LayoutFlow, ContentAreasSideBySide) {
  // Two columns of 250 points, with left edges at 36 and 306. The flow has to fill both before it
  // turns the page, and each block must take its x from the column it lands in.
  const std::string page_set =
      "<pageSet><pageArea name='P'><occur max='-1'/><contentArea x='36pt' y='36pt' w='250pt' h='720pt'/>"
      "<contentArea x='306pt' y='36pt' w='250pt' h='720pt'/></pageArea></pageSet>";
  // Seven blocks fit a column, so the 16 take both columns of page one and the top 200 points of
  // page two's left column. The 520 points left there are too few for a row of 700, so the first
  // row goes to the right column of page two and the second to the left one of page three.
  const Form form = laid_out(parsed(page_set + "<subform layout='tb'><margin leftInset='5pt'/>" + draws(16, 100) +
                                        "</subform><subform layout='table' columnWidths='100pt'>" +
                                        "<subform layout='row'><draw h='700pt'><value><text>row</text></value></draw>"
                                        "</subform><subform layout='row'><draw h='700pt'><value><text>row</text>"
                                        "</value></draw></subform></subform>",
                                    "layout='tb'"));
  ASSERT_EQ(form.pages.size(), 3u);
  std::vector<double> xs;
  for (const Page& page : form.pages)
    for (const Item& item : page.items) xs.push_back(std::get<Item::Text>(item.item).span.x);
  ASSERT_EQ(xs.size(), 18u);
  // i / 7 is the number of the column counted over the pages, and odd numbers are right columns.
  // With the margin's 5 points the edges become 41 and 311; block 14 has column number 2 and is
  // back at 41.
  for (std::size_t i = 0; i < 16; ++i) EXPECT_EQ(xs[i], (i / 7) % 2 ? 311 : 41) << i;
  // Table rows follow the content area too.
  EXPECT_EQ(xs[16], 306);
  // The last row has moved on to page three and starts at the left column's edge again. The table
  // lies outside the subform with the margin, so no 5 points are added to its rows.
  EXPECT_EQ(xs[17], 36);
}

TEST(LayoutFlow, PageLimit) {
  // Blocks of 700 points go one to a page, so the number of blocks is the number of pages. Exactly
  // 500 is still allowed.
  const Form form = laid_out(parsed(draws(500, 700), "layout='tb'"));
  EXPECT_EQ(form.pages.size(), 500u);
  // Calls layout directly, because laid_out would record the expected error as a failure. Going
  // past the limit gives an error for the whole form, not a form cut down to 500 pages.
  const auto over = layout(parsed(draws(501, 700), "layout='tb'"), nullptr);
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error().display(), "the form lays out to more than 500 pages");
}

TEST(LayoutFlow, PiecesOfACutCountAsItems) {
  const model::Template t = parsed(
      "<draw w='100pt' h='1000pt'><value><rectangle><edge presence='hidden'/><fill><color value='255,0,0'/></fill>"
      "</rectangle></value></draw>",
      "layout='tb'");
  // Uses the Layouter itself, so that its item counter can be set close to the limit without
  // laying out a huge form. A page is started before the block is flowed.
  Layouter l(t, nullptr);
  ASSERT_TRUE(l.new_page());
  // Leaves room for two items, exactly what one block needs: 1,000 points are cut into pieces of
  // 720 and 280. Were the block counted once, the counter would end one short of the limit.
  l.items = kMaxItems - 2;
  ASSERT_TRUE(l.flow_block(t.root.children[0], 36, 100, 1000, Ctx{}, 1, 0));
  EXPECT_EQ(l.items, kMaxItems);
  // The counter now stands at the limit, which was itself still accepted, so the same block once
  // more must be refused with an error.
  const auto over = l.flow_block(t.root.children[0], 36, 100, 1000, Ctx{}, 1, 0);
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error().display(), "the form has too many objects to lay out");
}

// Gives a header row and the wanted number of body rows, each 20 points high. The overflow element
// names the header row as leader, which is what makes it come back where the table continues. Body
// texts start with r and header texts with H, so the rows can be counted by their first letter.
std::string table(int rows) {
  std::string t =
      "<subform layout='table' columnWidths='100pt 100pt'><overflow leader='header'/>"
      "<subform name='header' layout='row'><draw h='20pt'><value><text>H</text></value></draw>"
      "<draw h='20pt'><value><text>H2</text></value></draw></subform>";
  for (int i = 0; i < rows; ++i)
    t += fmt::format("<subform name='row' layout='row'><draw h='20pt'><value><text>r{}</text></value></draw></subform>",
                     i);
  return t + "</subform>";
}

TEST(LayoutFlow, TableHeaderRepeatsWhereTheTableContinues) {
  // 36 rows of 20 points fit a page. The first holds the header and 35 body rows, the second the
  // repeated header and the other 25.
  const Form form = laid_out(parsed(table(60), "layout='tb'"));
  ASSERT_EQ(form.pages.size(), 2u);
  int rows = 0;
  for (const Page& page : form.pages) {
    const auto t = texts(page);
    // Compares the whole text, so the H2 of the second column is not counted. Exactly one means
    // that the header is neither missing on a later page nor drawn both as leader and as an
    // ordinary row on the first.
    EXPECT_EQ(std::count(t.begin(), t.end(), "H"), 1);
    EXPECT_EQ(t.front(), "H");
    rows += static_cast<int>(std::count_if(t.begin(), t.end(), [](const std::string& s) { return s[0] == 'r'; }));
  }
  EXPECT_EQ(rows, 60);
  // The second column of the header.
  const auto& h2 = std::get<Item::Text>(form.pages[1].items[1].item).span;
  EXPECT_EQ(h2.text, "H2");
  // The second column starts at 136, the left edge of 36 plus the first column's 100, so the
  // repeated header keeps the table's column widths.
  EXPECT_GE(h2.x, 136);

  // Eleven rows take 220 points and fit one page. With nothing to overflow, the header appears
  // once, at its ordinary place.
  const Form short_table = laid_out(parsed(table(10), "layout='tb'"));
  ASSERT_EQ(short_table.pages.size(), 1u);
  const auto t = texts(short_table.pages[0]);
  EXPECT_EQ(std::count(t.begin(), t.end(), "H"), 1);
}

TEST(LayoutFlow, RepeatedSubformsFollowTheData) {
  const model::Template t = parsed(
      "<subform layout='table' columnWidths='100pt'><subform name='row' layout='row'><occur max='-1'/>"
      "<field name='v' h='20pt'/></subform></subform>"
      "<subform name='item' w='300pt' h='30pt'><occur max='-1'/><field name='n' w='100pt' h='20pt'/></subform>",
      "layout='tb'");
  // 70 records for the table row, 20 more than are laid out, and three for the positioned subform.
  // Each value says which record it came from.
  std::string records;
  for (int i = 0; i < 70; ++i) records += fmt::format("<row><v>{}</v></row>", i);
  records += "<item><n>a</n></item><item><n>b</n></item><item><n>c</n></item>";
  const data::DataNode data = datasets(records);
  const Form form = laid_out(t, &data);
  // The list must hold this one warning and nothing else: the three item records stay within the
  // limit.
  EXPECT_EQ(form.warnings, std::vector<std::string>{"row: only the first 50 of 70 data entries are laid out"});
  std::vector<std::string> values;
  std::vector<std::string> soms;
  for (const Page& page : form.pages)
    for (const Item& item : page.items)
      if (const auto* w = std::get_if<Item::Widget>(&item.item)) {
        values.push_back(w->widget->value.value_or(""));
        soms.push_back(w->widget->som);
      }
  // 50 table rows and three items. The limit counts for each repeated subform by itself, so the
  // rows that were cut take nothing away from the items.
  ASSERT_EQ(values.size(), 53u);
  EXPECT_EQ(form.widgets, 53u);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(values[i], std::to_string(i));
  // The indexes in the names count from 0, so the 50th row is row[49]. Each copy has its own name
  // through the index on the repeated subform, while its field stays v[0].
  EXPECT_EQ(soms[49], "form1[0].row[49].v[0]");
  // A repeated positioned subform is placed once per record.
  EXPECT_EQ((std::vector<std::string>(values.begin() + 50, values.end())), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(soms[52], "form1[0].item[2].n[0]");
}

// What a form of each flow feature gives: its pages, the fields the form
// writer makes (a radio group is one field) and its widgets (each radio
// button one).
struct Counts {
  std::size_t pages = 0;
  std::uint64_t fields = 0;
  std::uint64_t widgets = 0;
  // Lets a single EXPECT_EQ compare the three numbers together. The output operator below it makes
  // a failure print them as words instead of raw bytes.
  friend bool operator==(const Counts&, const Counts&) = default;
  friend std::ostream& operator<<(std::ostream& os, const Counts& c) {
    return os << c.pages << " pages, " << c.fields << " fields, " << c.widgets << " widgets";
  }
};

// Fields 20 points high and 150 wide. 36 of them fill a content area of 720 points, the number
// that most of the page counts below rest on.
std::string text_fields(int n, std::string_view prefix = "f") {
  std::string out;
  for (int i = 0; i < n; ++i) out += fmt::format("<field name='{}{}' w='150pt' h='20pt'/>", prefix, i);
  return out;
}

TEST(LayoutFlow, PagesAndFieldsOfEachFlowFeature) {
  std::string rows;
  for (int i = 0; i < 30; ++i) rows += fmt::format("<Row><a>{}</a></Row>", i);
  // 23 groups of four buttons under one another make 92 lines of 20 points, 36 to a page, hence
  // three pages. The form writer makes one field of each group, so 23 fields stand against 92
  // widgets.
  std::string groups;
  for (int g = 0; g < 23; ++g) {
    groups += fmt::format("<exclGroup name='G{}' layout='tb'>", g);
    for (int r = 1; r <= 4; ++r)
      groups += fmt::format(
          "<field name='r{0}' w='80pt' h='20pt'><ui><checkButton shape='round'/></ui><items><integer>{0}</integer>"
          "</items></field>",
          r);
    groups += "</exclGroup>";
  }
  const std::string page_set =
      "<pageSet><pageArea name='Page1' id='PA1'><contentArea x='36pt' y='36pt' w='540pt' h='720pt'/>"
      "<occur max='-1'/></pageArea><pageArea name='Wide'><contentArea x='36pt' y='36pt' w='720pt' h='540pt'/>"
      "<medium short='612pt' long='792pt' orientation='landscape'/><occur max='-1'/></pageArea></pageSet>";
  // Seven subforms of five fields take 700 of the 720 points, so without a new page they fit on
  // one. The page count thus tells directly whether the breaks took effect: one page, or seven, as
  // the first subform's break adds no empty page before it.
  auto sections = [&](std::string_view brk) {
    std::string out = page_set;
    for (int k = 0; k < 7; ++k)
      out += fmt::format("<subform name='S{}' layout='tb'>{}", k, brk) + text_fields(5) + "</subform>";
    return out;
  };
  const std::string five_rows =
      "<Row><a>1</a></Row><Row><a>2</a></Row><Row><a>3</a></Row><Row><a>4</a></Row><Row><a>5</a></Row>";
  // Seven positioned subforms of 300 points with ten lines of three fields.
  auto blocks = [](std::string_view keep) {
    std::string out;
    for (int k = 0; k < 7; ++k) {
      out += fmt::format("<subform name='B{}' w='540pt' h='300pt'>{}", k, keep);
      for (int i = 0; i < 30; ++i)
        out += fmt::format("<field name='f{}' x='{}pt' y='{}pt' w='150pt' h='20pt'/>", i, i % 3 * 180, i / 3 * 30);
      out += "</subform>";
    }
    return out;
  };
  struct Case {
    std::string name;
    std::string content;
    std::string data;
    Counts want;
  };
  // Some of the numbers traced: 30 records with three fields make 90 lines, 36 to a page, so three
  // pages. Three fields of 150 fit a line of 540, so 111 fields make 37 lines, 740 points and two
  // pages. With a leader a page holds 35 of the 80 fields, so the split is 35, 35, 10 and the
  // leader's field counts three times: 83. A trailer takes another line: 34, 34, 12, and 80 + 3 +
  // 3 = 86.
  const std::vector<Case> cases = {
      // 36 rows of 20 points to a content area.
      {"a subform repeated by 30 data rows, 3 fields each",
       "<subform name='Row' layout='tb'><occur min='0' max='-1'/>" + text_fields(3, "a") + "</subform>",
       rows,
       {3, 90, 90}},
      {"23 exclusion groups of 4 radio buttons", groups, "", {3, 23, 92}},
      {"hidden subforms take no room, invisible ones do",
       "<subform layout='tb' presence='hidden'>" + text_fields(40, "h") + "</subform>" + text_fields(36) +
           "<subform layout='tb' presence='invisible'>" + text_fields(1, "i") + "</subform>" + text_fields(1, "z"),
       "",
       {2, 37, 37}},
      {"subforms split where the content area ends: 72 fields to a page", blocks(""), "", {3, 210, 210}},
      {"... unless kept intact: two and a half to a page", blocks("<keep intact='contentArea'/>"), "", {4, 210, 210}},
      {"a row of fields left to right, 3 to a line, 37 lines",
       "<subform layout='lr-tb' w='540pt'>" + text_fields(111) + "</subform>",
       "",
       {2, 111, 111}},
      {"the leader heads each content area the subform continues in",
       "<subform layout='tb'><overflow leader='Head[0]'/><subform name='Head' layout='tb'><field name='h' "
       "w='150pt' h='20pt'/></subform>" +
           text_fields(80) + "</subform>",
       "",
       {3, 83, 83}},
      {"... and the trailer ends each one it overflows",
       "<subform layout='tb'><overflow leader='Head' trailer='Foot'/><subform name='Head' layout='tb'><field "
       "name='h' w='150pt' h='20pt'/></subform>" +
           text_fields(80) +
           "<subform name='Foot' layout='tb'><field name='t' w='150pt' h='20pt'/></subform></subform>",
       "",
       {3, 86, 86}},
      {"a table's footer row ends each page the table runs over",
       [] {
         // The header row holds a draw and the footer row a field, so only the footer adds to the
         // field count. Header and footer leave 34 of 36 lines to the body: 70 rows split into 34,
         // 34 and 2, and the 70 fields plus three copies of total make 73.
         std::string t =
             "<subform layout='table' columnWidths='150pt 150pt'><overflow leader='head' trailer='foot'/>"
             "<subform name='head' layout='row'><draw h='20pt'><value><text>H</text></value></draw></subform>";
         for (int i = 0; i < 70; ++i)
           t += fmt::format("<subform name='row' layout='row'><field name='v{}' h='20pt'/></subform>", i);
         return t + "<subform name='foot' layout='row'><field name='total' h='20pt'/></subform></subform>";
       }(),
       "",
       {3, 73, 73}},
      {"table rows from the data inside a positioned subform",
       "<subform name='P' w='540pt' h='700pt'><subform name='T' layout='table' columnWidths='150pt 150pt'>"
       "<subform name='Row' layout='row'><occur max='-1'/>" +
           text_fields(2, "a") + "</subform></subform></subform>",
       "<P><T>" + five_rows + "</T></P>",
       {1, 10, 10}},
      {"instances of a repeated subform in a positioned one",
       "<subform name='P' w='540pt' h='700pt'><subform name='Row' w='300pt' h='20pt'><occur max='-1'/>" +
           text_fields(1, "a") + "</subform></subform>",
       "<P>" + five_rows + "</P>",
       {1, 5, 5}},
      {"a break to the page area in use starts no page",
       sections("<breakBefore targetType='pageArea' target='Page1'/>"),
       "",
       {1, 35, 35}},
      {"... nor by its id", sections("<breakBefore targetType='pageArea' target='#PA1'/>"), "", {1, 35, 35}},
      {"... nor in the older break element",
       sections("<break before='pageArea' beforeTarget='Page1'/>"),
       "",
       {1, 35, 35}},
      {"... unless it asks for a new one",
       sections("<breakBefore targetType='pageArea' target='Page1' startNew='1'/>"),
       "",
       {7, 35, 35}},
      {"a break without a target starts a page", sections("<breakBefore targetType='pageArea'/>"), "", {7, 35, 35}},
      {"each instance breaks before itself",
       "<subform name='Row' layout='tb'><occur max='-1'/><breakBefore targetType='pageArea' startNew='1'/>" +
           text_fields(1, "a") + "</subform>",
       rows,
       {30, 30, 30}},
      {"... and after itself",
       "<subform name='Row' layout='tb'><occur max='-1'/><breakAfter targetType='pageArea'/>" + text_fields(1, "a") +
           "</subform>",
       rows,
       {30, 30, 30}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const model::Template t = parsed(c.content, "layout='tb'");
    const data::DataNode data = datasets(c.data);
    // A case without data is laid out with no datasets at all, which is not the same as passing
    // empty ones; the next test tells the two apart.
    const Form form = laid_out(t, c.data.empty() ? nullptr : &data);
    // A fresh document for each case, so that the pages and fields written for one cannot add to
    // the counts of another.
    cos::Document doc = cos::Document::new_empty();
    const auto written = pdf::write_form(doc, form);
    ASSERT_TRUE(written) << written.error().display();
    // Pages and fields are taken from what the form writer reports, the widgets from the layout,
    // so the comparison covers both steps. The trace above names the case when a number differs.
    EXPECT_EQ((Counts{written->pages, written->field_count, form.widgets}), c.want);
  }
}

TEST(LayoutFlow, SubformThatMayBeLeftOutNeedsItsData) {
  // The data is optional in order to keep two situations apart: no value means that the form has
  // no datasets, an empty text means datasets that hold nothing for the subform.
  struct Case {
    std::string name;
    std::string occur;
    std::optional<std::string> data;
    std::vector<std::string> want;
  };
  // With a minimum of 0 the data decides how often the subform appears: two entries give two
  // copies, none gives no copy. An initial count of 1 brings one copy even without data, and so
  // does a minimum of 1. The text "kept" follows in each case, which shows that leaving the
  // subform out does not disturb what comes after it.
  const std::vector<Case> cases = {
      {"min 0 and no data: none", "<occur max='-1' min='0'/>", "<other>1</other>", {"kept"}},
      {"... nor without any datasets", "<occur max='-1' min='0'/>", std::nullopt, {"kept"}},
      {"... nor when it cannot repeat", "<occur min='0' max='1'/>", "", {"kept"}},
      {"min 0 with two data entries: two",
       "<occur max='-1' min='0'/>",
       "<nomin/><nomin/>",
       {"nomin - You should not see this", "nomin - You should not see this", "kept"}},
      {"min 0, at most one, with its data: one",
       "<occur min='0' max='1'/>",
       "<nomin/>",
       {"nomin - You should not see this", "kept"}},
      {"min 0 with an initial count",
       "<occur min='0' initial='1' max='-1'/>",
       "",
       {"nomin - You should not see this", "kept"}},
      {"min 1 and no data: one", "<occur min='1' max='-1'/>", "", {"nomin - You should not see this", "kept"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const model::Template t = parsed(
        "<subform name='nomin' layout='tb'>" + c.occur +
            "<draw w='300pt' h='20pt'><value><text>nomin - You should not see this</text></value></draw></subform>"
            "<draw w='300pt' h='20pt'><value><text>kept</text></value></draw>",
        "layout='tb'");
    const data::DataNode data = datasets(c.data.value_or(""));
    // The data node is built in either case, but the layout gets it only when the case has data,
    // even if that is an empty text.
    const Form form = laid_out(t, c.data ? &data : nullptr);
    ASSERT_EQ(form.pages.size(), 1u);
    EXPECT_EQ(texts(form.pages[0]), c.want);
  }
}

TEST(LayoutFlow, BreaksToAPageAreaUseIt) {
  // The two page areas differ in orientation, so the size of a page tells which one it was made
  // from: Page1 has the default 612 by 792, and Wide turns the long side into the width, 792 by
  // 612.
  const std::string page_set =
      "<pageSet><pageArea name='Page1'><contentArea x='36pt' y='36pt' w='540pt' h='720pt'/><occur max='-1'/>"
      "</pageArea><pageArea name='Wide'><contentArea x='36pt' y='36pt' w='720pt' h='540pt'/>"
      "<medium short='612pt' long='792pt' orientation='landscape'/><occur max='-1'/></pageArea></pageSet>";
  auto sizes = [](const Form& form) {
    std::vector<std::pair<double, double>> out;
    for (const Page& p : form.pages) out.emplace_back(p.width, p.height);
    return out;
  };
  // Onto the landscape page and back; a first subform's break makes the
  // first page one of its page area.
  const Form there_and_back = laid_out(
      parsed(page_set + "<subform layout='tb'>" + text_fields(1, "a") + "</subform><subform layout='tb'><breakBefore " +
                 "targetType='pageArea' target='Wide'/>" + text_fields(1, "b") +
                 "</subform><subform layout='tb'><breakBefore targetType='pageArea' target='Page1'/>" +
                 text_fields(1, "c") + "</subform>",
             "layout='tb'"));
  // The first subform has no break and goes on Page1, the first area of the set. Each later break
  // names an area other than the one in use and so starts a page of the named one, even when that
  // means going back to an earlier area.
  EXPECT_EQ(sizes(there_and_back), (std::vector<std::pair<double, double>>{{612, 792}, {792, 612}, {612, 792}}));
  const Form first =
      laid_out(parsed(page_set + "<subform layout='tb'><breakBefore targetType='pageArea' target='Wide'/>" +
                          text_fields(1) + "</subform>",
                      "layout='tb'"));
  // A single page in the Wide size: the break at the very start replaces the choice of the first
  // page and does not leave an empty Page1 page in front.
  EXPECT_EQ(sizes(first), (std::vector<std::pair<double, double>>{{792, 612}}));
  EXPECT_EQ(first.widgets, 1u);
}

TEST(LayoutFlow, TrailerEndsEachOverflowedContentArea) {
  // The trailer named Foot is also an ordinary child at the end of the subform. It is drawn where
  // a content area overflows, and once more at its own place after the last field.
  const Form form = laid_out(parsed("<subform name='S' layout='tb'><overflow trailer='Foot'/>" + text_fields(80) +
                                        "<subform name='Foot' layout='tb'><field name='t' w='150pt' h='20pt'/>"
                                        "</subform></subform>",
                                    "layout='tb'"));
  ASSERT_EQ(form.pages.size(), 3u);
  std::vector<std::string> lasts;
  for (const Page& page : form.pages) {
    // Reset for each page, so a page without widgets fails the check below instead of passing with
    // the widget of the page before.
    const Widget* last = nullptr;
    for (const Item& item : page.items)
      if (const auto* w = std::get_if<Item::Widget>(&item.item)) last = w->widget.get();
    ASSERT_TRUE(last);
    lasts.push_back(fmt::format("{} {}", last->som, last->y));
  }
  // Its room is kept: 35 fields and the trailer fill a page; the trailer of
  // its own ends the last page.
  EXPECT_EQ(lasts, (std::vector<std::string>{"form1[0].S[0].Foot[0].t[0] 736", "form1[0].S[0].Foot[0].t[0] 736",
                                             "form1[0].S[0].Foot[0].t[0] 236"}));
}

TEST(LayoutFlow, LeaderHeadsEachContinuedContentArea) {
  // The leader is the first child of its subform, so on the first page it stands at its ordinary
  // place, and on the later pages it is put in as a repeated heading.
  const Form form =
      laid_out(parsed("<subform name='S' layout='tb'><overflow leader='Head'/><subform name='Head' "
                      "layout='tb'><field name='h' w='150pt' h='20pt'/></subform>" +
                          text_fields(80) + "</subform>",
                      "layout='tb'"));
  ASSERT_EQ(form.pages.size(), 3u);
  std::vector<std::string> firsts;
  for (const Page& page : form.pages) {
    std::vector<const Widget*> widgets;
    for (const Item& item : page.items)
      if (const auto* w = std::get_if<Item::Widget>(&item.item)) widgets.push_back(w->widget.get());
    ASSERT_GE(widgets.size(), 2u);
    // The leader at the content area's top, the flowed fields below it.
    EXPECT_EQ(widgets[0]->y, 36);
    // The leader's height of 20 points is taken off the top of the area, so the flow goes on at 56
    // and not beneath the leader at 36.
    EXPECT_EQ(widgets[1]->y, 56);
    firsts.push_back(widgets[0]->som + " " + widgets[1]->som);
  }
  // The leader leaves room for 35 fields, so the pages go on with f0, f35 and f70, and no field is
  // lost at a page turn. The repeated leader keeps the same name, Head[0].h[0], on each page; its
  // index does not count the copies.
  EXPECT_EQ(firsts, (std::vector<std::string>{"form1[0].S[0].Head[0].h[0] form1[0].S[0].f0[0]",
                                              "form1[0].S[0].Head[0].h[0] form1[0].S[0].f35[0]",
                                              "form1[0].S[0].Head[0].h[0] form1[0].S[0].f70[0]"}));
}

}  // namespace
}  // namespace tavrel::xfa::layout
