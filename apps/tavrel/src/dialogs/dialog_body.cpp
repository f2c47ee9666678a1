// The one open dialog's body: its width by kind, its controls restyled from
// the theme for this area only, its heading, then the contents of its kind
// and the standard footer. Until a kind's contents come with their feature,
// the body shows the heading and the footer, whose "Close" closes it.
#include <array>
#include <utility>

#include "app/tavrel_app.h"
#include "dialogs/dialogs.h"
#include "ui/i18n.h"
#include "ui/widgets.h"

namespace tavrel::desktop::dialogs {
namespace {

namespace i18n = ui::i18n;
using Kind = Dialog::Kind;

// Widths of tags 1 to 19, indexed by tag minus one; every other tag is 520.
constexpr std::array<float, 19> kTableWidths = {640, 780, 520, 520, 520, 520, 520, 520, 520, 520,
                                                520, 520, 600, 600, 520, 520, 520, 520, 820};

// The bodies that set a width of their own before drawing.
std::optional<float> own_width(Kind kind) {
  switch (kind) {
    case Kind::Marks: return 720;
    case Kind::RedactSearch: return 420;
    case Kind::RedactProps: return 380;
    case Kind::RedactApply: return 420;
    case Kind::RemoveHidden:
    case Kind::Sanitize: return 440;
    case Kind::JsConsole:
    case Kind::DocumentJs: return 640;
    case Kind::ActionWizard: return 620;
    case Kind::CertificateViewer: return 700;
    default: return std::nullopt;
  }
}

// The heading of each kind whose contents are still to come (English keys).
std::string_view heading(Dialog dialog) {
  switch (dialog.kind) {
    case Kind::CreateImages: return "Create PDF from images";
    case Kind::Properties: return "Document Properties";
    case Kind::About: return {};
    case Kind::Shortcuts: return "Keyboard shortcuts";
    case Kind::Split: return "Split document";
    case Kind::NumberPages: return "Number pages";
    case Kind::Protect: return "Protect Using Password";
    case Kind::PageBoxes: return "Set Page Boxes";
    case Kind::Marks:
      return dialog.choice == 1 ? "Add Watermark" : dialog.choice == 2 ? "Add Background" : "Add Header and Footer";
    case Kind::Export:
      return dialog.choice == 1 ? "Export to Text" : dialog.choice == 2 ? "Export All Images" : "Export to Image";
    case Kind::Signature: return "Create Signature";
    case Kind::CommentProps: return "Comment Properties";
    case Kind::ReplacePages: return "Replace Pages";
    case Kind::FieldProps: return "Field Properties";
    case Kind::BulkFieldProps: return "Field Properties";
    case Kind::RedactPages: return "Mark Page Range";
    case Kind::RedactSearch: return "Find text and redact";
    case Kind::RedactProps: return "Redaction Tool Properties";
    case Kind::RedactApply: return "Apply redactions";
    case Kind::Print: return "Print";
    case Kind::Revert: return "Revert";
    case Kind::LinkProps: return "Link Properties";
    case Kind::Extract: return "Extract pages";
    case Kind::RotatePages: return "Rotate Pages";
    case Kind::RemoveHidden: return "Remove hidden information";
    case Kind::Sanitize: return "Sanitize document";
    case Kind::Recovery: return "Recover unsaved documents?";
    case Kind::SummarizeComments: return "Summarize Options";
    case Kind::Sign: return "Sign Document";
    case Kind::Optimize: return "PDF Optimizer";
    case Kind::DuplicateField: return "Duplicate Field";
    case Kind::AccessibilityOptions: return "Accessibility Checker Options";
    case Kind::RecognizeText: return "Recognize Text";
    case Kind::JsConsole: return "JavaScript Console";
    case Kind::DocumentJs: return "Document JavaScripts";
    case Kind::Preferences: return "Preferences";
    case Kind::CompareFiles: return "Compare Files";
    case Kind::ActionWizard: return "Action Wizard";
    case Kind::PdfA: return "PDF/A";
    case Kind::CreateStamp: return "Create Custom Stamp";
    case Kind::AltText: return "Set Alternate Text";
    case Kind::AuditSpace: return "Space Audit";
    case Kind::CertificateViewer: return "Certificate Viewer";
  }
  return {};
}

// Controls at rest get a 1-point outline and the theme's fills, controls
// under the pointer a stronger outline; everything else keeps its look.
ui::Style restyled(ui::Style style, const ui::Tokens& t) {
  ui::WidgetStates& w = style.visuals.widgets;
  w.inactive.bg_stroke = {1, t.border};
  w.inactive.bg_fill = t.hover;
  w.inactive.weak_bg_fill = t.field;
  w.hovered.bg_stroke = {1, t.text_muted};
  return style;
}

}  // namespace

float content_width(Kind kind) {
  if (const auto own = own_width(kind)) return *own;
  const auto tag = static_cast<std::size_t>(kind);
  return tag >= 1 && tag <= kTableWidths.size() ? kTableWidths[tag - 1] : 520;
}

void body(ui::Ui& ui, Dialog dialog, const ui::Tokens& colours, TavrelApp& app, DialogOutcome& outcome) {
  ui::Context& ctx = ui.ctx();
  const ui::Style before = ctx.style();
  ctx.set_style(restyled(before, colours));
  ui.frame(ui::FrameStyle{}, content_width(dialog.kind), [&](ui::Ui& area) {
    if (const std::string_view title = heading(dialog); !title.empty()) {
      // PDF/A is a name, not a phrase to translate.
      const std::string_view shown = dialog.kind == Kind::PdfA ? title : i18n::t(title);
      area.label_in(shown, ui::theme::semibold(18), colours.text);
      area.add_space(8);
    }
    if (dialog.kind == Kind::CreateImages) {
      create_ui::image_import_body(area, app.image_import, colours, outcome.create_images_now, outcome.close);
      return;
    }
    const bool has_changes = dialog.kind == Kind::Properties && !draft_changes(app).empty();
    footer(area, dialog.kind, std::nullopt, has_changes, outcome);
  });
  ctx.set_style(before);
}

void footer(ui::Ui& ui, Kind kind, const std::optional<files::SplitPlan>& split_plan, bool has_changes,
            DialogOutcome& outcome) {
  ui.add_space(12);
  ui.horizontal_right_to_left([&](ui::Ui& row) {
    using ui::widgets::pill_button;
    switch (kind) {
      case Kind::Split: {
        bool split = false;
        row.add_enabled(split_plan.has_value(),
                        [&](ui::Ui& r) { split = pill_button(r, i18n::t("Split"), true).clicked; });
        if (split && split_plan) {
          outcome.split_plan = split_plan;
          outcome.close = true;
        }
        if (pill_button(row, i18n::t("Cancel"), false).clicked) outcome.close = true;
        break;
      }
      case Kind::NumberPages:
        if (pill_button(row, i18n::t("OK"), true).clicked) {
          outcome.page_labels_apply = true;
          outcome.close = true;
        }
        if (pill_button(row, i18n::t("Cancel"), false).clicked) outcome.close = true;
        break;
      case Kind::Recovery:
        if (pill_button(row, i18n::t("Recover"), true).clicked) {
          outcome.recovery = RecoveryAnswer::Recover;
          outcome.close = true;
        }
        if (pill_button(row, i18n::t("Discard"), false).clicked) {
          outcome.recovery = RecoveryAnswer::Discard;
          outcome.close = true;
        }
        break;
      default:
        if (has_changes) {
          if (pill_button(row, i18n::t("OK"), true).clicked) {
            outcome.properties = true;
            outcome.close = true;
          }
          if (pill_button(row, i18n::t("Cancel"), false).clicked) outcome.close = true;
        } else if (pill_button(row, i18n::t("Close"), true).clicked) {
          outcome.close = true;
        }
        break;
    }
  });
}

std::vector<engine::Edit> draft_changes(const TavrelApp& app) {
  std::vector<engine::Edit> edits;
  const std::optional<engine::DocId> active = app.active_doc();
  if (!active) return edits;
  const engine::Document* doc = app.session.get(*active);
  if (doc == nullptr) return edits;
  if (app.description_draft && app.description_draft->doc == *active) {
    for (std::size_t i = 0; i < kDescriptionKeys.size(); ++i) {
      const std::string& text = app.description_draft->texts[i];
      if (text != doc->info_value(kDescriptionKeys[i]).value_or(std::string())) {
        edits.emplace_back(engine::Edit::SetInfo{std::string(kDescriptionKeys[i]), text});
      }
    }
  }
  if (app.initial_view_draft && app.initial_view_draft->doc == *active &&
      !(app.initial_view_draft->view == doc->initial_view())) {
    edits.emplace_back(engine::Edit::SetInitialView{app.initial_view_draft->view});
  }
  return edits;
}

}  // namespace tavrel::desktop::dialogs
