// The page-organisation edits through the engine: each one undoable step,
// the overview refreshed, refusals with the library's texts.
#include <gtest/gtest.h>

#include "engine/queries.h"
#include "engine_fixture.h"

namespace tavrel::engine {
namespace {

using testing::make_pdf;

class OrganizeRowsTest : public ::testing::Test {
 protected:
  void SetUp() override { id = *session.open("a.pdf", std::nullopt, make_pdf(3), std::nullopt); }
  Document& doc() { return *session.get(id); }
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
  std::shared_ptr<testing::Probe> probe = std::make_shared<testing::Probe>();
  Session session{testing::probed_features(probe)};
  DocId id;
};

TEST_F(OrganizeRowsTest, PageEditsAreUndoableSteps) {
  ASSERT_TRUE(session.apply(id, Edit::RotatePages{{0, 2}, -90}));
  EXPECT_EQ(rotations(), (std::vector<int>{270, 0, 270}));
  EXPECT_EQ(doc().editor->undo.back().label, "Rotate pages");

  ASSERT_TRUE(session.apply(id, Edit::InsertBlankPage{1, 300, 400}));
  using Sizes = std::vector<std::pair<float, float>>;
  EXPECT_EQ(sizes(), (Sizes{{792, 612}, {300, 400}, {612, 792}, {792, 612}}));
  EXPECT_EQ(doc().editor->undo.back().label, "Insert blank page");

  ASSERT_TRUE(session.apply(id, Edit::MovePages{{1}, 99}));
  EXPECT_EQ(sizes(), (Sizes{{792, 612}, {612, 792}, {792, 612}, {300, 400}}));
  EXPECT_EQ(doc().editor->undo.back().label, "Move page");

  EXPECT_EQ(*session.undo(id), "Move page");
  EXPECT_EQ(*session.undo(id), "Insert blank page");
  EXPECT_EQ(doc().page_count(), 3u);
  EXPECT_EQ(*session.undo(id), "Rotate pages");
  EXPECT_EQ(rotations(), (std::vector<int>{0, 0, 0}));
  EXPECT_EQ(*session.redo(id), "Rotate pages");
  EXPECT_EQ(rotations(), (std::vector<int>{270, 0, 270}));
}

TEST_F(OrganizeRowsTest, RefusalsChangeNothing) {
  struct Case {
    Edit edit;
    const char* text;
  };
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
