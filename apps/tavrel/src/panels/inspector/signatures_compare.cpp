// The inspector's Signatures page: the document's signature fields in a
// stable order, each expanding into its details. The rows' insides are small
// until signature validation brings theirs.
#include <fmt/format.h>

#include <algorithm>
#include <any>
#include <string>

#include "canvas/area/requests.h"
#include "engine/signatures.h"
#include "panels/inspector/inspector.h"
#include "ui/i18n.h"
#include "ui/icons.h"
#include "ui/theme.h"
#include "ui/widgets.h"

namespace tavrel::desktop {
namespace {
namespace i18n = ui::i18n;
}  // namespace

namespace sign_ui {
namespace {

struct Look {
  std::string_view icon;
  ui::Color32 color;
};

// An unsigned field is grey whatever its status says. Any status other than 0 or 2 gets the
// warning look, so a signature not yet validated is never shown as valid.
Look look_of(const SignatureRow& row) {
  if (!row.is_signed) return {"pen-line", {128, 128, 128, 255}};
  switch (row.status) {
    case 0: return {"circle-check", {45, 157, 120, 255}};
    case 2: return {"circle-x", {215, 55, 63, 255}};
    default: return {"triangle-alert", {230, 134, 25, 255}};
  }
}

// The field's row: the expand chevron, its status icon and its title;
// true when the chevron or the title was clicked.
bool signature_row(ui::Ui& ui, const ui::Tokens& t, bool expanded, const Look& look, std::string_view title) {
  bool clicked = false;
  ui.horizontal_wrapped({6, 4}, false, [&](ui::Ui& row) {
    clicked = ui::icons::button(row, expanded ? "chevron-down" : "chevron-right", 20, false,
                                expanded ? i18n::t("Collapse") : i18n::t("Expand"))
                  .clicked;
    ui::icons::paint(row, row.allocate_exact_size({16, 16}), look.icon, 16, look.color);
    const ui::Response r = row.label_in(title, ui::theme::semibold(12.5F), t.text);
    // The title's own click area is added only if the chevron was not clicked in this frame. Its
    // id comes from the title's text; rows with equal titles are kept apart by the scope the
    // caller opens for each entry.
    clicked = clicked || row.interact(r.rect, row.make_id("signature-title").with(std::hash<std::string_view>{}(title)),
                                      ui::Sense::clickable())
                             .clicked;
  });
  return clicked;
}

// An entry's body: a signed one's is the signing room's; an empty field
// offers to be signed.
void signature_details(ui::Ui& ui, const ui::Tokens& t, const SignatureRow& row, Requests* requests,
                       std::optional<PanelAction>& action) {
  if (row.is_signed) {
    // The request carries plain pointers to this frame's `ui` and tokens, so they must not be kept
    // beyond the frame. Without a request channel or a record the body stays empty.
    if (requests != nullptr && row.record != nullptr) requests->call(asks::SignatureDetails{&ui, &t, row.record});
    return;
  }
  if (ui::widgets::pill_button(ui, i18n::t("Sign this field\u2026"), false).clicked) {
    action = PanelAction{PanelAction::SignField{row.field}};
  }
}

}  // namespace

std::vector<SignatureRow> rows_of(const engine::Document& doc) {
  std::vector<SignatureRow> rows;
  if (!doc.signatures) return rows;
  for (const engine::SignatureInfo& s : *doc.signatures) {
    SignatureRow row;
    // Points into the document's own list, so the rows must not outlive that list or be used after
    // it changes.
    row.record = &s;
    row.field = s.field;
    row.is_signed = s.is_signed;
    // The pointer form of the cast yields null when the details hold nothing or another type; the
    // row then keeps its defaults. The status number is copied as it is, so the enum's values must
    // match the numbering in `SignatureRow`.
    if (const auto* info = std::any_cast<sign::pdf::SignatureInfo>(&s.details)) {
      row.certified = info->certified;
      row.revision = info->revision;
      row.signer = info->signer;
      row.status = static_cast<std::uint8_t>(info->status);
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

std::vector<SignatureRow> ordered(std::vector<SignatureRow> rows) {
  std::stable_sort(rows.begin(), rows.end(), [](const SignatureRow& a, const SignatureRow& b) {
    // The negation puts signed fields first because false sorts before true. Signed fields without
    // validation results all have revision 0, and the stable sort leaves those in document order.
    return std::pair{!a.is_signed, a.revision} < std::pair{!b.is_signed, b.revision};
  });
  return rows;
}

std::string title_of(const SignatureRow& row) {
  if (!row.is_signed) return fmt::format("Unsigned signature field: {}", row.field);
  return fmt::format("Rev. {}: {} by {}", row.revision, row.certified ? "Certified" : "Signed",
                     row.signer ? *row.signer : std::string("an unknown signer"));
}

void panel(ui::Ui& ui, const ui::Tokens& t, const std::vector<SignatureRow>& rows, std::vector<std::string>& expanded,
           std::optional<PanelAction>& action, Requests* requests) {
  // Drawn before the check for an empty list, so the button is there even when the document has no
  // signatures.
  ui.horizontal([&](ui::Ui& row) {
    if (ui::widgets::pill_button(row, i18n::t("Validate all"), false).clicked) {
      action = PanelAction{PanelAction::ValidateAll{}};
    }
  });
  ui.add_space(6);
  if (rows.empty()) {
    ui.add_space(24);
    ui::icons::paint(ui, ui.allocate_exact_size({32, 32}), "signature", 32, t.text_faint);
    ui.add_space(6);
    ui.label_in(i18n::t("This document has no signatures."), ui.ctx().style().text_style(ui::TextStyle::Body),
                t.text_muted);
    return;
  }
  const std::vector<SignatureRow> list = ordered(rows);
  for (std::size_t i = 0; i < list.size(); ++i) {
    const SignatureRow& row = list[i];
    // Entries are remembered by field name, not position, so one stays open when validation
    // changes the order. Fields sharing a name open and close together.
    const bool open = std::find(expanded.begin(), expanded.end(), row.field) != expanded.end();
    bool clicked = false;
    ui.scope("signature-entry", i,
             [&](ui::Ui& entry) { clicked = signature_row(entry, t, open, look_of(row), title_of(row)); });
    // `open` was read before the click, so a newly expanded entry shows its details from the next
    // frame, and one being collapsed still draws them in this frame.
    if (clicked) {
      if (open) {
        std::erase(expanded, row.field);
      } else {
        expanded.push_back(row.field);
      }
    }
    if (open) {
      ui::FrameStyle style;
      style.inner_margin = {44, 4, 2, 8};
      ui.frame(style, std::nullopt, [&](ui::Ui& details) { signature_details(details, t, row, requests, action); });
    }
  }
}

}  // namespace sign_ui

}  // namespace tavrel::desktop
