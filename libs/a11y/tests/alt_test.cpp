// Figures of small generated tag trees: the listing with pages, alternate
// text and drawn areas, setting alternate text, and making a figure
// decorative.
#include "a11y/alt.h"

#include <gtest/gtest.h>

#include "model/page.h"
#include "pages.h"

namespace tavrel::a11y::alt {
namespace {

using testing::kFirstPage;
using testing::page_ref;
using testing::Pages;

// Page 1 draws `content`, when given, with an image (Im) and a form (Fm); the
// root (10) holds the elements given, and the catalog names it.
Pages tree(std::string_view kids, std::string_view content = "", std::string_view root_extra = "") {
  // Objects 40 and 41 are written for every tree, but the page can name them as /Im and /Fm only
  // when it has content.
  Pages pages = testing::tagged_pages(kids, root_extra);
  if (!content.empty()) pages.draw(0, content, "<< /XObject << /Im 40 0 R /Fm 41 0 R >> >>");
  pages.stream(40, "<< /Subtype /Image >>", "x").stream(41, "<< /Subtype /Form /BBox [0 0 10 10] >>", "0 0 10 10 re f");
  return pages;
}

// Every case is checked on the document built in memory and once more on the one opened from its
// written form, so both ways of reading kids have to find the same figures.
TEST(Figures, ListingWithPagesAltAndRectangles) {
  using Rect = std::array<double, 4>;
  std::string many_numbers;
  // The numbers are all 0 or 1, so the paragraph that holds them shares no marked content with the
  // figure in it, whose number is 3.
  for (int i = 0; i < 100'000; ++i) many_numbers += i % 2 ? "1 " : "0 ";
  // The rectangles follow from the content: 0 0 100 50 under the matrix 2 0 0 2 10 10 becomes 10
  // 10 to 210 110, and an image's unit square under 200 0 0 100 50 60 becomes 50 60 to 250 160.
  // What is drawn after EMC adds nothing. Of the role chains, the one from A2 reaches Figure in
  // twelve steps and the one from A1 would need thirteen, so the two cases pin the limit from both
  // sides.
  const struct {
    const char* name;
    Pages pages;
    // A row holds the element's object number and generation, the page counted from 0, the
    // alternate text and the rectangle. The last three are empty when the figure has no known
    // page, no text or nothing drawn.
    std::vector<Figure> expected;
  } cases[] = {
      {"no tag tree", Pages(1), {}},
      {"a figure filled under a matrix",
       tree("20 0 R", "2 0 0 2 10 10 cm /Figure << /MCID 0 >> BDC 0 0 100 50 re f EMC")
           .object(20, "<< /S /Figure /Pg " + page_ref(0) + " /K 0 /Alt (Logo) >>"),
       {{{20, 0}, 0, "Logo", Rect{10, 10, 210, 110}}}},
      {"an image under a matrix",
       tree("20 0 R", "/Figure << /MCID 5 >> BDC q 200 0 0 100 50 60 cm /Im Do Q EMC 0 0 999 999 re f")
           .object(20, "<< /S /Figure /Pg " + page_ref(0) + " /K [<< /Type /MCR /MCID 5 >>] >>"),
       {{{20, 0}, 0, std::nullopt, Rect{50, 60, 250, 160}}}},
      {"a form by its box",
       tree("20 0 R", "/Figure << /MCID 1 >> BDC /Fm Do EMC")
           .object(20, "<< /S /Figure /Pg " + page_ref(0) + " /K 1 >>"),
       {{{20, 0}, 0, std::nullopt, Rect{0, 0, 10, 10}}}},
      {"only text: no rectangle",
       tree("20 0 R", "/Figure << /MCID 1 >> BDC BT (a) Tj ET EMC")
           .object(20, "<< /S /Figure /Pg " + page_ref(0) + " /K 1 >>"),
       {{{20, 0}, 0, std::nullopt, std::nullopt}}},
      {"Image mapped to Figure, the page from the parent",
       tree("20 0 R", "", "/RoleMap << /Image /Figure >>")
           .object(20, "<< /S /Sect /Pg " + page_ref(1) + " /K [21 0 R] >>")
           .object(21, "<< /S /Image /K 7 >>"),
       {{{21, 0}, 1, std::nullopt, std::nullopt}}},
      {"a role chain of thirteen steps stops before Figure",
       tree("20 0 R", "",
            "/RoleMap << /A1 /A2 /A2 /A3 /A3 /A4 /A4 /A5 /A5 /A6 /A6 /A7 /A7 /A8 /A8 /A9 /A9 /A10 /A10 /A11 /A11 /A12 "
            "/A12 /A13 /A13 /Figure >>")
           .object(20, "<< /S /A1 >>"),
       {}},
      {"a chain of twelve steps reaches it",
       tree("20 0 R", "",
            "/RoleMap << /A2 /A3 /A3 /A4 /A4 /A5 /A5 /A6 /A6 /A7 /A7 /A8 /A8 /A9 /A9 /A10 /A10 /A11 /A11 /A12 "
            "/A12 /A13 /A13 /Figure >>")
           .object(20, "<< /S /A2 >>"),
       {{{20, 0}, std::nullopt, std::nullopt, std::nullopt}}},
      {"two figures of a page, one nested in the other",
       tree(
           "20 0 R 21 0 R",
           "/Figure << /MCID 0 >> BDC 0 0 10 10 re f /Figure << /MCID 1 >> BDC 20 20 10 10 re f EMC EMC 0 0 99 99 re f")
           .object(20, "<< /S /Figure /Pg " + page_ref(0) + " /K 0 >>")
           .object(21, "<< /S /Figure /Pg " + page_ref(0) + " /K 1 >>"),
       {{{20, 0}, 0, std::nullopt, Rect{0, 0, 30, 30}}, {{21, 0}, 0, std::nullopt, Rect{20, 20, 30, 30}}}},
      {"a self-mapping stops", tree("20 0 R", "", "/RoleMap << /Pic /Pic >>").object(20, "<< /S /Pic >>"), {}},
      {"a /Pg that is not a page",
       tree("20 0 R").object(20, "<< /S /Figure /Pg 10 0 R /Alt <FEFF00E9> >>"),
       {{{20, 0}, std::nullopt, "\u00e9", std::nullopt}}},
      {"shared and looping kids once",
       tree("20 0 R 20 0 R").object(20, "<< /S /Figure /K [20 0 R] >>"),
       {{{20, 0}, std::nullopt, std::nullopt, std::nullopt}}},
      {"a paragraph of many marked-content numbers around a figure and a direct one",
       tree("20 0 R", "/Figure << /MCID 3 >> BDC 5 5 10 10 re f EMC")
           .object(20, "<< /S /P /Pg " + page_ref(0) + " /K [" + many_numbers + " 21 0 R " + many_numbers +
                           " << /S /Sect /K [22 0 R] >> 1] >>")
           .object(21, "<< /S /Figure /K [3 << /Type /MCR /MCID 3 >>] /Alt (Chart) >>")
           .object(22, "<< /S /Figure >>"),
       {{{21, 0}, 0, "Chart", Rect{5, 5, 15, 15}}, {{22, 0}, 0, std::nullopt, std::nullopt}}},
  };
  // Read from the file, where long lists of kids are read item by item,
  // the same figures come, renumbered as the writer numbers them.
  const auto unnumbered = [](std::vector<Figure> list) {
    // Only the object number is blanked, so order, pages, texts and rectangles still have to
    // agree.
    for (Figure& f : list) f.element = {};
    return list;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The document built in memory keeps the numbers given in the case, so elements are compared
    // exactly here.
    EXPECT_EQ(figures(c.pages.build()), c.expected);
    EXPECT_EQ(unnumbered(figures(c.pages.open())), unnumbered(c.expected));
  }
}

TEST(Figures, SectionsSharedByManyFiguresAndWhatTheWalkCannotList) {
  using Rect = std::array<double, 4>;
  // Figures of one section, alike or in different company, nested sections
  // closing in either order, and a point drawn while none is open.
  std::string kids;
  // Objects 20 to 25 are direct kids of the root; 26 sits in a paragraph written directly into the
  // root's /K, next to a figure that has no object number.
  for (int i = 20; i < 26; ++i) kids += std::to_string(i) + " 0 R ";
  Pages pages =
      tree(kids + "<< /S /P /K [<< /S /Figure /K 0 >> 26 0 R] >>",
           "/Figure << /MCID 0 >> BDC 0 0 10 10 re f /Figure << /MCID 1 >> BDC 20 20 5 5 re f EMC 40 40 m 41 41 l S "
           "EMC 99 99 m 100 100 l S /Figure << /MCID 1 >> BDC 60 0 1 1 re f EMC");
  // Three figures with the very same section: each gets the full rectangle, not just the first to
  // ask for it.
  for (int i = 20; i < 23; ++i) pages.object(i, "<< /S /Figure /Pg " + page_ref(0) + " /K 0 >>");
  // The mixed cases: two sections in one figure, the same section named twice, and number 7, which
  // the page never draws.
  pages.object(23, "<< /S /Figure /Pg " + page_ref(0) + " /K [0 1] >>")
      .object(24, "<< /S /Figure /Pg " + page_ref(0) + " /K [1 1] >>")
      .object(25, "<< /S /Figure /Pg " + page_ref(0) + " /K 7 >>")
      .object(26, "<< /S /Figure /Pg " + page_ref(0) + " /K 0 >>");
  ListingNotes notes;
  const std::vector<Figure> found = figures(pages.build(), &notes);
  // Section 0 covers its own square, the section nested in it and the line to 41 41 drawn after
  // the nested one closes. The line at 99 99 lies outside any section and doesn't count. The ends
  // are exact, so no line width is added.
  const Rect zero{0, 0, 41, 41};
  // Section 1 is opened twice, for the square 20 20 to 25 25 and for 60 0 to 61 1, which gives 20
  // 0 61 25 for figure 24. Figure 23 joins both sections to 0 0 61 41. Figure 26 is listed
  // although the paragraph around it is a direct object.
  const std::vector<Figure> expected = {{{20, 0}, 0, std::nullopt, zero},
                                        {{21, 0}, 0, std::nullopt, zero},
                                        {{22, 0}, 0, std::nullopt, zero},
                                        {{23, 0}, 0, std::nullopt, Rect{0, 0, 61, 41}},
                                        {{24, 0}, 0, std::nullopt, Rect{20, 0, 61, 25}},
                                        {{25, 0}, 0, std::nullopt, std::nullopt},
                                        {{26, 0}, 0, std::nullopt, zero}};
  EXPECT_EQ(found, expected);
  // The direct figure and the direct paragraph holding it are walked into,
  // not listed.
  EXPECT_EQ(notes, (ListingNotes{2, false}));
}

TEST(Figures, SettingAlternateText) {
  Pages pages = tree("20 0 R 21 0 R");
  pages.object(20, "<< /S /Figure /Alt (old) >>").object(21, "<< /S /Table >>");
  cos::Document doc = pages.build();
  // Looks the entry up anew on each call, so a check after set_alt() sees the current dictionary
  // and not a pointer from before.
  const auto alt_of = [&] { return doc.get(20)->dict_of()->get("Alt"); };
  // The text is trimmed before it is stored, and plain ASCII stays one byte a character.
  ASSERT_TRUE(set_alt(doc, {20, 0}, "  Logo "));
  EXPECT_EQ(*alt_of(), cos::Object::string("Logo"));
  ASSERT_TRUE(set_alt(doc, {20, 0}, "Zürich"));
  // Text beyond ASCII is stored as UTF-16 with a byte order mark: 2 bytes and 6 characters of 2
  // bytes make 14. The length is passed because the bytes contain zeros, and the literal is split
  // before the c, which would otherwise be read as part of the hex escape.
  EXPECT_EQ(alt_of()->as_string()->bytes, std::string("\xFE\xFF\x00Z\x00\xFC\x00r\x00i\x00"
                                                      "c\x00h",
                                                      14));
  // A blank text removes the entry instead of storing an empty string.
  ASSERT_TRUE(set_alt(doc, {20, 0}, "   "));
  EXPECT_EQ(alt_of(), nullptr);
  // Removing text that is already gone succeeds too.
  ASSERT_TRUE(set_alt(doc, {20, 0}, std::nullopt));
  // A table and an object number that isn't in the document get the same answer; the check for a
  // tag tree has a message of its own.
  EXPECT_EQ(set_alt(doc, {21, 0}, "x").error().display(), "object 21 is not a figure");
  EXPECT_EQ(set_alt(doc, {99, 0}, "x").error().display(), "object 99 is not a figure");
  cos::Document untagged = Pages(1).build();
  EXPECT_EQ(set_alt(untagged, {20, 0}, "x").error().display(), "the document has no tags");
  EXPECT_EQ(mark_decorative(untagged, {20, 0}).error().display(), "the document has no tags");
}

// Returns the decoded operators of a page counted from 0, whatever filter the stored stream uses.
std::string content_of(const cos::Document& doc, std::size_t page) {
  const cos::Buffer b = page_content(doc, model::pages(doc).at(page).dict);
  return std::string(b.begin(), b.end());
}

TEST(Figures, MarkingDecorative) {
  // Two sections, of which only number 3 belongs to the figure; number 4 has to come through with
  // its tag and number.
  const std::string content = "/Figure << /MCID 3 >> BDC 0 0 5 5 re f EMC /P << /MCID 4 >> BDC BT (a) Tj ET EMC";
  Pages pages = tree("20 0 R", content, "/ParentTree 30 0 R");
  pages.page(0, "/StructParents 0")
      .object(20, "<< /S /Sect /K [21 0 R 22 0 R] >>")
      .object(21, "<< /S /Figure /P 20 0 R /Pg " + page_ref(0) + " /K 3 >>")
      .object(22, "<< /S /P /P 20 0 R /Pg " + page_ref(0) + " /K 4 >>")
      .object(30, "<< /Nums [0 [21 0 R 22 0 R 21 0 R] 1 31 0 R 0] >>")
      .object(31, "[21 0 R]");
  cos::Document doc = pages.build();
  ASSERT_TRUE(mark_decorative(doc, {21, 0}));
  // The figure's section becomes an artifact and loses its number, while what it draws stays. The
  // line breaks show that the whole content is written anew, not patched in place.
  EXPECT_EQ(content_of(doc, 0), "/Artifact BMC\n0 0 5 5 re\nf\nEMC\n/P <</MCID 4>> BDC\nBT\n(a) Tj\nET\nEMC\n");
  const cos::Object* contents = doc.get(kFirstPage)->dict_of()->get("Contents");
  ASSERT_TRUE(contents && contents->as_ref());
  EXPECT_EQ(doc.get(*contents->as_ref())->as_stream()->dict.name("Filter"), "FlateDecode");
  // Both entries under the page's key become null instead of being removed, because a
  // marked-content number finds its element by its index in this list and 22 has to stay where it
  // is. The list under key 1 and the odd last key are left alone.
  EXPECT_EQ(*doc.get(30)->dict_of()->get("Nums"), cos::testing::parse("[0 [null 22 0 R null] 1 31 0 R 0]"));
  EXPECT_EQ(*doc.get(31), cos::testing::parse("[21 0 R]"));
  // The element also leaves its parent's /K, so the next listing no longer finds it.
  EXPECT_EQ(*doc.get(20)->dict_of()->get("K"), cos::testing::parse("[22 0 R]"));
  EXPECT_TRUE(figures(doc).empty());
}

TEST(Figures, DecorativeEdgeCases) {
  // Content marked through a named property list stays; the element goes.
  Pages named = tree("20 0 R", "/Figure /MC0 BDC 0 0 5 5 re f EMC", "/ParentTree 30 0 R");
  // The number would have to be looked up through the name MC0, which the section gives in place
  // of a dictionary.
  named.page(0, "/StructParents 0")
      .object(20, "<< /S /Sect /K 21 0 R >>")
      .object(21, "<< /S /Figure /P 20 0 R /Pg " + page_ref(0) + " /K 0 >>")
      .object(30, "<< /Nums [0 [21 0 R]] >>");
  cos::Document doc = named.build();
  const std::string before = content_of(doc, 0);
  ASSERT_TRUE(mark_decorative(doc, {21, 0}));
  EXPECT_EQ(content_of(doc, 0), before);
  // As the content keeps its mark, its entry in the parent tree stays too.
  EXPECT_EQ(*doc.get(30), cos::testing::parse("<< /Nums [0 [21 0 R]] >>"));
  // A /K that was a single reference comes out as an empty array.
  EXPECT_EQ(*doc.get(20)->dict_of()->get("K"), cos::testing::parse("[]"));

  // An odd /Nums whose last key matches is read.
  cos::Document odd = tree("21 0 R", "", "/ParentTree 30 0 R")
                          .object(21, "<< /S /Figure >>")
                          .object(30, "<< /Nums [0 [21 0 R] 0] >>")
                          .build();
  // Key 0 matches the first pair and then the lone 0 at the end. The pair is cleared, and nothing
  // is read past the end for the key that has no value.
  ASSERT_TRUE(clear_parent_tree(odd, 0, {21, 0}));
  EXPECT_EQ(*odd.get(30), cos::testing::parse("<< /Nums [0 [null] 0] >>"));

  // A page with a stream that cannot be decoded whole is not rewritten: its
  // content would be lost. Bytes that are no Flate data at all decode
  // leniently to nothing.
  for (const char* filter : {"/NoSuchFilter", "/FlateDecode"}) {
    Pages damaged = tree("20 0 R", "", "/ParentTree 30 0 R");
    // The figure's own section is in the first stream, which is readable; the refusal comes from
    // the second stream alone.
    damaged.page(0, "/Contents [50 0 R 51 0 R] /StructParents 0")
        .stream(50, "<< >>", "/Figure << /MCID 0 >> BDC 0 0 5 5 re f EMC")
        .stream(51, std::string("<< /Filter ") + filter + " >>", "q 0 0 9 9 re f Q")
        .object(20, "<< /S /Sect /K [21 0 R] >>")
        .object(21, "<< /S /Figure /P 20 0 R /Pg " + page_ref(0) + " /K 0 >>")
        .object(30, "<< /Nums [0 [21 0 R]] >>");
    cos::Document broken = damaged.build();
    // Taken of the document and not just of the page, so it would also show a tag tree changed
    // before the refusal.
    const std::string unchanged = cos::testing::snapshot(broken);
    EXPECT_EQ(mark_decorative(broken, {21, 0}).error().display(), "page 1 has content that can't be read") << filter;
    EXPECT_EQ(cos::testing::snapshot(broken), unchanged) << filter;
  }
}

}  // namespace
}  // namespace tavrel::a11y::alt
