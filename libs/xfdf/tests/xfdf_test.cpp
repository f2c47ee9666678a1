// XFDF written from documents and its field section read back: the golden
// file of a small form, the tree of dotted names, every comment attribute,
// and names too long for any call stack.
#include <gtest/gtest.h>

#include <string>

#include "xfdf/fdf.h"
#include "xfdf/table.h"
#include "xfdf/xfdf.h"
#include "xfdf_fixture.h"

namespace tavrel::xfdf {
namespace {

using testing::Doc;
using testing::one_page;
using testing::person_form;

// This much is written even when both the comments and the fields are switched off, as the second
// check below shows.
constexpr const char* kHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<xfdf xmlns=\"http://ns.adobe.com/xfdf/\" xml:space=\"preserve\">\n";

// The page's widgets are form fields, not comments, so the annots element stays empty but is still
// written. The dotted names person.first and person.last share one outer field element, and the
// unticked box is written as Off.
TEST(Xfdf, GoldenFileOfTheSmallForm) {
  Doc d = person_form();
  EXPECT_EQ(export_xfdf(d.doc, true, true, "form.pdf"),
            std::string(kHead) +
                "<annots>\n"
                "</annots>\n"
                "<fields>\n"
                "<field name=\"person\"><field name=\"first\"><value>Ann</value></field>\n"
                "<field name=\"last\"><value>Lee</value></field>\n"
                "</field>\n"
                "<field name=\"agree\"><value>Off</value></field>\n"
                "</fields>\n"
                "<f href=\"form.pdf\"/>\n"
                "</xfdf>\n");
  EXPECT_EQ(export_xfdf(d.doc, false, false, "a&b.pdf"), std::string(kHead) + "<f href=\"a&amp;b.pdf\"/>\n</xfdf>\n");
}

// Each dot splits a name, and empty segments count: "a..b" makes three levels, the middle one
// unnamed. Adding a name again replaces its value but keeps its first place, so r comes before s
// with the value 3. A node may hold a value and children at once; the value is written first.
TEST(Xfdf, NameTree) {
  const struct {
    std::vector<std::pair<std::string, std::string>> fields;
    const char* written;
  } cases[] = {
      {{{"a..b", "x"}},
       "<field name=\"a\"><field name=\"\"><field name=\"b\"><value>x</value></field>\n</field>\n</field>\n"},
      {{{"a.", "x"}}, "<field name=\"a\"><field name=\"\"><value>x</value></field>\n</field>\n"},
      {{{"r", "1"}, {"s", "2"}, {"r", "3"}},
       "<field name=\"r\"><value>3</value></field>\n<field name=\"s\"><value>2</value></field>\n"},
      {{{"a", "1"}, {"a.b", "2"}},
       "<field name=\"a\"><value>1</value><field name=\"b\"><value>2</value></field>\n</field>\n"},
      {{{"", "<"}}, "<field name=\"\"><value>&lt;</value></field>\n"},
  };
  for (const auto& c : cases) {
    xfdf_fields::Tree tree;
    for (const auto& [name, value] : c.fields) tree.add(name, {value});
    std::string out;
    // The front node is the root above all names. It has no element of its own, so only its
    // children are written.
    for (const auto& [segment, child] : tree.nodes().front().children)
      xfdf_fields::write_node(tree, segment, child, out);
    EXPECT_EQ(out, c.written) << c.fields.front().first;
  }
}

// A field without a value keeps an element with no value child, while the push button is left out
// altogether. The list gets one value element per choice, unlike the joined "a, b" of the flat
// formats.
TEST(Xfdf, FieldKindsAndValues) {
  // A text field without a value, a push button, a list with two choices.
  Doc d = one_page("10 0 R 11 0 R 13 0 R");
  d.obj(10, "<< /Subtype /Widget /T (empty) /FT /Tx /Rect [0 0 10 10] >>")
      .obj(11, "<< /Subtype /Widget /T (push) /FT /Btn /Ff 65536 /Rect [0 0 10 10] >>")
      .obj(13, "<< /Subtype /Widget /T (list) /FT /Ch /Ff 2097152 /Opt [(a) (b) (c)] /V [(a) (c)] /Rect [0 0 9 9] >>");
  const std::string out = export_xfdf(d.doc, false, true, "");
  EXPECT_NE(out.find("<fields>\n<field name=\"empty\"></field>\n<field name=\"list\"><value>a</value><value>c</value>"
                     "</field>\n</fields>\n"),
            std::string::npos)
      << out;
}

// Every attribute and child the comment writer knows, on two pages; the
// reply on the first page names its parent on the second.
TEST(Xfdf, CommentElements) {
  Doc d;
  // The first page holds its annotations in a direct array, one of them a dictionary written in
  // place; the second page's /Annots is a reference to an array. Both shapes have to be followed.
  d.pages(
      {"/Annots [40 0 R 41 0 R 42 0 R 43 0 R 44 0 R 45 0 R 46 0 R 47 0 R 48 0 R "
       "<< /Subtype /Underline /Rect [1 1 2 2] /IRT 40 0 R >>]",
       "/Annots 60 0 R"});
  // Several entries are odd on purpose: a rectangle with its corners swapped, a name where /NM
  // usually has a string, a colour of two components, a number as a line ending, coordinate lists
  // of odd length, and a reply to a link that has no /NM.
  d.obj(60, "[49 0 R]")
      .obj(40,
           "<< /Type /Annot /Subtype /Square /Rect [100 200 50 20] /NM (sq) /T (Ann) /F 4 /C [0.5] /IC [1 0 0 0] /CA "
           "0.5 /BS << /W 2 /S /D >> /Contents (a\\rb) /Popup 46 0 R >>")
      .obj(41, "<< /Subtype /Text /Rect [0 0 10 10] /NM /r1 /RT /Group /C [0 1] /IRT 49 0 R /Name /Comment /F 0 >>")
      .obj(42,
           "<< /Subtype /FreeText /Rect [0 0 50 50] /CL [1 2 3 4] /RD [1 1 1 1] /IT /FreeTextCallout /LE /OpenArrow "
           "/DA (/Helv 12 Tf) /F 132 >>")
      .obj(43, "<< /Subtype /Line /Rect [0 0 5 5] /L [1 2 3 4] /LE [/OpenArrow 5] >>")
      .obj(44, "<< /Subtype /Ink /Rect [0 0 5 5] /InkList [[1 2 3 4 5] []] >>")
      .obj(45, "<< /Subtype /Polygon /Rect [0 0 5 5] /Vertices [1 2 3 4 5] /IT /PolygonCloud >>")
      .obj(46, "<< /Subtype /Popup /Rect [1 2 3 4] /Open true /Parent 40 0 R >>")
      .obj(47, "<< /Subtype /Link /Rect [0 0 5 5] >>")
      .obj(48, "<< /Subtype /Highlight /Rect [0 0 5 5] /QuadPoints [1 2 3 4 5 6 7 8.00001] /IRT 47 0 R /M (D:2024) >>")
      .obj(49, "<< /Subtype /Circle /Rect [0 0 5 5] /NM (c) /CreationDate (D:2023) /State (Accepted) >>");
  std::string out;
  xfdf_annots(d.doc, out);
  // The swapped rectangle comes out with its lower corner first, 50,20,100,200. The popup is
  // nested in its square and not repeated at the top level, and the link is left out. An odd last
  // coordinate is dropped, so 1 2 3 4 5 gives "1,2;3,4", while an empty ink stroke still gives a
  // gesture. The line's unusable second ending becomes "None", and 8.00001 is written as 8.
  EXPECT_EQ(out,
            "<square page=\"0\" rect=\"50,20,100,200\" name=\"sq\" title=\"Ann\" flags=\"print\" color=\"#808080\" "
            "interior-color=\"#00FFFF\" opacity=\"0.5\" width=\"2\"><contents>a&#13;b</contents>"
            "<popup page=\"0\" rect=\"1,2,3,4\" open=\"yes\"/></square>\n"
            "<text page=\"0\" rect=\"0,0,10,10\" name=\"r1\" replyType=\"Group\" icon=\"Comment\" "
            "inreplyto=\"c\"></text>\n"
            "<freetext page=\"0\" rect=\"0,0,50,50\" flags=\"print,locked\" callout=\"1,2,3,4\" fringe=\"1,1,1,1\" "
            "intent=\"FreeTextCallout\" head=\"OpenArrow\"><defaultappearance>/Helv 12 Tf</defaultappearance>"
            "</freetext>\n"
            "<line page=\"0\" rect=\"0,0,5,5\" start=\"1,2\" end=\"3,4\" head=\"OpenArrow\" tail=\"None\"></line>\n"
            "<ink page=\"0\" rect=\"0,0,5,5\"><inklist><gesture>1,2;3,4</gesture><gesture></gesture></inklist></ink>\n"
            "<polygon page=\"0\" rect=\"0,0,5,5\"><vertices>1,2;3,4</vertices></polygon>\n"
            "<highlight page=\"0\" rect=\"0,0,5,5\" date=\"D:2024\" coords=\"1,2,3,4,5,6,7,8\"></highlight>\n"
            "<underline page=\"0\" rect=\"1,1,2,2\" inreplyto=\"sq\"></underline>\n"
            "<circle page=\"1\" rect=\"0,0,5,5\" name=\"c\" creationdate=\"D:2023\" state=\"Accepted\"></circle>\n");
}

// The number of components picks the colour space: one is grey, three RGB, four CMYK; other counts
// and values that aren't arrays give no attribute. Components are clamped to 0 to 1 and rounded: 2
// gives FF, -1 gives 00, and 0.5 gives 127.5, written as 80 hexadecimal. In CMYK [0 0 0 0.5], half
// black leaves half of each channel, so it is 80 too.
TEST(Xfdf, Colours) {
  const struct {
    const char* c;
    const char* attribute;  // empty: none written
  } cases[] = {
      {"[0.5]", "#808080"},   {"[1 0 0 0]", "#00FFFF"},   {"[0 1]", ""},
      {"[1 0 0]", "#FF0000"}, {"[2 -1 0.5]", "#FF0080"},  {"[]", ""},
      {"/Red", ""},           {"[0 0 0 0.5]", "#808080"},
  };
  for (const auto& c : cases) {
    Doc d;
    d.pages({"/Annots [40 0 R]"});
    d.obj(40, std::string("<< /Subtype /Square /Rect [0 0 1 1] /C ") + c.c + " >>");
    std::string out;
    xfdf_annots(d.doc, out);
    const std::string expected = *c.attribute ? std::string(" color=\"") + c.attribute + "\"" : std::string();
    EXPECT_EQ(out, "<square page=\"0\" rect=\"0,0,1,1\"" + expected + "></square>\n") << c.c;
  }
}

// Parses the text and collects its pairs from the root down, starting with an empty name prefix. A
// text that doesn't parse fails the test but still returns an empty list, so the caller's
// comparison runs as well.
ValueList walk(std::string_view text) {
  auto doc = xml::parse(text, kMaxXmlNodes);
  EXPECT_TRUE(doc) << text;
  ValueList out;
  if (doc) walk_xfdf(doc->root(), "", out);
  return out;
}

// Names are joined with dots from the outer fields, and a field without a value element gives no
// pair. A field without a name attribute is dropped with everything inside it, and a value outside
// any field is ignored. Unlike the writer's tree, the reader keeps repeated names as separate
// pairs in document order. An empty value element counts as an empty string, and spaces are kept.
TEST(Xfdf, ReadingFieldSections) {
  using V = std::vector<std::string>;
  EXPECT_EQ(walk("<fields><field name=\"a\"><field name=\"b\"><value>1</value><value>2</value></field></field>"
                 "</fields>"),
            (ValueList{{"a.b", V{"1", "2"}}}));
  EXPECT_EQ(walk("<fields><field><field name=\"b\"><value>1</value></field></field><field name=\"c\"><value/>"
                 "</field></fields>"),
            (ValueList{{"c", V{""}}}));
  EXPECT_EQ(walk("<fields><field name=\"a\"><value>x</value><field name=\"b\"><value>y &amp; z</value></field>"
                 "</field><value>stray</value><field name=\"a\"><value>Off</value></field></fields>"),
            (ValueList{{"a", V{"x"}}, {"a.b", V{"y & z"}}, {"a", V{"Off"}}}));
  EXPECT_EQ(walk("<x:fields xmlns:x=\"http://ns.adobe.com/xfdf/\"><x:field name=\"n\"><x:value> 1 </x:value>"
                 "</x:field></x:fields>"),
            (ValueList{{"n", V{" 1 "}}}));
}

// A field name of a million dots is a path of a million segments: written
// without any recursion (and whole in the flat formats), read back as deep
// as XML nests.
TEST(Xfdf, HostileNamesExport) {
  Doc d = one_page("10 0 R");
  // A million dots separate 1,000,001 segments, all empty, so that many field elements are
  // expected below.
  d.obj(10, "<< /Subtype /Widget /FT /Tx /V (x) /Rect [0 0 1 1] /T (" + std::string(1'000'000, '.') + ") >>");
  const std::string out = export_xfdf(d.doc, false, true, "");
  std::size_t fields = 0;
  for (std::size_t at = out.find("<field "); at != std::string::npos; at = out.find("<field ", at + 1)) ++fields;
  EXPECT_EQ(fields, 1'000'001u);
  EXPECT_NE(out.find("<value>x</value></field>\n</field>\n"), std::string::npos);
  // The flat formats carry the name whole.
  const std::string dots(1'000'000, '.');
  EXPECT_NE(export_fdf(d.doc, true, true, "").find("<< /T (" + dots + ") /V (x) >>"), std::string::npos);
  // A dot can't start an XML name, so one underscore goes in front and the real name is kept in
  // xfdf:original.
  EXPECT_NE(export_data(d.doc, Format::Xml).find("<_" + dots + " xfdf:original=\"" + dots + "\">x</_"),
            std::string::npos);
  EXPECT_EQ(export_data(d.doc, Format::Csv), dots + "\nx\n");

  // The fields element is level 1, the 998 field elements fill levels 2 to 999 and the value
  // element is level 1000, exactly xml::kMaxDepth. One more field would make the parser refuse the
  // text.
  std::string nested;
  for (int i = 0; i < 998; ++i) nested += "<field name=\"s\">";
  nested += "<value>v</value>";
  for (int i = 0; i < 998; ++i) nested += "</field>";
  const ValueList read = walk("<fields>" + nested + "</fields>");
  ASSERT_EQ(read.size(), 1u);
  // 998 one-letter segments with 997 dots between them make 1995 characters.
  EXPECT_EQ(read.front().first.size(), 998u * 2 - 1);
}

// U+FFFE, U+FFFF and C0 controls in names and values are left out of the XML
// exports, which XML readers would refuse; the rest reads back.
TEST(Xfdf, ExportsHoldOnlyXmlCharacters) {
  Doc d = one_page("10 0 R");
  // Hex strings that start with the mark FEFF are read as UTF-16, which lets the form hold
  // characters the exports must drop. Only "ab" and "vwx" are left of the name and the value.
  d.obj(10, "<< /Subtype /Widget /FT /Tx /Rect [0 0 1 1] /T <FEFF0061FFFE0062> /V <FEFF0076FFFF00010077001F0078> >>");
  const std::string xfdf = export_xfdf(d.doc, false, true, "");
  const std::string xml = export_data(d.doc, Format::Xml);
  for (const std::string* out : {&xfdf, &xml}) {
    // The exports are UTF-8, so U+FFFE and U+FFFF are searched for as their three-byte sequences.
    for (const std::string_view banned : {"\xEF\xBF\xBE", "\xEF\xBF\xBF", "\x01", "\x1F"})
      EXPECT_EQ(out->find(banned), std::string::npos) << *out;
  }
  // The walk here starts at the fields element, so that section is cut out of the export. The 9 is
  // the length of the end tag, which has to stay in the slice for it to parse.
  const std::size_t from = xfdf.find("<fields>"), to = xfdf.find("</fields>");
  ASSERT_NE(to, std::string::npos);
  const ValueList expected{{"ab", {"vwx"}}};
  EXPECT_EQ(walk(xfdf.substr(from, to + 9 - from)), expected);
  EXPECT_EQ(read_table(xml), expected);
}

}  // namespace
}  // namespace tavrel::xfdf
