// The template's XML helpers, shared attributes and looks.
#include <gtest/gtest.h>

#include "show.h"
#include "xfa/parse.h"

namespace tavrel::xfa::parse {
namespace {

using testing::Row;
using testing::show;
using testing::with_element;

// Prints the border as its four sides, presence and fill. The edges found are spread over top,
// right, bottom and left: one serves all sides, two alternate, and with three the left side
// repeats the second.
std::string border_of(std::string_view xml) {
  return with_element(xml, [](xml::Node n) { return show(parse_border(n)); });
}

// The attributes and the child elements are pasted into one edge element, so a case gives only the
// parts it is about. With both empty, the result is the default edge.
std::string edge_of(std::string_view attrs, std::string_view content = "") {
  return with_element("<edge " + std::string(attrs) + ">" + std::string(content) + "</edge>",
                      [](xml::Node n) { return show(parse_edge(n)); });
}

std::string font_of(std::string_view xml) {
  return with_element(xml, [](xml::Node n) {
    // Each call gets a fresh context, so no row can depend on what an earlier one left in it.
    Context ctx;
    return show(parse_font(n, ctx));
  });
}

// The caller picks which members to print. The parsed Common is a temporary that ends with this
// statement, so part has to return a string of its own and keep no reference into it.
std::string common_of(std::string_view xml, const std::function<std::string(const model::Common&)>& part) {
  return with_element(xml, [&](xml::Node n) {
    Context ctx;
    return part(parse_common(n, ctx));
  });
}

// The value goes between apostrophes unescaped and so must not contain one. Results lie from 1 to
// 64: 100 is cut to 64, while 0, -1, "2a" and a number past 64 bits give 1. The overflowing number
// is thus treated as unreadable and not as very large.
std::string col_span(std::string_view value) {
  return common_of("<field colSpan='" + std::string(value) + "'/>",
                   [](const model::Common& c) { return std::to_string(c.col_span); });
}

// Unusable input yields a default or an unset value in these rows, and no error. Which of the two
// depends on the member: a bad edge colour stays black, a bad font colour stays unset and a bad
// fill colour turns white.
TEST(XfaParse, SharedAttributesAndLooks) {
  // These three edges differ from one another in thickness or stroke alone, so a border row shows
  // at a glance which edge landed on which side.
  const std::string thick = "2 rgb(0,0,0) visible solid";
  const std::string dashed = "0.5 rgb(0,0,0) visible dashed";
  const std::string plain = "0.5 rgb(0,0,0) visible solid";
  // Lengths come out in points: 1in is 72, and 2.5 mm is 2.5 * 72 / 25.4 = 7.0866. The limit of
  // 100000 either way applies after conversion, as 5000in would be 360000. Exponents, percentages
  // and upper-case units give none.
  const std::vector<Row> rows = {
      // Measurements.
      {"1in", [] { return show(measure("1in")); }, "72"},
      {"2.5 mm with blanks", [] { return show(measure(" 2.5 mm ")); }, "7.086614173228347"},
      {"no unit", [] { return show(measure("12")); }, "12"},
      {"cm, pc, px, pt",
       [] {
         // The four results fix the factors: a centimetre is 72 / 2.54 points, a pica 12 and a
         // pixel 0.75, and a leading plus sign is accepted.
         return show(measure("1cm")) + " " + show(measure("2pc")) + " " + show(measure("10px")) + " " +
                show(measure("+3pt"));
       },
       "28.346456692913385 24 7.5 3"},
      {"sign and fraction", [] { return show(measure("-.5in")) + " " + show(measure("1.in")); }, "-36 72"},
      {"percent", [] { return show(measure("10%")); }, "none"},
      {"exponent", [] { return show(measure("1e2pt")); }, "none"},
      {"unknown unit", [] { return show(measure("3 inches")); }, "none"},
      {"upper-case unit", [] { return show(measure("3IN")); }, "none"},
      {"inf", [] { return show(measure("inf")); }, "none"},
      {"no number", [] { return show(measure("pt")) + " " + show(measure("")) + " " + show(measure("- 1")); },
       "none none none"},
      {"clamped", [] { return show(measure("-200000")) + " " + show(measure("5000in")); }, "-100000 100000"},

      // Borders: one to four edges spread over top, right, bottom, left.
      {"no border", [] { return show(parse_border(std::nullopt)); }, "none"},
      {"border without edges", [] { return border_of("<border/>"); },
       "[" + plain + " | " + plain + " | " + plain + " | " + plain + "] visible fill none"},
      {"one edge", [] { return border_of("<border><edge thickness='2'/></border>"); },
       "[" + thick + " | " + thick + " | " + thick + " | " + thick + "] visible fill none"},
      {"two edges", [] { return border_of("<border><edge thickness='2pt'/><edge stroke='dashed'/></border>"); },
       "[" + thick + " | " + dashed + " | " + thick + " | " + dashed + "] visible fill none"},
      {"three edges",
       [] { return border_of("<border><edge thickness='2'/><edge stroke='dashed'/><edge stroke='dotted'/></border>"); },
       "[" + thick + " | " + dashed + " | 0.5 rgb(0,0,0) visible dotted | " + dashed + "] visible fill none"},
      {"five edges, other children between",
       [] {
         // The corner between the edges is skipped and does not use up a side, and the fifth edge
         // is ignored. The blanks around "hidden" do not matter.
         return border_of(
             "<border presence=' hidden '><edge thickness='1'/><corner/><edge thickness='2'/><edge thickness='3'/>"
             "<edge thickness='4'/><edge thickness='5'/></border>");
       },
       "[1 rgb(0,0,0) visible solid | 2 rgb(0,0,0) visible solid | 3 rgb(0,0,0) visible solid | 4 rgb(0,0,0) "
       "visible solid] hidden fill none"},

      // Fills.
      {"hidden fill",
       [] {
         // A hidden fill is dropped altogether, so the border reports no fill rather than a fill
         // marked as hidden. The border itself is present, which the arrow needs.
         return with_element("<border><fill presence='hidden'/></border>",
                             [](xml::Node n) { return show(parse_border(n)->fill); });
       },
       "none"},
      {"fill without colour", [] { return with_element("<fill/>", [](xml::Node n) { return show(parse_fill(n)); }); },
       "rgb(1,1,1)"},
      {"fill with blanks around invisible",
       [] {
         // The presence decides before the colour does: a valid colour is given, and the result is
         // still none.
         return with_element("<fill presence=' invisible '><color value='1,2,3'/></fill>",
                             [](xml::Node n) { return show(parse_fill(n)); });
       },
       "none"},
      {"fill with colour",
       [] {
         // Components run from 0 to 255 and are divided by 255, so 51 becomes 0.2. Blanks around a
         // component are ignored.
         return with_element("<fill><color value='0, 51 ,255'/></fill>",
                             [](xml::Node n) { return show(parse_fill(n)); });
       },
       "rgb(0,0.2,1)"},
      {"fill with two components",
       [] {
         // Two components make no colour, so the fill falls back to white, as it does with no
         // colour element at all.
         return with_element("<fill><color value='0,51'/></fill>", [](xml::Node n) { return show(parse_fill(n)); });
       },
       "rgb(1,1,1)"},

      // Colours.
      {"two components", [] { return show(model::Color::parse("10,20")); }, "none"},
      {"clamped components", [] { return show(model::Color::parse("300,-5,51,9,x")); }, "rgb(1,0,0.2)"},
      {"a piece that is no number", [] { return show(model::Color::parse("1,two,3")); }, "none"},
      {"infinite and not-a-number components", [] { return show(model::Color::parse("inf, -NaN ,Infinity")); },
       "rgb(0,0,0)"},
      {"edge with two components stays black", [] { return edge_of("", "<color value='255,255'/>"); }, plain},
      {"font colour with two components stays unset",
       [] { return font_of("<font><fill><color value='255,0'/></fill></font>"); },
       "face unset size none color none bold unset italic unset underline unset"},

      // Edges.
      {"thickness 0", [] { return edge_of("thickness='0'"); }, "0 rgb(0,0,0) visible solid"},
      {"thickness below 0", [] { return edge_of("thickness='-2mm'"); }, "0 rgb(0,0,0) visible solid"},
      {"no thickness", [] { return edge_of(""); }, plain},
      {"thickness in an unknown unit", [] { return edge_of("thickness='2em'"); }, plain},
      {"edge presence, colour and stroke",
       [] { return edge_of("presence='invisible' stroke='embossed'", "<color value='255,0,0'/>"); },
       "0.5 rgb(1,0,0) invisible relief"},
      {"stroke is exact", [] { return edge_of("stroke=' dashed'") + " / " + edge_of("stroke='dashDotDot'"); },
       plain + " / " + dashed},

      // Fonts.
      {"no font",
       [] {
         // A missing font element leaves every property unset, so "unset" stays distinct from an
         // explicit "no".
         Context ctx;
         return show(parse_font(std::nullopt, ctx));
       },
       "face unset size none color none bold unset italic unset underline unset"},
      {"weight 700", [] { return font_of("<font weight='700'/>"); },
       "face unset size none color none bold no italic unset underline unset"},
      {"bold, italic, underline 2",
       [] { return font_of("<font typeface=' Arial ' size='10pt' weight='bold' posture='italic' underline='2'/>"); },
       "face Arial size 10 color none bold yes italic yes underline yes"},
      {"underline 0, size 0, blank face",
       [] {
         // A blank typeface and a size of 0 count as not given. The normal posture and underline 0
         // are real answers and print "no", while the missing weight leaves bold unset.
         return font_of(
             "<font typeface=' ' size='0' posture='normal' underline='0'><fill><color value='0,0,255'/></fill></font>");
       },
       "face unset size none color rgb(0,0,1) bold unset italic no underline no"},

      // Paragraph formats and alignments.
      {"para",
       [] {
         // A line height of 0 means none, but negative margins and indents are kept: -1in gives
         // -72. The unreadable spaceBelow is none and does not disturb its neighbours.
         return with_element(
             "<para hAlign=' center ' vAlign='middle ' lineHeight='0' marginLeft='-1in' "
             "marginRight='2mm' spaceAbove='3' spaceBelow='x' textIndent='-9'/>",
             [](xml::Node n) { return show(parse_para(n)); });
       },
       "h center v middle line none left -72 right 5.669291338582678 above 3 below none indent -9"},
      {"no para", [] { return show(parse_para(std::nullopt)); },
       "h none v none line none left none right none above none below none indent none"},
      {"hAlign",
       [] {
         // "justifyAll" gives the same result as justify would print. "middle" belongs to the
         // vertical alignments and is unknown here, which gives none.
         return show(model::HAlign::parse(" justifyAll ")) + " " + show(model::HAlign::parse("middle")) + " " +
                show(model::HAlign::parse(std::nullopt));
       },
       "justify none none"},
      {"layout",
       [] {
         // Unlike an alignment, a layout has a fallback: the empty text, the wrongly cased "TB"
         // and absence all give position.
         return show(model::Layout::parse("lr-tb")) + " " + show(model::Layout::parse("")) + " " +
                show(model::Layout::parse(" table ")) + " " + show(model::Layout::parse("TB")) + " " +
                show(model::Layout::parse(std::nullopt));
       },
       "lr-tb position table position position"},

      // Insets.
      {"margin",
       [] {
         // The third figure is the bottom inset, which may be negative. An unreadable inset and a
         // missing one both become 0, as a margin has no unset sides.
         return with_element("<margin topInset='1in' leftInset='x' bottomInset='-2'/>",
                             [](xml::Node n) { return show(parse_margin(n)); });
       },
       "72 0 -2 0"},
      {"no margin", [] { return show(parse_margin(std::nullopt)); }, "0 0 0 0"},

      // Shared attributes.
      {"colSpan 100", [] { return col_span("100"); }, "64"},
      {"colSpan 0", [] { return col_span("0"); }, "1"},
      {"colSpan with letters", [] { return col_span("2a"); }, "1"},
      {"colSpan -1", [] { return col_span("-1"); }, "1"},
      {"colSpan with blanks and a plus", [] { return col_span(" +3 "); }, "3"},
      {"colSpan past 64 bits", [] { return col_span("18446744073709551616"); }, "1"},
      {"empty name, empty id",
       [] {
         // An empty name counts as no name, but an empty id is kept as a present, empty text. Code
         // that looks at an id must therefore expect "".
         return common_of("<subform name='' id=''/>", [](const model::Common& c) {
           return std::string(c.name ? "name" : "no name") + ", id '" + c.id.value_or("none") + "'";
         });
       },
       "no name, id ''"},
      {"geometry and presence",
       [] {
         // The unreadable height is none, while 3mm gives 3 * 72 / 25.4 = 8.504 and the hidden
         // presence is recognised despite its blanks.
         return common_of(
             "<draw name='n' x='1in' y='-2' w='3mm' h='bad' minW='1' maxW='2' minH='3' maxH='4' presence=' hidden '/>",
             [](const model::Common& c) {
               // The name is dereferenced unchecked, which holds because the element above gives a
               // name that is not empty.
               return fmt::format("{} {} {} {} {} {} {} {} {} {}", *c.name, show(c.x), show(c.y), show(c.w), show(c.h),
                                  show(c.min_w), show(c.max_w), show(c.min_h), show(c.max_h), show(c.presence));
             });
       },
       "n 72 -2 8.503937007874017 none 1 2 3 4 hidden"},
      {"the first of several children counts",
       [] {
         // The second font is ignored and not merged into the first, so bold stays yes. An empty
         // border element is enough to give the field a border.
         return common_of("<field><font weight='bold'/><font weight='normal'/><border/><margin topInset='1'/></field>",
                          [](const model::Common& c) {
                            return show(c.font.bold) + " " + (c.border ? "border" : "none") + " " + show(c.margin);
                          });
       },
       "yes border 1 0 0 0"},
  };
  testing::check_rows(rows);
}

TEST(XfaParse, ChildMatchesLocalNamesExactly) {
  // The element holds near misses on purpose: a comment, bare text, an upper-case B and a prefixed
  // b before the plain one.
  const auto doc = xml::parse("<a xmlns:p='urn:p'><!--x-->text<B/><p:b n='1'/><b n='2'/></a>", 100);
  ASSERT_TRUE(doc);
  // The prefix is not part of the local name, so p:b matches and, being first in document order,
  // wins over the plain b. B differs in case and is passed over.
  const auto b = child(doc->root(), "b");
  ASSERT_TRUE(b);
  EXPECT_EQ(b->attribute("n"), "1");
  // The word "text" occurs only as character data, and child looks at elements.
  EXPECT_FALSE(child(doc->root(), "text"));
  EXPECT_FALSE(child(doc->root(), "c"));
}

TEST(XfaParse, TextContentIsCutWithoutSplittingACharacter) {
  const std::string euro = "\xE2\x82\xAC";
  // The expected size is given in bytes, and the ending shows which character came last. A view
  // into euro stays valid because that string outlives the cases.
  struct Case {
    std::string what;
    std::string xml;
    std::size_t size;
    std::string_view ends_with;
  };
  const std::string a_cap(kMaxText, 'a');
  // With one byte of room left, the three-byte euro sign is dropped whole and the text ends one
  // byte short of the cap. Starting three bytes before the cap it fits exactly, and the "b" after
  // it is cut.
  const std::vector<Case> cases = {
      {"exactly the cap", "<a>" + a_cap + "</a>", kMaxText, "a"},
      {"one byte more", "<a>" + a_cap + "b</a>", kMaxText, "a"},
      {"a character across the cap", "<a>" + std::string(kMaxText - 1, 'a') + euro + "</a>", kMaxText - 1, "a"},
      {"a character ending at the cap", "<a>" + std::string(kMaxText - 3, 'a') + euro + "b</a>", kMaxText, euro},
      {"later nodes not read", "<a><b>" + a_cap + "</b><c>" + a_cap + "</c></a>", kMaxText, "a"},
  };
  for (const Case& c : cases) {
    const auto doc = xml::parse(c.xml, 100);
    ASSERT_TRUE(doc) << c.what;
    const std::string text = text_of(doc->root());
    EXPECT_EQ(text.size(), c.size) << c.what;
    // The size alone would not show whether the right bytes were kept, so the last character is
    // compared too.
    EXPECT_TRUE(text.ends_with(c.ends_with)) << c.what;
  }
  // Nested text and CDATA count, comments do not.
  const auto small = xml::parse("<a>x<!--c--><b>y<![CDATA[<z>]]></b>&amp;</a>", 100);
  // The result follows document order: "x", then "y" and the CDATA text "<z>" from the nested
  // element, then the entity as "&". The markup inside CDATA is plain text and opens no element.
  EXPECT_EQ(text_of(small->root()), "xy<z>&");
}

}  // namespace
}  // namespace tavrel::xfa::parse
