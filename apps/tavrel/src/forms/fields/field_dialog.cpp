// The frame of Field Properties: the title of the field's kind, the tab
// row, the notice of a locked field, the selected tab, "Locked" and the two
// buttons; and the General tab.
#include <algorithm>
#include <array>
#include <string>

#include "forms/fields/field_props.h"
#include "ui/i18n.h"
#include "ui/widgets.h"

namespace tavrel::desktop::prepare {
namespace {

namespace i18n = ui::i18n;

// The switch has no default, so a compiler that warns about unhandled enumerators can point out a
// new kind. The last return covers a value outside the enumeration.
std::string_view title_of(forms::FieldKind kind) {
  using K = forms::FieldKind;
  switch (kind) {
    case K::Text: return "Text Field Properties";
    case K::CheckBox: return "Check Box Properties";
    case K::Radio: return "Radio Button Properties";
    case K::PushButton: return "Button Properties";
    case K::Combo: return "Dropdown Properties";
    case K::List: return "List Box Properties";
    case K::Signature: return "Digital Signature Properties";
  }
  return "Text Field Properties";
}

// The full list, though a kind may show fewer tabs. For a push button "Actions" is the fourth tab
// shown but the eighth name here, so a tab's place in the row is no index into it.
constexpr std::array<std::string_view, 8> kTabNames{"General", "Appearance", "Position",  "Options",
                                                    "Format",  "Validate",   "Calculate", "Actions"};

// Only the General tab receives ok, because submitting its name field confirms the dialog.
void tab_contents(ui::Ui& ui, FieldDraft& draft, const ui::Tokens& tokens, bool& ok) {
  switch (draft.tab) {
    case FieldTab::General: general_tab(ui, draft, ok); break;
    case FieldTab::Appearance: appearance_tab(ui, draft); break;
    case FieldTab::Position: position_tab(ui, draft, tokens); break;
    case FieldTab::Options: options_tab(ui, draft, tokens); break;
    case FieldTab::Format: format_tab(ui, draft, tokens); break;
    case FieldTab::Validate: validate_tab(ui, draft); break;
    case FieldTab::Calculate: calculate_tab(ui, draft, tokens); break;
    case FieldTab::Actions: actions_tab(ui, draft, tokens); break;
  }
}

}  // namespace

// The label is translated before it is measured, so the padding fits the text on screen. With a
// width of 90, a label 60 wide gets 30 of space; one of 90 or more gets none and pushes the
// content right.
void labelled(ui::Ui& ui, std::string_view label, float width, const std::function<void(ui::Ui&)>& add) {
  ui.horizontal([&](ui::Ui& row) {
    const std::string_view shown = i18n::t(label);
    row.label(shown);
    const float used = row.ctx().text_width(row.ctx().style().text_style(ui::TextStyle::Body), shown);
    if (used < width) row.add_space(width - used);
    add(row);
  });
}

// Returns an index just in the frame of the click and nullopt otherwise, so the caller stores the
// choice itself. With no current index, no entry is marked. Pass translate as false for entries
// that must appear as they are.
std::optional<std::size_t> choose(ui::Ui& ui, std::string_view id, std::string_view label, std::string_view shown,
                                  std::span<const std::string_view> entries, std::optional<std::size_t> current,
                                  bool translate) {
  std::optional<std::size_t> chosen;
  ui.combo(id, label, shown, [&](ui::Ui& list) {
    for (std::size_t i = 0; i < entries.size(); ++i) {
      if (list.selectable(current == i, translate ? i18n::t(entries[i]) : entries[i]).clicked) {
        chosen = i;
        list.close_popup();
      }
    }
  });
  return chosen;
}

BodyResult body(ui::Ui& ui, FieldDraft& draft, const ui::Tokens& tokens) {
  BodyResult result;
  ui.set_max_width(600);
  ui.label_in(i18n::t(title_of(draft.kind)), ui::theme::semibold(18), tokens.text);
  ui.add_space(6);
  const std::vector<FieldTab> tabs = tabs_of(draft.kind);
  tab_row<FieldTab>(ui, tabs, kTabNames, draft.tab);
  ui.separator();
  ui.add_space(6);
  // Taken before the checkbox below is drawn, so a click on "Locked" enables or disables the tab
  // from the next frame on.
  const bool notice = draft.locked_notice();
  if (notice) {
    ui.label_in(i18n::t("This field is locked. Unlock it to change its properties."),
                ui.ctx().style().text_style(ui::TextStyle::Body), tokens.text_muted);
  }
  ui.add_enabled(!notice, [&](ui::Ui& tab) { tab_contents(tab, draft, tokens, result.ok); });
  ui.add_space(8);
  // Drawn outside the disabled part, since a locked field could not be unlocked from here
  // otherwise.
  if (ui.checkbox(draft.locked, i18n::t("Locked")).clicked) draft.locked = !draft.locked;
  ui.add_space(6);
  const BodyResult buttons = ok_cancel(ui);
  // Confirmation can come from the General tab or from the button, so the two are joined instead
  // of the second overwriting the first.
  result.ok = result.ok || buttons.ok;
  result.cancel = buttons.cancel;
  return result;
}

BodyResult ok_cancel(ui::Ui& ui) {
  BodyResult result;
  // The row fills from the right, so "OK", added first, stands to the right of "Cancel".
  ui.horizontal_right_to_left([&](ui::Ui& row) {
    if (ui::widgets::pill_button(row, i18n::t("OK"), true).clicked) result.ok = true;
    if (ui::widgets::pill_button(row, i18n::t("Cancel"), false).clicked) result.cancel = true;
  });
  return result;
}

void general_tab(ui::Ui& ui, FieldDraft& draft, bool& ok) {
  const ui::FontId font = ui.ctx().style().text_style(ui::TextStyle::Body);
  // This edits the last part of the dotted name. FieldDraft::renamed puts the parent back in
  // front.
  labelled(ui, "Name:", 90, [&](ui::Ui& row) {
    if (row.text_field_with_id(row.make_id("field-name"), draft.name, i18n::t("Name"), 340, font, false).submitted) {
      ok = true;
    }
  });
  ui.add_space(10);
  labelled(ui, "Tooltip:", 90, [&](ui::Ui& row) {
    (void)row.text_field_with_id(row.make_id("field-tooltip"), draft.tooltip, i18n::t("Tooltip"), 340, font, false);
  });
  ui.add_space(12);
  ui::widgets::section_title(ui, "Common Properties");
  if (ui.checkbox(draft.read_only, i18n::t("Read Only")).clicked) draft.read_only = !draft.read_only;
  if (ui.checkbox(draft.required, i18n::t("Required")).clicked) draft.required = !draft.required;
}

}  // namespace tavrel::desktop::prepare
