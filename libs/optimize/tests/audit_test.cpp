/*
 * Builds small PDFs in memory and checks how the space audit divides them, first object by object
 * and then as rows of bytes and percentages. The first test runs a table of documents through
 * claim_all and compares the claim on chosen object numbers; most cases let two categories reach
 * the same object, so they fix the order in which categories claim. The second test calls
 * audit_space with different file sizes on one document and checks how the unclaimed rest and the
 * shares come out. Object 1 is the root of the page tree and object 2 the catalog, which cases
 * replace to add document-level entries.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "builder.h"
#include "optimize/audit.h"

namespace tavrel::optimize {
namespace {

using testing::Pdf;
using C = SpaceCategory;
// Object number to the category expected; nullopt: claimed by none.
using Expected = std::map<std::uint32_t, std::optional<C>>;

// Each case builds its document and returns the claims it expects, so the object numbers come from
// the builder and are not written by hand. Objects left out of the expected map are not checked.
TEST(Audit, WhoClaimsWhat) {
  struct Case {
    const char* name;
    std::function<Expected(Pdf&)> make;
  };
  const Case cases[] = {
      {"a font of an annotation's appearance and of the page's content is the comment's",
       [](Pdf& pdf) {
         // The font has two users on one page, the annotation's appearance and the page's own
         // resources. The annotation is expected to win.
         const auto font = pdf.object("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
         const auto ap = pdf.stream(fmt::format("/Subtype /Form /Resources << /Font << /F {} 0 R >> >>", font), "x");
         const auto annot = pdf.object(fmt::format("<< /Subtype /FreeText /AP << /N {} 0 R >> >>", ap));
         pdf.page("BT ET", fmt::format("/Annots [{} 0 R] /Resources << /Font << /F {} 0 R >> >>", annot, font));
         return Expected{{font, C::Comments}, {ap, C::Comments}, {annot, C::Comments}};
       }},
      {"without a structure tree a font of page 1 and of a comment on page 2 is a font",
       [](Pdf& pdf) {
         const auto font = pdf.object("<< /Type /Font >>");
         const auto ap = pdf.stream(fmt::format("/Resources << /Font << /F {} 0 R >> >>", font), "x");
         const auto annot = pdf.object(fmt::format("<< /Subtype /Square /AP << /N {} 0 R >> >>", ap));
         // Unlike the case before, the font's page use comes on an earlier page than the comment,
         // so the page's claim wins. The page itself and the page tree root belong to no category.
         const auto page1 = pdf.page("BT ET", fmt::format("/Resources << /Font << /F {} 0 R >> >>", font));
         pdf.page("BT ET", fmt::format("/Annots [{} 0 R]", annot));
         return Expected{{font, C::Fonts}, {annot, C::Comments}, {page1, std::nullopt}, {1, std::nullopt}};
       }},
      {"with a structure tree every annotation comes first",
       [](Pdf& pdf) {
         const auto font = pdf.object("<< /Type /Font >>");
         const auto ap = pdf.stream(fmt::format("/Resources << /Font << /F {} 0 R >> >>", font), "x");
         const auto annot = pdf.object(fmt::format("<< /Subtype /Square /AP << /N {} 0 R >> >>", ap));
         pdf.page("BT ET", fmt::format("/Resources << /Font << /F {} 0 R >> >>", font));
         const auto page2 = pdf.page("BT ET", fmt::format("/Annots [{} 0 R]", annot));
         // The element points to both the page and the annotation. The page must stay unclaimed
         // although the tree refers to it.
         const auto elem =
             pdf.object(fmt::format("<< /S /P /Pg {} 0 R /K [<< /Type /OBJR /Obj {} 0 R >>] >>", page2, annot));
         const auto tree = pdf.object(fmt::format("<< /Type /StructTreeRoot /K [{} 0 R] >>", elem));
         // Only this entry in the catalog sets the case apart from the one before: the same font,
         // used by page 1 and by a comment on page 2, now goes to the comment.
         pdf.set(2, fmt::format("<< /Type /Catalog /Pages 1 0 R /StructTreeRoot {} 0 R >>", tree));
         return Expected{
             {font, C::Comments}, {tree, C::StructureInfo}, {elem, C::StructureInfo}, {page2, std::nullopt}};
       }},
      {"a field's appearance font is the form's; a widget field counts once",
       [](Pdf& pdf) {
         const auto font = pdf.object("<< /Type /Font >>");
         const auto ap = pdf.stream(fmt::format("/Resources << /Font << /F {} 0 R >> >>", font), "x");
         // Field and widget are one object here, reached from the page's Annots as well as from
         // the form's Fields. Both it and its font must go to the form.
         const auto widget = pdf.object(fmt::format("<< /Subtype /Widget /FT /Tx /T (a) /AP << /N {} 0 R >> >>", ap));
         pdf.page("BT ET", fmt::format("/Annots [{} 0 R] /Resources << /Font << /F {} 0 R >> >>", widget, font));
         pdf.set(2, fmt::format("<< /Type /Catalog /Pages 1 0 R /AcroForm << /Fields [{} 0 R] >> >>", widget));
         return Expected{{font, C::Forms}, {widget, C::Forms}};
       }},
      {"a direct widget dictionary is walked as a comment",
       [](Pdf& pdf) {
         const auto ap = pdf.stream("", "x");
         // The annotation is written inside the Annots array and has no object number of its own,
         // so only its appearance stream can be checked. No AcroForm exists to claim it first.
         pdf.page("BT ET", fmt::format("/Annots [<< /Subtype /Widget /AP << /N {} 0 R >> >>]", ap));
         return Expected{{ap, C::Comments}};
       }},
      {"an image inside a form is an image, the form a form",
       [](Pdf& pdf) {
         const auto image = pdf.stream("/Subtype /Image", "x");
         const auto group = pdf.object("<< /S /Transparency >>");
         const auto form = pdf.stream(
             fmt::format("/Subtype /Form /Group {} 0 R /Resources << /XObject << /I {} 0 R >> >>", group, image), "x");
         const auto content = pdf.stream("", "/X Do");
         // page_with is used because the case needs the number of the content stream, which page()
         // creates without returning.
         pdf.page_with(fmt::format("/Contents {} 0 R /Resources << /XObject << /X {} 0 R >> >>", content, form));
         // The transparency group hangs on the form but is claimed by no category.
         return Expected{
             {image, C::Images}, {form, C::XObjectForms}, {content, C::ContentStreams}, {group, std::nullopt}};
       }},
      {"an image and a font first reached through a pattern are the pattern's",
       [](Pdf& pdf) {
         const auto image = pdf.stream("/Subtype /Image", "x");
         const auto font = pdf.object("<< /Type /Font >>");
         const auto pattern = pdf.stream(
             fmt::format("/PatternType 1 /Resources << /XObject << /I {} 0 R >> /Font << /F {} 0 R >> >>", image, font),
             "x");
         pdf.page("BT ET", fmt::format("/Resources << /Pattern << /P1 {} 0 R >> >>", pattern));
         // The second page uses the image directly, but the first page has already reached it
         // through the pattern, and the first claim stands.
         pdf.page("BT ET", fmt::format("/Resources << /XObject << /I {} 0 R >> >>", image));
         return Expected{{pattern, C::Patterns}, {image, C::Patterns}, {font, C::Patterns}};
       }},
      {"Info, the catalog's metadata and other page entries are overhead",
       [](Pdf& pdf) {
         const auto info = pdf.object("<< /Title (t) >>");
         pdf.doc.trailer_mut().set("Info", cos::Object(cos::ObjRef{info, 0}));
         const auto meta = pdf.stream("/Type /Metadata", "x");
         pdf.set(2, fmt::format("<< /Type /Catalog /Pages 1 0 R /Metadata {} 0 R >>", meta));
         const auto pieces = pdf.object("<< /A 1 >>");
         // The stream says it is an image, yet the page's Thumb key decides its category.
         const auto thumb = pdf.stream("/Subtype /Image", "x");
         pdf.page("BT ET", fmt::format("/PieceInfo {} 0 R /Thumb {} 0 R", pieces, thumb));
         return Expected{{info, std::nullopt}, {meta, std::nullopt}, {pieces, std::nullopt}, {thumb, C::Thumbnails}};
       }},
      {"with a destination tree, the catalog's /Dests is overhead",
       [](Pdf& pdf) {
         const auto page = pdf.page("BT ET");
         const auto tree = pdf.object(fmt::format("<< /Names [(a) [{} 0 R /Fit]] >>", page));
         const auto old = pdf.object(fmt::format("<< /b [{} 0 R /Fit] >>", page));
         // Both destination entries are present, and only the tree under Names is claimed. The
         // page they point to stays unclaimed.
         pdf.set(2,
                 fmt::format("<< /Type /Catalog /Pages 1 0 R /Names << /Dests {} 0 R >> /Dests {} 0 R >>", tree, old));
         return Expected{{tree, C::NamedDestinations}, {old, std::nullopt}, {page, std::nullopt}};
       }},
      {"bookmarks and embedded files, never their pages",
       [](Pdf& pdf) {
         const auto page = pdf.page("BT ET");
         // Object 99 is never made, so the Parent link leads nowhere, and the item must still be
         // claimed as a bookmark.
         const auto item = pdf.object(fmt::format("<< /Title (x) /Parent 99 0 R /Dest [{} 0 R /Fit] >>", page));
         const auto outlines = pdf.object(fmt::format("<< /First {} 0 R /Last {} 0 R >>", item, item));
         const auto file = pdf.stream("/Type /EmbeddedFile", "data");
         const auto spec = pdf.object(fmt::format("<< /Type /Filespec /EF << /F {} 0 R >> >>", file));
         const auto files = pdf.object(fmt::format("<< /Names [(f) {} 0 R] >>", spec));
         // The bookmark's destination leads to the page, which must not be counted with the
         // bookmarks.
         pdf.set(2, fmt::format("<< /Type /Catalog /Pages 1 0 R /Outlines {} 0 R /Names << /EmbeddedFiles {} 0 R >> >>",
                                outlines, files));
         return Expected{
             {outlines, C::Bookmarks}, {item, C::Bookmarks}, {file, C::EmbeddedFiles}, {page, std::nullopt}};
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new document for each case, since cases replace the catalog and add pages.
    Pdf pdf;
    const Expected expected = c.make(pdf);
    const audit::Audit audit = audit::claim_all(pdf.doc);
    for (const auto& [num, category] : expected) {
      SCOPED_TRACE(num);
      const auto it = audit.claims().find(num);
      // No category means that the number must be missing from the claims altogether.
      if (!category) {
        EXPECT_EQ(it, audit.claims().end());
      } else {
        // An assertion, not an expectation, because the iterator is dereferenced next; a failure
        // here ends the whole test and skips the later cases.
        ASSERT_NE(it, audit.claims().end());
        EXPECT_EQ(it->second, *category);
      }
    }
  }
}

double percent_sum(const std::vector<SpaceUse>& rows) {
  double sum = 0;
  for (const SpaceUse& row : rows) sum += row.percent;
  return sum;
}

// The steps share one document, and removing its Root comes last because the earlier checks need
// the catalog.
TEST(Audit, RowsAndShares) {
  // An empty document without a file: 16 zero rows.
  const cos::Document empty = cos::Document::new_empty();
  const auto none = audit::audit_space(empty, 0);
  ASSERT_EQ(none.size(), kSpaceCategories);
  for (std::size_t i = 0; i < none.size(); ++i) {
    // Rows come in the order of the enumeration, which is what lets the checks below use fixed
    // indexes: row 1 is the content streams and row 15 the document overhead.
    EXPECT_EQ(none[i].category, static_cast<C>(i));
    EXPECT_EQ(none[i].bytes, 0u);
    // With a file size of 0 and no claims there is nothing to divide by, and the share must be 0,
    // not NaN.
    EXPECT_EQ(none[i].percent, 0.0);
  }
  EXPECT_EQ(label(C::ExtGStates), "Extended Graphics States");
  EXPECT_EQ(label(C::DocumentOverhead), "Document Overhead");

  Pdf pdf;
  const auto content = pdf.stream("", std::string(960, 'x'));
  pdf.page_with(fmt::format("/Contents {} 0 R", content));
  cos::Buffer text;
  // The expected size is measured by serializing the same object and adding the frame, so the test
  // does not depend on the exact form of the dictionary.
  cos::writer::serialize(*pdf.doc.get(content), text);
  const std::uint64_t size = text.size() + audit::kObjectFrame;

  // The file larger than the claims: the rest is overhead.
  const auto rows = audit::audit_space(pdf.doc, 4 * size);
  EXPECT_EQ(rows[1].bytes, size);
  EXPECT_EQ(rows[15].bytes, 3 * size);
  EXPECT_DOUBLE_EQ(rows[1].percent, 25.0);
  EXPECT_NEAR(percent_sum(rows), 100.0, 0.01);

  // Claims larger than the file (objects held compressed): no overhead, the
  // shares of the claimed sum.
  const auto packed = audit::audit_space(pdf.doc, size / 2);
  EXPECT_EQ(packed[15].bytes, 0u);
  EXPECT_DOUBLE_EQ(packed[1].percent, 100.0);

  // No /Root: everything is overhead.
  pdf.doc.trailer_mut().remove("Root");
  // The content stream is still in the document, but without a catalog no page leads to it, so all
  // 5000 bytes are overhead.
  const auto rootless = audit::audit_space(pdf.doc, 5000);
  EXPECT_EQ(rootless[15].bytes, 5000u);
  EXPECT_EQ(rootless[1].bytes, 0u);
}

}  // namespace
}  // namespace tavrel::optimize
