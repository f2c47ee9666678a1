/*
 * Builds small page trees and attribute dictionaries in memory and checks which pages the walk
 * finds and what geometry those pages report. The tree tests add the leaves first, then the nodes
 * above them, and last the root, because a /Kids array needs the numbers of objects that already
 * exist. They cover order, inheritance, odd or damaged nodes, the brief walk and the node bound.
 * The geometry tests walk no tree: they put a dictionary straight into a Page and use the document
 * only to resolve references.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "cos/writer.h"
#include "model/page.h"
#include "walk.h"

namespace tavrel::model {
namespace {

using cos::Array;
using cos::Dict;
using cos::Object;
using cos::ObjRef;

// Generation 0 suits the objects these tests add, so a bare number is enough to name one.
Object ref(std::uint32_t num) { return Object(ObjRef{num, 0}); }
// Elements are stored as reals even when written as whole numbers; arrays that need integers or
// mixed kinds are built with kids instead.
Object nums(std::initializer_list<double> v) {
  Array a;
  for (double x : v) a.emplace_back(x);
  return Object(std::move(a));
}
// Takes objects of any kind, so a test can put numbers, names or direct dictionaries where a
// reference belongs. It also serves for plain arrays such as an empty /Annots.
Object kids(std::initializer_list<Object> items) { return Object(Array(items)); }

// A document whose page tree the test fills: object 1 is the root /Pages.
struct Tree {
  // The new document already has its catalog as object 2, with /Pages referring to object 1. Tests
  // that damage the catalog rely on these two numbers.
  cos::Document doc = cos::Document::new_empty();

  std::uint32_t add(Dict d) { return doc.add(std::move(d)); }
  // Returns the new object's number, for use in a parent's /Kids. The page is not listed until
  // some node reachable from the root refers to it.
  std::uint32_t page(Dict extra = {}) {
    Dict d{{"Type", Object::name("Page")}};
    for (const auto& [k, v] : extra) d.set(k, v);
    return add(std::move(d));
  }
  // Replaces object 1 as a whole, so entries of an earlier root are not kept. A /Type given by the
  // caller stays; otherwise the node is marked /Pages.
  void root(Dict d) {
    if (!d.contains("Type")) d.set("Type", Object::name("Pages"));
    doc.set(1, 0, Object(std::move(d)));
  }
  // Walks the tree anew on each call and keeps only object numbers, repeats included, so a test
  // can compare order and duplicates at once.
  std::vector<std::uint32_t> ids() const {
    std::vector<std::uint32_t> out;
    for (const Page& p : pages(doc)) out.push_back(p.id.num);
    return out;
  }
};

// Three levels: the root gives /Rotate 90, a media box and resources, the middle node adds a crop
// box, and p2 and p3 each override one inherited entry. The pages must come depth first, so both
// kids of the middle node precede p3.
TEST(Pages, DocumentOrderAndInheritance) {
  Tree t;
  const std::uint32_t p1 = t.page();
  const std::uint32_t p2 = t.page({{"MediaBox", nums({0, 0, 100, 200})}, {"Extra", Object(1)}});
  // An intermediate node without /Type: it has /Kids.
  const std::uint32_t mid = t.add(Dict{{"Kids", kids({ref(p1), ref(p2)})}, {"CropBox", nums({0, 0, 50, 50})}});
  const std::uint32_t p3 = t.page({{"Rotate", Object(180)}});
  t.root({{"Kids", kids({ref(mid), ref(p3)})},
          {"Count", Object(99)},  // never read
          {"Rotate", Object(90)},
          {"MediaBox", nums({0, 0, 595, 842})},
          {"Resources", Object(Dict{{"Font", Object(Dict{})}})}});

  const auto list = pages(t.doc);
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].id, (ObjRef{p1, 0}));
  EXPECT_EQ(list[1].id, (ObjRef{p2, 0}));
  EXPECT_EQ(list[2].id, (ObjRef{p3, 0}));

  // Inherited keys come after the page's own, in the fixed order.
  const Dict first{{"Type", Object::name("Page")},
                   {"Resources", Object(Dict{{"Font", Object(Dict{})}})},
                   {"MediaBox", nums({0, 0, 595, 842})},
                   {"CropBox", nums({0, 0, 50, 50})},
                   {"Rotate", Object(90)}};
  // Comparing the whole dictionary also shows that nothing else, such as /Kids or /Count, leaks
  // down from the nodes above.
  EXPECT_EQ(list[0].dict, first);
  // The page's own height of 200 wins over the root's 842.
  EXPECT_EQ(list[1].dict.get("MediaBox")->as_array()->at(3), Object(200.0));
  EXPECT_EQ(list[1].dict.integer("Rotate"), 90);  // from the grandparent
  EXPECT_EQ(list[2].dict.integer("Rotate"), 180);
  EXPECT_FALSE(list[2].dict.contains("CropBox"));  // a sibling's parent's

  // One page of the list alone.
  for (std::size_t i = 0; i < list.size(); ++i) {
    // Indexes count from 0 in document order, and the single page must carry the same inherited
    // entries as its twin in the list.
    const auto one = page_at(t.doc, i);
    ASSERT_TRUE(one);
    EXPECT_EQ(one->id, list[i].id);
    EXPECT_EQ(one->dict, list[i].dict);
  }
  // With three pages the last index is 2, so 3 is the first that gives none.
  EXPECT_FALSE(page_at(t.doc, 3));
}

// A /Type of /Page makes a page even when /Kids is present, and its kids are not visited. A /Type
// that is not a name is ignored and /Kids decides. The leaf hangs under both such objects but is
// listed once, through odd_type.
TEST(Pages, KindsOfNodes) {
  Tree t;
  const std::uint32_t bare = t.add(Dict{{"Foo", Object(1)}});  // page
  const std::uint32_t leaf = t.page();
  const std::uint32_t page_with_kids = t.add(Dict{{"Type", Object::name("Page")}, {"Kids", kids({ref(leaf)})}});
  const std::uint32_t empty_pages = t.add(Dict{{"Type", Object::name("Pages")}});                // nothing
  const std::uint32_t odd_type = t.add(Dict{{"Type", Object(3)}, {"Kids", kids({ref(leaf)})}});  // node
  const std::uint32_t stream_page = t.doc.add(Object(cos::Stream::from_raw(Dict{{"Type", Object::name("Page")}}, {})));
  const std::uint32_t number = t.doc.add(Object(5));
  t.root({{"Kids",
           kids({ref(bare), ref(page_with_kids), ref(empty_pages), ref(odd_type), ref(stream_page), ref(number)})}});
  EXPECT_EQ(t.ids(), (std::vector<std::uint32_t>{bare, page_with_kids, leaf, stream_page}));
  // The fourth entry is the stream object; its page dictionary is the stream's own dictionary.
  EXPECT_EQ(pages(t.doc)[3].dict.name("Type"), "Page");
}

// Only intermediate nodes are guarded against a second visit; pages are not. Traced: the root
// leads to loop, whose reference to object 1 is dropped, then a is listed, the direct dictionary,
// the number and the missing object are passed over, b is listed, and back at the root a is listed
// again.
TEST(Pages, DamagedTrees) {
  Tree t;
  const std::uint32_t a = t.page();
  const std::uint32_t b = t.page();
  // A node whose /Kids refers back to the root and to a page seen before,
  // and holds a direct dictionary, a number and a missing object.
  const std::uint32_t loop = t.add(Dict{
      {"Type", Object::name("Pages")},
      {"Kids", kids({ref(1), ref(a), Object(Dict{{"Type", Object::name("Page")}}), Object(7), ref(9999), ref(b)})}});
  // /Kids given as a reference to an array is followed once.
  const std::uint32_t array = t.doc.add(kids({ref(loop), ref(a)}));
  t.root({{"Kids", ref(array)}});
  // The loop back to the root ends; a page listed again is a page again.
  EXPECT_EQ(t.ids(), (std::vector<std::uint32_t>{a, b, a}));
}

TEST(Pages, BriefWalksFindTheSamePagesAndKeepNone) {
  // Each tree written out and read back, so that its pages are stored in the
  // file and not only in memory.
  const auto annotated = [](Tree& t) {
    // The noted page hangs under both the middle node and the root, so the list is plain, noted,
    // noted and the last page, and the positions with /Annots are 1, 2 and 3. The last page's
    // /Annots is a number: presence of the key counts, not its kind.
    const std::uint32_t plain = t.page();
    const std::uint32_t noted = t.page({{"Annots", kids({})}});
    const std::uint32_t mid = t.add(Dict{{"Kids", kids({ref(plain), ref(noted)})}, {"MediaBox", nums({0, 0, 9, 9})}});
    t.root({{"Kids", kids({ref(mid), ref(noted), ref(t.page({{"Annots", Object(3)}}))})}});
  };
  // No page here has /Annots, so the list of positions must be empty while the list of references
  // is not.
  const auto odd_nodes = [](Tree& t) {
    const std::uint32_t leaf = t.page();
    const std::uint32_t page_with_kids = t.add(Dict{{"Type", Object::name("Page")}, {"Kids", kids({ref(leaf)})}});
    const std::uint32_t odd_type = t.add(Dict{{"Type", Object(3)}, {"Kids", kids({ref(leaf)})}});
    const std::uint32_t number = t.doc.add(Object(5));
    t.root({{"Kids", kids({ref(t.add(Dict{{"Foo", Object(1)}})), ref(page_with_kids), ref(odd_type), ref(number),
                           ref(9999)})}});
  };
  const auto looped = [](Tree& t) {
    // This page is listed twice, once through the loop node and once directly, so positions 0 and
    // 1 both carry the key.
    const std::uint32_t a = t.page({{"Annots", kids({})}});
    const std::uint32_t loop = t.add(Dict{{"Type", Object::name("Pages")}, {"Kids", kids({ref(1), ref(a)})}});
    // /Kids given as a reference to an array.
    t.root({{"Kids", ref(t.doc.add(kids({ref(loop), ref(a)})))}});
  };
  const struct {
    const char* name;
    std::function<void(Tree&)> build;
  } cases[] = {{"annotated", annotated}, {"odd nodes", odd_nodes}, {"looped", looped}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Tree t;
    c.build(t);
    const cos::SharedBuffer bytes(std::make_shared<const cos::Buffer>(cos::writer::write_full(t.doc, {}).value()));
    const cos::Document walked = cos::Document::open(bytes).value();
    const PageRefs brief = page_refs_with(walked, "Annots");
    // A second document over the same bytes supplies the expected result. The full walk must not
    // run on the first one, since it could load the very pages that are later checked as not held.
    const cos::Document full = cos::Document::open(bytes).value();
    std::vector<ObjRef> refs;
    std::vector<std::size_t> with_annots;
    for (const Page& p : pages(full)) {
      // Looks at the page's own object, not at the merged dictionary of the list. The position is
      // taken before the reference is appended, so it is the index of this page.
      if (full.get(p.id)->dict_of()->contains("Annots")) with_annots.push_back(refs.size());
      refs.push_back(p.id);
    }
    // Without this, two walks that both found nothing would pass as equal.
    ASSERT_FALSE(refs.empty());
    EXPECT_EQ(brief.refs, refs);
    EXPECT_EQ(brief.with_key, with_annots);
    // The brief walk may read a page but must not leave it in memory.
    for (const ObjRef& page : refs) EXPECT_FALSE(walked.held(page.num)) << page.num;
  }
}

// Each case breaks one link between the trailer and the page tree, and the result must be an empty
// list. A direct /Root or /Pages counts as broken even when what it holds would otherwise lead to
// a page.
TEST(Pages, NoUsableTree) {
  struct Case {
    const char* name;
    std::function<void(cos::Document&)> damage;
  } cases[] = {
      {"no /Root", [](cos::Document& d) { d.trailer_mut().remove("Root"); }},
      {"direct /Root",
       [](cos::Document& d) {
         d.trailer_mut().set("Root", Object(Dict{{"Pages", ref(1)}}));
       }},
      {"catalog not a dictionary", [](cos::Document& d) { d.set(2, 0, Object(3)); }},
      {"direct /Pages",
       [](cos::Document& d) {
         d.set(2, 0, Object(Dict{{"Pages", Object(Dict{{"Type", Object::name("Page")}})}}));
       }},
      {"missing /Pages", [](cos::Document& d) { d.set(2, 0, Object(Dict{})); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Tree t;
    t.root({{"Kids", kids({ref(t.page())})}});
    // Shows that the tree works before the damage, so an empty list afterwards comes from the
    // damage alone.
    ASSERT_EQ(pages(t.doc).size(), 1u);
    c.damage(t.doc);
    EXPECT_TRUE(pages(t.doc).empty());
  }
  // A catalog that is a stream is read through its dictionary.
  Tree t;
  t.root({{"Kids", kids({ref(t.page())})}});
  t.doc.set(2, 0, Object(cos::Stream::from_raw(Dict{{"Pages", ref(1)}}, {})));
  EXPECT_EQ(pages(t.doc).size(), 1u);
}

TEST(Pages, DeepAndBoundedWalks) {
  // A chain far deeper than any call stack would allow.
  Tree t;
  std::uint32_t below = t.page();
  // Each turn wraps the node made before it, so with the root and the page the chain has 100,002
  // distinct nodes. The walk must get through without recursion, and its normal bound must lie
  // above that number.
  for (int i = 0; i < 100'000; ++i) below = t.add(Dict{{"Kids", kids({ref(below)})}});
  t.root({{"Kids", kids({ref(below)})}});
  EXPECT_EQ(pages(t.doc).size(), 1u);

  // Only so many distinct nodes are taken: root, node, then three pages.
  Tree wide;
  std::vector<std::uint32_t> leaves;
  for (int i = 0; i < 4; ++i) leaves.push_back(wide.page());
  const std::uint32_t node =
      wide.add(Dict{{"Kids", kids({ref(leaves[0]), ref(leaves[1]), ref(leaves[2]), ref(leaves[3])})}});
  wide.root({{"Kids", kids({ref(node)})}});
  EXPECT_EQ(detail::pages_within(wide.doc, 5).size(), 3u);
  // Root, middle node and four pages make exactly six, so a bound equal to the number of nodes
  // cuts nothing off.
  EXPECT_EQ(detail::pages_within(wide.doc, 6).size(), 4u);
}

// The page that a dictionary of attributes describes, in a document that also
// holds object 100 = [0 0 300 400] and object 101 = 90.
struct Geometry {
  cos::Document doc = cos::Document::new_empty();
  Page page;
  explicit Geometry(Dict attributes) {
    doc.set(100, 0, nums({0, 0, 300, 400}));
    doc.set(101, 0, Object(90));
    page.dict = std::move(attributes);
  }
};

// Elements that are not numbers are dropped first, and then exactly four must remain: five
// elements with a name among them pass, five numbers do not. Corners are put in order, so x0 <= x1
// and y0 <= y1 whichever way they were written.
TEST(Geometry, Rectangles) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* name;
    Object value;
    std::optional<Rect> out;
  } cases[] = {
      {"plain", nums({0, 0, 612, 792}), Rect{0, 0, 612, 792}},
      {"corners swapped", nums({612, 792, 0, 0}), Rect{0, 0, 612, 792}},
      {"mixed", nums({10, 800, 600, 5}), Rect{10, 5, 600, 800}},
      {"integers", kids({Object(1), Object(2), Object(3), Object(4)}), Rect{1, 2, 3, 4}},
      {"a name passed over", kids({Object(0), Object(0), Object::name("x"), Object(612), Object(792)}),
       Rect{0, 0, 612, 792}},
      {"three numbers", nums({0, 0, 612}), std::nullopt},
      {"five numbers", nums({0, 0, 612, 792, 1}), std::nullopt},
      {"infinite", nums({0, 0, inf, 792}), std::nullopt},
      {"not an array", Object(5), std::nullopt},
      {"through a reference", ref(100), Rect{0, 0, 300, 400}},
      {"elements through references", kids({Object(0), Object(0), ref(101), ref(101)}), Rect{0, 0, 90, 90}},
      {"reference to a missing object", ref(555), std::nullopt},
  };
  Geometry g({});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(rect(g.doc, &c.value), c.out);
  }
  // A null pointer stands for an absent entry, so the result of a dictionary lookup can be passed
  // on unchecked.
  EXPECT_EQ(rect(g.doc, nullptr), std::nullopt);
}

// The crop box is cut to the media box: [-10 20 300 900] within [0 0 595 842] gives [0 20 300
// 842]. When nothing is left, or only a strip of no width as with x from 595 to 595, the whole
// media box is used. A missing or broken media box counts as 612 by 792.
TEST(Geometry, CropBox) {
  struct Case {
    const char* name;
    Dict dict;
    Rect out;
  } cases[] = {
      {"nothing", {}, {0, 0, 612, 792}},
      {"media only", {{"MediaBox", nums({0, 0, 595, 842})}}, {0, 0, 595, 842}},
      {"broken media", {{"MediaBox", nums({0, 0, 595})}}, {0, 0, 612, 792}},
      {"inside", {{"MediaBox", nums({0, 0, 595, 842})}, {"CropBox", nums({10, 20, 300, 400})}}, {10, 20, 300, 400}},
      {"overlapping",
       {{"MediaBox", nums({0, 0, 595, 842})}, {"CropBox", nums({-10, 20, 300, 900})}},
       {0, 20, 300, 842}},
      {"outside", {{"MediaBox", nums({0, 0, 595, 842})}, {"CropBox", nums({600, 0, 700, 842})}}, {0, 0, 595, 842}},
      {"along an edge",
       {{"MediaBox", nums({0, 0, 595, 842})}, {"CropBox", nums({595, 0, 700, 842})}},
       {0, 0, 595, 842}},
      {"broken crop", {{"CropBox", Object(1)}}, {0, 0, 612, 792}},
      {"media through a reference", {{"MediaBox", ref(100)}}, {0, 0, 300, 400}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Geometry g(c.dict);
    EXPECT_EQ(g.page.crop(g.doc), c.out);
  }
}

TEST(Geometry, Rotation) {
  struct Case {
    Object value;
    int out;
  } cases[] = {
      {Object(0), 0},
      {Object(90), 90},
      {Object(-90), 270},
      {Object(450), 90},
      {Object(45), 0},
      {Object(135), 90},
      {Object(100), 90},
      {Object(359), 270},
      {Object(-360), 0},
      {Object(90.0), 90},
      {Object(90.5), 0},
      {Object::string("90"), 0},
      {Object(std::numeric_limits<double>::infinity()), 0},
      {Object(1e300), 0},
      {Object(std::numeric_limits<std::int64_t>::min()), 270},
      {ref(101), 90},
  };
  for (const Case& c : cases) {
    Geometry g({{"Rotate", c.value}});
    // The cases have no names; a failure shows the index of the value's kind, which several cases
    // share.
    EXPECT_EQ(g.page.rotation(g.doc), c.out) << ::testing::PrintToString(c.value.variant().index());
  }
  Geometry none({});
  EXPECT_EQ(none.page.rotation(none.doc), 0);
}

// The unit is held between 1 and 75000. Infinity is clamped to the upper end, unlike in boxes and
// rotations, where it voids the value; NaN and values that are not numbers give 1.
TEST(Geometry, UserUnit) {
  struct Case {
    Object value;
    double out;
  } cases[] = {
      {Object(2), 2},
      {Object(0.5), 1},
      {Object(100000), 75000},
      {Object(1e308 * 10), 75000},
      {Object(std::nan("")), 1},
      {Object::name("big"), 1},
      {Object(-3), 1},
  };
  for (const Case& c : cases) {
    Geometry g({{"UserUnit", c.value}});
    EXPECT_EQ(g.page.user_unit(g.doc), c.out);
  }
}

// The crop box is 100 by 200, so quarter turns swap the displayed sides, and the unit multiplies
// the size while dividing the matrix entries that scale.
TEST(Geometry, DisplaySizeAndViewMatrix) {
  const Dict box{{"MediaBox", nums({0, 0, 612, 792})}, {"CropBox", nums({10, 20, 110, 220})}};
  struct Case {
    int rotate;
    double unit;
    Size size;
    Matrix view;
  } cases[] = {
      {0, 1, {100, 200}, {1, 0, 0, 1, 10, 20}},       {90, 1, {200, 100}, {0, 1, -1, 0, 110, 20}},
      {180, 1, {100, 200}, {-1, 0, 0, -1, 110, 220}}, {-90, 1, {200, 100}, {0, -1, 1, 0, 10, 220}},
      {0, 2, {200, 400}, {0.5, 0, 0, 0.5, 10, 20}},   {90, 4, {800, 400}, {0, 0.25, -0.25, 0, 110, 20}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rotate);
    Dict d = box;
    d.set("Rotate", Object(c.rotate));
    d.set("UserUnit", Object(c.unit));
    Geometry g(d);
    EXPECT_EQ(g.page.display_size(g.doc), c.size);
    // The matrix leads from the display back to page space. For 90 degrees and unit 4, the display
    // corner (0, 0) goes to (110, 20), and (800, 400) goes to (110 - 0.25 * 400, 20 + 0.25 * 800)
    // = (10, 220).
    const Matrix m = g.page.view_matrix(g.doc);
    EXPECT_EQ(m, c.view);
    // The displayed lower-left corner and the opposite one land on crop-box
    // corners.
    const Rect back = m.bbox({0, 0, c.size.width, c.size.height});
    EXPECT_EQ(back, (Rect{10, 20, 110, 220}));
  }
  // A huge /UserUnit stops at 75000.
  Dict huge = box;
  huge.set("UserUnit", Object(1e9));
  Geometry g(huge);
  // 100 * 75000 by 200 * 75000; the matrix must use the same clamped unit, or size and view would
  // disagree.
  EXPECT_EQ(g.page.display_size(g.doc), (Size{7'500'000, 15'000'000}));
  EXPECT_EQ(g.page.view_matrix(g.doc).a, 1.0 / 75000);
  // The plain letter page turned a quarter.
  Geometry letter({{"Rotate", Object(90)}});
  // With no boxes given, the default 612 by 792 applies, and the turn swaps its sides.
  EXPECT_EQ(letter.page.display_size(letter.doc), (Size{792, 612}));
}

}  // namespace
}  // namespace tavrel::model
