// Applying redaction marks through the engine: the marks of chosen pages as
// one undoable step, saved as a full rewrite, and refused in a signed
// document. Removing redaction marks through the engine: one undoable step that takes
// every mark, the one written directly into a page's list too, and the
// library's refusal when there is none. Removing hidden information and
// sanitising: the scan as the engine's query, the undo labels, and a saved
// file without /Info.
#include <gtest/gtest.h>

#include <functional>
#include <tuple>

#include "cos/document.h"
#include "engine_fixture.h"
#include "refresh_check.h"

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

// What the document shows after clearing marks, and after undoing and
// redoing that, is what reading it all again shows: the refresh after the
// clear reads only the pages' annotations again.
TEST(RedactRows, ClearingMarksShowsWhatAFullRefreshShows) {
  auto probe = std::make_shared<testing::Probe>();
  Session session{testing::probed_features(probe)};
  const DocId id = *session.open("marked.pdf", std::nullopt, testing::marked_pdf(), std::nullopt);
  testing::expect_scoped_refresh_is_full(session, id, Edit::ClearRedactionMarks{});
  EXPECT_EQ(session.get(id)->redaction_marks(), 0u);
}

TEST(RedactRows, ApplyingMarksOfChosenPagesIsOneUndoableStep) {
  auto probe = std::make_shared<testing::Probe>();
  Session session{testing::probed_features(probe)};
  const DocId id = *session.open("marked.pdf", std::nullopt, testing::marked_pdf(), std::nullopt);
  Document& doc = *session.get(id);

  ASSERT_TRUE(session.apply(id, Edit::ApplyRedactions{std::vector<std::size_t>{0}}));
  EXPECT_EQ(doc.editor->undo.back().label, "Apply redactions");
  EXPECT_EQ(doc.redaction_marks(), 1u) << "the mark on the second page stays pending";
  std::vector<std::string> left;
  for (const Annotation& a : doc.info.annotations) left.push_back(a.subtype);
  EXPECT_EQ(left, (std::vector<std::string>{"Text", "Redact"})) << "the mark's pop-up went with it";

  const auto saved = session.save_bytes(id);
  ASSERT_TRUE(saved);
  const auto reread = cos::Document::open(*saved);
  ASSERT_TRUE(reread);
  EXPECT_EQ(reread->revisions().size(), 1u) << "a full rewrite, not an update";

  ASSERT_TRUE(session.undo(id));
  EXPECT_EQ(doc.redaction_marks(), 2u);
  const auto none = session.apply(id, Edit::ApplyRedactions{std::vector<std::size_t>{5}});
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().display(), "there are no redaction marks to apply");

  probe->signatures = {SignatureInfo{"Signature1", true, {}}};
  ASSERT_TRUE(session.refresh(doc));
  const auto refused = session.apply(id, Edit::ApplyRedactions{});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind(), EditError::Kind::SignedDocument);
  EXPECT_EQ(doc.redaction_marks(), 2u);
}

std::vector<std::uint64_t> counts(const Document& doc) {
  std::vector<std::uint64_t> out;
  for (const HiddenFinding& f : doc.hidden_info().value_or(std::vector<HiddenFinding>{})) out.push_back(f.count);
  return out;
}

TEST(RedactRows, HiddenInformationIsRemovedByKindOrAllAtOnce) {
  auto probe = std::make_shared<testing::Probe>();
  Session session{testing::probed_features(probe)};
  const DocId id = *session.open("hidden.pdf", std::nullopt, testing::hidden_pdf(), std::nullopt);
  Document& doc = *session.get(id);
  const auto found = doc.hidden_info();
  ASSERT_TRUE(found);
  ASSERT_EQ(found->size(), 9u);
  EXPECT_EQ((*found)[7], (HiddenFinding{7, "links-actions-scripts", "Links, actions and JavaScripts", 5}));
  EXPECT_EQ(counts(doc), (std::vector<std::uint64_t>{3, 2, 1, 1, 10, 2, 1, 5, 1}));

  // Bookmarks (6) and comments (2), in that order; the script in the
  // bookmark's action goes with it.
  ASSERT_TRUE(session.apply(id, Edit::RemoveHiddenInfo{{6, 2}}));
  EXPECT_EQ(doc.editor->undo.back().label, "Remove hidden information");
  EXPECT_EQ(counts(doc), (std::vector<std::uint64_t>{3, 2, 0, 1, 10, 2, 0, 4, 1}));
  EXPECT_FALSE(doc.editor->graph.mod_date_withheld());

  const auto nothing = session.apply(id, Edit::RemoveHiddenInfo{{6}});
  ASSERT_FALSE(nothing);
  EXPECT_EQ(nothing.error().display(), "there is no hidden information to remove");
  const auto unknown = session.apply(id, Edit::RemoveHiddenInfo{{2, 9}});
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().kind(), EditError::Kind::Invalid);
  EXPECT_EQ(unknown.error().display(), "there is no hidden-information kind 9");

  ASSERT_TRUE(session.apply(id, Edit::Sanitize{}));
  EXPECT_EQ(doc.editor->undo.back().label, "Sanitize document");
  EXPECT_EQ(counts(doc), std::vector<std::uint64_t>(9, 0));
  // The save rewrites the file and brings back no information dictionary.
  const auto saved = session.save_bytes(id);
  ASSERT_TRUE(saved);
  const auto reread = cos::Document::open(*saved);
  ASSERT_TRUE(reread);
  EXPECT_TRUE(reread->revisions().size() == 1);
  EXPECT_FALSE(reread->trailer().contains("Info"));

  ASSERT_TRUE(session.undo(id));
  ASSERT_TRUE(session.undo(id));
  EXPECT_EQ(counts(doc), (std::vector<std::uint64_t>{3, 2, 1, 1, 10, 2, 1, 5, 1}));
}

}  // namespace
}  // namespace tavrel::engine
