/*
 * Checks how page ranges are split and what a document made from selected pages contains. Sources
 * are built in memory and passed to extract_pages, and the result is read directly or saved and
 * opened again, so that the counts apply to the file a user would get. The helpers add_images and
 * saved_images work as a pair: one plants numbered images, the other counts those that survive.
 * Two tests also ask the command line tools pdfimages and pdfinfo for a second opinion and are
 * skipped where these are not installed.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "corpus.h"
#include "cos/writer.h"
#include "organize/extract.h"
#include "organize/info.h"
#include "organize/pdfx.h"
#include "organize_fixture.h"

namespace tavrel::organize::import {
namespace {

using testing::Doc;
using Indices = std::vector<std::size_t>;
using Ranges = std::vector<PageRange>;

// The length is passed along with the pointer because PDF data may hold zero bytes. A failed write
// is not handled here: value() is called on the result as it is.
void save(const cos::Document& doc, const std::filesystem::path& path) {
  const auto bytes = cos::writer::write_full(doc, {}).value();
  cos::testing::write_file(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// Ranges are half open, so {3, 6} means pages 3, 4 and 5, and each range begins where the one
// before it ended.
TEST(Split, RangesOfEachRule) {
  struct Case {
    std::size_t count;
    SplitRule rule;
    Ranges ranges;
  };
  // Every{0} acts like Every{1}. Every{SIZE_MAX} must still give one range, so computing start
  // plus step must not wrap around. For At{7, 0, 3, 3, 12} the cuts are sorted, the second 3 is
  // dropped, and 0 and 12 cut nothing in ten pages, which leaves cuts at 3 and 7. A document
  // without pages gives no ranges under either rule.
  const std::vector<Case> cases = {
      {10, {SplitRule::Every{3}}, {{0, 3}, {3, 6}, {6, 9}, {9, 10}}},
      {10, {SplitRule::Every{0}}, {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 6}, {6, 7}, {7, 8}, {8, 9}, {9, 10}}},
      {10, {SplitRule::Every{10}}, {{0, 10}}},
      {10, {SplitRule::Every{25}}, {{0, 10}}},
      {10, {SplitRule::Every{SIZE_MAX}}, {{0, 10}}},
      {10, {SplitRule::At{{7, 0, 3, 3, 12}}}, {{0, 3}, {3, 7}, {7, 10}}},
      {10, {SplitRule::At{{}}}, {{0, 10}}},
      {10, {SplitRule::At{{9}}}, {{0, 9}, {9, 10}}},
      {0, {SplitRule::Every{3}}, {}},
      {0, {SplitRule::At{{0, 1}}}, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(split_ranges(c.count, c.rule), c.ranges) << c.count;
}

TEST(Extract, RepeatedPagesAreSeparateCopies) {
  const Doc source = Doc::flat(6);
  const Indices pages = {4, 4};
  const cos::Document extracted = extract_pages(source.doc, pages).value();
  const PageList list = walk(extracted).value();
  ASSERT_EQ(list.size(), 2u);
  // Index 4 was asked for twice, so the two entries must be separate objects; one page object
  // listed twice in the tree would fail here.
  EXPECT_NE(list[0].ref, list[1].ref);
  for (const PageEntry& page : list) EXPECT_EQ(testing::entry(extracted, page.ref, "Tag"), "4");

  // Valid indices end at 5. The error names 6, the first bad index in the list, and not 9.
  const Indices bad = {1, 6, 9};
  EXPECT_EQ(extract_pages(source.doc, bad).error().display(), "page 6 does not exist");
}

TEST(Extract, InformationIsTrimmedAndBlankEntriesLeftOut) {
  Doc source = testing::pdfx_source();
  source
      .obj(40,
           "<< /Title (  Report  ) /Subject (   ) /Keywords <FEFF0061> /Author 41 0 R /Creator (kept out) "
           "/GTS_PDFXVersion (PDF/X-1:2001) >>")
      .obj(41, "(  Ann )");
  // Runs once with no pages and once with one, as the information and the output intents must
  // arrive even when nothing is extracted.
  for (const Indices& pages : {Indices{}, Indices{0}}) {
    const cos::Document extracted = extract_pages(source.doc, pages).value();
    EXPECT_EQ(page_count(extracted).value(), pages.size());
    EXPECT_EQ(info(extracted, "Title"), "Report");
    EXPECT_EQ(info(extracted, "Author"), "Ann");
    // The source holds <FEFF0061>, which is UTF-16 with a byte order mark, so the value has to be
    // decoded as text and not compared as bytes.
    EXPECT_EQ(info(extracted, "Keywords"), "a");
    EXPECT_EQ(info(extracted, "Subject"), std::nullopt);
    EXPECT_EQ(info(extracted, "Creator"), std::nullopt);
    EXPECT_EQ(info(extracted, "GTS_PDFXVersion"), "PDF/X-1:2001");
    EXPECT_TRUE(testing::dict_of(extracted, {2, 0}).contains("OutputIntents"));
  }
  // No information dictionary: none made.
  EXPECT_FALSE(extract_pages(Doc::flat(2).doc, Indices{1}).value().trailer().contains("Info"));
}

// Tiny images Im0, Im1, … as objects 100 onwards; their entries for an
// XObject dictionary.
std::string add_images(Doc& doc, int count) {
  std::string names;
  for (int i = 0; i < count; ++i) {
    // Two by two pixels of eight bits make four bytes, all set to the image's own index. No two
    // images are equal, so a count can't drop because identical ones were merged.
    doc.stream(100 + i,
               "<< /Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 8 >>",
               std::string(4, static_cast<char>(i)));
    names += "/Im" + std::to_string(i) + " " + std::to_string(100 + i) + " 0 R ";
  }
  return names;
}

// The images of the saved file: streams of /Subtype /Image.
std::size_t saved_images(const cos::Document& doc, const std::filesystem::path& path) {
  save(doc, path);
  const auto reopened = cos::Document::open(cos::testing::read_file(path)).value();
  std::size_t images = 0;
  // Goes through every object number instead of following the pages, so an image that was written
  // but that no page refers to counts too.
  for (std::uint32_t num : reopened.object_numbers()) {
    const cos::SharedObject object = reopened.get(num, reopened.generation(num));
    if (object && object->as_stream() && object->as_stream()->dict.name("Subtype") == "Image") ++images;
  }
  return images;
}

// Fifty images in one resources dictionary that every page uses, wherever it
// lives: the extract of one page keeps only what that page draws.
TEST(Extract, OnePageOfFiftySharedImagesKeepsTheImagesItDraws) {
  struct Case {
    const char* where;
    // Where the pages find their resources: on the page or on the root node,
    // by reference or written there, with the images' names by reference or
    // written in.
    bool on_root, by_reference, names_by_reference;
  };
  const Case cases[] = {
      {"page, referenced", false, true, false},
      {"page, written in", false, false, false},
      {"root node, referenced", true, true, false},
      {"root node, written in", true, false, false},
      {"root node, written in, names referenced", true, false, true},
  };
  const cos::testing::TempDir dir;
  for (const Case& c : cases) {
    Doc source = Doc::flat(5);
    const std::string names = add_images(source, 50);
    // Object 21 exists in all cases but is referred to only when names_by_reference is set;
    // otherwise the same names are written into object 20.
    source.obj(21, "<< " + names + ">>");
    source.obj(20, c.names_by_reference ? "<< /XObject 21 0 R >>" : "<< /XObject << " + names + ">> >>");
    // The written-in form is made from object 20 itself, so both forms hold the same entries and
    // differ only in where they stand.
    const std::string resources = c.by_reference ? "20 0 R" : cos::writer::to_pdf(*source.doc.get(20, 0));
    std::string kids;
    for (int p = 0; p < 5; ++p) {
      // Page p draws images p * 10 and p * 10 + 3. The extracted page has index 2 and so draws
      // Im20 and Im23, the two images expected in the file.
      const std::string content = "q 10 0 0 10 0 0 cm /Im" + std::to_string(p * 10) + " Do Q q 10 0 0 10 20 0 cm /Im" +
                                  std::to_string(p * 10 + 3) + " Do Q";
      source.stream(60 + p, "<< >>", content);
      source.obj(3 + p, "<< /Type /Page /Parent 1 0 R /MediaBox [0 0 50 50] " +
                            (c.on_root ? std::string() : "/Resources " + resources) + " /Contents " +
                            std::to_string(60 + p) + " 0 R >>");
      kids += std::to_string(3 + p) + " 0 R ";
    }
    // The root is written after the loop, once all kids are known. In these cases the pages have
    // no /Resources of their own and inherit the root's.
    if (c.on_root) source.obj(1, "<< /Type /Pages /Kids [" + kids + "] /Count 5 /Resources " + resources + " >>");
    const cos::Document extracted = extract_pages(source.doc, Indices{2}).value();
    // The saved file holds the two images and nothing of the other 48.
    EXPECT_EQ(saved_images(extracted, dir / "one.pdf"), 2u) << c.where;
  }
}

// pdfimages sees the two images drawn.
TEST(Extract, ThePeerListsTheImagesKept) {
  if (!cos::testing::capture({"pdfimages", "-v"}, true)) GTEST_SKIP() << "pdfimages is not installed";
  Doc source = Doc::flat(2);
  const std::string names = add_images(source, 10);
  source.stream(60, "<< >>", "q 10 0 0 10 0 0 cm /Im4 Do Q");
  source.stream(61, "<< >>", "0 0 m 10 10 l S");
  source.obj(3, "<< /Type /Page /Parent 1 0 R /MediaBox [0 0 50 50] /Contents 60 0 R >>");
  source.obj(4, "<< /Type /Page /Parent 1 0 R /MediaBox [0 0 50 50] /Contents 61 0 R >>");
  // Both pages inherit all ten images from the root. The first draws only Im4 and the second just
  // strokes a line, hence the counts of 1 and 0.
  source.obj(1, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /Resources << /XObject << " + names + ">> >> >>");
  const cos::testing::TempDir dir;
  // A page whose content draws no image keeps none.
  EXPECT_EQ(saved_images(extract_pages(source.doc, Indices{1}).value(), dir / "none.pdf"), 0u);
  const cos::Document extracted = extract_pages(source.doc, Indices{0}).value();
  EXPECT_EQ(saved_images(extracted, dir / "one.pdf"), 1u);
  const auto listed = cos::testing::capture({"pdfimages", "-list", (dir / "one.pdf").string()});
  ASSERT_TRUE(listed);
  // Two heading lines, then one line per image drawn.
  std::istringstream lines(listed->out);
  std::vector<std::string> rows;
  for (std::string line; std::getline(lines, line);) rows.push_back(line);
  EXPECT_EQ(rows.size(), 3u) << listed->out;
}

TEST(Extract, GeneratedPrintStandardFileKeepsItsSubtype) {
  if (!cos::testing::capture({"pdfinfo", "-v"}, true)) GTEST_SKIP() << "pdfinfo is not installed";
  Doc source = testing::pdfx_source();
  source.obj(3, "<< /Type /Page /Parent 1 0 R /MediaBox [0 0 100 100] >>");
  const cos::testing::TempDir dir;
  save(source.doc, dir / "source.pdf");
  const cos::Document extracted = extract_pages(source.doc, Indices{0}).value();
  save(extracted, dir / "extracted.pdf");
  // Collects the lines pdfinfo prints about the subtype. The four leading spaces belong to the
  // match: they keep the document's own Title line, which isn't indented, out of the list. If the
  // tool can't be run, the list is empty.
  const auto subtype = [&](std::string_view name) {
    const auto info = cos::testing::capture({"pdfinfo", (dir / name).string()});
    std::istringstream lines(info ? info->out : "");
    std::vector<std::string> found;
    for (std::string line; std::getline(lines, line);)
      if (line.starts_with("PDF subtype") || line.starts_with("    Title") || line.starts_with("    Abbreviation") ||
          line.starts_with("    Subtitle") || line.starts_with("    Standard"))
        found.push_back(line);
    return found;
  };
  // Without this check two empty lists would compare equal below and the test would pass without
  // having seen a subtype.
  EXPECT_FALSE(subtype("source.pdf").empty());
  EXPECT_EQ(subtype("extracted.pdf"), subtype("source.pdf"));

  // Compares the same property without the outside tool, on the documents in memory, and also
  // requires that the metadata came along.
  const auto standard = pdfx::PrintStandard::of(extracted);
  EXPECT_TRUE(standard.same_as(pdfx::PrintStandard::of(source.doc)));
  EXPECT_TRUE(standard.has_metadata);
}

}  // namespace
}  // namespace tavrel::organize::import
