#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "organize/outline.h"
#include "organize_fixture.h"

namespace tavrel::organize::outline {
namespace {

using testing::Doc;
using testing::Item;

// "title@path" for each listed bookmark, the path written as 0.1.2.
std::vector<std::string> shown(const Listing& listing) {
  std::vector<std::string> out;
  for (const Bookmark& b : listing.bookmarks) {
    std::string path;
    for (std::size_t p : b.path) path += (path.empty() ? "" : ".") + std::to_string(p);
    out.push_back(b.title + "@" + path);
  }
  return out;
}

std::vector<Item> flat(int count) {
  std::vector<Item> items;
  for (int i = 1; i <= count; ++i) items.push_back({0, "T" + std::to_string(i), ""});
  return items;
}

TEST(Listing, OpenStates) {
  const char* counts[][2] = {{"/Count 2.0", "open"},     {"/Count 1", "open"},    {"/Count 2.5", "closed"},
                             {"/Count 0", "closed"},     {"/Count -3", "closed"}, {"/Count (3)", "closed"},
                             {"/Count 9 0 R", "closed"}, {"", "closed"}};
  Doc d = Doc::flat(1);
  std::vector<Item> items;
  for (const auto& [count, state] : counts) items.push_back({0, state, count});
  testing::outline(d, items);
  d.obj(9, "3");
  const Listing listing = list(d.doc, 32, 0, kNoLimit);
  ASSERT_EQ(listing.bookmarks.size(), std::size(counts));
  for (std::size_t i = 0; i < listing.bookmarks.size(); ++i)
    EXPECT_EQ(listing.bookmarks[i].open ? "open" : "closed", std::string(counts[i][1])) << counts[i][0];
}

TEST(Listing, BatchesAndDepth) {
  struct Case {
    int items;
    std::size_t offset, limit;
    std::vector<std::string> expected;
    std::optional<std::size_t> next;
  };
  const Case cases[] = {
      {5, 2, 2, {"T3@2", "T4@3"}, 4},
      {4, 2, 2, {"T3@2", "T4@3"}, std::nullopt},
      {5, 0, kNoLimit, {"T1@0", "T2@1", "T3@2", "T4@3", "T5@4"}, std::nullopt},
      {5, 4, 1, {"T5@4"}, std::nullopt},
      {5, 5, 3, {}, std::nullopt},
      {5, 9, 3, {}, std::nullopt},
      {0, 0, 3, {}, std::nullopt},
  };
  for (const Case& c : cases) {
    Doc d = Doc::flat(1);
    testing::outline(d, flat(c.items));
    const Listing listing = list(d.doc, 32, c.offset, c.limit);
    EXPECT_EQ(shown(listing), c.expected) << c.items << " from " << c.offset;
    EXPECT_EQ(listing.next, c.next) << c.items << " from " << c.offset;
  }

  Doc d = Doc::flat(1);
  testing::outline(d, {{0, "A", ""}, {1, "A1", ""}, {2, "A1a", ""}, {1, "A2", ""}, {0, "B", ""}, {1, "B1", ""}});
  EXPECT_EQ(shown(list(d.doc, 0, 0, kNoLimit)), (std::vector<std::string>{"A@0", "B@1"}));
  EXPECT_EQ(shown(list(d.doc, 1, 0, kNoLimit)), (std::vector<std::string>{"A@0", "A1@0.0", "A2@0.1", "B@1", "B1@1.0"}));
  // A batch that starts inside a subtree keeps the full paths.
  EXPECT_EQ(shown(list(d.doc, 32, 2, 3)), (std::vector<std::string>{"A1a@0.0.0", "A2@0.1", "B@1"}));
  EXPECT_EQ(list(d.doc, 32, 2, 3).next, 5u);
  EXPECT_EQ(shown(Listing{std::nullopt, top_level_bookmarks(d.doc)}), (std::vector<std::string>{"A@0", "B@1"}));
  EXPECT_EQ(shown(bookmark_page(d.doc, 0, 2)), (std::vector<std::string>{"A@0", "A1@0.0"}));
}

// Batches that go on where the one before stopped list what fresh batches
// list; a resume made for another offset is not used.
TEST(Listing, ResumedBatches) {
  Doc d = Doc::flat(2);
  testing::outline(
      d, {{0, "A", ""}, {1, "A1", ""}, {2, "A1a", ""}, {1, "A2", ""}, {0, "B", ""}, {1, "B1", ""}, {0, "C", ""}});
  // A shared item and a loop back to the top.
  d.obj(106, "<< /Title (C) /Parent 99 0 R /Prev 104 0 R /Next 103 0 R /First 100 0 R >>");
  for (std::size_t depth : {0u, 1u, 32u}) {
    const std::vector<std::string> whole = shown(list(d.doc, depth, 0, kNoLimit));
    for (std::size_t limit : {1u, 2u, 3u}) {
      Resume resume;
      std::vector<std::string> batches;
      std::optional<std::size_t> offset = 0;
      while (offset) {
        const Listing batch = list(d.doc, depth, *offset, limit, &resume);
        EXPECT_EQ(shown(batch), shown(list(d.doc, depth, *offset, limit))) << *offset;
        for (const std::string& row : shown(batch)) batches.push_back(row);
        offset = batch.next;
      }
      EXPECT_EQ(batches, whole) << depth << " " << limit;
      // Asked again for an earlier batch, it starts afresh.
      EXPECT_EQ(shown(list(d.doc, depth, 0, limit, &resume)), shown(list(d.doc, depth, 0, limit)));
    }
  }
}

TEST(Listing, MalformedOutlinesAreReadAsFarAsTheyGo) {
  Doc d = Doc::flat(1);
  testing::outline(d, flat(3));
  // The last item leads back to the first.
  d.obj(102, "<< /Title (T3) /Parent 99 0 R /Prev 101 0 R /Next 100 0 R >>");
  EXPECT_EQ(shown(list(d.doc, 32, 0, kNoLimit)), (std::vector<std::string>{"T1@0", "T2@1", "T3@2"}));
  EXPECT_EQ(list(d.doc, 32, 2, 1).next, std::nullopt);
  // An item that is its own child, and a /Next that is not an item, end their level.
  d.obj(101, "<< /Title (T2) /Parent 99 0 R /First 101 0 R /Next 7 >>");
  EXPECT_EQ(shown(list(d.doc, 32, 0, kNoLimit)), (std::vector<std::string>{"T1@0", "T2@1"}));
  d.obj(101, "<< /Title (T2) /Parent 99 0 R /Next 55 0 R >>").obj(55, "[1]");
  EXPECT_EQ(shown(list(d.doc, 32, 0, kNoLimit)), (std::vector<std::string>{"T1@0", "T2@1"}));
  // Children of a node: the same rule, each item into the caller's set.
  Visited visited{{99, 0}};
  EXPECT_EQ(children_of(d.doc, {99, 0}, visited), (std::vector<cos::ObjRef>{{100, 0}, {101, 0}}));
  EXPECT_EQ(visited.size(), 4u);  // the root, both items and the non-item

  // No outline: a direct /Outlines, or none at all.
  for (const char* catalog : {"<< /Type /Catalog /Pages 1 0 R /Outlines << /First 100 0 R >> >>",
                              "<< /Type /Catalog /Pages 1 0 R >>", "[1]"}) {
    d.obj(2, catalog);
    EXPECT_FALSE(outline_root(d.doc)) << catalog;
    EXPECT_TRUE(list(d.doc, 32, 0, kNoLimit).bookmarks.empty()) << catalog;
  }
}

TEST(Listing, TitlesAreTrimmedText) {
  Doc d = Doc::flat(1);
  testing::outline(d, {{0, "\\000  Intro \\t\\000", ""}, {0, "x", ""}, {0, "x", ""}, {0, "x", ""}});
  d.obj(101, "<< /Title /Caf#C3#A9 /Parent 99 0 R /Prev 100 0 R /Next 102 0 R >>")
      .obj(102, "<< /Title 9 0 R /Parent 99 0 R /Prev 101 0 R /Next 103 0 R >>")
      .obj(103, "<< /Title 12 /Parent 99 0 R /Prev 102 0 R >>")
      .obj(9, "<FEFF00C9007400E9>");
  EXPECT_EQ(shown(list(d.doc, 32, 0, kNoLimit)), (std::vector<std::string>{"Intro@0", "Café@1", "Été@2", "@3"}));
}

TEST(Listing, PagesOfDestinations) {
  struct Case {
    const char* item;  // the item's destination entries
    std::optional<std::size_t> page;
  };
  const Case cases[] = {
      {"/Dest [5 0 R /Fit]", 2},
      {"/Dest [3 /XYZ null null null]", 3},
      {"/Dest [5 /Fit]", std::nullopt},  // past the last of five pages
      {"/Dest [-1 /Fit]", std::nullopt},
      {"/Dest [3.0 /Fit]", std::nullopt},
      {"/Dest [50 0 R /Fit]", std::nullopt},  // not a page
      {"/Dest []", std::nullopt},
      {"/Dest 20 0 R", 1},                 // a reference to an array
      {"/Dest << /D [6 0 R /Fit] >>", 3},  // a dictionary with /D
      {"/Dest /old", 4},                   // only in the catalog's /Dests
      {"/Dest (tree)", 0},                 // in the /Dests name tree
      {"/Dest /both", 0},                  // in both: the tree wins here
      {"/Dest /chain", 2},                 // names leading to names
      {"/Dest /loop", std::nullopt},       // a name that names itself
      {"/Dest /missing", std::nullopt},
      // A destination that leads nowhere gives way to the action's /D.
      {"/Dest /missing /A << /S /GoTo /D [4 0 R /Fit] >>", 1},
      {"/A 21 0 R", 2},
      {"/A << /S /URI /URI (https://example.org) >>", std::nullopt},
      {"", std::nullopt},
  };
  Doc d = Doc::flat(5);
  std::vector<Item> items;
  for (const Case& c : cases) items.push_back({0, "x", c.item});
  testing::outline(d, items);
  d.obj(2,
        "<< /Type /Catalog /Pages 1 0 R /Outlines 99 0 R /Names << /Dests 10 0 R >> "
        "/Dests << /old [7 0 R /Fit] /both [7 0 R /Fit] /chain (two) /loop /loop >> >>")
      .obj(10, "<< /Kids [11 0 R] >>")
      // A name is a key of the listing's name map too.
      .obj(11, "<< /Names [(both) [3 0 R /Fit] (tree) 12 0 R (two) /chain2 /chain2 [5 0 R /Fit]] >>")
      .obj(12, "<< /D [3 0 R /Fit] >>")
      .obj(20, "[4 0 R /Fit]")
      .obj(21, "<< /S /GoTo /D (two) >>")
      .obj(50, "<< /Type /Annot >>");
  const Listing listing = list(d.doc, 32, 0, kNoLimit);
  ASSERT_EQ(listing.bookmarks.size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(listing.bookmarks[i].page, cases[i].page) << cases[i].item;
}

}  // namespace
}  // namespace tavrel::organize::outline
