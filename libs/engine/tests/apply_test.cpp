/*
 * Drives Session's apply, undo and redo on a document built in memory, with stub functions placed
 * in the feature table so that each test decides what its edit does to the graph and whether it
 * succeeds. An edit finds its stub by its variant index, and a Probe shared with the session can
 * make the refresh that follows fail. The tests then look at the undo and redo stacks, the graph's
 * overlay, the revision and the modified flag. A separate test covers the names and values that
 * EditCtx derives from its seed and counter.
 */
#include <gtest/gtest.h>

#include <regex>

#include "cos/document.h"
#include "engine/edit_ctx.h"
#include "engine_fixture.h"

namespace tavrel::engine {
namespace {

using testing::make_pdf;
using testing::Probe;
using testing::probed_features;

// A feature edit that changes nothing in the graph (so no bytes need writing).
EditRow no_op() {
  // An empty result is success, so the session still records the edit for undo although the graph
  // is untouched.
  return [](cos::Document&, const Edit&, EditCtx&) -> EditResult<> { return {}; };
}

class ApplyTest : public ::testing::Test {
 protected:
  void SetUp() override { id = *session.open("a.pdf", std::nullopt, make_pdf(), std::nullopt); }
  Document& doc() { return *session.get(id); }
  // The test and the session's features share this Probe, so a change made in mid-test reaches the
  // session. It must stay declared before session, whose initializer reads it.
  std::shared_ptr<Probe> probe = std::make_shared<Probe>();
  Session session{probed_features(probe)};
  DocId id;
};

TEST_F(ApplyTest, UnknownDocument) {
  auto applied = session.apply(DocId{42}, Edit::SetInfo{"Title", "x"});
  ASSERT_FALSE(applied);
  EXPECT_EQ(applied.error().display(), "no such document");
  EXPECT_EQ(session.undo(DocId{42}).error().display(), "no such document");
}

TEST_F(ApplyTest, FeatureNotBuiltInIsRefused) {
  // As a build without the editing library has it.
  session.features().rows[Edit(Edit::Flatten{}).index()] = nullptr;
  auto applied = session.apply(id, Edit::Flatten{});
  ASSERT_FALSE(applied);
  EXPECT_EQ(applied.error().display(), "Flatten isn't available in this build");
  EXPECT_TRUE(doc().editor->undo.empty());
  EXPECT_FALSE(doc().modified);
}

TEST_F(ApplyTest, ExceptionInsideAnEditChangesNothing) {
  // Row 0 serves RotatePages. The stub adds an object before it throws, because otherwise an empty
  // overlay would prove nothing about the rollback.
  session.features().rows[0] = [](cos::Document& graph, const Edit&, EditCtx&) -> EditResult<> {
    graph.add(cos::Dict{});
    throw std::runtime_error("index out of bounds");
  };
  const std::size_t pools = probe->pools.size();
  auto applied = session.apply(id, Edit::RotatePages{{0, 1}, 90});
  ASSERT_FALSE(applied);
  EXPECT_EQ(applied.error().kind(), EditError::Kind::Failed);
  EXPECT_EQ(applied.error().display(),
            "Rotate pages failed unexpectedly (index out of bounds); the document was not changed");
  EXPECT_TRUE(doc().editor->graph.overlay().empty());
  EXPECT_TRUE(doc().editor->undo.empty());
  EXPECT_FALSE(doc().modified);
  EXPECT_EQ(doc().revision, 0u);
  EXPECT_EQ(probe->pools.size(), pools);
}

TEST_F(ApplyTest, UndoHistoryKeepsTheNewestHundred) {
  session.features().rows[0] = no_op();
  // One edit more than the limit: the oldest entry, Edit 1, is dropped, which leaves Edit 2 to
  // Edit 101.
  for (int i = 1; i <= 101; ++i) {
    ASSERT_TRUE(session.apply(id, Edit::Batch{"Edit " + std::to_string(i), {Edit::RotatePages{{0}, 90}}}));
  }
  const Editor& editor = *doc().editor;
  ASSERT_EQ(editor.undo.size(), kUndoLimit);
  EXPECT_EQ(editor.undo.front().label, "Edit 2");
  EXPECT_EQ(editor.undo.back().label, "Edit 101");
  // The revision counts applied edits, not the entries kept, so it goes past the limit.
  EXPECT_EQ(doc().revision, 101u);
  EXPECT_TRUE(doc().modified);
}

TEST_F(ApplyTest, UndoAndRedoExchangeStates) {
  session.features().rows[0] = no_op();
  ASSERT_TRUE(session.apply(id, Edit::RotatePages{{0}, 90}));
  EXPECT_EQ(*session.undo(id), "Rotate page");
  EXPECT_EQ(session.undo(id).error().display(), "nothing to undo");
  EXPECT_EQ(*session.redo(id), "Rotate page");
  EXPECT_EQ(session.redo(id).error().display(), "nothing to redo");
  ASSERT_TRUE(session.undo(id));
  EXPECT_EQ(doc().editor->redo.size(), 1u);
  // Apply, undo, redo and undo each add one; the two refused calls add nothing.
  EXPECT_EQ(doc().revision, 4u);
  // A new edit empties the redo stack.
  ASSERT_TRUE(session.apply(id, Edit::RotatePages{{0}, 180}));
  EXPECT_TRUE(doc().editor->redo.empty());
}

TEST_F(ApplyTest, FailedRefreshAfterUndoLeavesTheDocumentAsItWas) {
  session.features().rows[Edit(Edit::InsertBlankPage{}).index()] = [](cos::Document& graph, const Edit&,
                                                                      EditCtx&) -> EditResult<> {
    // The note gives the insert a trace in the repair log, so a failed undo that did not put the
    // graph back would show there.
    graph.note_repair("edited");
    return {};
  };
  session.features().rows[1] = no_op();
  ASSERT_TRUE(session.apply(id, Edit::InsertBlankPage{}));
  ASSERT_TRUE(session.apply(id, Edit::DeletePages{{0}}));
  // Leaves one entry on each stack, so the failing calls below have something to move and to put
  // back.
  ASSERT_TRUE(session.undo(id));
  const std::uint64_t revision = doc().revision;
  const auto bytes = doc().bytes;
  const std::size_t pools = probe->pools.size();
  const auto repairs = doc().repair_log();

  probe->fail_inspection = true;
  auto undone = session.undo(id);
  ASSERT_FALSE(undone);
  EXPECT_EQ(undone.error().kind(), EditError::Kind::ReopenFailed);
  const Editor& editor = *doc().editor;
  ASSERT_EQ(editor.undo.size(), 1u);
  EXPECT_EQ(editor.undo.back().label, "Insert blank page");
  ASSERT_EQ(editor.redo.size(), 1u);
  EXPECT_EQ(editor.redo.back().label, "Delete page");
  EXPECT_EQ(doc().repair_log(), repairs);
  EXPECT_EQ(doc().revision, revision);
  EXPECT_EQ(doc().bytes, bytes);
  EXPECT_EQ(probe->pools.size(), pools);

  auto redone = session.redo(id);
  ASSERT_FALSE(redone);
  EXPECT_EQ(editor.redo.size(), 1u);
  EXPECT_EQ(editor.undo.size(), 1u);

  // Undo works again once inspection does, which shows that the failed attempt did not use up its
  // entry.
  probe->fail_inspection = false;
  EXPECT_EQ(*session.undo(id), "Insert blank page");
}

TEST_F(ApplyTest, FailedRefreshAfterApplyIsRolledBack) {
  session.features().rows[Edit(Edit::InsertBlankPage{}).index()] = no_op();
  ASSERT_TRUE(session.apply(id, Edit::InsertBlankPage{}));
  ASSERT_TRUE(session.undo(id));
  probe->fail_inspection = true;
  // A successful apply would empty the redo stack, so the stack may only be given up once the
  // refresh has succeeded.
  auto applied = session.apply(id, Edit::InsertBlankPage{});
  ASSERT_FALSE(applied);
  EXPECT_EQ(applied.error().kind(), EditError::Kind::ReopenFailed);
  EXPECT_TRUE(doc().editor->undo.empty());
  EXPECT_EQ(doc().editor->redo.size(), 1u);  // the redo history survives a failed edit
}

TEST_F(ApplyTest, FailingBatchMemberLeavesTheDocumentAlone) {
  // The first member changes the graph and the second fails, so the batch must also take back work
  // that succeeded.
  session.features().rows[0] = [](cos::Document& graph, const Edit&, EditCtx&) -> EditResult<> {
    graph.add(cos::Dict{});
    return {};
  };
  session.features().rows[1] = [](cos::Document&, const Edit&, EditCtx&) -> EditResult<> {
    return std::unexpected(EditError(EditError::Kind::Organize, "a document must keep at least one page"));
  };
  auto applied = session.apply(id, Edit::Batch{"Both", {Edit::RotatePages{{0}, 90}, Edit::DeletePages{{0}}}});
  ASSERT_FALSE(applied);
  EXPECT_EQ(applied.error().display(), "a document must keep at least one page");
  EXPECT_TRUE(doc().editor->graph.overlay().empty());
  EXPECT_TRUE(doc().editor->undo.empty());
}

TEST_F(ApplyTest, RewriteOfASignedDocumentIsRefused) {
  probe->signatures = {SignatureInfo{"Signature1", true, {}}};
  // The document was opened before the signature was set, so the session has to inspect it again
  // to learn of it.
  ASSERT_TRUE(session.refresh(doc()));
  session.features().rows[73] = [](cos::Document& graph, const Edit&, EditCtx&) -> EditResult<> {
    graph.require_full_rewrite();
    return {};
  };
  auto applied = session.apply(id, Edit::Sanitize{});
  ASSERT_FALSE(applied);
  EXPECT_EQ(applied.error().display(),
            "Sanitize document isn't possible in a signed document: it would rewrite the file and invalidate the "
            "signatures");
  EXPECT_TRUE(doc().editor->undo.empty());
}

TEST_F(ApplyTest, FlattenFillSignWithoutMarksIsANoOp) {
  session.features().annotations.has_visible_fill_sign = [](const cos::Document&) { return false; };
  EXPECT_TRUE(session.apply(id, Edit::FlattenFillSign{}));
  EXPECT_TRUE(doc().editor->undo.empty());
  EXPECT_FALSE(doc().modified);
}

TEST_F(ApplyTest, ProtectIsValidatedFirst) {
  Protection p;
  p.open_password = "pässword";
  p.method = 1;
  auto applied = session.apply(id, Edit::Protect{p});
  ASSERT_FALSE(applied);
  EXPECT_EQ(applied.error().kind(), EditError::Kind::Security);
  EXPECT_EQ(session.apply(id, Edit::RemoveSecurity{}).error().display(), "the document isn't protected");
}

TEST(EditCtxTest, UniqueNamesLookLikeUuidsAndDiffer) {
  EditCtx ctx;
  ctx.seed = EditCtx::make_seed(1, 0, 1700000000, 123);
  ctx.pdf_date = "D:20240131120000Z";
  AnnotationMeta a = ctx.meta();
  AnnotationMeta b = ctx.meta();
  // Each meta call takes two steps of the counter, hence 4 after two calls.
  EXPECT_EQ(ctx.counter, 4u);
  const std::regex uuid("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
  EXPECT_TRUE(std::regex_match(a.name, uuid)) << a.name;
  EXPECT_TRUE(std::regex_match(b.name, uuid)) << b.name;
  EXPECT_NE(a.name, b.name);
  EXPECT_EQ(a.date, "D:20240131120000Z");
  // The same seed and counter give the same name.
  EditCtx again;
  again.seed = ctx.seed;
  // The second context has no date set and still gives the same name, so the date plays no part in
  // it.
  EXPECT_EQ(again.meta().name, a.name);
  EXPECT_NE(ctx.entropy(), ctx.entropy());
  // Each entropy call takes four steps: 4 + 4 + 4 = 12. The meta call on the other context moved
  // that context's own counter.
  EXPECT_EQ(ctx.counter, 12u);
}

}  // namespace
}  // namespace tavrel::engine
