/*
 * Copies objects from one PDF document into another with Copier and compares the written syntax of
 * what arrives. A typical case fills a source, makes an empty target and calls copy_ref() for an
 * indirect object or copy_value() for a direct one. Copier records which source object became
 * which target object in its objects map, so earlier calls affect later ones and the order of
 * copying decides the numbers spelled out in the expectations. Pages are the exception: the caller
 * enters them in pages beforehand, and a reference to a page not entered there turns into null.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cos/writer.h"
#include "organize/copier.h"
#include "organize_fixture.h"
#include "test_file.h"

namespace tavrel::organize::import {
namespace {

using testing::Doc;
using testing::norm;
using testing::parse;
using testing::syntax;
using Lines = std::vector<std::string>;
using Refs = std::vector<cos::ObjRef>;

// The target's objects from `first` on (a new document's first are 3), as
// "num: syntax".
Lines added(const cos::Document& target, std::uint32_t first = 3) {
  Lines out;
  for (std::uint32_t num : target.object_numbers())
    if (num >= first) out.push_back(std::to_string(num) + ": " + syntax(target.get(num).get()));
  return out;
}

// The writer's form of "num: value" lines.
Lines norm(const Lines& lines) {
  Lines out;
  for (const std::string& line : lines) {
    // The number before the first ": " is not part of the value, so only the rest is normalised.
    // Every line must contain that separator. Thanks to this step the spacing in an expected value
    // does not matter.
    const auto colon = line.find(": ");
    out.push_back(line.substr(0, colon + 2) + norm(line.substr(colon + 2)));
  }
  return out;
}

// Returns the text of the copied value itself. Objects that the value refers to are added to the
// target along the way, and the copier remembers them for the next call.
std::string copied(Copier& copier, cos::Document& target, const char* value) {
  const cos::Object copy = copier.copy_value(target, parse(value));
  return syntax(&copy);
}

TEST(Copier, SharedObjectsStaySharedAndNumbersGoDepthFirst) {
  Doc d;
  // The order of numbers can be traced from here: 10 becomes 3, its /A leads to 11 as 4, whose
  // /Deep leads to 13 as 5, and only then does /B give 12 the number 6. Going level by level would
  // have given 12 the 5 and 13 the 6.
  d.obj(10, "<< /A 11 0 R /B 12 0 R /Again 11 0 R >>")
      .obj(11, "<< /Deep 13 0 R >>")
      .obj(12, "[11 0 R 13 0 R 7]")
      .obj(13, "(leaf)");
  cos::Document target = cos::Document::new_empty();
  Copier copier(d.doc);
  EXPECT_EQ(copier.copy_ref(target, {10, 0}), (cos::ObjRef{3, 0}));
  // Each object's number comes before those of the objects it refers to;
  // two references to one object give one copy.
  EXPECT_EQ(added(target), norm(Lines{"3: <</A 4 0 R /B 6 0 R /Again 4 0 R>>", "4: <</Deep 5 0 R>>", "5: (leaf)",
                                      "6: [4 0 R 5 0 R 7]"}));
  EXPECT_EQ(copier.objects.size(), 4u);
  EXPECT_EQ(copier.objects.at({12, 0}), (cos::ObjRef{6, 0}));
  // A later copy reuses what was copied; the source is untouched.
  EXPECT_EQ(copied(copier, target, "[10 0 R << /X 13 0 R >>]"), norm("[3 0 R << /X 5 0 R >>]"));
  EXPECT_EQ(added(target).size(), 4u);
  EXPECT_TRUE(d.doc.object_numbers() == (std::vector<std::uint32_t>{1, 2, 10, 11, 12, 13}));
}

TEST(Copier, CyclesEndAndPopupsCompleteFirst) {
  Doc d;
  // The annotation and its popup refer to each other, and object 30 refers to itself from a
  // dictionary entry and from an array. This ends only if an object's new number is on record
  // before its contents are copied.
  d.obj(20, "<< /Type /Annot /Subtype /Text /Rect [0 0 9 9] /Popup 21 0 R >>")
      .obj(21, "<< /Type /Annot /Subtype /Popup /Rect [0 0 9 9] /Parent 20 0 R >>")
      .obj(30, "<< /Me 30 0 R /List [30 0 R] >>");
  cos::Document target = cos::Document::new_empty();
  Copier copier(d.doc);
  // Object 20 is number 3 and still unfinished when /Popup leads to 21, number 4. The /Parent of
  // 21 finds the 3 already assigned, so 21 completes first and heads the annots list.
  EXPECT_EQ(copier.copy_ref(target, {20, 0}), (cos::ObjRef{3, 0}));
  EXPECT_EQ(copier.copy_ref(target, {30, 0}), (cos::ObjRef{5, 0}));
  EXPECT_EQ(added(target), norm(Lines{"3: <</Type /Annot /Subtype /Text /Rect [0 0 9 9] /Popup 4 0 R>>",
                                      "4: <</Type /Annot /Subtype /Popup /Rect [0 0 9 9] /Parent 3 0 R>>",
                                      "5: <</Me 5 0 R /List [5 0 R]>>"}));
  // An annotation is listed once all that it reaches is copied.
  EXPECT_EQ(copier.annots, (Refs{{4, 0}, {3, 0}}));
}

TEST(Copier, PagesNeverTravelAsOrdinaryObjects) {
  // A page and its parent refer to each other; an annotation reaches both
  // pages through actions that no destination mapping sees.
  Doc d;
  d.obj(40, "<< /Type /Page /Parent 42 0 R /Contents 45 0 R >>")
      .obj(41, "<< /Type /Page /Parent 42 0 R >>")
      .obj(42, "<< /Type /Pages /Kids [40 0 R 41 0 R] /Count 2 >>")
      .obj(45, "(content)")
      .obj(50,
           "<< /Type /Annot /Subtype /Link /Rect [0 0 1 1] "
           "/AA << /E << /S /GoTo /D [40 0 R /Fit] >> /X << /S /GoTo /D [41 0 R /Fit] >> >> "
           "/A << /S /URI /URI (http://a.example/) /Next << /S /GoTo /D [41 0 R /Fit] >> >> >>");
  // The same annotation is copied with and without an entry for page 40 in the copier's pages. Its
  // actions are direct values, so the whole result fits in one object.
  struct Case {
    bool page_imported;
    const char* annotation;
  };
  const Case cases[] = {
      {false,
       "3: <</Type /Annot /Subtype /Link /Rect [0 0 1 1] /AA <</E <</S /GoTo /D [null /Fit]>> /X <</S /GoTo /D [null "
       "/Fit]>>>> /A <</S /URI /URI (http://a.example/) /Next <</S /GoTo /D [null /Fit]>>>>>>"},
      {true,
       "3: <</Type /Annot /Subtype /Link /Rect [0 0 1 1] /AA <</E <</S /GoTo /D [99 0 R /Fit]>> /X <</S /GoTo /D "
       "[null /Fit]>>>> /A <</S /URI /URI (http://a.example/) /Next <</S /GoTo /D [null /Fit]>>>>>>"},
  };
  for (const Case& c : cases) {
    cos::Document target = cos::Document::new_empty();
    Copier copier(d.doc);
    // Number 99 does not exist in the target. The copier writes the mapped reference as it finds
    // it, and an unusual number makes it easy to spot in the output.
    if (c.page_imported) copier.pages.emplace(cos::ObjRef{40, 0}, cos::ObjRef{99, 0});
    copier.copy_ref(target, {50, 0});
    // Only the annotation: no page, page-tree node or content came along.
    EXPECT_EQ(added(target), norm(Lines{c.annotation})) << c.page_imported;
    // A page with an entry gives its mapped number, while a page without one and the page-tree
    // node 42 give null. The array keeps its length, so the positions of the other elements do not
    // shift.
    EXPECT_EQ(copied(copier, target, "[40 0 R 41 0 R 42 0 R]"),
              c.page_imported ? "[99 0 R null null]" : "[null null null]");
    // Asked for directly, a page-tree node gives no reference at all, and the target still holds
    // just the annotation.
    EXPECT_EQ(copier.copy_ref(target, {42, 0}), std::nullopt);
    EXPECT_EQ(added(target).size(), 1u);
  }
}

TEST(Copier, LongChainsCopyWithoutDeepRecursion) {
  // 200,000 dictionaries each naming the next, then 1,000 objects whose
  // values are references to the next.
  constexpr std::uint32_t kDicts = 200000, kRefs = 1000, kFirst = 10;
  Doc d;
  for (std::uint32_t i = 0; i < kDicts; ++i)
    d.doc.set(kFirst + i, 0, cos::Object(cos::Dict{{"Next", cos::Object(cos::ObjRef{kFirst + i + 1, 0})}}));
  for (std::uint32_t i = 0; i < kRefs; ++i)
    d.doc.set(kFirst + kDicts + i, 0, cos::Object(cos::ObjRef{kFirst + kDicts + i + 1, 0}));
  d.doc.set(kFirst + kDicts + kRefs, 0, cos::Object(cos::Dict{{"End", cos::Object(true)}}));

  cos::Document target = cos::Document::new_empty();
  Copier copier(d.doc);
  EXPECT_EQ(copier.copy_ref(target, {kFirst, 0}), (cos::ObjRef{3, 0}));
  EXPECT_EQ(copier.objects.size(), std::size_t{kDicts + kRefs + 1});
  EXPECT_EQ(syntax(target.get(3).get()), "<</Next 4 0 R>>");
  // Every target number is its source number less 7. The last dictionary is 200002 and names
  // 200003, the first bare reference. That one remains an object of its own, reading "200004 0 R",
  // instead of being replaced by what it leads to.
  EXPECT_EQ(syntax(target.get(3 + kDicts - 1).get()), "<</Next " + std::to_string(3 + kDicts) + " 0 R>>");
  EXPECT_EQ(syntax(target.get(3 + kDicts).get()), std::to_string(4 + kDicts) + " 0 R");
  EXPECT_EQ(syntax(target.get(3 + kDicts + kRefs).get()), "<</End true>>");
}

TEST(Copier, StreamsKeepTheirStoredBytes) {
  cos::testing::TestFile file;
  // The length is passed explicitly because the data has a zero byte inside, at which a string
  // built from the plain literal would end.
  const std::string data("x\x9c\x00\xff packed", 11);
  file.object(1, "<< /Type /Pages /Kids [] /Count 0 >>");
  file.object(2, "<< /Type /Catalog /Pages 1 0 R >>");
  file.object(4, std::to_string(data.size()));
  file.stream(5, data, "/Filter [/FlateDecode] /DecodeParms [<< /Predictor 12 /Columns 4 >>] /Extra 4 0 R");
  const cos::Document source = file.document(cos::Dict{{"Root", cos::Object(cos::ObjRef{2, 0})}});

  cos::Document target = cos::Document::new_empty();
  Copier copier(source);
  ASSERT_EQ(copier.copy_ref(target, {5, 0}), (cos::ObjRef{3, 0}));
  const cos::SharedObject copy = target.get(3);
  ASSERT_TRUE(copy->as_stream());
  // Neither decoded nor re-encoded; the target owns its copy of the bytes.
  EXPECT_EQ(copy->as_stream()->data.view(), data);
  EXPECT_NE(copy->as_stream()->data.buffer, source.source());
  EXPECT_EQ(syntax(copy->as_stream()->dict),
            norm("<< /Length 11 /Filter [/FlateDecode] /DecodeParms [<< /Predictor 12 /Columns 4 >>] /Extra 4 0 R >>"));
  // /Extra reads 4 0 R in both documents only by coincidence: the stream took number 3 in the
  // target, and the object it refers to got the next one.
  EXPECT_EQ(syntax(target.get(4).get()), "11");
}

TEST(Copier, AnnotationsAndFieldsAreRegisteredAsObjects) {
  struct Case {
    const char* object;  // object 20
    const char* copy;    // object 3 afterwards
    Refs annots, fields;
  };
  // In these rows an annotation is known by /Type /Annot, or without a /Type by /Subtype together
  // with /Rect; another /Type rules it out and leaves /P alone. A field is known by /FT, or by /T
  // together with /Kids, and /T alone is not enough. The row with the array shows that a direct
  // dictionary is not registered, because the lists hold references.
  const Case cases[] = {
      // /A and /Dest wait for the caller; /P and /StructParent are dropped.
      {"<< /Type /Annot /Subtype /Link /Rect [0 0 1 1] /A 60 0 R /Dest [61 0 R /Fit] /P 61 0 R /StructParent 3 >>",
       "<</Type /Annot /Subtype /Link /Rect [0 0 1 1] /A 60 0 R /Dest [61 0 R /Fit]>>",
       {{3, 0}},
       {}},
      {"<< /Subtype /Square /Rect 62 0 R /StructParent 2 >>", "<</Subtype /Square /Rect 4 0 R>>", {{3, 0}}, {}},
      {"<< /Type /Border /Subtype /Square /Rect [0 0 1 1] /P 7 >>",
       "<</Type /Border /Subtype /Square /Rect [0 0 1 1] /P 7>>",
       {},
       {}},
      {"<< /FT /Tx /T (name) >>", "<</FT /Tx /T (name)>>", {}, {{3, 0}}},
      {"<< /T (group) /Kids [] >>", "<</T (group) /Kids []>>", {}, {{3, 0}}},
      {"<< /T (plain) >>", "<</T (plain)>>", {}, {}},
      // A widget reaches its field, which is the root, and the field's other
      // widget, which completes first.
      {"<< /Type /Annot /Subtype /Widget /Rect [0 0 1 1] /Parent 63 0 R /P 61 0 R >>",
       "<</Type /Annot /Subtype /Widget /Rect [0 0 1 1] /Parent 4 0 R>>",
       {{5, 0}, {3, 0}},
       {{4, 0}}},
      {"[<< /Type /Annot /Subtype /Text /Rect [0 0 1 1] /FT /Tx >>]",
       "[<</Type /Annot /Subtype /Text /Rect [0 0 1 1] /FT /Tx>>]",
       {},
       {}},
      {"<< >>", "<<>>", {}, {}},
  };
  for (const Case& c : cases) {
    Doc d;
    // For the widget row, 20 becomes 3, its field 63 becomes 4 and the other widget 64 becomes 5.
    // Object 64 is finished first and 20 last, which gives the annots order 5, 3. Page 61 is never
    // reached, since /P is dropped.
    d.obj(20, c.object)
        .obj(61, "<< /Type /Page >>")
        .obj(62, "[0 0 5 5]")
        .obj(63, "<< /FT /Btn /T (f) /Kids [20 0 R 64 0 R] >>")
        .obj(64, "<< /Type /Annot /Subtype /Widget /Rect [0 0 1 1] /Parent 63 0 R /P 61 0 R >>");
    cos::Document target = cos::Document::new_empty();
    // With Links::Leave the values of /A and /Dest keep their source numbers, 60 and 61 in the
    // first row, so they mean nothing in the target until the caller has replaced them.
    Copier copier(d.doc, Links::Leave);
    copier.copy_ref(target, {20, 0});
    EXPECT_EQ(syntax(target.get(3).get()), norm(c.copy)) << c.object;
    EXPECT_EQ(copier.annots, c.annots) << c.object;
    EXPECT_EQ(copier.fields, c.fields) << c.object;
  }
}

TEST(Copier, LayersAreNotedOnceInTheOrderBegun) {
  Doc d;
  d.obj(70, "<< /Type /OCMD /OCGs [72 0 R 71 0 R 72 0 R] /Direct << /Type /OCG >> >>")
      .obj(71, "<< /Type /OCG /Name (one) >>")
      .obj(72, "<< /Type /OCG /Name (two) >>")
      .obj(73, "<< /Type /OCGs >>");
  cos::Document target = cos::Document::new_empty();
  Copier copier(d.doc);
  // 70 becomes 3 and its /OCGs list begins 72 as 4 and then 71 as 5; the repeats add no further
  // pairs. The direct dictionary under /Direct has no number to note, and the /Type of 73 is a
  // different name.
  copier.copy_value(target, parse("[70 0 R 71 0 R 73 0 R]"));
  using Pairs = std::vector<std::pair<cos::ObjRef, cos::ObjRef>>;
  EXPECT_EQ(copier.layers, (Pairs{{{72, 0}, {4, 0}}, {{71, 0}, {5, 0}}}));
}

TEST(Copier, MissingObjectsBecomeNull) {
  Doc d;
  cos::Document target = cos::Document::new_empty();
  Copier copier(d.doc);
  // The reference survives and leads to a new object holding null. That differs from a reference
  // to a page without a mapping, where null takes the place of the reference itself.
  EXPECT_EQ(copied(copier, target, "<< /Gone 999 0 R >>"), norm("<< /Gone 3 0 R >>"));
  EXPECT_EQ(added(target), norm(Lines{"3: null"}));
}

TEST(Copier, DestinationsLeadToCopiedPages) {
  struct Case {
    const char* dest;
    const char* mapped;
  };
  // A destination maps only if its page is given by reference and that page has an entry in pages:
  // a page number such as 0 gives no result, nor does object 41. What follows the page in the
  // array is kept as it is.
  const Case cases[] = {
      {"[40 0 R /XYZ 10 20 0]", "[99 0 R /XYZ 10 20 0]"},
      {"[0 /Fit]", "(none)"},
      {"[41 0 R /Fit]", "(none)"},
      {"[]", "(none)"},
      {"<< /D [40 0 R /FitH 5] /S /GoTo >>", "[99 0 R /FitH 5]"},
      {"<< /S /GoTo >>", "(none)"},
      // Through the name tree to a dictionary whose /D is a reference:
      // three steps.
      {"(chapter)", "[99 0 R /Fit]"},
      {"/chapter", "[99 0 R /Fit]"},
      {"(old)", "[99 0 R /FitB]"},
      {"(undefined)", "(none)"},
      // Four steps of references still arrive; five do not.
      {"61 0 R", "[99 0 R /Fit]"},
      {"60 0 R", "(none)"},
      {"7", "(none)"},
      {"null", "(none)"},
  };
  Doc d;
  // Destinations are named in two places here, the /Dests dictionary and the name tree under
  // /Names. The rows "/chapter" and "(old)" look up a name in the tree and a string in the
  // dictionary, so the kind of key must not decide where the search goes.
  d.obj(2, "<< /Type /Catalog /Pages 1 0 R /Dests << /old [40 0 R /FitB] >> /Names << /Dests 30 0 R >> >>")
      .obj(30, "<< /Names [(chapter) 31 0 R] >>")
      .obj(31, "<< /D 32 0 R >>")
      .obj(32, "[40 0 R /Fit]")
      .obj(40, "<< /Type /Page >>")
      .obj(41, "<< /Type /Page >>")
      .obj(60, "61 0 R")
      .obj(61, "62 0 R")
      .obj(62, "63 0 R")
      .obj(63, "64 0 R")
      .obj(64, "[40 0 R /Fit]");
  Copier copier(d.doc);
  copier.pages.emplace(cos::ObjRef{40, 0}, cos::ObjRef{99, 0});
  for (const Case& c : cases) {
    const auto mapped = copier.map_dest_depth(parse(c.dest), 0);
    // "(none)" marks a missing result and is not an expected value, so it bypasses norm(), which
    // is meant for PDF syntax.
    EXPECT_EQ(mapped ? syntax(&*mapped) : "(none)", std::string(c.mapped) == "(none)" ? c.mapped : norm(c.mapped))
        << c.dest;
  }
  // The same destination that mapped above gives nothing once pages is empty.
  Copier without_pages(d.doc);
  EXPECT_FALSE(without_pages.map_dest_depth(parse("[40 0 R /Fit]"), 0));
}

}  // namespace
}  // namespace tavrel::organize::import
