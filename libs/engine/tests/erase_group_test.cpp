// The eraser's group of erasings over several drawings of a page: each
// drawing is found by its object before the first erasing, so a drawing
// erased whole with its pop-up does not shift the next one's entry.
#include <gtest/gtest.h>

#include "annot/dict.h"
#include "annot/read.h"
#include "engine/session.h"
#include "test_file.h"

namespace tavrel::engine {
namespace {

// One Letter page whose /Annots holds a drawing far from the others (entry
// 0), the pop-up of entry 3 (entry 1), and two short drawings one above the
// other (entries 2 and 3).
cos::SharedBuffer page_of_drawings() {
  cos::testing::TestFile f;
  f.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  f.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  f.object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [4 0 R 5 0 R 6 0 R 7 0 R] >>");
  f.object(4, "<< /Type /Annot /Subtype /Ink /Rect [395 95 415 105] /InkList [[400 100 410 100]] /F 4 >>");
  f.object(5, "<< /Type /Annot /Subtype /Popup /Rect [420 500 600 600] /Parent 7 0 R >>");
  f.object(6, "<< /Type /Annot /Subtype /Ink /Rect [95 395 115 405] /InkList [[100 400 110 400]] /F 4 >>");
  f.object(7, "<< /Type /Annot /Subtype /Ink /Rect [95 495 115 505] /InkList [[100 500 110 500]] /F 4 /Popup 5 0 R >>");
  f.xref_table("/Size 8 /Root 1 0 R");
  return f.buffer();
}

class EraseGroupTest : public ::testing::Test {
 protected:
  void SetUp() override { id = *session.open("a.pdf", std::nullopt, page_of_drawings(), std::nullopt); }
  // The object numbers of the page's /Annots, in order.
  std::vector<std::uint32_t> entries() {
    const cos::Document& graph = session.get(id)->editor->graph;
    std::vector<std::uint32_t> out;
    for (const cos::Object& e : annot::annots(graph, (*annot::page_refs(graph))[0])) out.push_back(e.as_ref()->num);
    return out;
  }
  static Edit group(std::vector<std::array<double, 2>> path, std::vector<std::size_t> targets) {
    std::vector<Edit> edits;
    for (const std::size_t t : targets) edits.emplace_back(Edit::EraseInk{path, {0, t}, 20});
    return Edit::Batch{"Erase", std::move(edits)};
  }
  Session session;
  DocId id;
};

TEST_F(EraseGroupTest, ADrawingErasedWholeWithItsPopUpLeavesTheNextTargetInPlace) {
  // Entry 3 goes with its pop-up (entry 1): entry 2 becomes entry 1 before
  // its own erasing runs.
  auto applied = session.apply(id, group({{105, 390}, {105, 510}}, {3, 2}));
  ASSERT_TRUE(applied) << applied.error().display();
  EXPECT_EQ(entries(), (std::vector<std::uint32_t>{4})) << "both drawings and the pop-up erased, the far one kept";
  EXPECT_EQ(session.get(id)->editor->undo.back().label, "Erase");
  EXPECT_EQ(*session.undo(id), "Erase");
  EXPECT_EQ(entries(), (std::vector<std::uint32_t>{4, 5, 6, 7}));
}

TEST_F(EraseGroupTest, ADrawingThePathMissesIsLeftAloneUnlessNothingWasTouched) {
  // Entry 0's frame is named, but only entry 2's ink lies under the path.
  auto applied = session.apply(id, group({{105, 390}, {105, 410}}, {2, 0}));
  ASSERT_TRUE(applied) << applied.error().display();
  EXPECT_EQ(entries(), (std::vector<std::uint32_t>{4, 5, 7}));

  auto missed = session.apply(id, group({{300, 300}}, {2, 0}));
  ASSERT_FALSE(missed);
  EXPECT_EQ(missed.error().display(), "the eraser touched no ink");
  EXPECT_EQ(entries(), (std::vector<std::uint32_t>{4, 5, 7}));
}

}  // namespace
}  // namespace tavrel::engine
