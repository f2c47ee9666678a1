// The accessibility fix tool around the engine: a document the object layer
// can't read is refused before anything changes, and a refused rule leaves
// no undo step.
#include <gtest/gtest.h>

#include "automation_fixture.h"

namespace tavrel::automation::testing {
namespace {

TEST(AccessibilityFixTool, RefusedBeforeAnythingChanges) {
  TempDir dir;
  write_pdf(dir / "a.pdf", 2);
  Automation a;
  ASSERT_EQ(call_value(a, "doc_open", json::Object{{"path", (dir / "a.pdf").string()}})["doc"], json::Value(1));
  engine::Document& doc = *a.session().get(engine::DocId{1});
  EXPECT_EQ(call(a, "accessibility_fix", args(R"({"doc": 1, "rule": "bookmarks"})")),
            R"(error: "Bookmarks" has no automatic fix)");
  EXPECT_EQ(call(a, "accessibility_fix", args(R"({"doc": 1, "rule": "tab-order"})")),
            R"({"rule":"tab-order","status":"passed"})");
  EXPECT_EQ(doc.editor->undo.size(), 1u);

  const std::uint64_t revision = doc.revision;
  doc.editor.reset();
  doc.unreadable = "damaged";
  EXPECT_EQ(call(a, "accessibility_fix", args(R"({"doc": 1, "rule": "tab-order"})")),
            "error: the document can't be read");
  EXPECT_EQ(doc.revision, revision);
}

}  // namespace
}  // namespace tavrel::automation::testing
