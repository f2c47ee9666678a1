// The forms library through the engine: the field list of an open document
// with its widgets, the tab-order and field-deletion edits as undoable steps,
// refusals with the library's texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "engine/edit_job.h"
#include "engine_fixture.h"
#include "forms/author.h"
#include "forms/button.h"
#include "forms/listing.h"
#include "forms_rows.h"
#include "raw_png.h"

namespace tavrel::engine {
namespace {

using testing::form_pdf;

// Each test starts from its own session with form.pdf already open, so undo counts and probe
// counts begin anew. The helpers read the open document rather than a saved copy, which lets a
// test call them before and after an edit and compare the answers.
class FormsRowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Features features = testing::probed_features(probe);
    // The forms functions have to be in place before the features are moved into the session on
    // the next line; after that move the local object is no longer the one in use.
    plug_forms(features);
    session.emplace(std::move(features));
    id = *session->open("form.pdf", std::nullopt, form_pdf(), std::nullopt);
  }
  // The document is looked up by id on each call, so a check after an apply, an undo or a finished
  // job reads what the session holds then.
  Document& doc() { return *session->get(id); }
  // The field names in tab order.
  std::vector<std::string> tab_order() {
    // The rank comes first in the pair so that the plain sort goes by rank, with the name deciding
    // only between equal ranks. Widgets without a rank are left out, and a field with several
    // ranked widgets would appear once for each.
    std::vector<std::pair<std::size_t, std::string>> ranked;
    for (const FormField& f : *doc().fields)
      for (const FormWidget& w : f.widgets)
        if (w.tab) ranked.emplace_back(*w.tab, f.name);
    std::sort(ranked.begin(), ranked.end());
    std::vector<std::string> out;
    for (auto& [tab, name] : ranked) out.push_back(name);
    return out;
  }
  // Shared with the features built in SetUp, so a test can still read the counters after those
  // features have been moved into the session.
  std::shared_ptr<testing::Probe> probe = std::make_shared<testing::Probe>();
  // Optional because the session can only be built in SetUp, once its features are complete.
  std::optional<Session> session;
  DocId id;
};

TEST_F(FormsRowsTest, LookAndCheckStyleQueries) {
  const auto look = doc().field_look("a");
  ASSERT_TRUE(look);
  // A field with nothing special about it gives a default Look, while an unknown name gives no
  // value; callers can tell the two apart.
  EXPECT_EQ(*look, forms::author::Look{});
  EXPECT_EQ(doc().field_look("missing"), std::nullopt);
  // Only check boxes and radio buttons have a check style.
  EXPECT_EQ(doc().field_check_style("orphan"), forms::author::CheckStyle::Check);
  // An existing field of another kind and a name that does not exist both give no value here, so
  // the answer alone does not say which of them it was.
  EXPECT_EQ(doc().field_check_style("a"), std::nullopt);
  EXPECT_EQ(doc().field_check_style("missing"), std::nullopt);
}

TEST_F(FormsRowsTest, TheFieldListWithItsWidgets) {
  const auto& fields = *doc().fields;
  std::vector<std::string> names;
  for (const FormField& f : fields) names.push_back(f.name);
  // The list order is not the tab order: "orphan" is last here but comes before "d" in the check
  // of tab_order() below.
  EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "d", "orphan"}));
  EXPECT_EQ(fields[3].kind, FieldKind::CheckBox);
  ASSERT_EQ(fields[2].widgets.size(), 1u);
  const FormWidget& d = fields[2].widgets[0];
  // The widget is object 21 while its field, checked below, is object 20, so the two references
  // must not be swapped. The page is an index from zero, and rank 3 is likewise the fourth place
  // in the tab order.
  EXPECT_EQ(d.ref, (ObjRef{21, 0}));
  EXPECT_EQ(d.page, 1u);
  EXPECT_EQ(d.rect, (Rect4{100, 500, 200, 520}));
  EXPECT_EQ(d.tab, 3u);
  EXPECT_EQ(fields[2].ref, (ObjRef{20, 0}));
  EXPECT_EQ(tab_order(), (std::vector<std::string>{"a", "b", "orphan", "d"}));
  const auto notes = doc().repair_log();
  // Searched for rather than compared with the whole log, so that other repair notes do not break
  // the test.
  EXPECT_NE(std::find(notes.begin(), notes.end(),
                      "the form's /Fields list omits 1 field; it was read from the page annotations"),
            notes.end());
}

TEST_F(FormsRowsTest, TabOrderEditsAreUndoableSteps) {
  // The first member lists the pages to reorder as indexes from zero, and the second selects the
  // order. With this choice "b" comes before "a", the reverse of the order the file opened with.
  ASSERT_TRUE(session->apply(id, Edit::SetTabOrder{{0, 1}, 0}));
  EXPECT_EQ(doc().editor->undo.back().label, "Set tab order");
  EXPECT_EQ(tab_order(), (std::vector<std::string>{"b", "a", "orphan", "d"}));

  // With true the field moves one place later: b, a, orphan becomes b, orphan, a. The step carries
  // the same label as SetTabOrder, so the undo checks below compare the resulting orders as well
  // as the labels.
  ASSERT_TRUE(session->apply(id, Edit::MoveInTabOrder{"a", true}));
  EXPECT_EQ(tab_order(), (std::vector<std::string>{"b", "orphan", "a", "d"}));
  EXPECT_EQ(doc().editor->undo.back().label, "Set tab order");

  EXPECT_EQ(*session->undo(id), "Set tab order");
  EXPECT_EQ(tab_order(), (std::vector<std::string>{"b", "a", "orphan", "d"}));
  EXPECT_EQ(*session->undo(id), "Set tab order");
  EXPECT_EQ(tab_order(), (std::vector<std::string>{"a", "b", "orphan", "d"}));
}

TEST_F(FormsRowsTest, DeletingAFieldAndUndoingIt) {
  ASSERT_TRUE(session->apply(id, Edit::DeleteField{"d"}));
  EXPECT_EQ(doc().editor->undo.back().label, "Delete field");
  EXPECT_EQ(tab_order(), (std::vector<std::string>{"a", "b", "orphan"}));
  EXPECT_EQ(*session->undo(id), "Delete field");
  EXPECT_EQ(tab_order(), (std::vector<std::string>{"a", "b", "orphan", "d"}));

  // A selection's deletion is one step, all of it or nothing.
  const auto deletion = [](std::vector<std::string> names) {
    // The batch's own label is what the undo step carries, which is why undo returns "Delete
    // fields" below and not the "Delete field" of a single deletion.
    Edit::Batch batch{"Delete fields", {}};
    for (std::string& name : names) batch.edits.emplace_back(Edit::DeleteField{std::move(name)});
    return Edit(std::move(batch));
  };
  // The unknown name stands between two good ones, so the deletion of "a" comes before the
  // failure. The unchanged order afterwards shows that this first part was dropped too.
  auto refused = session->apply(id, deletion({"a", "zz", "d"}));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().display(), "there is no field named \"zz\"");
  EXPECT_EQ(tab_order(), (std::vector<std::string>{"a", "b", "orphan", "d"}));
  // The names are given in another order than the tab order; a single undo still puts all three
  // back in their old places.
  ASSERT_TRUE(session->apply(id, deletion({"d", "orphan", "a"})));
  EXPECT_EQ(tab_order(), (std::vector<std::string>{"b"}));
  EXPECT_EQ(*session->undo(id), "Delete fields");
  EXPECT_EQ(tab_order(), (std::vector<std::string>{"a", "b", "orphan", "d"}));
}

// A change made on another thread is taken in as apply takes it in, unless
// the document changed meanwhile.
TEST_F(FormsRowsTest, AJobOnAnotherThreadIsOneStepWhileTheDocumentStays) {
  // Making the job does not carry out the edit. It takes three steps in this order: edit_job on
  // the session, run on any thread, then finish_job to bring the result into the document.
  auto job = session->edit_job(id, Edit::DeleteField{"d"});
  ASSERT_TRUE(job) << job.error().display();
  EXPECT_FALSE(job->ran());
  // Taken after the job is made, so the difference counts only what run and finish_job read.
  const int read = probe->inspections;
  // The join ends the thread before the probe and the document are read again, so the checks below
  // do not race with the job.
  std::thread([&] { job->run(); }).join();
  EXPECT_EQ(probe->inspections, read + 1) << "the new bytes are read on the job's thread";
  EXPECT_EQ(tab_order(), (std::vector<std::string>{"a", "b", "orphan", "d"})) << "nothing changes until it is taken in";
  ASSERT_TRUE(session->finish_job(*job));
  EXPECT_EQ(tab_order(), (std::vector<std::string>{"a", "b", "orphan"}));
  EXPECT_EQ(probe->inspections, read + 1) << "and not again";
  EXPECT_EQ(doc().editor->undo.back().label, "Delete field");
  EXPECT_TRUE(doc().modified);
  EXPECT_EQ(*session->undo(id), "Delete field");
  EXPECT_EQ(tab_order(), (std::vector<std::string>{"a", "b", "orphan", "d"}));

  // The document changed after the job was made; a job never run; a job
  // whose edit fails.
  auto late = session->edit_job(id, Edit::DeleteField{"a"});
  ASSERT_TRUE(late);
  late->run();
  // Deleting "b" has nothing to do with the job's own edit of "a", yet it is enough to make the
  // job stale: the check is on the document having changed, not on the two edits clashing.
  ASSERT_TRUE(session->apply(id, Edit::DeleteField{"b"}));
  const auto refused = session->finish_job(*late);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().display(), "the document changed while the change was made; nothing was changed");
  // Made after "b" was deleted, so this job is not stale and is refused only because run was never
  // called.
  auto idle = session->edit_job(id, Edit::DeleteField{"a"});
  ASSERT_TRUE(idle);
  EXPECT_EQ(session->finish_job(*idle).error().display(), "the change did not run");
  // An unknown field name does not stop the job from being made. The error arises in run, which
  // returns nothing here, and is handed over by finish_job.
  auto failing = session->edit_job(id, Edit::DeleteField{"zz"});
  ASSERT_TRUE(failing);
  failing->run();
  EXPECT_EQ(session->finish_job(*failing).error().display(), "there is no field named \"zz\"");
  EXPECT_EQ(tab_order(), (std::vector<std::string>{"a", "orphan", "d"}));
  // The one step left is the deletion of "b": the first job's step was undone, and the three
  // refused jobs added none.
  EXPECT_EQ(doc().editor->undo.size(), 1u);
  // Scripts run only on the session's thread.
  EXPECT_FALSE(session->edit_job(id, Edit::FillField{"a", FieldValue{FieldValue::Text{"x"}}}));
}

TEST_F(FormsRowsTest, RefusalsChangeNothing) {
  struct Case {
    Edit edit;
    EditError::Kind kind;
    const char* text;
  };
  // Page indexes count from zero and the messages from one, so index 7 is reported as page 8. In
  // that case page index 1 is valid, but the edit is still refused as a whole. The kind separates
  // a refusal by the forms library from an argument the engine does not accept.
  const Case cases[] = {
      {Edit::DeleteField{"zz"}, EditError::Kind::Form, "there is no field named \"zz\""},
      {Edit::MoveInTabOrder{"zz", true}, EditError::Kind::Form, "there is no field named \"zz\""},
      {Edit::SetTabOrder{{1, 7}, 1}, EditError::Kind::Form, "page 8 does not exist"},
      {Edit::SetTabOrder{{0}, 4}, EditError::Kind::Invalid, "unknown tab order 4"},
  };
  for (const Case& c : cases) {
    auto applied = session->apply(id, c.edit);
    ASSERT_FALSE(applied) << c.text;
    EXPECT_EQ(applied.error().kind(), c.kind) << c.text;
    EXPECT_EQ(applied.error().display(), c.text);
  }
  // The cases share one document with no reset between them, so these two checks cover them all:
  // no undo step, and no object in the overlay of edited objects.
  EXPECT_TRUE(doc().editor->undo.empty());
  EXPECT_TRUE(doc().editor->graph.overlay().empty());
}

TEST_F(FormsRowsTest, FillingAndClearingAreUndoableSteps) {
  const auto value_of = [&](std::string_view name) {
    for (const FormField& f : *doc().fields)
      if (f.name == name) return f.values;
    // A marker for "no such field", which keeps a missing field apart from one that has no value
    // and gives an empty list.
    return std::vector<std::string>{"?"};
  };
  ASSERT_TRUE(session->apply(id, Edit::FillField{"a", FieldValue{FieldValue::Text{"hello"}}}));
  EXPECT_EQ(doc().editor->undo.back().label, "Fill in a");
  EXPECT_EQ(value_of("a"), (std::vector<std::string>{"hello"}));
  ASSERT_TRUE(session->apply(id, Edit::FillField{"orphan", FieldValue{FieldValue::Check{true}}}));
  // A ticked box reads back as the name of its on state, not as a boolean.
  EXPECT_EQ(value_of("orphan"), (std::vector<std::string>{"Yes"}));

  // Only the named fields are cleared, so "orphan" keeps its value. Undo brings back the text of
  // "a" without touching the earlier fill steps.
  ASSERT_TRUE(session->apply(id, Edit::ResetForm{std::vector<std::string>{"a"}}));
  EXPECT_EQ(doc().editor->undo.back().label, "Clear form");
  // A cleared field has an empty list of values, not a list holding one empty string.
  EXPECT_TRUE(value_of("a").empty());
  EXPECT_EQ(value_of("orphan"), (std::vector<std::string>{"Yes"}));
  EXPECT_EQ(*session->undo(id), "Clear form");
  EXPECT_EQ(value_of("a"), (std::vector<std::string>{"hello"}));

  const auto refused = session->apply(id, Edit::FillField{"a", FieldValue{FieldValue::Check{true}}});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().display(), "\"a\" is a Text field and can't take Check(true)");
  EXPECT_EQ(session->apply(id, Edit::ResetForm{std::vector<std::string>{"zz"}}).error().display(),
            "there is no field named \"zz\"");
}

TEST_F(FormsRowsTest, ValuesWithoutScriptsForFormData) {
  // These functions change the graph they are given directly, with no undo step, so the test
  // passes a clone and leaves the open document alone.
  cos::Document copy = doc().editor->graph.clone();
  ASSERT_TRUE(session->features().forms.set_value_without_scripts(copy, "b", FieldValue{FieldValue::Text{"x"}}));
  EXPECT_EQ(session->features().forms.set_value_without_scripts(copy, "zz", FieldValue{FieldValue::Text{"x"}}).error(),
            "there is no field named \"zz\"");
}

// Authoring through the engine: each change one undo step with its label,
// and a refused change leaves the document as it was, also where the library
// had already set the form up.
class AuthoringRowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Features features;
    plug_forms(features);
    session.emplace(std::move(features));
    id = *session->open("plain.pdf", std::nullopt, testing::make_pdf(3), std::nullopt);
  }
  Document& doc() { return *session->get(id); }
  // The result points into the document's own list, so the tests look the field up again after
  // each edit instead of keeping the pointer. Null means there is no field of that name.
  const FormField* field(std::string_view name) {
    for (const FormField& f : *doc().fields)
      if (f.name == name) return &f;
    return nullptr;
  }
  // Without a name the engine picks one from the kind of field, such as Text1 or Image1. The
  // rectangle is the same for each call, 144 wide and 22 high, so fields on one page overlap,
  // which is accepted.
  EditResult<> add(forms::author::NewField kind, std::optional<std::string> name = std::nullopt, PageIndex page = 0) {
    return session->apply(id, Edit::AddField{std::move(name), std::move(kind), page, Rect4{100, 100, 244, 122}});
  }
  std::optional<Session> session;
  DocId id;
};

using NewField = forms::author::NewField;

TEST_F(AuthoringRowsTest, AddDuplicateAndImageAreUndoableSteps) {
  ASSERT_TRUE(add(NewField{NewField::Text{}}));
  EXPECT_EQ(doc().editor->undo.back().label, "Add field");
  ASSERT_NE(field("Text1"), nullptr);
  ASSERT_TRUE(add(NewField{NewField::Image{}}));
  ASSERT_NE(field("Image1"), nullptr);

  // Duplicating adds widgets to the same field instead of making new fields: one widget plus one
  // on each of page indexes 1 and 2 makes the three checked below.
  ASSERT_TRUE(session->apply(id, Edit::DuplicateField{"Text1", {1, 2}}));
  EXPECT_EQ(doc().editor->undo.back().label, "Duplicate field");
  EXPECT_EQ(field("Text1")->widgets.size(), 3u);

  // Red and green, then blue and white.
  const std::vector<std::uint8_t> rows = {0, 255, 0, 0, 0, 255, 0, 0, 0, 0, 255, 255, 255, 255};
  // Each of the two rows is seven bytes: a leading PNG filter byte of zero, then two pixels of
  // three bytes.
  const auto png = create::testing::raw_png(2, 2, 2, false, rows);
  ASSERT_TRUE(
      session->apply(id, Edit::SetButtonImage{"Image1", std::make_shared<const cos::Buffer>(png.begin(), png.end())}));
  EXPECT_EQ(doc().editor->undo.back().label, "Set the image of Image1");
  const cos::Document& graph = doc().editor->graph;
  // The image is reached from the field's own object through /MK and its /I reference, which leads
  // to the icon stream.
  const auto mk = graph.get(field("Image1")->ref)->as_dict()->get("MK");
  const auto icon = graph.get(*mk->as_dict()->reference("I"));
  const auto data = icon->as_stream()->decoded();
  // The matrix stretches the unit square of the image to 2 by 2, so the icon follows the picture's
  // pixels and not the field's 144 by 22 rectangle.
  EXPECT_EQ(std::string(data->begin(), data->end()), "q 2 0 0 2 0 0 cm /Im0 Do Q\n") << "the picture's pixel size";

  // Four steps come off in reverse order. The two "Add field" undos remove Image1 and then Text1,
  // which leaves the field list empty again.
  EXPECT_EQ(*session->undo(id), "Set the image of Image1");
  EXPECT_EQ(*session->undo(id), "Duplicate field");
  EXPECT_EQ(field("Text1")->widgets.size(), 1u);
  EXPECT_EQ(*session->undo(id), "Add field");
  EXPECT_EQ(*session->undo(id), "Add field");
  EXPECT_TRUE(doc().fields->empty());
}

// A new name is chosen from the fields listed after the last change, and
// within a batch from the working copy itself: never twice the same.
TEST_F(AuthoringRowsTest, NewNamesFollowTheFieldsAlreadyThere) {
  const auto names = [&] {
    std::vector<std::string> out;
    for (const FormField& f : *doc().fields) out.push_back(f.name);
    return out;
  };
  ASSERT_TRUE(add(NewField{NewField::Text{}}));
  ASSERT_TRUE(add(NewField{NewField::Text{}}));
  EXPECT_EQ(names(), (std::vector<std::string>{"Text1", "Text2"}));
  // The same unnamed edit is used twice in one batch. Its name is settled when the edit is
  // applied, so the copies become Text3 and Text4.
  const Edit::AddField one{std::nullopt, NewField{NewField::Text{}}, 1, Rect4{100, 100, 244, 122}};
  ASSERT_TRUE(session->apply(id, Edit::Batch{"Add fields", {Edit(one), Edit(one)}}));
  EXPECT_EQ(names(), (std::vector<std::string>{"Text1", "Text2", "Text3", "Text4"}));
  ASSERT_TRUE(session->undo(id));
  // Undoing the batch frees both names, and the next field is Text3 again rather than Text5: the
  // number comes from the fields present, not from a running count.
  ASSERT_TRUE(add(NewField{NewField::Text{}}, std::nullopt, 2));
  EXPECT_EQ(names(), (std::vector<std::string>{"Text1", "Text2", "Text3"}));
  // A name given by the caller is used as it is or refused; no number is added to make it unique.
  const auto taken = add(NewField{NewField::Text{}}, "Text2");
  ASSERT_FALSE(taken);
  EXPECT_EQ(taken.error().display(), "a field named \"Text2\" already exists");
}

TEST_F(AuthoringRowsTest, RefusalsChangeNothing) {
  struct Case {
    Edit edit;
    const char* text;
  };
  // Some cases also pin the order of the checks. DuplicateField has both an unknown field and a
  // page that does not exist, and the field is reported. SetButtonImage names a field that is not
  // there, but the unreadable image is reported first. The plain string stands where a NewField is
  // expected, and a record of the wrong type counts as missing.
  const Case cases[] = {
      // Refused after the form set-up: no form is left behind.
      {Edit::AddField{std::nullopt, NewField{NewField::Radio{"Off", std::nullopt}}, 0, Rect4{0, 0, 20, 20}},
       "a radio button needs an export value other than Off"},
      {Edit::AddField{std::nullopt, NewField{NewField::Text{}}, 5, Rect4{0, 0, 20, 20}}, "page 6 does not exist"},
      {Edit::AddField{std::nullopt, std::string("not a field"), 0, Rect4{0, 0, 20, 20}}, "the new field is missing"},
      {Edit::DuplicateField{"Text1", {5}}, "there is no field named \"Text1\""},
      {Edit::SetButtonImage{"Image1", std::make_shared<const cos::Buffer>(cos::Buffer{'x'})},
       "Image1: use a PNG, JPEG, JPEG 2000, TIFF, GIF or BMP image"},
  };
  for (const Case& c : cases) {
    auto applied = session->apply(id, c.edit);
    ASSERT_FALSE(applied) << c.text;
    EXPECT_EQ(applied.error().display(), c.text);
  }
  EXPECT_TRUE(doc().editor->undo.empty());
  EXPECT_TRUE(doc().editor->graph.overlay().empty());

  ASSERT_TRUE(add(NewField{NewField::Text{}}));
  const auto text =
      session->apply(id, Edit::SetButtonImage{"Text1", std::make_shared<const cos::Buffer>(cos::Buffer{'x'})});
  ASSERT_FALSE(text);
  const std::vector<std::uint8_t> rows = {0, 1, 2, 3};
  // A readable image is needed to get as far as the check of the field's kind. Its single row is a
  // filter byte and one pixel of three bytes.
  const auto png = create::testing::raw_png(1, 1, 2, false, rows);
  const auto refused =
      session->apply(id, Edit::SetButtonImage{"Text1", std::make_shared<const cos::Buffer>(png.begin(), png.end())});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().display(), "Text1 is not a button or image field");
  EXPECT_EQ(doc().editor->undo.size(), 1u);
}

TEST_F(AuthoringRowsTest, TheRedrawSeam) {
  // The caption "Go" does not name the field; the name comes from the kind, hence Button1 below.
  ASSERT_TRUE(add(NewField{NewField::Button{"Go"}}));
  cos::Document copy = doc().editor->graph.clone();
  ASSERT_TRUE(session->features().forms.redraw_field(copy, "Button1"));
  EXPECT_EQ(session->features().forms.redraw_field(copy, "zz").error(), "there is no field named \"zz\"");
}

TEST(FormsFeature, ButtonActionsTravelUnread) {
  cos::testing::TestFile f;
  f.object(1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [10 0 R] >> >>");
  f.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  f.object(3, "<< /Type /Page /Parent 2 0 R /Annots [10 0 R] >>");
  f.object(10, "<< /Subtype /Widget /T (go) /FT /Btn /Ff 65536 /Rect [0 0 1 1] /A << /S /Named /N /NextPage >> >>");
  f.xref_table("/Size 11 /Root 1 0 R");
  Session session;
  const DocId id = *session.open("button.pdf", std::nullopt, f.buffer(), std::nullopt);
  const auto& fields = *session.get(id)->fields;
  ASSERT_EQ(fields.size(), 1u);
  ASSERT_TRUE(fields[0].button_action);
  // The action is carried as a std::any. The pointer form of any_cast gives null for another type
  // instead of throwing, so the next check can fail cleanly.
  const auto* action = std::any_cast<forms::af::ButtonAction>(&*fields[0].button_action);
  ASSERT_NE(action, nullptr);
  EXPECT_EQ(*action, (forms::af::ButtonAction{forms::af::ButtonAction::Named{"NextPage"}}));
}

// More records than the megabyte the conversion gives back at a time: the
// engine's list holds every field of the form's listing, in its order.
TEST(FormsFeature, ALargeFormListsEveryFieldInOrder) {
  constexpr std::uint32_t kFields = 3'000;
  cos::testing::TestFile f;
  std::string refs;
  // The same references serve as the form's /Fields and the page's /Annots, so each object is both
  // a field and its only widget.
  for (std::uint32_t i = 0; i < kFields; ++i) refs += std::to_string(10 + i) + " 0 R ";
  f.object(1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [" + refs + "] >> >>");
  f.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  f.object(3, "<< /Type /Page /Parent 2 0 R /Annots [" + refs + "] >>");
  for (std::uint32_t i = 0; i < kFields; ++i) {
    const std::string n = std::to_string(i);
    // Field 0 is f0 with value v0 and the rectangle 0 0 10 1. Every third field, starting with the
    // first, also has a validation script, so the comparison of actions below meets fields with
    // and without one.
    f.object(10 + i,
             "<< /Subtype /Widget /FT /Tx /T (f" + n + ") /V (v" + n + ") /Rect [0 " + n + " 10 " +
                 std::to_string(i + 1) + "]" +
                 (i % 3 ? "" : " /AA << /V << /S /JavaScript /JS (AFRange_Validate\\(true,0,true,9\\);) >> >>") +
                 " >>");
  }
  // The size is one more than the highest object number: the last field is object 3009, so 3010.
  f.xref_table("/Size " + std::to_string(10 + kFields) + " /Root 1 0 R");
  Session session;
  const DocId id = *session.open("large.pdf", std::nullopt, f.buffer(), std::nullopt);
  const Document& doc = *session.get(id);
  // The expected list comes from calling the library directly on the same graph. The sizes are
  // asserted first because the loop indexes both lists.
  const std::vector<forms::Field> listed = forms::fields(doc.editor->graph);
  ASSERT_EQ(listed.size(), kFields);
  ASSERT_EQ(doc.fields->size(), kFields);
  for (std::size_t i = 0; i < kFields; ++i) {
    const FormField& field = (*doc.fields)[i];
    EXPECT_EQ(field.name, listed[i].name);
    EXPECT_EQ(field.ref, listed[i].object);
    EXPECT_EQ(field.values, listed[i].value);
    EXPECT_EQ(field.actions, listed[i].actions);
    ASSERT_EQ(field.widgets.size(), 1u);
    EXPECT_EQ(field.widgets[0].tab, listed[i].widgets[0].tab);
  }
  // The loop only shows that the two lists agree; this ties the last entry to the file's own last
  // field, number 2999 counting from zero.
  EXPECT_EQ((*doc.fields)[kFields - 1].name, "f2999");
}

// Field properties through the engine: one step each, refusals and batches
// that change nothing, and one undo for a whole batch.
class FieldPropsRowTest : public FormsRowsTest {
 protected:
  // Static helpers build the edits without applying them, so they can be put in a table of cases
  // or nested in a batch.
  static Edit change(std::string name, forms::author::FieldProps props) {
    return Edit::SetFieldProps{std::move(name), std::move(props)};
  }
  // The locked member is left unset on purpose. Unset does not mean unlock, so this change is
  // refused on a locked field.
  static forms::author::FieldProps read_only() {
    forms::author::FieldProps p;
    p.read_only = true;
    return p;
  }
  static Edit batch(std::vector<Edit> edits) { return Edit::Batch{"Change field properties", std::move(edits)}; }
  // One entry per field in list order, here a, b, d, orphan.
  std::vector<std::uint32_t> flags() {
    std::vector<std::uint32_t> out;
    for (const FormField& f : *doc().fields) out.push_back(f.flags);
    return out;
  }
};

TEST_F(FieldPropsRowTest, OneStepAndARename) {
  forms::author::FieldProps p;
  p.name = " total ";
  p.tooltip = "Sum";
  ASSERT_TRUE(session->apply(id, change("a", p)));
  EXPECT_EQ(doc().editor->undo.back().label, "Change field properties");
  // The spaces around the new name are trimmed. The field is found by position because its name is
  // what changes.
  EXPECT_EQ((*doc().fields)[0].name, "total");
  EXPECT_EQ((*doc().fields)[0].tooltip, "Sum");
  EXPECT_EQ(*session->undo(id), "Change field properties");
  EXPECT_EQ((*doc().fields)[0].name, "a");
}

TEST_F(FieldPropsRowTest, RefusalsAndBatchesChangeNothing) {
  forms::author::FieldProps lock;
  lock.locked = true;
  // With "b" locked beforehand, the last case below fails in the middle of its batch. The step
  // count and flags are saved after this, so the lock is part of the state that must survive.
  ASSERT_TRUE(session->apply(id, change("b", lock)));
  const std::size_t steps = doc().editor->undo.size();
  const std::vector<std::uint32_t> before = flags();
  struct Case {
    Edit edit;
    const char* text;
  };
  // Both batches change "a" before they reach the field that fails, so the comparison of flags
  // would show a batch that was only partly taken back.
  const Case cases[] = {
      {change("zz", read_only()), "there is no field named \"zz\""},
      {Edit::SetFieldProps{"a", LibraryRecord{}}, "the field properties are missing"},
      {batch({change("a", read_only()), change("d", read_only()), change("zz", read_only())}),
       "there is no field named \"zz\""},
      {batch({change("a", read_only()), change("b", read_only()), change("d", read_only())}),
       "b is locked: unlock it first"},
  };
  for (const Case& c : cases) {
    auto applied = session->apply(id, c.edit);
    ASSERT_FALSE(applied) << c.text;
    EXPECT_EQ(applied.error().display(), c.text);
    EXPECT_EQ(doc().editor->undo.size(), steps) << c.text;
    EXPECT_EQ(flags(), before) << c.text;
  }

  forms::author::FieldProps unlock = read_only();
  // Setting locked to false in the same change lets it through on the locked "b", with no separate
  // unlocking step before it.
  unlock.locked = false;
  ASSERT_TRUE(session->apply(id, batch({change("a", unlock), change("b", unlock), change("d", unlock)})));
  EXPECT_EQ(doc().editor->undo.size(), steps + 1);
  EXPECT_EQ(doc().editor->undo.back().label, "Change field properties");
  // The read-only flag has the value 1 and is now set on a, b and d, while "orphan" was not in the
  // batch and keeps its old flags.
  EXPECT_EQ(flags(), (std::vector<std::uint32_t>{1, 1, 1, before[3]}));
  EXPECT_EQ(*session->undo(id), "Change field properties");
  EXPECT_EQ(flags(), before) << "one undo restores every field";
}

TEST_F(FieldPropsRowTest, ActionsTravelWithTheProperties) {
  using forms::actions::FieldAction;
  using forms::actions::Trigger;
  forms::author::FieldProps p;
  p.actions = forms::actions::Pairs{{Trigger::MouseUp, FieldAction{FieldAction::GoTo{1}}},
                                    {Trigger::Blur, FieldAction{FieldAction::JavaScript{"x"}}}};
  ASSERT_TRUE(session->apply(id, change("a", p)));
  // Read back from the graph by the library and not from the engine's field list, which shows that
  // the actions were really written to the document.
  auto read = forms::actions::field_actions(doc().editor->graph, "a");
  ASSERT_TRUE(read);
  EXPECT_EQ(*read, *p.actions);
  // Targets are page indexes from zero, so 2 means page 3, which this document does not have,
  // while index 1 was accepted above.
  p.actions = forms::actions::Pairs{{Trigger::MouseUp, FieldAction{FieldAction::GoTo{2}}}};
  EXPECT_EQ(session->apply(id, change("a", p)).error().display(), "the document has no page 3");
  // The refused change held one action; finding two shows that the earlier pair was not replaced.
  EXPECT_EQ(forms::actions::field_actions(doc().editor->graph, "a")->size(), 2u);
}

}  // namespace
}  // namespace tavrel::engine
