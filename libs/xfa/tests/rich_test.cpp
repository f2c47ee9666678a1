// Rich text walked into paragraphs and runs, and plain text as paragraphs.
#include <gtest/gtest.h>

#include "show.h"
#include "xfa/parse_rich.h"
#include "xfa/text.h"

namespace tavrel::xfa::parse::parse_rich {
namespace {

using testing::Row;
using testing::show;

// Turns paragraphs and runs into one compact string per case, so that each row can compare a whole
// result at a glance. walked reads the XML, runs walk and passes the paragraphs with their marks
// to show_paragraphs, which prints each run through show_run; plain does the same for text::plain.
// A style part is printed only when it is set, so an explicit false reads as b0 while an unset
// value leaves no trace.
std::string show_run(const model::Run& r) {
  std::string out = "\"" + r.text + "\"";
  if (r.embed) out += " #" + *r.embed;
  if (r.size) out += " size " + show(*r.size);
  if (r.bold) out += *r.bold ? " b1" : " b0";
  if (r.italic) out += *r.italic ? " i1" : " i0";
  if (r.underline) out += *r.underline ? " u1" : " u0";
  return out;
}

// Paragraphs as "align[*]: run + run | …", * marking a line break's.
std::string show_paragraphs(const std::vector<model::Paragraph>& paragraphs, const std::vector<bool>& marks) {
  std::string out;
  for (std::size_t i = 0; i < paragraphs.size(); ++i) {
    if (i > 0) out += " | ";
    out += paragraphs[i].align ? show(paragraphs[i].align) : "";
    // The bound is checked because marks is a separate vector; a short one prints without a star
    // instead of reading past its end.
    if (i < marks.size() && marks[i]) out += "*";
    out += ":";
    for (std::size_t r = 0; r < paragraphs[i].runs.size(); ++r)
      out += (r == 0 ? " " : " + ") + show_run(paragraphs[i].runs[r]);
  }
  return out;
}

std::string walked(const std::string& xml, const RunStyle& start = {}) {
  return testing::with_element(xml, [&](xml::Node root) {
    std::vector<model::Paragraph> paragraphs;
    std::vector<bool> marks;
    // walk fills two vectors that run in parallel, one mark for each paragraph. The sizes are
    // checked for every row, because a missing mark would not show in the text. The last argument
    // is the starting depth.
    walk(root, start, paragraphs, marks, 0);
    EXPECT_EQ(marks.size(), paragraphs.size()) << xml;
    return show_paragraphs(paragraphs, marks);
  });
}

// The body is level 0, so the text stands in an element exactly `levels` down. The rows use 64,
// which is kept, and 65, which is dropped.
std::string nested(std::size_t levels) {
  std::string open, close;
  for (std::size_t i = 0; i < levels; ++i) {
    open += "<span>";
    close += "</span>";
  }
  return "<body>" + open + "deep" + close + "</body>";
}

// Plain text has no marks to show, so each paragraph gets a false one.
std::string plain(std::string_view text) {
  const auto paragraphs = text::plain(text);
  return show_paragraphs(paragraphs, std::vector<bool>(paragraphs.size(), false));
}

TEST(XfaRichText, WalkAndPlainText) {
  // A final "| :" is the empty paragraph opened when a p ends; text after the p goes there,
  // without the p's alignment. Sizes come out in points: 2.5mm is 2.5 * 72 / 25.4 = 7.0866.
  const std::vector<Row> rows = {
      {"a line break between texts", [] { return walked("<body>a<br/>b</body>"); }, ": \"a\" | *: \"b\""},
      {"a centred paragraph", [] { return walked("<body><p style='text-align:center'>x</p></body>"); },
       "center: \"x\" | :"},
      {"the first readable text-align counts",
       [] { return walked("<body><p style='text-align: middle; text-align : right ;text-align:left'>x</p>y</body>"); },
       "right: \"x\" | : \"y\""},
      {"a line break's children are not read", [] { return walked("<body><br>gone</br></body>"); }, "*:"},
      {"weight 700", [] { return walked("<body><span style='font-weight:700'>x</span></body>"); }, ": \"x\" b1"},
      {"weight 500", [] { return walked("<body><span style='font-weight:500'>x</span></body>"); }, ": \"x\" b0"},
      {"weight bolder", [] { return walked("<body><span style='font-weight:bolder'>x</span></body>"); }, ": \"x\" b0"},
      {"weight +600, 32 bits and past",
       [] {
         // A sign is accepted, and 4294967295, the largest 32-bit value, still counts as bold. One
         // more does not fit and gives an explicit b0, as does the empty value.
         return walked(
             "<body><span style='font-weight:+600'>a</span><span style='font-weight:4294967295'>b</span>"
             "<span style='font-weight:4294967296'>c</span><span style='font-weight:'>d</span></body>");
       },
       ": \"a\" b1 + \"b\" b1 + \"c\" b0 + \"d\" b0"},
      {"b inside normal weight", [] { return walked("<body><span style='font-weight:normal'><b>x</b></span></body>"); },
       ": \"x\" b1"},
      {"i, u, style and decoration",
       [] {
         // Oblique counts as italic, and underline is found among several decorations. The values
         // normal and none give an explicit false, which can switch off an inherited style.
         return walked(
             "<body><i>a</i><u>b</u><span style='font-style:oblique;text-decoration:overline underline'>c</span>"
             "<span style='font-style:normal; text-decoration:none'>d</span></body>");
       },
       ": \"a\" i1 + \"b\" u1 + \"c\" i1 u1 + \"d\" i0 u0"},
      {"font-size 0 drops an inherited size",
       [] { return walked("<body><span style='font-size:12pt'>a<span style='font-size:0'>b</span></span></body>"); },
       ": \"a\" size 12 + \"b\""},
      {"font-size in an unsupported unit drops it",
       [] {
         // The starting size of 9 is dropped as well: a size that cannot be read leaves the run
         // without one instead of falling back on the inherited size.
         return walked("<body><font style='font-size:12em'>x</font></body>", RunStyle{9, {}, {}, {}});
       },
       ": \"x\""},
      {"font-size in millimetres", [] { return walked("<body><span style='font-size: 2.5mm'>x</span></body>"); },
       ": \"x\" size 7.086614173228347"},
      {"later declarations win, parts without a colon are skipped",
       [] { return walked("<body><span style='font-style:italic; bold; font-style:normal;;'>x</span></body>"); },
       ": \"x\" i0"},
      {"an embedded field",
       [] {
         // The name comes from xfa:embed, not from the embed after it, and loses both number
         // signs; the one in the expected text is added by show_run. A size without a unit is in
         // points.
         return walked(
             "<body><span xmlns:xfa='urn:x' xfa:embed='##total' embed='#second' style='font-size:8'/></body>");
       },
       ": \"\" #total size 8"},
      {"an embedded field inside b", [] { return walked("<body><b embed='page'>x</b></body>"); },
       ": \"\" #page b1 + \"x\" b1"},
      {"unknown elements keep the style",
       [] { return walked("<body><span style='font-size:10'><html><body>x</body></html></span></body>"); },
       ": \"x\" size 10"},
      {"elements by local name, comments and instructions skipped",
       [] { return walked("<body xmlns='http://www.w3.org/1999/xhtml'><!--c--><?pi?><p>x<![CDATA[y]]></p></body>"); },
       ": \"x\" + \"y\" | :"},
      {"the starting style",
       [] {
         // The underline is left unset, so nothing is printed for it, while the false italic shows
         // as i0.
         return walked("<body>x</body>", RunStyle{11, true, false, std::nullopt});
       },
       ": \"x\" size 11 b1 i0"},
      {"text in an element 64 levels down stays", [] { return walked(nested(64)); }, ": \"deep\""},
      {"text in an element 65 levels down is dropped", [] { return walked(nested(65)); }, ""},

      // Plain text, one paragraph per line.
      {"CR LF and LF", [] { return plain("a\r\nb\n"); }, ": \"a\" | : \"b\" | : \"\""},
      {"no final line end", [] { return plain("a\rb"); }, ": \"a\" | : \"b\""},
      {"the empty text", [] { return plain(""); }, ": \"\""},
      {"LF CR, line and paragraph separators",
       [] {
         // LF CR makes two line ends, unlike CR LF, and the separators U+2028 and U+2029 end a
         // line each. The literal is split before "c" because the hex escape would otherwise take
         // that letter as another digit.
         return plain(
             "a\n\rb\xE2\x80\xA8"
             "c\xE2\x80\xA9\xE2\x80\xA8");
       },
       ": \"a\" | : \"\" | : \"b\" | : \"c\" | : \"\" | : \"\""},
  };
  testing::check_rows(rows);
}

TEST(XfaRichText, PushRunStartsAParagraphWhenThereIsNone) {
  std::vector<model::Paragraph> paragraphs;
  std::vector<bool> marks;
  // With both vectors empty, the first run has to open a paragraph and add its mark. The second
  // run joins that paragraph, so one mark is left.
  push_run(paragraphs, marks, model::Run{"a"});
  push_run(paragraphs, marks, model::Run{"b"});
  EXPECT_EQ(show_paragraphs(paragraphs, marks), ": \"a\" + \"b\"");
  EXPECT_EQ(marks, std::vector<bool>{false});
}

}  // namespace
}  // namespace tavrel::xfa::parse::parse_rich
