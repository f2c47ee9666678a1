/*
 * Checks the bookmark edits (add, move, delete, rename, retarget and build from headings) on small
 * documents held in memory. A test starts from an outline with known object numbers, applies an
 * edit by path, then compares the flattened listing, single dictionary entries or an object's full
 * text. Paths are zero-based child indexes from the root, and the empty path stands for the root.
 * Refused edits are compared with a snapshot taken beforehand, so an edit has to finish its checks
 * before it writes. The expected /Count values tie the cases together: positive for an open item,
 * negative for a closed one.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "organize/outline.h"
#include "organize_fixture.h"

namespace tavrel::organize::outline {
namespace {

using testing::Doc;
using testing::Item;
using testing::syntax;

// Each listed bookmark as "title@path", with "+" when open.
std::vector<std::string> shown(const cos::Document& doc) {
  std::vector<std::string> out;
  // The listing is flat and depth first, and includes the children of closed items, so hidden
  // bookmarks appear here too.
  for (const Bookmark& b : list(doc, 32, 0, kNoLimit).bookmarks) {
    std::string path;
    // Joins the indexes with dots: the path {0, 1} becomes "0.1".
    for (std::size_t p : b.path) path += (path.empty() ? "" : ".") + std::to_string(p);
    out.push_back(b.title + "@" + path + (b.open ? "+" : ""));
  }
  return out;
}

// Object num must exist and have a dictionary, since neither is checked; only a missing key is
// tolerated, and gives "(none)".
std::string entry(const Doc& d, std::uint32_t num, const char* key) {
  return syntax(d.doc.get(num)->dict_of()->get(key));
}

// A: A1, A2; B; C (objects 100 to 104), every /Count consistent.
Doc sample() {
  // Page index n is object 3 + n, so the five pages are objects 3 to 7. The root's count of 5 is
  // the three top-level items plus the two children of the open A.
  Doc d = Doc::flat(5);
  testing::outline(d, {{0, "A", "/Count 2"}, {1, "A1", ""}, {1, "A2", ""}, {0, "B", ""}, {0, "C", ""}}, "5");
  return d;
}

TEST(AddBookmark, CreatesTheRootAndOpensItsParent) {
  // Three pages occupy objects up to 5, so the new root becomes object 6 and the bookmark object
  // 7. Page index 2 is object 5, the target expected in /Dest.
  Doc d = Doc::flat(3);
  const auto added = add_bookmark(d.doc, {}, 0, "  First  ", 2);
  ASSERT_TRUE(added);
  EXPECT_EQ(*added, (Path{0}));
  const auto root = outline_root(d.doc);
  ASSERT_TRUE(root);
  EXPECT_EQ(d.text(root->num), "<</Type /Outlines/First 7 0 R/Last 7 0 R/Count 1>>");
  // Stored as given, listed trimmed; no /Count on a bookmark without children.
  EXPECT_EQ(d.text(7), "<</Title (  First  )/Dest [5 0 R /XYZ null null null]/Parent 6 0 R>>");
  EXPECT_EQ(shown(d.doc), (std::vector<std::string>{"First@0"}));

  // Under a leaf, past the end of a closed item's children, and under the root.
  Doc s = sample();
  EXPECT_EQ(*add_bookmark(s.doc, {1}, 0, "B1", 0), (Path{1, 0}));
  // Closes A by hand, its two children now hidden, so that the next add has to open it again: the
  // count goes from -2 to 3, not to -3.
  s.obj(100, s.text(100).replace(s.text(100).find("/Count 2"), 8, "/Count -2"));
  EXPECT_EQ(*add_bookmark(s.doc, {0}, 99, "A3", 0), (Path{0, 2}));
  // Position 1 pushes B, and B1 with it, from index 1 to 2. The root then counts four top-level
  // items, three under A and one under B, which makes 8.
  EXPECT_EQ(*add_bookmark(s.doc, {}, 1, "New", 4), (Path{1}));
  EXPECT_EQ(shown(s.doc),
            (std::vector<std::string>{"A@0+", "A1@0.0", "A2@0.1", "A3@0.2", "New@1", "B@2+", "B1@2.0", "C@3"}));
  EXPECT_EQ(entry(s, 100, "Count"), "3");
  EXPECT_EQ(entry(s, 103, "Count"), "1");
  EXPECT_EQ(entry(s, 99, "Count"), "8");
}

TEST(AddBookmark, Refusals) {
  struct Case {
    Path parent;
    const char* title;
    std::size_t page;
    const char* error;
  };
  // The ideographic space counts as blank like the tab and the plain space. The other cases lie
  // just past the end: pages run from 0 to 4, top-level items from 0 to 2, and A's children from 0
  // to 1.
  const Case cases[] = {
      {{}, " \t\u3000 ", 0, "the title must not be empty"},
      {{}, "", 0, "the title must not be empty"},
      {{}, "x", 5, "page 5 does not exist"},
      {{3}, "x", 0, "there is no bookmark at [3]"},
      {{0, 2}, "x", 0, "there is no bookmark at [0, 2]"},
  };
  for (const Case& c : cases) {
    Doc d = sample();
    const std::string before = testing::snapshot(d.doc);
    const auto failed = add_bookmark(d.doc, c.parent, 0, c.title, c.page);
    ASSERT_FALSE(failed) << c.error;
    EXPECT_EQ(failed.error().display(), c.error);
    EXPECT_EQ(testing::snapshot(d.doc), before) << c.error;
  }
  // The argument is added to each index shown, so {0, 2} reads [1, 3] for people who count from
  // one; without it the message keeps the zero-based path.
  EXPECT_EQ(OutlineError::no_bookmark({0, 2}).display(1), "there is no bookmark at [1, 3]");
  EXPECT_EQ(OutlineError::no_bookmark({}).display(1), "there is no bookmark at []");
  EXPECT_EQ(OutlineError::no_headings().display(), "this document has no tagged headings to make bookmarks from");
}

TEST(MoveBookmark, PathsAndPositions) {
  struct Case {
    Path path, parent;
    std::size_t position;
    Path result;
    std::vector<std::string> after;
  };
  // The parent path is read as it stands before the move, the position and the result as they
  // stand after the item is taken out. In the first case {2} names C, which slides to index 1 once
  // A leaves, so A ends at {1, 0}; position 9 is cut to the end. In the third, B and C remain, so
  // position 2 means after both.
  const Case cases[] = {
      {{0}, {2}, 9, {1, 0}, {"B@0", "C@1", "A@1.0+", "A1@1.0.0", "A2@1.0.1"}},
      {{1}, {}, 0, {0}, {"B@0", "A@1+", "A1@1.0", "A2@1.1", "C@2"}},
      {{0}, {}, 2, {2}, {"B@0", "C@1", "A@2+", "A1@2.0", "A2@2.1"}},
      {{0, 1}, {0}, 0, {0, 0}, {"A@0+", "A2@0.0", "A1@0.1", "B@1", "C@2"}},
      // Under a leaf: the leaf holds it, closed.
      {{0, 0}, {1}, 0, {1, 0}, {"A@0+", "A2@0.0", "B@1", "A1@1.0", "C@2"}},
  };
  for (const Case& c : cases) {
    Doc d = sample();
    const auto moved = move_bookmark(d.doc, c.path, c.parent, c.position);
    ASSERT_TRUE(moved) << moved.error().display();
    EXPECT_EQ(*moved, c.result);
    EXPECT_EQ(shown(d.doc), c.after);
  }
  // Unlike an add, a move leaves a former leaf closed: B gets -1. The root drops from 5 to 4
  // because A1 is now hidden.
  Doc d = sample();
  ASSERT_TRUE(move_bookmark(d.doc, {0, 0}, {1}, 0));
  EXPECT_EQ(entry(d, 103, "Count"), "-1");
  EXPECT_EQ(entry(d, 99, "Count"), "4");
}

TEST(MoveBookmark, RefusalsChangeNothing) {
  struct Case {
    Path path, parent;
    const char* error;
  };
  // An item's own path and the paths below it are refused as its parent, as the item would
  // otherwise hang from itself. The empty path gets the same refusal, since the root cannot be
  // moved.
  const Case cases[] = {
      {{0}, {0}, "a bookmark cannot be moved inside itself"},
      {{0}, {0, 1}, "a bookmark cannot be moved inside itself"},
      {{}, {}, "a bookmark cannot be moved inside itself"},
      {{7}, {}, "there is no bookmark at [7]"},
      // The new parent is looked for before the bookmark is taken out.
      {{0}, {4}, "there is no bookmark at [4]"},
      {{2}, {0, 5}, "there is no bookmark at [0, 5]"},
      {{0, 0}, {1, 0}, "there is no bookmark at [1, 0]"},
  };
  for (const Case& c : cases) {
    Doc d = sample();
    const std::string before = testing::snapshot(d.doc);
    const auto failed = move_bookmark(d.doc, c.path, c.parent, 0);
    ASSERT_FALSE(failed) << c.error;
    EXPECT_EQ(failed.error().display(), c.error);
    EXPECT_EQ(testing::snapshot(d.doc), before) << c.error;
  }
}

TEST(DeleteBookmark, RelinksAndRecounts) {
  Doc d = sample();
  ASSERT_TRUE(delete_bookmark(d.doc, {1}));
  EXPECT_EQ(shown(d.doc), (std::vector<std::string>{"A@0+", "A1@0.0", "A2@0.1", "C@1"}));
  // B stood between A and C, so both neighbours must be relinked to each other; a stale link would
  // still lead to the deleted item.
  EXPECT_EQ(entry(d, 100, "Next"), "104 0 R");
  EXPECT_EQ(entry(d, 104, "Prev"), "100 0 R");
  EXPECT_EQ(entry(d, 99, "Count"), "4");

  // The only child: its parent loses /First, /Last and /Count.
  ASSERT_TRUE(delete_bookmark(d.doc, {0, 0}));
  // Deleting A1 moved A2 up to index 0, so the same path now names A2.
  ASSERT_TRUE(delete_bookmark(d.doc, {0, 0}));
  EXPECT_EQ(d.text(100), "<</Title (A)/Parent 99 0 R/Next 104 0 R>>");
  EXPECT_EQ(shown(d.doc), (std::vector<std::string>{"A@0", "C@1"}));
  EXPECT_EQ(entry(d, 99, "Count"), "2");

  const auto failed = delete_bookmark(d.doc, {5});
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().display(), "there is no bookmark at [5]");
  EXPECT_EQ(delete_bookmark(d.doc, {}).error().display(), "there is no bookmark at []");
  // A document without an outline gives the ordinary missing-bookmark error, not one of its own.
  Doc none = Doc::flat(1);
  EXPECT_EQ(delete_bookmark(none.doc, {0}).error().display(), "there is no bookmark at [0]");
}

// Any edit makes every /Count consistent, whatever it was before.
TEST(Recount, VisibleCounts) {
  // The starting counts are deliberately wrong: leaves A, B1 and C carry one, B says 1 for two
  // children, and the root says 1.
  Doc d = Doc::flat(1);
  testing::outline(
      d, {{0, "A", "/Count 7"}, {0, "B", "/Count 1"}, {1, "B1", "/Count 3"}, {1, "B2", ""}, {0, "C", "/Count 4"}}, "1");
  ASSERT_TRUE(rename_bookmark(d.doc, {0}, "A"));  // unchanged: nothing written
  EXPECT_EQ(entry(d, 99, "Count"), "1");
  // Adding D and deleting it again leaves the same items in place, so the differences checked
  // below come from recounting alone: A, B and C plus B1 and B2 make 5.
  ASSERT_TRUE(add_bookmark(d.doc, {}, 9, "D", 0));
  ASSERT_TRUE(delete_bookmark(d.doc, {3}));
  EXPECT_EQ(entry(d, 99, "Count"), "5");
  EXPECT_EQ(entry(d, 101, "Count"), "2");
  for (std::uint32_t leaf : {100, 102, 103, 104}) EXPECT_EQ(entry(d, leaf, "Count"), "(none)") << leaf;

  // A zero count on an item with children is read as closed: B ends at -2 and the root counts just
  // A, B and C. The move puts C, already last, back in its place.
  d.obj(101, d.text(101).replace(d.text(101).find("/Count 2"), 8, "/Count 0"));
  ASSERT_TRUE(rename_bookmark(d.doc, {1}, "B closed"));
  ASSERT_TRUE(move_bookmark(d.doc, {2}, {}, 9));
  EXPECT_EQ(entry(d, 99, "Count"), "3");
  EXPECT_EQ(entry(d, 101, "Count"), "-2");
}

TEST(RenameAndRetarget, ChangeOneItem) {
  Doc d = sample();
  d.obj(103, "<< /Title (B) /Parent 99 0 R /Prev 100 0 R /Next 104 0 R /A << /S /GoTo /D [3 0 R /Fit] >> >>");
  const std::string before = testing::snapshot(d.doc);
  // Path {9} is missing in all four calls, which fixes the order of the checks: a blank title or a
  // bad page is reported before the missing bookmark.
  EXPECT_EQ(rename_bookmark(d.doc, {9}, "   ").error().display(), "the title must not be empty");
  EXPECT_EQ(rename_bookmark(d.doc, {9}, "x").error().display(), "there is no bookmark at [9]");
  EXPECT_EQ(set_bookmark_page(d.doc, {9}, 7).error().display(), "page 7 does not exist");
  EXPECT_EQ(set_bookmark_page(d.doc, {9}, 0).error().display(), "there is no bookmark at [9]");
  EXPECT_EQ(testing::snapshot(d.doc), before);

  ASSERT_TRUE(rename_bookmark(d.doc, {1}, "Bé"));
  // Retargeting must drop the old /A action as well as set /Dest, so that the item keeps a single
  // target. Page index 4 is object 7.
  ASSERT_TRUE(set_bookmark_page(d.doc, {1}, 4));
  const cos::Object title(cos::PdfString::text("Bé"));
  EXPECT_EQ(d.text(103), "<</Title " + syntax(&title) +
                             "/Parent 99 0 R/Prev 100 0 R/Next 104 0 R/Dest [7 0 R /XYZ null null null]>>");
  EXPECT_EQ(list(d.doc, 32, 0, kNoLimit).bookmarks[3].page, 4u);
}

// Only the objects whose entries change are written (named by title; the
// new item is "new").
TEST(Edits, TouchOnlyWhatChanges) {
  struct Case {
    const char* what;
    std::function<bool(cos::Document&)> edit;
    std::set<std::string> written;
  };
  // Adding D last changes the root's /Last and /Count and C's /Next, but leaves A and B alone.
  // Moving C before B keeps the root's count at 5, yet B becomes /Last and the sibling links of
  // all three items change.
  const Case cases[] = {
      {"rename", [](cos::Document& doc) { return rename_bookmark(doc, {1}, "Other").has_value(); }, {"B"}},
      {"same title", [](cos::Document& doc) { return rename_bookmark(doc, {1}, "B").has_value(); }, {}},
      {"retarget",
       [](cos::Document& doc) {
         return set_bookmark_page(doc, {0, 1}, 2).has_value();
       },
       {"A2"}},
      {"add last",
       [](cos::Document& doc) { return add_bookmark(doc, {}, 9, "D", 0).has_value(); },
       {"root", "C", "new"}},
      {"delete a child",
       [](cos::Document& doc) {
         // A2 is the last child, so A1 loses /Next, A gets a new /Last and count, and the root's
         // count falls by one.
         return delete_bookmark(doc, {0, 1}).has_value();
       },
       {"root", "A", "A1"}},
      {"move within a level",
       [](cos::Document& doc) { return move_bookmark(doc, {2}, {}, 1).has_value(); },
       {"root", "A", "B", "C"}},
  };
  for (const Case& c : cases) {
    const Doc d = sample();
    // Writing and reopening gives a document with no modified objects, so what is listed after the
    // edit was written by the edit.
    const auto bytes = cos::writer::write_full(d.doc, {}).value();
    auto doc = cos::Document::open(std::make_shared<const cos::Buffer>(bytes)).value();
    // The names must be collected before the edit: a renamed item then keeps its old title here,
    // and an object number not in the map marks a created item.
    std::map<std::uint32_t, std::string> names{{outline_root(doc)->num, "root"}};
    for (const Bookmark& b : list(doc, 32, 0, kNoLimit).bookmarks) names[b.item.num] = b.title;
    ASSERT_TRUE(c.edit(doc)) << c.what;
    std::set<std::string> written;
    for (std::uint32_t num : doc.modified_objects()) written.insert(names.contains(num) ? names[num] : "new");
    EXPECT_EQ(written, c.written) << c.what;
  }
}

TEST(BookmarkTree, NestsByLevel) {
  Doc d = sample();
  // The levels 1, 2, 2, 1, 3 include a jump: "five" goes directly under "four", with no filler
  // item for the skipped level 2.
  const std::vector<OutlineEntry> headings = {
      {"one", 1, 0, cos::ObjRef{40, 0}}, {"two", 2, 1, std::nullopt},  {"three", 2, 2, std::nullopt},
      {"four", 1, 3, std::nullopt},      {"five", 3, 4, std::nullopt},
  };
  const auto added = add_bookmark_tree(d.doc, "Untitled", headings);
  ASSERT_TRUE(added) << added.error().display();
  EXPECT_EQ(*added, (Path{0}));
  EXPECT_EQ(shown(d.doc), (std::vector<std::string>{"Untitled@0+", "one@0.0+", "two@0.0.0", "three@0.0.1", "four@0.1+",
                                                    "five@0.1.0", "A@1+", "A1@1.0", "A2@1.1", "B@2", "C@3"}));
  // Skips one bookmark and takes one, which gives "one", the item right after the new top-level
  // "Untitled".
  const Listing listing = list(d.doc, 32, 1, 1);
  const cos::ObjRef one = listing.bookmarks[0].item;
  // The new items follow the top one: one, two, three, four, five.
  const auto ref = [&](int offset) { return std::to_string(static_cast<int>(one.num) + offset) + " 0 R"; };
  // Links are written relative to this item's number, so the check does not depend on where
  // numbering starts: the parent is one below, the children one and two above, and the next
  // sibling, "four", three above.
  EXPECT_EQ(d.text(one.num), "<</Title (one)/Dest [3 0 R /XYZ null null null]/SE 40 0 R/First " + ref(1) + "/Last " +
                                 ref(2) + "/Count 2/Parent " + ref(-1) + "/Next " + ref(3) + ">>");
  // All six new items are visible, which takes the root from 5 to 11.
  EXPECT_EQ(entry(d, 99, "Count"), "11");

  Doc empty = sample();
  EXPECT_EQ(add_bookmark_tree(empty.doc, "T", {}).error().display(),
            "this document has no tagged headings to make bookmarks from");
  EXPECT_EQ(add_bookmark_tree(empty.doc, "T", {{"x", 1, 5, std::nullopt}}).error().display(), "page 5 does not exist");
  // Compared after both refusals: neither the empty list nor the bad page may leave a half-built
  // tree behind.
  EXPECT_EQ(testing::snapshot(empty.doc), testing::snapshot(sample().doc));
}

}  // namespace
}  // namespace tavrel::organize::outline
