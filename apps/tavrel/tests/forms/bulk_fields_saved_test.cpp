// Shared field properties with the real engine: two "OK"s on a generated
// form are two undo steps, the saved file passes qpdf's check and holds
// exactly the changes, and the console's form_set_props over the same
// fields writes the same field dictionaries; a tab-order move reorders the
// page's annotations.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "canvas/area/requests.h"
#include "dialogs/result_apply.h"
#include "forms/fields/field_drafts.h"
#include "forms/prepare/prepare.h"
#include "json/write.h"
#include "recording_app.h"
#include "saved_fields.h"
#include "test_files.h"

namespace tavrel::desktop {
namespace {

namespace fs = std::filesystem;
using engine::Edit;

// The tests here change a real document through the app and judge the result from outside, by undo
// depth, by looks read again and by the saved file parsed back. FourFields makes the form and
// writes a copy of it before a test changes anything, so the console run starts from the same
// fields. A test then takes a draft of named fields, ticks rows in it and hands it to ok(), which
// follows the path of the dialog's own button. Each draft is a snapshot, so a second one has to be
// made after the first is applied if it is to see its effect.
const std::vector<std::string> kAll{"A", "B", "C", "D"};

struct FourFields {
  testing::RecordingApp app;
  engine::DocId id;
  explicit FourFields(const fs::path& copy) {
    testing::open_tab(app, "form.pdf", engine::testing::make_pdf(1));
    id = app.tabs[0].doc_id;
    // Each box is 20 high and the next starts 40 further up (100 to 120, 140 to 160, and so on),
    // so the four rectangles differ and never overlap.
    double y = 100;
    for (const std::string& name : kAll) {
      EXPECT_TRUE(app.apply_edit(
          Edit::AddField{name, forms::author::NewField{forms::author::NewField::Text{}}, 0, {100, y, 200, y + 20}}));
      y += 40;
    }
    // The same form for the console to change.
    EXPECT_TRUE(app.save_doc_to(id, copy.string()));
  }
  const engine::Document& doc() const { return *app.session.get(id); }
  // A refused draft is reported and replaced by an empty one, so the test goes on without reading
  // a value that isn't there.
  bulk_fields::Draft draft(std::vector<std::string> names) {
    auto d = bulk_fields::Draft::make(doc(), std::move(names));
    EXPECT_TRUE(d) << d.error();
    return d ? *d : bulk_fields::Draft{};
  }
  // Takes the draft by value and moves it into the app's slot, where the apply step looks for it.
  // The outcome's close flag, as that step leaves it, tells whether the dialog may close.
  bool ok(bulk_fields::Draft d) {
    app.field_drafts->bulk = std::move(d);
    DialogOutcome o;
    o.bulk_fields = true;
    dialogs::apply_before_close(app.room(), o, Dialog{Dialog::Kind::BulkFieldProps});
    return o.close;
  }
  std::size_t undo_depth() const { return doc().editor->undo.size(); }
  // An unknown name gives all bits set, so a check that a bit is clear fails for a missing field
  // instead of passing by accident.
  std::uint32_t flags_of(std::string_view name) const {
    for (const engine::FormField& f : *doc().fields) {
      if (f.name == name) return f.flags;
    }
    return 0xffffffff;
  }
};

// A widget without /Ff counts as 0, the same as one with every flag clear.
std::uint32_t ff(const json::Value& widget) { return static_cast<std::uint32_t>(widget["/Ff"].as_f64().value_or(0)); }

TEST(BulkFieldsSaved, TwoOksAreTwoStepsAndMatchTheConsole) {
  const testing::TempDir dir;
  FourFields f(dir / "copy.pdf");
  const std::size_t before = f.undo_depth();
  // Kept from before the first change, to compare with what the two undos bring back.
  std::vector<std::optional<forms::author::Look>> looks;
  for (const std::string& name : kAll) looks.push_back(f.doc().field_look(name));

  bulk_fields::Draft first = f.draft({"A", "B", "C"});
  first.read_only.tick = true;
  first.read_only.value = true;
  ASSERT_TRUE(f.ok(std::move(first)));
  bulk_fields::Draft second = f.draft(kAll);
  // A, B and C are read-only by now and D is not, so the new draft must call the row mixed.
  EXPECT_TRUE(second.read_only.mixed);
  // Only the fill is ticked. The mixed read-only row stays unticked and must leave D writable,
  // which the saved flags show below.
  second.fill.tick = true;
  second.fill.value = forms::author::Rgb{1, 0, 0};
  ASSERT_TRUE(f.ok(std::move(second)));
  // Three fields and then four were changed, seven in all, yet each "OK" counts as one step.
  EXPECT_EQ(f.undo_depth(), before + 2);

  const fs::path saved = dir / "saved.pdf";
  ASSERT_TRUE(f.app.save_doc_to(f.id, saved.string()));
  EXPECT_NE(testing::peer_output({"/usr/bin/qpdf", "--check", saved.string()}), "failed");
  const testing::SavedFields fields(saved);
  for (const std::string& name : kAll) {
    ASSERT_EQ(fields.widgets.count(name), 1u) << name;
    const json::Value& w = fields.widgets.at(name).front();
    // Bit 1 of /Ff, value 1, is ReadOnly in PDF.
    EXPECT_EQ((ff(w) & 1) != 0, name != "D") << name;
    EXPECT_TRUE(w["/MK"]["/BG"].as_array()) << name;
  }

  // The console changes the copy the same way.
  const fs::path script = dir / "props.json";
  // The two form_set_props calls mirror the two "OK"s, in the same order and over the same fields;
  // #FF0000 is the colour given above as 1, 0, 0.
  std::ofstream(script) << R"([{"tool": "doc_open", "args": {"path": ")" << (dir / "copy.pdf").string()
                        << R"("}}, {"tool": "form_set_props", "args": {"doc": 1, "fields": ["A", "B", "C"],
      "read_only": true}}, {"tool": "form_set_props", "args": {"doc": 1, "fields": ["A", "B", "C", "D"],
      "appearance": {"fill": "#FF0000"}}}, {"tool": "doc_save", "args": {"doc": 1, "path": ")"
                        << (dir / "cli.pdf").string() << R"("}}])";
  EXPECT_NE(testing::peer_output({TAVREL_CLI, "run", "--script", script.string()}), "failed");
  const testing::SavedFields by_cli(dir / "cli.pdf");
  for (const std::string& name : kAll) {
    ASSERT_EQ(by_cli.widgets.count(name), 1u) << name;
    const json::Value& mine = fields.widgets.at(name).front();
    const json::Value& theirs = by_cli.widgets.at(name).front();
    // The values are compared as JSON text, and a key that both files lack matches as null.
    for (const char* key : {"/T", "/Ff", "/MK", "/Rect", "/DA", "/FT", "/BS"}) {
      EXPECT_EQ(json::write(mine[key]), json::write(theirs[key])) << name << " " << key;
    }
  }

  f.app.undo();
  f.app.undo();
  EXPECT_EQ(f.undo_depth(), before);
  for (std::size_t i = 0; i < kAll.size(); ++i) {
    EXPECT_EQ(f.flags_of(kAll[i]) & 1, 0u) << kAll[i];
    EXPECT_EQ(f.doc().field_look(kAll[i]), looks[i]) << kAll[i];
    // Two absent looks would also compare equal, so the look must exist, and its fill must not
    // have been red at the start, or the undo check would prove nothing.
    ASSERT_TRUE(looks[i]);
    EXPECT_NE(looks[i]->fill, (forms::author::Rgb{1, 0, 0})) << "the fill changed";
  }
}

TEST(BulkFieldsSaved, LaterInTabOrderSwapsTheAnnotations) {
  const testing::TempDir dir;
  FourFields f(dir / "copy.pdf");
  // What the Fields page's arrow leaves in the inspector's edit slot.
  ASSERT_TRUE(f.app.apply_edit(Edit::MoveInTabOrder{"A", true}));
  const fs::path saved = dir / "moved.pdf";
  ASSERT_TRUE(f.app.save_doc_to(f.id, saved.string()));
  EXPECT_NE(testing::peer_output({"/usr/bin/qpdf", "--check", saved.string()}), "failed");
  const testing::SavedFields fields(saved);
  std::vector<std::string> order;
  for (const auto& [key, object] : fields.objects) {
    if (testing::listed_text(object["/Type"]) != "/Page") continue;
    const json::Array* annots = object["/Annots"].as_array();
    ASSERT_TRUE(annots);
    for (const json::Value& ref : *annots) {
      // /Annots holds only references, so each one is resolved to its object and matched by
      // content to a field's first widget. The fields differ in name and rectangle, so one
      // reference can match only one field.
      for (const auto& [name, widgets] : fields.widgets) {
        const auto found = fields.objects.find("obj:" + testing::listed_text(ref));
        if (found != fields.objects.end() && json::write(found->second) == json::write(widgets.front())) {
          order.push_back(name);
        }
      }
    }
    EXPECT_TRUE(object["/Tabs"].is_null()) << "an explicit order leaves no /Tabs";
  }
  EXPECT_EQ(order, (std::vector<std::string>{"B", "A", "C", "D"}));
}

TEST(BulkFieldsSaved, ASelectionWithAFieldWithoutWidgetsOpensNothing) {
  testing::RecordingApp app;
  const std::vector<std::string> bodies{
      "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R 5 0 R] >> >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [4 0 R] >>",
      "<< /Type /Annot /Subtype /Widget /T (a) /FT /Tx /Rect [100 600 300 640] /P 3 0 R >>",
      "<< /T (ghost) /FT /Tx >>"};
  testing::open_tab(app, "form.pdf", engine::testing::pdf_of(bodies, "/Root 1 0 R"));
  app.active = 0;
  app.tabs[0].prepare->primary = FieldPick{"a", 0};
  // The ghost is listed in /Fields but has no rectangle and is not in the page's /Annots, so it
  // has no widget to edit. One such field among the selected ones is enough to refuse them all.
  app.tabs[0].prepare->others = {{"ghost", 0}};
  app.requests.push(asks::FieldProps{"a", 0});
  app.requests.drain();
  EXPECT_FALSE(app.dialog);
  EXPECT_FALSE(app.field_drafts->bulk);
  EXPECT_EQ(app.status, "A selected field has no widget on any page, so the fields can't be edited together.");
}

}  // namespace
}  // namespace tavrel::desktop
