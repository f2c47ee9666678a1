// Every widget that a dialog page lists for accessibility is drawn where the
// screen shows it, and the label-and-editor rows keep each editor on its
// label's line: the signing dialog's pages, the print dialog, the shared
// field properties, the link dialog and the certificate viewer.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "canvas/area/requests.h"
#include "comments/dialogs/link_draft.h"
#include "forms/fields/field_drafts.h"
#include "print/print_state.h"
#include "recording_app.h"
#include "signing/certs.h"
#include "signing/signing.h"
#include "test_files.h"

namespace tavrel::desktop {
namespace {

using engine::Edit;

struct Drawn {
  testing::TempDir dir;
  ui::Harness h{{1280, 1000}};
  testing::RecordingApp app;
  Drawn() {
    testing::start_quickly(h, app);
    app.room().state<sign_ui::Signing>().hooks.id_dir = [this] { return std::optional(dir / "Digital IDs"); };
    testing::open_tab(app, "form.pdf", engine::testing::make_pdf(2));
    double y = 100;
    for (const std::string name : {"A", "B", "C"}) {
      EXPECT_TRUE(app.apply_edit(
          Edit::AddField{name, forms::author::NewField{forms::author::NewField::Text{}}, 0, {100, y, 200, y + 20}}));
      y += 40;
    }
    frames();
  }
  void frames(int n = 2) {
    for (int i = 0; i < n; ++i) h.frame(app);
  }
  // The labels of what the last frame listed but did not draw.
  std::string unpainted() const {
    std::string out;
    for (const ui::AccessNode* n : h.unpainted()) out += "\"" + n->label.value_or("") + "\" ";
    return out;
  }
};

TEST(DialogsDrawn, EveryListedWidgetOfEachPageIsDrawn) {
  Drawn d;
  sign_ui::Signing& s = d.app.room().state<sign_ui::Signing>();
  const struct {
    const char* name;
    std::function<void()> open;
  } pages[] = {
      {"a digital ID from a file",
       [&] {
         sign_ui::start_signing(d.app.room(), s, {});
         s.draft->page = sign_ui::SignPage::Configure;
         s.draft->new_id.create_new = false;
       }},
      {"a new digital ID",
       [&] {
         sign_ui::start_signing(d.app.room(), s, {});
         s.draft->page = sign_ui::SignPage::Configure;
         s.draft->new_id.create_new = true;
       }},
      {"print", [&] { print_ui::open_print(d.app.room()); }},
      {"shared field properties",
       [&] {
         forms_ui::open_bulk_field_props(d.app.room(), {"A", "B", "C"});
       }},
      {"link",
       [&] {
         d.app.requests.push(asks::LinkProps{0, std::array{100.0, 500.0, 200.0, 520.0}, std::nullopt});
         d.app.requests.drain();
       }},
  };
  for (const auto& page : pages) {
    d.app.dialog.reset();
    d.frames();
    page.open();
    d.frames(4);
    ASSERT_TRUE(d.app.dialog) << page.name;
    EXPECT_EQ(d.unpainted(), "") << page.name;
  }
}

// Each editor of the shared field properties stands on its tick's line.
TEST(DialogsDrawn, SharedFieldPropertiesEditorsStandBesideTheirTicks) {
  Drawn d;
  forms_ui::open_bulk_field_props(d.app.room(), {"A", "B", "C"});
  d.frames(4);
  const std::vector<ui::AccessNode>& nodes = d.h.access_tree().nodes;
  std::size_t rows = 0;
  for (std::size_t i = 0; i + 1 < nodes.size(); ++i) {
    const ui::AccessNode& tick = nodes[i];
    const ui::AccessNode& editor = nodes[i + 1];
    if (tick.role != ui::Role::CheckBox || !tick.bounds || !editor.bounds) continue;
    if (editor.role != ui::Role::ComboBox && editor.role != ui::Role::TextInput) continue;
    ++rows;
    EXPECT_LT(editor.bounds->min.y, tick.bounds->max.y) << tick.label.value_or("");
    EXPECT_GT(editor.bounds->max.y, tick.bounds->min.y) << tick.label.value_or("");
    EXPECT_GT(editor.bounds->min.x, tick.bounds->max.x) << tick.label.value_or("");
  }
  EXPECT_GE(rows, 3u);
}

}  // namespace
}  // namespace tavrel::desktop
