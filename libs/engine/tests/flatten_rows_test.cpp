// Flattening through the engine: one undoable step under its label, and a
// Fill & Sign flattening where there is nothing to flatten leaves no step.
#include <gtest/gtest.h>

#include "engine_fixture.h"

namespace tavrel::engine {
namespace {

TEST(FlattenRows, CommentsGoIntoThePageAsOneStep) {
  Session session;
  const DocId id = *session.open("marked.pdf", std::nullopt, testing::marked_pdf(), std::nullopt);
  Document& doc = *session.get(id);

  // No Fill & Sign mark: nothing changes and no step is recorded.
  ASSERT_TRUE(session.apply(id, Edit::FlattenFillSign{}));
  EXPECT_TRUE(doc.editor->undo.empty());

  ASSERT_TRUE(session.apply(id, Edit::Flatten{true, false}));
  EXPECT_EQ(doc.editor->undo.back().label, "Flatten comments");
  std::vector<std::string> left;
  for (const Annotation& a : doc.info.annotations) left.push_back(a.subtype);
  EXPECT_TRUE(left.empty());
  EXPECT_EQ(session.features().annotations.links(doc.editor->graph).size(), 1u);

  ASSERT_TRUE(session.undo(id));
  EXPECT_FALSE(doc.info.annotations.empty());
}

}  // namespace
}  // namespace tavrel::engine
