/*
 * Draws the password-protection dialog over a ProtectDraft and registers it with the room's dialog
 * kinds. In each frame body() edits the draft in place and then derives the strength line, the
 * problem message and the state of "Apply" from it. The buttons only report through DialogOutcome;
 * the confirm callback is what hands the draft to apply(). All callbacks share the one draft held
 * in the room's state by reference, so that state has to outlive the registered entry.
 */
#include <array>
#include <string>
#include <string_view>
#include <utility>

#include "app/room_context.h"
#include "dialogs/dialog_kinds.h"
#include "protect/protect_draft.h"
#include "ui/context.h"
#include "ui/i18n.h"
#include "ui/theme.h"
#include "ui/widgets.h"

namespace tavrel::desktop::protect_ui {
namespace {

namespace i18n = ui::i18n;

// Weak leaves the switch and shares the final return, so a value outside the enum also gets a
// colour, the same red as the problem message.
ui::Color32 strength_colour(Strength s) {
  switch (s) {
    case Strength::Strong: return ui::Color32::rgb(0x2D, 0x9D, 0x5B);
    case Strength::Medium: return ui::Color32::rgb(0xE8, 0x8A, 0x1A);
    case Strength::Weak: break;
  }
  return ui::Color32::rgb(0xD3, 0x2F, 0x2F);
}

// The position in this table is the byte stored in the request: 2, the fresh draft's value, shows
// "High Resolution". Reordering the names would change what existing values mean.
constexpr std::array<std::string_view, 3> kPrinting = {"None", "Low Resolution (150 dpi)", "High Resolution"};
constexpr std::array<std::string_view, 5> kChanges = {
    "None",
    "Inserting, deleting, and rotating pages",
    "Filling in form fields and signing existing signature fields",
    "Commenting, filling in form fields, and signing existing signature fields",
    "Any except extracting pages",
};

// A drop-down of English choices over one byte of the request.
template <std::size_t N>
void choice(ui::Ui& ui, std::string_view label, std::uint8_t& value, const std::array<std::string_view, N>& names,
            const std::array<std::uint8_t, N>& order) {
  ui.label(i18n::t(label));
  // A value beyond the table shows the first name but is not corrected; no row of the list then
  // appears selected until the user picks one.
  const std::string_view shown = value < N ? names[value] : names[0];
  ui.combo(label, i18n::t(label), i18n::t(shown), [&](ui::Ui& list) {
    // `order` holds stored values, not positions: with {3, 2, 1, 0} the top row of "Compatibility"
    // shows names[3] and stores 3. Each entry must be below N, since names[v] is not checked.
    for (const std::uint8_t v : order) {
      if (list.selectable(v == value, i18n::t(names[v])).clicked) {
        value = v;
        list.close_popup();
      }
    }
  });
}

void advanced(ui::Ui& ui, ProtectDraft& d) {
  engine::Protection& p = d.protection;
  const std::array<std::string_view, 4> levels = {level_label(0), level_label(1), level_label(2), level_label(3)};
  choice<4>(ui, "Compatibility", p.method, levels, {3, 2, 1, 0});
  ui.label(i18n::t("Encrypt"));
  if (ui.radio(p.encrypt_metadata, i18n::t("All document contents")).clicked) p.encrypt_metadata = true;
  // Only the AES levels, 2 and 3, offer this choice. Going from 2 to 1 with metadata excluded
  // disables the row here, and the end of the function sets the flag back to true in the same
  // frame.
  ui.add_enabled(p.method >= 2, [&](ui::Ui& row) {
    if (row.radio(!p.encrypt_metadata, i18n::t("All document contents except metadata")).clicked) {
      p.encrypt_metadata = false;
    }
  });
  // These restrictions matter for "Editing" only. Hiding the rows does not reset them: what was
  // set comes back when the user returns to "Editing", and edit() copies the values in either
  // mode.
  if (!d.open_password) {
    choice<3>(ui, "Printing allowed", p.printing, kPrinting, {0, 1, 2});
    choice<5>(ui, "Changes allowed", p.changes, kChanges, {0, 1, 2, 3, 4});
    // The checkbox is given the current state and reports only a click, so the flip is done here.
    if (ui.checkbox(p.allow_copy, i18n::t("Enable copying of text, images, and other content")).clicked) {
      p.allow_copy = !p.allow_copy;
    }
    if (ui.checkbox(p.allow_screen_readers,
                    i18n::t("Enable text access for screen reader devices for the visually impaired"))
            .clicked) {
      p.allow_screen_readers = !p.allow_screen_readers;
    }
  }
  // The RC4 levels cannot leave the metadata in the clear.
  if (p.method < 2) p.encrypt_metadata = true;
}

void password_group(ui::Ui& ui, std::string_view label, std::string& text) {
  ui.label(i18n::t(label));
  // The field is named by its label; its value is never recorded.
  (void)ui.password_field(text, i18n::t(label));
}

}  // namespace

// The dialog's contents; true when "Apply" was pressed.
bool body(ui::Ui& ui, const ui::Tokens& colours, ProtectDraft& d, DialogOutcome& outcome) {
  ui.separator();
  ui.add_space(6);
  ui.label(i18n::t("Requires user to enter a password for:"));
  ui.add_space(4);
  if (ui.radio(d.open_password, i18n::t("Viewing")).clicked) d.open_password = true;
  if (ui.radio(!d.open_password, i18n::t("Editing")).clicked) d.open_password = false;
  ui.add_space(10);
  password_group(ui, "Type Password", d.password);
  // Rated anew in each frame, and only once something is typed. "abcdefg1" has 8 characters of two
  // kinds, so it reads Medium.
  if (!d.password.empty()) {
    const Strength s = strength(d.password);
    ui.label_in(i18n::fmt(i18n::t("Strength: {s}"), {{"s", std::string(i18n::t(strength_word(s)))}}),
                ui::theme::medium(11.5F), strength_colour(s));
  }
  ui.add_space(6);
  password_group(ui, "Re-type Password", d.confirm);
  ui.add_space(6);
  // Built before the click is handled: on the frame of the click the options already open or close
  // below, while the chevron turns on the next one.
  const std::string chevron = d.advanced_open ? "⌃" : "⌄";
  if (ui::widgets::pill_button(ui, std::string(i18n::t("Advanced Options")) + " " + chevron, false).clicked) {
    d.advanced_open = !d.advanced_open;
  }
  if (d.advanced_open) advanced(ui, d);
  ui.add_space(8);
  // Asked after the fields and options are drawn, so this frame's typing or a change of level
  // already counts.
  const std::optional<std::string_view> problem = d.problem();
  // An untouched dialog shows no complaint, though the problem still keeps "Apply" disabled.
  if (problem && (!d.password.empty() || !d.confirm.empty())) {
    ui.label_in(i18n::t(*problem), ui::theme::medium(12), ui::Color32::rgb(0xD3, 0x2F, 0x2F));
  }
  ui.label_wrapped(d.open_password ? i18n::t("Anyone opening the document will need this password. It's applied "
                                             "when you save.")
                                   : i18n::t("The document opens without a password; this password is needed to "
                                             "change the restrictions. It's applied when you save."),
                   ui::theme::medium(11.5F), colours.text_muted);
  ui.add_space(12);
  bool apply_pressed = false;
  bool cancelled = false;
  ui.horizontal_right_to_left([&](ui::Ui& row) {
    row.add_enabled(!problem,
                    [&](ui::Ui& r) { apply_pressed = ui::widgets::pill_button(r, i18n::t("Apply"), true).clicked; });
    cancelled = ui::widgets::pill_button(row, i18n::t("Cancel"), false).clicked;
  });
  // The draft must stay intact here, because the confirm callback still reads the password from
  // it; apply() wipes it afterwards.
  if (apply_pressed) {
    outcome.protect = true;
    outcome.close = true;
  } else if (cancelled) {
    // Nothing typed outlives a cancelled dialog.
    d.forget();
    ui.ctx().forget_text_editing();
    outcome.close = true;
  }
  return true;
}

void plug_in(RoomContext cx) {
  ProtectDraft& draft = cx.state<ProtectDraft>();
  dialogs::DialogKind entry;
  entry.title = "Protect Using Password";
  entry.body = [&draft](ui::Ui& ui, Dialog, const ui::Tokens& colours, DialogOutcome& outcome) {
    return body(ui, colours, draft, outcome);
  };
  // The result can be dropped, since apply() wipes the draft and shows its own notice on success.
  entry.confirm = [cx, &draft](DialogOutcome&, Dialog) { (void)apply(cx, draft); };
  // However the dialog went away (Escape, the backdrop, another dialog),
  // what was typed goes with it.
  // Run in every frame without a dialog too, so it acts only on what is left.
  entry.closed = [cx, &draft] {
    if (draft.password.empty() && draft.confirm.empty()) return;
    draft.forget();
    if (ui::Context* window = cx.host.window()) window->forget_text_editing();
  };
  cx.dialog_kinds.fill(Dialog::Kind::Protect, std::move(entry));
}

}  // namespace tavrel::desktop::protect_ui
