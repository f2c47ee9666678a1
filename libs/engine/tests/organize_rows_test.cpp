// The page-organisation edits through the engine: each one undoable step,
// the overview refreshed, refusals with the library's texts.
#include <gtest/gtest.h>

#include <sstream>

#include "corpus.h"
#include "engine/queries.h"
#include "engine/sources.h"
#include "engine_fixture.h"

namespace tavrel::engine {
namespace {

using testing::make_pdf;
using testing::pdf_of;

// Three portrait pages of 612 by 792 points, open in a session. The helpers read the overview, not
// the object graph, so each expectation also shows that the edit refreshed it.
class OrganizeRowsTest : public ::testing::Test {
 protected:
  void SetUp() override { id = *session.open("a.pdf", std::nullopt, make_pdf(3), std::nullopt); }
  Document& doc() { return *session.get(id); }
  // Width and height are as displayed: a page turned by 90 or 270 degrees reports 792 by 612, the
  // two sides swapped.
  std::vector<std::pair<float, float>> sizes() {
    std::vector<std::pair<float, float>> out;
    for (const PageInfo& p : doc().info.pages) out.emplace_back(p.width, p.height);
    return out;
  }
  std::vector<int> rotations() {
    std::vector<int> out;
    for (const PageInfo& p : doc().info.pages) out.push_back(p.rotation);
    return out;
  }
  // The session's initialiser reads the probe, and members are initialised in the order they are
  // declared, so this one must stay above it.
  std::shared_ptr<testing::Probe> probe = std::make_shared<testing::Probe>();
  Session session{testing::probed_features(probe)};
  DocId id;
};

TEST_F(OrganizeRowsTest, PageEditsAreUndoableSteps) {
  // A negative turn is brought into the range from 0 up to 360: 0 - 90 gives 270. Page 1 is not
  // listed and stays at 0.
  ASSERT_TRUE(session.apply(id, Edit::RotatePages{{0, 2}, -90}));
  EXPECT_EQ(rotations(), (std::vector<int>{270, 0, 270}));
  EXPECT_EQ(doc().editor->undo.back().label, "Rotate pages");

  ASSERT_TRUE(session.apply(id, Edit::InsertBlankPage{1, 300, 400}));
  using Sizes = std::vector<std::pair<float, float>>;
  EXPECT_EQ(sizes(), (Sizes{{792, 612}, {300, 400}, {612, 792}, {792, 612}}));
  EXPECT_EQ(doc().editor->undo.back().label, "Insert blank page");

  // Position 99 lies past the end and is taken as the end, so the blank page lands last.
  ASSERT_TRUE(session.apply(id, Edit::MovePages{{1}, 99}));
  EXPECT_EQ(sizes(), (Sizes{{792, 612}, {612, 792}, {792, 612}, {300, 400}}));
  EXPECT_EQ(doc().editor->undo.back().label, "Move page");

  // Undo answers with the label of the step it took back, newest first. The rotation from the
  // first step still stands until the third undo.
  EXPECT_EQ(*session.undo(id), "Move page");
  EXPECT_EQ(*session.undo(id), "Insert blank page");
  EXPECT_EQ(doc().page_count(), 3u);
  EXPECT_EQ(*session.undo(id), "Rotate pages");
  EXPECT_EQ(rotations(), (std::vector<int>{0, 0, 0}));
  EXPECT_EQ(*session.redo(id), "Rotate pages");
  EXPECT_EQ(rotations(), (std::vector<int>{270, 0, 270}));
}

TEST_F(OrganizeRowsTest, InsertingPagesOfAnotherFile) {
  // Source pages 200 points wide and 101, 102, 103 high.
  const cos::SharedBuffer source =
      testing::pdf_of({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>",
                       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 101] >>",
                       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 102] >>",
                       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 103] >>"},
                      "/Root 1 0 R");
  using Sizes = std::vector<std::pair<float, float>>;
  // The order of the list counts, not the order in the source: pages 2 and 0 arrive with heights
  // 103 and 101, placed before the page that was at index 1.
  ASSERT_TRUE(session.apply(id, Edit::InsertPagesFrom{"b.pdf", Pages{2, 0}, source, 1}));
  EXPECT_EQ(sizes(), (Sizes{{612, 792}, {200, 103}, {200, 101}, {612, 792}, {612, 792}}));
  EXPECT_EQ(doc().editor->undo.back().label, "Insert pages from b.pdf");
  // Without a list the whole source is taken, and position 99 becomes the end: 5 + 3 = 8 pages,
  // the last one 103 high.
  ASSERT_TRUE(session.apply(id, Edit::InsertPagesFrom{"b.pdf", std::nullopt, source, 99}));
  EXPECT_EQ(doc().page_count(), 8u);
  EXPECT_EQ(sizes().back(), (std::pair<float, float>{200, 103}));

  // Index 3 is past the three source pages, and this text counts from 1, so it says page 4. Index
  // 0 in the same list is valid, yet nothing of the list is inserted.
  EXPECT_EQ(session.apply(id, Edit::InsertPagesFrom{"b.pdf", Pages{0, 3}, source, 0}).error().display(),
            "page 4 of b.pdf does not exist");
  EXPECT_EQ(
      session.apply(id, Edit::InsertPagesFrom{"c.pdf", std::nullopt, testing::encrypted_pdf(-1), 0}).error().display(),
      "couldn't use c.pdf: it is password-protected");
  EXPECT_EQ(doc().page_count(), 8u);
  EXPECT_EQ(*session.undo(id), "Insert pages from b.pdf");
  EXPECT_EQ(*session.undo(id), "Insert pages from b.pdf");
  EXPECT_EQ(doc().page_count(), 3u);
}

TEST_F(OrganizeRowsTest, RefusalsChangeNothing) {
  struct Case {
    Edit edit;
    const char* text;
  };
  // Indexes appear in these texts as given, from 0, and the first missing one is named: 3, not 5.
  // The lists with a missing index also hold a page that exists, which must not be turned or moved
  // on its own.
  const Case cases[] = {
      {Edit::RotatePages{{0, 3, 5}, 90}, "page 3 does not exist"},
      {Edit::RotatePages{{0}, 45}, "rotation must be a multiple of 90 degrees"},
      {Edit::MovePages{{2, 7}, 0}, "page 7 does not exist"},
  };
  for (const Case& c : cases) {
    auto applied = session.apply(id, c.edit);
    ASSERT_FALSE(applied) << c.text;
    EXPECT_EQ(applied.error().kind(), EditError::Kind::Organize);
    EXPECT_EQ(applied.error().display(), c.text);
  }
  EXPECT_TRUE(doc().editor->undo.empty());
  EXPECT_TRUE(doc().editor->graph.overlay().empty());
  EXPECT_FALSE(doc().modified);
}

// "title@path page" for each bookmark of a listing, paths and pages from 0.
std::vector<std::string> rows(const BookmarkPage& page) {
  std::vector<std::string> out;
  for (const BookmarkRow& r : page.rows) {
    std::string path;
    for (std::size_t p : r.path) path += (path.empty() ? "" : ".") + std::to_string(p);
    out.push_back(r.title + "@" + path + " " + (r.page ? std::to_string(*r.page) : "-") + (r.open ? "+" : ""));
  }
  return out;
}

TEST_F(OrganizeRowsTest, BookmarkEditsAreUndoableSteps) {
  using Rows = std::vector<std::string>;
  // The edit takes the parent's path, the title, the position among its siblings and the page. An
  // empty path is the top level, and position 99 means after the last one.
  ASSERT_TRUE(session.apply(id, Edit::AddBookmark{{}, "Intro", 99, 0}));
  ASSERT_TRUE(session.apply(id, Edit::AddBookmark{{}, "Body", 99, 1}));
  ASSERT_TRUE(session.apply(id, Edit::AddBookmark{{1}, "Part", 0, 2}));
  // Rows come depth first, a child right after its parent. Body shows as open now that it has a
  // child.
  EXPECT_EQ(rows(*session.bookmark_page(id, 0, 10)), (Rows{"Intro@0 0", "Body@1 1+", "Part@1.0 2"}));
  // Each path refers to the tree as the step before left it. Part moves out of Body to the top,
  // giving Part, Intro, Body; then index 0 is renamed to Chapter, index 1, Intro, is pointed at
  // page 2, and index 2, Body, is deleted.
  ASSERT_TRUE(session.apply(id, Edit::MoveBookmark{{1, 0}, {}, 0}));
  ASSERT_TRUE(session.apply(id, Edit::RenameBookmark{{0}, "Chapter"}));
  ASSERT_TRUE(session.apply(id, Edit::SetBookmarkPage{{1}, 2}));
  ASSERT_TRUE(session.apply(id, Edit::DeleteBookmark{{2}}));
  EXPECT_EQ(rows(*session.bookmark_page(id, 0, 10)), (Rows{"Chapter@0 2", "Intro@1 2"}));
  // A batch after an edit is listed from the document as it is now.
  EXPECT_EQ(rows(*session.bookmark_page(id, 0, 1)), (Rows{"Chapter@0 2"}));
  // A new first bookmark shifts the rest, so offset 1 must now give Chapter at path 1 and offset 2
  // Intro at path 2. Rows kept from an earlier listing would show the old paths.
  ASSERT_TRUE(session.apply(id, Edit::AddBookmark{{}, "New", 0, 0}));
  EXPECT_EQ(rows(*session.bookmark_page(id, 1, 1)), (Rows{"Chapter@1 2"}));
  EXPECT_EQ(rows(*session.bookmark_page(id, 2, 1)), (Rows{"Intro@2 2"}));
  EXPECT_EQ(*session.undo(id), "Add bookmark");
  // The overview's outline follows.
  ASSERT_EQ(doc().info.outline.size(), 2u);
  EXPECT_EQ(doc().info.outline[0].title, "Chapter");

  // Seven steps remain once the last addition is undone; their labels come back in reverse order
  // of the edits.
  for (const char* label : {"Delete bookmark", "Set bookmark destination", "Rename bookmark", "Move bookmark",
                            "Add bookmark", "Add bookmark", "Add bookmark"})
    EXPECT_EQ(*session.undo(id), label);
  EXPECT_TRUE(rows(*session.bookmark_page(id, 0, 10)).empty());
  EXPECT_FALSE(session.bookmark_page(DocId{99}, 0, 10));
}

TEST_F(OrganizeRowsTest, BookmarkRefusalsNameThePathFromOne) {
  ASSERT_TRUE(session.apply(id, Edit::AddBookmark{{}, "A", 0, 0}));
  ASSERT_TRUE(session.apply(id, Edit::AddBookmark{{0}, "A1", 0, 0}));
  const std::size_t undo = doc().editor->undo.size();
  struct Case {
    Edit edit;
    const char* text;
  };
  // The tree is A with one child, A1. Paths in the texts count from 1, so {0, 1} reads [1, 2],
  // while page numbers stay as given, from 0. A move checks its target too: in the third case the
  // bookmark exists but the parent {1} does not, and in the fourth the new parent is a child of
  // the one moved. A title of blanks counts as empty.
  const Case cases[] = {
      {Edit::DeleteBookmark{{2}}, "there is no bookmark at [3]"},
      {Edit::RenameBookmark{{0, 1}, "x"}, "there is no bookmark at [1, 2]"},
      {Edit::MoveBookmark{{0, 0}, {1}, 0}, "there is no bookmark at [2]"},
      {Edit::MoveBookmark{{0}, {0, 0}, 0}, "a bookmark cannot be moved inside itself"},
      {Edit::AddBookmark{{}, "  ", 0, 0}, "the title must not be empty"},
      {Edit::SetBookmarkPage{{0}, 3}, "page 3 does not exist"},
      {Edit::NumberPages{"", 0, 3, 1, 0}, "page 3 does not exist"},
      {Edit::NumberPages{"", 0, 0, 1, 6}, "unknown page-number style 6"},
  };
  for (const Case& c : cases) {
    auto applied = session.apply(id, c.edit);
    ASSERT_FALSE(applied) << c.text;
    EXPECT_EQ(applied.error().kind(), EditError::Kind::Organize);
    EXPECT_EQ(applied.error().display(), c.text);
  }
  EXPECT_EQ(doc().editor->undo.size(), undo);
}

TEST_F(OrganizeRowsTest, NumberingPagesShowsInTheOverview) {
  auto labels = [&] {
    std::vector<std::string> out;
    for (const PageInfo& p : doc().info.pages) out.push_back(p.label);
    return out;
  };
  // The edit takes a prefix, the first and last page, the starting number and the style. Style 2
  // gives lowercase Roman numerals, so pages 1 and 2 read i and ii, while page 0 keeps its plain
  // 1.
  ASSERT_TRUE(session.apply(id, Edit::NumberPages{"", 1, 2, 1, 2}));
  EXPECT_EQ(labels(), (std::vector<std::string>{"1", "i", "ii"}));
  EXPECT_EQ(doc().editor->undo.back().label, "Number pages");
  // A blank page inserted among them continues their numbering.
  ASSERT_TRUE(session.apply(id, Edit::InsertBlankPage{2, 300, 400}));
  EXPECT_EQ(labels(), (std::vector<std::string>{"1", "i", "ii", "iii"}));
  // Style 5 writes the prefix alone. The range is page 0 only, and the pages after it must keep i,
  // ii and iii instead of taking on the new prefix.
  ASSERT_TRUE(session.apply(id, Edit::NumberPages{"A-", 0, 0, 0, 5}));
  EXPECT_EQ(labels(), (std::vector<std::string>{"A-", "i", "ii", "iii"}));
}

// A document without an object graph lists the overview's outline.
TEST_F(OrganizeRowsTest, BookmarksOfAnUnreadableDocument) {
  // Dropping the editor takes away the object graph, which sends the listing to the overview
  // filled in below.
  doc().editor.reset();
  doc().unreadable = "damaged";
  auto item = [](std::string title, std::optional<std::uint64_t> page, std::vector<inspect::OutlineItem> children) {
    inspect::OutlineItem out;
    out.title = std::move(title);
    if (page) out.dest = inspect::Destination{*page, {}};
    out.open = !children.empty();
    out.children = std::move(children);
    return out;
  };
  // Depth first this is four rows, A, A1, A2 and B, so batches of two separate A from its second
  // child.
  doc().info.outline = {item("A", 0, {item("A1", 1, {}), item("A2", std::nullopt, {})}), item("B", 2, {})};
  doc().info.outline_more = true;
  using Rows = std::vector<std::string>;
  // The batch ends inside the listing, so next is 2, the offset to go on from. The truncated mark
  // goes with the outline_more set above.
  const BookmarkPage first = *session.bookmark_page(id, 0, 2);
  EXPECT_EQ(rows(first), (Rows{"A@0 0+", "A1@0.0 1"}));
  EXPECT_EQ(first.next, 2u);
  EXPECT_TRUE(first.truncated);
  const BookmarkPage second = *session.bookmark_page(id, 2, 2);
  EXPECT_EQ(rows(second), (Rows{"A2@0.1 -", "B@1 2"}));
  // The last row has been given, so there is no offset to go on from. An offset past the end, such
  // as 9, gives an empty batch and no failure.
  EXPECT_EQ(second.next, std::nullopt);
  EXPECT_TRUE(session.bookmark_page(id, 9, 2)->rows.empty());
}

TEST(FilterPages, ParityAndOrientation) {
  DocInfo overview;
  for (auto [w, h] : {std::pair{612.f, 792.f}, {792.f, 612.f}, {500.f, 500.f}, {842.f, 595.f}}) {
    PageInfo page;
    page.width = w;
    page.height = h;
    overview.pages.push_back(page);
  }
  struct Case {
    Pages given;
    PageParity parity;
    PageOrientation orientation;
    Pages kept;
  };
  // Parity goes by page number, index plus one, so index 1 is page 2 and even. The given order and
  // repeats are kept: {3, 0, 3, 9, 1} loses only 9, which lies past the four pages.
  const Case cases[] = {
      {{0, 1, 2, 3}, PageParity::Even, PageOrientation::Any, {1, 3}},
      {{0, 1, 2, 3}, PageParity::Odd, PageOrientation::Any, {0, 2}},
      {{3, 0, 3, 9, 1}, PageParity::Both, PageOrientation::Any, {3, 0, 3, 1}},
      {{0, 1, 2, 3}, PageParity::Both, PageOrientation::Landscape, {1, 3}},
      // A square page is portrait.
      {{0, 1, 2, 3}, PageParity::Both, PageOrientation::Portrait, {0, 2}},
      {{0, 2}, PageParity::Even, PageOrientation::Any, {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(filter_pages(overview, c.given, c.parity, c.orientation), c.kept) << c.given.size();
}

}  // namespace
}  // namespace tavrel::engine

namespace tavrel::engine {
namespace {

TEST_F(OrganizeRowsTest, DeletingDuplicatingAndReplacingAreUndoableSteps) {
  using Sizes = std::vector<std::pair<float, float>>;
  // Page 1 gets a size of its own, 100 by 200, so that later expectations can tell it from the
  // others. The last argument picks the box, 0 being the media box.
  ASSERT_TRUE(session.apply(id, Edit::SetPageBox{{Edit::BoxGeometry::Kind::Rect, {0, 0, 100, 200}}, {1}, 0}));
  ASSERT_TRUE(session.apply(id, Edit::DuplicatePages{{1, 0}}));
  // The copies go after the highest listed page, in page order.
  EXPECT_EQ(sizes(), (Sizes{{612, 792}, {100, 200}, {612, 792}, {100, 200}, {612, 792}}));
  EXPECT_EQ(doc().editor->undo.back().label, "Duplicate pages");
  // Both indexes refer to the pages before the deletion: the first and the last of five go, and
  // the three between them stay.
  ASSERT_TRUE(session.apply(id, Edit::DeletePages{{0, 4}}));
  EXPECT_EQ(sizes(), (Sizes{{100, 200}, {612, 792}, {100, 200}}));
  EXPECT_EQ(doc().editor->undo.back().label, "Delete pages");

  // The last page takes the first page of another file, with its size.
  ASSERT_TRUE(session.apply(id, Edit::ReplacePages{{2}, "other.pdf", {0}, testing::make_pdf(2)}));
  EXPECT_EQ(sizes(), (Sizes{{100, 200}, {612, 792}, {612, 792}}));
  // The document's own current bytes can serve as the source too; its first page is the 100 by 200
  // one at this point.
  ASSERT_TRUE(session.apply(id, Edit::ReplacePages{{1}, "other.pdf", {0}, session.get(id)->bytes}));
  EXPECT_EQ(doc().editor->undo.back().label, "Replace page");

  for (const char* label : {"Replace page", "Replace page", "Delete pages", "Duplicate pages", "Set page boxes"})
    EXPECT_EQ(*session.undo(id), label);
  EXPECT_EQ(doc().page_count(), 3u);
}

TEST_F(OrganizeRowsTest, PageEditRefusals) {
  struct Case {
    Edit edit;
    EditError::Kind kind;
    const char* text;
  };
  // Margins come off both sides: 612 - 306 - 306 leaves a width of 0 points. That text counts
  // pages from 1, while a missing page is named by its index. A source file that can't be opened
  // gives the kind Source; a source that opens but has the wrong number of pages listed, 3 for 2,
  // gives Organize.
  const Case cases[] = {
      {Edit::DeletePages{{0, 1, 2}}, EditError::Kind::Organize, "a document must keep at least one page"},
      {Edit::DuplicatePages{{3}}, EditError::Kind::Organize, "page 3 does not exist"},
      {Edit::ReplacePages{{0, 1}, "s.pdf", {0, 1, 2}, testing::make_pdf(3)}, EditError::Kind::Organize,
       "3 pages can't replace 2"},
      {Edit::ReplacePages{{0}, "s.pdf", {0}, testing::bytes_of("not a pdf")}, EditError::Kind::Source,
       "couldn't use s.pdf: "},
      {Edit::ReplacePages{{0}, "secret.pdf", {0}, testing::encrypted_pdf(-1)}, EditError::Kind::Source,
       "couldn't use secret.pdf: it is password-protected"},
      {Edit::SetPageBox{{Edit::BoxGeometry::Kind::Margins, {306, 0, 306, 0}}, {0}, 1}, EditError::Kind::Organize,
       "page 1 would be smaller than a point"},
      {Edit::SetPageBox{{Edit::BoxGeometry::Kind::Remove, {}}, {0}, 0}, EditError::Kind::Organize,
       "the media box can't be removed"},
  };
  for (const Case& c : cases) {
    auto applied = session.apply(id, c.edit);
    ASSERT_FALSE(applied) << c.text;
    EXPECT_EQ(applied.error().kind(), c.kind) << c.text;
    // Only the start is compared, because the text for bytes that are not a PDF goes on with a
    // reason after the colon.
    EXPECT_TRUE(applied.error().display().starts_with(c.text)) << applied.error().display();
  }
  EXPECT_TRUE(doc().editor->undo.empty());
  EXPECT_FALSE(doc().modified);
}

TEST(SourceDocument, Problems) {
  using K = SourceProblem::Kind;
  EXPECT_TRUE(source_document(testing::make_pdf(1), std::nullopt));
  // Permissions without changes or assembling: only the owner may copy.
  const cos::SharedBuffer locked = testing::encrypted_pdf(-1 & ~8 & ~1024);
  // The password is settled before the permissions: without one, or with a wrong one, the answer
  // says nothing of copying.
  EXPECT_EQ(source_document(locked, std::nullopt).error().kind(), K::PasswordRequired);
  EXPECT_EQ(source_document(locked, "guess").error().kind(), K::WrongPassword);
  // The user password does open the file, but its permissions lack both 8 and 1024; the owner
  // password is not held to them.
  EXPECT_EQ(source_document(locked, "user").error().display(), "its security settings don't allow copying pages");
  EXPECT_TRUE(source_document(locked, "owner"));
  // With only 8 cleared, the assembling bit 1024 is still set, and that is enough for copying
  // pages.
  EXPECT_TRUE(source_document(testing::encrypted_pdf(-1 & ~8), "user"));
  EXPECT_EQ(source_document(testing::bytes_of("nothing"), std::nullopt).error().kind(), K::Unreadable);
  EXPECT_EQ(open_source_with("x.pdf", locked, std::nullopt).error().display(),
            "couldn't use x.pdf: it is password-protected");
}

TEST_F(OrganizeRowsTest, BoxesAndInitialViewQueries) {
  ASSERT_TRUE(session.apply(id, Edit::SetPageBox{{Edit::BoxGeometry::Kind::Margins, {10, 20, 30, 40}}, {0, 2}, 1}));
  EXPECT_EQ(doc().editor->undo.back().label, "Crop pages");
  const auto boxes = doc().page_boxes();
  ASSERT_EQ(boxes.size(), 3u);
  // The four margins are left, bottom, right and top: the crop box runs from 10, 20 to 612 - 30 =
  // 582 and 792 - 40 = 752. Page 1 was not listed and shows its whole media box as its crop box.
  EXPECT_EQ(boxes[0].crop, (organize::boxes::Rect{10, 20, 582, 752}));
  EXPECT_EQ(boxes[1].crop, (organize::boxes::Rect{0, 0, 612, 792}));

  organize::view::InitialView view;
  view.page = 2;
  view.display_title = true;
  view.layout = organize::view::Layout::TwoUp;
  ASSERT_TRUE(session.apply(id, Edit::SetInitialView{view}));
  EXPECT_EQ(doc().editor->undo.back().label, "Change initial view");
  EXPECT_EQ(doc().initial_view(), view);
  EXPECT_TRUE(doc().js_output.messages.empty());
  // Without the object graph both queries fall back: the view to its defaults, the boxes to an
  // empty list.
  doc().editor.reset();
  EXPECT_EQ(doc().initial_view(), organize::view::InitialView{});
  EXPECT_TRUE(doc().page_boxes().empty());
}

TEST(InitialViewEdit, ReplacingAnOpeningScriptIsReported) {
  Session session;
  const std::string text =
      "%PDF-1.7\n1 0 obj << /Type /Catalog /Pages 2 0 R /OpenAction << /S /JavaScript /JS (go) >> "
      "/ViewerPreferences << /DisplayDocTitle true >> >> endobj\n"
      "2 0 obj << /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >> endobj\n"
      "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >> endobj\n"
      "4 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >> endobj\n"
      "5 0 obj << /Title (The Report) >> endobj\n"
      "trailer << /Root 1 0 R /Info 5 0 R >>\n%%EOF\n";
  const DocId id = *session.open("a.pdf", std::nullopt, testing::bytes_of(text), std::nullopt);
  EXPECT_EQ(session.get(id)->display_name(), "The Report");
  organize::view::InitialView view = session.get(id)->initial_view();
  // Only the title flag changes. The opening script is not replaced by this edit, so no report may
  // appear, while the name on display goes from the title back to the file name.
  view.display_title = false;
  ASSERT_TRUE(session.apply(id, Edit::SetInitialView{view}));
  EXPECT_TRUE(session.get(id)->js_output.messages.empty());
  EXPECT_EQ(session.get(id)->display_name(), "a.pdf");
  // Choosing a magnification does change how the document opens, so the script gives way, and that
  // is reported.
  view.magnification = organize::view::Magnification::of(organize::view::Magnification::Kind::FitPage);
  ASSERT_TRUE(session.apply(id, Edit::SetInitialView{view}));
  EXPECT_EQ(session.get(id)->js_output.messages,
            std::vector<std::string>{"the document's opening script was replaced"});
}

// A page object that the tree lists in several places is a page at each:
// rotating one place turns that page alone, and the saved file is sound and
// shows the same rotations to the peers.
TEST(RepeatedPages, EachPlaceIsAPageOfItsOwn) {
  const std::string catalog = "<< /Type /Catalog /Pages 2 0 R >>";
  const std::string page = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>";
  const struct {
    const char* name;
    // The texts become objects 1, 2, 3 and so on in order. The empty one takes number 3, so that
    // the repeated page is object 4 in each case.
    std::vector<std::string> bodies;
    std::size_t places;
  } cases[] = {
      {"twice", {catalog, "<< /Type /Pages /Kids [4 0 R 4 0 R 5 0 R] /Count 3 >>", "<< >>", page, page}, 3},
      {"three times", {catalog, "<< /Type /Pages /Kids [4 0 R 5 0 R 4 0 R 4 0 R] /Count 4 >>", "<< >>", page, page}, 4},
      {"in two nodes",
       {catalog, "<< /Type /Pages /Kids [5 0 R 6 0 R] /Count 2 >>", "<< >>",
        "<< /Type /Page /Parent 5 0 R /MediaBox [0 0 612 792] >>",
        "<< /Type /Pages /Parent 2 0 R /Kids [4 0 R] /Count 1 >>",
        "<< /Type /Pages /Parent 2 0 R /Kids [4 0 R] /Count 1 >>"},
       2},
  };
  const cos::testing::TempDir dir;
  for (const auto& c : cases) {
    // Each place is tried in a new session, so no turn builds on another.
    for (std::size_t place = 0; place < c.places; ++place) {
      SCOPED_TRACE(std::string(c.name) + ", place " + std::to_string(place + 1));
      Session session;
      const DocId id = *session.open("repeated.pdf", std::nullopt, pdf_of(c.bodies, "/Root 1 0 R"), std::nullopt);
      ASSERT_EQ(session.get(id)->info.pages.size(), c.places);
      ASSERT_TRUE(session.apply(id, Edit::RotatePages{{place}, 90}));
      std::vector<int> expected(c.places, 0);
      expected[place] = 90;
      std::vector<int> shown;
      for (const PageInfo& p : session.get(id)->info.pages) shown.push_back(p.rotation);
      EXPECT_EQ(shown, expected);

      const auto bytes = session.save_bytes(id).value();
      const auto out = dir / "rotated.pdf";
      cos::testing::write_file(out, std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
      // With --check, qpdf exits with 0 only when it found neither errors nor warnings.
      const auto check = cos::testing::capture({"qpdf", "--check", out.string()});
      ASSERT_TRUE(check);
      EXPECT_EQ(check->status, 0) << check->out;
      // Given a page range, pdfinfo prints a rotation line for each page. The number follows "
      // rot: ", which is six characters long, hence the offset used when it is read.
      const auto info = cos::testing::capture({"pdfinfo", "-f", "1", "-l", std::to_string(c.places), out.string()});
      ASSERT_TRUE(info && info->status == 0);
      std::vector<int> theirs;
      std::istringstream lines(info->out);
      for (std::string line; std::getline(lines, line);)
        if (const auto at = line.find(" rot: "); at != std::string::npos)
          theirs.push_back(std::stoi(line.substr(at + 6)));
      EXPECT_EQ(theirs, expected);
    }
  }
}

}  // namespace
}  // namespace tavrel::engine
