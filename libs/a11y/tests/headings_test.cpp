// Headings of small generated tag trees: levels, titles from each source,
// the page, and trees that share or loop.
#include "a11y/headings.h"

#include <gtest/gtest.h>

#include "pages.h"

namespace tavrel::a11y::headings {

// GoogleTest finds this overload by the argument's type, so it has to stand in the namespace of
// Heading and outside the unnamed one. The int{} makes the level print as a number even if a
// character-sized type holds it.
void PrintTo(const Heading& h, std::ostream* os) {
  *os << "{\"" << h.title << "\", page " << h.page << ", "
      << (h.element ? std::to_string(h.element->num) + " " + std::to_string(h.element->gen) + " R" : "direct")
      << ", level " << int{h.level} << "}";
}

namespace {

using testing::page_ref;
using testing::Pages;

// Page 1 draws `content` with the font F1 (and the named property list MC0
// holding MCID 9); the root (10) holds the kids given.
Pages tree(std::string_view kids, std::string_view content = "", std::string_view root_extra = "") {
  // Two pages come back, and the page drawn on has index 0 here, object 1000. Page index 1 stays
  // blank, for cases that need a second target for /Pg.
  Pages pages = testing::tagged_pages(kids, root_extra);
  pages.object(50, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
  // Without content the page gets no /Contents and no /Resources, so titles can then come only
  // from the element's own entries.
  if (!content.empty()) pages.draw(0, content, "<< /Font << /F1 50 0 R >> /Properties << /MC0 << /MCID 9 >> >> >>");
  return pages;
}

// A heading element of type `type` on page 1 with the extra entries.
std::string h(std::string_view type, std::string_view extra) {
  // The result is a bare dictionary, so it serves both as the body of a numbered object and
  // written straight into a /K array. In the second use the expected heading has no element
  // reference.
  return "<< /S /" + std::string(type) + " /Pg " + page_ref(0) + " " + std::string(extra) + " >>";
}

TEST(Headings, LevelsTitlesAndPages) {
  // Each mark tests one way of joining text. For MCID 0 the move down by 14 becomes a space. At 12
  // points the -250 of MCID 1 opens a gap of 3 units, read as a space, while the -150 of MCID 2
  // opens 1.8 and joins the words. MCID 5 uses F9, which the resources do not name, so it yields
  // no title.
  const std::string text =
      "BT /F1 12 Tf /H << /MCID 0 >> BDC 1 0 0 1 72 700 Tm (Chapter) Tj 0 -14 Td (One) Tj EMC "
      "/H << /MCID 1 >> BDC [(One) -250 (Two)] TJ EMC /H << /MCID 2 >> BDC [(One) -150 (Two)] TJ "
      "EMC /H << /MCID 3 >> BDC (Run) Tj (On) Tj EMC /H /MC0 BDC (Named) Tj EMC ET "
      "BT /F9 12 Tf /H << /MCID 5 >> BDC (no font) Tj EMC ET";
  const std::string long_title(300, 'x');
  // A plain H takes its level from the grouping elements around it, but not below 1: at the root
  // or in one Sect it is 1, in a Sect within a Part 2. H3 stays 3 wherever it stands.
  const struct {
    const char* name;
    Pages pages;
    std::vector<Heading> expected;
  } cases[] = {
      {"no tag tree", Pages(1), {}},
      {"a root without kids", Pages(1, "/StructTreeRoot 10 0 R").object(10, "<< /Type /StructTreeRoot >>"), {}},
      {"levels by nesting",
       tree("20 0 R 21 0 R 22 0 R 23 0 R")
           .object(20, h("H", "/T (Top)"))
           .object(21, "<< /S /Sect /K [" + h("H", "/T (In Sect)") + "] >>")
           .object(22, "<< /S /Part /K << /S /Sect /K [30 0 R] >> >>")
           .object(30, h("H", "/T (In Part and Sect)"))
           .object(23, "<< /S /Art /K [" + h("H3", "/T (Three)") + "] >>"),
       {{"Top", 0, cos::ObjRef{20, 0}, 1},
        {"In Sect", 0, std::nullopt, 1},
        {"In Part and Sect", 0, cos::ObjRef{30, 0}, 2},
        {"Three", 0, std::nullopt, 3}}},
      {"a role-mapped heading; a heading in a heading is not listed",
       tree("20 0 R", "", "/RoleMap << /Heading1 /H1 >>")
           .object(20, h("Heading1", "/T (Mapped) /K [21 0 R]"))
           .object(21, h("H1", "/T (Inner)")),
       {{"Mapped", 0, cos::ObjRef{20, 0}, 1}}},
      {"titles from marked text",
       tree("20 0 R 21 0 R 22 0 R 23 0 R 24 0 R", text)
           .object(20, h("H1", "/K 0"))
           .object(21, h("H1", "/K [<< /Type /MCR /MCID 1 >>]"))
           .object(22, h("H1", "/K 2"))
           .object(23, h("H1", "/K 3"))
           .object(24, h("H1", "/K 9")),
       {{"Chapter One", 0, cos::ObjRef{20, 0}, 1},
        {"One Two", 0, cos::ObjRef{21, 0}, 1},
        {"OneTwo", 0, cos::ObjRef{22, 0}, 1},
        {"RunOn", 0, cos::ObjRef{23, 0}, 1},
        {"Named", 0, cos::ObjRef{24, 0}, 1}}},
      {"ActualText first, then marked text, Alt, T; none: left out",
       tree("20 0 R 21 0 R 22 0 R 23 0 R", text)
           .object(20, h("H2", "/K 0 /ActualText (Actual) /Alt (Alt) /T (T)"))
           .object(21, h("H2", "/K 5 /ActualText (  ) /Alt (Alt) /T (T)"))
           .object(22, h("H2", "/K 5 /T (Only T)"))
           .object(23, h("H2", "/K 5")),
       {{"Actual", 0, cos::ObjRef{20, 0}, 2}, {"Alt", 0, cos::ObjRef{21, 0}, 2}, {"Only T", 0, cos::ObjRef{22, 0}, 2}}},
      {"white space collapsed, 300 characters cut to 256",
       tree("20 0 R 21 0 R")
           .object(20, h("H", "/T (  Two\\r\\n  lines\\t here )"))
           .object(21, h("H", "/T (" + long_title + ")")),
       {{"Two lines here", 0, cos::ObjRef{20, 0}, 1}, {std::string(256, 'x'), 0, cos::ObjRef{21, 0}, 1}}},
      {"pages: a /Pg that is no page, the first marked-content page, the parent's",
       tree("20 0 R 21 0 R 22 0 R")
           .object(20, "<< /S /H /Pg 10 0 R /T (Not a page) /K [<< /Type /MCR /Pg " + page_ref(1) + " /MCID 0 >>] >>")
           .object(21, "<< /S /H /T (From its mark) /K [0 << /Type /MCR /Pg " + page_ref(1) + " /MCID 1 >>] >>")
           .object(22, "<< /S /Sect /Pg " + page_ref(1) + " /K [<< /S /H /T (From the parent) >>] >>"),
       {{"From its mark", 1, cos::ObjRef{21, 0}, 1}, {"From the parent", 1, std::nullopt, 1}}},
      {"shared elements once, loops end",
       tree("20 0 R 21 0 R 20 0 R")
           .object(20, h("H", "/T (Once)"))
           .object(21, "<< /S /Sect /K [21 0 R 20 0 R 22 0 R] >>")
           .object(22, h("H", "/T (Looped) /K [22 0 R 0]")),
       {{"Once", 0, cos::ObjRef{20, 0}, 1}, {"Looped", 0, cos::ObjRef{22, 0}, 1}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Whole lists are compared, so order and omissions count as much as the titles.
    EXPECT_EQ(headings(c.pages.build()), c.expected);
  }
}

TEST(Headings, HostileTreesStayBounded) {
  // A chain of Sect elements far deeper than the walk goes, each holding a
  // heading: element n lies 2n + 1 levels down and its heading two more, so
  // the headings of the first 127 are listed.
  Pages deep = tree("3000 0 R");
  // The chain fills objects 3000 to 4999, and the last one names 5000, which is not set. The
  // headings are direct objects, so the rule that lists a shared element once does not thin them
  // out.
  for (std::uint32_t n = 0; n < 2000; ++n)
    deep.object(3000 + n, "<< /S /Sect /K [" + h("H1", "/T (Level)") + " " + std::to_string(3001 + n) + " 0 R] >>");
  // The heading of element 126 lies 2 * 126 + 3 = 255 levels down and that of element 127 lies at
  // 257, so the limit falls between them.
  EXPECT_EQ(headings(deep.build()).size(), 127u);

  // More headings than the listing makes.
  std::string kids;
  // Equal text does not make these one heading: each is a separate direct element.
  for (std::size_t n = 0; n < kMaxHeadings + 5; ++n) kids += h("H", "/T (x)");
  EXPECT_EQ(headings(tree(kids).build()).size(), kMaxHeadings);
}

}  // namespace
}  // namespace tavrel::a11y::headings
