// XML form data, CSV and tab-separated text: what the writers make, what the
// reader takes, the formula guard, and every export read back to its pairs.
#include <gtest/gtest.h>

#include <string>

#include "forms/listing.h"
#include "xfdf/table.h"
#include "xfdf_fixture.h"

namespace tavrel::xfdf {
namespace {

using testing::Doc;
using testing::one_page;
using V = std::vector<std::string>;

// Text fields named and filled as given (PDF string syntax), then a list
// box with a and b chosen and an unticked check box.
Doc form_of(const std::vector<std::pair<std::string, std::string>>& texts) {
  // The text fields take objects 40, 41 and so on, clear of 10, 11 and 30 used below. Their
  // references go first in /Fields, so the list box and the check box are the last two columns or
  // elements of an export.
  std::string fields;
  for (std::size_t i = 0; i < texts.size(); ++i) fields += std::to_string(40 + i) + " 0 R ";
  Doc d = one_page(fields + "10 0 R 11 0 R");
  // Name and value are spliced in raw, so a caller passes a whole PDF string with its parentheses.
  // A doubled backslash in the C++ literal leaves a PDF escape such as \r for the PDF reader to
  // resolve.
  for (std::size_t i = 0; i < texts.size(); ++i)
    d.obj(static_cast<std::uint32_t>(40 + i),
          "<< /FT /Tx /T " + texts[i].first + " /V " + texts[i].second + " /Rect [0 0 9 9] /Subtype /Widget >>");
  d.obj(10, "<< /Subtype /Widget /T (l) /FT /Ch /Ff 2097152 /Opt [(a) (b)] /V [(a) (b)] /Rect [0 0 9 9] >>")
      .obj(11, "<< /Subtype /Widget /T (c) /FT /Btn /Rect [0 0 9 9] /AP << /N << /Yes 30 0 R /Off 30 0 R >> >> >>")
      .obj(30, "<< >>");
  return d;
}

// A name that can't be an element name is altered and kept in xfdf:original: "1st Name" gets a
// leading underscore because of its digit, and its space becomes one too. "(p)" needs no extra
// prefix, since its replaced parenthesis already starts the name. The carriage return must be
// written as &#13;, because an XML parser turns a raw one into a line feed.
TEST(Table, XmlFormData) {
  Doc d = form_of({{"(1st Name)", "(Ann)"}, {"(a.b)", "(x<y\\r)"}, {"(_ok-1)", "()"}, {"(\\(p\\))", "(q)"}});
  EXPECT_EQ(export_data(d.doc, Format::Xml),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<fields xmlns:xfdf=\"http://ns.adobe.com/xfdf-transition/\">\n"
            "<_1st_Name xfdf:original=\"1st Name\">Ann</_1st_Name>\n"
            "<a.b>x&lt;y&#13;</a.b>\n"
            "<_ok-1></_ok-1>\n"
            "<_p_ xfdf:original=\"(p)\">q</_p_>\n"
            "<l>a, b</l>\n"
            "<c>Off</c>\n"
            "</fields>\n");
}

// In CSV a quote, comma or line feed makes a cell quoted, but a lone carriage return doesn't. Tab
// text has no quoting, so each tab, carriage return and line feed in a value becomes one space.
TEST(Table, CsvAndTabText) {
  Doc d = form_of({{"(q)", "(say \"hi\")"},
                   {"(cr)", "(x\\ry)"},
                   {"(lf)", "(x\\ny)"},
                   {"(f)", "(=1+1)"},
                   {"(n)", "(-5)"},
                   {"(t)", "(x\\ty\\nz)"}});
  EXPECT_EQ(export_data(d.doc, Format::Csv),
            "q,cr,lf,f,n,t,l,c\n\"say \"\"hi\"\"\",x\ry,\"x\ny\",'=1+1,-5,\"x\ty\nz\",\"a, b\",Off\n");
  EXPECT_EQ(export_data(d.doc, Format::Text),
            "q\tcr\tlf\tf\tn\tt\tl\tc\nsay \"hi\"\tx y\tx y\t'=1+1\t-5\tx y z\ta, b\tOff\n");
  // Without fields the header row and the value row are still written, both empty, hence two line
  // ends.
  Doc empty = one_page("");
  EXPECT_EQ(export_data(empty.doc, Format::Csv), "\n\n");
  EXPECT_EQ(export_data(empty.doc, Format::Text), "\n\n");
}

// A cell is guarded when a formula character comes first, even after a space, unless the whole
// text is a signed number: "-5" stays, "-1+2" and "-" don't. Text that already looks guarded, such
// as "'=x", gets a second apostrophe, or unguarding would strip one that belongs to the value.
TEST(Table, FormulaGuard) {
  const struct {
    const char* text;
    const char* cell;
  } cases[] = {
      {"=1+1", "'=1+1"}, {" @x", "' @x"},  {"-1+2", "'-1+2"}, {"+A1", "'+A1"}, {"\tx", "'\tx"}, {"\rx", "'\rx"},
      {"-5", "-5"},      {"-0.5", "-0.5"}, {"+3", "+3"},      {"-.5", "-.5"},  {"-", "'-"},     {"hello", "hello"},
      {"", ""},          {"'=x", "''=x"},  {"' @x", "'' @x"}, {"'a", "'a"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(guard_cell(c.text), c.cell) << c.text;
    EXPECT_EQ(unguard_cell(guard_cell(c.text)), c.text) << c.text;
  }
  // An apostrophe that guards nothing belongs to the text and must survive.
  EXPECT_EQ(unguard_cell("'hello"), "'hello");
  EXPECT_EQ(unguard_cell("'''a"), "'''a");
}

// Names come from the first non-blank row and values from the next; later rows are ignored. Pairs
// stop at the shorter row, so "a,b,c" over "1,2" gives no c. In XML the root's child elements are
// the fields, and deeper elements such as d give no pair of their own.
TEST(Table, Reading) {
  const struct {
    std::string text;
    std::optional<ValueList> pairs;  // none: the error below
    const char* error = "";
  } cases[] = {
      {"Name,Age\nAnn,30\n", ValueList{{"Name", V{"Ann"}}, {"Age", V{"30"}}}},
      {"Name,Age\r\nAnn,30\r\n", ValueList{{"Name", V{"Ann"}}, {"Age", V{"30"}}}},
      {"\xEF\xBB\xBF\n\na,b,c\n\n1,2\n3,4,5\n", ValueList{{"a", V{"1"}}, {"b", V{"2"}}}},
      {"a,b\n1,2,3", ValueList{{"a", V{"1"}}, {"b", V{"2"}}}},
      {"\"x,y\",b\n\"1,\n2\",\"q\"\"\"\n", ValueList{{"x,y", V{"1,\n2"}}, {"b", V{"q\""}}}},
      {"a\rb,c\nd", ValueList{{"a\rb", V{"d"}}}},
      {"'=f,'hello\n'-1+2,'-5", ValueList{{"=f", V{"-1+2"}}, {"'hello", V{"'-5"}}}},
      {"a\tb\r\n1\t\r\nignored\tline\n", ValueList{{"a", V{"1"}}, {"b", V{""}}}},
      {"a\tb\tc\n1\t'@x\n", ValueList{{"a", V{"1"}}, {"b", V{"@x"}}}},
      {"a\tb\n", std::nullopt, "this file isn't XFDF, FDF, XML or text form data"},
      {"a,b\n", std::nullopt, "this file isn't XFDF, FDF, XML or text form data"},
      {"\n\n\n", std::nullopt, "this file isn't XFDF, FDF, XML or text form data"},
      {"", std::nullopt, "this file isn't XFDF, FDF, XML or text form data"},
      {"<r><a/><b>t &amp; u</b><c><d>e</d></c>text<!-- x --><e>  </e></r>",
       ValueList{{"a", V{""}}, {"b", V{"t & u"}}, {"c", V{""}}, {"e", V{"  "}}}},
      {" \n<r><x:a xmlns:x=\"u\" x:original=\"1 a\">v</x:a><b original=\"B\">w</b></r>",
       ValueList{{"1 a", V{"v"}}, {"B", V{"w"}}}},
      {"<r>", std::nullopt, "the file can't be read: "},
      {"<!DOCTYPE r><r/>", std::nullopt, "the file can't be read: document type declarations are not allowed"},
  };
  for (const auto& c : cases) {
    auto read = read_table(c.text);
    if (c.pairs) {
      EXPECT_EQ(read, *c.pairs) << c.text;
    } else {
      ASSERT_FALSE(read) << c.text;
      // Only the start is compared, so a case can leave the parser's own wording open.
      EXPECT_TRUE(read.error().display().starts_with(c.error)) << c.text << ": " << read.error().display();
    }
  }
}

// Every format's export reads back to the names and values of the form
// (tab text without its tabs and line ends).
TEST(Table, ExportsReadBack) {
  Doc d = form_of({{"(1st Name)", "(=HYPERLINK\\(\"x\"\\))"},
                   {"(a, b)", "(\"q\", \\r\\n)"},
                   {"(-1)", "(-1+2)"},
                   {"(Gr\\303\\274\\303\\237e \\302\\265)", "( @x)"},
                   {"(  )", "()"}});
  // The expected pairs come from the form itself, joined as the flat formats join them: the list's
  // two choices become the single value "a, b".
  std::vector<std::pair<std::string, std::string>> expected;
  for (const auto& field : forms::fields_with_adopted(d.doc).fields) {
    std::string value;
    for (const auto& v : field.value) value += (value.empty() ? "" : ", ") + v;
    const bool button = field.kind == forms::FieldKind::CheckBox || field.kind == forms::FieldKind::Radio;
    expected.emplace_back(field.name, button && field.value.empty() ? std::string("Off") : value);
  }
  // Five text fields, the list box and the check box; the count keeps the loops below from passing
  // on a form read short.
  ASSERT_EQ(expected.size(), 7u);
  for (const Format format : {Format::Xml, Format::Csv, Format::Text}) {
    auto read = read_table(export_data(d.doc, format));
    ASSERT_TRUE(read) << int(format.value);
    ASSERT_EQ(read->size(), expected.size()) << int(format.value);
    for (std::size_t i = 0; i < expected.size(); ++i) {
      // The pair is copied, so blanking characters for tab text leaves the expected list intact.
      auto [name, value] = expected[i];
      if (format == Format::Text)
        for (std::string* text : {&name, &value})
          for (char& c : *text)
            if (c == '\t' || c == '\n' || c == '\r') c = ' ';
      EXPECT_EQ((*read)[i].first, name) << int(format.value);
      EXPECT_EQ((*read)[i].second, V{value}) << int(format.value) << " " << name;
    }
  }
}

}  // namespace
}  // namespace tavrel::xfdf
