// Values merged into datasets texts, compared byte for byte with the texts
// expected: only the spliced places may differ.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "xfa/data.h"
#include "xfa/write_back.h"

namespace tavrel::xfa::data {
namespace {

// Feeds datasets texts and batches of changes to merge_all and compares the text and the notes
// that come back. The small builders below turn a path into a want or a removal, and the table in
// the first test pairs them with the exact output. merge_all returns no text when nothing has to
// change, and it reports values it could not write through the notes list passed in. The later
// tests cover reading back, the limits on new elements, and the helpers for notes, escaping and
// edits.
const std::string kNs = "http://www.xfa.org/schema/xfa-data/1.0/";

// A datasets packet whose data holds `body`.
std::string packet(std::string_view body) {
  // The line breaks and the space between the tags belong to the expected texts too, so a merge
  // that reformats them fails the comparison.
  return "<xfa:datasets xmlns:xfa=\"" + kNs + "\">\n <xfa:data>" + std::string(body) + "</xfa:data>\n</xfa:datasets>\n";
}

// The path is kept twice, parsed for finding the element and as text for the notes.
Want value(std::string_view som, std::string_view v) {
  return Want{std::string(som), som_to_path(som), std::string(v)};
}
// The flag asks for the element to exist without giving it a value: a missing one is created empty
// and an existing one keeps its text. An empty value() differs on both counts, as it creates
// nothing and empties what is there.
Want instance(std::string_view som) { return Want{std::string(som), som_to_path(som), {}, true}; }
DataBatch wants(std::vector<Want> w) { return DataBatch{DataBatch::Wants{std::move(w)}}; }
DataBatch removal(std::string_view som) { return DataBatch{DataBatch::Remove{som_to_path(som)}}; }

// One merge: the batches run in order on `in`, and both the text and the notes must match exactly.
struct Case {
  const char* name;
  std::string in;
  std::vector<DataBatch> batches;
  // None: the text stays as it is.
  std::optional<std::string> out;
  // Left out of a case, this still asserts something: the merge must produce no notes.
  std::vector<std::string> notes = {};
  // True when `in` is a whole XDP document, where a missing datasets packet is added; in a lone
  // packet the same lack leaves the text unchanged and gives a note.
  bool whole = false;
};

// A step without an index means index 0, so form1.name, form1.name[0] and form1[0].name are one
// element and the first want wins. A removal also takes the line break and indentation before the
// element. In the last case removing f.b deletes the first <b>, so the later want for f.b finds
// the one holding "keep" and replaces its text with "z".
TEST(Merge, SplicesOnlyWhatChanges) {
  // Its text reads "Main 1", so a want of " Main 1 " counts as equal and passes without a note.
  // Different text can't be split over the child elements, so it is refused with one.
  const std::string structured = packet("<addr><street>Main</street> <no>1</no></addr>");
  // Indexes start at 0: the two items are item[0] and item[1], so writing item[3] first needs an
  // empty item[2].
  const std::string two = packet("\n<form1>text<item>a</item><item>b</item>\n</form1>\n");
  const std::string same = packet("<form1><name>Old</name></form1>");
  const std::vector<Case> cases = {
      {"escaped value, nothing else changed",
       packet("\n  <form1 a='1'>\n   <!-- c --><?pi x?><name>Old</name>\n  </form1>\n"),
       {wants({value("form1.name", "A&B")})},
       packet("\n  <form1 a='1'>\n   <!-- c --><?pi x?><name>A&amp;B</name>\n  </form1>\n")},
      {"empty-element tag with a prefix and a quoted / and >",
       packet("<form1 xmlns:d='urn:d'><d:name x='/>' y=\"a>\"/></form1>"),
       {wants({value("form1.name", "x")})},
       packet("<form1 xmlns:d='urn:d'><d:name x='/>' y=\"a>\">x</d:name></form1>")},
      {"item[3] over two items appends two",
       two,
       {wants({value("form1.item[3]", "v")})},
       packet("\n<form1>text<item>a</item><item>b</item>\n<item></item><item>v</item></form1>\n")},
      {"empty value for a missing element writes nothing", same, {wants({value("form1.other", "")})}, std::nullopt},
      {"empty value for an existing element empties it",
       same,
       {wants({value("form1.name", "")})},
       packet("<form1><name></name></form1>")},
      {"structured content with equal text", structured, {wants({value("addr", " Main 1 ")})}, std::nullopt},
      {"structured content with other text",
       structured,
       {wants({value("addr", "Elm 2")})},
       std::nullopt,
       {"XFA data not written for fields whose data node holds structured content: addr"}},
      {"wants on one element: the first wins, one note",
       same,
       {wants({value("form1.name", "a"), value("form1.name[0]", "b"), value("form1[0].name", "c")})},
       packet("<form1><name>a</name></form1>"),
       {"XFA data not written for fields bound to the same data node as another field"}},
      {"no data element under datasets",
       "<datasets><other/></datasets>",
       {wants({value("form1.name", "x")})},
       "<datasets><other/><data><form1><name>x</name></form1></data></datasets>"},
      {"no data element under xfa:datasets",
       "<xfa:datasets xmlns:xfa=\"" + kNs + "\"></xfa:datasets>",
       {wants({value("form1.name", "x")})},
       "<xfa:datasets xmlns:xfa=\"" + kNs + "\"><xfa:data><form1><name>x</name></form1></xfa:data></xfa:datasets>"},
      {"a removal takes its indentation",
       packet("\n  <form1>\n    <a>1</a>\n    <b>2</b>\n  </form1>\n"),
       {removal("form1.b")},
       packet("\n  <form1>\n    <a>1</a>\n  </form1>\n")},
      {"a removal of nothing", same, {removal("form1.name[1]")}, std::nullopt},
      {"a form feed is dropped with the note",
       same,
       {wants({value("form1.name", "a\fb")})},
       packet("<form1><name>ab</name></form1>"),
       {"Characters XML can't hold were left out of the XFA data of: form1.name"}},
      {"undeclared xfa prefix, no wrapper left",
       "<xfa:datasets><xfa:data><form1><name>Old</name></form1></xfa:data></xfa:datasets>",
       {wants({value("form1.name", "New")})},
       "<xfa:datasets><xfa:data><form1><name>New</name></form1></xfa:data></xfa:datasets>"},
      {"carriage return as a reference",
       same,
       {wants({value("form1.name", "a\r\nb")})},
       packet("<form1><name>a&#xD;\nb</name></form1>")},
      {"a document type declaration",
       "<!DOCTYPE d>" + same,
       {wants({value("form1.name", "x")})},
       std::nullopt,
       {"The XFA data could not be read (document type declarations are not allowed at line 1 column 12); the field "
        "values were not written to it"}},
      {"no datasets element in a packet",
       "<other/>",
       {wants({value("form1.name", "x")})},
       std::nullopt,
       {"The XFA datasets packet holds no datasets element; the field values were not written to it"}},
      {"no datasets element in a whole document: a packet is added",
       "<xdp:xdp xmlns:xdp='http://ns.adobe.com/xdp/'><template/>\n</xdp:xdp>",
       {wants({value("form1.name", "x")})},
       "<xdp:xdp xmlns:xdp='http://ns.adobe.com/xdp/'><template/>\n<xfa:datasets xmlns:xfa=\"" + kNs +
           "\"><xfa:data><form1><name>x</name></form1></xfa:data></xfa:datasets></xdp:xdp>",
       {},
       true},
      {"an instance want keeps the value of an earlier want",
       same,
       {wants({value("form1.row", "1"), instance("form1.row"), instance("form1.row[1]")})},
       packet("<form1><name>Old</name><row>1</row><row></row></form1>")},
      {"new names made XML-safe",
       same,
       {wants({value("form1.n\xC3\xA4me x", "1"), value("form1.1st", "2")})},
       packet("<form1><name>Old</name><n_me_x>1</n_me_x><_1st>2</_1st></form1>")},
      {"batches run on one another's results",
       packet("<f><a>0</a><b>old</b><b>keep</b></f>"),
       {wants({value("f.a", "2")}), removal("f.b"), wants({value("f.a", "3"), value("f.b", "z")})},
       packet("<f><a>3</a><b>z</b></f>")},
  };
  for (const Case& c : cases) {
    // merge_all adds to the list it is given, so each case needs its own.
    std::vector<std::string> notes;
    EXPECT_EQ(merge_all(c.in, c.whole, c.batches, notes), c.out) << c.name;
    EXPECT_EQ(notes, c.notes) << c.name;
  }
}

// An XML parser turns a literal carriage return, alone or before a line feed, into a line feed.
// The value survives reading back because carriage returns are written as character references.
TEST(Merge, CarriageReturnReadsBack) {
  std::vector<std::string> notes;
  const auto out = merge_all(packet("<f><a/></f>"), false, {wants({value("f.a", "x\ry\r\n")})}, notes);
  ASSERT_TRUE(out);
  const auto tree = parse_datasets(*out);
  ASSERT_TRUE(tree);
  EXPECT_EQ(tree->text_at(som_to_path("f.a")), "x\ry\r\n");
}

// r[9999] needs 10,000 elements and s[9999] another 10,000, which uses up the budget exactly. The
// two that f.t[1] would need are then refused, although that path is short.
TEST(Merge, LimitsOfNewElements) {
  std::string deep = "f";
  for (int i = 0; i < 64; ++i) deep += ".d";
  std::vector<std::string> notes;
  // 65 steps below the data element, and an occurrence past the limit, are
  // not created; 20,000 new elements are the budget of a whole batch.
  const auto out = merge_all(packet("<f/>"), false,
                             {wants({value("f.d." + deep.substr(2), "x"), value("f.r[10001]", "y"),
                                     value("f.r[9999]", "z"), value("f.s[9999]", "w"), value("f.t[1]", "v")})},
                             notes);
  ASSERT_TRUE(out);
  // Counts plain opening tags, which is how new elements without attributes are written.
  auto count = [&](std::string_view tag) {
    std::size_t n = 0;
    for (std::size_t at = out->find(tag); at != std::string::npos; at = out->find(tag, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count("<r>"), 10'000u);
  EXPECT_EQ(count("<s>"), 10'000u);
  // A refused want leaves nothing behind, not even the first elements of its path.
  EXPECT_EQ(count("<t>") + count("<d>"), 0u);
  // z sits in the last <r>, and the first <s> follows it directly, empty, because its value
  // belongs to s[9999].
  EXPECT_NE(out->find("<r>z</r><s></s>"), std::string::npos);
  // Paths refused for depth, for their index and for the budget share one note, in the order of
  // the wants.
  EXPECT_EQ(notes, std::vector<std::string>{"XFA data not written for fields whose data path is too deep or repeats "
                                            "too often: f.d." +
                                            deep.substr(2) + ", f.r[10001], f.t[1]"});
}

TEST(Merge, NotesAreCapped) {
  std::vector<std::string> notes;
  for (const char* som : {"a", "b", "c", "d", "e", "f", "g"}) skipped(notes, "M", som);
  // A note names five fields; the sixth turns into "…" and the seventh adds nothing.
  EXPECT_EQ(notes, std::vector<std::string>{"M: a, b, c, d, e, …"});
  for (int i = 1; i < 20; ++i) skipped(notes, "N" + std::to_string(i), "x");
  // "M" and N1 to N19 make 20, the most notes kept.
  ASSERT_EQ(notes.size(), 20u);
  skipped(notes, "Other", "y");
  // The limit applies to new messages; one already in the list still takes more names.
  skipped(notes, "N3", "z");
  EXPECT_EQ(notes.size(), 20u);
  // "M" is at index 0, so N3 is at index 3.
  EXPECT_EQ(notes[3], "N3: x, z");
}

TEST(Merge, EscapeAndNames) {
  // The flag tells whether characters were dropped, here U+007F, U+0085, U+FFFE, U+0001 and the
  // stray byte FF. Escaping alone does not set it, and the apostrophe, tab and line feed stay as
  // they are.
  EXPECT_EQ(escape("a&<>\"'\t\n\r\x7F\xC2\x85\xEF\xBF\xBE\x01\xFF\xC3\xA9"),
            std::pair(std::string("a&amp;&lt;&gt;&quot;'\t\n&#xD;\xC3\xA9"), true));
  EXPECT_EQ(escape("plain \xE2\x82\xAC"), std::pair(std::string("plain \xE2\x82\xAC"), false));
  EXPECT_EQ(safe_name(""), "_");
  // "-" and "." may stand inside an XML name but not start it, so "_" is put in front and nothing
  // is replaced.
  EXPECT_EQ(safe_name("-a.b"), "_-a.b");
  // The literal is split because a hex escape takes every hex digit after it, and the 9 would join
  // \xAC. The euro sign becomes a single "_", not one for each byte.
  EXPECT_EQ(safe_name("_\xE2\x82\xAC"
                      "9"),
            "__9");
  EXPECT_EQ(qname("<x:y a='1'/>", 0, 12), "x:y");
  EXPECT_EQ(qname("<>", 0, 2), std::nullopt);
  // Offset 4 is where </a> begins; an equal start and end make the edit a pure insertion after
  // "t".
  EXPECT_EQ(append_edit("<a>t</a>", 0, 8, "<b/>"), (Edit{"<b/>", 4, 4}));
  // The ">" inside the quotes does not end the tag. The edit replaces the "/>" at 10 to 12 and
  // opens the element, repeating its prefix in the end tag.
  EXPECT_EQ(append_edit("<p:a x='>'/>", 0, 12, "c"), (Edit{">c</p:a>", 10, 12}));
  // The quote is never closed, so the tag has no end and no edit is possible.
  EXPECT_EQ(append_edit("<a x='>", 0, 7, "c"), std::nullopt);
}

}  // namespace
}  // namespace tavrel::xfa::data
