// The one open dialog's body: its width by kind, its controls restyled from
// the theme for this area only, its heading, then the contents of its kind
// and the standard footer. A kind's room gives its heading, width and
// contents (dialog_kinds.h); until a kind's room comes, the body shows the
// host's heading and the footer, whose "Close" closes it. The host's own
// dialogs (Document Properties, Revert, Keyboard shortcuts) are filled in
// like a room's (`dialogs::plug_in`).
#include <algorithm>
#include <utility>

#include "canvas/view/doc_view.h"
#include "dialogs/dialog_kinds.h"
#include "dialogs/dialogs.h"
#include "files/recovery.h"
#include "ui/i18n.h"
#include "ui/icons.h"
#include "ui/widgets.h"

namespace tavrel::desktop::dialogs {
namespace {

namespace i18n = ui::i18n;
using Kind = Dialog::Kind;

// The widths of the kinds no room fills yet; every other kind is 520.
float host_width(Kind kind) {
  switch (kind) {
    case Kind::Properties: return 640;
    case Kind::Print: return 820;
    case Kind::JsConsole:
    case Kind::DocumentJs: return 640;
    case Kind::CertificateViewer: return 700;
    default: return 520;
  }
}

// The heading of each kind no room fills yet (English keys); the others
// have their rooms' or none.
std::string_view host_heading(Kind kind) {
  switch (kind) {
    case Kind::Properties: return "Document Properties";
    case Kind::Shortcuts: return "Keyboard shortcuts";
    case Kind::Print: return "Print";
    case Kind::Revert: return "Revert";
    case Kind::LinkProps: return "Link Properties";
    case Kind::Sign: return "Sign Document";
    case Kind::Optimize: return "PDF Optimizer";
    case Kind::JsConsole: return "JavaScript Console";
    case Kind::DocumentJs: return "Document JavaScripts";
    case Kind::Preferences: return "Preferences";
    case Kind::CompareFiles: return "Compare Files";
    case Kind::AuditSpace: return "Space Audit";
    case Kind::CertificateViewer: return "Certificate Viewer";
    default: return {};
  }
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

float content_width(const DialogKinds& kinds, Kind kind) {
  const DialogKind* room = kinds.find(kind);
  return room != nullptr && room->width ? *room->width : host_width(kind);
}

void body(ui::Ui& ui, Dialog dialog, const ui::Tokens& colours, const DialogKinds& kinds, DialogOutcome& outcome) {
  ui::Context& ctx = ui.ctx();
  const ui::Style before = ctx.style();
  ctx.set_style(restyled(before, colours));
  const DialogKind* room = kinds.find(dialog.kind);
  ui.frame(ui::FrameStyle{}, content_width(kinds, dialog.kind), [&](ui::Ui& area) {
    std::string_view title = host_heading(dialog.kind);
    if (room != nullptr && room->heading) {
      title = room->heading(dialog);
    } else if (room != nullptr && room->title) {
      title = *room->title;
    }
    if (!title.empty()) {
      const std::string_view shown = room != nullptr && room->heading_is_name ? title : i18n::t(title);
      area.label_in(shown, ui::theme::semibold(18), colours.text);
      area.add_space(8);
    }
    if (room != nullptr && room->body && room->body(area, dialog, colours, outcome)) return;
    footer(area, dialog.kind, std::nullopt, false, outcome);
  });
  ctx.set_style(before);
}

void recovery_body(ui::Ui& ui, const ui::Tokens& colours, std::span<const RecoveryMeta> records, std::uint64_t now) {
  ui.horizontal([&](ui::Ui& row) {
    ui::icons::paint(row, row.allocate_exact_size({22, 22}), "clock-3", 22, colours.accent);
    row.label_in(i18n::t("Recover unsaved documents?"), ui::theme::semibold(18), colours.text);
  });
  ui.add_space(6);
  const ui::FontId body = ui.ctx().style().text_style(ui::TextStyle::Body);
  ui.label_wrapped(i18n::t("Tavrel didn't shut down normally. These documents had changes that were autosaved:"), body,
                   colours.text);
  ui.add_space(8);
  // Two columns: the names, as wide as the widest, then 18 points, then the
  // ages; 6 points between rows.
  const ui::FontId name_font = ui::theme::medium(13);
  float names_width = 0;
  for (const RecoveryMeta& record : records) {
    names_width = std::max(names_width, ui.ctx().text_width(name_font, record.name));
  }
  for (std::size_t i = 0; i < records.size(); ++i) {
    const RecoveryMeta& record = records[i];
    if (i > 0) ui.add_space(6);
    ui.horizontal([&](ui::Ui& row) {
      row.label_in(record.name, name_font, colours.text);
      // A space inside a row is square, so the gap is a flat strip instead.
      row.allocate_exact_size({names_width - row.ctx().text_width(name_font, record.name) + 18, 1});
      std::string age = recovery::age_text(record.saved_at, now);
      if (record.encrypted) age += i18n::t(" · password-protected");
      row.label_in(age, body, colours.text_muted);
    });
  }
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
      case Kind::Revert:
        if (pill_button(row, i18n::t("Revert"), true).clicked) {
          outcome.revert = true;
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

PrintInputs print_inputs(std::span<const engine::PageInfo> pages) {
  PrintInputs inputs;
  inputs.sizes.reserve(pages.size());
  inputs.labels.reserve(pages.size());
  for (const engine::PageInfo& page : pages) {
    inputs.sizes.push_back({double{page.width}, double{page.height}});
    inputs.labels.push_back(page.label);
  }
  return inputs;
}

std::optional<ui::TextureHandle> print_thumbnail(DocView& view, std::size_t page) {
  view.need_thumbnail(page, false);
  const auto cached = view.thumbnails.find(page);
  if (cached == view.thumbnails.end()) return std::nullopt;
  return cached->second.texture;
}

}  // namespace tavrel::desktop::dialogs
