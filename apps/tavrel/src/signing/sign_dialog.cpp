// The signing dialog: its draft, its three pages and their actions.
#include <fmt/format.h>

#include "app/room_context.h"
#include "canvas/area/page_steps.h"
#include "canvas/area/requests.h"
#include "dialogs/dialog_kinds.h"
#include "platform/secret.h"
#include "platform/text.h"
#include "signing/certs.h"
#include "signing/signing.h"
#include "ui/icons.h"
#include "ui/widgets.h"

namespace tavrel::desktop::sign_ui {

namespace i18n = ui::i18n;

namespace {

constexpr ui::Color32 kError{0xd7, 0x37, 0x3f, 0xff};

// Returns nullopt both for an empty list and for one with no usable entry; the choosing page then
// keeps Continue disabled.
std::optional<std::size_t> first_usable(const std::vector<DigitalIdEntry>& ids) {
  for (std::size_t i = 0; i < ids.size(); ++i)
    if (!ids[i].unusable) return i;
  return std::nullopt;
}

}  // namespace

std::string row_details(const DigitalIdEntry& e) {
  std::string out;
  if (e.path.starts_with("windows:"))
    out = fmt::format("{}  \u00b7  ", i18n::t("Windows store"));
  else if (e.path.starts_with("keychain:"))
    out = fmt::format("{}  \u00b7  ", i18n::t("Keychain"));
  if (e.unusable) return out + *e.unusable;
  if (!e.email.empty()) out += e.email + "  \u00b7  ";
  return out + fmt::format("{}{}{}{}", i18n::t("Issued by: "), e.issuer, i18n::t(", Expires: "), e.expires);
}

// Grows the start one code point at a time and keeps the longest that fits together with the
// ellipsis. With 6 points for each character and a width of 30, "abcdef" measures 36 and is cut to
// "abcd…", which measures exactly 30. If not even one character fits, the bare ellipsis is
// returned without checking its width.
FittedLine fit_line(std::string_view text, float width, const std::function<float(std::string_view)>& measure) {
  if (measure(text) <= width) return {std::string(text), false};
  std::string best;
  std::string start;
  for (std::size_t i = 0; i < text.size();) {
    bool ok = true;
    // This call is what advances i, as the loop has no step of its own. Cutting at the new i keeps
    // a multi-byte character whole.
    platform::next_code_point(text, i, ok);
    start.assign(text.substr(0, i));
    if (measure(start + "\u2026") > width) break;
    best = start;
  }
  return {best + "\u2026", true};
}

void title(ui::Ui& ui, std::string_view text) {
  ui.label_in(text, ui::theme::semibold(18));
  ui.add_space(4);
  ui.separator();
  ui.add_space(8);
}

namespace {

// Draws nothing for an empty error, which is how finish_signing marks a failure that needs no text
// here.
void error_line(ui::Ui& ui, const SignDraft& d) {
  if (!d.error || d.error->empty()) return;
  ui.label_wrapped(*d.error, ui.ctx().style().text_style(ui::TextStyle::Body), kError);
  ui.add_space(4);
}

// One digital ID's row, 52 points high over the list's width: its icon, its
// name and its details, each cut to fit; a radio button named by the name.
void id_row(ui::Ui& list, const ui::Tokens& t, SignDraft& d, std::size_t i, const DigitalIdEntry& e) {
  const bool usable = !e.unusable;
  // An empty selection equals no index, so no row is highlighted until one is chosen.
  const bool selected = d.selected == i;
  const ui::Rect rect = list.allocate_exact_size({list.available_rect().width(), 52});
  const ui::Id id = list.make_id("sign-id-row").with(i);
  // An unusable row still senses hovering, so its cut text can be read in full, but it takes no
  // clicks.
  const ui::Response r = list.interact(rect, id, usable ? ui::Sense::clickable() : ui::Sense::hover());
  ui::Painter p = list.painter();
  if (selected)
    p.rect_filled(rect, ui::CornerRadius::same(6), t.accent_tint);
  else if (usable && r.hovered)
    p.rect_filled(rect, ui::CornerRadius::same(6), t.hover);
  const ui::Color32 ink = usable ? t.text : t.text_muted;
  ui::icons::paint(list, ui::Rect::from_min_size({rect.min.x + 10, rect.min.y + 15}, {20, 20}), "badge-check", 18,
                   usable ? t.accent : t.text_muted);
  const std::string full = row_details(e);
  // The text starts 40 points in and 10 are left free at the right, hence 50: a row 300 points
  // wide leaves 250 for each line.
  const float room = rect.width() - 50;
  const ui::FontId name_font = ui::theme::semibold(13);
  const ui::FontId detail_font{"proportional", 11.5F};
  const FittedLine name =
      fit_line(e.name, room, [&](std::string_view s) { return list.ctx().text_width(name_font, s); });
  const FittedLine detail =
      fit_line(full, room, [&](std::string_view s) { return list.ctx().text_width(detail_font, s); });
  p.text({rect.min.x + 40, rect.min.y + 9}, name_font, name.text, ink);
  p.text({rect.min.x + 40, rect.min.y + 28}, detail_font, detail.text, t.text_muted);
  // Assistive tools get the uncut name, whatever was painted, and an unusable row is reported as
  // disabled with no actions.
  ui::AccessNode& node = list.ctx().access_node(id, ui::Role::RadioButton);
  node.label = e.name;
  node.bounds = rect;
  node.toggled = selected ? ui::Toggled::True : ui::Toggled::False;
  node.disabled = !usable;
  if (usable) node.actions = {ui::AccessAction::Click, ui::AccessAction::Focus};
  if (name.cut || detail.cut) list.hover_text(r, e.name + "\n" + full);
  if (!usable) return;
  // A double click selects the row as well as turning the page, because sign_as_page goes back to
  // the list when there is no valid selection.
  if (r.clicked || r.double_clicked) d.selected = i;
  if (r.double_clicked) d.page = SignPage::SignAs;
}

// Returns true when the dialog should close, which here means Cancel. The other buttons just set
// d.page, and the dialog body picks the new page the next time it is drawn.
bool choose_page(ui::Ui& ui, Signing& s, const ui::Tokens& tokens) {
  SignDraft& d = *s.draft;
  const std::vector<DigitalIdEntry> ids = *s.ids;
  title(ui, i18n::t("Sign with a Digital ID"));
  ui.label(i18n::t("Choose the digital ID that you want to use for signing:"));
  ui.add_space(6);
  ui.scroll_area(ui.make_id("sign-ids"), 220, [&](ui::Ui& list) {
    if (ids.empty()) {
      list.label_in(i18n::t("No digital IDs yet."), list.ctx().style().text_style(ui::TextStyle::Body),
                    tokens.text_muted);
      return;
    }
    for (std::size_t i = 0; i < ids.size(); ++i) id_row(list, tokens, d, i, ids[i]);
  });
  ui.add_space(10);
  bool cancel = false;
  ui.horizontal([&](ui::Ui& row) {
    if (ui::widgets::pill_button(row, i18n::t("Configure New Digital ID"), false).clicked) {
      d.page = SignPage::Configure;
      d.error.reset();
    }
    row.horizontal_right_to_left([&](ui::Ui& right) {
      // Continue needs a selection, as the following page reads the chosen entry by index.
      right.add_enabled(d.selected.has_value(), [&](ui::Ui& b) {
        if (ui::widgets::pill_button(b, i18n::t("Continue"), true).clicked) {
          d.page = SignPage::SignAs;
          d.error.reset();
        }
      });
      if (ui::widgets::pill_button(right, i18n::t("Cancel"), false).clicked) cancel = true;
    });
  });
  return cancel;
}

// A label and its field, `width` points wide, named by the label for
// accessibility; a placeholder shows in the empty field when given.
void labelled(ui::Ui& ui, std::string_view label, std::string& text, bool masked, float width = 260,
              std::string_view placeholder = {}) {
  ui.horizontal([&](ui::Ui& row) {
    const std::string_view name = i18n::t(label);
    row.label(name);
    // A masked field takes its width from the row's limit and makes no use of the placeholder.
    if (masked) {
      row.set_max_width(width);
      row.password_field(text, name);
      return;
    }
    // The ID is made from the untranslated label, so it does not depend on the interface language.
    // Two fields with the same label in one parent need care for that reason.
    const ui::Response field =
        row.text_field_with_id(row.make_id(label), text, placeholder.empty() ? name : placeholder, width,
                               row.ctx().style().text_style(ui::TextStyle::Body), false);
    // The placeholder only shows; the field is named by its label, and the
    // placeholder is its description.
    if (ui::AccessNode* node = row.ctx().find_access_node(field.id); node != nullptr && !placeholder.empty()) {
      node->label = std::string(name);
      node->description = std::string(placeholder);
    }
  });
}

// Returns true for Cancel alone. Saving and browsing are noted as flags while the widgets are
// drawn and carried out afterwards, so the form is not cleared or changed halfway through its own
// layout.
bool configure_page(ui::Ui& ui, RoomContext cx, Signing& s, const ui::Tokens& tokens) {
  SignDraft& d = *s.draft;
  NewIdDraft& f = d.new_id;
  title(ui, i18n::t("Configure a Digital ID for Signing"));
  if (ui.radio(!f.create_new, i18n::t("Use a Digital ID from a file")).clicked) f.create_new = false;
  if (ui.radio(f.create_new, i18n::t("Create a new Digital ID (self-signed, saved to a password-protected file)"))
          .clicked)
    f.create_new = true;
  ui.add_space(8);
  bool browse = false;
  if (f.create_new) {
    labelled(ui, "Name", f.name, false);
    labelled(ui, "Organizational Unit", f.unit, false);
    labelled(ui, "Organization Name", f.organization, false);
    labelled(ui, "Email Address", f.email, false);
    labelled(ui, "Country/Region", f.country, false, 60, "US");
    // The limit counts code points, not bytes: "USA" becomes "US", while two accented letters that
    // take four bytes are kept. It is applied on each draw, so a longer text does not last past
    // the frame it was typed in.
    if (platform::decode_utf8_lossy(f.country).size() > 2) {
      const std::u32string two = platform::decode_utf8_lossy(f.country).substr(0, 2);
      f.country = platform::to_utf8(two);
    }
    ui.horizontal([&](ui::Ui& row) {
      row.label(i18n::t("Key Algorithm"));
      // The draft stores an index into KEY_ALGORITHMS, while the marked row is found by comparing
      // the algorithms' ids.
      row.combo("sign-key", i18n::t("Key Algorithm"), f.algorithm().label, [&](ui::Ui& list) {
        for (std::size_t i = 0; i < KEY_ALGORITHMS.size(); ++i)
          if (list.selectable(f.algorithm().id == KEY_ALGORITHMS[i].id, KEY_ALGORITHMS[i].label).clicked)
            f.key_algorithm = i;
      });
    });
    labelled(ui, "Password", f.password, true, 200);
    labelled(ui, "Confirm Password", f.confirm_password, true, 200);
    ui.label_in(
        i18n::t("Valid for 5 years, for digital signatures. Self-signed IDs are usually not trusted by others."),
        ui.ctx().style().text_style(ui::TextStyle::Body), tokens.text_muted);
  } else {
    ui.horizontal([&](ui::Ui& row) {
      row.label(i18n::t("File (.p12, .pfx)"));
      row.text_field_with_id(row.make_id("File (.p12, .pfx)"), f.file_path, i18n::t("File (.p12, .pfx)"), 220,
                             row.ctx().style().text_style(ui::TextStyle::Body), false);
      browse = row.button(i18n::t("Browse\u2026")).clicked;
    });
    labelled(ui, "Password", f.file_password, true, 200);
  }
  ui.add_space(6);
  error_line(ui, d);
  bool cancel = false, act = false;
  ui.horizontal([&](ui::Ui& row) {
    // Back is offered only when there are IDs to go back to; with an empty list start_signing
    // opens on this page directly.
    if (!s.ids->empty() && ui::widgets::pill_button(row, i18n::t("Back"), false).clicked) {
      d.page = SignPage::Choose;
      d.error.reset();
    }
    row.horizontal_right_to_left([&](ui::Ui& right) {
      // The wording follows the mode, but both wordings run save_or_continue, which reads
      // create_new itself to decide what to do.
      act = ui::widgets::pill_button(right, i18n::t(f.create_new ? "Save" : "Continue"), true).clicked;
      if (ui::widgets::pill_button(right, i18n::t("Cancel"), false).clicked) cancel = true;
    });
  });
  // The result can be ignored because save_or_continue leaves its outcome in the draft: an error
  // to show, or the choosing page with the new ID selected.
  if (act) save_or_continue(s, cx.session.now_secs());
  if (browse) sign_ui::browse(cx, s);
  return cancel;
}

// The box stays light in the dark theme too, since the text on it is drawn in black or nearly
// black.
void preview(ui::Ui& ui, const SignDraft& d, std::string_view name, const ui::Tokens& tokens) {
  const float width = ui.available_rect().width();
  const ui::Rect box = ui.allocate_exact_size({width, 96});
  ui.painter().rect_filled(box, ui::CornerRadius::same(4),
                           tokens.dark ? ui::Color32{0xf4, 0xf4, 0xf4, 0xff} : ui::Color32{255, 255, 255, 255});
  ui.painter().rect_stroke_inside(box, ui::CornerRadius::same(4), 1, tokens.border);
  const ui::Rect inner = box.shrink(10);
  if (d.show_name)
    ui.painter().text({inner.min.x, inner.center().y - 11}, ui::FontId{"proportional", 22}, name, {0, 0, 0, 255});
  std::string joined;
  for (const std::string& line : preview_lines(d, name)) joined += (joined.empty() ? "" : "\n") + line;
  // With the name shown, the lines start 6 points right of the middle; without it they take the
  // left edge. For a box from x = 0 to 300 the inner part runs from 10 to 290, so x is 156 or 10.
  const float x = d.show_name ? inner.center().x + 6 : inner.min.x;
  if (!joined.empty()) ui.painter().text({x, inner.min.y}, ui::FontId{"proportional", 11}, joined, {20, 20, 20, 255});
}

// Returns true when the dialog should close: on Cancel, or once finish_signing has passed on the
// save question. A failed attempt keeps the page open with what was typed.
bool sign_as_page(ui::Ui& ui, RoomContext cx, Signing& s, const ui::Tokens& tokens) {
  SignDraft& d = *s.draft;
  const std::vector<DigitalIdEntry> ids = *s.ids;
  // The index is tested before use, and a missing or outdated one sends the user back to the list
  // rather than reading past its end.
  if (!d.selected || *d.selected >= ids.size()) {
    d.page = SignPage::Choose;
    return false;
  }
  const DigitalIdEntry& e = ids[*d.selected];
  title(ui, i18n::fmt(i18n::t("{verb} as \"{name}\""),
                      {{"verb", i18n::t(d.certify ? "Certify" : "Sign")}, {"name", e.name}}));
  // Without a rectangle or a field there is nothing to preview, so the appearance switches are
  // hidden. Their values stay in the draft and are still copied by sign_options.
  if (!d.placement && !d.field) {
    ui.label_in(i18n::t("The signature will be invisible."), ui.ctx().style().text_style(ui::TextStyle::Body),
                tokens.text_muted);
  } else {
    ui.label_in(i18n::t("Appearance"), ui::theme::semibold(12.5F));
    preview(ui, d, e.name, tokens);
    ui.horizontal_wrapped({8, 4}, false, [&](ui::Ui& row) {
      // Each label is paired with the address of its draft flag, so a click changes the draft
      // itself and the preview follows at the next draw.
      const std::pair<bool*, std::string_view> flags[] = {{&d.show_name, "Name"},
                                                          {&d.show_date, "Date"},
                                                          {&d.show_reason, "Reason"},
                                                          {&d.show_location, "Location"},
                                                          {&d.show_dn, "Distinguished name"},
                                                          {&d.show_labels, "Labels"}};
      for (const auto& [flag, label] : flags)
        if (row.checkbox(*flag, i18n::t(label)).clicked) *flag = !*flag;
    });
    ui.add_space(6);
  }
  bool enter = false;
  if (d.certify)
    ui.horizontal([&](ui::Ui& row) {
      row.label(i18n::t("Permitted actions after certifying"));
      row.combo("sign-mdp", i18n::t("Permitted actions after certifying"), i18n::t(permission_text(d.mdp_level)),
                [&](ui::Ui& list) {
                  // The choice is limited to levels 1 to 3, the ones permission_text describes,
                  // and is offered only when certifying.
                  for (std::uint8_t level = 1; level <= 3; ++level)
                    if (list.selectable(d.mdp_level == level, i18n::t(permission_text(level))).clicked)
                      d.mdp_level = level;
                });
    });
  labelled(ui, "Reason", d.reason, false, 260, i18n::t("Optional"));
  labelled(ui, "Location", d.location, false, 260, i18n::t("Optional"));
  // No password is asked for an ID from a system store, because finish_signing uses the typed
  // password only for files.
  if (e.path.starts_with("windows:") || e.path.starts_with("keychain:")) {
    ui.label_in(i18n::t(e.path.starts_with("windows:")
                            ? "The key is in the Windows certificate store, which may ask to allow Tavrel to use it."
                            : "The key is in the macOS Keychain, which may ask to allow Tavrel to use it."),
                ui.ctx().style().text_style(ui::TextStyle::Body), tokens.text_muted);
  } else {
    ui.horizontal([&](ui::Ui& row) {
      row.label(i18n::t("Digital ID password"));
      const ui::Response field = row.password_field(d.password, i18n::t("Digital ID password"));
      // Enter counts only if the password field loses focus in the same frame. Leaving the field
      // with Tab or pressing Enter elsewhere therefore does not sign.
      enter = field.lost_focus && row.ctx().input().key_pressed(ui::Key::Enter);
    });
  }
  ui.add_space(6);
  error_line(ui, d);
  bool cancel = false, sign = false;
  ui.horizontal([&](ui::Ui& row) {
    if (ui::widgets::pill_button(row, i18n::t("Back"), false).clicked) {
      d.page = SignPage::Choose;
      d.error.reset();
    }
    row.horizontal_right_to_left([&](ui::Ui& right) {
      sign = ui::widgets::pill_button(right, i18n::t("Sign"), true).clicked;
      if (ui::widgets::pill_button(right, i18n::t("Cancel"), false).clicked) cancel = true;
    });
  });
  // This runs after the error line has been drawn, so a new error appears at the next draw.
  // Closing on true is fine before a file is chosen, because the callback has its own copy of the
  // ID and options.
  if ((sign || enter) && finish_signing(cx, s)) return true;
  return cancel;
}

}  // namespace

// Passwords go through wipe_secret and the other texts are just cleared. The key algorithm and
// create_new are left alone, so a caller that wants a fresh form resets them too.
void NewIdDraft::clear() {
  for (std::string* secret : {&password, &confirm_password, &file_password}) platform::wipe_secret(*secret);
  for (std::string* text : {&name, &unit, &organization, &email, &country, &file_path}) text->clear();
}

// Resetting the draft when the dialog closes ends here, so the typed ID password is wiped along
// with it.
SignDraft::~SignDraft() { platform::wipe_secret(password); }

// The store is listed again first, because the starting selection and page are both worked out
// from the list. If that fails the user is told and the dialog still opens with the IDs at hand.
// s.ids must already be set by plug_in.
void start_signing(RoomContext cx, Signing& s, Opening opening) {
  if (auto failed = relist_store(s))
    cx.notify_fmt("The Windows store's digital IDs couldn't be listed: {e}", {{"e", *failed}});
  SignDraft d;
  d.placement = opening.placement;
  d.field = std::move(opening.field);
  d.page_index = opening.page;
  d.certify = opening.certify;
  d.mdp_level = opening.mdp_level;
  d.selected = first_usable(*s.ids);
  // Only an empty list opens the configuring page. A list whose entries are all unusable opens the
  // choosing page with nothing selected.
  d.page = s.ids->empty() ? SignPage::Configure : SignPage::Choose;
  s.draft = std::move(d);
  // A new number for each opening lets browse recognise and drop an answer that was asked for by
  // an earlier one.
  ++s.generation;
  cx.dialog = Dialog{Dialog::Kind::Sign};
}

bool save_or_continue(Signing& s, std::int64_t now_secs) {
  SignDraft& d = *s.draft;
  const NewIdDraft form = d.new_id;
  std::expected<std::size_t, std::string> added = std::unexpected(std::string());
  if (form.create_new) {
    // The form is checked before anything is created, so a rejected form leaves no new ID behind.
    if (auto problem = check_new_id(form)) {
      d.error = std::move(problem);
      return false;
    }
    added = create_digital_id(s, now_secs, form);
  } else if (auto id = open_id_file(form.file_path, form.file_password)) {
    // A file joins the list only after it has opened with the given password. The password is not
    // carried over to d.password, so it is asked for again on the signing page.
    added = add_digital_id(*s.ids, form.file_path, id->certificate);
  } else {
    added = std::unexpected(id.error());
  }
  if (!added) {
    d.error = added.error();
    return false;
  }
  d.selected = *added;
  d.page = SignPage::Choose;
  d.error.reset();
  // clear() does not touch the algorithm or the mode, so both are set back to their starting
  // values here.
  d.new_id.clear();
  d.new_id.key_algorithm = 0;
  d.new_id.create_new = true;
  return true;
}

void browse(RoomContext cx, Signing& s) {
  Ask request;
  request.kind = AskKind::OpenOne;
  request.filters = {{std::string(i18n::t("Digital ID")), {"p12", "pfx"}}};
  // The answer counts only while the same opening of the dialog is on show.
  const std::uint64_t generation = s.generation;
  // The draft is looked up again through s when the answer arrives, not captured, since it may
  // have been reset or replaced by then.
  cx.host.ask(std::move(request), std::nullopt, [&s, generation](RoomContext later, Paths paths) {
    // A cancelled picker gives no paths and must leave the typed path as it was. The other tests
    // drop the answer if the draft is gone, the dialog was reopened, or another dialog is on show.
    if (paths.empty() || !s.draft || s.generation != generation || !later.dialog ||
        later.dialog->kind != Dialog::Kind::Sign)
      return;
    s.draft->new_id.file_path = platform::utf8_lossy(paths.front().native());
  });
}

// A blank reason or location gives no line even when its switch is on. With labels, name "Ann" and
// reason " ok " give "Digitally signed by Ann" and "Reason: ok"; without labels, just "Ann" and
// "ok".
std::vector<std::string> preview_lines(const SignDraft& d, std::string_view name) {
  std::vector<std::string> lines;
  const auto prefixed = [&](std::string_view label, std::string_view value) {
    lines.push_back(fmt::format("{}{}", d.show_labels ? label : "", value));
  };
  if (d.show_name) prefixed("Digitally signed by ", name);
  if (const std::string_view r = platform::trim_white_space(d.reason); d.show_reason && !r.empty())
    prefixed("Reason: ", r);
  if (const std::string_view l = platform::trim_white_space(d.location); d.show_location && !l.empty())
    prefixed("Location: ", l);
  if (d.show_date) prefixed("Date: ", "(the signing time)");
  return lines;
}

// Level 2 and every value other than 1 and 3 share the last text. The result is untranslated, so
// callers pass it through i18n::t.
std::string_view permission_text(std::uint8_t level) {
  if (level == 1) return "No changes allowed";
  if (level == 3) return "Annotations, form fill-in, and digital signatures";
  return "Form fill-in and digital signatures";
}

// Keeps a pointer to ids, so the vector must outlive the signing state. This has to run before any
// signing starts, because the other functions dereference s.ids without a check.
void plug_in(RoomContext cx, std::vector<DigitalIdEntry>& ids, Hooks hooks) {
  Signing& s = cx.state<Signing>();
  s.ids = &ids;
  s.hooks = std::move(hooks);
  cx.requests.handle<asks::SignAt>([cx, &s](asks::SignAt& r) {
    start_signing(cx, s, Opening{r.page, r.rect, r.field, r.certify, r.mdp_level});
  });
  dialogs::DialogKind entry;
  entry.body = [cx, &s](ui::Ui& ui, Dialog, const ui::Tokens& tokens, DialogOutcome& outcome) {
    // Starts as true so that a dialog without a draft closes itself; with a draft, the page drawn
    // decides.
    bool close = true;
    if (s.draft) switch (s.draft->page) {
        case SignPage::Choose: close = choose_page(ui, s, tokens); break;
        case SignPage::Configure: close = configure_page(ui, cx, s, tokens); break;
        case SignPage::SignAs: close = sign_as_page(ui, cx, s, tokens); break;
      }
    if (close) outcome.close = true;
    return true;
  };
  // Dropping the draft on closing also makes a late answer from browse harmless to it, as that
  // callback tests for a draft first.
  entry.closed = [&s] { s.draft.reset(); };
  cx.dialog_kinds.fill(Dialog::Kind::Sign, std::move(entry));
  canvas::plug_page_step("signature rectangle", sign_rect_step);
  canvas::plug_page_tool(CanvasTool::Kind::Sign, {.cursor = canvas::crosshair});
  // The certificate viewer and the trust question are registered along with signing, so one call
  // to plug_in sets up both.
  plug_in_certs(cx);
}

}  // namespace tavrel::desktop::sign_ui
