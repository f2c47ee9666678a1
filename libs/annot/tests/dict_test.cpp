/*
 * Checks the functions that read and write annotation data in a PDF document, from finding its
 * pages to building the dictionary of a single annotation. Small documents are built in memory,
 * passed to the function under test, and then either the result or the changed document is
 * compared. Page lookup and list writing need a whole document, while the value helpers work on
 * plain dictionaries, arrays and points. Expected failures are compared as error values, so a
 * different error also fails the test.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "annot/dict.h"
#include "annot_fixture.h"

namespace tavrel::annot {
namespace {

using namespace testing;

// A document whose page tree is given node by node: object 1 is the root.
cos::Document tree(const std::vector<Object>& nodes) {
  cos::Document doc = cos::Document::new_empty();
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    // Object 2 is left out because it holds the catalog of a new document, as NoTree relies on
    // too. The nodes at 0, 1 and 2 therefore become objects 1, 3 and 4, and the numbers given to
    // kids() in the cases must follow that.
    const auto num = static_cast<std::uint32_t>(i == 0 ? 1 : 2 + i);
    doc.set(num, 0, nodes[i]);
  }
  return doc;
}

Object kids(std::initializer_list<std::uint32_t> nums) {
  Array a;
  for (auto n : nums) a.emplace_back(ref(n));
  return Object(std::move(a));
}

TEST(PageRefs, TreeShapes) {
  const Dict page{{"Type", Object::name("Page")}};
  struct Case {
    const char* name;
    std::vector<Object> nodes;  // object 1, then 3, 4, …
    std::vector<ObjRef> pages;
  };
  // The expected pages are in walking order. In the first case the walk takes 3, passes over 1
  // because it was already entered, goes into 4 and takes 5, then passes over 1 and 4. In the last
  // case the plain number 3, the reference to the number object 3 and the absent object 9 are
  // dropped without an error, which leaves 4.
  const Case cases[] = {
      {"kids that name the root again end",
       {Dict{{"Type", Object::name("Pages")}, {"Kids", kids({3, 1, 4})}}, page,
        Dict{{"Type", Object::name("Pages")}, {"Kids", kids({5, 1, 4})}}, page},
       {ref(3), ref(5)}},
      {"a page with kids is a page and its kids are not visited",
       {Dict{{"Type", Object::name("Pages")}, {"Kids", kids({3, 5})}},
        Dict{{"Type", Object::name("Page")}, {"Kids", kids({4})}}, page, page},
       {ref(3), ref(5)}},
      {"a node without kids is a page whatever its type",
       {Dict{{"Kids", kids({3, 4})}}, Dict{}, Dict{{"Type", Object::name("Annot")}}},
       {ref(3), ref(4)}},
      {"an empty page tree has no pages", {Dict{{"Type", Object::name("Pages")}, {"Count", Object(0)}}}, {}},
      {"an empty branch adds none",
       {Dict{{"Type", Object::name("Pages")}, {"Kids", kids({3, 4})}}, Dict{{"Type", Object::name("Pages")}}, page},
       {ref(4)}},
      {"kids that are not references or not dictionaries",
       {Dict{{"Type", Object::name("Pages")},
             {"Kids", Object(Array{Object(3), Object(ref(4)), Object(ref(3)), Object(ref(9))})}},
        Object(7), page},
       {ref(4)}},
  };
  for (const Case& c : cases) {
    const auto refs = page_refs(tree(c.nodes));
    // An empty list of pages still counts as success here, so a tree without pages differs from a
    // missing tree, which NoTree expects to be an error.
    ASSERT_TRUE(refs) << c.name;
    EXPECT_EQ(*refs, c.pages) << c.name;
  }
}

TEST(PageRefs, NoTree) {
  cos::Document no_root = cos::Document::new_empty();
  no_root.trailer_mut().remove("Root");
  EXPECT_EQ(page_refs(no_root).error(), AnnotError::no_page_tree());
  cos::Document direct_pages = cos::Document::new_empty();
  // Pages must be a reference to the root node. A dictionary written straight into the catalog is
  // reported like a missing tree, not walked.
  direct_pages.set(2, 0, Dict{{"Type", Object::name("Catalog")}, {"Pages", Object(Dict{})}});
  EXPECT_EQ(page_refs(direct_pages).error(), AnnotError::no_page_tree());
}

TEST(SetAnnots, DirectAndIndirectLists) {
  Pages direct(1);
  direct.doc.update_dict(direct.pages[0].num, 0, [](Dict& d) { d.set("Annots", Object(Array{Object(ref(40))})); });
  // The new list replaces the old one as a whole: 40 is gone afterwards and nothing is merged.
  ASSERT_TRUE(set_annots(direct.doc, direct.pages[0], {Object(ref(41)), Object(ref(42))}));
  EXPECT_EQ(*direct.page(0).get("Annots"), Object(Array{Object(ref(41)), Object(ref(42))}));
  // Emptied, a direct list goes away.
  ASSERT_TRUE(set_annots(direct.doc, direct.pages[0], {}));
  EXPECT_FALSE(direct.page(0).contains("Annots"));
  // Removing Annots must leave the other page entries alone, so the four numbers of the page box
  // are still there.
  EXPECT_EQ(direct.page(0).get("MediaBox")->as_array()->size(), 4u);

  // An indirect list is emptied in its own object; the page keeps referring to it.
  Pages indirect(1);
  const ObjRef list = ref(indirect.doc.add(Object(Array{Object(ref(40))})));
  indirect.doc.update_dict(indirect.pages[0].num, 0, [&](Dict& d) { d.set("Annots", Object(list)); });
  // Copied after Annots was set to the reference, so the comparison below also proves that the
  // reference itself survives.
  const Dict before = indirect.page(0);
  ASSERT_TRUE(set_annots(indirect.doc, indirect.pages[0], {}));
  EXPECT_EQ(indirect.page(0), before);
  EXPECT_EQ(*indirect.doc.get(list), Object(Array{}));

  // A reference to something that is not an array is replaced by a direct list.
  Pages dangling(1);
  dangling.doc.update_dict(dangling.pages[0].num, 0, [](Dict& d) { d.set("Annots", Object(ref(99))); });
  ASSERT_TRUE(set_annots(dangling.doc, dangling.pages[0], {Object(ref(41))}));
  EXPECT_EQ(*dangling.page(0).get("Annots"), Object(Array{Object(ref(41))}));
}

TEST(SetAnnots, PageThatIsNoDictionary) {
  Pages p(1);
  const ObjRef number = ref(p.doc.add(Object(5)));
  // The target exists but holds a number. Even an empty list, which would leave nothing to write,
  // is refused, and the error names the object.
  EXPECT_EQ(set_annots(p.doc, number, {}).error(), AnnotError::cos(cos::CosError::not_dictionary(number)));
}

TEST(BaseDict, EntriesInOrder) {
  // The rectangle has its larger corner first on purpose: it is expected back as 10, 20, 5, 6, so
  // base_dict does not sort the corners.
  const Dict full = base_dict("Square", {10, 20, 5, 6}, ref(7), "h\xC3\xA9", "Ann", Meta{"id-1", "D:20240102"});
  std::vector<std::string> keys;
  for (const auto& [k, v] : full) keys.push_back(k);
  // Compared as an ordered list, so moving an entry in base_dict fails here even if its value is
  // right. The one date in Meta leads to both M and CreationDate.
  EXPECT_EQ(keys, (std::vector<std::string>{"Type", "Subtype", "Rect", "Contents", "T", "M", "CreationDate", "NM", "P",
                                            "F"}));
  EXPECT_EQ(*full.get("Subtype"), Object::name("Square"));
  EXPECT_EQ(*full.get("Rect"), Object(Array{Object(10.0), Object(20.0), Object(5.0), Object(6.0)}));
  // Text outside ASCII is written as UTF-16BE after the mark FE FF, so the two characters take
  // four more bytes. The length 6 is needed because the literal contains zero bytes, and without
  // it the string would end after two.
  EXPECT_EQ(full.get("Contents")->as_string()->bytes, std::string("\xFE\xFF\x00h\x00\xE9", 6));
  EXPECT_EQ(*full.get("M"), Object::string("D:20240102"));
  EXPECT_EQ(*full.get("P"), Object(ref(7)));
  EXPECT_EQ(*full.get("F"), Object(4));

  const Dict bare = base_dict("Ink", {0, 0, 1, 1}, ref(7), "", "", Meta{});
  keys.clear();
  for (const auto& [k, v] : bare) keys.push_back(k);
  // An empty author, date or identifier drops its entries, but empty contents are still written.
  EXPECT_EQ(keys, (std::vector<std::string>{"Type", "Subtype", "Rect", "Contents", "P", "F"}));
}

TEST(Values, ArraysOfNumbersColoursAndEndings) {
  constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(rgb({-1, 0.5, 2}), Object(Array{Object(0.0), Object(0.5), Object(1.0)}));
  // NaN becomes 0. Every ordering comparison with NaN is false, so a clamp made of comparisons
  // alone could let it through into the file.
  EXPECT_EQ(rgb({kNan, 1, 0}), Object(Array{Object(0.0), Object(1.0), Object(0.0)}));
  EXPECT_EQ(ending_pair(LineEnding::None, LineEnding::OpenArrow),
            Object(Array{Object::name("None"), Object::name("OpenArrow")}));
  const double numbers[] = {1, -2.5};
  EXPECT_EQ(num_array(numbers), Object(Array{Object(1.0), Object(-2.5)}));
}

TEST(Values, PairPoints) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* name;
    Object value;
    std::optional<std::vector<Point>> points;
  };
  // Names are dropped before pairing, so 1, 2, X, 3.5, 4 gives (1, 2) and (3.5, 4). At least two
  // whole points must remain, and one infinite number rejects the whole list instead of just its
  // point. A reference fails as well, since pair_points gets no document to look it up in.
  const Case cases[] = {
      {"others skipped", Object(Array{Object(1), Object(2), Object::name("X"), Object(3.5), Object(4)}),
       std::vector<Point>{{1, 2}, {3.5, 4}}},
      {"too few", Object(Array{Object(1), Object(2), Object(3)}), std::nullopt},
      {"odd", Object(Array{Object(1), Object(2), Object(3), Object(4), Object(5)}), std::nullopt},
      {"not finite", Object(Array{Object(1), Object(2), Object(3), Object(kInf)}), std::nullopt},
      {"not an array", Object(ref(3)), std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(pair_points(Dict{{"L", c.value}}, "L"), c.points) << c.name;
  // Only the first entry of the key counts.
  Dict twice{{"L", Object(1)}};
  // Appending to the entries directly keeps both L keys. The first holds the number 1, so there
  // are no points, although the second alone would give (1, 2) and (3, 4).
  twice.entries_mut().emplace_back("L", Object(Array{Object(1), Object(2), Object(3), Object(4)}));
  EXPECT_EQ(pair_points(twice, "L"), std::nullopt);
}

TEST(Values, Bounds) {
  constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
  // No points means no rectangle, so callers must handle nullopt and do not get a rectangle of
  // zeros.
  EXPECT_EQ(bounds(std::vector<Point>{}), std::nullopt);
  // The order is smallest x, smallest y, largest x, largest y, and each side may come from a
  // different point.
  EXPECT_EQ(bounds(std::vector<Point>{{3, 4}, {-1, 9}, {2, 0}}), (Rect{-1, 0, 3, 9}));
  // A NaN never replaces a number found before or after it.
  EXPECT_EQ(bounds(std::vector<Point>{{kNan, 1}, {2, kNan}, {0, 5}}), (Rect{0, 1, 2, 5}));
  // Empty strokes add nothing, wherever they stand. The other points span x from 1 to 5 and y from
  // -2 to 3.
  EXPECT_EQ(bounds(std::vector<Stroke>{{}, {{1, 1}}, {{5, -2}, {3, 3}}}), (Rect{1, -2, 5, 3}));
  EXPECT_EQ(bounds(std::vector<Stroke>{{}, {}}), std::nullopt);
}

}  // namespace
}  // namespace tavrel::annot
