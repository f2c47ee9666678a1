/*
 * Checks how links and bookmarks with dead destinations are removed, how named destinations that
 * nothing uses are dropped, and how the name tree is walked. The tests build a document of two
 * pages, write annotations, outlines or name trees into it, run one function and read the objects
 * back by number. Object 1 is the page tree and object 2 the catalog, so a test that replaces
 * object 2 has to repeat /Pages 1 0 R or the pages are lost.
 */
#include <gtest/gtest.h>

#include "builder.h"
#include "cos/writer.h"
#include "optimize/links.h"

namespace tavrel::optimize {
namespace {

using testing::Pdf;

// Two pages and a third page object outside the tree; the catalog with the
// entries given.
struct Doc {
  Pdf pdf;
  std::uint32_t p1 = 0, p2 = 0, orphan = 0;
  explicit Doc(const std::string& catalog_extra = "") {
    p1 = pdf.page("");
    p2 = pdf.page("");
    // Made as a bare object, so it looks like a page but is not listed in the page tree.
    orphan = pdf.object("<< /Type /Page >>");
    pdf.set(2, "<< /Type /Catalog /Pages 1 0 R " + catalog_extra + " >>");
  }
  // A link on page 1 with the given entries; its number.
  std::uint32_t link(const std::string& entries) {
    // Adds the annotation and writes page 1 again with the whole list so far, so links stay in the
    // order they were added. Other entries set on the page before are lost, apart from /Contents.
    const std::uint32_t annot = pdf.object("<< /Type /Annot /Subtype /Link /Rect [0 0 1 1] " + entries + " >>");
    links.push_back(annot);
    std::string list;
    for (std::uint32_t l : links) list += fmt::format("{} 0 R ", l);
    // Read back first, because the next step replaces the whole page dictionary.
    const std::uint32_t contents =
        *pdf.doc.get(p1)->dict_of()->reference("Contents").transform([](auto r) { return r.num; });
    pdf.set(p1, fmt::format("<< /Type /Page /Parent 1 0 R /Contents {} 0 R /Annots [{}] >>", contents, list));
    return annot;
  }
  std::vector<std::uint32_t> annots_of_page1() const {
    std::vector<std::uint32_t> out;
    const cos::SharedObject page = pdf.doc.get(p1);
    // Resolving makes this work for a direct array and for a reference to one. The page must have
    // /Annots, and its entries must be references.
    const cos::SharedObject list = pdf.doc.resolve(*page->dict_of()->get("Annots"));
    for (const cos::Object& e : *list->as_array()) out.push_back(e.as_ref()->num);
    return out;
  }
  std::vector<std::uint32_t> links;
};

TEST(Links, WhichLinksGo) {
  struct Case {
    const char* name;
    std::string entries;
    bool stays;
  };
  const auto cases = [](const Doc& d) {
    // Page indexes count from 0, so with two pages 0 and 1 are valid and 2 and -1 are not. A
    // reference must match in generation as well as number. Of the actions only GoTo is checked:
    // GoToR points into another file, and URI and JavaScript have no page to miss. A valid /Dest
    // saves a link even when its action is dead.
    return std::vector<Case>{
        {"to a page in the list", fmt::format("/Dest [{} 0 R /Fit]", d.p2), true},
        {"to a page outside the tree", fmt::format("/Dest [{} 0 R /Fit]", d.orphan), false},
        {"to a page of another generation", fmt::format("/Dest [{} 1 R /Fit]", d.p2), false},
        {"to index 0", "/Dest [0 /Fit]", true},
        {"to index 1", "/Dest [1 /Fit]", true},
        {"to index 2", "/Dest [2 /Fit]", false},
        {"to index -1", "/Dest [-1 /Fit]", false},
        {"an empty array", "/Dest []", false},
        {"a defined name", "/Dest (intro)", true},
        {"a name defined in the tree", "/Dest /deep", true},
        {"an undefined name", "/Dest (nowhere)", false},
        {"a GoTo to an undefined name", "/A << /S /GoTo /D (nowhere) >>", false},
        {"a GoTo to a page", fmt::format("/A << /S /GoTo /D [{} 0 R /XYZ 0 0 0] >>", d.p1), true},
        {"GoToR", "/A << /S /GoToR /F (x.pdf) /D (nowhere) >>", true},
        {"URI", "/A << /S /URI /URI (https://x) >>", true},
        {"JavaScript", "/A << /S /JavaScript /JS (1) >>", true},
        {"no destination at all", "", true},
        {"a valid Dest beside an invalid GoTo", "/Dest [0 /Fit] /A << /S /GoTo /D (nowhere) >>", true},
        {"a dictionary destination", "/Dest << /D [0 /Fit] >>", false},
    };
  };
  // Used only for its page numbers. Every Doc is built in the same steps, so the numbers also fit
  // the fresh document of each case.
  const Doc probe;
  for (const Case& c : cases(probe)) {
    SCOPED_TRACE(c.name);
    Doc d;
    // One name goes into the catalog's /Dests dictionary and the other into the name tree. The
    // cases ask for them the other way round, a string for the dictionary and a name for the tree,
    // so both places must be searched for either form.
    const std::uint32_t dests = d.pdf.object(fmt::format("<< /intro [{} 0 R /Fit] >>", d.p1));
    const std::uint32_t leaf = d.pdf.object("<< /Names [(deep) [0 /Fit]] >>");
    d.pdf.set(2, fmt::format("<< /Type /Catalog /Pages 1 0 R /Dests {} 0 R /Names << /Dests << /Kids [{} 0 R] >> >> >>",
                             dests, leaf));
    // A link that must survive in each case. It shows that removal takes the one entry and leaves
    // the rest in order.
    const std::uint32_t keep = d.link("/A << /S /URI /URI (https://kept) >>");
    const std::uint32_t link = d.link(c.entries);
    const auto r = links::remove_invalid(d.pdf.doc, d.pdf.pages());
    ASSERT_TRUE(r);
    // The first number counts links; the second, used further down, counts bookmarks.
    EXPECT_EQ(r->first, c.stays ? 0u : 1u);
    EXPECT_EQ(d.annots_of_page1(),
              c.stays ? (std::vector<std::uint32_t>{keep, link}) : std::vector<std::uint32_t>{keep});
  }
}

TEST(Links, NoNamesDefinedAndIndirectArrays) {
  Doc d;
  const std::uint32_t named = d.pdf.object("<< /Type /Annot /Subtype /Link /Dest (a) >>");
  // The catalog has neither /Dests nor /Names, so the name (a) cannot be found and its link goes.
  const std::uint32_t array = d.pdf.object(fmt::format("[{} 0 R]", named));
  const std::uint32_t contents = d.pdf.stream("", "");
  d.pdf.set(d.p1, fmt::format("<< /Type /Page /Parent 1 0 R /Contents {} 0 R /Annots {} 0 R >>", contents, array));
  // Page 2's indirect list has nothing to remove and stays as it is.
  const std::uint32_t other = d.pdf.object("[]");
  d.pdf.set(d.p2, fmt::format("<< /Type /Page /Parent 1 0 R /Annots {} 0 R >>", other));
  const auto r = links::remove_invalid(d.pdf.doc, d.pdf.pages());
  ASSERT_TRUE(r);
  EXPECT_EQ(r->first, 1u);
  const cos::Object* annots = d.pdf.doc.get(d.p1)->dict_of()->get("Annots");
  ASSERT_TRUE(annots->as_array()) << "a direct array now";
  EXPECT_TRUE(annots->as_array()->empty());
  // The page still points at the same array object, so a page without dead links is not rewritten.
  EXPECT_EQ(d.pdf.doc.get(d.p2)->dict_of()->reference("Annots"), (cos::ObjRef{other, 0}));
}

TEST(Links, BookmarksLoseOnlyTheirTarget) {
  Doc d;
  // Outline: A (invalid) with child A1 (invalid), then B (valid); B's Next
  // loops back to A.
  const std::uint32_t a = d.pdf.object("null");
  const std::uint32_t a1 = d.pdf.object("null");
  const std::uint32_t b = d.pdf.object("null");
  d.pdf.set(a, fmt::format("<< /Title (A) /Dest [9 /Fit] /First {} 0 R /Next {} 0 R >>", a1, b));
  d.pdf.set(a1, "<< /Title (A1) /A << /S /GoTo /D (gone) >> >>");
  // Following /Next without remembering the items already visited would never end here.
  d.pdf.set(b, fmt::format("<< /Title (B) /Dest [1 /Fit] /Next {} 0 R >>", a));
  const std::uint32_t outlines = d.pdf.object(fmt::format("<< /Type /Outlines /First {} 0 R >>", a));
  d.pdf.set(2, fmt::format("<< /Type /Catalog /Pages 1 0 R /Outlines {} 0 R >>", outlines));
  const auto r = links::remove_invalid(d.pdf.doc, d.pdf.pages());
  ASSERT_TRUE(r);
  // A and A1, each counted once although the loop leads back to A.
  EXPECT_EQ(r->second, 2u);
  for (std::uint32_t item : {a, a1}) {
    const cos::Dict& dict = *d.pdf.doc.get(item)->dict_of();
    EXPECT_FALSE(dict.contains("Dest") || dict.contains("A"));
    EXPECT_TRUE(dict.contains("Title"));
  }
  // A bookmark without a target still holds its place: dropping /First would lose A1.
  EXPECT_TRUE(d.pdf.doc.get(a)->dict_of()->contains("First"));
  EXPECT_TRUE(d.pdf.doc.get(b)->dict_of()->contains("Dest"));
}

TEST(Links, UnreferencedNamesGo) {
  Doc d;
  // A tree of two leaves (one with Limits) and a catalog Dests dictionary.
  const std::uint32_t text = d.pdf.object("(by-ref)");
  const std::uint32_t leaf1 =
      d.pdf.object("<< /Limits [(a) (m)] /Names [(used) [0 /Fit] (zzz) [0 /Fit] (by-ref) [0 /Fit]] >>");
  // The value of (b) is no destination at all, but the name is dropped for the same reason as the
  // others: nothing refers to it.
  const std::uint32_t leaf2 = d.pdf.object("<< /Names [(remote) [1 /Fit] (orphan-only) [1 /Fit] (b) 1] >>");
  const std::uint32_t names = d.pdf.object(fmt::format("<< /Dests << /Kids [{} 0 R {} 0 R] >> >>", leaf1, leaf2));
  const std::uint32_t dests = d.pdf.object("<< /x [0 /Fit] /used [0 /Fit] /y [0 /Fit] >>");
  d.pdf.set(2, fmt::format("<< /Type /Catalog /Pages 1 0 R /Names {} 0 R /Dests {} 0 R >>", names, dests));
  // "used" is defined in the tree and in the dictionary, and one link keeps both. "remote" is kept
  // too, though a GoToR names a place in another file.
  d.link("/Dest (used)");
  d.link(fmt::format("/Dest {} 0 R", text));
  d.link("/A << /S /GoToR /F (x.pdf) /D (remote) >>");
  // Referenced only by an object that nothing references any more.
  d.pdf.object("<< /Type /Annot /Subtype /Link /A << /S /GoTo /D /orphan-only >> >>");
  const auto r = links::remove_unreferenced_dests(d.pdf.doc);
  ASSERT_TRUE(r) << r.error().display();
  // The tree has six names and the dictionary three. Four of the nine go, leaving four in the tree
  // and one in the dictionary.
  EXPECT_EQ(*r, 4u) << "zzz and b from the tree, x and y from the dictionary";
  const cos::Dict& catalog_names = *d.pdf.doc.get(names)->dict_of();
  // The node was written inline and is now an object of its own, which replaces both leaves. With
  // a single root neither /Kids nor /Limits has a place.
  const auto node = catalog_names.reference("Dests");
  ASSERT_TRUE(node);
  const cos::Dict& single = *d.pdf.doc.get(*node)->dict_of();
  EXPECT_FALSE(single.contains("Limits") || single.contains("Kids"));
  // The names of both leaves are merged and sorted, as readers search a name tree by key order.
  EXPECT_EQ(cos::writer::to_pdf(*single.get("Names")),
            "[(by-ref) [0 /Fit] (orphan-only) [1 /Fit] (remote) [1 /Fit] (used) [0 /Fit]]");
  EXPECT_EQ(cos::writer::to_pdf(*d.pdf.doc.get(dests)), "<</used [0 /Fit]>>");

  // Run again: nothing left to drop, nothing changed.
  const std::string before = cos::testing::snapshot(d.pdf.doc);
  // A second run must find its own output already clean and leave the document as it is.
  EXPECT_EQ(*links::remove_unreferenced_dests(d.pdf.doc), 0u);
  EXPECT_EQ(cos::testing::snapshot(d.pdf.doc), before);
}

TEST(Links, NoReferencesLeaveAnEmptyNode) {
  Doc d("/Names << /Dests << /Names [(a) 1 (b) 2] >> >> /Dests << /c 3 >>");
  const auto r = links::remove_unreferenced_dests(d.pdf.doc);
  ASSERT_TRUE(r);
  // Two names from the tree and one from the dictionary. Both containers stay, but empty.
  EXPECT_EQ(*r, 3u);
  const cos::Dict& catalog = *d.pdf.doc.get(2)->dict_of();
  const auto node = catalog.get("Names")->as_dict()->reference("Dests");
  ASSERT_TRUE(node);
  EXPECT_EQ(cos::writer::to_pdf(*d.pdf.doc.get(*node)), "<</Names []>>");
  EXPECT_EQ(cos::writer::to_pdf(*catalog.get("Dests")), "<<>>");
}

TEST(Links, NameTreeWalkIsBounded) {
  Pdf pdf;
  // A chain 70 deep whose last nodes hold names, and a node that lists itself.
  std::uint32_t below = pdf.object("<< /Names [(deepest) 1] >>");
  // Each round wraps the node before it in a parent, so the names end up 70 levels below the last
  // node made.
  for (int i = 0; i < 70; ++i) below = pdf.object(fmt::format("<< /Kids [{} 0 R] >>", below));
  const std::uint32_t loop = pdf.object("null");
  // The node is its own first child, yet its names must be listed once. The key 99 is a number and
  // is skipped with its value, while (7) is a string and counts.
  pdf.set(loop, fmt::format("<< /Kids [{} 0 R {} 0 R] /Names [(loop) 2 (7) 3 99 4] >>", loop, below));
  const auto entries = links::tree_entries(pdf.doc, cos::Object(cos::ObjRef{loop, 0}));
  ASSERT_EQ(entries.size(), 2u) << "the deepest node is past 64 levels; a key that is no string is passed over";
  EXPECT_EQ(entries[0].first, "loop");
  EXPECT_EQ(entries[1].first, "7");
}

}  // namespace
}  // namespace tavrel::optimize
