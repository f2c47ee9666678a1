#include <gtest/gtest.h>

#include <fmt/format.h>

#include <set>
#include <string>
#include <vector>

#include "cos/writer.h"
#include "organize/import.h"
#include "organize_fixture.h"

namespace tavrel::organize::import {
namespace {

using testing::dict_of;
using testing::Doc;
using testing::entry;
using testing::norm;
using testing::parse;
using testing::snapshot;
using testing::syntax;
using Indices = std::vector<std::size_t>;

std::string ref_text(cos::ObjRef ref) { return std::to_string(ref.num) + " 0 R"; }

// Three pages under a root that passes /MediaBox, /Rotate and /Resources
// down; the first page's links lead to each page, outside and to a name.
Doc source() {
  Doc d;
  d.obj(2, "<< /Type /Catalog /Pages 1 0 R /Names << /Dests << /Names [(third) [12 0 R /FitH 500]] >> >> >>")
      .obj(1,
           "<< /Type /Pages /Kids [10 0 R 11 0 R 12 0 R] /Count 3 /MediaBox [0 0 600 800] /Rotate 90 "
           "/Resources 20 0 R >>")
      .obj(10,
           "<< /Type /Page /Parent 1 0 R /Contents 30 0 R /Annots [40 0 R 41 0 R 42 0 R 43 0 R] /StructParents 4 "
           "/PieceInfo << /X << >> >> /B [50 0 R] /Thumb 31 0 R /Tag 1 >>")
      .obj(11, "<< /Type /Page /Parent 1 0 R /Contents 32 0 R /MediaBox [0 0 100 100] /Tag 2 >>")
      .obj(12, "<< /Type /Page /Parent 1 0 R /Contents 33 0 R /Annots 44 0 R /Tag 3 >>")
      .obj(20, "<< /Font << /F1 21 0 R >> >>")
      .obj(21, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>")
      .obj(30, "(one)")
      .obj(31, "(thumbnail)")
      .obj(32, "(two)")
      .obj(33, "(three)")
      .obj(40, "<< /Type /Annot /Subtype /Link /Rect [0 0 1 1] /Dest [11 0 R /Fit] /P 10 0 R /StructParent 5 >>")
      .obj(41,
           "<< /Type /Annot /Subtype /Link /Rect [0 0 1 1] /A << /S /GoTo /D [12 0 R /XYZ 10 20 0] /Next 45 0 R >> >>")
      .obj(42, "<< /Type /Annot /Subtype /Link /Rect [0 0 1 1] /A << /S /URI /URI (http://x.example/) >> >>")
      .obj(43, "<< /Type /Annot /Subtype /Link /Rect [0 0 1 1] /Dest (third) >>")
      .obj(44, "[46 0 R 7 null << /Subtype /Text /Rect [0 0 2 2] /Contents (note) >>]")
      .obj(45, "<< /S /URI /URI (http://next.example/) >>")
      .obj(46,
           "<< /Type /Annot /Subtype /Link /Rect [0 0 1 1] /Dest [10 0 R /Fit] "
           "/AA << /E << /S /GoTo /D [11 0 R /Fit] >> >> >>")
      .obj(50, "<< /Type /Bead >>");
  return d;
}

// The /Tag of each page of the target, in order.
std::vector<std::int64_t> tags(const cos::Document& doc) {
  std::vector<std::int64_t> out;
  const PageList pages = walk(doc).value();
  for (const PageEntry& e : pages) out.push_back(dict_of(doc, e.ref).integer("Tag").value_or(-1));
  return out;
}

TEST(PageImport, OrderAndPosition) {
  struct Case {
    Indices indices;
    std::size_t position;
    std::vector<std::int64_t> tags;  // the target's pages 0 and 1 have tags 0 and 1
  };
  const Case cases[] = {
      {{2, 0}, 1, {0, 3, 1, 1}},       {{2, 0}, 0, {3, 1, 0, 1}}, {{1}, 99, {0, 1, 2}},
      {{0, 0, 1}, 2, {0, 1, 1, 1, 2}}, {{}, 1, {0, 1}},
  };
  const Doc from = source();
  for (const Case& c : cases) {
    Doc to = Doc::flat(2);
    const auto imported = import_pages_mapped(to.doc, from.doc, c.indices, c.position);
    ASSERT_TRUE(imported);
    EXPECT_EQ(tags(to.doc), c.tags) << c.position;
    ASSERT_EQ(imported->new_pages.size(), c.indices.size());
    for (std::size_t i = 0; i < c.indices.size(); ++i)
      EXPECT_EQ(dict_of(to.doc, imported->new_pages[i]).integer("Tag"), static_cast<std::int64_t>(c.indices[i] + 1));
  }
}

TEST(PageImport, PagesCarryWhatTheyInheritAndLeaveTheRestBehind) {
  const Doc from = source();
  Doc to = Doc::flat(1);
  const Indices all = {0, 1, 2};
  const auto imported = import_pages_mapped(to.doc, from.doc, all, 1).value();
  const cos::ObjRef first = imported.new_pages[0], second = imported.new_pages[1];
  const cos::ObjRef resources = imported.object_map.at({20, 0});
  EXPECT_EQ(syntax(to.doc.get(resources).get()),
            norm("<< /Font << /F1 " + ref_text(imported.object_map.at({21, 0})) + " >> >>"));
  // Inherited values become the page's own; its own /MediaBox wins.
  EXPECT_EQ(entry(to.doc, first, "MediaBox"), "[0 0 600 800]");
  EXPECT_EQ(entry(to.doc, first, "Rotate"), "90");
  EXPECT_EQ(entry(to.doc, first, "Resources"), ref_text(resources));
  EXPECT_EQ(entry(to.doc, second, "MediaBox"), "[0 0 100 100]");
  EXPECT_EQ(entry(to.doc, second, "Resources"), ref_text(resources));
  // The tree, structure, thumbnails, beads and piece data stay behind.
  for (const char* key : {"B", "Thumb", "PieceInfo", "StructParents"})
    EXPECT_EQ(entry(to.doc, first, key), "(none)") << key;
  EXPECT_EQ(entry(to.doc, first, "Parent"), "1 0 R");
  EXPECT_EQ(entry(to.doc, first, "Type"), "/Page");
  EXPECT_FALSE(imported.object_map.contains({31, 0}));
  EXPECT_FALSE(imported.object_map.contains({50, 0}));
  EXPECT_EQ(imported.page_map.size(), 3u);
  EXPECT_EQ(imported.page_map.at({11, 0}), second);
}

TEST(PageImport, LinksFollowTheCopiedPages) {
  struct Case {
    Indices indices;
    // The first page's four links and the third page's link, after import:
    // /Dest or /A of each, "(none)" when removed.
    const char* to_second;      // /Dest [page 2 /Fit]
    const char* to_third;       // /A GoTo page 3
    const char* by_name;        // /Dest (third)
    const char* back_to_first;  // /Dest [page 1 /Fit] on page 3
  };
  const Case cases[] = {
      {{0, 1, 2}, "[P2 /Fit]", "<< /S /GoTo /D [P3 /XYZ 10 20 0] >>", "[P3 /FitH 500]", "[P1 /Fit]"},
      {{0, 2}, "(none)", "<< /S /GoTo /D [P3 /XYZ 10 20 0] >>", "[P3 /FitH 500]", "[P1 /Fit]"},
      {{2, 0}, "(none)", "<< /S /GoTo /D [P3 /XYZ 10 20 0] >>", "[P3 /FitH 500]", "[P1 /Fit]"},
  };
  const Doc from = source();
  for (const Case& c : cases) {
    Doc to = Doc::flat(1);
    const auto imported = import_pages_mapped(to.doc, from.doc, c.indices, 1).value();
    auto page_of = [&](std::uint32_t source_page) { return imported.page_map.at({source_page, 0}); };
    auto fill = [&](std::string text) {
      for (const auto& [mark, page] : {std::pair{"P1", 10u}, std::pair{"P2", 11u}, std::pair{"P3", 12u}})
        for (auto at = text.find(mark); at != std::string::npos; at = text.find(mark))
          text.replace(at, 2, ref_text(page_of(page)));
      return text == "(none)" ? text : norm(text);
    };
    const cos::ObjRef first = page_of(10), third = page_of(12);
    const cos::Array links = *dict_of(to.doc, first).get("Annots")->as_array();
    ASSERT_EQ(links.size(), 4u);
    auto link = [&](std::size_t i) { return *links[i].as_ref(); };
    EXPECT_EQ(entry(to.doc, link(0), "Dest"), fill(c.to_second));
    EXPECT_EQ(entry(to.doc, link(1), "A"), fill(c.to_third));
    EXPECT_EQ(entry(to.doc, link(3), "Dest"), fill(c.by_name));
    // A URI action arrives whole.
    EXPECT_EQ(entry(to.doc, link(2), "A"), norm("<< /S /URI /URI (http://x.example/) >>"));
    // Each annotation points at its page and drops its structure parent.
    for (std::size_t i = 0; i < 4; ++i) {
      EXPECT_EQ(entry(to.doc, link(i), "P"), ref_text(first));
      EXPECT_EQ(entry(to.doc, link(i), "StructParent"), "(none)");
    }

    // The third page's /Annots (a reference to an array) becomes a direct
    // array: a link, and the direct note made an object; 7 and null dropped.
    const cos::Array notes = *dict_of(to.doc, third).get("Annots")->as_array();
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(entry(to.doc, *notes[0].as_ref(), "Dest"), fill(c.back_to_first));
    EXPECT_EQ(syntax(to.doc.get(*notes[1].as_ref()).get()),
              norm("<< /Subtype /Text /Rect [0 0 2 2] /Contents (note) /P " + ref_text(third) + " >>"));
    // A page that only an /AA action reaches (page 2) is not copied.
    std::size_t page_objects = 0;
    for (std::uint32_t num : to.doc.object_numbers())
      if (dict_of(to.doc, {num, 0}).name("Type") == "Page") ++page_objects;
    EXPECT_EQ(page_objects, 1 + c.indices.size());
  }
}

TEST(PageImport, ARepeatedPageSharesContentsButNotAnnotations) {
  Doc from;
  from.obj(1, "<< /Type /Pages /Kids [10 0 R] /Count 1 >>")
      .obj(10,
           "<< /Type /Page /Parent 1 0 R /Contents 30 0 R /Resources << /Font << /F 31 0 R >> >> "
           "/Annots [40 0 R 41 0 R 42 0 R] >>")
      .obj(30, "(content)")
      .obj(31, "<< /Type /Font >>")
      .obj(40, "<< /Type /Annot /Subtype /Text /Rect [0 0 1 1] >>")
      .obj(41, "<< /Type /Annot /Subtype /Widget /Rect [0 0 1 1] /Parent 50 0 R /P 10 0 R >>")
      .obj(42, "<< /Type /Annot /Subtype /Widget /Rect [0 0 1 1] /FT /Btn /T (alone) /P 10 0 R >>")
      .obj(50, "<< /FT /Tx /T (name) /Kids [41 0 R] /V (value) >>");
  Doc to = Doc::flat(1);
  const Indices twice = {0, 0};
  const auto imported = import_pages_mapped(to.doc, from.doc, twice, 1).value();
  ASSERT_EQ(imported.new_pages.size(), 2u);
  const cos::ObjRef a = imported.new_pages[0], b = imported.new_pages[1];
  EXPECT_NE(a, b);
  EXPECT_EQ(entry(to.doc, a, "Contents"), entry(to.doc, b, "Contents"));
  EXPECT_EQ(entry(to.doc, a, "Resources"), entry(to.doc, b, "Resources"));
  const cos::Array on_a = *dict_of(to.doc, a).get("Annots")->as_array();
  const cos::Array on_b = *dict_of(to.doc, b).get("Annots")->as_array();
  ASSERT_EQ(on_a.size(), 3u);
  ASSERT_EQ(on_b.size(), 3u);
  // Own comments, each pointing at its own page.
  EXPECT_NE(on_a[0], on_b[0]);
  EXPECT_EQ(entry(to.doc, *on_b[0].as_ref(), "P"), ref_text(b));
  // The widget is a second kid of the one copied field.
  EXPECT_NE(on_a[1], on_b[1]);
  const cos::ObjRef field = imported.object_map.at({50, 0});
  EXPECT_EQ(entry(to.doc, *on_a[1].as_ref(), "Parent"), ref_text(field));
  EXPECT_EQ(entry(to.doc, *on_b[1].as_ref(), "Parent"), ref_text(field));
  EXPECT_EQ(entry(to.doc, field, "Kids"), "[" + ref_text(*on_a[1].as_ref()) + " " + ref_text(*on_b[1].as_ref()) + "]");
  EXPECT_EQ(entry(to.doc, *on_b[1].as_ref(), "P"), ref_text(b));
  // A widget that is its own field is one object on both pages.
  EXPECT_EQ(on_a[2], on_b[2]);
  // Both root fields are listed once.
  const cos::ObjRef form = *dict_of(to.doc, {2, 0}).reference("AcroForm");
  EXPECT_EQ(entry(to.doc, form, "Fields"), "[" + ref_text(field) + " " + ref_text(*on_a[2].as_ref()) + "]");
}

// Every reference that the objects from `first` on hold.
std::set<cos::ObjRef> references_from(const cos::Document& doc, std::uint32_t first) {
  std::set<cos::ObjRef> out;
  for (std::uint32_t num : doc.object_numbers())
    if (num >= first) cos::writer::collect_refs(*doc.get(num), [&](cos::ObjRef r) { out.insert(r); });
  return out;
}

TEST(PageImport, FromACopyOfTheTargetNothingPointsBack) {
  Doc d;
  d.obj(1, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>")
      .obj(3, "<< /Type /Page /Parent 1 0 R /Annots [5 0 R] /Contents 7 0 R >>")
      .obj(4, "<< /Type /Page /Parent 1 0 R /Annots [6 0 R] /Contents 7 0 R >>")
      .obj(5, "<< /Type /Annot /Subtype /Link /Rect [0 0 1 1] /Dest [4 0 R /Fit] /P 3 0 R >>")
      .obj(6,
           "<< /Type /Annot /Subtype /Link /Rect [0 0 1 1] /A << /S /GoTo /D [3 0 R /Fit] >> /P 4 0 R "
           "/AA << /E << /S /GoTo /D [4 0 R /Fit] >> >> >>")
      .obj(7, "(shared)");
  for (const bool itself : {false, true}) {
    Doc to;
    to.doc = d.doc.clone();
    const cos::Document copy = to.doc.clone();
    const Indices both = {0, 1};
    const auto imported = import_pages_mapped(to.doc, itself ? to.doc : copy, both, 2);
    ASSERT_TRUE(imported) << itself;
    EXPECT_EQ(to.order(), (std::vector<std::uint32_t>{3, 4, 8, 9})) << itself;
    // The copies refer to copies only: neither to the old pages nor to
    // anything else that was there before.
    for (cos::ObjRef r : references_from(to.doc, 8))
      EXPECT_TRUE(r.num >= 8 || r == (cos::ObjRef{1, 0})) << itself << " " << r.shown();
    EXPECT_EQ(entry(to.doc, *dict_of(to.doc, {8, 0}).get("Annots")->as_array()->front().as_ref(), "Dest"),
              "[9 0 R /Fit]");
  }
}

TEST(PageImport, RefusalsChangeNothing) {
  const Doc from = source();
  Doc to = Doc::flat(1);
  const std::string before = snapshot(to.doc);
  const Indices bad = {0, 3, 7};
  EXPECT_EQ(import_pages_mapped(to.doc, from.doc, bad, 0).error().display(), "page 3 does not exist");
  EXPECT_EQ(import_pages(to.doc, from.doc, bad, 0).error(), OrganizeError::no_such_page(3));
  Doc no_tree;
  no_tree.doc.trailer_mut().remove("Root");
  const Indices first = {0};
  EXPECT_EQ(import_pages_mapped(to.doc, no_tree.doc, first, 0).error(), OrganizeError::no_page_tree());
  EXPECT_EQ(snapshot(to.doc), before);
  const std::string empty_before = snapshot(no_tree.doc);
  EXPECT_EQ(import_pages_mapped(no_tree.doc, from.doc, first, 0).error(), OrganizeError::no_page_tree());
  EXPECT_EQ(snapshot(no_tree.doc), empty_before);
}

TEST(PageImport, NoIndicesFlattensTheTarget) {
  Doc to;
  to.obj(1, "<< /Type /Pages /Kids [5 0 R] /Count 1 /Rotate 90 >>")
      .obj(5, "<< /Type /Pages /Parent 1 0 R /Kids [6 0 R] /Count 1 >>")
      .obj(6, "<< /Type /Page /Parent 5 0 R >>");
  const auto imported = import_pages_mapped(to.doc, source().doc, {}, 0);
  ASSERT_TRUE(imported);
  EXPECT_TRUE(imported->new_pages.empty());
  EXPECT_EQ(entry(to.doc, {1, 0}, "Kids"), "[6 0 R]");
  EXPECT_EQ(entry(to.doc, {6, 0}, "Rotate"), "90");
}

TEST(PageImport, ImportedResourcesMergeOntoTheTargets) {
  // A page whose font, font file and content are the target's own: after
  // importing it into a copy of its document, the copy's font is freed and
  // the new page uses the old one; identical contents are shared.
  Doc d;
  d.obj(1, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
      .obj(3, "<< /Type /Page /Parent 1 0 R /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>")
      .obj(5, "<< /Type /Font /Subtype /TrueType /BaseFont /Face /FontDescriptor 6 0 R >>")
      .obj(6, "<< /Type /FontDescriptor /FontName /Face /FontFile2 7 0 R >>");
  d.doc.set(4, 0, cos::Object(cos::Stream::flate(cos::Dict(), "BT /F1 12 Tf (x) Tj ET")));
  d.doc.set(7, 0, cos::Object(cos::Stream::from_raw(cos::Dict(), cos::Buffer{1, 2, 3, 4})));
  const Indices first = {0};
  const auto pages = import_pages(d.doc, d.doc, first, 1);
  ASSERT_TRUE(pages);
  ASSERT_EQ(pages->size(), 1u);
  EXPECT_EQ(entry(d.doc, pages->front(), "Resources"), norm("<< /Font << /F1 5 0 R >> >>"));
  EXPECT_EQ(entry(d.doc, pages->front(), "Contents"), "4 0 R");
  EXPECT_EQ(d.doc.object_numbers(), (std::vector<std::uint32_t>{1, 2, 3, 4, 5, 6, 7, 8}));
}

TEST(PageImport, FontsKeepingTheirPartsAsObjectsMergeToo) {
  // A font whose widths, encoding and descendant list are objects of their
  // own (as TeX and office programs write them): imported into its own
  // document, every copy merges onto the old objects.
  Doc d;
  d.obj(1, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
      .obj(3, "<< /Type /Page /Parent 1 0 R /Contents 4 0 R /Resources << /Font << /F1 5 0 R /F2 10 0 R >> >> >>")
      .obj(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Face /Widths 8 0 R /Encoding 9 0 R /FontDescriptor 6 0 R >>")
      .obj(6, "<< /Type /FontDescriptor /FontName /Face /FontFile 7 0 R >>")
      .obj(8, "[500 600 700]")
      .obj(9, "<< /Differences [1 /a /b] >>")
      .obj(10, "<< /Type /Font /Subtype /Type0 /BaseFont /Cid /Encoding /Identity-H /DescendantFonts 11 0 R >>")
      .obj(11, "[12 0 R]")
      .obj(12, "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Cid /W 13 0 R /CIDSystemInfo 14 0 R >>")
      .obj(13, "[1 [500 600]]")
      .obj(14, "<< /Registry (Adobe) /Ordering (Identity) /Supplement 0 >>");
  d.doc.set(4, 0, cos::Object(cos::Stream::flate(cos::Dict(), "BT /F1 12 Tf (x) Tj ET")));
  d.doc.set(7, 0, cos::Object(cos::Stream::from_raw(cos::Dict(), cos::Buffer{1, 2, 3, 4})));
  const std::vector<std::uint32_t> before = d.doc.object_numbers();
  const Indices first = {0};
  const auto pages = import_pages(d.doc, d.doc, first, 1);
  ASSERT_TRUE(pages);
  EXPECT_EQ(entry(d.doc, pages->front(), "Resources"), norm("<< /Font << /F1 5 0 R /F2 10 0 R >> >>"));
  // The old objects, the new page and nothing else (the page tree grows in place).
  std::vector<std::uint32_t> expected = before;
  expected.push_back(before.back() + 1);
  EXPECT_EQ(d.doc.object_numbers(), expected);
}

TEST(PageImport, FontsSharedWithAnotherFileMergeOntoTheTargets) {
  // Two files that share a font, numbered apart: the page inserted from the
  // other file uses the target's font, its widths, encoding and file, and
  // no second copy of any of them is left.
  const auto with_font = [](std::uint32_t at) {
    Doc d;
    d.obj(1, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
        .obj(3,
             fmt::format("<< /Type /Page /Parent 1 0 R /Contents 4 0 R /Resources << /Font << /F1 {} 0 R >> >> >>", at))
        .obj(at, fmt::format("<< /Type /Font /Subtype /Type1 /BaseFont /Face /Widths {} 0 R /Encoding {} 0 R "
                             "/FontDescriptor {} 0 R >>",
                             at + 1, at + 2, at + 3))
        .obj(at + 1, "[500 600 700]")
        .obj(at + 2, "<< /Differences [1 /a /b] >>")
        .obj(at + 3, fmt::format("<< /Type /FontDescriptor /FontName /Face /FontFile {} 0 R >>", at + 4));
    d.doc.set(at + 4, 0, cos::Object(cos::Stream::from_raw(cos::Dict(), cos::Buffer{1, 2, 3, 4})));
    return d;
  };
  Doc to = with_font(5);
  to.doc.set(4, 0, cos::Object(cos::Stream::flate(cos::Dict(), "BT /F1 12 Tf (x) Tj ET")));
  Doc from = with_font(20);
  from.doc.set(4, 0, cos::Object(cos::Stream::flate(cos::Dict(), "BT /F1 12 Tf (y) Tj ET")));
  const std::vector<std::uint32_t> before = to.doc.object_numbers();
  const Indices first = {0};
  const auto pages = import_pages(to.doc, from.doc, first, 1);
  ASSERT_TRUE(pages);
  ASSERT_EQ(pages->size(), 1u);
  EXPECT_EQ(entry(to.doc, pages->front(), "Resources"), norm("<< /Font << /F1 5 0 R >> >>"));
  // The old objects, the new page and its own content, nothing else.
  EXPECT_EQ(to.doc.object_numbers().size(), before.size() + 2);
}

TEST(PageImport, ADocumentInsertedIntoItselfStoresEachResourceOnce) {
  // Pages sharing one resource dictionary whose categories are objects of
  // their own; a picture with a soft mask, an ICC profile and decoding
  // parameters of its own; a form with a group, an information dictionary
  // and resources of its own, reaching a picture nothing else draws; a
  // tiling pattern with resources; a shading pattern without /Type; a soft
  // mask in a graphics state; an embedded font. Inserted into itself, the
  // document gains its two pages and nothing else.
  Doc d;
  d.obj(1, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>")
      .obj(3, "<< /Type /Page /Parent 1 0 R /Contents 5 0 R /Resources 10 0 R >>")
      .obj(4, "<< /Type /Page /Parent 1 0 R /Contents 6 0 R /Resources 10 0 R >>")
      .obj(10,
           "<< /Font 11 0 R /XObject 16 0 R /Pattern << /P1 40 0 R /P2 45 0 R >> /ExtGState << /G1 50 0 R >> "
           "/ColorSpace << /C1 21 0 R >> >>")
      .obj(11, "<< /F1 12 0 R >>")
      .obj(12, "<< /Type /Font /Subtype /TrueType /BaseFont /ABCDEF+Face /FontDescriptor 13 0 R /Widths 14 0 R >>")
      .obj(13, "<< /Type /FontDescriptor /FontName /ABCDEF+Face /FontFile2 15 0 R >>")
      .obj(14, "[500 600]")
      .stream(15, "<< /Length1 4 >>", "font")
      .obj(16, "<< /Im1 20 0 R /Fm1 30 0 R >>")
      .stream(20,
              "<< /Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace 21 0 R /BitsPerComponent 8 "
              "/SMask 22 0 R /DecodeParms 23 0 R >>",
              "rgb")
      .obj(21, "[/ICCBased 24 0 R]")
      .stream(24, "<< /N 3 >>", "profile")
      .stream(22, "<< /Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 >>",
              "a")
      .obj(23, "<< /Colors 3 /Columns 1 >>")
      .stream(30,
              "<< /Type /XObject /Subtype /Form /BBox [0 0 10 10] /Resources 31 0 R /Group 32 0 R "
              "/PTEX.InfoDict 33 0 R >>",
              "/Im2 Do")
      .obj(31, "<< /XObject 34 0 R /Font << /F2 12 0 R >> >>")
      .obj(32, "<< /S /Transparency /CS /DeviceRGB >>")
      .obj(33, "<< /Producer (a drawing program) >>")
      .obj(34, "<< /Im2 35 0 R >>")
      .stream(35, "<< /Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 >>",
              "b")
      .stream(40,
              "<< /Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 5 5] /XStep 5 /YStep 5 "
              "/Resources << /XObject << /Im3 41 0 R >> /Font 11 0 R >> >>",
              "/Im3 Do")
      .stream(41, "<< /Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 >>",
              "c")
      .obj(45, "<< /PatternType 2 /Shading 46 0 R >>")
      .obj(46, "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 1 1] /Function 47 0 R >>")
      .obj(47, "<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0] /C1 [1 1 1] /N 1 >>")
      .obj(50, "<< /Type /ExtGState /SMask << /S /Luminosity /G 51 0 R >> >>")
      .stream(51, "<< /Type /XObject /Subtype /Form /BBox [0 0 1 1] /Group 32 0 R >>", "0 g")
      .stream(5, "<< >>", "/F1 9 Tf /Im1 Do /Fm1 Do")
      .stream(6, "<< >>", "/P1 scn /P2 scn /G1 gs");
  const std::vector<std::uint32_t> before = d.doc.object_numbers();
  const Indices both = {0, 1};
  const auto pages = import_pages(d.doc, d.doc, both, 2);
  ASSERT_TRUE(pages);
  ASSERT_EQ(pages->size(), 2u);
  for (const cos::ObjRef page : *pages) EXPECT_EQ(entry(d.doc, page, "Resources"), "10 0 R");
  std::vector<std::uint32_t> expected = before;
  for (const cos::ObjRef page : *pages) expected.push_back(page.num);
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(d.doc.object_numbers(), expected);
}

TEST(PageImport, FormsNestedDeepInsertedIntoItselfMergeToo) {
  // Eight forms each drawing the next, each with resources and an XObject
  // category of its own: more levels than one merge reaches.
  constexpr std::uint32_t kDepth = 8;
  Doc d;
  d.obj(1, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
      .obj(3, "<< /Type /Page /Parent 1 0 R /Contents 4 0 R /Resources 10 0 R >>")
      .stream(4, "<< >>", "/X0 Do")
      .stream(9, "<< /Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 >>",
              "a");
  for (std::uint32_t level = 0; level < kDepth; ++level) {
    const std::uint32_t at = 10 + 3 * level;
    d.obj(at, fmt::format("<< /XObject {} 0 R >>", at + 1))
        .obj(at + 1, fmt::format("<< /X{} {} 0 R >>", level, at + 2))
        .stream(at + 2,
                level + 1 < kDepth
                    ? fmt::format("<< /Subtype /Form /BBox [0 0 1 1] /Resources {} 0 R >>", at + 3)
                    : std::string("<< /Subtype /Form /BBox [0 0 1 1] /Resources << /XObject << /Im 9 0 R >> >> >>"),
                level + 1 < kDepth ? fmt::format("/X{} Do", level + 1) : std::string("/Im Do"));
  }
  const std::vector<std::uint32_t> before = d.doc.object_numbers();
  const Indices first = {0};
  const auto pages = import_pages(d.doc, d.doc, first, 1);
  ASSERT_TRUE(pages);
  EXPECT_EQ(entry(d.doc, pages->front(), "Resources"), "10 0 R");
  std::vector<std::uint32_t> expected = before;
  expected.push_back(pages->front().num);
  EXPECT_EQ(d.doc.object_numbers(), expected);
}

}  // namespace
}  // namespace tavrel::organize::import
