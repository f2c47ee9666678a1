// The overview walk over small files, through both views: metadata, flags,
// fields found through widgets, layers, fonts, attachments, outline,
// comments and links.
#include <gtest/gtest.h>

#include "inspect_files.h"

namespace tavrel::inspect {
namespace {

using testing::Reader;
using Objects = std::map<std::uint32_t, std::string>;

// The overview that the walk gives for the file.
DocInfo overview(const Objects& objects, Reader reader, const std::string& trailer = "/Root 1 0 R") {
  // A file that cannot be opened gives an empty DocInfo, so tests assert the size of a list before
  // they index into it.
  auto view = testing::open_view(testing::pdf_file(objects, trailer), reader);
  return view ? testing::walk(*view) : DocInfo();
}

// Writes consecutive references for use inside an array: refs(10, 2) gives "10 0 R 11 0 R ".
std::string refs(std::uint32_t from, std::uint32_t count) {
  std::string out;
  for (std::uint32_t n = from; n < from + count; ++n) out += std::to_string(n) + " 0 R ";
  return out;
}

// The parameter picks the view, and the expectations are the same for both, so a difference
// between the readers fails one of the two runs.
class Overview : public ::testing::TestWithParam<Reader> {};

// Text may be a string, a name or a reference to either kind of object, and is trimmed at both
// ends. A number is not turned into text.
TEST_P(Overview, MetadataAndTheTaggedFlag) {
  auto objects = testing::document_objects({{3, ""}}, "/MarkInfo << /Marked true >>");
  objects[10] =
      "<< /Title (  Report \\000) /Author <FEFF00E9> /Subject /Plain /Keywords ( ) /Creator 11 0 R "
      "/Producer 12 >>";
  objects[11] = "(Writer)";
  DocInfo info = overview(objects, GetParam(), "/Root 1 0 R /Info 10 0 R");
  EXPECT_EQ(info.title, "Report");
  EXPECT_EQ(info.author, "\u00e9");
  EXPECT_EQ(info.subject, "Plain");
  EXPECT_EQ(info.keywords, std::nullopt);  // blank after trimming
  EXPECT_EQ(info.creator, "Writer");
  EXPECT_EQ(info.producer, std::nullopt);  // not text
  EXPECT_TRUE(info.tagged);
  EXPECT_FALSE(info.encrypted);

  // An /Info that is no dictionary; /Marked given by reference.
  objects = testing::document_objects({{3, ""}}, "/MarkInfo << /Marked 11 0 R >>");
  objects[10] = "[(Title)]";
  objects[11] = "true";
  info = overview(objects, GetParam(), "/Root 1 0 R /Info 10 0 R");
  EXPECT_EQ(info.title, std::nullopt);
  // The reference is not followed for this flag: object 11 holds true, yet the document does not
  // count as tagged.
  EXPECT_FALSE(info.tagged);
}

// The page carries a comment on purpose. With a catalog it would be listed, so the empty lists
// below show that the walk never reached the page tree.
TEST_P(Overview, WithoutACatalogOnlyTheMetadataIsRead) {
  auto objects = testing::document_objects({{3, "/Annots [<< /Subtype /Text /Rect [0 0 1 1] >>]"}});
  objects[10] = "<< /Title (Kept) >>";
  // A trailer whose /Root is a dictionary, not a reference: no catalog. The
  // object layer repairs such a file, so its view gets the trailer made here.
  const cos::SharedBuffer bytes = testing::pdf_file(objects, "/Root << /Pages 2 0 R >> /Info 10 0 R");
  std::unique_ptr<structure::Structure> view;
  if (GetParam() == Reader::Lazy) {
    // This file has an ordinary /Root reference, so it opens without repair. The missing catalog
    // is brought in afterwards through the trailer alone.
    auto doc = cos::Document::open(testing::pdf_file(objects, "/Root 1 0 R /Info 10 0 R"));
    ASSERT_TRUE(doc.has_value());
    // The trailer has to be converted before the document is moved into the view.
    auto trailer = structure::convert_dict(doc->trailer(), 0);
    ASSERT_TRUE(trailer.has_value());
    // A direct dictionary takes the place of the reference, as in the bytes that the other reader
    // gets.
    trailer->insert("Root", Object(Dictionary()));
    view = std::make_unique<structure::LazyStructure>(std::move(*doc), std::move(*trailer));
  } else {
    view = testing::open_view(bytes, GetParam());
  }
  ASSERT_TRUE(view);
  const DocInfo info = testing::walk(*view);
  EXPECT_EQ(info.title, "Kept");
  EXPECT_TRUE(info.pages.empty());  // the page tree hangs from the catalog
  EXPECT_TRUE(info.annotations.empty());
  EXPECT_TRUE(info.fields.empty());
  EXPECT_TRUE(info.fonts.empty());
}

// Fields come from two places: first the /Fields list, then the parents of widgets found on the
// pages. A field already known is not added again, neither through a second widget nor through a
// widget of a listed field.
TEST_P(Overview, FieldsReachedOnlyThroughTheirWidgets) {
  Objects objects =
      testing::document_objects({{3, "/Annots [20 0 R 30 0 R 40 0 R 41 0 R]"}, {4, "/Annots [21 0 R 31 0 R]"}},
                                "/AcroForm << /Fields [10 0 R] >>");
  objects[10] = "<< /T (listed) /FT /Tx /Rect [0 0 10 10] >>";
  // Two widgets of one field that /Fields does not list, on two pages.
  objects[19] = "<< /T (hidden) /FT /Tx /Kids [20 0 R 21 0 R] >>";
  objects[20] = "<< /Subtype /Widget /Parent 19 0 R /Rect [0 0 5 5] >>";
  objects[21] = "<< /Subtype /Widget /Parent 19 0 R /Rect [0 0 5 5] >>";
  // A widget that is its own parent; one that is no field at all.
  objects[30] = "<< /Subtype /Widget /Parent 30 0 R /T (loop) /Rect [0 0 5 5] >>";
  objects[31] = "<< /Subtype /Widget /Rect [0 0 5 5] >>";
  // A merged field and widget without parent.
  objects[40] = "<< /Subtype /Widget /T (merged) /FT /Btn /Rect [0 0 5 5] >>";
  // The listed field's widget again.
  objects[41] = "<< /Subtype /Widget /Parent 10 0 R /Rect [0 0 5 5] >>";
  const DocInfo info = overview(objects, GetParam());
  std::vector<std::string> names;
  for (const Field& f : info.fields) names.push_back(f.name);
  // The order is part of the result: the listed field leads, then the others in the order in which
  // the pages reach them. Field "hidden" is found through widget 20 on the first page, and widget
  // 21 on the second adds nothing.
  EXPECT_EQ(names, (std::vector<std::string>{"listed", "hidden", "merged"}));
  EXPECT_FALSE(info.has_javascript);
}

// The climb from a widget to its top field has a fixed limit. With 63 ancestors the top is object
// 73 and is found. With 64 it is object 74, one step too far, and then no field is reported at
// all, not even a partial one from lower in the chain.
TEST_P(Overview, WidgetParentChainsAreBounded) {
  // A widget with `parents` ancestors above it, the top one a field.
  const auto chain = [](std::uint32_t parents) {
    Objects objects = testing::document_objects({{3, "/Annots [10 0 R]"}});
    objects[10] = "<< /Subtype /Widget /Rect [0 0 5 5] /Parent 11 0 R >>";
    for (std::uint32_t n = 11; n < 11 + parents; ++n) {
      // Only the last ancestor carries /T and /FT, so a field can be found only by reaching the
      // top. The /Kids arrays stay empty, since the climb uses /Parent alone.
      objects[n] = n + 1 < 11 + parents ? "<< /Kids [] /Parent " + std::to_string(n + 1) + " 0 R >>"
                                        : "<< /T (top) /FT /Tx /Kids [] >>";
    }
    return objects;
  };
  EXPECT_EQ(overview(chain(63), GetParam()).fields.size(), 1u);
  EXPECT_EQ(overview(chain(64), GetParam()).fields.size(), 0u);
}

// The flag is empty without /XFA, whatever /NeedsRendering says. With it, the form is dynamic
// (true) if /NeedsRendering is the boolean true or if there are no ordinary fields, and static
// (false) otherwise. The number 1 does not count as true, so the last case stays static.
TEST_P(Overview, XfaIsDynamicOrStatic) {
  const struct {
    const char* catalog;
    bool field;
    std::optional<bool> xfa;
  } cases[] = {
      {"/NeedsRendering true /AcroForm << /Fields [10 0 R] /XFA [] >>", true, true},
      {"/AcroForm << /Fields [10 0 R] /XFA 11 0 R >>", true, false},
      {"/AcroForm << /Fields [] /XFA [] >>", false, true},
      {"/NeedsRendering true /AcroForm << /Fields [10 0 R] >>", true, std::nullopt},
      {"/NeedsRendering 1 /AcroForm << /Fields [10 0 R] /XFA [] >>", true, false},
  };
  for (const auto& c : cases) {
    Objects objects = testing::document_objects({{3, ""}}, c.catalog);
    objects[10] = "<< /T (f) /FT /Tx /Rect [0 0 1 1] >>";
    // Only the second case refers to this stream. It is empty, which shows that the presence of
    // /XFA decides and not its content.
    objects[11] = "<< /Length 0 >>\nstream\n\nendstream";
    const DocInfo info = overview(objects, GetParam());
    // Ordinary fields are listed even when the form is dynamic.
    EXPECT_EQ(info.fields.size(), c.field ? 1u : 0u) << c.catalog;
    EXPECT_EQ(info.xfa, c.xfa) << c.catalog;
  }
}

// A layer is identified by its reference, so the direct dictionary among the /OCGs is left out and
// four layers remain of five entries. The base state holds for layers that neither /ON nor /OFF
// mentions.
TEST_P(Overview, LayersAndTheirRadioGroups) {
  Objects objects = testing::document_objects(
      {{3, ""}},
      "/OCProperties << /OCGs [10 0 R 11 0 R 12 0 R << /Type /OCG /Name (direct) >> 13 0 R] "
      "/D << /BaseState /OFF /ON [10 0 R 11 0 R] /OFF [11 0 R] /RBGroups [[10 0 R] [11 0 R 12 0 R (x)] 20 0 R] >> >>");
  objects[10] = "<< /Type /OCG /Name (On) >>";
  objects[11] = "<< /Type /OCG /Name (Both) >>";
  objects[12] = "<< /Type /OCG /Name (  ) >>";
  objects[13] = "<< /Type /OCG /Name /Named >>";
  // Two things differ from the inline groups: this group is given by reference, and it is
  // followed.
  objects[20] = "[10 0 R 13 0 R]";
  DocInfo info = overview(objects, GetParam());
  ASSERT_EQ(info.layers.size(), 4u);
  EXPECT_EQ(info.layers[0], (Layer{"On", ObjRef{10, 0}, true}));
  EXPECT_EQ(info.layers[1], (Layer{"Both", ObjRef{11, 0}, false}));   // OFF wins over ON
  EXPECT_EQ(info.layers[2], (Layer{"Layer", ObjRef{12, 0}, false}));  // unnamed; the base state
  EXPECT_EQ(info.layers[3], (Layer{"Named", ObjRef{13, 0}, false}));
  // The group with the single layer 10 is gone, since one member excludes nothing, and the string
  // in the second group is dropped from it.
  EXPECT_EQ(info.radio_groups, (std::vector<std::vector<ObjRef>>{{{11, 0}, {12, 0}}, {{10, 0}, {13, 0}}}));

  // 5000 references in one group: its first 4096, and nothing after it.
  objects = testing::document_objects(
      {{3, ""}}, "/OCProperties << /OCGs [] /D << /RBGroups [[" + refs(10, 5000) + "] [10 0 R 11 0 R]] >> >>");
  // The limit is shared by all groups: the first one uses it up, so the short group after it is
  // lost. The objects referred to do not exist, and the references are kept all the same.
  info = overview(objects, GetParam());
  ASSERT_EQ(info.radio_groups.size(), 1u);
  EXPECT_EQ(info.radio_groups[0].size(), 4096u);
  // Counting starts at object 10, so the 4096th reference is 10 + 4095 = 4105.
  EXPECT_EQ(info.radio_groups[0].back(), (ObjRef{4105, 0}));
}

// Fonts are collected over all pages and merged when name, kind and embedding agree. The name is
// compared without its subset tag, which is six capital letters and a plus sign before a non-empty
// rest. The result is ordered by name in byte order, so "(unnamed)" precedes the capitals and
// "ABCDEF+" precedes "ABcDEF+Helvetica".
TEST_P(Overview, FontsOncePerNameKindAndEmbedding) {
  Objects objects = testing::document_objects(
      {{3, "/Resources << /Font << /F1 10 0 R /F2 11 0 R /F3 12 0 R /F4 13 0 R >> >>"},
       {4, "/Resources << /Font << /A 14 0 R /B 15 0 R /C 16 0 R /D 17 0 R /E 18 0 R >> >>"}});
  objects[10] =
      "<< /Type /Font /Subtype /TrueType /BaseFont /ABCDEF+Helvetica /FontDescriptor 20 0 R "
      "/Encoding /WinAnsiEncoding >>";
  // A Type3 font counts as embedded without any font file. It has no /BaseFont here, hence
  // "(unnamed)", and its encoding dictionary is shown as "Custom".
  objects[11] = "<< /Type /Font /Subtype /Type3 /Encoding << /Differences [1 /a] >> >>";
  // The small c breaks the tag pattern, so the prefix stays part of the name.
  objects[12] = "<< /Type /Font /Subtype /Type1 /BaseFont /ABcDEF+Helvetica >>";
  objects[13] = "<< /Type /Font /Subtype /Type0 /BaseFont /Kozuka /Encoding 22 0 R /DescendantFonts [21 0 R] >>";
  // The same subset font on the next page, under another tag.
  objects[14] = "<< /Type /Font /Subtype /TrueType /BaseFont /XYZXYZ+Helvetica /FontDescriptor 20 0 R >>";
  objects[15] = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
  objects[16] = "<< /Type /Font /Subtype /Type1 /BaseFont /Helv >>";
  objects[17] = "<< /Type /Font /Subtype /Type1 /BaseFont 23 0 R >>";
  objects[18] = "<< /Type /Font /Subtype /Type1 /BaseFont /ABCDEF+ >>";
  // Object 99 does not exist. Having the /FontFile2 key is enough to count as embedded; the stream
  // is not opened.
  objects[20] = "<< /Type /FontDescriptor /FontFile2 99 0 R >>";
  // For a Type0 font the descriptor sits on the descendant, so embedding has to be looked up
  // there.
  objects[21] = "<< /Type /Font /Subtype /CIDFontType0 /FontDescriptor << /FontFile3 99 0 R >> >>";
  // An /Encoding that leads to a stream is shown as "Embedded CMap". Unlike /BaseFont, this entry
  // is followed through a reference.
  objects[22] = "<< /Length 0 >>\nstream\n\nendstream";
  objects[23] = "/Indirect";
  const DocInfo info = overview(objects, GetParam());
  const std::vector<FontInfo> expected = {
      {"(unnamed)", "Type3", "Custom", true, false},
      {"(unnamed)", "Type1", std::nullopt, false, false},  // /BaseFont by reference
      {"ABCDEF+", "Type1", std::nullopt, false, false},    // too short for a tag
      {"ABcDEF+Helvetica", "Type1", std::nullopt, false, false},
      {"Helv", "Type1", std::nullopt, false, false},
      {"Helvetica", "TrueType", "WinAnsiEncoding", true, true},
      {"Helvetica", "Type1", std::nullopt, false, false},
      {"Kozuka", "Type0", "Embedded CMap", true, false},
  };
  EXPECT_EQ(info.fonts, expected);
}

// Attachments come from two sources, annotations and the name tree, and each entry records where
// it was found.
TEST_P(Overview, AttachmentsAndScripts) {
  Objects objects = testing::document_objects(
      {{3, "/Annots [<< /Subtype /FileAttachment /Rect [0 0 9 9] /FS 11 0 R >>]"}},
      "/Names << /EmbeddedFiles << /Names [(doc.txt) 10 0 R] >> /JavaScript << /Names [] >> >>");
  // Neither file specification holds an embedded stream, and both are listed nonetheless.
  objects[10] = "<< /Type /Filespec /F (doc.txt) /Desc (Listed) >>";
  objects[11] = "<< /Type /Filespec /F (note.txt) >>";
  const DocInfo info = overview(objects, GetParam());
  // The annotation's attachment first, named after the file.
  ASSERT_EQ(info.attachments.size(), 2u);
  EXPECT_EQ(info.attachments[0].source, (AttachmentSource{AttachmentSource::Annotation{0, 0}}));
  EXPECT_EQ(info.attachments[1].name, "doc.txt");
  EXPECT_EQ(info.attachments[1].source, (AttachmentSource{AttachmentSource::NameTree{"doc.txt"}}));
  ASSERT_EQ(info.annotations.size(), 1u);
  // The annotation shows up twice in the overview: as a comment and as the source of an
  // attachment.
  EXPECT_EQ(info.annotations[0].subtype, "FileAttachment");
  // An empty script tree still says that the document has scripts.
  EXPECT_TRUE(info.has_javascript);
}

// Flattens the tree depth first, with each title written as its path from the top. A child "Child"
// of "One" becomes "One/Child", and every further level puts its parent's title in front.
std::vector<std::string> titles(const std::vector<OutlineItem>& items) {
  std::vector<std::string> out;
  for (const OutlineItem& item : items) {
    out.push_back(item.title);
    for (const std::string& t : titles(item.children)) out.push_back(item.title + "/" + t);
  }
  return out;
}

// The walk follows /First down and /Next sideways. An item is open only with a positive /Count: 2
// opens the first one, -3 closes the second, and the third has none.
TEST_P(Overview, OutlineItemsTheirNestingAndDestinations) {
  Objects objects = testing::document_objects(
      {{3, ""}, {4, ""}}, "/Outlines 10 0 R /Names << /Dests << /Names [(known) [4 0 R /Fit]] >> >>");
  objects[10] = "<< /First 11 0 R >>";
  // A zoom of 0 in /XYZ means no change, so it is expected as an empty value, while the 0 for the
  // left edge stays a real coordinate.
  objects[11] = "<< /Title (One) /Dest [3 0 R /XYZ 0 700 0] /Next 12 0 R /First 14 0 R /Count 2 >>";
  // An unknown named destination: the action's destination is used.
  objects[12] = "<< /Title (Two) /Dest (unknown) /A << /S /GoTo /D (known) >> /Next 13 0 R /Count -3 >>";
  // Its /Next leads back to the first item.
  objects[13] = "<< /Next 11 0 R >>";
  objects[14] = "<< /Title (Child) /Next 15 0 R >>";
  // The page is given by its zero-based number here and not by reference; 1 is the second page.
  objects[15] = "<< /Title (Second child) /Dest [1 /FitH 500] >>";
  const DocInfo info = overview(objects, GetParam());
  // The item without /Title is kept with an empty title. Its /Next leads to an item already
  // visited, which ends the list.
  EXPECT_EQ(titles(info.outline), (std::vector<std::string>{"One", "One/Child", "One/Second child", "Two", ""}));
  // Stopping at a cycle does not count as cutting the outline short; this flag is for the limits.
  EXPECT_FALSE(info.outline_more);
  ASSERT_EQ(info.outline.size(), 3u);
  EXPECT_TRUE(info.outline[0].open);
  EXPECT_FALSE(info.outline[1].open);
  EXPECT_FALSE(info.outline[2].open);
  EXPECT_EQ(info.outline[0].dest, (Destination{0, {DestView::XYZ{0.0f, 700.0f, std::nullopt}}}));
  EXPECT_EQ(info.outline[1].dest, (Destination{1, {DestView::FitPage{}}}));
  EXPECT_EQ(info.outline[2].dest, std::nullopt);
  EXPECT_EQ(info.outline[0].children[1].dest, (Destination{1, {DestView::FitWidth{500.0f}}}));
}

// Titles as stored, spaces kept (NULs padding them dropped); a bookmark into
// another file names that file and leads to no page of this one.
TEST_P(Overview, OutlineTitlesKeepTheirSpacesAndRemoteItemsNameTheirFile) {
  Objects objects = testing::document_objects({{3, ""}, {4, ""}}, "/Outlines 10 0 R");
  objects[10] = "<< /First 11 0 R >>";
  // Document titles are trimmed on both sides, but here only the NUL at the end goes and the
  // spaces stay.
  objects[11] = "<< /Title (  Intro  \\000) /Dest [3 0 R /Fit] /Next 12 0 R >>";
  // The /D of this action would fit page 0 of the present file as well. It belongs to the other
  // file, so the destination must stay empty.
  objects[12] = "<< /Title (Annex) /A << /S /GoToR /F (../docs/Annex.pdf) /D [0 /Fit] >> /Next 13 0 R >>";
  // The file is given as a dictionary here, and its name comes from /UF.
  objects[13] =
      "<< /Title (Embedded) /A << /S /GoToE /F << /Type /Filespec /UF (Inner.pdf) >> /D [0 /Fit] >> "
      "/Next 14 0 R >>";
  // The counterpart to the two remote items: a local action sets a destination and no file.
  objects[14] = "<< /Title (Local) /A << /S /GoTo /D [4 0 R /Fit] >> >>";
  const DocInfo info = overview(objects, GetParam());
  ASSERT_EQ(info.outline.size(), 4u);
  EXPECT_EQ(info.outline[0].title, "  Intro  ");
  EXPECT_EQ(info.outline[0].file, std::nullopt);
  EXPECT_EQ(info.outline[1].file, "../docs/Annex.pdf");
  EXPECT_EQ(info.outline[1].dest, std::nullopt);
  EXPECT_EQ(info.outline[2].file, "Inner.pdf");
  EXPECT_EQ(info.outline[2].dest, std::nullopt);
  EXPECT_EQ(info.outline[3].file, std::nullopt);
  EXPECT_EQ(info.outline[3].dest, (Destination{1, {DestView::FitPage{}}}));
}

TEST(OutlineLimits, ItemsAndLevelsAreBounded) {
  // 10,001 siblings.
  Objects objects = testing::document_objects({{3, ""}}, "/Outlines << /First 10 0 R >>");
  // Objects 10 to 10010, each linked to the next except the last, which makes one item more than
  // the limit.
  for (std::uint32_t n = 10; n < 10 + 10001; ++n) {
    objects[n] = "<< /Title (" + std::to_string(n) + ")" +
                 (n + 1 < 10 + 10001 ? " /Next " + std::to_string(n + 1) + " 0 R" : "") + " >>";
  }
  DocInfo info = overview(objects, Reader::Lazy);
  EXPECT_EQ(info.outline.size(), 10000u);
  // The flag tells a reader of the result that items were left out.
  EXPECT_TRUE(info.outline_more);

  // 40 levels.
  objects = testing::document_objects({{3, ""}}, "/Outlines << /First 10 0 R >>");
  // Objects 10 to 49, each the only child of the one before it.
  for (std::uint32_t n = 10; n < 50; ++n) {
    objects[n] =
        "<< /Title (" + std::to_string(n) + ")" + (n < 49 ? " /First " + std::to_string(n + 1) + " 0 R" : "") + " >>";
  }
  for (Reader reader : {Reader::Lazy, Reader::Fallback}) {
    info = overview(objects, reader);
    std::size_t levels = 0;
    // Every level holds a single item, so following the front item visits the whole chain. The
    // loop ends at the first empty list and never calls front() on it.
    for (const std::vector<OutlineItem>* level = &info.outline; !level->empty(); level = &level->front().children) {
      ++levels;
    }
    // The top level and 32 levels below it are kept, and the remaining 7 are cut and reported
    // through the flag.
    EXPECT_EQ(levels, 33u);
    EXPECT_TRUE(info.outline_more);
  }
}

// The first five links are listed in the order of /Annots and the other five are dropped. Unlike
// an outline item, a link with an unknown /Dest does not fall back to its action. A byte that is
// not valid UTF-8 in a URI is replaced and the link is kept.
TEST_P(Overview, LinksAndTheirTargets) {
  const char* links[] = {
      "<< /Subtype /Link /Rect [0 0 10 10] /Dest [4 0 R /Fit] >>",
      "<< /Subtype /Link /Rect [0 0 10 10] /A << /S /URI /URI (http://a.example/\xff) >> >>",
      "<< /Subtype /Link /Rect [0 0 10 10] /A << /S /GoTo /D [3 0 R /Fit] >> >>",
      "<< /Subtype /Link /Rect [0 0 10 10] /A << /S /SetOCGState /State [/Toggle 20 0 R] >> >>",
      "<< /Subtype /Link /Rect [0 0 10 10] /A << /S /Launch /F (x.exe) >> >>",
      // Not listed: an unknown destination beside a good action, a URI given
      // as a name, no rectangle, no action type, a GoTo without /D.
      "<< /Subtype /Link /Rect [0 0 10 10] /Dest (nowhere) /A << /S /GoTo /D [3 0 R /Fit] >> >>",
      "<< /Subtype /Link /Rect [0 0 10 10] /A << /S /URI /URI /name >> >>",
      "<< /Subtype /Link /Dest [3 0 R /Fit] >>",
      "<< /Subtype /Link /Rect [0 0 10 10] /A << /URI (http://b.example/) >> >>",
      "<< /Subtype /Link /Rect [0 0 10 10] /A << /S /GoTo >> >>",
  };
  std::string annots;
  for (const char* link : links) annots += link;
  Objects objects = testing::document_objects({{3, ""}, {4, "/Annots [" + annots + "]"}});
  objects[20] = "<< /Type /OCG /Name (L) >>";
  DocInfo info = overview(objects, GetParam());
  const std::vector<LinkTarget> expected = {
      {LinkTarget::Page{{1, {DestView::FitPage{}}}}},
      {LinkTarget::Uri{"http://a.example/\uFFFD"}},
      {LinkTarget::Page{{0, {DestView::FitPage{}}}}},
      {LinkTarget::Layers{true, {LayerChange{LayerState::Toggle, ObjRef{20, 0}}}}},
      {LinkTarget::Other{"Launch"}},
  };
  // Equal sizes also prove that none of the five rejected links got in, and they keep the index
  // below within range.
  ASSERT_EQ(info.links.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(info.links[i].target, expected[i]) << i;
    // All links sit on the second page, including those whose target is the first: this is the
    // page that holds the link, not the one it leads to.
    EXPECT_EQ(info.links[i].page, 1u);
    EXPECT_EQ(info.links[i].rect, (Rect{0, 0, 10, 10}));
  }
  EXPECT_TRUE(info.annotations.empty());  // links are never comments
  EXPECT_FALSE(info.has_javascript);

  // Replaces the whole page object, so its /Type and /Parent have to be written out here.
  objects[4] =
      "<< /Type /Page /Parent 2 0 R /Annots [<< /Subtype /Link /Rect [0 0 1 1] /A << /S /JavaScript "
      "/JS (app.alert(1)) >> >>] >>";
  info = overview(objects, GetParam());
  ASSERT_EQ(info.links.size(), 1u);
  // Just the action type is kept as the target. The script shows only through the document-wide
  // flag below.
  EXPECT_EQ(info.links[0].target, (LinkTarget{LinkTarget::Other{"JavaScript"}}));
  EXPECT_TRUE(info.has_javascript);
}

// Twelve annotations go in and nine come out: the popup, the widget and the one without /Subtype
// are no comments. The marks cover several spellings of a fill-and-sign entry. The custom
// signature stamp counts only together with its picture flag, as the two neighbouring stamps show.
TEST_P(Overview, CommentsTheirValuesAndFillAndSignMarks) {
  const char* annots[] = {
      "<< /Subtype /Highlight /C [1 0 0 0] /QuadPoints [1 2 3 4 5 6 7 8 9 10 11 12] /T (Ann) /M (D:20240131235959Z) "
      "/NM (h1) /F 132 /Contents (  note ) >>",
      "<< /Subtype /FreeText /Rect [0 0 10 10] /C [1 1 0] /DA (/Helv 12 Tf 0 0 1 rg) /IT /FreeTextTypeWriter >>",
      "<< /Subtype /FreeText /Rect [0 0 10 10] /C [1 1 0] /DA (1 rg /Helv 12 Tf 0 0 1 rg) >>",
      "<< /Subtype /Text /Rect [0 0 10 10] /C [0.5 (x) 1] /IRT 10 0 R /State (Accepted) >>",
      "<< /Subtype /Stamp /Rect [0 0 10 10] /Name /LVCustomSignature /LVPictureImage true >>",
      "<< /Subtype /Stamp /Rect [0 0 10 10] /Name /LVCustomSignature >>",
      "<< /Subtype /Stamp /Rect [0 0 10 10] /Name /LVCheck >>",
      "<< /Subtype /Ink /Rect [0 0 10 10] /Subj (Signature) >>",
      "<< /Subtype /Square /Rect [0 0 10 10] /LVFillSign true /C [2] >>",
      "<< /Subtype /Popup /Rect [0 0 10 10] >>",
      "<< /Subtype /Widget /Rect [0 0 10 10] >>",
      "<< /Rect [0 0 10 10] >>",
  };
  std::string list;
  for (const char* a : annots) list += a;
  Objects objects = testing::document_objects({{3, "/Annots [" + list + "]"}});
  // Reached through /IRT alone. It is in no /Annots array, so it is not listed itself and only
  // lends its /NM to the reply.
  objects[10] = "<< /Subtype /Text /NM (parent) >>";
  const DocInfo info = overview(objects, GetParam());
  ASSERT_EQ(info.annotations.size(), 9u);
  // Equal upper edges keep the order of /Annots; the Highlight without
  // /Rect sits lowest.
  std::vector<std::pair<std::string, bool>> kinds;
  for (const Annotation& a : info.annotations) kinds.emplace_back(a.subtype, a.fill_sign_mark);
  EXPECT_EQ(kinds, (std::vector<std::pair<std::string, bool>>{{"FreeText", true},
                                                              {"FreeText", false},
                                                              {"Text", false},
                                                              {"Stamp", true},
                                                              {"Stamp", false},
                                                              {"Stamp", true},
                                                              {"Ink", true},
                                                              {"Square", true},
                                                              {"Highlight", false}}));
  // It was written first but is sorted last: without /Rect its upper edge is 0, against 10 for the
  // others.
  const Annotation& highlight = info.annotations[8];
  EXPECT_EQ(highlight.rect, Rect{});
  // The /C array has four numbers, and only three give a colour here.
  EXPECT_EQ(highlight.color, std::nullopt);
  // Eight numbers make one quadrilateral. Of the twelve given, the last four do not fill a second
  // one and are dropped.
  EXPECT_EQ(highlight.quads, (std::vector<std::array<float, 8>>{{1, 2, 3, 4, 5, 6, 7, 8}}));
  EXPECT_EQ(highlight.author, "Ann");
  EXPECT_EQ(highlight.modified, "2024-01-31 23:59");
  EXPECT_EQ(highlight.name, "h1");
  EXPECT_EQ(highlight.contents, "note");
  // The flags 132 are 128 + 4, and the 128 is the lock bit.
  EXPECT_TRUE(highlight.locked);
  // The index is the place in /Annots and not in this sorted list, so it still finds the
  // annotation in the file.
  EXPECT_EQ(highlight.index, 0u);
  // For free text the fill colour in /DA wins over /C, which says yellow here.
  EXPECT_EQ(info.annotations[0].color, (std::array<float, 3>{0, 0, 1}));
  EXPECT_EQ(info.annotations[0].intent, "FreeTextTypeWriter");
  // The search ends at that first operator: the complete "0 0 1 rg" after it is not used, and the
  // colour comes from /C.
  EXPECT_EQ(info.annotations[1].color, (std::array<float, 3>{1, 1, 0}));  // "1 rg" has too few operands
  // The string in the middle of /C counts as 0, in the same way as in a rectangle.
  EXPECT_EQ(info.annotations[2].color, (std::array<float, 3>{0.5f, 0, 1}));
  EXPECT_EQ(info.annotations[2].in_reply_to, "parent");
  EXPECT_EQ(info.annotations[2].state, "Accepted");
  // A /C with a single number gives no colour.
  EXPECT_EQ(info.annotations[7].color, std::nullopt);
  EXPECT_FALSE(info.annotations[7].locked);
}

TEST_P(Overview, TheLockFlagIsReadFromAWholeRealAsWell) {
  // The editing operations read /F 132.0 as 132 (locked) and a fraction as
  // no flags at all; the listing agrees.
  const std::vector<std::pair<std::string, bool>> cases = {
      {"132", true}, {"132.0", true}, {"128.5", false}, {"4.0", false}, {"(128)", false}};
  std::string list;
  // Equal rectangles keep the order of /Annots, so result i belongs to case i.
  for (const auto& [flags, locked] : cases) list += "<< /Subtype /Text /Rect [0 0 10 10] /F " + flags + " >>";
  const DocInfo info = overview(testing::document_objects({{3, "/Annots [" + list + "]"}}), GetParam());
  ASSERT_EQ(info.annotations.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i)
    EXPECT_EQ(info.annotations[i].locked, cases[i].second) << "/F " << cases[i].first;
}

// The page comes first and the height second, so the comment at 900 on the second page follows the
// one at 500 on the first. Within a page the upper edge decides: 700 precedes 500, although its
// lower edge is 0 against 100.
TEST_P(Overview, CommentsByPageThenFromTheTop) {
  Objects objects = testing::document_objects(
      {{3,
        "/Annots [<< /Subtype /Text /Rect [0 100 10 500] /NM (p1-500) >> << /Subtype /Text /Rect [0 0 10 700] "
        "/NM (p1-700) >> << /Subtype /Link /Rect [0 0 1 1] /A << /S /URI /URI (a) >> >>]"},
       {4,
        "/Annots [<< /Subtype /Text /Rect [0 0 10 900] /NM (p2-900) >> << /Subtype /Link /Rect [0 0 1 1] /A << /S "
        "/URI /URI (b) >> >>]"}});
  const DocInfo info = overview(objects, GetParam());
  std::vector<std::string> names;
  // Every comment in this file has an /NM, and the links are not in this list, so the name is
  // present.
  for (const Annotation& a : info.annotations) names.push_back(*a.name);
  EXPECT_EQ(names, (std::vector<std::string>{"p1-700", "p1-500", "p2-900"}));
  ASSERT_EQ(info.links.size(), 2u);
  EXPECT_EQ(info.links[0].page, 0u);
  EXPECT_EQ(info.links[1].page, 1u);
}

// Runs each Overview test with both readers, with the reader's name in the test name. The outline
// limits stand outside the fixture and choose their readers themselves.
INSTANTIATE_TEST_SUITE_P(Readers, Overview, ::testing::Values(Reader::Lazy, Reader::Fallback), testing::reader_name);

}  // namespace
}  // namespace tavrel::inspect
