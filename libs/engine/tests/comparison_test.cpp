// Comparing two open documents in the engine: the pages the visual
// comparison looks at, its resolution bounds and rotated pages, the comments
// marking changes on the newer document and the report document.
#include <gtest/gtest.h>

#include <regex>

#include "corpus.h"
#include "engine_fixture.h"

namespace tavrel::engine {
namespace {

// A spec left at its defaults is an upright, blank Letter page. Text in lines goes unescaped into
// PDF literal strings, so any parentheses must balance and a backslash would start an escape.
struct PageSpec {
  std::vector<std::string> lines;  // 12-point Helvetica from (72, 720) down
  std::string drawing;             // further content, such as a filled box
  int rotate = 0;
  double width = 612, height = 792;
};

// Entry i of bodies is object i + 1: the catalog is 1, the page tree 2 and the font 3. Each page
// then adds its content stream and its page object, so the first page takes 4 and 5 and the second
// 6 and 7.
cos::SharedBuffer pdf_pages(const std::vector<PageSpec>& pages) {
  std::vector<std::string> bodies{"<< /Type /Catalog /Pages 2 0 R >>", "",
                                  "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
  std::string kids;
  for (const PageSpec& p : pages) {
    // The ' operator moves down by the 14-point leading before it shows its string, so the first
    // line's baseline is at 706 and the second's at 692.
    std::string content = "BT /F1 12 Tf 72 720 Td 14 TL";
    for (const std::string& line : p.lines) content += " (" + line + ") '";
    content += " ET " + p.drawing;
    bodies.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream");
    // Taken right after the push, the size is the number of the stream just added: 4 for the first
    // page.
    const std::size_t stream = bodies.size();
    bodies.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(p.width) + " " +
                     std::to_string(p.height) + "] /Rotate " + std::to_string(p.rotate) +
                     " /Resources << /Font << /F1 3 0 R >> >> /Contents " + std::to_string(stream) + " 0 R >>");
    kids += std::to_string(bodies.size()) + " 0 R ";
  }
  // The page tree names its kids, which are known only after the loop. Its slot is held by an
  // empty string from the start so that the font stays object 3.
  bodies[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) + " >>";
  return testing::pdf_of(bodies, "/Root 1 0 R");
}

// Both documents live in one session because the comparison calls take two ids of the same
// session.
struct Pair {
  Session session;
  DocId older{}, newer{};
  Pair(const std::vector<PageSpec>& a, const std::vector<PageSpec>& b) {
    // The report prints these two file names, and the report test looks for them.
    older = *session.open("old.pdf", std::nullopt, pdf_pages(a), std::nullopt);
    newer = *session.open("new.pdf", std::nullopt, pdf_pages(b), std::nullopt);
  }
  // Marks go on the newer document, so its undo stack is the one to measure before and after.
  std::size_t undo_depth() const { return session.get(newer)->editor->undo.size(); }
};

const std::string kBox = "0 0 0 rg 100 200 50 60 re f";

TEST(CompareVisually, OnlyThePagesBothDocumentsHave) {
  // A box on all five newer pages makes every shared page differ from its blank partner. Pages 3
  // and 4 differ from nothing in the older document and must not be listed.
  std::vector<PageSpec> three(3), five(5, PageSpec{{}, kBox});
  Pair p(three, five);
  auto found = p.session.compare_visual(p.older, p.newer, 72);
  ASSERT_TRUE(found) << found.error().display();
  std::vector<std::size_t> pages;
  for (const VisualDifference& d : *found) pages.push_back(d.page);
  EXPECT_EQ(pages, (std::vector<std::size_t>{0, 1, 2}));
}

TEST(CompareVisually, RegionsCoverTheChangeInPageSpaceWithCornersOrdered) {
  // Both documents get the same rotation, so the box stays the one difference. Its expected bounds
  // are in unrotated page space and therefore the same for all four angles.
  for (int rotate : {0, 90, 180, 270}) {
    Pair p({PageSpec{{}, "", rotate}}, {PageSpec{{}, kBox, rotate}});
    auto found = p.session.compare_visual(p.older, p.newer, 72);
    ASSERT_TRUE(found);
    ASSERT_EQ(found->size(), 1u) << rotate;
    const auto& r = (*found)[0].rect;
    EXPECT_LE(r[0], r[2]) << rotate;
    EXPECT_LE(r[1], r[3]) << rotate;
    // The box (100, 200)-(150, 260), within the 8-point cells around it.
    EXPECT_TRUE(r[0] <= 100 && r[0] > 91 && r[2] >= 150 && r[2] < 159) << rotate << ": " << r[0] << " " << r[2];
    // At 72 dpi a pixel is a point, so snapping to 8-pixel cells moves a side by less than 8
    // points; the limits allow less than 9.
    EXPECT_TRUE(r[1] <= 200 && r[1] > 191 && r[3] >= 260 && r[3] < 269) << rotate << ": " << r[1] << " " << r[3];
  }
}

TEST(CompareVisually, ResolutionIsHeldBetween18And150) {
  // A 4-point square at x 300 spans cells of 8 pixels: two at 150 dpi
  // (pixels 625 to 633), one at 18 (pixels 75 to 76); so the region's width
  // in points tells the resolution used.
  Pair p({PageSpec{}}, {PageSpec{{}, "0 0 0 rg 300 300 4 4 re f"}});
  // An error, or any number of regions but one, gives -1. Two such results would equal each other,
  // so the checks against a computed number are what catch a failed comparison.
  const auto width = [&](float dpi) {
    auto found = p.session.compare_visual(p.older, p.newer, dpi);
    return found && found->size() == 1 ? (*found)[0].rect[2] - (*found)[0].rect[0] : -1.0;
  };
  // Two cells are 16 pixels, and at 150 dpi a pixel is 0.48 points: 7.68 points in all. Asking for
  // 300 must give the same width.
  EXPECT_NEAR(width(150), 16 * 72.0 / 150, 1e-3);
  EXPECT_NEAR(width(300), width(150), 1e-9);
  // One cell of 8 pixels at 18 dpi, where a pixel is 4 points, is 32 points wide.
  EXPECT_NEAR(width(18), 32, 1e-3);
  EXPECT_NEAR(width(10), width(18), 1e-9);
}

TEST(CompareVisually, TheRegionHoldsImageMagicksDifferenceBox) {
  // One red rectangle more, off the 8-point grid of a 72-dpi raster.
  const std::string base = "0 0 1 rg 50 50 100 100 re f";
  Pair p({PageSpec{{}, base}}, {PageSpec{{}, base + " 1 0 0 rg 203.5 411.25 40 30 re f"}});
  cos::testing::TempDir dir;
  // Saves the bytes the session holds, so the outside tools draw the very documents that are
  // compared.
  const auto write = [&](DocId id, const std::string& name) {
    const auto& bytes = *p.session.get(id)->bytes;
    cos::testing::write_file(dir / name, {reinterpret_cast<const char*>(bytes.data()), bytes.size()});
  };
  write(p.older, "a.pdf");
  write(p.newer, "b.pdf");
  // With -singlefile pdftoppm adds just .png to the output name, without a page number, which
  // gives the a.png and b.png read below.
  for (const char* name : {"a", "b"})
    ASSERT_TRUE(cos::testing::capture({"pdftoppm", "-r", "72", "-png", "-singlefile",
                                       (dir / (std::string(name) + ".pdf")).string(), (dir / name).string()}));
  // The result is white where the pictures differ by more than the fuzz and black elsewhere.
  // ImageMagick's compare exits with 1 when pictures differ, as these must, so a non-zero status
  // is no failure here.
  ASSERT_TRUE(cos::testing::capture(
      {"compare", "-fuzz", "10%", (dir / "a.png").string(), (dir / "b.png").string(), "-compose", "Src",
       "-highlight-color", "White", "-lowlight-color", "Black", (dir / "diff.png").string()},
      true));
  // The %@ format prints the box left after trimming the uniform border, here the black around the
  // white difference, as width x height + x + y.
  const auto box = cos::testing::capture({"convert", (dir / "diff.png").string(), "-format", "%@", "info:"});
  ASSERT_TRUE(box && box->status == 0);
  std::smatch m;
  ASSERT_TRUE(std::regex_match(box->out, m, std::regex(R"((\d+)x(\d+)\+(\d+)\+(\d+)\s*)"))) << box->out;
  // Pixels from the top at one per point.
  const double w = std::stod(m[1]), h = std::stod(m[2]), x = std::stod(m[3]), y = std::stod(m[4]);
  // Image rows count down from the top and page space counts up from the bottom. A box of
  // 40x30+204+351 would become x 204 to 244 and y 792 - 381 = 411 to 792 - 351 = 441.
  const std::array<double, 4> peer{x, 792 - (y + h), x + w, 792 - y};
  auto found = p.session.compare_visual(p.older, p.newer, 72);
  ASSERT_TRUE(found);
  ASSERT_EQ(found->size(), 1u);
  const auto& r = (*found)[0].rect;
  EXPECT_TRUE(r[0] <= peer[0] && r[1] <= peer[1] && r[2] >= peer[2] && r[3] >= peer[3])
      << r[0] << " " << r[1] << " " << r[2] << " " << r[3] << " against " << box->out;
  // And no more than the cells that box touches.
  EXPECT_TRUE(r[0] > peer[0] - 8 && r[1] > peer[1] - 8 && r[2] < peer[2] + 8 && r[3] < peer[3] + 8) << box->out;
}

TEST(CompareMarks, ChangesBecomeCommentsByCompareInOneStep) {
  // Word by word this gives three changes in reading order: "beta" deleted, "two" replaced with
  // "six" and "four" inserted. The notes are checked at the same indexes as the changes.
  Pair p({PageSpec{{"alpha beta gamma", "one two three"}}}, {PageSpec{{"alpha gamma", "one six three four"}}});
  // Taken ahead of compare() too, so the single step allowed below covers the comparison and the
  // marking together.
  const std::size_t before = p.undo_depth();
  auto comparison = p.session.compare(p.older, p.newer);
  ASSERT_TRUE(comparison);
  ASSERT_EQ(comparison->changes.size(), 3u);
  auto marked = p.session.mark_differences(p.older, p.newer);
  ASSERT_TRUE(marked) << marked.error().display();
  EXPECT_EQ(*marked, 3u);
  const Document* doc = p.session.get(p.newer);
  EXPECT_EQ(p.undo_depth(), before + 1);
  EXPECT_EQ(doc->editor->undo.back().label, "Mark differences");
  const auto& notes = doc->info.annotations;
  ASSERT_EQ(notes.size(), 3u);
  for (const auto& a : notes) EXPECT_EQ(a.author, "Compare");

  // The deletion: a note at the top-left of the word after it (gamma).
  const compare::Change& deleted = comparison->changes[0];
  ASSERT_EQ(deleted.kind, compare::Kind::Deleted);
  EXPECT_EQ(notes[0].subtype, "Text");
  EXPECT_EQ(notes[0].contents, "Deleted: \"beta\"");
  // A deletion has no words of its own in the newer document, so its place is the anchor rectangle
  // in at. Index 0 is the left side and index 3 the top.
  EXPECT_NEAR(notes[0].rect.x0, deleted.newer.at->at(0), 0.01);
  EXPECT_NEAR(notes[0].rect.y1, deleted.newer.at->at(3), 0.01);
  const std::array<float, 3> red{0.9f, 0.25f, 0.25f};
  EXPECT_EQ(notes[0].color, red);

  // The replacement and the insertion: highlights over the new words, each
  // box as upper left, upper right, lower left, lower right.
  EXPECT_EQ(notes[1].subtype, "Highlight");
  EXPECT_EQ(notes[1].contents, "Replaced: \"two\" with \"six\"");
  const compare::Rect& six = comparison->changes[1].newer.rects.at(0);
  ASSERT_EQ(notes[1].quads.size(), 1u);
  const std::array<double, 8> want{six[0], six[3], six[2], six[3], six[0], six[1], six[2], six[1]};
  for (std::size_t i = 0; i < 8; ++i) EXPECT_NEAR(notes[1].quads[0][i], want[i], 0.01) << i;
  EXPECT_EQ(notes[2].contents, "Inserted: \"four\"");
  const std::array<float, 3> green{0.2f, 0.75f, 0.3f};
  EXPECT_EQ(notes[2].color, green);
}

TEST(CompareMarks, NothingToPlaceMakesNoStep) {
  struct Case {
    const char* what;
    std::vector<PageSpec> older, newer;
  };
  const Case cases[] = {
      {"identical documents", {PageSpec{{"same words"}}}, {PageSpec{{"same words"}}}},
      // Deleted text with no word left in the newer document to anchor it.
      {"a deletion without an anchor", {PageSpec{{"gone"}}}, {PageSpec{}}},
  };
  for (const Case& c : cases) {
    Pair p(c.older, c.newer);
    const std::size_t before = p.undo_depth();
    auto marked = p.session.mark_differences(p.older, p.newer);
    ASSERT_TRUE(marked) << c.what;
    // Having nothing to mark is a success with a count of zero, not an error.
    EXPECT_EQ(*marked, 0u) << c.what;
    // An empty step would make the user's next undo appear to do nothing.
    EXPECT_EQ(p.undo_depth(), before) << c.what;
  }
}

TEST(CompareReport, ALetterPageDocumentWhateverTheSizesCompared) {
  const PageSpec a4{{"report me"}, "", 0, 595, 842};
  // The newer document repeats the page, so the sole difference is the second "report me", one
  // insertion of two words.
  Pair p({a4}, {a4, a4});
  auto report = p.session.compare_report(p.older, p.newer);
  ASSERT_TRUE(report) << report.error().display();
  auto id = p.session.open("report.pdf", std::nullopt, *report, std::nullopt);
  ASSERT_TRUE(id);
  const Document* doc = p.session.get(*id);
  ASSERT_EQ(doc->page_count(), 1u);
  EXPECT_EQ(doc->info.pages[0].width, 612);
  EXPECT_EQ(doc->info.pages[0].height, 792);
  // The two compared documents and the report opened by this test make three: compare_report()
  // returns bytes and adds no document to the session.
  EXPECT_EQ(p.session.documents().size(), 3u);
  const auto words = doc->words();
  // Joining the words with single spaces lets the sentence be found however the report breaks it
  // into lines.
  std::string text;
  for (const compare::Word& w : words) text += w.text + " ";
  EXPECT_NE(text.find("Old file: old.pdf New file: new.pdf 1 change: 0 replaced, 1 inserted, 0 deleted."),
            std::string::npos)
      << text;
}

TEST(CompareReport, TextTheReportCannotSetIsRefused) {
  // The names are printed in the report; Greek is outside the standard
  // font's Western European set.
  Session session;
  // The two bytes are the UTF-8 form of a capital omega. Passing this document on both sides is
  // enough, since its name alone must cause the refusal.
  const DocId older = *session.open("\xce\xa9.pdf", std::nullopt, pdf_pages({PageSpec{}}), std::nullopt);
  auto report = session.compare_report(older, older);
  ASSERT_FALSE(report);
  // The message has to name the character that cannot be set.
  EXPECT_NE(report.error().display().find("\xce\xa9"), std::string::npos) << report.error().display();
  EXPECT_EQ(session.documents().size(), 1u);
}

TEST(CompareDocuments, EveryOperationNeedsBothDocuments) {
  Pair p({PageSpec{}}, {PageSpec{}});
  // Stands for an id the session has not given out. It is tried as the older document in two calls
  // and as the newer in the other two.
  const DocId missing{99};
  EXPECT_EQ(p.session.compare(missing, p.newer).error().display(), "no such document");
  EXPECT_EQ(p.session.compare_visual(p.older, missing, 72).error().display(), "no such document");
  EXPECT_EQ(p.session.compare_report(missing, p.newer).error().display(), "no such document");
  EXPECT_EQ(p.session.mark_differences(p.older, missing).error().display(), "no such document");
  // The same document twice is no error.
  auto self = p.session.compare(p.newer, p.newer);
  ASSERT_TRUE(self);
  EXPECT_TRUE(self->changes.empty());
}

}  // namespace
}  // namespace tavrel::engine
