/*
 * Runs the page rotation, page move and revision tools on generated PDFs and checks both their
 * JSON replies and the state of the session behind them. Page rotations serve as markers: once
 * pages carry different angles, their order shows where a move put them. The steps in each test
 * build on one another, since later expectations depend on the rotations, undo steps and document
 * ids left by earlier calls.
 */
#include <gtest/gtest.h>

#include <vector>

#include "automation_fixture.h"

namespace tavrel::automation {
namespace {

using namespace testing;
using json::Object;
using json::Value;

// Reads the session rather than a tool reply, in page order with page 1 at index 0. The lookup is
// dereferenced unchecked, so the id must belong to an open document.
std::vector<int> rotations(Automation& a, std::uint64_t id) {
  std::vector<int> out;
  for (const auto& page : a.session().get(engine::DocId{id})->info.pages) out.push_back(page.rotation);
  return out;
}

TEST(PageTools, RotateFiltersAndMove) {
  TempDir dir;
  write_pdf(dir / "five.pdf", 5);
  Automation a;
  ASSERT_EQ(call_value(a, "doc_open", Object{{"path", (dir / "five.pdf").string()}})["doc"], Value(1));

  // Every page is portrait.
  EXPECT_EQ(call(a, "page_rotate", args(R"({"doc": 1, "degrees": 90, "orientation": "landscape"})")),
            "error: no pages match the filters");
  EXPECT_EQ(call(a, "page_rotate", args(R"({"doc": 1, "degrees": 90, "pages": [6]})")),
            "error: page 6 is out of range: the document has 5 pages");
  // Neither rejected call may leave an undo step behind.
  EXPECT_EQ(a.session().get(engine::DocId{1})->editor->undo.size(), 0u);

  const Value even = call_value(a, "page_rotate", args(R"({"doc": 1, "degrees": 90, "subset": "even"})"));
  EXPECT_EQ(even["rotated"], Value(2)) << json::write(even);
  EXPECT_EQ(even["undo"], Value("Rotate pages"));
  EXPECT_EQ(rotations(a, 1), (std::vector<int>{0, 90, 0, 90, 0}));
  // Degrees add to the current rotation and wrap into 0 to 270: page 1 goes from 0 to 270, page 4
  // from 90 back to 0.
  const Value one = call_value(a, "page_rotate", args(R"({"doc": 1, "degrees": -90, "pages": [1, 4]})"));
  EXPECT_EQ(one["rotated"], Value(2)) << json::write(one);
  EXPECT_EQ(rotations(a, 1), (std::vector<int>{270, 90, 0, 0, 0}));

  // The target is a position to insert before, counted before the move, so 6 means after the last
  // of five pages. The 270 of page 1 ends up last.
  const Value moved = call_value(a, "page_move", args(R"({"doc": 1, "pages": [1], "to": 6})"));
  EXPECT_EQ(moved["undo"], Value("Move page")) << json::write(moved);
  EXPECT_EQ(rotations(a, 1), (std::vector<int>{90, 0, 0, 0, 270}));
  for (const char* to : {"0", "7"})
    EXPECT_EQ(call(a, "page_move", args(std::string(R"({"doc": 1, "pages": [1], "to": )") + to + "}")),
              "error: to must be between 1 and 6 (the document has 5 pages)");

  // A single undo takes back the move and leaves the rotations alone, which also shows that the
  // two rejected moves added no step.
  EXPECT_EQ(call_value(a, "edit_undo", args(R"({"doc": 1})"))["undone"], Value("Move page"));
  EXPECT_EQ(rotations(a, 1), (std::vector<int>{270, 90, 0, 0, 0}));
}

TEST(PageTools, OpenRevision) {
  TempDir dir;
  write_pdf(dir / "r.pdf", 2);
  Automation a;
  ASSERT_EQ(call_value(a, "doc_open", Object{{"path", (dir / "r.pdf").string()}})["doc"], Value(1));
  ASSERT_EQ(call_value(a, "doc_set_info", args(R"({"doc": 1, "key": "Title", "value": "Second"})"))["dirty"],
            Value(true));
  // The incremental save appends to the file, which gives the document the second revision that
  // the checks below count on.
  ASSERT_EQ(call_value(a, "doc_save", args(R"({"doc": 1})"))["incremental"], Value(true));

  for (const char* revision : {"0", "-4", "3"})
    EXPECT_EQ(call(a, "doc_open_revision", args(std::string(R"({"doc": 1, "revision": )") + revision + "}")),
              "error: the document has 2 revision(s)");
  EXPECT_EQ(call(a, "doc_open_revision", args(R"({"doc": 7, "revision": 1})")),
            "error: no open document with id 7 (see doc_list)");

  // The old revision opens as a separate document with its own id, unmodified and without a path.
  const Value older = call_value(a, "doc_open_revision", args(R"({"doc": 1, "revision": 1})"));
  EXPECT_EQ(older["doc"], Value(2)) << json::write(older);
  EXPECT_EQ(older["name"], Value("r (revision 1).pdf"));
  EXPECT_EQ(older["dirty"], Value(false));
  EXPECT_EQ(older["path"], Value());
  // Both documents stay open side by side: revision 1 still has the title from before the edit,
  // and document 1 keeps the new one.
  EXPECT_EQ(a.session().get(engine::DocId{2})->info_value("Title"), "Fixture");
  EXPECT_EQ(a.session().get(engine::DocId{1})->info_value("Title"), "Second");
}

}  // namespace
}  // namespace tavrel::automation
