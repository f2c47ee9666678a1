// FDF written byte by byte and read back: the golden root object, offsets
// that land on their objects, each kind of field entry, self-contained
// comment copies, and the field walk over hostile trees.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "cos/writer.h"
#include "test_file.h"
#include "xfdf/fdf.h"
#include "xfdf_fixture.h"

namespace tavrel::xfdf {
namespace {

using testing::buffer;
using testing::Doc;
using testing::one_page;
using testing::person_form;
using V = std::vector<std::string>;

// Nine bytes of version line, then a percent sign, four bytes above 127 and a line feed: 9 + 1 + 4
// + 1 = 15. Object 1 follows directly, which is why its offset in the golden files is 0000000015.
constexpr std::string_view kHeader = "%FDF-1.2\n%\xE2\xE3\xCF\xD3\n";
static_assert(kHeader.size() == 15);

// A file that won't open is recorded as a failure, with its bytes in the message, and an empty
// document stands in so that the caller still gets a value.
cos::Document open(const std::string& bytes) {
  auto doc = cos::Document::open(buffer(bytes));
  EXPECT_TRUE(doc) << bytes;
  return doc ? std::move(*doc) : cos::Document::new_empty();
}

// Every cross-reference offset lands on "N 0 obj" of its number, and
// startxref on "xref".
void expect_offsets_hold(const std::string& file) {
  // The search runs from the end to take the last startxref; the 10 added below is the length of
  // the keyword and its line feed.
  const std::size_t startxref = file.rfind("startxref\n");
  ASSERT_NE(startxref, std::string::npos);
  const std::size_t xref = std::stoul(file.substr(startxref + 10));
  ASSERT_EQ(file.compare(xref, 5, "xref\n"), 0) << xref;
  // Seven bytes on from "xref" lies the object count: five for the keyword line and two for the "0
  // " that opens the subsection.
  const std::size_t count = std::stoul(file.substr(xref + 7));
  // Row 0 is the head of the free list and points at no object, so the check starts at 1.
  for (std::size_t num = 1; num < count; ++num) {
    // The line feed found here ends the "0 N" line, so row 0 begins one byte later. Rows are
    // exactly 20 bytes long, which puts object 3 at 60 bytes past that point. The leading xref and
    // the one subtracted cancel out.
    const std::size_t row = xref + file.find('\n', xref + 5) - xref + 1 + 20 * num;
    const std::size_t offset = std::stoul(file.substr(row, 10));
    const std::string head = std::to_string(num) + " 0 obj\n";
    EXPECT_EQ(file.compare(offset, head.size(), head), 0) << num << " at " << offset;
  }
}

TEST(Fdf, GoldenFiles) {
  Doc single = one_page("10 0 R");
  single.obj(10, "<< /Subtype /Widget /T (name) /FT /Tx /V (Ann) /Rect [0 0 9 9] >>");
  // The second argument asks for comments, the third for fields. The cross-reference table starts
  // at 97 because object 1 takes 82 bytes after the 15 of the header; any change to the spacing of
  // the root moves that number.
  const std::string fields = export_fdf(single.doc, false, true, "form.pdf");
  EXPECT_EQ(fields, std::string(kHeader) +
                        "1 0 obj\n<< /FDF << /Fields [<< /T (name) /V (Ann) >> ] /F (form.pdf) >> >>\nendobj\n"
                        "xref\n0 2\n0000000000 65535 f \n0000000015 00000 n \n"
                        "trailer\n<< /Root 1 0 R >>\nstartxref\n97\n%%EOF\n");
  expect_offsets_hold(fields);

  Doc d = person_form();
  // A part that wasn't asked for leaves no key at all. Dropping the 36 bytes of the /Fields entry
  // moves startxref from 97 to 61.
  const std::string neither = export_fdf(d.doc, false, false, "form.pdf");
  EXPECT_EQ(neither, std::string(kHeader) +
                         "1 0 obj\n<< /FDF << /F (form.pdf) >> >>\nendobj\nxref\n0 2\n"
                         "0000000000 65535 f \n0000000015 00000 n \ntrailer\n<< /Root 1 0 R >>\n"
                         "startxref\n61\n%%EOF\n");
  expect_offsets_hold(neither);

  // A comment and its reply as objects 2 and 3: page links dropped, the
  // reply link renumbered, the page index last.
  Doc c;
  c.pages({"/Annots [40 0 R 41 0 R]"});
  c.obj(40, "<< /Type /Annot /Subtype /Square /Rect [0 0 9 9] /NM (p) /P 1 0 R >>")
      .obj(41, "<< /Subtype /Text /Rect [1 1 2 2] /IRT 40 0 R /Contents (re) >>");
  // Both parts are asked for here but the page has no fields, so /Fields is written as an empty
  // array instead of being left out. The last check of this test shows the same for /Annots.
  const std::string both = export_fdf(c.doc, true, true, "c.pdf");
  EXPECT_EQ(both, std::string(kHeader) +
                      "1 0 obj\n<< /FDF << /Fields [] /Annots [2 0 R 3 0 R ] /F (c.pdf) >> >>\nendobj\n"
                      "2 0 obj\n<</Type /Annot/Subtype /Square/Rect [0 0 9 9]/NM (p)/Page 0>>\nendobj\n"
                      "3 0 obj\n<</Subtype /Text/Rect [1 1 2 2]/Contents (re)/IRT 2 0 R/Page 0>>\nendobj\n"
                      "xref\n0 4\n0000000000 65535 f \n0000000015 00000 n \n0000000092 00000 n \n"
                      "0000000169 00000 n \ntrailer\n<< /Root 1 0 R >>\nstartxref\n249\n%%EOF\n");
  expect_offsets_hold(both);
  EXPECT_NE(export_fdf(d.doc, true, true, "form.pdf")
                .find("<< /FDF << /Fields [<< /T (person.first) /V (Ann) >> << /T (person.last) /V (Lee) >> "
                      "<< /T (agree) /V /Off >> ] /Annots [] /F (form.pdf) >> >>"),
            std::string::npos);
}

TEST(Fdf, FieldEntries) {
  Doc d = one_page("10 0 R 11 0 R 12 0 R 13 0 R 14 0 R 15 0 R");
  // A check box without /V is exported as /Off, a selected one by its state name. A choice field
  // keeps its form: an array for several selections, a plain string for one. The signature field
  // gets no entry.
  d.obj(10, "<< /Subtype /Widget /T (off) /FT /Btn /Rect [0 0 9 9] /AP << /N << /Yes 30 0 R /Off 30 0 R >> >> >>")
      .obj(11, "<< /Subtype /Widget /T (on) /FT /Btn /V /Yes /Rect [0 0 9 9] /AP << /N << /Yes 30 0 R >> >> >>")
      .obj(12, "<< /Subtype /Widget /T (two) /FT /Ch /Ff 2097152 /Opt [(a) (b)] /V [(a) (b)] /Rect [0 0 9 9] >>")
      .obj(13, "<< /Subtype /Widget /T (one) /FT /Ch /Opt [(a) (b)] /V (b) /Rect [0 0 9 9] >>")
      .obj(14, "<< /Subtype /Widget /T <FEFF00470072006100DF0065> /FT /Tx /V (\\(x\\)) /Rect [0 0 9 9] >>")
      .obj(15, "<< /Subtype /Widget /T (sig) /FT /Sig /Rect [0 0 9 9] >>")
      .obj(30, "<< >>");
  const std::string file = export_fdf(d.doc, false, true, "");
  EXPECT_NE(file.find("<< /T (off) /V /Off >> << /T (on) /V /Yes >> << /T (two) /V [(a) (b)] >> "
                      "<< /T (one) /V (b) >> << /T "),
            std::string::npos)
      << file;
  EXPECT_EQ(file.find("(sig)"), std::string::npos);
  // The literal is split because a hex escape in C++ takes as many hex digits as follow, so the
  // "e" right after \x9F would be read as part of the escape.
  EXPECT_NE(file.find(pdf_string("Gra\xC3\x9F"
                                 "e")),
            std::string::npos);
  // Text outside ASCII must carry the UTF-16 byte order mark; both the hex spelling and the
  // literal spelling of the string are accepted.
  EXPECT_TRUE(pdf_string("Gra\xC3\x9F"
                         "e")
                  .starts_with("<FEFF") ||
              pdf_string("Gra\xC3\x9F"
                         "e")
                  .starts_with("(\xFE\xFF"));

  // What the reader makes of it.
  const cos::Document fdf = open(file);
  auto body = fdf_body(fdf);
  ASSERT_TRUE(body);
  ValueList read;
  // Reading back starts at the /Fields array with an empty name prefix. Names and strings both
  // arrive as plain text, so /Yes becomes "Yes" and the escaped parentheses of "(x)" are undone.
  // The unset check box returns as an explicit "Off".
  walk_fdf(fdf, *fdf.resolve(*body->get("Fields"))->as_array(), "", read);
  EXPECT_EQ(read, (ValueList{{"off", V{"Off"}},
                             {"on", V{"Yes"}},
                             {"two", V{"a", "b"}},
                             {"one", V{"b"}},
                             {"Gra\xC3\x9F"
                              "e",
                              V{"(x)"}}}));
}

// Visits every value of an object of the file.
void each_reference(const cos::Object& o, const std::string& key,
                    const std::function<void(const std::string&, cos::ObjRef)>& f) {
  // The reference is reported under the key of the nearest dictionary entry around it; array
  // elements inherit that key. References aren't followed, so objects that point at each other
  // can't make this recurse without end.
  if (auto ref = o.as_ref()) f(key, *ref);
  if (const auto* a = o.as_array())
    for (const auto& e : *a) each_reference(e, key, f);
  if (const auto* d = o.dict_of())
    for (const auto& [k, v] : *d) each_reference(v, k, f);
}

TEST(Fdf, CommentCopies) {
  Doc d;
  // The link 47 isn't exported as a comment, while the caret written directly into the array is.
  // The numbers therefore run 40 to 2, 41 to 3, 42 to 4 and the caret to 5.
  d.pages({"/Annots [40 0 R 41 0 R 42 0 R 47 0 R << /Subtype /Caret /Rect [0 0 1 1] /IRT 40 0 R >>]"});
  d.obj(40,
        "<< /Type /Annot /Subtype /Square /Rect [0 0 9 9] /P 100 0 R /NM (p) /Contents 70 0 R /RC 71 0 R "
        "/AP << /N 71 0 R >> /Popup 46 0 R /BS << /W 1 /D 74 0 R >> /C 73 0 R >>")
      .obj(41, "<< /Subtype /Text /Rect [0 0 9 9] /IRT 40 0 R /Parent 40 0 R >>")
      .obj(42, "<< /Subtype /Text /Rect [0 0 9 9] /IRT 47 0 R /FS 71 0 R >>")
      .obj(46, "<< /Subtype /Popup /Rect [0 0 9 9] /Parent 40 0 R >>")
      .obj(47, "<< /Subtype /Link /Rect [0 0 9 9] >>")
      .obj(70, "(hello)")
      .stream(71, "BT ET")
      .obj(73, "[1 0 0]")
      .obj(74, "[3 75 0 R]")
      .obj(75, "2");
  const std::string file = export_fdf(d.doc, true, false, "");
  expect_offsets_hold(file);
  EXPECT_NE(file.find("/Annots [2 0 R 3 0 R 4 0 R 5 0 R ]"), std::string::npos) << file;
  const cos::Document fdf = open(file);
  const cos::Dict square = *fdf.get(2)->as_dict();
  // Indirect values are written in place: /D goes through 74 and 75 and ends as [3 2]. The entries
  // that lead to the stream 71 are gone, as are the page and pop-up links.
  EXPECT_EQ(cos::Object(square),
            cos::testing::parse("<< /Type /Annot /Subtype /Square /Rect [0 0 9 9] /NM (p) "
                                "/Contents (hello) /BS << /W 1 /D [3 2] >> /C [1 0 0] /Page 0 >>"));
  EXPECT_EQ(fdf.get(3)->as_dict()->reference("IRT"), (cos::ObjRef{2, 0}));
  // This comment replied to the link, which has no number in the new file, so the reply entry must
  // go instead of pointing at nothing.
  EXPECT_FALSE(fdf.get(4)->as_dict()->contains("IRT"));
  EXPECT_EQ(fdf.get(5)->as_dict()->reference("IRT"), (cos::ObjRef{2, 0}));
  // The root lists nothing but these four comments, so a reference to any other object would
  // dangle. The one link allowed to remain is a reply to object 2; the /Parent of 41 and the /FS
  // of 42 must not survive as references.
  for (std::uint32_t num = 2; num <= 5; ++num)
    each_reference(*fdf.get(num), "", [&](const std::string& key, cos::ObjRef ref) {
      EXPECT_EQ(key, "IRT") << num;
      EXPECT_EQ(ref, (cos::ObjRef{2, 0})) << num;
    });
}

// A value that names one object ten times per level, sixteen levels deep,
// would be copied 10^16 times: the copy stops at its bound and the entry is
// left out, the rest of the comment travels.
TEST(Fdf, CopiesAreBounded) {
  Doc d;
  d.pages({"/Annots [40 0 R]"});
  d.obj(40, "<< /Subtype /Square /Rect [0 0 9 9] /Fan 80 0 R /NM (kept) >>");
  // Objects 80 to 95 each name the next number ten times; 95 names 96, which is the plain number
  // 1.
  for (std::uint32_t level = 0; level < 16; ++level) {
    std::string kids = "[";
    for (int i = 0; i < 10; ++i) kids += std::to_string(81 + level) + " 0 R ";
    d.obj(80 + level, kids + "]");
  }
  d.obj(96, "1");
  const cos::Document fdf = open(export_fdf(d.doc, true, false, ""));
  const cos::Dict* square = fdf.get(2)->as_dict();
  ASSERT_NE(square, nullptr);
  EXPECT_FALSE(square->contains("Fan"));
  EXPECT_TRUE(square->contains("NM"));

  // Within the bound, a shared object is copied once and reused; streams and
  // values past sixteen levels become null.
  DeepCopy copier(d.doc);
  // These objects are added after the copier was made, and it must still find them, as it looks
  // them up in the document when it copies.
  d.obj(97, "[96 0 R 96 0 R]").stream(98, "x");
  auto twice = copier.copy(cos::testing::parse("[97 0 R 98 0 R]"));
  ASSERT_TRUE(twice);
  EXPECT_EQ(*twice, cos::testing::parse("[[1 1] null]"));
  std::string deep = "1";
  // Twenty arrays are wrapped around the 1. Counting the outermost as level 0, levels 0 to 16 are
  // kept, which makes 17 brackets, and what stands at level 17 becomes null.
  for (int i = 0; i < 20; ++i) deep = "[" + deep + "]";
  auto cut = DeepCopy(d.doc).copy(cos::testing::parse(deep));
  ASSERT_TRUE(cut);
  EXPECT_EQ(*cut, cos::testing::parse(std::string(17, '[') + "null" + std::string(17, ']')));
}

TEST(Fdf, ReadingFieldTrees) {
  // A node whose /T isn't a string is skipped together with its kids. A value that is neither
  // string nor name gives the field with no values, and inside an array such an element is passed
  // over. A node without /V adds no pair but still lends its name to its kids. A parent comes
  // before its kids, and equal names are both kept.
  const struct {
    const char* fields;
    ValueList pairs;
  } cases[] = {
      {"[<< /T /a /V (x) /Kids [<< /T (b) /V (y) >>] >>]", {}},
      {"[<< /T (n) /V 5 >>]", {{"n", V{}}}},
      {"[<< /T (a) /Kids [<< /T (b) /V (x) >>] >> << /T (a.b) /V (x) >>]", {{"a.b", V{"x"}}, {"a.b", V{"x"}}}},
      {"[<< /T (l) /V [(p) 3 (q)] >> << /T (c) /V /A#23b >> << /T (none) >>]", {{"l", V{"p", "q"}}, {"c", V{"A#23b"}}}},
      {"[<< /T (p) /V (1) /Kids [<< /T (k) /V (2) >>] >> 5 (x)]", {{"p", V{"1"}}, {"p.k", V{"2"}}}},
  };
  for (const auto& c : cases) {
    // The trees hold direct values throughout, so an empty document is enough for the walk to
    // resolve against.
    const cos::Document doc = cos::Document::new_empty();
    ValueList out;
    walk_fdf(doc, *cos::testing::parse(c.fields).as_array(), "", out);
    EXPECT_EQ(out, c.pairs) << c.fields;
  }
}

// Forty levels of "Kids [x x]" (2^40 paths): every field read once, 33
// levels deep, from the file as the import opens it.
TEST(Fdf, DoubledKidsAreWalkedOnce) {
  cos::testing::TestFile file("%FDF-1.2\n");
  file.object(1, "<< /FDF << /Fields [200 0 R] >> >>");
  // Objects 200 to 239 each name their successor twice. The depth limit ends the walk long before
  // the last of them, whose kid 240 isn't defined.
  for (std::uint32_t level = 0; level < 40; ++level)
    file.object(200 + level, "<< /T (k) /V (v) /Kids [" + std::to_string(201 + level) + " 0 R " +
                                 std::to_string(201 + level) + " 0 R] >>");
  file.xref_table("/Root 1 0 R");
  const cos::Document fdf = open(file.text());
  auto body = fdf_body(fdf);
  ASSERT_TRUE(body);
  ValueList out;
  walk_fdf(fdf, *fdf.resolve(*body->get("Fields"))->as_array(), "", out);
  EXPECT_EQ(out.size(), 33u);
  // The deepest name is 33 times "k" joined by 32 dots, 65 characters.
  EXPECT_EQ(out.back().first.size(), 33u * 2 - 1);
}

TEST(Fdf, FindingTheFdfDictionary) {
  // The root must be given as a reference: a dictionary written directly in the trailer counts as
  // no /Root. A root that resolves but has no /FDF, or isn't a dictionary, is reported as the
  // wrong kind of file instead of an unreadable one.
  const struct {
    std::string trailer;
    std::string catalog;
    const char* outcome;
  } cases[] = {
      {"/Root 1 0 R", "<< /FDF << /F (x) >> >>", "ok"},
      {"/Root 1 0 R", "<< /FDF 2 0 R >>", "ok"},
      {"/Root << /FDF << >> >>", "<< >>", "the file can't be read: no /Root"},
      {"", "<< >>", "the file can't be read: no /Root"},
      {"/Root 1 0 R", "<< /Type /Catalog >>", "this file isn't XFDF, FDF, XML or text form data"},
      {"/Root 1 0 R", "[1 2]", "this file isn't XFDF, FDF, XML or text form data"},
  };
  for (const auto& c : cases) {
    cos::testing::TestFile file("%FDF-1.2\n");
    file.object(1, c.catalog);
    // This is the target of the case that gives /FDF as a reference; the other cases leave it
    // unused.
    file.object(2, "<< /F (y) >>");
    const cos::Document doc = file.document(*cos::testing::parse("<< " + c.trailer + " >>").as_dict());
    auto body = fdf_body(doc);
    EXPECT_EQ(body ? std::string("ok") : body.error().display(), c.outcome) << c.trailer << c.catalog;
  }
}

}  // namespace
}  // namespace tavrel::xfdf
