// Derived data after edits, undo and redo, through bytes the writer wrote.
#include <gtest/gtest.h>

#include "engine_fixture.h"

namespace tavrel::engine {
namespace {

using testing::form_field;
using testing::make_pdf;
using testing::Probe;
using testing::probed_features;
using testing::stored_info;

// A feature edit that adds an object, so that the graph must be written.
EditRow adds_object() {
  // The row ignores the edit and the context, so one function serves for different edits: a test
  // puts it in the feature table under the index of the edit it applies.
  return [](cos::Document& graph, const Edit&, EditCtx&) -> EditResult<> {
    graph.add(cos::Dict{});
    return {};
  };
}

// Tests first set what the probe reports, then call open(). A later open() replaces both `source`
// and `id`, so doc() and the comparisons follow the newest document.
class RefreshTest : public ::testing::Test {
 protected:
  void open(cos::SharedBuffer bytes) {
    // Copied before the move below. Keeping the same shared buffer lets a test tell "the same
    // bytes object" from "equal bytes written anew".
    source = bytes;
    id = *session.open("a.pdf", std::nullopt, std::move(bytes), std::nullopt);
  }
  Document& doc() { return *session.get(id); }
  // The document's current bytes read back.
  cos::Document reread() {
    // Parsed from the bytes and not taken from the editor's graph, so a check on the result sees
    // what was really written.
    auto parsed = cos::Document::open(doc().bytes);
    EXPECT_TRUE(parsed.has_value());
    return std::move(*parsed);
  }
  // Declared before `session`, whose initializer uses it: members are initialized in declaration
  // order. Both hold the probe, so a test can change its answers while the session lives.
  std::shared_ptr<Probe> probe = std::make_shared<Probe>();
  Session session{probed_features(probe)};
  cos::SharedBuffer source;
  DocId id;
};

TEST_F(RefreshTest, InfoEditsUndoAndRedoThroughWrittenBytes) {
  open(make_pdf(2, "/Title (Old) /Author (Ann)"));
  // Counted after opening, so that the comparisons below measure just what the edits add.
  const std::size_t pools = probe->pools.size();
  const int inspections = probe->inspections;

  ASSERT_TRUE(session.apply(id, Edit::SetInfo{"Title", "  Report  "}));
  EXPECT_EQ(doc().info.title, "Report");
  EXPECT_EQ(doc().info.author, "Ann");
  ASSERT_NE(doc().bytes, source);
  EXPECT_EQ(doc().info.file_size, doc().bytes->size());
  // The written file is the source with an update appended, and holds the title trimmed.
  EXPECT_TRUE(std::equal(source->begin(), source->end(), doc().bytes->begin()));
  EXPECT_EQ(stored_info(reread(), "Title"), "Report");
  // Document information is not drawn: no new pool, no new inspection.
  EXPECT_EQ(probe->pools.size(), pools);
  EXPECT_EQ(probe->inspections, inspections);
  EXPECT_EQ(doc().display_bytes, source);
  EXPECT_EQ(doc().editor->undo.back().label, "Change Title");

  // A blank title trims to nothing, which removes the entry just as the empty author does below.
  ASSERT_TRUE(session.apply(id, Edit::SetInfo{"Title", " \t "}));
  EXPECT_FALSE(doc().info.title);
  ASSERT_TRUE(session.apply(id, Edit::SetInfo{"Author", ""}));
  EXPECT_FALSE(doc().info.author);
  EXPECT_FALSE(stored_info(reread(), "Author"));

  // Undo returns the label of the step it takes back, newest first: the author, the blank title,
  // then "Report".
  EXPECT_EQ(*session.undo(id), "Change Author");
  EXPECT_EQ(doc().info.author, "Ann");
  EXPECT_EQ(*session.undo(id), "Change Title");
  EXPECT_EQ(doc().info.title, "Report");
  EXPECT_EQ(*session.undo(id), "Change Title");
  EXPECT_EQ(doc().info.title, "Old");
  // Back at the file as read: its own bytes, shared.
  EXPECT_EQ(doc().bytes, source);
  EXPECT_TRUE(doc().modified);
  // Three edits and three undos make six: an undo moves the revision forward, never back, even
  // when the bytes return to the source.
  EXPECT_EQ(doc().revision, 6u);

  EXPECT_EQ(*session.redo(id), "Change Title");
  EXPECT_EQ(doc().info.title, "Report");
  EXPECT_EQ(stored_info(reread(), "Title"), "Report");
  // Three steps were undone and one redone, so two are left.
  EXPECT_EQ(doc().editor->redo.size(), 2u);
}

// The information dictionary may sit in the trailer itself instead of being an object of its own;
// setting one entry there must not lose the others.
TEST_F(RefreshTest, DirectInfoDictionaryKeepsItsEntries) {
  const cos::SharedBuffer plain = make_pdf();
  std::string direct(plain->begin(), plain->end());
  // 11 is the length of "/Info 3 0 R", so the whole reference gives way to the dictionary.
  direct.replace(direct.find("/Info 3 0 R"), 11, "/Info << /Author (Bo) >>");
  open(testing::bytes_of(direct));
  ASSERT_TRUE(doc().editor) << doc().unreadable.value_or("");
  ASSERT_TRUE(session.apply(id, Edit::SetInfo{"Subject", "Taxes"}));
  cos::Document back = reread();
  EXPECT_EQ(stored_info(back, "Subject"), "Taxes");
  EXPECT_EQ(stored_info(back, "Author"), "Bo");
  EXPECT_EQ(doc().info.subject, "Taxes");
}

TEST_F(RefreshTest, FieldValuesAfterAFillIn) {
  auto record = [](std::string name, std::optional<std::string> value, FieldKind kind) {
    OverviewField f;
    f.name = std::move(name);
    f.value = std::move(value);
    f.kind = kind;
    return f;
  };
  // These records are what the inspection on opening puts into the overview, so they are set
  // before open(). "gone" has no counterpart among the form fields given later.
  probe->fields = {record("agree", "Yes", FieldKind::CheckBox), record("pick", std::nullopt, FieldKind::List),
                   record("who", "Ann", FieldKind::Text), record("gone", "kept", FieldKind::Text)};
  open(make_pdf());
  // The table is indexed by the edit's alternative, so a default-constructed FillField is enough
  // to find its row.
  session.features().rows[Edit(Edit::FillField{}).index()] = adds_object();
  // Set after opening: the refresh that follows the edit is the first to see these, and it has to
  // carry their values into the older overview records.
  probe->form_fields = {form_field("agree", FieldKind::CheckBox), form_field("pick", FieldKind::List, {"A", "B"}),
                        form_field("who", FieldKind::Text)};
  const std::size_t pools = probe->pools.size();
  const int inspections = probe->inspections;

  ASSERT_TRUE(session.apply(id, Edit::FillField{"agree", {}}));
  const auto& fields = doc().info.fields;
  // Records are matched by name. A check box without a value shows "Off", several choices are
  // joined with a comma, an empty text field loses its old "Ann", and a record with no matching
  // field keeps its value.
  EXPECT_EQ(fields[0].value, "Off");
  EXPECT_EQ(fields[1].value, "A, B");
  EXPECT_EQ(fields[2].value, std::nullopt);
  EXPECT_EQ(fields[3].value, "kept");
  EXPECT_EQ(doc().fields->size(), 3u);
  EXPECT_NE(doc().bytes, source);
  EXPECT_EQ(doc().info.file_size, doc().bytes->size());
  // Field appearances are drawn: the pool is rebuilt over the new bytes, without a new inspection.
  ASSERT_EQ(probe->pools.size(), pools + 1);
  EXPECT_EQ(probe->pools.back().bytes, doc().bytes);
  EXPECT_EQ(doc().display_bytes, doc().bytes);
  EXPECT_EQ(probe->inspections, inspections);
}

// Turning pages changes only their turns and sizes: the overview takes them
// without reading the file again, and shows what a fresh reading of the
// written bytes shows, through undo and redo; a page listed twice is given
// an object of its own and everything is read again.
TEST_F(RefreshTest, TurnedPagesWithoutReadingTheFileAgain) {
  const auto shown = [](const DocInfo& info) {
    std::vector<std::tuple<float, float, int>> pages;
    for (const PageInfo& p : info.pages) pages.emplace_back(p.width, p.height, p.rotation);
    return pages;
  };
  // A separate session reads the bytes from scratch, so the probe's inspection count is not
  // disturbed.
  const auto fresh = [&](const cos::SharedBuffer& bytes) {
    Session other;
    const DocId again = *other.open("b.pdf", std::nullopt, bytes, std::nullopt);
    return shown(other.get(again)->info);
  };
  // In page order the pages are objects 4, 5, 6 and 7. Object 5 inherits the turn of 90 from node
  // 3, object 6 overrides both turn and size, and object 7 has a turn that is no multiple of 90.
  // The others take 200 by 100 from the root node.
  open(testing::pdf_of(
      {"<< /Type /Catalog /Pages 2 0 R >>",
       "<< /Type /Pages /Kids [4 0 R 3 0 R 7 0 R] /Count 4 /MediaBox [0 0 200 100] >>",
       "<< /Type /Pages /Parent 2 0 R /Kids [5 0 R 6 0 R] /Count 2 /Rotate 90 >>", "<< /Type /Page /Parent 2 0 R >>",
       "<< /Type /Page /Parent 3 0 R >>", "<< /Type /Page /Parent 3 0 R /Rotate -90 /MediaBox [0 0 300 50] >>",
       "<< /Type /Page /Parent 2 0 R /Rotate 45 >>"},
      "/Root 1 0 R"));
  const int inspections = probe->inspections;
  // The last edit names page 0 twice; the fresh reading settles what the overview must show for
  // it.
  const std::vector<Edit> edits = {Edit::RotatePages{{0, 1, 2, 3}, 90}, Edit::RotatePages{{1}, 180},
                                   Edit::RotatePages{{0, 0, 2}, -90}};
  for (const Edit& edit : edits) {
    ASSERT_TRUE(session.apply(id, edit));
    EXPECT_EQ(shown(doc().info), fresh(doc().bytes));
    EXPECT_EQ(doc().info.file_size, doc().bytes->size());
    EXPECT_EQ(probe->pools.back().bytes, doc().bytes);
  }
  // Undoes the third and second edits, then redoes the second.
  for (bool undo : {true, true, false}) {
    ASSERT_TRUE(undo ? session.undo(id) : session.redo(id));
    EXPECT_EQ(shown(doc().info), fresh(doc().bytes));
  }
  EXPECT_EQ(probe->inspections, inspections);

  open(testing::pdf_of(
      {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R 3 0 R] /Count 2 /MediaBox [0 0 200 100] >>",
       "<< /Type /Page /Parent 2 0 R >>"},
      "/Root 1 0 R"));
  const int before = probe->inspections;
  ASSERT_TRUE(session.apply(id, Edit::RotatePages{{1}, 90}));
  EXPECT_EQ(probe->inspections, before + 1);
  // Just the second listing turns, its 200 by 100 becoming 100 by 200. Were the object still
  // shared, the first would turn with it.
  EXPECT_EQ(shown(doc().info), (std::vector<std::tuple<float, float, int>>{{200, 100, 0}, {100, 200, 90}}));
  ASSERT_TRUE(session.undo(id));
  EXPECT_EQ(shown(doc().info), fresh(doc().bytes));
}

TEST_F(RefreshTest, CommentDatesAfterACommentEdit) {
  // Replaced before opening, so the overview is built from these two comments from the start.
  session.features().annotations.summaries = [](const cos::Document&) {
    Annotation a;
    a.subtype = "Text";
    a.modified = "D:20240131120000Z";
    Annotation b;
    b.subtype = "Square";
    b.modified = "yesterday";
    return std::vector<Annotation>{a, b};
  };
  open(make_pdf());
  session.features().rows[Edit(Edit::DeleteAnnotation{}).index()] = adds_object();
  const int validations = probe->validations;
  ASSERT_TRUE(session.apply(id, Edit::DeleteAnnotation{}));
  ASSERT_EQ(doc().info.annotations.size(), 2u);
  // A PDF date is shown as date and time to the minute; text that is no such date is shown as it
  // stands.
  EXPECT_EQ(doc().info.annotations[0].modified, "2024-01-31 12:00");
  EXPECT_EQ(doc().info.annotations[1].modified, "yesterday");
  EXPECT_EQ(doc().bytes, probe->pools.back().bytes);
  // Without signatures there is nothing to validate again.
  EXPECT_EQ(probe->validations, validations);
}

TEST_F(RefreshTest, SignaturesAreValidatedAgainWhenThereAreAny) {
  probe->signatures = {SignatureInfo{"Signature1", false, {}}};
  open(make_pdf());
  const int validations = probe->validations;
  ASSERT_TRUE(session.apply(id, Edit::SetInfo{"Title", "x"}));
  // A title is not drawn, yet it changes the file's bytes, so the signatures are checked once
  // more.
  EXPECT_EQ(probe->validations, validations + 1);
}

TEST_F(RefreshTest, UneditedGraphIsNotWritten) {
  open(make_pdf());
  // Row 0 belongs to RotatePages, the edit applied below. The replacement succeeds without
  // touching the graph.
  session.features().rows[0] = [](cos::Document&, const Edit&, EditCtx&) -> EditResult<> { return {}; };
  ASSERT_TRUE(session.apply(id, Edit::RotatePages{{0}, 90}));
  EXPECT_EQ(doc().bytes, source);
  EXPECT_EQ(probe->pools.back().bytes, source);
}

}  // namespace
}  // namespace tavrel::engine
