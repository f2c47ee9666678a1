/*
 * Edits small documents in memory by rotating, moving and inserting pages, then reads back the
 * page order and the stored dictionaries. Pages are given as zero-based indices, and the tags
 * helper turns the resulting order into a list of numbers that a case can state directly. Where a
 * call must fail, a snapshot taken beforehand shows that nothing was changed.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "organize/pages.h"
#include "organize_fixture.h"

namespace tavrel::organize {
namespace {

using testing::Doc;
using testing::syntax;

// The /Tag numbers of the pages in order.
std::vector<std::int64_t> tags(const Doc& d) {
  std::vector<std::int64_t> out;
  const PageList list = walk(d.doc).value();
  // A page without /Tag gives -1, which is how an inserted blank page shows up in the order.
  for (const PageEntry& e : list) out.push_back(d.doc.get(e.ref)->dict_of()->integer("Tag").value_or(-1));
  return out;
}

TEST(Rotate, NotAMultipleOf90FailsBeforeTheTreeIsRead) {
  Doc d;
  // Without a root, reading the tree fails too, so the error returned tells which check ran first.
  // The valid angle at the end proves that the tree really is unreadable.
  d.doc.trailer_mut().remove("Root");
  const std::size_t none[] = {0};
  const auto failed = rotate_pages(d.doc, none, 45);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().kind(), OrganizeError::Kind::Invalid);
  EXPECT_EQ(failed.error().display(), "rotation must be a multiple of 90 degrees");
  EXPECT_EQ(rotate_pages(d.doc, none, 90).error(), OrganizeError::no_page_tree());
}

TEST(Rotate, StoredValues) {
  struct Case {
    const char* page;    // the page's own entries
    const char* parent;  // the root's own entries
    int reads;           // page_rotation before
    std::int64_t by;
    const char* stored;  // the page's /Rotate after
  };
  // The stored value is the old rotation plus the turn, brought into 0 to 359: 0 - 90 gives 270,
  // and 45 + 90 stays 135. A fraction, a name or a reference reads as 0, even though object 9
  // holds 90. In the row with the huge values a plain sum would overflow 64 bits, so each is
  // reduced first: 7 + 270 = 277.
  const Case cases[] = {
      {"", "", 0, 450, "90"},
      {"", "", 0, -90, "270"},
      {"/Rotate -90", "", 270, 90, "0"},
      {"/Rotate 45", "", 45, 90, "135"},
      {"/Rotate 90.5", "", 0, 90, "90"},
      {"/Rotate 180.0", "", 180, 90, "270"},
      {"/Rotate 9 0 R", "", 0, 90, "90"},
      // The page's own value, though not a number, hides the ancestor's.
      {"/Rotate /Ninety", "/Rotate 180", 0, 90, "90"},
      {"", "/Rotate 90", 90, 90, "180"},
      {"/Rotate 0", "/Rotate 90", 0, -180, "180"},
      {"/Rotate 9223372036854775807", "", 7, 9223372036854775710, "277"},
      {"", "", 0, 0, "0"},
  };
  for (const Case& c : cases) {
    Doc d;
    d.obj(1, std::string("<< /Type /Pages /Kids [3 0 R] ") + c.parent + " >>")
        .obj(3, std::string("<< /Type /Page ") + c.page + " >>")
        .obj(9, "90");
    const std::string what = std::string(c.page) + " under " + c.parent + " by " + std::to_string(c.by);
    EXPECT_EQ(page_rotation(d.doc, 0), c.reads) << what;
    const std::size_t first[] = {0};
    ASSERT_TRUE(rotate_pages(d.doc, first, c.by)) << what;
    EXPECT_EQ(syntax(d.doc.get(3)->dict_of()->get("Rotate")), c.stored) << what;
    // An ancestor's value stays; the page's own entry overrides it.
    EXPECT_EQ(d.text(1).find("/Rotate") != std::string::npos, std::string(c.parent).find("/Rotate") == 0) << what;
  }
}

TEST(Rotate, ListOrderRepeatsAndBadIndices) {
  Doc d = Doc::flat(5);
  // An index listed twice is turned twice, so page 2 ends at 180 while page 0 ends at 90.
  const std::size_t twice[] = {2, 0, 2};
  ASSERT_TRUE(rotate_pages(d.doc, twice, 90));
  EXPECT_EQ(page_rotation(d.doc, 0), 90);
  EXPECT_EQ(page_rotation(d.doc, 1), 0);
  EXPECT_EQ(page_rotation(d.doc, 2), 180);

  const std::string before = testing::snapshot(d.doc);
  // Index 1 is valid and comes first, so the unchanged snapshot shows that the whole list is
  // checked before a page is turned. The error names the first bad index.
  const std::size_t bad[] = {1, 7, 9};
  EXPECT_EQ(rotate_pages(d.doc, bad, 90).error().display(), "page 7 does not exist");
  EXPECT_EQ(testing::snapshot(d.doc), before);
  EXPECT_EQ(page_rotation(d.doc, 5).error(), OrganizeError::no_such_page(5));
}

TEST(Move, Orders) {
  struct Case {
    std::vector<std::size_t> pages;
    std::size_t to;
    std::vector<std::int64_t> order;
  };
  // The target position counts among the pages left after the moved ones are taken out, and the
  // moved pages keep their document order, not the list's. For {4, 4, 0} to 3, the pages left are
  // 1, 2, 3; the repeat is dropped, and 0 and 4 go in after them. A position past the end, such as
  // 99, appends.
  const Case cases[] = {
      {{3, 1}, 0, {1, 3, 0, 2, 4}},    {{0}, 2, {1, 2, 0, 3, 4}}, {{0, 1}, 99, {2, 3, 4, 0, 1}},
      {{4, 4, 0}, 3, {1, 2, 3, 0, 4}}, {{2}, 4, {0, 1, 3, 4, 2}}, {{}, 0, {0, 1, 2, 3, 4}},
  };
  for (const Case& c : cases) {
    Doc d = Doc::flat(5);
    ASSERT_TRUE(move_pages(d.doc, c.pages, c.to));
    EXPECT_EQ(tags(d), c.order) << "to " << c.to;
    EXPECT_EQ(d.doc.get(1)->dict_of()->integer("Count"), 5);
  }
}

TEST(Move, BadIndexChangesNothing) {
  Doc d = Doc::flat(5);
  const std::string before = testing::snapshot(d.doc);
  // 7 stands before 5, so the error follows the order of the list, not the size of the index.
  const std::size_t pages[] = {0, 7, 5};
  EXPECT_EQ(move_pages(d.doc, pages, 0).error().display(), "page 7 does not exist");
  EXPECT_EQ(testing::snapshot(d.doc), before);
}

TEST(Move, EmptyListFlattensTheTree) {
  Doc d;
  d.obj(1, "<< /Type /Pages /MediaBox [0 0 300 400] /Kids [3 0 R 5 0 R] >>")
      .obj(3, "<< /Type /Pages /Kids [4 0 R] /Rotate 90 >>")
      .obj(4, "<< /Type /Page /Tag 0 >>")
      .obj(5, "<< /Type /Page /Tag 1 >>");
  ASSERT_TRUE(move_pages(d.doc, {}, 0));
  // The intermediate node is gone from /Kids, and the root has given up its MediaBox.
  EXPECT_EQ(d.text(1), "<</Type /Pages/Kids [4 0 R 5 0 R]/Count 2>>");
  // What the page inherited from both levels is now written on the page itself; otherwise
  // flattening would change its size and rotation.
  EXPECT_EQ(d.text(4), "<</Type /Page/Tag 0/MediaBox [0 0 300 400]/Rotate 90/Parent 1 0 R>>");
  EXPECT_EQ(tags(d), (std::vector<std::int64_t>{0, 1}));
}

TEST(InsertBlank, PlacesAPageOfExactlyTheGivenSize) {
  struct Case {
    std::size_t at;
    std::vector<std::int64_t> order;  // -1 for the new page
  };
  // Position 2 is just past the last page and 50 far beyond it; both append.
  for (const Case& c : {Case{0, {-1, 0, 1}}, Case{1, {0, -1, 1}}, Case{2, {0, 1, -1}}, Case{50, {0, 1, -1}}}) {
    Doc d = Doc::flat(2);
    const auto page = insert_blank_page(d.doc, c.at, 595.5, 842.25);
    ASSERT_TRUE(page);
    EXPECT_EQ(tags(d), c.order) << "at " << c.at;
    // The blank page carries its own box and empty resources, so it inherits neither from the
    // root, and the fractional size is kept unrounded.
    EXPECT_EQ(d.text(page->num), "<</Type /Page/Parent 1 0 R/MediaBox [0 0 595.5 842.25]/Resources <<>>>>");
    EXPECT_EQ(d.doc.get(1)->dict_of()->integer("Count"), 3);
  }
  // A catalog without /Pages has no tree to insert into.
  Doc none;
  none.obj(2, "<< /Type /Catalog >>");
  EXPECT_EQ(insert_blank_page(none.doc, 0, 612, 792).error(), OrganizeError::no_page_tree());
}

}  // namespace
}  // namespace tavrel::organize
