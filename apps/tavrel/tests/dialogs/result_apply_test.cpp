// Applying what confirmed dialogs asked for: the fixed order of the steps,
// the comment and field edits and the bulk field errors.
#include <gtest/gtest.h>

#include <algorithm>

#include "comments/dialogs/props_draft.h"
#include "dialogs/result_apply.h"
#include "engine/enablement.h"
#include "forms/fields/field_drafts.h"
#include "forms/prepare/prepare.h"
#include "print/print_state.h"
#include "recording_app.h"

namespace tavrel::desktop {
namespace {

using engine::Edit;
using testing::open_tab;
using Kind = Dialog::Kind;

// Records the operations the steps hand over and the edits applied, in
// order; the edits still reach the engine.
class ApplyApp : public testing::RecordingApp {
 public:
  // Reverting is a virtual call on the app rather than an entry of the dialog table, so it is
  // logged by an override. The override does nothing else, so no document is really reverted.
  void revert_active() override { calls.push_back("revert"); }
  // These five steps end in the confirm handler of their dialog kind. Each handler is swapped for
  // one that logs, so the order can be checked without extracting, splitting or recognizing
  // anything.
  ApplyApp() {
    record(Kind::Extract, "extract");
    record(Kind::SummarizeComments, "summarize");
    record(Kind::Split, "split");
    record(Kind::RecognizeText, "ocr");
    record(Kind::AccessibilityOptions, "accessibility");
  }
  // The handler outlives this call, so it copies `call`, while `this` is kept as a plain pointer:
  // the app must stay at its address as long as its table is used.
  void record(Kind kind, std::string call) {
    dialogs::DialogKind entry;
    entry.confirm = [this, call](DialogOutcome&, Dialog) { calls.push_back(call); };
    dialog_kinds.fill(kind, std::move(entry));
  }
  std::vector<std::string> calls;
};

// An app with one document tab.
struct Applying {
  ApplyApp app;
  Applying() { open_tab(app, "Report.pdf"); }
  // The outcome goes in by reference because a step may change `close`, which the tests read
  // afterwards.
  void before(DialogOutcome& o, Dialog began = Dialog{Kind::About}) {
    dialogs::apply_before_close(app.room(), o, began);
  }
};

// The draft of a field of that full name, with `typed` in its "Name:" box.
prepare::FieldDraft typed_name(std::string full_name, std::size_t widget, std::string typed, engine::DocId doc = {}) {
  // The draft starts from the field itself and then gets the typed name, so the name is the one
  // difference that can produce a change. The default `doc` serves the tests that ask the draft
  // alone and apply nothing.
  forms::Field field;
  field.name = std::move(full_name);
  prepare::FieldDraft draft = prepare::FieldDraft::of(field, widget);
  draft.name = std::move(typed);
  draft.doc = doc;
  return draft;
}

// The flags are set in another order than the expected one, so the log shows the order of the
// steps and not that of the assignments. Both halves, before and after closing, write to the same
// log; it does not tell which half ran a step.
TEST(ApplyResults, StepsRunInTheirFixedOrder) {
  Applying a;
  a.app.dialog = Dialog{Kind::Extract};
  DialogOutcome o;
  o.extract = true;
  o.revert = true;
  o.summarize = true;
  o.split_plan = files::SplitPlan{{1}};
  o.accessibility = true;
  o.ocr = true;
  a.before(o);
  dialogs::apply_after_close(a.app.room(), o, Dialog{Kind::Extract});
  EXPECT_EQ(a.app.calls, (std::vector<std::string>{"revert", "summarize", "extract", "split", "ocr", "accessibility"}));
  // Printing that did not start keeps the dialog open.
  print_ui::PrintDraft& draft = a.app.room().state<print_ui::PrintState>().draft;
  draft.page_choice = print_ui::PageChoice::Pages;
  // The open document has one page, so page 9 falls outside 1–1 and printing is refused before it
  // starts.
  draft.range_text = "9";
  DialogOutcome print;
  print.print = true;
  print.close = true;
  a.before(print, Dialog{Kind::Print});
  // `close` was true going in, so false here means that the print step itself withdrew it.
  EXPECT_FALSE(print.close);
  EXPECT_EQ(a.app.status, "page 9 is out of range (1–1)");
}

// The three arguments are what can differ between two results; `restylable` is the same in both,
// so it never accounts for an edit.
annot::Props style(std::optional<annot::Rgb> colour, bool locked, double opacity = 1) {
  annot::Props p;
  p.color = colour;
  p.locked = locked;
  p.opacity = opacity;
  p.restylable = true;
  return p;
}

TEST(ApplyResults, CommentPropertiesBecomeOneStep) {
  const annot::Rgb red{1, 0, 0};
  const annot::Rgb blue{0, 0, 1};
  struct Case {
    std::string_view name;
    annot::Props opened, edited;
    std::vector<std::size_t> kinds;  // the edits' variant indexes
    bool batch;
  };
  // The indexes are taken from sample edits, so the table holds no numbers that depend on the
  // order of the variant's alternatives.
  const std::size_t lock = Edit(Edit::SetLocked{}).index();
  const std::size_t look = Edit(Edit::SetAnnotationStyle{}).index();
  // The order in `kinds` matters: unlocking comes before the restyle. The opacity row differs by
  // 0.0000004, which is below the tolerance of 0.000001 and so gives no edit.
  const Case cases[] = {
      {"locked, new colour: the style alone", style(red, true), style(blue, true), {look}, false},
      {"unlocked with a new colour: unlock first", style(red, true), style(blue, false), {lock, look}, true},
      {"locked only: one lock edit", style(red, false), style(red, true), {lock}, false},
      {"opacity within 1e-6: nothing", style(red, false, 0.5), style(red, false, 0.5000004), {}, false},
      {"a removed colour is no change", style(red, false), style(std::nullopt, false), {}, false},
  };
  for (const Case& c : cases) {
    // The leading 0 and 2 say which annotation is meant; they come back as AnnotRef{0, 2} in the
    // lock edit checked below.
    const comment_props::PropsDraft draft{0, 2, c.opened, c.edited};
    const std::vector<Edit> edits = comment_props::edits(draft);
    std::vector<std::size_t> kinds;
    for (const Edit& e : edits) kinds.push_back(e.index());
    EXPECT_EQ(kinds, c.kinds) << c.name;
    // No edits give no step, one edit is handed on as it is, and two are wrapped in a batch so
    // that they form a single step.
    const auto step = dialogs::one_step(edits, "Change comment properties");
    EXPECT_EQ(step.has_value(), !c.kinds.empty()) << c.name;
    if (step) {
      EXPECT_EQ(step->as<Edit::Batch>() != nullptr, c.batch) << c.name;
      if (c.batch) {
        EXPECT_EQ(step->as<Edit::Batch>()->label, "Change comment properties");
      }
    }
  }
  // The unlock edit clears the lock, the lock edit sets it.
  const auto unlock = comment_props::edits({0, 2, style(red, true), style(blue, false)});
  EXPECT_FALSE(unlock[0].as<Edit::SetLocked>()->locked);
  EXPECT_EQ(unlock[0].as<Edit::SetLocked>()->annotation, (engine::AnnotRef{0, 2}));
  EXPECT_TRUE(comment_props::edits({0, 2, style(red, false), style(red, true)})[0].as<Edit::SetLocked>()->locked);
}

// Two text fields "name" and "other" of a document, "Required" ticked Yes.
bulk_fields::Draft required_of(engine::DocId doc) {
  std::vector<forms::Field> listed(2);
  listed[0].name = "name";
  listed[1].name = "other";
  for (forms::Field& f : listed) f.widgets.emplace_back();
  bulk_fields::Reader read;
  // Both fields report the same default look, so the draft can be built without a document to read
  // appearances from.
  read.look = [](const forms::Field&) { return std::optional<forms::author::Look>(forms::author::Look{}); };
  auto draft = bulk_fields::Draft::build(listed, {"name", "other"}, read);
  EXPECT_TRUE(draft) << draft.error();
  draft->document = doc;
  draft->required.tick = true;
  draft->required.value = true;
  return *draft;
}

TEST(ApplyResults, BulkFieldErrorsKeepTheDialogOpen) {
  Applying a;
  const engine::DocId doc = a.app.tabs[0].doc_id;
  // Each call starts from a fresh outcome with `close` set, so the returned value tells whether
  // this attempt kept the dialog open.
  auto confirm = [&] {
    DialogOutcome o;
    o.bulk_fields = true;
    o.close = true;
    a.before(o, Dialog{Kind::BulkFieldProps});
    return o.close;
  };
  EXPECT_FALSE(confirm()) << "no draft";
  // Without a draft there is no place for a message, and the status line stays unset too.
  EXPECT_EQ(a.app.status, std::nullopt);

  // The id is moved away from that of the open tab, so the draft belongs to another document than
  // the one in front.
  a.app.field_drafts->bulk = required_of(engine::DocId{doc.value + 100});
  EXPECT_FALSE(confirm());
  EXPECT_EQ(a.app.field_drafts->bulk->message, "The document changed while you were editing field properties.");

  // The document holds neither field: the first one named is gone.
  a.app.field_drafts->bulk->document = doc;
  EXPECT_FALSE(confirm());
  // The word "name" in this message is the name of the first field, not part of the wording; for
  // the second field it would be "other".
  EXPECT_EQ(a.app.field_drafts->bulk->message, "The field name no longer exists.");

  // The document is gone from the session while its tab stays.
  a.app.session.close(doc);
  EXPECT_FALSE(confirm());
  EXPECT_EQ(a.app.field_drafts->bulk->message, "The document is no longer open.");
}

TEST(ApplyResults, ConfirmedFieldPropertiesAreOneStepAndSelectTheRename) {
  ApplyApp app;
  open_tab(app, "form.pdf", engine::testing::form_pdf());
  const engine::DocId id = app.tabs[0].doc_id;
  // The pointer is fetched once and read again after the edits, so the checks below rely on the
  // session keeping the document at the same address.
  const engine::Document* doc = app.session.get(id);
  auto made = bulk_fields::Draft::make(*doc, {"a", "b"});
  ASSERT_TRUE(made) << made.error();
  // Nothing ticked closes it without a step.
  app.field_drafts->bulk = *made;
  DialogOutcome untouched;
  untouched.bulk_fields = true;
  dialogs::apply_before_close(app.room(), untouched, Dialog{Kind::BulkFieldProps});
  EXPECT_TRUE(untouched.close);
  // An undo label would mean that a step was recorded; its absence shows that closing left the
  // document's history alone.
  EXPECT_FALSE(engine::commands::facts_of(*doc).undo_label);

  // The app received a copy, so `made` is still the unticked draft and can be ticked and handed
  // over a second time.
  made->required.tick = true;
  made->required.value = true;
  app.field_drafts->bulk = *made;
  DialogOutcome bulk;
  bulk.bulk_fields = true;
  dialogs::apply_before_close(app.room(), bulk, Dialog{Kind::BulkFieldProps});
  EXPECT_TRUE(bulk.close);
  EXPECT_FALSE(app.field_drafts->bulk->message);
  EXPECT_EQ(engine::commands::facts_of(*doc).undo_label, "Change field properties");

  // The spaces around the typed name must be trimmed: the field is expected as "total" both in the
  // selection and in the document.
  app.field_drafts->one = typed_name("a", 0, " total ", id);
  DialogOutcome one;
  one.field_props = true;
  dialogs::apply_before_close(app.room(), one, Dialog{Kind::FieldProps});
  EXPECT_FALSE(app.field_drafts->one) << "the draft is taken";
  // The selection has to follow the rename, since it would otherwise refer to "a", a name the
  // field has given up.
  ASSERT_TRUE(app.tabs[0].prepare->primary);
  EXPECT_EQ(app.tabs[0].prepare->primary->name, "total");
  EXPECT_TRUE(std::any_of(doc->info.fields.begin(), doc->info.fields.end(),
                          [](const inspect::Field& f) { return f.name == "total"; }));
}

TEST(ApplyResults, FieldRenameSelectsTheNewName) {
  struct Case {
    prepare::FieldDraft draft;
    std::string_view renamed;
    std::string_view name;
  };
  const Case cases[] = {
      {typed_name("form.person.name", 1, " surname "), "form.person.surname", "surname"},
      {typed_name("total", 0, "sum"), "sum", "sum"},
  };
  // renamed() keeps the parents and replaces the last part, so " surname " turns
  // "form.person.name" into "form.person.surname", while props() carries just the trimmed last
  // part. A name without dots is the same in both.
  for (const Case& c : cases) {
    EXPECT_EQ(c.draft.renamed(), c.renamed);
    ASSERT_TRUE(c.draft.props());
    EXPECT_EQ(c.draft.props()->name, std::string(c.name));
  }
  // The own name typed again changes nothing.
  EXPECT_FALSE(typed_name("form.person.name", 0, " name").props());
}

}  // namespace
}  // namespace tavrel::desktop
