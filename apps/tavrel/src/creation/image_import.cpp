// The body of "Create PDF from images": how the chosen images' pixels map to
// page size. It only edits the pending import and reports the buttons; the
// dialog frame makes the document.
#include "creation/create_ui.h"
#include "ui/i18n.h"
#include "ui/widgets.h"

namespace tavrel::desktop::create_ui {
namespace {

namespace i18n = ui::i18n;

// A note under a choice, in the muted text colour.
void note(ui::Ui& ui, std::string_view text, const ui::Tokens& colours) {
  ui.label_wrapped(text, ui.ctx().style().text_style(ui::TextStyle::Small), colours.text_muted);
}

}  // namespace

void image_import_body(ui::Ui& ui, std::optional<ImageImport>& import, const ui::Tokens& colours, bool& create,
                       bool& close) {
  create = false;
  if (!import) {
    close = true;
    return;
  }
  ImageImport& pending = *import;
  ui.label(i18n::fmt(i18n::t("Selected image files: {count}"), {{"count", std::to_string(pending.files.size())}}));
  ui.add_space(8);
  if (ui.radio(pending.choice == ResolutionChoice::Image, i18n::t("Use image resolution")).clicked) {
    pending.choice = ResolutionChoice::Image;
  }
  note(ui, i18n::t("Use each image's embedded DPI; use 72 DPI when it is absent."), colours);
  if (ui.radio(pending.choice == ResolutionChoice::Dpi72, i18n::t("Use 72 DPI (one point per pixel)")).clicked) {
    pending.choice = ResolutionChoice::Dpi72;
  }
  ui.horizontal([&](ui::Ui& row) {
    if (row.radio(pending.choice == ResolutionChoice::Custom, i18n::t("Use custom DPI")).clicked) {
      pending.choice = ResolutionChoice::Custom;
    }
    // The value stays while another choice is made; only this choice uses it.
    row.add_enabled(pending.choice == ResolutionChoice::Custom, [&](ui::Ui& field) {
      field.number_field(pending.custom_resolution, 1, 1200, i18n::t(" DPI"), i18n::t("Custom DPI"));
    });
  });
  note(ui, i18n::t("DPI sets the printed page size without resampling the image."), colours);
  ui.add_space(12);
  bool cancel = false;
  ui.horizontal_right_to_left([&](ui::Ui& row) {
    create = ui::widgets::pill_button(row, i18n::t("Create"), true).clicked;
    cancel = ui::widgets::pill_button(row, i18n::t("Cancel"), false).clicked;
  });
  close = create || cancel;
}

}  // namespace tavrel::desktop::create_ui
