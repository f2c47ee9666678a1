/*
 * Checks how the page tree is read and rewritten. The walk turns a tree of any shape into a flat
 * list of page objects with the attributes they inherit, and rebuild writes such a list back as
 * one root with the pages directly below it. The tests cover broken and cyclic trees, pages listed
 * more than once, the shape check that tells when repeats must be looked for again, and edits that
 * are refused without changing the document.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

#include "organize/pages.h"
#include "organize_fixture.h"

namespace tavrel::organize {
namespace {

using testing::Doc;
using testing::parse;
using testing::syntax;

// The object texts are keyed by object number. The root node is object 1, and no case gives a
// catalog because the fixture's own already leads there; pages lists the expected page objects in
// document order.
struct WalkCase {
  const char* name;
  std::vector<std::pair<std::uint32_t, std::string>> objects;
  std::vector<std::uint32_t> pages;
};

TEST(Walk, TreeShapes) {
  // A node already visited is skipped, a page is not: a root listing pages 4, 3 and 4 gives 4, 3,
  // 4, but a node listed twice contributes its page once. In the first case node 3 lists its
  // parent 1 and itself, which would never end if nodes were entered again.
  const WalkCase cases[] = {
      {"kids pointing back to an ancestor",
       {{1, "<< /Type /Pages /Kids [3 0 R] >>"},
        {3, "<< /Type /Pages /Kids [4 0 R 1 0 R 3 0 R] >>"},
        {4, "<< /Type /Page >>"}},
       {4}},
      {"a page referred to twice is a page at both places",
       {{1, "<< /Type /Pages /Kids [4 0 R 3 0 R 4 0 R] >>"}, {3, "<< /Type /Page >>"}, {4, "<< /Type /Page >>"}},
       {4, 3, 4}},
      {"a node referred to twice is walked once",
       {{1, "<< /Type /Pages /Kids [3 0 R 3 0 R] >>"},
        {3, "<< /Type /Pages /Kids [4 0 R] >>"},
        {4, "<< /Type /Page >>"}},
       {4}},
      {"a root of type Page without kids is one page", {{1, "<< /Type /Page >>"}}, {1}},
      {"Pages without kids", {{1, "<< /Type /Pages >>"}}, {}},
      {"type Page with kids is a page and its kids are ignored",
       {{1, "<< /Type /Pages /Kids [3 0 R] >>"}, {3, "<< /Type /Page /Kids [4 0 R] >>"}, {4, "<< /Type /Page >>"}},
       {3}},
      {"kids without a type make an intermediate node, a bare dictionary a page",
       {{1, "<< /Type /Pages /Kids [3 0 R] >>"}, {3, "<< /Kids [4 0 R] >>"}, {4, "<< >>"}},
       {4}},
      {"direct dictionaries, numbers and missing objects in kids are ignored",
       {{1, "<< /Type /Pages /Kids [<< /Type /Page >> 3 0 R 7 99 0 R 5 0 R] >>"}, {3, "<< /Type /Page >>"}, {5, "42"}},
       {3}},
      {"kids given as a reference to an array",
       {{1, "<< /Type /Pages /Kids 3 0 R >>"}, {3, "[4 0 R]"}, {4, "<< /Type /Page >>"}},
       {4}},
      {"kids that are not an array", {{1, "<< /Type /Pages /Kids 3 0 R >>"}, {3, "<< /Type /Page >>"}}, {}},
      {"a root that is not a dictionary", {{1, "[3 0 R]"}, {3, "<< /Type /Page >>"}}, {}},
  };
  for (const WalkCase& c : cases) {
    Doc d;
    for (const auto& [num, text] : c.objects) d.obj(num, text);
    EXPECT_EQ(d.order(), c.pages) << c.name;
    // The cases carry no /Count, so the number must come from the tree itself.
    EXPECT_EQ(page_count(d.doc), c.pages.size()) << c.name;
  }
}

// An inheritable key is taken from the nearest level that has it. Page 4 has /Rotate 270 itself,
// page 5 gets 180 from node 3 and not 90 from the root, and both get /CropBox from node 3.
TEST(Walk, OwnValueOverParentOverGrandparent) {
  Doc d;
  d.obj(1, "<< /Type /Pages /Rotate 90 /MediaBox [0 0 10 10] /Resources 7 0 R /Kids [3 0 R] >>")
      .obj(3, "<< /Type /Pages /Rotate 180 /CropBox [1 1 9 9] /Kids [4 0 R 5 0 R] >>")
      .obj(4, "<< /Type /Page /Rotate 270 /MediaBox [0 0 20 20] >>")
      .obj(5, "<< /Type /Page >>");
  const PageList list = walk(d.doc).value();
  ASSERT_EQ(list.size(), 2u);
  // Keys keep the place where they first appeared from the root.
  EXPECT_EQ(syntax(list[0].attributes), "<</Resources 7 0 R/MediaBox [0 0 20 20]/Rotate 270/CropBox [1 1 9 9]>>");
  // /Rotate stands before /CropBox because the root already has it; node 3 changes its value but
  // not its place.
  EXPECT_EQ(syntax(list[1].attributes), "<</Resources 7 0 R/MediaBox [0 0 10 10]/Rotate 180/CropBox [1 1 9 9]>>");
}

// Each place of a page object listed more than once becomes a page of its
// own, with what it inherits at that place; the first keeps the object.
TEST(Walk, RepeatedPagesAreSeparated) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::uint32_t, std::string>> objects;
    // The walk's pages before, and /Rotate of each page after, in order.
    std::vector<std::uint32_t> before;
    // The text of the key in the page's own dictionary, so an inherited value shows up only if it
    // was written there.
    std::vector<std::string> rotations;
  };
  // In the last case object 4 sits under node 7 with 180 and under node 8 with 270. One object
  // cannot hold both, so the second place gets an object of its own and each page is given the
  // rotation of its place.
  const Case cases[] = {
      {"twice",
       {{1, "<< /Type /Pages /Kids [4 0 R 4 0 R 6 0 R] /Count 3 >>"},
        {4, "<< /Type /Page /Rotate 90 >>"},
        {6, "<< /Type /Page >>"}},
       {4, 4, 6},
       {"90", "90", "(none)"}},
      {"three times",
       {{1, "<< /Type /Pages /Kids [4 0 R 6 0 R 4 0 R 4 0 R] /Count 4 >>"},
        {4, "<< /Type /Page >>"},
        {6, "<< /Type /Page >>"}},
       {4, 6, 4, 4},
       {"(none)", "(none)", "(none)", "(none)"}},
      {"in two nodes, inheriting differently",
       {{1, "<< /Type /Pages /Kids [7 0 R 8 0 R] /Count 2 >>"},
        {7, "<< /Type /Pages /Parent 1 0 R /Kids [4 0 R] /Count 1 /Rotate 180 >>"},
        {8, "<< /Type /Pages /Parent 1 0 R /Kids [4 0 R] /Count 1 /Rotate 270 >>"},
        {4, "<< /Type /Page /Parent 7 0 R >>"}},
       {4, 4},
       {"180", "270"}},
  };
  for (const Case& c : cases) {
    Doc d;
    for (const auto& [num, text] : c.objects) d.obj(num, text);
    EXPECT_EQ(d.order(), c.before) << c.name;
    // True means that pages were separated; a tree without repeats gives false, as the second call
    // below shows.
    ASSERT_TRUE(separate_repeated_pages(d.doc).value()) << c.name;
    const PageList list = walk(d.doc).value();
    ASSERT_EQ(list.size(), c.before.size()) << c.name;
    std::unordered_set<cos::ObjRef> distinct;
    for (std::size_t i = 0; i < list.size(); ++i) {
      distinct.insert(list[i].ref);
      EXPECT_EQ(testing::entry(d.doc, list[i].ref, "Rotate"), c.rotations[i]) << c.name << " page " << i + 1;
      // Separating leaves the tree flat, so the pages from nodes 7 and 8 also end up directly
      // under the root.
      EXPECT_EQ(testing::entry(d.doc, list[i].ref, "Parent"), "1 0 R") << c.name;
    }
    EXPECT_EQ(distinct.size(), list.size()) << c.name;
    // The first place keeps the object.
    EXPECT_EQ(list[0].ref.num, c.before[0]) << c.name;
    // Nothing more to do the second time.
    EXPECT_FALSE(separate_repeated_pages(d.doc).value()) << c.name;
  }
  // Rotating a page then turns only its own place.
  Doc d;
  d.obj(1, "<< /Type /Pages /Kids [4 0 R 4 0 R] /Count 2 >>").obj(4, "<< /Type /Page >>");
  ASSERT_TRUE(separate_repeated_pages(d.doc));
  ASSERT_TRUE(rotate_pages(d.doc, std::vector<std::size_t>{1}, 90));
  EXPECT_EQ(page_rotation(d.doc, 0).value(), 0);
  EXPECT_EQ(page_rotation(d.doc, 1).value(), 90);
}

// After a change, the shape of the tree before it tells whether the page
// list may now hold a page twice; every change that can make one is caught.
TEST(Walk, ShapeCatchesEveryChangeThatCanRepeatAPage) {
  // Object 9 is listed twice but missing; node 5 holds its kids in array 6.
  const auto base = [] {
    Doc d;
    d.obj(1, "<< /Type /Pages /Kids [3 0 R 5 0 R 9 0 R 9 0 R] >>")
        .obj(3, "<< /Type /Page >>")
        .obj(4, "<< /Type /Page >>")
        .obj(5, "<< /Type /Pages /Kids 6 0 R >>")
        .obj(6, "[4 0 R]");
    return d;
  };
  // The two flags are separate because a changed shape does not prove a repeat. It means that the
  // pages have to be looked at again, while an unchanged shape must never hide a repeat.
  struct Case {
    const char* name;
    std::function<void(cos::Document&)> change;
    // The shape still holds; else whether the change did repeat a page.
    bool same;
    bool repeated;
  };
  // Object 9 is listed twice from the start and counts as repeated once a page is stored there.
  // Rotating page 3 or freeing page 4 adds no place for a page, so the shape holds. A new node
  // that nothing lists makes the shape differ although no page repeats.
  const Case cases[] = {
      {"a page rotated", [](cos::Document& doc) { doc.set(3, 0, parse("<< /Type /Page /Rotate 90 >>")); }, true, false},
      {"an object nothing lists added", [](cos::Document& doc) { doc.add(parse("<< /Type /Annot >>")); }, true, false},
      {"a page removed", [](cos::Document& doc) { doc.free(4, 0); }, true, false},
      {"the root lists a page again",
       [](cos::Document& doc) { doc.set(1, 0, parse("<< /Type /Pages /Kids [3 0 R 5 0 R 3 0 R] >>")); }, false, true},
      {"a kids array of its own lists a page again", [](cos::Document& doc) { doc.set(6, 0, parse("[4 0 R 3 0 R]")); },
       false, true},
      {"an object listed twice while missing becomes a page",
       [](cos::Document& doc) { doc.set(9, 0, parse("<< /Type /Page >>")); }, false, true},
      {"a page becomes a node listing a page",
       [](cos::Document& doc) { doc.set(4, 0, parse("<< /Type /Pages /Kids [3 0 R] >>")); }, false, true},
      {"an object nothing lists becomes a node",
       [](cos::Document& doc) { doc.add(parse("<< /Type /Pages /Kids [3 0 R] >>")); }, false, false},
      {"the catalog names another root",
       [](cos::Document& doc) {
         doc.set(7, 0, parse("<< /Type /Pages /Kids [3 0 R 3 0 R] >>"));
         doc.set(2, 0, parse("<< /Type /Catalog /Pages 7 0 R >>"));
       },
       false, true},
  };
  // The shape is compared together with the document it was taken from, so that document stays
  // untouched and each change works on a clone.
  const Doc before = base();
  const PageTreeShape shape = page_tree_shape(before.doc).value();
  EXPECT_FALSE(shape.repeated);
  EXPECT_FALSE(shape.bounded);
  for (const Case& c : cases) {
    cos::Document after = before.doc.clone();
    c.change(after);
    EXPECT_EQ(same_page_tree(shape, before.doc, after), c.same) << c.name;
    EXPECT_EQ(page_tree_shape(after).value().repeated, c.repeated) << c.name;
  }
  // A page listed twice is seen, and a document without a tree has no shape.
  Doc repeated;
  repeated.obj(1, "<< /Type /Pages /Kids [3 0 R 4 0 R 3 0 R] >>").obj(3, "<< /Type /Page >>").obj(4, "<< >>");
  EXPECT_TRUE(page_tree_shape(repeated.doc).value().repeated);
  Doc none;
  none.obj(2, "<< /Type /Catalog >>");
  // Without /Pages the result is an error and not an empty shape.
  EXPECT_FALSE(page_tree_shape(none.doc));
}

// The bound counts the root and the pages alike, and reaching it cuts the list short without an
// error: of pages 3 to 6, a bound of 3 leaves 3 and 4.
TEST(Walk, NodeBound) {
  Doc d = Doc::flat(4);
  // The root and two pages make three nodes.
  const PageList list = walk(d.doc, 3).value();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[1].ref, (cos::ObjRef{4, 0}));
  EXPECT_EQ(walk(d.doc).value().size(), 4u);
}

// The catalog must be a dictionary in an object of its own and must name the root by reference.
// Direct values fail even where their contents would do, and all four functions report the same
// error.
TEST(Walk, NoPageTree) {
  const char* catalogs[] = {"<< /Type /Catalog >>", "<< /Type /Catalog /Pages << /Type /Pages >> >>", "7",
                            "<< /Type /Catalog /Pages 1 >>"};
  auto all_fail = [](cos::Document& doc, const std::string& what) {
    EXPECT_EQ(pages_root(doc).error(), OrganizeError::no_page_tree()) << what;
    EXPECT_EQ(walk(doc).error(), OrganizeError::no_page_tree()) << what;
    EXPECT_EQ(page_count(doc).error(), OrganizeError::no_page_tree()) << what;
    EXPECT_EQ(rebuild(doc, {}).error().display(), "the document has no page tree") << what;
  };
  for (const char* catalog : catalogs) {
    Doc d;
    d.obj(2, catalog);
    all_fail(d.doc, catalog);
  }
  Doc no_root;
  no_root.doc.trailer_mut().remove("Root");
  all_fail(no_root.doc, "no /Root");
  Doc direct_root;
  direct_root.doc.trailer_mut().set("Root", testing::parse("<< /Type /Catalog /Pages 1 0 R >>"));
  all_fail(direct_root.doc, "a direct /Root");
}

// 10,000 levels of /Pages above one page: neither the walk nor the rebuild
// depends on the depth.
TEST(Walk, DeepChain) {
  constexpr std::uint32_t kLevels = 10'000;
  Doc d;
  d.obj(1, "<< /Type /Pages /Rotate 90 /Kids [3 0 R] >>");
  // Objects 3 to 10002 are the nodes, each pointing to the next number; the page is object 10003.
  for (std::uint32_t n = 3; n < 3 + kLevels; ++n)
    d.obj(n, "<< /Type /Pages /Kids [" + std::to_string(n + 1) + " 0 R] >>");
  d.obj(3 + kLevels, "<< /Type /Page >>");
  const PageList list = walk(d.doc).value();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].ref.num, 3 + kLevels);
  ASSERT_TRUE(rebuild(d.doc, list));
  // The root's /Rotate 90 has moved to the page, and none of the nodes between them is linked any
  // more.
  EXPECT_EQ(d.text(1), "<</Type /Pages/Kids [10003 0 R]/Count 1>>");
  EXPECT_EQ(d.text(3 + kLevels), "<</Type /Page/Rotate 90/Parent 1 0 R>>");
}

// rebuild takes the page list with its effective attributes and hangs the pages directly under the
// root. Each page then has to carry what it used to inherit, and the root drops those keys
// together with its /Parent, while an unrelated key such as /Extra stays.
TEST(Rebuild, DeepTreeBecomesFlat) {
  Doc d;
  d.obj(1,
        "<< /Type /Pages /Resources 7 0 R /MediaBox [0 0 612 792] /Rotate 90 /Parent 9 0 R /Kids [3 0 R 6 0 R] "
        "/Count 3 /Extra true >>")
      .obj(3, "<< /Type /Pages /Parent 1 0 R /CropBox [10 10 600 780] /Kids [4 0 R 5 0 R] /Count 2 >>")
      .obj(4, "<< /Type /Page /Parent 3 0 R /Rotate 0 >>")
      .obj(5, "<< /Type /Page /Parent 3 0 R /Resources << /Font << >> >> >>")
      .obj(6, "<< /Type /Page /Parent 1 0 R /MediaBox [0 0 100 100] >>")
      .obj(7, "<< /Font << >> >>");
  const PageList before = walk(d.doc).value();
  ASSERT_TRUE(rebuild(d.doc, before));

  EXPECT_EQ(d.text(1), "<</Type /Pages/Kids [4 0 R 5 0 R 6 0 R]/Count 3/Extra true>>");
  // The page's own keys stay in place and the missing ones are added after them. /Rotate 0 counts
  // as a value, so the root's 90 must not replace it.
  EXPECT_EQ(d.text(4),
            "<</Type /Page/Parent 1 0 R/Rotate 0/Resources 7 0 R/MediaBox [0 0 612 792]/CropBox [10 10 600 780]>>");
  EXPECT_EQ(d.text(5),
            "<</Type /Page/Parent 1 0 R/Resources <</Font <<>>>>/MediaBox [0 0 612 792]/CropBox [10 10 600 780]"
            "/Rotate 90>>");
  // Page 6 was never below node 3, so it gets no /CropBox.
  EXPECT_EQ(d.text(6), "<</Type /Page/Parent 1 0 R/MediaBox [0 0 100 100]/Resources 7 0 R/Rotate 90>>");
  // The former intermediate node is left alone, and every page shows what it showed before.
  EXPECT_EQ(d.text(3), "<</Type /Pages/Parent 1 0 R/CropBox [10 10 600 780]/Kids [4 0 R 5 0 R]/Count 2>>");
  const PageList after = walk(d.doc).value();
  ASSERT_EQ(after.size(), before.size());
  for (std::size_t i = 0; i < after.size(); ++i)
    for (const char* key : {"Resources", "MediaBox", "CropBox", "Rotate"})
      EXPECT_EQ(syntax(after[i].attributes.get(key)), syntax(before[i].attributes.get(key))) << i << key;
}

TEST(Rebuild, EmptyListAndBrokenObjects) {
  Doc d = Doc::flat(2);
  ASSERT_TRUE(rebuild(d.doc, {}));
  EXPECT_EQ(d.text(1), "<</Type /Pages/Kids []/Count 0>>");

  // The listed pages and the root must all be dictionaries; the message names the object that is
  // not.
  Doc not_a_page = Doc::flat(2);
  not_a_page.obj(4, "[1 2]");
  auto failed = rebuild(not_a_page.doc, {PageEntry{{3, 0}, {}}, PageEntry{{4, 0}, {}}});
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().kind(), OrganizeError::Kind::Cos);
  EXPECT_EQ(failed.error().display(), "object 4 0 R is not a dictionary");

  Doc not_a_root;
  not_a_root.obj(1, "[3 0 R]").obj(3, "<< /Type /Page >>");
  EXPECT_EQ(rebuild(not_a_root.doc, {PageEntry{{3, 0}, {}}}).error().display(), "object 1 0 R is not a dictionary");
}

// Pages written as direct dictionaries inside /Kids, at any level, are not
// in the page list: every edit that rebuilds the tree is refused and changes
// nothing, while the walk still lists what it lists.
TEST(Rebuild, PagesInsideKidsAreNotLost) {
  // The direct page sits in the root's own kids in the first tree and one level down, in node 4,
  // in the second.
  const char* trees[] = {
      "<< /Type /Pages /Kids [3 0 R << /Type /Page /MediaBox [0 0 10 10] >>] /Count 2 >>",
      "<< /Type /Pages /Kids [4 0 R] /Count 2 >>",
  };
  for (const char* tree : trees) {
    Doc d;
    d.obj(1, tree)
        .obj(3, "<< /Type /Page /Parent 1 0 R >>")
        .obj(4, "<< /Type /Pages /Parent 1 0 R /Kids [3 0 R << /Type /Page >>] >>");
    ASSERT_EQ(d.order(), std::vector<std::uint32_t>{3}) << tree;
    const std::string before = testing::snapshot(d.doc);
    const std::size_t first[] = {0};
    // Both edits run before the loop body starts, so the one snapshot taken after the loop covers
    // them together.
    for (const auto& failed : {rebuild(d.doc, walk(d.doc).value()), move_pages(d.doc, first, 1)}) {
      ASSERT_FALSE(failed) << tree;
      EXPECT_EQ(failed.error().kind(), OrganizeError::Kind::Invalid);
      EXPECT_EQ(failed.error().display(),
                "the page tree holds pages written inside a Kids array, not as objects of their own; rebuilding it "
                "would lose them");
    }
    EXPECT_EQ(testing::snapshot(d.doc), before) << tree;
    // A direct value that is not a dictionary holds no page.
    d.obj(1, "<< /Type /Pages /Kids [3 0 R 7 (x) null] /Count 1 >>");
    EXPECT_TRUE(move_pages(d.doc, first, 0)) << tree;
  }
}

TEST(Errors, DisplayTexts) {
  EXPECT_EQ(OrganizeError::no_page_tree().display(), "the document has no page tree");
  EXPECT_EQ(OrganizeError::no_such_page(7).display(), "page 7 does not exist");
  EXPECT_EQ(OrganizeError::keep_one_page().display(), "a document must keep at least one page");
}

}  // namespace
}  // namespace tavrel::organize
