// Removing redaction marks through the engine: one undoable step that takes
// every mark, the one written directly into a page's list too, and the
// library's refusal when there is none.
#include <gtest/gtest.h>

#include "engine_fixture.h"

namespace tavrel::engine {
namespace {

TEST(RedactRows, ClearingMarksIsOneUndoableStep) {
  auto probe = std::make_shared<testing::Probe>();
  Session session{testing::probed_features(probe)};
  const DocId id = *session.open("marked.pdf", std::nullopt, testing::marked_pdf(), std::nullopt);
  Document& doc = *session.get(id);
  ASSERT_EQ(doc.redaction_marks(), 2u);

  ASSERT_TRUE(session.apply(id, Edit::ClearRedactionMarks{}));
  EXPECT_EQ(doc.redaction_marks(), 0u);
  EXPECT_EQ(doc.editor->undo.back().label, "Remove redaction marks");
  std::vector<std::string> left;
  for (const Annotation& a : doc.info.annotations) left.push_back(a.subtype);
  EXPECT_EQ(left, (std::vector<std::string>{"Text"}));

  const auto again = session.apply(id, Edit::ClearRedactionMarks{});
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().kind(), EditError::Kind::Redact);
  EXPECT_EQ(again.error().display(), "there are no redaction marks to apply");

  ASSERT_TRUE(session.undo(id));
  EXPECT_EQ(doc.redaction_marks(), 2u);
}

}  // namespace
}  // namespace tavrel::engine
