/*
 * Checks both ways of saving a PDF document: a full rewrite, which renumbers what is reachable
 * from the trailer, and an incremental save, which appends a new section to the unchanged source
 * bytes. Tests build a source in memory with TestFile or Document::new_empty, edit the document,
 * save it, and then compare the exact bytes or open the result again through reopen. Many expected
 * object numbers and offsets follow from the order in which the writer visits and lays out
 * objects, so a change to that order changes them too. Tests that loop over kPlain and kCompact
 * demand the same document from both output forms.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "cos/document.h"
#include "cos/parser.h"
#include "cos/writer.h"
#include "damaged_scan.h"
#include "document_internals.h"
#include "test_file.h"

namespace tavrel::cos {
namespace {

using testing::Damaged;
using testing::kPicture;
using testing::Part;
using testing::picture_first;
using testing::picture_page;
using testing::TestFile;
using testing::with_cut_stream;
using testing::with_table;
using writer::to_pdf;
using writer::WriteOptions;

std::string text_of(const Buffer& b) { return std::string(b.begin(), b.end()); }

// Reads one object from the start of the text. value() turns a syntax error in a test's own
// literal into a failed test.
Object parse(std::string_view text) {
  parser::Lexer lx(parser::as_bytes(text), 0);
  return lx.object().value();
}

// Stricter than open_text: saved output must open without a single repair note, so a wrong offset
// that the reader could mend still fails the test. The streamed texts are evaluated only when
// their check fails, so error() is not read from a success and front() is not called on an empty
// list.
Document reopen(const Buffer& bytes) {
  auto d = Document::open(std::make_shared<const Buffer>(bytes));
  EXPECT_TRUE(d.has_value()) << d.error().display();
  EXPECT_TRUE(d->repair_notes().empty()) << d->repair_notes().front();
  return std::move(*d);
}

// Does not look at repair notes, so it also opens the deliberately damaged sources.
Document open_text(const std::string& text) {
  return Document::open(std::make_shared<const Buffer>(text.begin(), text.end())).value();
}

// The numbers of the objects that stand at the top level of a file.
std::vector<std::uint32_t> top_level_numbers(const Buffer& bytes) {
  // The scan looks for object headers in the raw bytes. Objects packed into an object stream have
  // no header of their own and do not appear, which is how the compact tests tell packed objects
  // from ordinary ones.
  std::vector<std::uint32_t> nums;
  for (const auto& h : scan_object_headers(bytes)) nums.push_back(h.num);
  return nums;
}

// Ordinary objects and a classic table in a full rewrite; kCompact packs objects into object
// streams and ends in a cross-reference stream.
const WriteOptions kPlain{};
const WriteOptions kCompact{.compact = true};

// A new document holds its page tree as object 1 and its catalog as object 2. The output has them
// the other way round, because the rewrite numbers from /Root outwards.
TEST(FullRewrite, NewDocumentByteForByte) {
  const Document d = Document::new_empty();
  const auto out = writer::write_full(d, kPlain);
  ASSERT_TRUE(out.has_value());
  const std::string id = "<87A7D1B2C56C67779E01D2478AE6AE6E>";
  // The offsets add up from the header: 9 + 6 bytes put object 1 at 15, its 46 bytes put object 2
  // at 61, and the 48 bytes of that one put the table at 109. Each table row is 20 bytes long,
  // counting the space before the line end.
  EXPECT_EQ(text_of(*out),
            "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n"
            "1 0 obj\n<</Type /Catalog/Pages 2 0 R>>\nendobj\n"
            "2 0 obj\n<</Type /Pages/Kids []/Count 0>>\nendobj\n"
            "xref\n0 3\n0000000000 65535 f \n0000000015 00000 n \n0000000061 00000 n \n"
            "trailer\n<</Root 1 0 R/ID [" +
                id + " " + id + "]/Size 3>>\nstartxref\n109\n%%EOF\n");
  // The caller's document holds no new /ID.
  EXPECT_FALSE(d.trailer().contains("ID"));

  // Without source bytes the /ID depends on the seed alone.
  const Document other = Document::new_empty();
  // A second, separately made document gives identical bytes, so nothing such as the time of day
  // enters the output. The fixed /ID above depends on this.
  EXPECT_EQ(writer::write_full(other, kPlain), out);
  const auto seeded = writer::write_full(other, WriteOptions{.id_seed = 1}).value();
  EXPECT_NE(seeded, *out);
  // Only the /ID differs and its width is fixed, so no offset moves.
  EXPECT_EQ(seeded.size(), out->size());
}

// A catalog that reaches a freed object, a missing one, one object under two
// generations, an edited page and its content stream; object 5 is unreferenced.
TestFile graph_file() {
  // Number 7 has no object and no row. Size 9 is the highest number, 8, plus one; the incremental
  // tests rely on it when they expect 9 as the next new number.
  TestFile f;
  f.object(1, "<< /Type /Catalog /Pages 2 0 R /Freed 6 0 R /Missing 7 0 R /Twin [8 0 R 8 1 R] >>");
  f.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  // The page does not mention its stream, object 4, here. A test that wants the stream reachable
  // has to add /Contents itself.
  f.object(3, "<< /Type /Page /Parent 2 0 R >>");
  f.stream(4, "BT ET");
  f.object(5, "(unreferenced)");
  f.object(6, "(freed)");
  // Stored under generation 0 only, yet the catalog also asks for 8 1 R.
  f.object(8, "(twin)");
  f.entry(0, XrefEntry::free(65535));
  f.xref_table("/Size 9 /Root 1 0 R /Private (x)");
  return f;
}

TEST(FullRewrite, WritesReachableObjectsBreadthFirst) {
  // The edits live only in the document, not in the source bytes, so the rewrite has to prefer
  // them to what the file says. Without the edit of object 3, object 4 would be unreachable and
  // dropped.
  Document d = open_text(graph_file().text());
  d.set(3, 0, parse("<< /Type /Page /Parent 2 0 R /Contents 4 0 R /Rotate 90 >>"));
  d.free(6, 0);
  for (const WriteOptions& options : {kPlain, kCompact}) {
    const Document saved = reopen(writer::write_full(d, options).value());
    // Numbers are given in the order references are met, level by level. The catalog is 1; its
    // references give 2 for the page tree and 3 and 4 for the twins, while the freed and the
    // missing object become null and use up no number. Then comes the page as 5 and its content as
    // 6. The two generations of object 8 count as two objects, so its value is written twice.
    const std::pair<std::uint32_t, std::string_view> expected[] = {
        {1, "<</Type /Catalog/Pages 2 0 R/Freed null/Missing null/Twin [3 0 R 4 0 R]>>"},
        {2, "<</Type /Pages/Kids [5 0 R]/Count 1>>"},
        {3, "(twin)"},
        {4, "(twin)"},
        {5, "<</Type /Page/Parent 2 0 R/Contents 6 0 R/Rotate 90>>"},
        {6, "<</Length 5>>\nstream\nBT ET\nendstream"},
    };
    for (const auto& [num, text] : expected) EXPECT_EQ(to_pdf(*saved.get(num)), text) << num;
    EXPECT_EQ(saved.get(6)->as_stream()->data.view(), "BT ET");
    // Object streams and the cross-reference stream follow the six objects.
    const std::uint32_t extra = options.compact ? 2 : 0;
    // In the compact form, 7 is the object stream and 8 the cross-reference stream. The content
    // stream stays an ordinary object.
    EXPECT_EQ(saved.object_numbers().size(), 6 + extra);
    // The new trailer keeps only what it needs.
    const Dict& t = saved.trailer();
    EXPECT_EQ(t.entries()[0].first, "Root");
    EXPECT_FALSE(t.contains("Private"));
    // One more than the highest number: 7 for the plain file, 9 for the compact one.
    EXPECT_EQ(t.integer("Size"), 7 + extra);
    EXPECT_TRUE(t.contains("ID"));
  }
}

// An object whose whole value is a reference is a link in a chain: the
// rewrite refers to the chain's end directly and writes no link, so that no
// reader takes a link inside an object stream for a number. A chain that
// loops or leads to nothing becomes null.
TEST(FullRewrite, ReferenceChainsAreWrittenAsTheObjectAtTheirEnd) {
  // The chains are 5 to 1 for the catalog, 6 to 2 for the page tree and 7 to 12 to 3 for the page.
  // Objects 8 and 9 point at each other, and 10 points at 11, which does not exist.
  TestFile f("%PDF-1.4\n");
  f.object(1, "<< /Type /Catalog /Pages 6 0 R /Loop 8 0 R /Broken 10 0 R >>");
  f.object(2, "<< /Type /Pages /Kids [7 0 R] /Count 1 >>");
  f.object(3, "<< /Type /Page /Parent 2 0 R >>");
  f.object(5, "1 0 R");
  f.object(6, "2 0 R");
  f.object(7, "12 0 R");
  f.object(12, "3 0 R");
  f.object(8, "9 0 R");
  f.object(9, "8 0 R");
  f.object(10, "11 0 R");
  f.xref_table("/Size 13 /Root 1 0 R");
  Document d = open_text(f.text());
  // The trailer names the catalog through a link too.
  d.trailer_mut().set("Root", Object(ObjRef{5, 0}));
  for (const WriteOptions& options : {kPlain, kCompact}) {
    const Document saved = reopen(writer::write_full(d, options).value());
    EXPECT_EQ(to_pdf(*saved.get(1)), "<</Type /Catalog/Pages 2 0 R/Loop null/Broken null>>");
    EXPECT_EQ(to_pdf(*saved.get(2)), "<</Type /Pages/Kids [3 0 R]/Count 1>>");
    EXPECT_EQ(to_pdf(*saved.get(3)), "<</Type /Page/Parent 2 0 R>>");
    // Only catalog, page tree and page remain: links take no number, and the loop ends instead of
    // being followed forever.
    EXPECT_EQ(saved.object_numbers().size(), 3u + (options.compact ? 2 : 0));
    EXPECT_EQ(saved.trailer().reference("Root"), (ObjRef{1, 0}));
  }
}

TEST(FullRewrite, RepeatedKeyWrittenOnceAtFirstPlaceWithLastValue) {
  Document d = Document::new_empty();
  Dict catalog{{"Type", Object::name("Catalog")}, {"Pages", Object(ObjRef{1, 0})}};
  // Appending to the raw entries is what puts a second /Type in the dictionary.
  catalog.entries_mut().emplace_back("Type", Object::name("Other"));
  // Replaces the catalog of the new document, object 2, whose page tree is object 1.
  d.set(2, 0, Object(std::move(catalog)));
  const auto out = text_of(writer::write_full(d, kPlain).value());
  EXPECT_NE(out.find("1 0 obj\n<</Type /Other/Pages 2 0 R>>"), std::string::npos) << out;
}

TEST(FullRewrite, HeaderVersion) {
  // Object streams and cross-reference streams came with PDF 1.5, so compact output raises an
  // older version to 1.5. It leaves a newer one alone, and plain output keeps the source's
  // version.
  const std::tuple<std::string_view, bool, std::string_view> cases[] = {
      {"1.4", false, "%PDF-1.4\n"}, {"1.4", true, "%PDF-1.5\n"}, {"1.7", true, "%PDF-1.7\n"},
      {"2.0", true, "%PDF-2.0\n"},  {"1.0", true, "%PDF-1.5\n"},
  };
  for (const auto& [version, compact, header] : cases) {
    TestFile f(fmt::format("%PDF-{}\n", version));
    f.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    f.object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
    f.xref_table("/Size 3 /Root 1 0 R");
    const auto out = text_of(writer::write_full(open_text(f.text()), WriteOptions{.compact = compact}).value());
    EXPECT_TRUE(out.starts_with(header)) << version << compact;
  }
}

TEST(FullRewrite, CompactPacksHundredsIntoObjectStreams) {
  // 250 small objects: the catalog, the page tree and 248 more.
  Document d = Document::new_empty();
  Array all;
  // The new numbers start at 3, so the object with /I i gets number 3 + i. The rewrite keeps these
  // numbers, since the catalog and page tree take 1 and 2 and the array is walked in order.
  for (int i = 0; i < 248; ++i) all.emplace_back(ObjRef{d.add(Dict{{"I", Object(i)}}), 0});
  // A stream may not stand inside an object stream, so this one must remain at the top level.
  // Placed last in the array, it gets the number after all the small objects.
  const std::uint32_t stream = d.add(Object(Stream::from_raw({}, Buffer{'s'})));
  all.emplace_back(ObjRef{stream, 0});
  d.update_dict(2, 0, [&](Dict& c) { c.set("All", Object(std::move(all))); }).value();
  const Buffer out = writer::write_full(d, kCompact).value();

  // Object 251 is the stream; 252 to 254 the object streams; 255 the
  // cross-reference stream.
  EXPECT_EQ(top_level_numbers(out), (std::vector<std::uint32_t>{251, 252, 253, 254, 255}));
  const Document saved = reopen(out);
  EXPECT_EQ(to_pdf(*saved.get(3)), "<</I 0>>");
  EXPECT_EQ(to_pdf(*saved.get(250)), "<</I 247>>");
  EXPECT_EQ(to_pdf(*saved.trailer().get("Size")), "256");
  // The 250 packed objects fill streams of at most 100: members 1 to 100, 101 to 200 and 201 to
  // 250.
  const std::array<std::uint32_t, 3> counts{100, 100, 50};
  for (std::uint32_t k = 0; k < 3; ++k) {
    const std::uint32_t num = 252 + k;
    const Stream& s = *saved.get(num)->as_stream();
    EXPECT_EQ(s.dict.integer("N"), counts[k]);
    // The decoded data starts with pairs of object number and offset; /First is the length of that
    // part, and the offsets count from there.
    const Buffer data = s.decoded_strict().value();
    const std::string text(data.begin(), data.end());
    const auto first = static_cast<std::size_t>(*s.dict.integer("First"));
    // The header ends where the first object begins.
    EXPECT_EQ(text[first - 1], ' ');
    EXPECT_EQ(text.substr(first, 2), "<<");
    const auto stm = saved.objstm(num).value();
    ASSERT_EQ(stm->entries.size(), counts[k]);
    for (std::uint32_t i = 0; i < counts[k]; ++i) {
      // The members' numbers run on across streams: for k = 1 and i = 0 this is 101, the first
      // member of object 253. Each row must name both the stream and the position in it.
      const std::uint32_t member = 1 + 100 * k + i;
      EXPECT_EQ(stm->entries[i].first, member);
      EXPECT_EQ(saved.xref_entry(member), XrefEntry::compressed(num, i));
    }
  }
  // The index covers 0 to the cross-reference stream's own number in one run.
  const auto x = text_of(out);
  EXPECT_NE(x.find("/Index [0 256]"), std::string::npos);
}

// A reader needs the encryption dictionary and what it refers to before it can decrypt any object
// stream, so these must be readable without one.
TEST(FullRewrite, EncryptionObjectsStayOutsideObjectStreams) {
  Document d = Document::new_empty();
  // The filter is reached only through /Encrypt, so the exclusion has to follow references and not
  // stop at the dictionary itself.
  const std::uint32_t filter = d.add(Dict{{"CFM", Object::name("V2")}});
  const std::uint32_t encrypt = d.add(Dict{{"Filter", Object::name("Standard")}, {"CF", Object(ObjRef{filter, 0})}});
  d.trailer_mut().set("Encrypt", Object(ObjRef{encrypt, 0}));
  const Buffer out = writer::write_full(d, kCompact).value();
  // 1 catalog, 2 /Encrypt, 3 page tree, 4 crypt filter; 5 the object
  // stream holding the catalog and the page tree; 6 the cross-reference stream.
  EXPECT_EQ(top_level_numbers(out), (std::vector<std::uint32_t>{2, 4, 5, 6}));
  const std::string text = text_of(out);
  EXPECT_NE(text.find("2 0 obj\n<</Filter /Standard/CF 4 0 R>>"), std::string::npos);

  // A direct /Encrypt dictionary is copied into the new trailer.
  Document direct = Document::new_empty();
  direct.trailer_mut().set("Encrypt", parse("<< /Filter /Standard /V 1 >>"));
  const std::string plain = text_of(writer::write_full(direct, kPlain).value());
  EXPECT_NE(plain.find("trailer\n<</Root 1 0 R/Encrypt <</Filter /Standard/V 1>>/ID ["), std::string::npos);
}

TEST(FullRewrite, DirectInfoAndRootBecomeObjects) {
  // A direct Info dictionary is kept, with or without a /ModDate stamp.
  for (const auto& date : {std::optional<std::string>(), std::optional<std::string>("D:20240101000000Z")}) {
    Document d = Document::new_empty();
    // The trailer's /Info has to be a reference, so the rewrite must make an object of this
    // dictionary. A stamp goes into that object next to the existing keys.
    d.trailer_mut().set("Info", parse("<< /Title (Direct) >>"));
    const Document saved = reopen(writer::write_full(d, WriteOptions{.mod_date = date}).value());
    const auto info = saved.trailer().reference("Info");
    ASSERT_TRUE(info);
    const Dict& dict = *saved.get(*info)->as_dict();
    EXPECT_EQ(dict.get("Title")->as_string()->bytes, "Direct");
    EXPECT_EQ(dict.contains("ModDate"), date.has_value());
  }

  // A direct catalog becomes object 1 and the file has its /Root.
  Document d = Document::new_empty();
  // Names the page tree, object 1, directly. The old catalog, object 2, is no longer reachable and
  // so does not appear in the output.
  d.trailer_mut().set("Root", parse("<< /Type /Catalog /Pages 1 0 R >>"));
  const Document saved = reopen(writer::write_full(d, kPlain).value());
  EXPECT_EQ(saved.root(), (ObjRef{1, 0}));
  EXPECT_EQ(to_pdf(*saved.get(1)), "<</Type /Catalog/Pages 2 0 R>>");

  // Without a catalog nothing is written.
  for (std::string_view root : {"17", "9 0 R", ""}) {
    Document none = Document::new_empty();
    if (root.empty())
      none.trailer_mut().remove("Root");
    else
      none.trailer_mut().set("Root", parse(root));
    const auto out = writer::write_full(none, kPlain);
    ASSERT_FALSE(out.has_value()) << root;
    EXPECT_EQ(out.error().display(),
              "syntax error at byte 0: the document has no catalog (/Root); nothing was written");
    // A new document has no source to append to, so the incremental saver reaches the same check
    // and must report the same error.
    EXPECT_EQ(writer::write_incremental(none, kPlain).error(), out.error());
  }
}

// The rewrite reads objects once to find references and again to write them. The last argument of
// reread says whether the first reading saw a stream; if the second disagrees, the save must stop,
// because numbers were already given out on the strength of the first.
TEST(FullRewrite, RereadChecksWhatTheWalkSaw) {
  TestFile f;
  f.object(1, "<< /A 1 >>");
  f.stream(2, "data");
  f.entry(3, XrefEntry::in_use(9999, 0));  // exists nowhere
  ObjectReader reader = f.document().object_reader();
  EXPECT_TRUE(writer::reread(reader, 1, 0, false).has_value());
  EXPECT_TRUE(writer::reread(reader, 2, 0, true).has_value());
  const auto changed = writer::reread(reader, 2, 0, false);
  ASSERT_FALSE(changed.has_value());
  EXPECT_EQ(changed.error().display(),
            "syntax error at byte 0: object 2 read differently while saving; nothing was written");
  // Number 4 has no row, whereas number 3 has a row that points past the file. The first counts as
  // a changed reading, the second keeps the reader's own error.
  EXPECT_EQ(writer::reread(reader, 4, 0, false).error().message(),
            "object 4 read differently while saving; nothing was written");
  EXPECT_EQ(writer::reread(reader, 3, 0, false).error(), CosError::missing(3));
}

TEST(FullRewrite, KeepsTheObjectsThatTheCrossReferenceDataLeavesOut) {
  const struct {
    std::string name;
    std::string text;
  } cases[] = {
      // Offsets counted without the header line: object 1 stands at 0,
      // which lists no object, and the others are not where they are said to be.
      {"offsets without the header", with_table(
                                         picture_first(), [](std::uint64_t o) { return o - 9; }, "")},
      // The catalog and the information listed, the pages and the picture
      // not, as a stream damaged in the middle leaves them.
      {"the rows after object 2 cut off", with_cut_stream(picture_page({Part::Catalog, Part::Info, Part::Pages,
                                                                        Part::Page, Part::Content, Part::Picture}))},
      {"rebuilt from the headers", with_table(
                                       picture_first(), [](std::uint64_t o) { return o; }, "99999")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Document d = open_text(c.text);
    for (const WriteOptions& options : {kPlain, kCompact}) {
      // The sources are damaged, but reopen accepts no repair note, so the save must have written
      // a complete index.
      const Document saved = reopen(writer::write_full(d, options).value());
      // The rewrite renumbers, so the picture is found by following references from the root and
      // not by its old number.
      const Dict* catalog = saved.get(*saved.root())->as_dict();
      const Dict* pages = saved.get(*catalog->reference("Pages"))->as_dict();
      const SharedObject page = saved.get((*pages->get("Kids")->as_array())[0].as_ref().value());
      const Object* resources = page->as_dict()->get("Resources");
      const Object* im1 = resources->as_dict()->get("XObject")->as_dict()->get("Im1");
      ASSERT_TRUE(im1->as_ref());
      const SharedObject picture = saved.get(*im1->as_ref());
      ASSERT_TRUE(picture->as_stream());
      EXPECT_EQ(picture->as_stream()->data.view(), kPicture);
      EXPECT_EQ(picture->as_stream()->dict.name("Subtype"), "Image");
      const auto info = saved.trailer().reference("Info");
      ASSERT_TRUE(info);
      EXPECT_EQ(saved.get(*info)->as_dict()->get("Producer")->as_string()->to_text(), "scanner");
    }
  }
  // A freed number stays freed though its old object is still in the file,
  // and a number past the file's own is none.
  TestFile f;
  f.object(1, "<< /Old 3 0 R /Beyond 40 0 R >>");
  f.object(3, "(freed)");
  f.object(40, "(unlisted)");
  // The index goes up to number 5 and marks 3 as free. Looking for unlisted objects by their
  // headers must therefore respect both the free row and this upper end, or (freed) and (unlisted)
  // would come back.
  Document d = Document::from_index(
      f.buffer(),
      XrefIndex::from_priority_list({{1, XrefEntry::in_use(9, 0)}, {3, XrefEntry::free(1)}, {5, XrefEntry::free(0)}}),
      {}, 0);
  EXPECT_TRUE(d.get(3)->is_null());
  EXPECT_TRUE(d.get(40)->is_null());
}

// The refusal depends on how the document was opened, not on whether the limit was reached: the
// one stream here holds five bytes. The damaged text covers the incremental saver's fallback to
// the full rewrite, which must refuse as well.
TEST(Savers, RefuseDocumentsWithADecodeBound) {
  const std::string text = graph_file().text();
  const std::string damaged = text.substr(0, text.rfind("startxref"));  // rebuilt: no revision
  for (const std::string& bytes : {text, damaged}) {
    auto d = Document::open_with_stream_limit(std::make_shared<const Buffer>(bytes.begin(), bytes.end()), std::nullopt,
                                              256 << 20);
    ASSERT_TRUE(d.has_value());
    for (const auto& out : {writer::write_full(*d, kPlain), writer::write_incremental(*d, kPlain)}) {
      ASSERT_FALSE(out.has_value());
      EXPECT_EQ(out.error().display(), "this document was opened read-only with a decode limit and cannot be saved");
    }
  }
}

TEST(Incremental, AppendsEditsAndATableSection) {
  TestFile f;
  f.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  f.object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
  f.object(3, "<< /Title (Old) >>");
  // The third argument is the generation.
  f.object(4, "(gone)", 2);
  f.entry(0, XrefEntry::free(65535));
  f.xref_table("/Size 5 /Root 1 0 R /Info 3 0 R /ID [<01> <02>]");
  const std::string source = f.text();
  Document d = open_text(source);
  d.free(4, 2);
  // Beyond the source's Size of 5, so numbers 5 and 6 become a gap.
  d.set(7, 0, Object(7));
  // The line end in front keeps the search from matching inside "startxref"; adding 1 steps over
  // it to the keyword.
  const std::uint64_t prev = source.rfind("\nxref\n") + 1;

  const auto out = writer::write_incremental(d, WriteOptions{.mod_date = "D:20240101000000Z"});
  ASSERT_TRUE(out.has_value());
  const std::string text = text_of(*out);
  ASSERT_TRUE(text.starts_with(source));
  const std::uint64_t base = source.size();
  const std::string info = "3 0 obj\n<</Title (Old)/ModDate (D:20240101000000Z)>>\nendobj\n";
  const std::string seven = "7 0 obj\n7\nendobj\n";
  const std::uint64_t xref = base + info.size() + seven.size();
  // Rows are grouped into runs of neighbouring numbers: "3 2" covers the stamped object 3 and the
  // freed object 4, "7 1" the new object. Freeing raises the generation from 2 to 3, which the
  // next user of the number would carry. 5 and 6 get no row, and Size is 7 + 1. /Prev leads to the
  // old table, which still answers for objects 1 and 2.
  EXPECT_EQ(text.substr(base),
            info + seven +
                fmt::format("xref\n3 2\n{:010} 00000 n \n0000000000 00003 f \n7 1\n{:010} 00000 n \n", base,
                            base + info.size()) +
                fmt::format("trailer\n<</Size 8/Root 1 0 R/Info 3 0 R/ID [<01> <02>]/Prev {}>>\n"
                            "startxref\n{}\n%%EOF\n",
                            prev, xref));
  // The caller's document is unchanged.
  EXPECT_FALSE(d.is_edited(3));
  EXPECT_EQ(to_pdf(*reopen(*out).get(3)), "<</Title (Old)/ModDate (D:20240101000000Z)>>");

  // Without edits an empty section and a new trailer are still appended.
  const std::string empty = text_of(writer::write_incremental(open_text(source), kPlain).value());
  // The new section starts right at the end of the source, so startxref equals the source's
  // length.
  EXPECT_EQ(
      empty.substr(source.size()),
      fmt::format("xref\ntrailer\n<</Size 5/Root 1 0 R/Info 3 0 R/ID [<01> <02>]/Prev {}>>\nstartxref\n{}\n%%EOF\n",
                  prev, source.size()));
}

TEST(Incremental, SeparatesASourceWithoutLineEnd) {
  const std::string text = graph_file().text();
  // A line end is added only if the source has none, and a lone carriage return counts as one.
  // Otherwise the first appended object would run into "%%EOF".
  const std::pair<std::string, std::string_view> cases[] = {
      {text.substr(0, text.size() - 1), "\n1 0 obj\n"},  // ends in "%%EOF"
      {text.substr(0, text.size() - 1) + "\r", "1 0 obj\n"},
      {text, "1 0 obj\n"},
  };
  for (const auto& [source, appended] : cases) {
    Document d = open_text(source);
    // Setting an equal value still marks the object as edited, so it is appended.
    d.set(1, 0, d.get(1)->clone());
    const Buffer out = writer::write_incremental(d, kPlain).value();
    const std::string all = text_of(out);
    ASSERT_TRUE(all.starts_with(source));
    EXPECT_TRUE(all.substr(source.size()).starts_with(appended));
    const Document saved = reopen(out);
    // The recorded offset has to count the added line end.
    EXPECT_EQ(saved.xref_entry(1)->offset, all.find("1 0 obj\n", source.size()));
  }
}

TEST(Incremental, CatalogAndInfoAreObjects) {
  const std::string source = graph_file().text();
  // A direct catalog or Info dictionary is appended as a new object.
  Document d = open_text(source);
  // Unlike the full rewrite, this save keeps existing numbers, so /Pages still says 2 0 R and the
  // new objects take 9 and 10, from the source's Size of 9 upwards.
  d.trailer_mut().set("Root", parse("<< /Type /Catalog /Pages 2 0 R >>"));
  d.trailer_mut().set("Info", parse("<< /Title (Direct) >>"));
  const std::string out = text_of(writer::write_incremental(d, kPlain).value());
  EXPECT_TRUE(out.starts_with(source));
  EXPECT_NE(out.find("9 0 obj\n<</Type /Catalog/Pages 2 0 R>>\nendobj\n10 0 obj\n<</Title (Direct)>>", source.size()),
            std::string::npos);
  const Document saved = reopen(Buffer(out.begin(), out.end()));
  EXPECT_EQ(saved.root(), (ObjRef{9, 0}));
  EXPECT_EQ(saved.trailer().reference("Info"), (ObjRef{10, 0}));

  // Without a catalog nothing is written.
  for (std::string_view root : {"", "17", "6 0 R", "40 0 R"}) {
    Document none = open_text(source);
    // Makes 6 0 R a reference to a freed object; 40 0 R lies past the file's numbers.
    none.free(6, 0);
    if (root.empty())
      none.trailer_mut().remove("Root");
    else
      none.trailer_mut().set("Root", parse(root));
    const auto saved_none = writer::write_incremental(none, kPlain);
    ASSERT_FALSE(saved_none.has_value()) << root;
    EXPECT_EQ(saved_none.error().message(), "the document has no catalog (/Root); nothing was written");
  }
}

TEST(Incremental, OffsetsCountAsTheSourceCountsThem) {
  // Bytes before the header: offsets counted from the header, or from the
  // start of the file.
  TestFile from_header;
  from_header.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  from_header.object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
  from_header.xref_table("/Size 3 /Root 1 0 R");
  TestFile from_start("junk\n%PDF-1.7\n");
  from_start.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  from_start.object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
  from_start.xref_table("/Size 3 /Root 1 0 R");
  // The second value is what must be subtracted from a position in the file to get the offset
  // written. Both files have five bytes before the header, so the header's position alone cannot
  // tell the two apart; the writer has to follow the way the source's own offsets count.
  const std::pair<std::string, std::uint64_t> cases[] = {{"junk\n" + from_header.text(), 5}, {from_start.text(), 0}};
  for (const auto& [source, shift] : cases) {
    Document d = open_text(source);
    ASSERT_EQ(d.header_offset(), 5u);
    d.set(2, 0, parse("<< /Type /Pages /Kids [] /Count 0 /Edited true >>"));
    const std::string out = text_of(writer::write_incremental(d, kPlain).value());
    const std::uint64_t object = out.find("2 0 obj", source.size());
    // The first match after the source is the table's keyword, since "startxref" comes later.
    const std::uint64_t xref = out.find("xref\n", source.size());
    EXPECT_NE(out.find(fmt::format("{:010} 00000 n", object - shift), source.size()), std::string::npos) << shift;
    EXPECT_TRUE(out.ends_with(fmt::format("startxref\n{}\n%%EOF\n", xref - shift))) << shift;
    const auto saved = Document::open(std::make_shared<const Buffer>(out.begin(), out.end()));
    ASSERT_TRUE(saved.has_value());
    EXPECT_TRUE(saved->get(2)->as_dict()->contains("Edited"));
  }
}

// The kind of the newest section decides the kind of the appended one, even under kPlain.
TEST(Incremental, FollowsTheNewestSectionKind) {
  // A file ending in a cross-reference stream (written by the compact rewrite).
  Document d = open_text(graph_file().text());
  // This gives objects 1 to 6, the object stream 7 and the cross-reference stream 8, so the next
  // free number is 9.
  const Buffer compact = writer::write_full(d, kCompact).value();
  Document s = reopen(compact);
  ASSERT_TRUE(s.revisions().back().is_stream);
  // Object 3 lives in an object stream; edited, it is written as an ordinary object.
  ASSERT_EQ(s.xref_entry(3)->kind, XrefEntry::Kind::Compressed);
  s.set(3, 0, Object::string("edited"));
  const Buffer out = writer::write_incremental(s, kPlain).value();
  const std::string appended = text_of(out).substr(compact.size());
  EXPECT_TRUE(appended.starts_with("3 0 obj\n(edited)\nendobj\n9 0 obj\n<<")) << appended;
  // A table would put its keyword on a line of its own; "startxref" does not match this text.
  EXPECT_EQ(appended.find("\nxref\n"), std::string::npos);
  const Document saved = reopen(out);
  EXPECT_EQ(*saved.get(3), Object::string("edited"));
  EXPECT_EQ(saved.revisions().size(), 2u);
  EXPECT_TRUE(saved.revisions().back().is_stream);
  EXPECT_EQ(saved.trailer().integer("Size"), 10);
  // Only the stream's own row and object 3's: no row 0, since /Prev is there.
  EXPECT_NE(appended.find("/Index [3 1 9 1]"), std::string::npos) << appended;
  // Object 1 is still read from the old object stream, through the older section.
  EXPECT_EQ(to_pdf(*saved.get(1)), to_pdf(*s.get(1)));
}

TEST(Incremental, FallsBackToTheFullRewrite) {
  // Without its startxref the file is read by scanning, so there is no earlier section that /Prev
  // could name.
  Document rebuilt = open_text(graph_file().text().substr(0, graph_file().text().rfind("startxref")));
  ASSERT_TRUE(rebuilt.revisions().empty());
  // This source is intact; the explicit request alone must force the rewrite.
  Document flagged = open_text(graph_file().text());
  flagged.require_full_rewrite();
  const Document fresh = Document::new_empty();
  for (const Document* d : std::initializer_list<const Document*>{&rebuilt, &flagged, &fresh}) {
    const auto out = writer::write_incremental(*d, kCompact);
    // Comparing whole results works because equal input and options give equal bytes, /ID
    // included. It also shows that the options reach the rewrite unchanged.
    EXPECT_EQ(out, writer::write_full(*d, kCompact));
  }
}

}  // namespace
}  // namespace tavrel::cos
