/*
 * Builds small PDF files in memory, many of them damaged on purpose, and checks what Document
 * makes of them: the object index, trailer, revisions, next free number and repair notes. Most
 * tests fill a TestFile, let with_table write the classic table behind its objects, and pass the
 * text to open_text. The tests of single sections hand their bytes straight to
 * Document::read_section at offset 0. Tables hold byte offsets into the text, so an edit to a
 * finished file must keep its length or come after everything the offsets point to.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "cos/document.h"
#include "cos/parser.h"
#include "test_file.h"

namespace tavrel::cos {
namespace {

using testing::TestFile;

CosResult<Document> open_text(const std::string& text) {
  return Document::open(std::make_shared<const Buffer>(text.begin(), text.end()));
}

// A sound one-page file with a classic table.
TestFile sound_file(std::string start = "%PDF-1.7\n") {
  TestFile f(std::move(start));
  f.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  f.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  f.object(3, "<< /Type /Page /Parent 2 0 R >>");
  // Object 0 is the head of the free list, by convention with generation 65535. It is given as a
  // bare entry because no object stands behind it.
  f.entry(0, XrefEntry::free(65535));
  return f;
}

// The offset of the last classic table in the text.
std::uint64_t last_table(const std::string& text) { return text.rfind("\nxref\n") + 1; }

// The file is taken by value, so the caller's copy gets no table and can be used again with
// another trailer.
std::string with_table(TestFile f, std::string_view trailer = "/Size 4 /Root 1 0 R") {
  f.xref_table(trailer);
  return f.text();
}

TEST(Open, SoundFileReadsItsTableWithoutNotes) {
  const std::string text = with_table(sound_file());
  auto d = open_text(text);
  ASSERT_TRUE(d.has_value()) << d.error().display();
  EXPECT_TRUE(d->repair_notes().empty());
  EXPECT_EQ(d->version(), "1.7");
  // Object 0 has an entry too, but it is free and so not listed.
  EXPECT_EQ(d->object_numbers(), (std::vector<std::uint32_t>{1, 2, 3}));
  // The first "xref" in the text is the table's own keyword, since "startxref" comes after it.
  EXPECT_EQ(d->revisions(), (std::vector<Revision>{{text.find("xref"), false}}));
  EXPECT_EQ(d->trailer().integer("Size"), 4);
  EXPECT_EQ(d->root(), (ObjRef{1, 0}));
  // The highest number in use is 3 and /Size is 4, so both lead to 4.
  EXPECT_EQ(d->next_number(), 4u);
  EXPECT_EQ(d->revision_ends(), (std::vector<std::uint64_t>{text.size()}));
}

TEST(Open, HeaderIsSearchedInTheFirst1024Bytes) {
  // The five bytes of "%PDF-" at 1019 end exactly at 1024, the last place where the whole mark
  // lies within the searched bytes.
  const std::string at1019 = std::string(1019, ' ') + "%PDF-1.7\n";
  auto d = open_text(with_table(sound_file(at1019)));
  ASSERT_TRUE(d.has_value());
  EXPECT_EQ(d->header_offset(), 1019u);
  EXPECT_EQ(d->version(), "1.7");

  // At 1020 the header is not seen; the offsets then count from the file's
  // start, so the table still serves.
  d = open_text(with_table(sound_file(std::string(1020, ' ') + "%PDF-1.7\n")));
  ASSERT_TRUE(d.has_value());
  EXPECT_EQ(d->version(), "1.4");
  EXPECT_EQ(d->repair_notes(), (std::vector<std::string>{"the %PDF- header is missing; reading the file as PDF 1.4"}));

  // Without a header in reach, text that holds nothing like an object is refused as not being a
  // PDF. "1 obj", below, gets as far as the search for objects and fails there with a syntax
  // error.
  EXPECT_EQ(open_text(std::string(1020, ' ') + "%PDF-1.7 nothing").error(), CosError::not_pdf());
  EXPECT_EQ(open_text("%PDF").error(), CosError::not_pdf());
  EXPECT_EQ(open_text("1 obj").error().display(), "syntax error at byte 0: no objects found");
}

// Each case breaks one link on the way from startxref to the catalog. The document must still open
// through the object headers, and its notes must say what failed, with the exact byte, and then
// what the rebuild found.
TEST(Open, DamagedChainsAreRebuiltWithTheirNotes) {
  struct Case {
    std::string name;
    std::string text;
    std::vector<std::string> notes;
  };
  const std::string sound = with_table(sound_file());
  const std::size_t table = sound.find("xref");
  std::string no_startxref = sound;
  // Only the case of the last letter changes, so the file keeps its length and no "startxref" is
  // left to find.
  no_startxref.replace(no_startxref.find("startxref"), 9, "startxreF");
  std::string real_startxref = sound;
  // The insertion goes before the line break that precedes %%EOF, which turns the offset into a
  // real number such as 123.0. The table lies earlier and keeps its place.
  real_startxref.insert(real_startxref.rfind("%%EOF") - 1, ".0");
  std::string bad_entry = sound;
  // This spoils the type letter of the first in-use entry, object 1. The expected error offset is
  // the byte just after that letter.
  bad_entry[bad_entry.find(" n \n") + 1] = 'x';
  const std::string rebuilt = "rebuilt cross-reference index from 3 object headers";
  const Case cases[] = {
      {"no startxref",
       no_startxref,
       {fmt::format("cross-reference data unreadable (syntax error at byte {}: no startxref); "
                    "rebuilding from object headers",
                    no_startxref.size()),
        rebuilt}},
      {"real startxref",
       real_startxref,
       {fmt::format("cross-reference data unreadable (syntax error at byte {}: bad startxref value); "
                    "rebuilding from object headers",
                    real_startxref.find("startxref")),
        rebuilt}},
      {"bad entry",
       bad_entry,
       {fmt::format("cross-reference data unreadable (syntax error at byte {}: bad xref entry); "
                    "rebuilding from object headers",
                    bad_entry.find(" x \n") + 2),
        rebuilt}},
      {"root names nothing",
       with_table(sound_file(), "/Size 4 /Root 9 0 R"),
       {"cross-reference data does not lead to a valid catalog; rebuilding from object headers", rebuilt}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto d = open_text(c.text);
    ASSERT_TRUE(d.has_value()) << d.error().display();
    EXPECT_EQ(d->repair_notes(), c.notes);
    EXPECT_EQ(d->root(), (ObjRef{1, 0}));
    // A rebuilt index comes from no cross-reference section, so there are no revisions to report.
    EXPECT_TRUE(d->revisions().empty());
  }
  (void)table;
}

TEST(Open, PrevLoopsAndUnreadableOlderSections) {
  TestFile looped = sound_file();
  // The table is written at the current end of the text, so its offset is known beforehand and
  // /Prev can name the table itself.
  const std::uint64_t self = looped.text().size();
  looped.xref_table(fmt::format("/Size 4 /Root 1 0 R /Prev {}", self));
  auto d = open_text(looped.text());
  ASSERT_TRUE(d.has_value());
  EXPECT_EQ(d->repair_notes(),
            (std::vector<std::string>{fmt::format("cross-reference chain loops at offset {}; stopped", self)}));
  // The section is read once and kept; only the step back to it is refused.
  EXPECT_EQ(d->revisions(), (std::vector<Revision>{{self, false}}));

  TestFile older = sound_file();
  const std::uint64_t newer = older.text().size();
  // One byte past the start of the table the text reads "ref", which opens no section. The older
  // link fails while the newest section stays good.
  older.xref_table(fmt::format("/Size 4 /Root 1 0 R /Prev {}", newer + 1));
  d = open_text(older.text());
  ASSERT_TRUE(d.has_value());
  ASSERT_EQ(d->repair_notes().size(), 1u);
  // A search backwards from position 0 can match only at the start, so this tests the prefix and
  // leaves the wording of the inner error open.
  EXPECT_EQ(
      d->repair_notes()[0].rfind(fmt::format("older cross-reference section at {} is unreadable: ", newer + 1), 0), 0u);
  EXPECT_EQ(d->revisions(), (std::vector<Revision>{{newer, false}}));
  EXPECT_EQ(d->object_numbers(), (std::vector<std::uint32_t>{1, 2, 3}));
}

// Object numbers must fit in 32 bits: a subsection from 4294967295 may hold one entry but not two.
// A subsection's count has an upper bound as well, checked before any entry is read, as the case
// has none to offer.
TEST(Open, TableEntriesAndRanges) {
  struct Case {
    std::string table;
    std::string error;  // empty: reads
  };
  const Case cases[] = {
      {"xref\n0 2\n0000000000 65535 f\n0000000000 00000 n\ntrailer\n<<>>", ""},
      {"xref\n0 1\n0000000009 99999 n\ntrailer\n<<>>", ""},
      {"xref\n0 1\n0000000009 00000 x\ntrailer\n<<>>", "bad xref entry"},
      {"xref\n0 10000001\ntrailer\n<<>>", "invalid xref object range"},
      {"xref\n4294967295 1\n0000000009 00000 n\ntrailer\n<<>>", ""},
      {"xref\n4294967295 2\ntrailer\n<<>>", "invalid xref object range"},
      {"xref\n0 a\ntrailer\n<<>>", "bad xref subsection header"},
      {"xref\n0 0\ntrailer\n[]", "trailer is not a dictionary"},
  };
  for (const auto& c : cases) {
    const Buffer bytes(c.table.begin(), c.table.end());
    // The section is read by itself, without the catalog check or the rebuild, so errors come back
    // as they are and not as repair notes.
    auto s = Document::read_section(bytes, Document::kDefaultStreamLimit, 0);
    if (c.error.empty()) {
      EXPECT_TRUE(s.has_value()) << c.table;
    } else {
      ASSERT_FALSE(s.has_value()) << c.table;
      EXPECT_EQ(s.error().message(), c.error);
    }
  }
  // Object 1 is marked in use at offset 0 and gets no entry at all, unlike the free object 0. For
  // object 5 the sign is accepted and generation 99999 is held to 65535.
  const std::string t = "xref\n0 2\n0000000000 65535 f\n0000000000 00000 n\n5 1\n+000000012 99999 n\ntrailer\n<<>>";
  auto s = Document::read_section(Buffer(t.begin(), t.end()), Document::kDefaultStreamLimit, 0).value();
  EXPECT_EQ(s.entries, (std::vector<std::pair<std::uint32_t, XrefEntry>>{{0, XrefEntry::free(65535)},
                                                                         {5, XrefEntry::in_use(12, 65535)}}));
}

// The usual entry is exactly 20 bytes; the others are shorter, longer, signed or followed by a
// comment, and must give the same result. The two number fields differ when damaged: an unreadable
// generation counts as 0, while an unreadable offset fails the section.
TEST(Open, EntriesInTheirUsualFormReadAsAnyOther) {
  // Each entry text as the second of a two-entry subsection from 7: the
  // offset and generation it gives, or the error.
  const struct {
    std::string entry;
    std::uint64_t offset;
    std::uint16_t gen;
    std::string error;
  } cases[] = {
      {"0000000123 00002 n \n", 123, 2, ""},
      {"0000000123 00002 n \r", 123, 2, ""},
      {"0000000123 00002 n\r\n", 123, 2, ""},
      {"0000000123 00002 n\n", 123, 2, ""},
      {"9999999999 99999 n\n", 9999999999, 65535, ""},
      {"0000000123  00002 n\n", 123, 2, ""},
      {"000000123 00002 n \n", 123, 2, ""},
      {"+000000123 00002 n\n", 123, 2, ""},
      {"0000000123 00002 n%comment\n", 123, 2, ""},
      {"0000000123 00002 nx\n", 0, 0, "bad xref entry"},
      {"0000000123 0000a n\n", 123, 0, ""},
      {"000000012a 00002 n\n", 0, 0, "bad xref entry"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entry);
    // The tested entry sits between a well-formed one and the trailer, so reading a byte too many
    // or too few would also spoil what follows. It belongs to object 8, the second from 7.
    const std::string t = "xref\n7 2\n0000000000 65535 f \n" + c.entry + "trailer\n<<>>";
    auto s = Document::read_section(Buffer(t.begin(), t.end()), Document::kDefaultStreamLimit, 0);
    if (!c.error.empty()) {
      ASSERT_FALSE(s.has_value());
      EXPECT_EQ(s.error().message(), c.error);
      continue;
    }
    ASSERT_TRUE(s.has_value()) << s.error().display();
    EXPECT_EQ(s->entries, (std::vector<std::pair<std::uint32_t, XrefEntry>>{{7, XrefEntry::free(65535)},
                                                                            {8, XrefEntry::in_use(c.offset, c.gen)}}));
  }
}

// A cross-reference stream section with the given /W, /Index and rows.
std::string xref_stream(std::string_view w, std::string_view index, const Buffer& rows, int size = 6) {
  std::string dict = fmt::format("<< /Type /XRef /W {} /Size {} {} /Length {} >>", w, size, index, rows.size());
  // The rows are raw bytes and may hold any value, so /Length gives their exact count.
  return "1 0 obj\n" + dict + "\nstream\n" + std::string(rows.begin(), rows.end()) + "\nendstream\nendobj\n";
}

TEST(Open, CrossReferenceStreams) {
  auto read = [](const std::string& text) {
    return Document::read_section(Buffer(text.begin(), text.end()), Document::kDefaultStreamLimit, 0);
  };
  // /W must give three widths, and their sum must not be 0, or no row could ever be stepped over.
  EXPECT_EQ(read(xref_stream("[1 2]", "", {})).error().message(), "xref stream /W invalid");
  EXPECT_EQ(read(xref_stream("[0 0 0]", "", {})).error().message(), "xref stream row width 0");
  // Width 0 for the type: every row is type 1; a width of 9 counts as 8.
  auto s = read(xref_stream("[0 4 2]", "/Index [0 3 10]", {0, 0, 0, 9, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 7, 0, 2}));
  ASSERT_TRUE(s.has_value());
  // The 18 bytes make three rows of 4 + 2. The first gives offset 9 and generation 1, and the
  // third offset 7 and generation 2. The second is all zero, an object in use at offset 0, and is
  // left out. The last number in /Index starts a pair without a count and is ignored.
  EXPECT_EQ(s->entries, (std::vector<std::pair<std::uint32_t, XrefEntry>>{{0, XrefEntry::in_use(9, 1)},
                                                                          {2, XrefEntry::in_use(7, 2)}}));
  EXPECT_TRUE(s->is_stream);
  // An empty /Index covers no objects, so the row that is there goes unused. This differs from a
  // missing /Index, checked next.
  EXPECT_TRUE(read(xref_stream("[1 1 1]", "/Index []", {1, 5, 0})).value().entries.empty());
  // No /Index: 0 to /Size - 1; 10 bytes of 4-byte rows are two rows.
  s = read(xref_stream("[1 2 1]", "", {0, 0, 0, 3, 2, 0, 8, 1, 9, 9}));
  ASSERT_TRUE(s.has_value());
  // Row 0, 0 3, 3 would be misread easily, so in bytes: 0 | 0 0 | 3 is free with generation 3, and
  // 2 | 0 8 | 1 is item 1 of object stream 8. The two bytes left over make no row.
  EXPECT_EQ(s->entries, (std::vector<std::pair<std::uint32_t, XrefEntry>>{{0, XrefEntry::free(3)},
                                                                          {1, XrefEntry::compressed(8, 1)}}));
  // Held to 8, the widths make a row of 1 + 8 + 1 bytes, just the 10 given. At the full 9 the row
  // would need 11 and there would be no entry.
  EXPECT_EQ(read(xref_stream("[1 9 1]", "", {1, 0, 0, 0, 0, 0, 0, 0, 9, 0})).value().entries[0].second,
            XrefEntry::in_use(9, 0));
  EXPECT_EQ(read("1 0 obj\n<< /Type /X /W [1 1 1] >>\nstream\n\nendstream").error().message(),
            "stream at startxref is not /Type /XRef");
  EXPECT_EQ(read("1 0 obj\n[1]\nendobj").error().message(), "expected xref table or stream");
}

// A hybrid file has a classic table whose trailer names a cross-reference stream in /XRefStm. The
// stream supplies 12, which the table calls free, but does not replace 13, which the table has in
// use. A later update then overrides both parts.
TEST(Open, HybridAndNewestEntriesWin) {
  TestFile f = sound_file();
  const std::string stream_part = xref_stream("[1 1 1]", "/Index [12 2]", {2, 3, 0, 2, 3, 1});
  f.raw(stream_part.substr(0, 0));
  // The offset must be taken before the stream object is appended, as /XRefStm has to point at its
  // header.
  const std::uint64_t stm_at = f.text().size();
  // The stream object gets number 20 (its header is ours to choose).
  std::string stm = stream_part;
  stm.replace(0, 1, "20");
  f.raw(stm);
  f.object(11, "(old eleven)");
  f.entry(12, XrefEntry::free(0));
  f.entry(13, XrefEntry::in_use(9, 0));
  f.xref_table(fmt::format("/Size 14 /Root 1 0 R /XRefStm {}", stm_at));
  // An update marking 11 free.
  std::string text = f.text();
  const std::uint64_t prev = last_table(text);
  // The update begins at the current end of the text, so this length is the offset that its
  // startxref must name.
  const std::uint64_t upd = text.size();
  text += fmt::format(
      "xref\n11 1\n0000000000 00001 f \ntrailer\n<< /Size 14 /Root 1 0 R /Prev {} >>\nstartxref\n{}\n%%EOF\n", prev,
      upd);
  auto d = open_text(text);
  ASSERT_TRUE(d.has_value()) << d.error().display();
  EXPECT_TRUE(d->repair_notes().empty());
  EXPECT_EQ(d->xref_entry(12), XrefEntry::compressed(3, 0));
  EXPECT_EQ(d->xref_entry(13), XrefEntry::in_use(9, 0));
  // The newest section decides: object 11 exists in the older part, yet the update's free entry
  // hides it.
  EXPECT_EQ(d->xref_entry(11), XrefEntry::free(1));
  // Revisions run from oldest to newest, and the stream named by /XRefStm is not counted as one of
  // its own.
  EXPECT_EQ(d->revisions(), (std::vector<Revision>{{prev, false}, {upd, false}}));
  // /Prev and /XRefStm describe the chain of sections and do not stay in the merged trailer.
  EXPECT_FALSE(d->trailer().contains("Prev"));
  EXPECT_FALSE(d->trailer().contains("XRefStm"));
}

TEST(Open, EncryptionAndCatalogChecks) {
  // Object 9 does not exist, so the /Encrypt key is dropped with a note and the file opens. A
  // dictionary that is there but asks for revision 7, below, makes opening fail.
  auto d = open_text(with_table(sound_file(), "/Size 4 /Root 1 0 R /Encrypt 9 0 R"));
  ASSERT_TRUE(d.has_value());
  EXPECT_FALSE(d->trailer().contains("Encrypt"));
  EXPECT_EQ(d->repair_notes(), (std::vector<std::string>{"the trailer names an /Encrypt dictionary that does not "
                                                         "exist; reading the file as unencrypted"}));
  auto e = open_text(with_table(sound_file(), "/Size 4 /Root 1 0 R /Encrypt << /Filter /Standard /V 2 /R 7 >>"));
  ASSERT_FALSE(e.has_value());
  EXPECT_EQ(e.error().kind(), CosError::Kind::Unsupported);

  TestFile pages_only;
  // A catalog without /Type passes as long as its /Pages leads somewhere, so no rebuild is noted.
  pages_only.object(1, "<< /Pages 2 0 R >>");
  pages_only.object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
  d = open_text(with_table(pages_only, "/Root 1 0 R"));
  ASSERT_TRUE(d.has_value());
  EXPECT_TRUE(d->repair_notes().empty());

  // A stream as /Root fails the check; without any "trailer" the rebuild
  // finds the catalog at 4.
  TestFile f;
  f.object(1, "<< /Length 0 >>\nstream\n\nendstream");
  f.object(4, "<< /Type /Catalog /Pages 5 0 R >>");
  f.object(5, "<< /Type /Pages /Kids [] /Count 0 >>");
  std::string text = with_table(f, "/Root 1 0 R /Size 3");
  // The replacement has the same length, so every offset in the file still holds.
  text.replace(text.find("trailer"), 7, "Trailer");
  d = open_text(text);
  ASSERT_TRUE(d.has_value()) << d.error().display();
  // The rebuilt trailer holds nothing but the catalog that was found; the /Size 3 of the spoilt
  // trailer is gone. The next number, 6, follows from object 5 alone.
  EXPECT_EQ(Object(d->trailer()), Object(Dict{{"Root", Object(ObjRef{4, 0})}}));
  EXPECT_EQ(d->next_number(), 6u);
}

TEST(Open, NextNumberTakesSizeIntoAccount) {
  TestFile f = sound_file();
  // A null object still takes its number, so the next free one is at least 13.
  f.object(12, "null");
  // The larger of the highest number plus one and /Size wins: 10 and 0 give way to 13, while 100
  // stands.
  for (auto [trailer, next] : {std::pair{"/Root 1 0 R /Size 10", 13u}, std::pair{"/Root 1 0 R /Size 100", 100u},
                               std::pair{"/Root 1 0 R", 13u}, std::pair{"/Root 1 0 R /Size 0", 13u}}) {
    auto d = open_text(with_table(f, trailer));
    ASSERT_TRUE(d.has_value());
    EXPECT_EQ(d->next_number(), next) << trailer;
  }
}

TEST(Open, RevisionEndsFollowEachEof) {
  TestFile f = sound_file();
  f.xref_table("/Size 4 /Root 1 0 R");
  std::string text = f.text();
  // The file now ends in CR LF, and a revision's end must take in both bytes after %%EOF.
  text.replace(text.size() - 1, 1, "\r\n");
  std::vector<std::uint64_t> expected = {text.size()};
  for (int k = 0; k < 2; ++k) {
    // Both offsets are read before the update is appended: prev finds the newest table so far, and
    // at is where the next one will start.
    const std::uint64_t prev = last_table(text);
    const std::uint64_t at = text.size();
    text += fmt::format("xref\n0 0\ntrailer\n<< /Size 4 /Root 1 0 R /Prev {} >>\nstartxref\n{}\n%%EOF\r\n", prev, at);
    expected.push_back(text.size());
  }
  auto d = open_text(text);
  ASSERT_TRUE(d.has_value());
  EXPECT_TRUE(d->repair_notes().empty());
  EXPECT_EQ(d->revisions().size(), 3u);
  EXPECT_EQ(d->revision_ends(), expected);
}

// The note is added after cloning, so a list of notes shared between the two documents would show
// up in the clone.
TEST(Open, NoteRepairLeavesClonesAlone) {
  Document d = Document::new_empty();
  Document c = d.clone();
  d.note_repair("one");
  EXPECT_EQ(d.repair_notes(), (std::vector<std::string>{"one"}));
  EXPECT_TRUE(c.repair_notes().empty());
}

}  // namespace
}  // namespace tavrel::cos
