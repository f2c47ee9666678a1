/*
 * Builds small files in memory with TestFile, opens them as a Document and checks what its reads,
 * edits and copies give. Objects come from the file through an index, from object streams, or from
 * an overlay of edits that hides both; the caches that loading fills are shared by a document and
 * its clones. Many checks compare shared pointers, not contents, to show that an object was reused
 * and not parsed again. Others look at the caches directly, and there the order of calls matters,
 * since a plain get() already loads an object and changes what later calls may do.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <fmt/format.h>

#include <map>
#include <random>
#include <set>
#include <stdexcept>

#include "cos/document.h"
#include "cos/parser.h"
#include "cos/shared_objects.h"
#include "cos/stored_items.h"
#include "cos/writer.h"
#include "document_internals.h"
#include "test_file.h"

namespace tavrel::cos {
namespace {

using testing::TestFile;

// Reads one object from the start of the text; what follows it is not looked at.
Object parse(std::string_view text) {
  parser::Lexer lx(parser::as_bytes(text), 0);
  return lx.object().value();
}

// The object must be a stream, since the pointer is not checked. The bytes are the stored ones,
// before any filter is undone.
std::string data_of(const Object& o) { return std::string(o.as_stream()->data.view()); }

TEST(NewEmpty, HoldsPageTreeAndCatalog) {
  Document d = Document::new_empty();
  EXPECT_EQ(*d.get(1), parse("<< /Type /Pages /Kids [] /Count 0 >>"));
  EXPECT_EQ(*d.get(2), parse("<< /Type /Catalog /Pages 1 0 R >>"));
  EXPECT_EQ(Object(d.trailer()), parse("<< /Root 2 0 R >>"));
  EXPECT_EQ(d.version(), "1.7");
  EXPECT_TRUE(d.revisions().empty());
  EXPECT_EQ(d.root(), (ObjRef{2, 0}));
  EXPECT_EQ(d.object_numbers(), (std::vector<std::uint32_t>{1, 2}));

  // add() takes the number after the highest in use: 3 after 1 and 2, 11 once 10 is set, and still
  // 3 when 2 is only replaced. Each case starts from its own clone so that the numbers do not
  // build on each other.
  Document a = d.clone();
  EXPECT_EQ(a.add(Object(1)), 3u);
  Document b = d.clone();
  b.set(10, 0, Object(1));
  EXPECT_EQ(b.add(Object(2)), 11u);
  Document c = d.clone();
  c.set(2, 0, Object(1));
  EXPECT_EQ(c.add(Object(2)), 3u);
}

// Each number finds its first listed entry, however the numbers are laid
// out: without a gap from 0 or from later, with gaps, or out of order and
// listed twice (an older section's entry after the newer one's).
TEST(XrefIndex, EachNumberFindsItsFirstListedEntry) {
  using Items = std::vector<XrefIndex::Item>;
  // The offset tells listings of one number apart: 11 and 31 mark the later entries of 1 and 3,
  // which must lose to 10 and 30.
  const auto at = [](std::uint64_t offset) { return XrefEntry::in_use(offset, 0); };
  const struct {
    const char* name;
    Items items;
  } cases[] = {
      {"from 0 without a gap", {{0, XrefEntry::free(65535)}, {1, at(10)}, {2, at(20)}, {3, at(30)}}},
      {"from 5 without a gap", {{5, at(50)}, {6, at(60)}, {7, at(70)}}},
      {"with gaps", {{1, at(10)}, {4, at(40)}, {5, at(50)}, {9, at(90)}}},
      {"out of order, listed twice", {{3, at(30)}, {1, at(10)}, {2, at(20)}, {1, at(11)}, {7, at(70)}, {3, at(31)}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const XrefIndex index = XrefIndex::from_priority_list(c.items);
    // try_emplace leaves an existing key alone, so this map is a plain model of the rule that the
    // first entry wins.
    std::map<std::uint32_t, XrefEntry> first;
    for (const auto& [num, entry] : c.items) first.try_emplace(num, entry);
    EXPECT_EQ(index.size(), first.size());
    // The range runs past both ends and through the gaps: for the list from 5 to 7, the numbers 0
    // to 4 and 8 to 12 must find nothing.
    for (std::uint32_t num = 0; num <= 12; ++num) {
      const XrefEntry* found = index.find(num);
      const auto expected = first.find(num);
      ASSERT_EQ(found != nullptr, expected != first.end()) << num;
      if (found) {
        EXPECT_EQ(*found, expected->second) << num;
      }
    }
  }
}

TEST(Overlay, EditsShadowTheFileAndStayInTheirCopy) {
  TestFile f;
  f.object(1, "(file version)");
  // 65535 is the highest generation there is, so freeing this object below cannot raise it.
  f.object(2, "<< /A 1 >>", 65535);
  Document d = f.document();
  // Cloned before the edits, this copy must go on showing the file's objects whatever happens to
  // `d`.
  const Document before = d.clone();
  EXPECT_EQ(*d.get(1), Object::string("file version"));  // now cached

  // The file's version of 1 is in the shared cache by now, so this read is right only if the
  // overlay is asked before the cache.
  d.set(1, 0, Object::string("edited"));
  const SharedObject stored = d.try_get(1).value();
  EXPECT_EQ(*stored, Object::string("edited"));
  EXPECT_EQ(d.try_get(1).value(), stored);  // the same shared object
  EXPECT_EQ(*before.get(1), Object::string("file version"));

  d.free(1, 0);
  d.free(2, 65535);
  for (std::uint32_t n : {1u, 2u}) {
    EXPECT_TRUE(d.try_get(n).value()->is_null());
    EXPECT_TRUE(d.is_edited(n));
  }
  // Freeing moves the generation on by one, from 0 to 1, but stops at 65535.
  EXPECT_EQ(d.generation(1), 1);
  EXPECT_EQ(d.generation(2), 65535);
  EXPECT_EQ(d.overlay().at(2).kind, Slot::Kind::Freed);
  // Freed numbers are no longer objects of the document, yet they still count as modified.
  EXPECT_TRUE(d.object_numbers().empty());
  EXPECT_EQ(d.modified_objects(), (std::vector<std::uint32_t>{1, 2}));
  EXPECT_EQ(before.object_numbers(), (std::vector<std::uint32_t>{1, 2}));
  EXPECT_FALSE(before.is_edited(1));
}

// One number for each way the two sources can meet: 1 is only in the file, 2 only in the overlay,
// 3 is freed by an edit, 4 is free in the index but set again, and 5 is compressed and untouched.
// Only 3 drops out of the object list.
TEST(Overlay, ObjectNumbersMergeIndexAndOverlay) {
  TestFile f;
  f.object(1, "1");
  f.object(3, "3");
  f.entry(4, XrefEntry::free(1));
  f.entry(5, XrefEntry::compressed(9, 0));
  Document d = f.document();
  d.set(2, 0, Object(2));
  d.free(3, 0);
  d.set(4, 1, Object(4));
  EXPECT_EQ(d.object_numbers(), (std::vector<std::uint32_t>{1, 2, 4, 5}));
  EXPECT_EQ(d.modified_objects(), (std::vector<std::uint32_t>{2, 3, 4}));
  EXPECT_EQ(d.generation(5), 0);
  EXPECT_EQ(d.xref_entry(5), XrefEntry::compressed(9, 0));
  EXPECT_FALSE(d.xref_entry(6).has_value());
}

TEST(Loading, FindsObjectsThatAreNotWhereTheIndexSays) {
  // Five junk bytes before the header; the index counts from the header.
  TestFile f("junk\n%PDF-1.7\n");
  // The returned position counts from the start of the buffer, so the index entry below takes off
  // the five junk bytes.
  const std::uint64_t at1 = f.object(1, "(one)");
  f.object(2, "(first two)");
  f.object(2, "(second two)");
  f.object(112, "(one hundred twelve)");
  f.raw("x12 0 obj (after a letter) endobj\n");
  // The last argument is the header's position. The entry of 1 is wrong as it stands and right
  // with 5 added. Those of 2 and 12 point at bytes where no object begins, and that of 13 lies
  // past the end, so all three go on to the search. For 12 the search meets only "112 0 obj" and
  // "x12 0 obj", and neither counts.
  Document d = Document::from_index(f.buffer(),
                                    XrefIndex::from_priority_list({{1, XrefEntry::in_use(at1 - 5, 0)},
                                                                   {2, XrefEntry::in_use(3, 0)},
                                                                   {12, XrefEntry::in_use(3, 0)},
                                                                   {13, XrefEntry::in_use(999999, 0)}}),
                                    {}, 5);
  EXPECT_EQ(*d.get(1), Object::string("one"));         // second attempt
  EXPECT_EQ(*d.get(2), Object::string("second two"));  // the search: the last one wins
  for (std::uint32_t n : {12u, 13u}) {                 // "12 " in "112 " is no header
    auto r = d.try_get(n);
    ASSERT_FALSE(r.has_value()) << n;
    EXPECT_EQ(r.error().display(), fmt::format("object {} is missing", n));
    EXPECT_TRUE(d.get(n)->is_null());
    EXPECT_FALSE(d.try_get(n).has_value());  // errors are not cached
  }
  // A number the index does not list is null without an error; only a listed object that cannot be
  // found is an error.
  EXPECT_TRUE(d.try_get(77).value()->is_null());  // unknown number
}

// A /Length that leads back to its own stream cannot be resolved, so the data end is found by
// looking for the endstream keyword. Object 6 shows the other side: its length resolves to 13.0,
// exactly the 13 bytes of "a endstream b", where a search would have stopped after the "a".
TEST(Loading, SelfReferencingLengthLoadsByEndstreamSearch) {
  TestFile f;
  f.object(5, "<< /Length 5 0 R >>\nstream\nabc\nendstream");
  f.object(6, "<< /Length 7 0 R >>\nstream\na endstream b\nendstream");
  f.object(7, "13.0");
  Document d = f.document();
  EXPECT_EQ(data_of(*d.get(5)), "abc");
  EXPECT_EQ(data_of(*d.get(6)), "a endstream b");  // the resolved /Length is trusted
}

TEST(Loading, NestingStopsAt32Loads) {
  // Each stream's /Length names the next stream, so loading 1 nests.
  TestFile f;
  // Loading 1 needs 2 for its length, 2 needs 3, and so on. The 33rd load is refused, so 32 falls
  // back to the endstream search and is kept. Its value is a stream and no length, so 31 searches
  // too, and so on back to 1.
  for (std::uint32_t n = 1; n <= 40; ++n) f.object(n, fmt::format("<< /Length {} 0 R >>\nstream\nx\nendstream", n + 1));
  Document d = f.document();
  ASSERT_EQ(data_of(*d.get(1)), "x");
  // Locked only after the load, which needs the cache itself.
  auto cache = DocumentInternals::object_cache(d)->lock();
  for (std::uint32_t n = 1; n <= 32; ++n) EXPECT_TRUE(cache->contains(n)) << n;
  EXPECT_FALSE(cache->contains(33));  // the 33rd nested load failed
}

TEST(Loading, CyclesFailAndTheErrorPassesOn) {
  // An object stream that names itself as its own container.
  TestFile f;
  // Loading 5 needs container 4, and loading 4 needs container 4 again. The error therefore names
  // 4, although 5 was asked for, and get() turns it into null.
  f.entry(4, XrefEntry::compressed(4, 0));
  f.entry(5, XrefEntry::compressed(4, 1));
  Document d = f.document();
  auto r = d.try_get(5);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().display(), "syntax error at byte 0: reference cycle while loading object 4");
  EXPECT_TRUE(d.get(5)->is_null());
}

TEST(ObjectStreams, MembersHeaderLimitsAndErrors) {
  TestFile f;
  f.object_stream(10, {{1, "(a)"}, {2, "<< /B 2 >>"}, {3, "[3]"}});
  // /N 3 with only two valid pairs in the header.
  f.stream(11, "21 0 22 2 x y\n1 2", "/Type /ObjStm /N 3 /First 14");
  // The header's 14 bytes give the pairs 21 at 0 and 22 at 2, counted from /First: the values 1
  // and 2. "x y" is no pair, so index 2 has no entry and 23 is missing.
  f.entry(21, XrefEntry::compressed(11, 0));
  f.entry(22, XrefEntry::compressed(11, 1));
  f.entry(23, XrefEntry::compressed(11, 2));
  // A huge /N is cut to 1,000,000 slots, and the single pair that is present is still read.
  f.stream(12, "31 0 ", "/N 2000000 /First 5");
  // A negative /N gives no entries, even though the header holds a pair.
  f.stream(13, "41 0 ", "/N -1 /First 5");
  // A dictionary without stream data cannot be a container; the error for member 51 names the
  // container, 14.
  f.object(14, "<< /N 1 >>");
  f.entry(51, XrefEntry::compressed(14, 0));
  // Slot 0 of stream 10 belongs to object 1, so going by the index alone would give (a) and not
  // [3].
  f.entry(3, XrefEntry::compressed(10, 0));  // wrong index: found by number
  Document d = f.document();

  EXPECT_EQ(*d.get(1), Object::string("a"));
  EXPECT_EQ(*d.get(2), parse("<< /B 2 >>"));
  EXPECT_EQ(*d.get(3), parse("[3]"));
  EXPECT_EQ(*d.get(21), Object(1));
  EXPECT_EQ(*d.get(22), Object(2));
  EXPECT_EQ(d.try_get(23).error(), CosError::missing(23));
  EXPECT_EQ(d.objstm(11).value()->entries.size(), 2u);
  EXPECT_EQ(d.objstm(12).value()->slots, 1'000'000u);
  EXPECT_EQ(d.objstm(12).value()->entries.size(), 1u);
  EXPECT_TRUE(d.objstm(13).value()->entries.empty());
  EXPECT_EQ(d.try_get(51).error(), CosError::missing(14));
}

TEST(UpdateDict, ChangesACopyOrFails) {
  TestFile f;
  f.object(7, "[1 2]");
  f.object(8, "<< /Length 3 /K 1 >>\nstream\nabc\nendstream");
  f.object(9, "<< /A 1 >>");
  Document d = f.document();
  auto add_key = [](Dict& dict) { dict.set("New", Object(true)); };

  // On a stream only the dictionary changes; the data must come through the copy untouched.
  ASSERT_TRUE(d.update_dict(8, 0, add_key).has_value());
  EXPECT_EQ(data_of(*d.get(8)), "abc");
  EXPECT_EQ(d.get(8)->as_stream()->dict.get("New")->as_bool(), true);

  d.free(9, 0);
  // An array, a freed object and an unknown number all fail with the same error.
  for (std::uint32_t n : {7u, 9u, 99u}) {
    auto r = d.update_dict(n, 0, add_key);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), CosError::not_dictionary({n, 0}));
  }
  EXPECT_EQ(d.update_dict(7, 0, add_key).error().display(), "object 7 0 R is not a dictionary");
  // A failed update must leave no edit behind, or a save would treat the object as changed.
  EXPECT_FALSE(d.is_edited(7));
  EXPECT_FALSE(d.is_edited(99));
}

// A key set on a stored dictionary costs it one entry, not double its room:
// linking 200,000 imported replies to their parents once took 300 MB more.
TEST(UpdateDict, AKeyAddedTakesNoSpareRoom) {
  TestFile f;
  f.object(9, "<< /A 1 /B 2 /C 3 /D 4 /E 5 /F 6 /G 7 /H 8 /I 9 >>");
  Document d = f.document();
  ASSERT_TRUE(d.update_dict(9, 0, [](Dict& dict) { dict.set("IRT", Object(ObjRef{5, 0})); }));
  // Nine entries become ten. A vector that doubles when full would have room for 18; the limit of
  // 11 allows one spare place.
  const Dict& updated = *d.get(9)->as_dict();
  EXPECT_EQ(updated.size(), 10u);
  EXPECT_LE(updated.entries().capacity(), 11u);
}

TEST(Adopt, CopiesOnlyPartsOfForeignBuffers) {
  TestFile f;
  f.object(1, "<< /Length 3 >>\nstream\nabc\nendstream");
  Document d = f.document();
  // The same bytes in a buffer of its own, so what decides about copying is which buffer a stream
  // points into and not what it contains.
  Document other = TestFile(f).document();
  const Stream own = *d.get(1)->as_stream();
  const Stream foreign = *other.get(1)->as_stream();

  const Object adopted = d.adopt(Object(foreign));
  const Stream& s = *adopted.as_stream();
  EXPECT_NE(s.data.buffer, other.source());
  // Just the three data bytes are copied, so the adopted stream does not keep the other file's
  // whole buffer in memory.
  EXPECT_EQ(s.data.buffer->size(), 3u);
  EXPECT_EQ(s.data.view(), "abc");
  EXPECT_EQ(d.adopt(Object(own)).as_stream()->data.buffer, d.source());
  // This stream covers its whole buffer, so there is nothing to cut away and the buffer is shared
  // as it is.
  const Stream whole = Stream::from_raw({}, Buffer{1, 2});
  EXPECT_EQ(d.adopt(Object(whole)).as_stream()->data.buffer, whole.data.buffer);
  // set and add adopt too.
  const std::uint32_t n = d.add(Object(foreign));
  EXPECT_NE(d.get(n)->as_stream()->data.buffer, other.source());
}

// One object added under several numbers is held once and written under
// each; a stream over a part of another file's bytes is copied still.
TEST(SharedObjects, AnObjectStandsUnderEachNumberItIsAddedUnder) {
  Document d = Document::new_empty();
  const SharedObject icon = std::make_shared<const Object>(Stream::flate({}, std::string_view("0 0 m 9 9 l S")));
  const std::uint32_t a = add_shared(d, icon);
  const std::uint32_t b = add_shared(d, icon);
  EXPECT_EQ(a, 3u);
  EXPECT_EQ(b, 4u);
  EXPECT_EQ(d.next_number(), 5u);
  // These compare pointers: both numbers must lead to the very object passed in, not to equal
  // copies.
  EXPECT_EQ(d.get(a), icon);
  EXPECT_EQ(d.get(b), icon);
  EXPECT_EQ(d.add(Object(1)), 5u);

  TestFile f;
  f.object(1, "<< /Length 3 >>\nstream\nabc\nendstream");
  Document other = f.document();
  // This stream is a view into the other file's bytes, which is the case where sharing gives way
  // to a copy.
  const SharedObject part = other.get(1);
  const std::uint32_t c = add_shared(d, part);
  EXPECT_NE(d.get(c)->as_stream()->data.buffer, other.source());
  EXPECT_EQ(d.get(c)->as_stream()->data.view(), "abc");

  // References from the catalog let the test find the three objects after the rewrite, whatever
  // numbers they are given there.
  ASSERT_TRUE(d.update_dict(2, 0, [&](Dict& catalog) {
    catalog.set("Drawn", Object(Array{Object(ObjRef{a, 0}), Object(ObjRef{b, 0}), Object(ObjRef{c, 0})}));
  }));
  const Document reread = Document::open(std::make_shared<const ByteStore>(writer::write_full(d, {}).value())).value();
  const SharedObject catalog = reread.get(*reread.root());
  const Array& drawn = *catalog->as_dict()->get("Drawn")->as_array();
  ASSERT_EQ(drawn.size(), 3u);
  // Three different numbers show that the icon was written twice, once for each number, and not
  // merged into one object.
  std::set<std::uint32_t> numbers;
  for (std::size_t i = 0; i < 3; ++i) {
    const SharedObject s = reread.resolve(drawn[i]);
    ASSERT_TRUE(s->as_stream()) << i;
    numbers.insert(drawn[i].as_ref()->num);
    // Decoded data is compared, so the check does not depend on how the writer stores the streams.
    EXPECT_EQ(s->as_stream()->decoded_strict().value(), (i < 2 ? icon : part)->as_stream()->decoded_strict().value());
  }
  EXPECT_EQ(numbers.size(), 3u);
}

TEST(SharedObjects, WrittenAlikeTellsApartWhatIsWrittenApart) {
  struct Case {
    const char* a;
    const char* b;
    bool alike;
  };
  // Alike means the same written form, which is stricter than equal value: 0.0 and -0.0, 1 and
  // 1.0, a different key order, or (a) and <61> all count as different.
  const Case cases[] = {
      {"<< /A [0 1.5 (x) /N 3 0 R] /B << /C true >> >>", "<< /A [0 1.5 (x) /N 3 0 R] /B << /C true >> >>", true},
      {"0.0", "-0.0", false},
      {"[1]", "[1.0]", false},
      {"<< /A 1 /B 2 >>", "<< /B 2 /A 1 >>", false},
      {"(a)", "<61>", false},
      {"[[1 2] 3]", "[[1 2] 4]", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(written_alike(parse(c.a), parse(c.b)), c.alike) << c.a << " / " << c.b;
    // The comparison must not depend on which side comes first.
    EXPECT_EQ(written_alike(parse(c.b), parse(c.a)), c.alike) << c.b << " / " << c.a;
  }
  const auto stream = [](std::string_view dict, std::string_view data) {
    return Object(Stream::from_raw(*parse(dict).as_dict(), Buffer(data.begin(), data.end())));
  };
  EXPECT_TRUE(written_alike(stream("<< /N 1 >>", "abc"), stream("<< /N 1 >>", "abc")));
  EXPECT_FALSE(written_alike(stream("<< /N 1 >>", "abc"), stream("<< /N 1 >>", "abd")));
  EXPECT_FALSE(written_alike(stream("<< /N 1 >>", "abc"), stream("<< /N 1.0 >>", "abc")));
  EXPECT_FALSE(written_alike(stream("<< /N 1 >>", "abc"), parse("<< /N 1 >>")));
  // Arrays nested this deep are reported as not alike even against themselves. False therefore
  // does not prove a difference, and a caller may only rely on true.
  Object deep(Array{});
  for (int i = 0; i < 40; ++i) deep = Object(Array{deep});
  EXPECT_FALSE(written_alike(deep, deep));
}

TEST(Resolve, TakesOneStep) {
  TestFile f;
  f.object(3, "4 0 R");
  f.object(4, "(four)");
  Document d = f.document();
  // Object 3 is itself a reference, and it comes back as one: a chain is not followed to its end.
  EXPECT_EQ(*d.resolve(Object(ObjRef{3, 0})), Object(ObjRef{4, 0}));
  // The file has 4 at generation 0; the 7 in the reference does not stop it from resolving.
  EXPECT_EQ(*d.resolve(Object(ObjRef{4, 7})), Object::string("four"));
  EXPECT_EQ(*d.resolve(Object(5)), Object(5));
}

// What is in memory is shared as it is and nothing is loaded for a look;
// an unkept read loads what is not in memory without keeping it.
TEST(Caches, HeldSharesWhatIsInMemoryAndUnkeptReadsKeepNothing) {
  TestFile f;
  f.object(1, "(one)");
  f.object(2, "(two)");
  Document d = f.document();
  EXPECT_FALSE(d.held(1));
  EXPECT_EQ(d.read_uncached(1).value(), Object::string("one"));
  EXPECT_FALSE(d.held(1));

  const SharedObject kept = d.get(2);
  // The outer value tells whether the object is in memory at all, the inner one holds the load's
  // result.
  EXPECT_EQ(d.held(2).value().value(), kept);
  d.set(3, 0, Object::string("three"));
  EXPECT_EQ(d.held(3).value().value(), d.get(3));
  d.free(3, 0);
  // A freed object is known to be null without reading, so it counts as held, while the unknown 99
  // does not.
  EXPECT_TRUE(d.held(3).value().value()->is_null());
  EXPECT_FALSE(d.held(99));
  // Only object 2 was cached: 1 was read without keeping, and 3 lived in the overlay.
  EXPECT_EQ(DocumentInternals::object_cache(d)->lock()->size(), 1u);
}

// Stored entries: a plain dictionary in the file or in an object stream
// (where every file this program saves keeps its dictionaries) gives only
// the entries asked for and keeps nothing; what must be read the general
// way (a stream, an array, an edited or a loaded one, an absent one) gives
// nothing.
TEST(Caches, StoredEntriesGiveTheKeptEntriesOfPlainDictionariesOnly) {
  TestFile f;
  // The nested /K lies between the two wanted entries and has to be skipped as a whole, with its
  // inner array and dictionary.
  f.object(1, "<< /Type /Sig /K [1 2 3 [4 5] << /X 6 >>] /SubFilter /ETSI.RFC3161 /C (text) >>");
  f.stream(2, "data", "/Type /Sig");
  f.object(3, "[/Type /Sig]");
  f.object_stream(4, {{5, "<< /Type /Sig /K [1 [2]] /SubFilter /ETSI.RFC3161 >>"}, {8, "[/Type /Sig]"}});
  f.object(6, "<< /Type /Sig >>");
  f.object(7, "<< /Type /Sig >>");
  Document d = f.document();
  const auto keep = [](std::string_view key) { return key == "Type" || key == "SubFilter"; };
  // 1 stands in the file itself, 5 inside an object stream.
  for (const std::uint32_t plain : {1u, 5u}) {
    const std::optional<Object> stored = d.stored_entries(plain, keep);
    ASSERT_TRUE(stored) << plain;
    EXPECT_EQ(*stored, Object(Dict{{"Type", Object::name("Sig")}, {"SubFilter", Object::name("ETSI.RFC3161")}}));
    EXPECT_FALSE(d.held(plain)) << plain;
  }
  for (const std::uint32_t general : {2u, 3u, 8u, 99u}) EXPECT_FALSE(d.stored_entries(general, keep)) << general;
  // From here on 6 has an edit that its stored text would not show, and 7 is already loaded, so
  // both have to take the general way.
  d.set(6, 0, Object(Dict{}));
  (void)d.get(7);
  EXPECT_FALSE(d.stored_entries(6, keep));
  EXPECT_FALSE(d.stored_entries(7, keep));
}

// The items of a stored dictionary's array, read one at a time, are the
// whole reading's items (the last entry of a repeated key); what the whole
// reading must settle (a stream, an escaped key, a value the quick skip
// cannot vouch for, an entry that is no array, an edited, loaded or
// compressed object) gives nothing.
TEST(Caches, StoredItemsAreTheWholeReadingsItemsOneAtATime) {
  // `streamed` is what the helper below should return for the body. In the second case the later
  // /K wins, giving 7 and 8 0 R; "/#4B" is an escaped spelling of /K, which only the whole reading
  // settles.
  const struct {
    std::string_view body;
    bool streamed;
  } cases[] = {
      {"<< /S /P /K [1 2 0 R [3 (x)] << /Type /MCR /MCID 4 >> -0 .5 /N] /Pg 3 0 R >>", true},
      {"<< /K [1] /K [7 8 0 R] >>", true},
      {"<< /K [] >>", true},
      {"<< /K [1] /K >>", false},
      {"<< /K 5 >>", false},
      {"<< /A 1 >>", false},
      {"<< /#4B [1] >>", false},
      {"<< /K [1 %c\n 2] >>", true},
      {"<< /K [1 {] >>", false},
      {"<< /K [1 2] /Length 0 >>\nstream\n\nendstream", false},
  };
  // Whether the items were read one at a time; each time, they are the
  // whole reading's.
  const auto streamed = [](std::string_view body) {
    TestFile f;
    f.object(1, body);
    const Document d = f.document();
    auto items = StoredItems::open(d, 1, "K");
    if (!items) return false;
    // Reading by items must not load the object. This has to be checked before the get() below,
    // which does load it.
    EXPECT_FALSE(d.held(1)) << body;
    Array read;
    while (auto item = items->next()) read.push_back(std::move(*item));
    // The whole reading comes last on purpose: once the object is loaded, StoredItems::open would
    // give nothing.
    const Dict* whole = d.get(1)->as_dict();
    const Object* k = whole ? whole->get("K") : nullptr;
    EXPECT_TRUE(k && Object(std::move(read)) == *k) << body;
    return true;
  };
  for (const auto& c : cases) EXPECT_EQ(streamed(c.body), c.streamed) << c.body;
  // Token soup: every mix of the reader's hard cases, inside the array.
  const std::string_view pieces[] = {"(",  ")",  "\\",   "[",   "]",    "<<",          ">>",         "<",     ">",
                                     "/K", "/A", "1",    "0",   "R",    "-0",          "1.5",        "%c\n",  " ",
                                     "ab", "+1", "true", "obj", "<4f>", "99999999999", "4294967296", "stream"};
  // The fixed seed makes the same 3,000 bodies on every run, so a failure can be repeated from the
  // body it prints.
  std::mt19937 rng(7);
  std::size_t read_so = 0;
  for (int round = 0; round < 3000; ++round) {
    std::string body = "<< /K [";
    const int count = 1 + static_cast<int>(rng() % 10);
    for (int i = 0; i < count; ++i) {
      body += pieces[rng() % std::size(pieces)];
      if (rng() % 2) body += ' ';
    }
    // About two rounds in three put another entry after the array, so the reader also has to find
    // where the array ends.
    body += rng() % 3 ? "] /A 1 >>" : "] >>";
    read_so += streamed(body);
  }
  // Refusing every body would pass the comparisons without testing anything; this asks that enough
  // of them are really read by items.
  EXPECT_GT(read_so, 100u);
  TestFile f;
  for (const std::uint32_t num : {1u, 2u}) f.object(num, "<< /K [1 2] >>");
  f.object_stream(3, {{4, "<< /K [1 2] >>"}});
  Document d = f.document();
  d.set(1, 0, Object(Dict{}));
  (void)d.get(2);
  // In order: an edited object, a loaded one, a member of an object stream and a number that does
  // not exist.
  for (const std::uint32_t general : {1u, 2u, 4u, 99u}) EXPECT_FALSE(StoredItems::open(d, general, "K")) << general;
}

// A value resolved without keeping: what the document holds is the same
// shared object, what it reads is the object get() gives and stays unheld.
TEST(Caches, ResolvingUnkeptSharesWhatIsHeldAndKeepsNothingElse) {
  TestFile f;
  f.object(1, "<< /A [1 2] >>");
  f.object(2, "(two)");
  f.object_stream(3, {{4, "<< /B 4 >>"}});
  const Document d = f.document();
  // A second document with caches of its own supplies the expected values, since asking `d` for
  // them would load the objects that must stay unheld.
  const Document fresh = f.document();
  const SharedObject held = d.get(2);
  // Pointers are compared here: the object already in memory is handed out itself.
  EXPECT_EQ(resolve_unkept(d, Object(ObjRef{2, 0})), held);
  for (const std::uint32_t num : {1u, 4u, 99u}) {
    EXPECT_EQ(*resolve_unkept(d, Object(ObjRef{num, 0})), *fresh.get(num)) << num;
    EXPECT_FALSE(d.held(num)) << num;
  }
  EXPECT_EQ(*resolve_unkept(d, Object(7)), Object(7));
}

// A reader takes what the family of copies has loaded instead of parsing it
// again, an edit first; forgetting empties the family's caches, and what
// was handed out stays valid.
TEST(Caches, ReadersTakeWhatIsLoadedAndForgettingEmptiesTheFamilysCaches) {
  TestFile f;
  f.object(1, "(one)");
  f.object_stream(2, {{3, "(three)"}});
  Document d = f.document();
  const Document copy = d.clone();
  const SharedObject one = d.get(1);
  ObjectReader reader = d.object_reader();
  EXPECT_EQ(reader.get(1), one);
  // The reader took the object from the family's cache and had no need to put it into its own.
  EXPECT_TRUE(DocumentInternals::object_cache(reader.doc)->lock()->empty());
  d.set(1, 0, Object::string("edited"));
  // A new reader is made because the first one was taken before the edit. The scan of original
  // objects on the next line still gives the file's version.
  EXPECT_EQ(*d.object_reader().get(1), Object::string("edited"));
  EXPECT_EQ(*d.scan_original_objects_subset({1}).next()->object.value(), Object::string("one"));

  ASSERT_EQ(*copy.get(3), Object::string("three"));
  // Called on the copy, yet it also empties what `d` sees, because clones share their caches.
  copy.forget_loaded();
  EXPECT_FALSE(copy.held(1));
  EXPECT_FALSE(d.held(3));
  EXPECT_TRUE(DocumentInternals::objstm_cache(d)->lock()->empty());
  // The shared pointer keeps its object alive after the cache has let go of it.
  EXPECT_EQ(*one, Object::string("one"));
  EXPECT_EQ(*copy.get(3), Object::string("three"));
  // The clone was made before the edit, so it reads the file's version again.
  EXPECT_EQ(*copy.get(1), Object::string("one"));
}

TEST(ObjectReader, TrimsItsCaches) {
  TestFile f;
  for (std::uint32_t n = 1; n <= 200; ++n) f.object(n, std::to_string(n));
  for (std::uint32_t s = 0; s < 130; ++s) f.object_stream(1000 + s, {{2000 + s, "(member " + std::to_string(s) + ")"}});
  Document d = f.document();
  ObjectReader reader = d.object_reader();
  // 127 objects stay just under the limit; the 128th load empties the reader's object cache
  // completely.
  for (std::uint32_t n = 1; n <= 127; ++n) reader.get(n);
  EXPECT_EQ(DocumentInternals::object_cache(reader.doc)->lock()->size(), 127u);
  reader.get(128);
  EXPECT_TRUE(DocumentInternals::object_cache(reader.doc)->lock()->empty());

  // Each member sits in a container of its own, so 128 reads go through 128 object streams.
  // Afterwards only the last container is left, number 1000 + 127.
  for (std::uint32_t s = 0; s < 128; ++s)
    ASSERT_EQ(*reader.get(2000 + s), Object::string("member " + std::to_string(s)));
  auto streams = DocumentInternals::objstm_cache(reader.doc)->lock();
  ASSERT_EQ(streams->size(), 1u);
  EXPECT_TRUE(streams->contains(1127));
  // The document's own caches were not touched.
  EXPECT_TRUE(DocumentInternals::object_cache(d)->lock()->empty());
}

TEST(ObjectReader, ScansYieldEveryNumberWithItsResult) {
  TestFile f;
  f.object(1, "(one)", 3);
  // The offset lies far past the end of the file, so this object cannot be loaded. The scan must
  // still yield its number, with the error in place of an object.
  f.entry(2, XrefEntry::in_use(999999, 0));
  f.object(3, "(three)");
  Document d = f.document();
  d.set(3, 0, Object::string("edited"));
  std::vector<std::uint32_t> nums;
  for (const ScanItem& item : d.scan_objects_checked()) {
    nums.push_back(item.num);
    if (item.num == 1) {
      EXPECT_EQ(item.gen, 3);
      EXPECT_EQ(*item.object.value(), Object::string("one"));
    }
    if (item.num == 2) {
      EXPECT_EQ(item.object.error(), CosError::missing(2));
    }
    if (item.num == 3) {
      EXPECT_EQ(*item.object.value(), Object::string("edited"));
    }
  }
  EXPECT_EQ(nums, (std::vector<std::uint32_t>{1, 2, 3}));
  // This scan passes over the edit of 3 and ends after the one number asked for.
  auto original = d.scan_original_objects_subset({3});
  EXPECT_EQ(*original.next()->object.value(), Object::string("three"));
  EXPECT_FALSE(original.next().has_value());
}

TEST(ObjectReader, ScanOfManyObjectsStaysSmall) {
  // 200,000 objects of about 400 bytes each in 2,000 object streams: kept
  // in caches they would need several hundred MB.
  TestFile f;
  const std::string filler(300, 'q');
  for (std::uint32_t s = 0; s < 2000; ++s) {
    std::vector<std::pair<std::uint32_t, std::string>> members;
    for (std::uint32_t k = 0; k < 100; ++k) {
      // Members take the numbers 1 to 200,000 without a gap; the containers start at 300,000 so
      // that the two ranges never meet.
      const std::uint32_t n = 1 + s * 100 + k;
      members.emplace_back(n, "<< /Index " + std::to_string(n) + " /Text (" + filler + ") >>");
    }
    f.object_stream(300000 + s, members);
  }
  const Document d = f.document();
  std::uint64_t seen = 0;
  // The numbers go up one by one, so the 100 members of a container are asked for in a row.
  for (const ScanItem& item : d.scan_objects_subset([] {
         std::vector<std::uint32_t> v(200000);
         for (std::uint32_t i = 0; i < v.size(); ++i) v[i] = i + 1;
         return v;
       }())) {
    // Each dictionary carries its own number, which would show up a member taken from the wrong
    // place.
    ASSERT_EQ(item.object.value()->as_dict()->integer("Index"), item.num);
    ++seen;
  }
  EXPECT_EQ(seen, 200000u);
  // This is the peak of the whole process, so memory used by tests that ran earlier in it counts
  // too.
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("scan: peak resident %ld KiB\n", usage.ru_maxrss);
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
  // Left out under the address and thread sanitizers, whose own memory use would swamp the limit.
  EXPECT_LT(usage.ru_maxrss, 150L * 1000);  // KiB
#endif
}

TEST(Caches, PoisonedLockFailsLoadsButNotNewReaders) {
  TestFile f;
  f.object(1, "(one)");
  f.object_stream(2, {{3, "(three)"}});
  Document d = f.document();
  // An exception that leaves with() while the lock is held marks the lock as poisoned. It is
  // caught here, so the test can go on with the cache in that state.
  auto poison = [](auto& cache) {
    try {
      cache.with([](auto&) -> int { throw std::runtime_error("fault"); });
    } catch (const std::runtime_error&) {
    }
  };
  poison(*DocumentInternals::object_cache(d));
  EXPECT_EQ(d.try_get(1).error().display(), "internal lock poisoned");
  EXPECT_TRUE(d.get(1)->is_null());
  EXPECT_EQ(d.update_dict(1, 0, [](Dict&) {}).error(), CosError::not_dictionary({1, 0}));
  // A new reader has caches of its own and can still load from the file.
  EXPECT_EQ(*d.object_reader().get(1), Object::string("one"));

  // A second document, so that its object cache is sound and only the cache of object streams is
  // poisoned. The error then reaches the member 3 through its container.
  Document e = f.document();
  poison(*DocumentInternals::objstm_cache(e));
  EXPECT_EQ(e.objstm(2).error(), CosError::lock_poisoned());
  EXPECT_EQ(e.try_get(3).error(), CosError::lock_poisoned());
}

TEST(HeaderScan, FindsHeadersAfterWhiteSpaceOrDictionaryEnd) {
  const std::string text =
      "1 0 obj<<>>endobj 2 0 obj\n(x)\nendobj\n<<>>3 1 obj 4 %c\n 0 obj a5 0 obj 6 0 objx "
      "99999999999 0 obj 7 99999 obj";
  // 3 follows ">>" directly and 4 has a comment between its numbers; both count. Left out are 5,
  // which follows a letter, 6, whose keyword runs on into "objx", and 99999999999, which does not
  // fit 32 bits.
  const auto found = scan_object_headers(parser::as_bytes(text));
  std::vector<std::uint32_t> nums;
  for (const auto& h : found) nums.push_back(h.num);
  EXPECT_EQ(nums, (std::vector<std::uint32_t>{1, 2, 3, 4, 7}));
  EXPECT_EQ(found[2].gen, 1);
  EXPECT_EQ(found[4].gen, 0);  // a generation past 16 bits counts as 0
  // The offset is that of the number's first digit, not of the keyword.
  EXPECT_EQ(found[1].offset, text.find("2 0 obj"));
}

}  // namespace
}  // namespace tavrel::cos
