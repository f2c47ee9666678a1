// Field Properties with the real engine: one "OK" on a generated form is one
// undo step, the saved file passes qpdf's check and holds every change; an
// untouched "OK" and one after a switch of documents change nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "dialogs/result_apply.h"
#include "engine/enablement.h"
#include "forms/fields/field_drafts.h"
#include "forms/prepare/prepare.h"
#include "recording_app.h"
#include "saved_fields.h"
#include "test_files.h"

namespace tavrel::desktop {
namespace {

namespace fs = std::filesystem;
namespace af = forms::af;
using engine::Edit;

// Every string of a JSON value, depth first.
void strings_of(const json::Value& v, std::vector<std::string>& out) {
  // A JSON value is a string, an object or an array at most, so a string ends its branch here.
  // Object keys are passed over: only the values below them are collected.
  if (const std::string* s = v.as_string()) out.push_back(*s);
  if (const json::Object* o = v.as_object()) {
    for (const auto& [key, member] : *o) strings_of(member, out);
  } else if (const json::Array* a = v.as_array()) {
    for (const json::Value& member : *a) strings_of(member, out);
  }
}

struct FormApp {
  testing::RecordingApp app;
  engine::DocId id;
  // Both fields lie on the first of the three pages, 100 wide and 20 high: Zip from y 100 and
  // Price from y 140. The tests read their undo depth after this set-up and compare with it.
  FormApp() {
    testing::open_tab(app, "form.pdf", engine::testing::make_pdf(3));
    id = app.tabs[0].doc_id;
    for (const char* name : {"Zip", "Price"}) {
      const double y = name[0] == 'Z' ? 100 : 140;
      EXPECT_TRUE(app.apply_edit(
          Edit::AddField{name, forms::author::NewField{forms::author::NewField::Text{}}, 0, {100, y, 200, y + 20}}));
    }
  }
  // The reference points into the app's draft slot, which ok() empties, so don't use it after
  // calling ok().
  prepare::FieldDraft& open(const std::string& name) {
    forms_ui::open_field_props(app.room(), name, 0);
    EXPECT_TRUE(app.field_drafts->one);
    return *app.field_drafts->one;
  }
  // Takes the dialog's closing route without drawing it: the outcome only says that OK was
  // pressed, and the values come from the draft held by the app.
  void ok() {
    DialogOutcome outcome;
    outcome.field_props = true;
    dialogs::apply_before_close(app.room(), outcome, Dialog{Dialog::Kind::FieldProps});
  }
  std::size_t undo_depth() const { return app.session.get(id)->editor->undo.size(); }
};

TEST(FieldPropsSaved, OneOkSendsEveryChangeAsOneStepAndSavesClean) {
  FormApp f;
  prepare::FieldDraft& d = f.open("Zip");
  EXPECT_EQ(d.other_fields, std::vector<std::string>{"Price"});
  // The spaces are there to be trimmed: the selection and the saved file must both hold
  // "PostCode".
  d.name = " PostCode ";
  d.tooltip = "Postal code";
  d.limit = true;
  d.max_length = 5;
  // In a PDF text field this flag is the comb, which has a meaning only together with a maximum
  // length, hence the limit of 5 above.
  d.flags |= 0x1000000;
  d.format.value = af::Format::Number{2, 0, 0, "$", true};
  d.validate = af::Validate{0.0, 100.0};
  d.calculate.value = af::Calculate::Simple{{"Price"}, af::Operation::Sum};
  // A quarter turn swaps width and height about the centre. Zip spans 100,100 to 200,120 with its
  // centre at 150,110, so the file must hold a 20 by 100 box from 140,60 to 160,160.
  prepare::rotate_to(d, 90);
  d.action = {"3", 4, forms::actions::Trigger::MouseUp};
  // add_action returns a message when it refuses the row and nothing when it takes it. Until this
  // call the action is only typed text in the row, not part of the field's actions.
  ASSERT_FALSE(prepare::add_action(d));
  const std::size_t before = f.undo_depth();
  f.ok();
  EXPECT_FALSE(f.app.field_drafts->one);
  EXPECT_EQ(f.undo_depth(), before + 1);
  EXPECT_EQ(engine::commands::facts_of(*f.app.session.get(f.id)).undo_label, "Change field properties");
  // The rename has to carry the selection along, since "Zip" no longer names a field.
  ASSERT_TRUE(f.app.tabs[0].prepare->primary);
  EXPECT_EQ(f.app.tabs[0].prepare->primary->name, "PostCode");

  const testing::TempDir dir;
  const fs::path saved = dir / "saved.pdf";
  ASSERT_TRUE(f.app.save_doc_to(f.id, saved.string()));
  EXPECT_NE(testing::peer_output({"/usr/bin/qpdf", "--check", saved.string()}), "failed");
  const testing::SavedFields fields(saved);
  ASSERT_EQ(fields.widgets.count("PostCode"), 1u);
  const json::Value& w = fields.widgets.at("PostCode").front();
  EXPECT_EQ(testing::listed_text(w["/TU"]), "Postal code");
  EXPECT_EQ(w["/MaxLen"].as_f64(), 5);
  EXPECT_NE(static_cast<std::uint32_t>(w["/Ff"].as_f64().value_or(0)) & 0x1000000, 0u);
  EXPECT_EQ(w["/MK"]["/R"].as_f64(), 90);
  const auto rect = testing::SavedFields::rect(w);
  ASSERT_TRUE(rect);
  EXPECT_EQ(*rect, (testing::Box{140, 60, 160, 160})) << "turned about its centre";

  // The scripts need not sit in the widget's own object, so the search runs over the strings of
  // all objects in the file.
  std::vector<std::string> texts;
  for (const auto& [key, object] : fields.objects) strings_of(object, texts);
  const auto has = [&](std::string_view part) {
    return std::ranges::any_of(texts, [&](const std::string& s) { return s.find(part) != std::string::npos; });
  };
  EXPECT_TRUE(has("AFNumber_Format(2, 0, 0, 0, \"$\", true);"));
  EXPECT_TRUE(has("AFRange_Validate(true, 0, true, 100);"));
  EXPECT_TRUE(has("AFSimple_Calculate(\"SUM\""));
  // The sum is in the form's calculation order, and Mouse Up goes to page 3.
  const std::string listing = testing::peer_output({"/usr/bin/qpdf", "--json", saved.string()});
  EXPECT_NE(listing.find("\"/CO\""), std::string::npos);
  EXPECT_NE(listing.find("\"/GoTo\""), std::string::npos);
}

TEST(FieldPropsSaved, NothingChangedOrAnotherDocumentSendsNothing) {
  FormApp f;
  const std::size_t before = f.undo_depth();
  (void)f.open("Price");
  f.ok();
  EXPECT_EQ(f.undo_depth(), before) << "an untouched OK";
  EXPECT_FALSE(f.app.session.get(f.id)->info.fields.empty());

  // The draft's document is no longer the active one: a same-named field of
  // the active document stays as it is.
  prepare::FieldDraft& d = f.open("Price");
  // With this edit the draft differs from its field, so only the switch of documents can be what
  // stops the OK below.
  d.tooltip = "Cost";
  testing::open_tab(f.app, "other.pdf", engine::testing::make_pdf(1));
  const engine::DocId other = f.app.tabs[1].doc_id;
  EXPECT_TRUE(f.app.apply_edit(
      Edit::AddField{"Price", forms::author::NewField{forms::author::NewField::Text{}}, 0, {100, 100, 200, 120}}));
  const std::size_t other_before = f.app.session.get(other)->editor->undo.size();
  f.ok();
  EXPECT_EQ(f.app.session.get(other)->editor->undo.size(), other_before);
  EXPECT_EQ(f.undo_depth(), before);
  ASSERT_TRUE(f.app.status);
  EXPECT_EQ(*f.app.status, "The document changed while you were editing field properties.");
  // The refused OK drops the draft as well, so the typed tooltip does not wait for a return to the
  // first tab.
  EXPECT_FALSE(f.app.field_drafts->one);
}

}  // namespace
}  // namespace tavrel::desktop
