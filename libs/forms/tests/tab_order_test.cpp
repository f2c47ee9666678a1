// The tab order: ranking by rows, columns and annotation order, setting a
// page's order, and moving one field a place.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "forms/listing.h"
#include "forms/tab_order.h"
#include "forms_fixture.h"

namespace tavrel::forms {
namespace {

using testing::Doc;
using testing::snapshot;

// The coordinates are in the order of a PDF /Rect, so a case can be read like one. The name goes
// into a literal string unescaped and so must not contain unbalanced parentheses or backslashes.
struct Box {
  const char* name;
  double left, bottom, right, top;
};

// One page holding a field per box (objects 10, 11, …, in /Fields and
// /Annots order) under the given /Tabs entry.
Doc boxes(const std::vector<Box>& list, const std::string& tabs) {
  Doc d;
  std::string annots, fields;
  for (std::size_t i = 0; i < list.size(); ++i) {
    const Box& b = list[i];
    // `std::to_string` writes a double in fixed notation with six decimals, never with an
    // exponent, which PDF numbers do not allow.
    d.obj(10 + i, "<< /Subtype /Widget /T (" + std::string(b.name) + ") /FT /Tx /Rect [" + std::to_string(b.left) +
                      " " + std::to_string(b.bottom) + " " + std::to_string(b.right) + " " + std::to_string(b.top) +
                      "] >>");
    annots += std::to_string(10 + i) + " 0 R ";
    fields += std::to_string(10 + i) + " 0 R ";
  }
  d.pages({"/Annots [" + annots + "] " + tabs});
  d.form("/Fields [" + fields + "]");
  return d;
}

// The names in tab order.
std::vector<std::string> tab_names(const cos::Document& doc) {
  // Pairs of position and name, so that sorting goes by position. A widget without a tab position
  // is left out, and a field with several placed widgets appears once for each.
  std::vector<std::pair<std::size_t, std::string>> ranked;
  for (const Field& f : fields(doc))
    for (const Widget& w : f.widgets)
      if (w.tab) ranked.emplace_back(*w.tab, f.name);
  std::sort(ranked.begin(), ranked.end());
  std::vector<std::string> out;
  for (std::size_t i = 0; i < ranked.size(); ++i) {
    // Fails on a gap as well as on a position given twice.
    EXPECT_EQ(ranked[i].first, i) << "tab positions run 0, 1, 2, …";
    out.push_back(ranked[i].second);
  }
  return out;
}

// In the column case, "c" starts at 50 and stands alone. "a" and "b" start at 100 and 110, and 10
// is less than half their width of 40, so they share a column, where "b" with its top at 520
// precedes "a" at 120.
TEST(TabRanking, ByPageOrder) {
  struct Case {
    const char* what;
    std::vector<Box> boxes;
    const char* tabs;
    std::vector<std::string> order;
  };
  // In the first case the tops 700 and 699 differ by less than 10, so "b" and "a" form a row read
  // from the left. In the second, half the height is only 1.5, yet 698.3 still joins 700 under the
  // tolerance of 2, while 698, exactly 2 lower, does not. In the third, 691 joins 700, but 682 is
  // measured against 700 and not against its neighbour 691, so "c" starts a new row.
  const Case cases[] = {
      {"rows: tops within half a height share a row",
       {{"a", 300, 680, 400, 700}, {"b", 100, 679, 200, 699}, {"c", 50, 630, 90, 650}},
       "/Tabs /R",
       {"b", "a", "c"}},
      {"rows of 3-high widgets: the tolerance is 2",
       {{"a", 300, 697, 310, 700}, {"b", 100, 695.3, 110, 698.3}, {"c", 50, 695, 60, 698}},
       "/Tabs /R",
       {"b", "a", "c"}},
      {"a row is measured from its first widget",
       {{"a", 300, 680, 310, 700}, {"b", 200, 671, 210, 691}, {"c", 100, 662, 110, 682}},
       "/Tabs /R",
       {"b", "a", "c"}},
      {"columns: lefts within half a width share a column, top first",
       {{"a", 100, 100, 140, 120}, {"b", 110, 500, 150, 520}, {"c", 50, 300, 60, 320}},
       "/Tabs /C",
       {"c", "b", "a"}},
      {"structure order follows /Annots",
       {{"a", 300, 680, 400, 700}, {"b", 100, 679, 200, 699}, {"c", 50, 630, 90, 650}},
       "/Tabs /S",
       {"a", "b", "c"}},
      {"an indirect /Tabs is not read",
       {{"a", 300, 680, 400, 700}, {"b", 100, 679, 200, 699}},
       "/Tabs 9 0 R",
       {"a", "b"}},
  };
  for (const Case& c : cases) {
    Doc d = boxes(c.boxes, c.tabs);
    // The target of the indirect /Tabs. Were it followed, rows would apply and "b" would come
    // before "a".
    d.obj(9, "/R");
    EXPECT_EQ(tab_names(d.doc), c.order) << c.what;
  }
}

TEST(TabRanking, RunsOnFromPageToPage) {
  Doc d;
  d.pages({"/Annots [11 0 R] /Tabs /R", "/Annots [12 0 R 10 0 R]"});
  // /Fields has the second page's last field first and ends with one that is in no /Annots, so the
  // expected order can come only from the pages, and the last field gets no position.
  d.form("/Fields [10 0 R 11 0 R 12 0 R 13 0 R]");
  d.obj(10, "<< /T (second-page-last) /FT /Tx /Rect [0 0 1 1] >>")
      .obj(11, "<< /T (first-page) /FT /Tx /Rect [0 0 1 1] >>")
      .obj(12, "<< /T (second-page-first) /FT /Tx /Rect [0 0 1 1] >>")
      .obj(13, "<< /T (nowhere) /FT /Tx /Rect [0 0 1 1] >>");
  EXPECT_EQ(tab_names(d.doc), (std::vector<std::string>{"first-page", "second-page-first", "second-page-last"}));
}

TEST(TabOrderSetting, PagesInTurn) {
  Doc d;
  d.pages({"/Tabs /S", "", "", "", ""});
  // Index 7 is past the five pages and is reported as page 8, since messages count from 1. Pages
  // are handled in turn without rollback, so page 0 keeps its new order after the failure.
  const std::size_t pages[] = {0, 7};
  const auto set = set_tab_order(d.doc, pages, TabOrder::Rows);
  ASSERT_FALSE(set);
  EXPECT_EQ(set.error().display(), "page 8 does not exist");
  EXPECT_NE(d.text(Doc::page(0)).find("/Tabs /R"), std::string::npos) << "the first page changed before";

  // A null entry means that /Tabs must be gone. It comes last, so there is an entry from the step
  // before to remove.
  const std::pair<TabOrder, const char*> orders[] = {
      {TabOrder::Columns, "/Tabs /C"}, {TabOrder::Structure, "/Tabs /S"}, {TabOrder::Unspecified, nullptr}};
  for (const auto& [order, entry] : orders) {
    const std::size_t second[] = {1};
    ASSERT_TRUE(set_tab_order(d.doc, second, order));
    const std::string page = d.text(Doc::page(1));
    EXPECT_EQ(page.find("/Tabs") != std::string::npos, entry != nullptr) << page;
    if (entry) {
      EXPECT_NE(page.find(entry), std::string::npos) << page;
    }
  }
  const std::string before = snapshot(d.doc);
  // An empty list of pages succeeds and leaves the document as it was.
  EXPECT_TRUE(set_tab_order(d.doc, {}, TabOrder::Rows));
  EXPECT_EQ(snapshot(d.doc), before);
}

// A page whose /Annots holds a, a link, b (two widgets) and c, and a field on
// no page; /Tabs /S.
Doc moving() {
  Doc d;
  // The field "spread" has one widget on the second page and one on the fourth, and its /Kids name
  // the later one first.
  d.pages({"/Annots [10 0 R 30 0 R 11 0 R 12 0 R 13 0 R] /Tabs /S", "/Annots [14 0 R]", "", "/Annots [15 0 R]"});
  d.form("/Fields [10 0 R 20 0 R 13 0 R 21 0 R 22 0 R]")
      .obj(30, "<< /Subtype /Link /Rect [0 0 1 1] >>")
      .obj(10, "<< /T (a) /FT /Tx /Rect [0 0 1 1] >>")
      .obj(20, "<< /T (b) /FT /Tx /Kids [11 0 R 12 0 R] >>")
      .obj(11, "<< /Subtype /Widget /Parent 20 0 R /Rect [0 0 1 1] >>")
      .obj(12, "<< /Subtype /Widget /Parent 20 0 R /Rect [0 0 1 1] >>")
      .obj(13, "<< /T (c) /FT /Tx /Rect [0 0 1 1] >>")
      .obj(21, "<< /T (spread) /FT /Tx /Kids [15 0 R 14 0 R] >>")
      .obj(14, "<< /Subtype /Widget /Parent 21 0 R /Rect [0 0 1 1] >>")
      .obj(15, "<< /Subtype /Widget /Parent 21 0 R /Rect [0 0 1 1] >>")
      .obj(22, "<< /T (nowhere) /FT /Tx /Rect [0 0 1 1] >>");
  return d;
}

// A field moves with all its widgets, and annotations that are not fields keep their slots. Moving
// "a" later turns the order a, b, c into b, a, c: the widgets 11, 12, 10, 13 fill slots 0, 2, 3
// and 4, and the link 30 stays in slot 1.
TEST(TabMove, ReordersThePageAnnotations) {
  struct Case {
    const char* name;
    bool earlier;
    const char* annots;  // page 1's /Annots after, null: unchanged
  };
  const Case cases[] = {
      {"a", false, "[11 0 R 30 0 R 12 0 R 10 0 R 13 0 R]"},
      {"b", true, "[11 0 R 30 0 R 12 0 R 10 0 R 13 0 R]"},
      {"b", false, "[10 0 R 30 0 R 13 0 R 11 0 R 12 0 R]"},
      {"c", true, "[10 0 R 30 0 R 13 0 R 11 0 R 12 0 R]"},
      {"a", true, nullptr},
      {"c", false, nullptr},
  };
  for (const Case& c : cases) {
    Doc d = moving();
    // For a field already at the end it is moved towards, the call succeeds but must change
    // nothing at all, /Tabs included.
    const std::string before = snapshot(d.doc);
    ASSERT_TRUE(move_in_tab_order(d.doc, c.name, c.earlier)) << c.name;
    const std::string page = d.text(Doc::page(0));
    if (!c.annots) {
      EXPECT_EQ(snapshot(d.doc), before) << c.name << " is at the end already";
      continue;
    }
    EXPECT_NE(page.find(std::string("/Annots ") + c.annots), std::string::npos) << c.name << ": " << page;
    // A move drops the page's /Tabs, so that the order of /Annots decides.
    EXPECT_EQ(page.find("/Tabs"), std::string::npos) << page;
  }
}

TEST(TabMove, FirstPageOfTheFieldAndIndirectArrays) {
  Doc d = moving();
  // Puts the page's annotations in an array object of their own. The widget 41 in it is not listed
  // in /Fields, yet it takes part in the order.
  d.obj(Doc::page(1), "<< /Type /Page /Parent 1 0 R /Annots 40 0 R >>")
      .obj(40, "[41 0 R 14 0 R]")
      .obj(41, "<< /Subtype /Widget /T (other) /FT /Tx /Rect [0 0 1 1] >>");
  // The page is the first in page order that holds a widget of the field, not the page of its
  // first kid, which is 15 on the fourth page.
  ASSERT_TRUE(move_in_tab_order(d.doc, "spread", true));
  EXPECT_EQ(d.text(40), "[14 0 R 41 0 R]") << "the array object is rewritten";
  // The page keeps its reference to object 40 rather than getting a copy of the array.
  EXPECT_EQ(d.text(Doc::page(1)), "<</Type /Page/Parent 1 0 R/Annots 40 0 R>>");
  EXPECT_EQ(d.text(Doc::page(3)), "<</Type /Page/Parent 1 0 R/MediaBox [0 0 612 792]/Annots [15 0 R]>>")
      << "the later page stays";
}

TEST(TabMove, Failures) {
  Doc d = moving();
  // The first name matches no field; the second field exists, but its widget is in no page's
  // /Annots, so it has no place to move from.
  const std::pair<const char*, const char*> cases[] = {
      {"missing", "there is no field named \"missing\""},
      {"nowhere", "nowhere is not on a page"},
  };
  for (const auto& [name, message] : cases) {
    const auto moved = move_in_tab_order(d.doc, name, true);
    ASSERT_FALSE(moved) << name;
    EXPECT_EQ(moved.error().display(), message);
  }
}

}  // namespace
}  // namespace tavrel::forms
