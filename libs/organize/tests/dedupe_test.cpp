/*
 * Builds small documents object by object, runs dedupe_resources over a chosen range of object
 * numbers, and checks the returned count, the objects left and the references that remain. Each
 * document starts with objects 1 and 2 of its own, so the expected lists begin with them. The last
 * argument chooses the scope: with false the given objects merge among themselves, with true they
 * may also merge onto the rest of the document. The comparison and the hash beneath the merging
 * are tested directly as well, because they must agree with each other and follow merges already
 * made.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "organize/dedupe.h"
#include "organize_fixture.h"

namespace tavrel::organize::dedupe {
namespace {

using testing::Doc;
using testing::parse;
using testing::snapshot;
using testing::syntax;
using Numbers = std::vector<std::uint32_t>;

// Both bounds are inclusive, and numbers the document does not use are skipped, so callers can
// pass a generous range. The generation comes from the document, since a reference with the wrong
// one would name another object.
std::vector<cos::ObjRef> refs(const cos::Document& doc, std::uint32_t from, std::uint32_t to) {
  std::vector<cos::ObjRef> out;
  for (std::uint32_t num : doc.object_numbers())
    if (num >= from && num <= to) out.push_back({num, doc.generation(num)});
  return out;
}

// The data is stored exactly as given and is not encoded to suit the /Filter in the dictionary,
// which lets a test choose the stored bytes freely. The text must parse to a dictionary, as the
// result is dereferenced at once.
cos::Object stream(std::string_view dict, std::string_view data) {
  return cos::Object(cos::Stream::from_raw(*parse(dict).as_dict(), cos::Buffer(data.begin(), data.end())));
}

TEST(Dedupe, AFontGivenTwiceCollapsesOntoTheLowestNumbers) {
  // Two copies of a font file, descriptor and font, used by two pages. In
  // the second numbering the later file is numbered above its descriptor,
  // so the descriptors become equal one pass later.
  struct Case {
    std::uint32_t file, descriptor, font;  // the second copy's numbers
  };
  // In the second case font 20 names descriptor 21, which names file 22. File 22 has to merge onto
  // 10 before descriptor 21 equals 11, and only then does font 20 equal 12.
  for (const Case& c : {Case{20, 21, 22}, Case{22, 21, 20}}) {
    Doc d;
    d.obj(5, "<< /Type /Page /Resources << /Font << /F1 12 0 R >> >> >>")
        .obj(6, "<< /Type /Page /Resources << /Font << /F1 " + std::to_string(c.font) + " 0 R >> >> >>")
        .obj(11, "<< /Type /FontDescriptor /FontName /Face /FontFile2 10 0 R >>")
        .obj(12, "<< /Type /Font /Subtype /TrueType /FontDescriptor 11 0 R >>")
        .obj(c.descriptor, "<< /Type /FontDescriptor /FontName /Face /FontFile2 " + std::to_string(c.file) + " 0 R >>")
        .obj(c.font, "<< /Type /Font /Subtype /TrueType /FontDescriptor " + std::to_string(c.descriptor) + " 0 R >>");
    d.doc.set(10, 0, stream("<< /Length1 4 >>", "glyf"));
    d.doc.set(c.file, 0, stream("<< /Length1 4 >>", "glyf"));
    const auto all = refs(d.doc, 5, 22);
    // The three are the second file, descriptor and font. Page 6 ends up with the same text as
    // page 5 and still stays, because pages do not merge.
    EXPECT_EQ(dedupe_resources(d.doc, all, false), 3u) << c.file;
    EXPECT_EQ(d.doc.object_numbers(), (Numbers{1, 2, 5, 6, 10, 11, 12})) << c.file;
    EXPECT_EQ(d.text(6), d.text(5)) << c.file;
  }
}

TEST(Dedupe, EqualityRules) {
  struct Case {
    const char* a;
    const char* b;
    bool equal;
  };
  // Key order and the notation of a string do not matter, since <616263> is (abc) in hexadecimal.
  // The notation of a number does: 1 and 1.0 differ, as do 0.0 and -0.0.
  const Case cases[] = {
      {"<< /A 1 /B (x) >>", "<< /B (x) /A 1 >>", true},
      {"<< /A 1 >>", "<< /A 1 /B 2 >>", false},
      {"(abc)", "<616263>", true},
      {"0.0", "-0.0", false},
      {"1", "1.0", false},
      {"[/Indexed /DeviceRGB 1 (ab)]", "[/Indexed /DeviceRGB 1 (ab)]", true},
      // A reference to a number stands for the number; to anything else it
      // is compared as a reference.
      {"<< /Length 30 0 R >>", "<< /Length 4 >>", true},
      {"31 0 R", "/Name", true},
      {"32 0 R", "<< >>", false},
      {"32 0 R", "32 0 R", true},
      {"32 0 R", "33 0 R", false},
  };
  Doc d;
  // References to 30 and 31 are equal to the number and the name stored there. Objects 32 and 33
  // have equal content, yet references to them differ until one has been merged onto the other.
  d.obj(30, "4").obj(31, "/Name").obj(32, "<< >>").obj(33, "<< >>");
  const Replacements none;
  for (const Case& c : cases) {
    const cos::Object a = parse(c.a), b = parse(c.b);
    // Asked in both directions, because the answer must not depend on which object comes first.
    EXPECT_EQ(eq_obj(a, b, d.doc, none), c.equal) << c.a << " vs " << c.b;
    EXPECT_EQ(eq_obj(b, a, d.doc, none), c.equal) << c.b << " vs " << c.a;
    if (c.equal) {
      // Equal objects must hash alike, or a lookup by hash would miss the duplicate. Unequal ones
      // may collide, so nothing is asked of them.
      EXPECT_EQ(hash_obj(a, d.doc, none), hash_obj(b, d.doc, none)) << c.a << " vs " << c.b;
    }
  }
  // After a merge, references to the two copies are equal.
  const Replacements merged = {{{33, 0}, {32, 0}}};
  // The same two references compared unequal above with no replacements. The hash has to look
  // through the replacements too, or objects made equal by a merge would still hash apart.
  EXPECT_TRUE(eq_obj(parse("[33 0 R]"), parse("[32 0 R]"), d.doc, merged));
  EXPECT_EQ(hash_obj(parse("[33 0 R]"), d.doc, merged), hash_obj(parse("[32 0 R]"), d.doc, merged));
}

TEST(Dedupe, StreamsAreComparedAsStored) {
  Doc d;
  // Only 11 merges, onto 10: the length behind 40 0 R is 6 and key order is ignored. Object 12
  // differs in its filter and 13 in its bytes, while 14 and 15 are identical but are object
  // streams, which stay apart.
  d.doc.set(10, 0, stream("<< /Length 40 0 R /Filter /FlateDecode >>", "packed"));
  d.doc.set(11, 0, stream("<< /Filter /FlateDecode /Length 6 >>", "packed"));
  d.doc.set(12, 0, stream("<< /Length 6 /Filter /LZWDecode >>", "packed"));
  d.doc.set(13, 0, stream("<< /Length 6 /Filter /FlateDecode >>", "PACKED"));
  d.doc.set(14, 0, stream("<< /Type /ObjStm /Length 6 /Filter /FlateDecode >>", "packed"));
  d.doc.set(15, 0, stream("<< /Type /ObjStm /Length 6 /Filter /FlateDecode >>", "packed"));
  // The same decoded bytes under another filter are not the same stream.
  d.doc.set(16, 0, cos::Object(cos::Stream::flate(cos::Dict(), "plain")));
  d.doc.set(17, 0, cos::Object(cos::Stream::from_raw(cos::Dict(), cos::Buffer{'p', 'l', 'a', 'i', 'n'})));
  d.obj(40, "6");
  const auto all = refs(d.doc, 10, 40);
  EXPECT_EQ(dedupe_resources(d.doc, all, false), 1u);
  EXPECT_EQ(d.doc.object_numbers(), (Numbers{1, 2, 10, 12, 13, 14, 15, 16, 17, 40}));
}

TEST(Dedupe, OnlyResourcesAndWhatResourcesNameMerge) {
  Doc d;
  // Objects 20 and 21 carry no /Type; what marks them as resources is that the pages name them
  // under /Resources. The twins at 40, 50 and 65 are just as equal, but being equal is not enough
  // to merge.
  d.obj(10, "<< /Type /Page /Resources 20 0 R /Annots [30 0 R] >>")
      .obj(11, "<< /Type /Page /Resources 21 0 R /Annots [31 0 R] >>")
      .obj(20, "<< /XObject << /Im 40 0 R >> /Properties << /P 50 0 R >> >>")
      .obj(21, "<< /Properties << /P 50 0 R >> /XObject << /Im 40 0 R >> >>")
      .obj(30, "<< /Type /Annot /Subtype /Text >>")
      .obj(31, "<< /Type /Annot /Subtype /Text >>")
      .obj(40, "<< /Type /Page >>")
      .obj(41, "<< /Type /Page >>")
      .obj(50, "<< /Type /OCG >>")
      .obj(51, "<< /Type /OCG >>")
      .obj(60, "<< /ShadingType 2 /Coords [0 0 1 1] >>")
      .obj(61, "<< /Coords [0 0 1 1] /ShadingType 2 >>")
      .obj(62, "[/ICCBased 70 0 R]")
      .obj(63, "[/ICCBased 70 0 R]")
      .obj(64, "[/DeviceN 70 0 R]")
      .obj(65, "[/Unknown 70 0 R]")
      .obj(66, "[/Unknown 70 0 R]");
  const auto all = refs(d.doc, 10, 70);
  // The two resource dictionaries (named by /Resources references), the
  // shading and the colour space; pages, annotations, layers and arrays of
  // unknown kinds stay apart.
  EXPECT_EQ(dedupe_resources(d.doc, all, false), 3u);
  // Gone are 21, 61 and 63, merged onto 20, 60 and 62. Array 64 names the same object as 62 but
  // begins with another name.
  EXPECT_EQ(d.doc.object_numbers(), (Numbers{1, 2, 10, 11, 20, 30, 31, 40, 41, 50, 51, 60, 62, 64, 65, 66}));
  // Page 11 named the freed object 21, so its reference must have been moved to the survivor.
  EXPECT_EQ(syntax(d.doc.get(11)->dict_of()->get("Resources")), "20 0 R");
}

TEST(Dedupe, WholeDocumentModeKeepsOlderObjects) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::uint32_t, std::string>> objects;  // the last one a page
    // Objects from this number up to the page count as imported, those below it as older. Older
    // objects can receive merges but are never freed, even when they duplicate each other.
    std::uint32_t first_imported;
    Numbers kept;
    std::string page;
  };
  // In the first case 20 merges onto 10 and 22 onto 21, so 6 + 2 - 6 = 2 objects go. In the
  // second, 20 and 21 merge onto 10, then 22 onto 12 and 23 onto 13, which makes 9 + 2 - 7 = 4.
  // Font 23 then names array 10 while 13 names 11, so the two arrays must count as equal although
  // both stay.
  const Case cases[] = {
      {"both older copies stay; the imported one merges onto the first",
       {{10, "<< /Type /Font /BaseFont /A >>"},
        {11, "<< /Type /Font /BaseFont /A >>"},
        {20, "<< /Type /Font /BaseFont /A >>"},
        {21, "<< /Type /Font /BaseFont /B >>"},
        {22, "<< /Type /Font /BaseFont /B >>"},
        {23, "<< /Type /Page /Resources << /Font << /F1 20 0 R /F2 22 0 R >> >> >>"}},
       20,
       {1, 2, 10, 11, 21, 23},
       "<< /Type /Page /Resources << /Font << /F1 10 0 R /F2 21 0 R >> >> >>"},
      // The copies' arrays merge onto the first; each copied font still
      // finds its own original, which names the other array.
      {"the document stores a part of two fonts twice",
       {{10, "[500 600]"},
        {11, "[500 600]"},
        {12, "<< /Type /Font /BaseFont /A /Widths 10 0 R >>"},
        {13, "<< /Type /Font /BaseFont /B /Widths 11 0 R >>"},
        {20, "[500 600]"},
        {21, "[500 600]"},
        {22, "<< /Type /Font /BaseFont /A /Widths 20 0 R >>"},
        {23, "<< /Type /Font /BaseFont /B /Widths 21 0 R >>"},
        {24, "<< /Type /Page /Resources << /Font << /F1 22 0 R /F2 23 0 R >> >> >>"}},
       20,
       {1, 2, 10, 11, 12, 13, 24},
       "<< /Type /Page /Resources << /Font << /F1 12 0 R /F2 13 0 R >> >> >>"},
  };
  for (const Case& c : cases) {
    Doc d;
    for (const auto& [num, text] : c.objects) d.obj(num, text);
    // The page closes each list and has the highest number, so it also serves as the upper end of
    // the imported range.
    const std::uint32_t page = c.objects.back().first;
    const auto imported = refs(d.doc, c.first_imported, page);
    // Objects 1 and 2 are the empty document's own.
    EXPECT_EQ(dedupe_resources(d.doc, imported, true), c.objects.size() + 2 - c.kept.size()) << c.name;
    EXPECT_EQ(d.doc.object_numbers(), c.kept) << c.name;
    const cos::Object expected = parse(c.page);
    // The expected text is parsed and written out again, so that spacing cannot cause a mismatch.
    EXPECT_EQ(d.text(page), syntax(&expected)) << c.name;
  }
}

TEST(Dedupe, ChainsMergeHoweverDeep) {
  // Two chains of 40 fonts, each naming the next; the chains end in equal
  // font files. Numbered from the top, so each level is numbered before
  // the level it names.
  constexpr std::uint32_t kLevels = 40;
  Doc d;
  for (std::uint32_t chain = 0; chain < 2; ++chain) {
    // The chains take 100 to 140 and 200 to 240, with the font files at 140 and 240.
    const std::uint32_t base = 100 + chain * 100;
    for (std::uint32_t level = 0; level < kLevels; ++level)
      d.obj(base + level, "<< /Type /Font /Next " + std::to_string(base + level + 1) + " 0 R >>");
    d.doc.set(base + kLevels, 0, stream("<< >>", "file"));
  }
  const auto all = refs(d.doc, 100, 300);
  // Forty fonts and one file. Font 239 equals 139 only once 240 has merged onto 140, then 238
  // equals 138, and so on up to 200, so a fixed small number of passes would leave the upper
  // levels unmerged.
  EXPECT_EQ(dedupe_resources(d.doc, all, false), kLevels + 1);
  for (std::uint32_t level = 0; level <= kLevels; ++level) {
    // A freed number still answers get, with a null object.
    EXPECT_EQ(d.doc.get(200 + level)->kind(), cos::Object::Kind::Null) << level;
    EXPECT_NE(d.doc.get(100 + level)->kind(), cos::Object::Kind::Null) << level;
  }
}

TEST(Dedupe, ObjectsNamingEachOtherInARingMergeWithTheirCopies) {
  struct Object {
    std::uint32_t num;
    std::string dict;
    const char* data;  // a stream's, or none
  };
  struct Case {
    const char* name;
    std::vector<Object> objects;
    // Listed in ascending order, because it is compared with a sorted list.
    Numbers freed;
  };
  const std::string form = "/Type /XObject /Subtype /Form /BBox [0 0 1 1] ";
  const std::string tiling = "/Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 1 1] ";
  const std::string image = "/Type /XObject /Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8 ";
  const auto pattern_naming = [&](std::uint32_t num, std::uint32_t named) {
    return Object{num, "<< " + tiling + "/Resources << /Pattern << /P " + std::to_string(named) + " 0 R >> >> >>",
                  "/P scn"};
  };
  // The form names its resources, which name the form again and an image beside it. The picture
  // bytes are the only thing that can tell two such rings apart, and they lie outside the ring
  // itself.
  const auto form_ring = [&](std::uint32_t at, const char* picture) {
    return std::vector<Object>{
        {at, "<< " + form + "/Resources " + std::to_string(at + 1) + " 0 R >>", "/Im Do"},
        {at + 1, "<< /XObject << /Self " + std::to_string(at) + " 0 R /Im " + std::to_string(at + 2) + " 0 R >> >>",
         nullptr},
        {at + 2, "<< " + image + "/ColorSpace /DeviceGray >>", picture}};
  };
  const auto joined = [](std::vector<Object> a, const std::vector<Object>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  // The four numbers are passed separately so that a copy can be numbered in reverse: form 23,
  // pattern 22, image 21 and mask 20 against 10 to 13. Form and pattern make the ring, with image
  // and mask hanging from it.
  const auto holder = [&](std::uint32_t f, std::uint32_t p, std::uint32_t im, std::uint32_t mask) {
    const auto r = [](std::uint32_t n) { return std::to_string(n) + " 0 R"; };
    return std::vector<Object>{
        {f, "<< " + form + "/Resources << /Pattern << /P " + r(p) + " >> >> >>", "/P scn"},
        {p, "<< " + tiling + "/Resources << /XObject << /Up " + r(f) + " /Im " + r(im) + " >> >> >>", "/Up Do"},
        {im, "<< " + image + "/ColorSpace /DeviceRGB /SMask " + r(mask) + " >>", "rgb"},
        {mask, "<< " + image + "/ColorSpace /DeviceGray >>", "a"}};
  };
  // A ring of 4,000 patterns, each naming the next, and its copy.
  std::vector<Object> long_rings;
  Numbers long_copy;
  constexpr std::uint32_t kRing = 4000;
  for (std::uint32_t copy = 0; copy < 2; ++copy) {
    const std::uint32_t base = 10 + copy * kRing;
    for (std::uint32_t i = 0; i < kRing; ++i) {
      // The remainder closes the ring: object 4009 names 10 again, and in the copy 8009 names
      // 4010.
      long_rings.push_back(pattern_naming(base + i, base + (i + 1) % kRing));
      if (copy == 1) long_copy.push_back(base + i);
    }
  }
  // In a ring no object can be merged first, as each differs from its twin until the object it
  // names has merged, so the ring has to be judged as a whole. One changed picture therefore keeps
  // all six objects of two rings. Patterns 20 and 21 look the same as 10 however far their
  // references are followed, so both merge onto it.
  const Case cases[] = {
      {"a pattern naming itself", {pattern_naming(10, 10), pattern_naming(20, 20)}, {20}},
      {"a form whose resources name it", joined(form_ring(10, "a"), form_ring(20, "a")), {20, 21, 22}},
      {"the same ring around another picture", joined(form_ring(10, "a"), form_ring(20, "b")), {}},
      {"a pattern naming the form that holds it, numbered the other way round",
       joined(holder(10, 11, 12, 13), holder(23, 22, 21, 20)),
       {20, 21, 22, 23}},
      {"two patterns naming each other, alike as one naming itself",
       {pattern_naming(10, 10), pattern_naming(20, 21), pattern_naming(21, 20)},
       {20, 21}},
      {"a long ring", long_rings, long_copy},
  };
  for (const Case& c : cases) {
    Doc d;
    for (const Object& o : c.objects) {
      if (o.data)
        d.doc.set(o.num, 0, stream(o.dict, o.data));
      else
        d.obj(o.num, o.dict);
    }
    // The upper bound is 8010, just past the last object of the long ring, and it covers the small
    // cases too.
    const auto all = refs(d.doc, 10, 2 * kRing + 10);
    EXPECT_EQ(dedupe_resources(d.doc, all, false), c.freed.size()) << c.name;
    Numbers freed;
    for (const Object& o : c.objects)
      if (d.doc.get(o.num)->is_null()) freed.push_back(o.num);
    // Objects are visited in the order they are listed, which for the reversed copy is 23, 22, 21,
    // 20.
    std::sort(freed.begin(), freed.end());
    EXPECT_EQ(freed, c.freed) << c.name;
    // What stays names only what stays.
    Replacements gone;
    // The map serves as a set of the freed references; the values it maps them to carry no
    // meaning.
    for (const std::uint32_t num : freed) gone.emplace(cos::ObjRef{num, 0}, cos::ObjRef{});
    for (const Object& o : c.objects) {
      const cos::SharedObject kept = d.doc.get(o.num);
      if (!kept->is_null()) {
        EXPECT_FALSE(contains_ref(*kept, gone)) << c.name << ": " << d.text(o.num);
      }
    }
  }
}

TEST(Dedupe, NothingToMergeChangesNothing) {
  Doc d;
  // The two fonts are equal on purpose: they would merge if they were given, so an unchanged
  // snapshot shows that an empty list touches nothing in either mode.
  d.obj(10, "<< /Type /Font >>").obj(11, "<< /Type /Font >>");
  const std::string before = snapshot(d.doc);
  for (const bool whole : {false, true}) {
    EXPECT_EQ(dedupe_resources(d.doc, {}, whole), 0u);
    EXPECT_EQ(snapshot(d.doc), before);
  }
  // A single candidate has nothing to merge with when the search stays within the given objects,
  // even though its twin 10 is in the document.
  const auto one = refs(d.doc, 11, 11);
  EXPECT_EQ(dedupe_resources(d.doc, one, false), 0u);
  EXPECT_EQ(snapshot(d.doc), before);
}

TEST(Dedupe, FreedDuplicatesTakeTheNextGeneration) {
  Doc d;
  d.obj(10, "<< /Type /Font >>");
  d.doc.set(11, 3, parse("<< /Type /Font >>"));
  d.doc.set(12, 65535, parse("<< /Type /Font >>"));
  const std::vector<cos::ObjRef> all = {{10, 0}, {11, 3}, {12, 65535}};
  EXPECT_EQ(dedupe_resources(d.doc, all, false), 2u);
  // Freeing raises generation 3 to 4, so an old reference to 11 3 R cannot match a later object
  // under that number. 65535 is the highest generation PDF allows, so object 12 stays there.
  EXPECT_EQ(d.doc.generation(11), 4);
  EXPECT_EQ(d.doc.generation(12), 65535);
}

}  // namespace
}  // namespace tavrel::organize::dedupe
