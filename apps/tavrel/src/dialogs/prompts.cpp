// The three small prompts: save before closing, a password for a protected
// file, and leave to open an address a document asked for. Each draws at a
// fixed width a header row (icon and bold title), its lines and a button row
// from the right edge, and writes the answer into the slot it was given.
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "dialogs/dialogs.h"
#include "engine/link_safety.h"
#include "ui/i18n.h"
#include "ui/icons.h"
#include "ui/widgets.h"

namespace tavrel::desktop::dialogs {
namespace {

namespace i18n = ui::i18n;

// Warnings and errors, in every theme.
constexpr ui::Color32 kWarning = ui::Color32::rgb(209, 59, 59);

// A fixed content width: the widgets of `add` see exactly `width`.
void fixed_width(ui::Ui& ui, float width, const std::function<void(ui::Ui&)>& add) {
  ui.frame(ui::FrameStyle{}, width, add);
}

// The icon at 22 × 22 points in the accent colour, then the title.
ui::Response header(ui::Ui& ui, const ui::Tokens& colours, std::string_view icon, std::string_view title, float size,
                    bool wrap) {
  ui::Response title_response;
  ui.horizontal([&](ui::Ui& row) {
    const ui::Rect box = row.allocate_exact_size({22, 22});
    ui::icons::paint(row, box, icon, 22, colours.accent);
    const ui::FontId font = ui::theme::semibold(size);
    title_response = wrap ? row.label_wrapped(title, font, colours.text) : row.label_in(title, font, colours.text);
  });
  return title_response;
}

}  // namespace

std::string display_name(std::string_view name) {
  // Byte offsets of every scalar value's start; invalid bytes count one each.
  std::vector<std::size_t> starts;
  for (std::size_t i = 0; i < name.size();) {
    starts.push_back(i);
    const auto lead = static_cast<unsigned char>(name[i]);
    std::size_t len = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    len = std::min(len, name.size() - i);
    for (std::size_t k = 1; k < len; ++k) {
      if ((static_cast<unsigned char>(name[i + k]) & 0xC0) != 0x80) {
        len = k;
        break;
      }
    }
    i += len;
  }
  if (starts.size() <= 80) return std::string(name);
  std::string out(name.substr(0, starts[59]));
  out += "\u2026";
  out += name.substr(starts[starts.size() - 20]);
  return out;
}

// The status that says why an address a document asked for was not opened.
std::string link_refusal(LinkSource source, const engine::links::BlockedLink& blocked) {
  const std::string_view who = source_text(source);
  const std::string reason = blocked.display();
  using Kind = engine::links::BlockedLink::Kind;
  const bool mail = blocked.kind == Kind::MailAttachment || blocked.kind == Kind::MailEncodedText;
  const std::string_view tpl =
      mail ? i18n::t("{who} in this document tried to open an address Tavrel won't open: {e}.")
           : i18n::t(
                 "{who} in this document tried to open an address Tavrel won't open: {e}. Only web (http, "
                 "https) and email (mailto) links open from documents.");
  return i18n::fmt(tpl, {{"who", who}, {"e", reason}});
}

std::string_view source_text(LinkSource source) {
  switch (source) {
    case LinkSource::Button: return i18n::t("A button");
    case LinkSource::Script: return i18n::t("A script");
    case LinkSource::Link: break;
  }
  return i18n::t("A link");
}

bool is_email_address(std::string_view address) {
  constexpr std::string_view kMailto = "mailto:";
  if (address.size() < kMailto.size()) return false;
  for (std::size_t i = 0; i < kMailto.size(); ++i) {
    char c = address[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != kMailto[i]) return false;
  }
  return true;
}

void save_prompt(ui::Ui& ui, const ui::Tokens& colours, std::string_view name, std::string_view shown,
                 std::optional<CloseChoice>& choice) {
  fixed_width(ui, 420, [&](ui::Ui& body) {
    const std::string title =
        i18n::fmt(i18n::t("Save changes to \u201c{name}\u201d before closing?"), {{"name", shown}});
    const ui::Response heading = header(body, colours, "save", title, 16, true);
    if (shown != name) body.hover_text(heading, name);
    body.add_space(6);
    body.label_in(i18n::t("Your changes will be lost if you don't save them."),
                  body.ctx().style().text_style(ui::TextStyle::Body), colours.text_muted);
    body.add_space(14);
    body.horizontal_right_to_left([&](ui::Ui& row) {
      if (ui::widgets::pill_button(row, i18n::t("Save"), true).clicked) choice = CloseChoice::Save;
      if (ui::widgets::pill_button(row, i18n::t("Cancel"), false).clicked) choice = CloseChoice::Cancel;
      row.add_space(24);
      if (ui::widgets::pill_button(row, i18n::t("Don't save"), false).clicked) choice = CloseChoice::DontSave;
    });
  });
}

void password(ui::Ui& ui, const ui::Tokens& colours, PasswordPrompt& prompt, bool& submitted, bool& cancelled) {
  fixed_width(ui, 400, [&](ui::Ui& body) {
    header(body, colours, "lock", i18n::t("Password required"), 17, false);
    body.add_space(6);
    const ui::FontId text = body.ctx().style().text_style(ui::TextStyle::Body);
    body.label_wrapped(
        i18n::fmt(i18n::t("\u201c{name}\u201d is protected. Enter a password to open it."), {{"name", prompt.name}}),
        text, colours.text);
    body.add_space(8);
    // The field keeps the keyboard focus while the prompt is shown, so
    // typing always reaches it. Enter ends the field's editing and drops its
    // focus in the same frame: both count.
    const ui::Response field = body.password_field(prompt.password, i18n::t("Password"), true);
    if ((field.has_focus || field.lost_focus) && body.ctx().input().key_pressed(ui::Key::Enter)) submitted = true;
    if (prompt.error) {
      body.add_space(4);
      body.label_wrapped(i18n::t(*prompt.error), text, kWarning);
    }
    body.add_space(12);
    body.horizontal_right_to_left([&](ui::Ui& row) {
      if (ui::widgets::pill_button(row, i18n::t("Open"), true).clicked) submitted = true;
      if (ui::widgets::pill_button(row, i18n::t("Cancel"), false).clicked) cancelled = true;
    });
  });
}

void link_prompt(ui::Ui& ui, const ui::Tokens& colours, std::string_view title, bool is_email, std::string_view address,
                 LinkSource source, std::string_view open_text, LinkChoice& choice) {
  fixed_width(ui, 460, [&](ui::Ui& body) {
    header(body, colours, "external-link", title, 16, false);
    body.add_space(6);
    const ui::FontId text = body.ctx().style().text_style(ui::TextStyle::Body);
    const std::string_view who = source_text(source);
    const std::string_view request =
        is_email ? i18n::t("{who} in this document wants to open your email app with this address:")
                 : i18n::t("{who} in this document wants to open this address in your browser:");
    body.label_wrapped(i18n::fmt(request, {{"who", who}}), text, colours.text);
    body.add_space(6);
    if (const auto host = engine::links::display_host(address)) {
      body.label_in(host->shown, ui::theme::semibold(14), colours.text);
      if (host->mixed_scripts) {
        body.label_wrapped(i18n::t("This web address mixes letters from different alphabets, a common way to "
                                   "imitate another site's name."),
                           text, kWarning);
      } else if (host->international) {
        body.label_wrapped(
            i18n::t("This web address uses letters from another alphabet, which can look like familiar ones."), text,
            colours.text);
      }
    }
    // A long address scrolls instead of growing the prompt.
    body.scroll_area(body.make_id("address"), 120,
                     [&](ui::Ui& area) { (void)area.label_wrapped(address, text, colours.text); });
    body.add_space(8);
    body.label_wrapped(i18n::t("Only continue if you trust this document. An address can carry information from the "
                               "document, such as what you typed into its form."),
                       text, colours.text_muted);
    body.add_space(14);
    body.horizontal_right_to_left([&](ui::Ui& row) {
      if (ui::widgets::pill_button(row, i18n::t("Cancel"), true).clicked) choice = LinkChoice::Cancel;
      if (ui::widgets::pill_button(row, open_text, false).clicked) choice = LinkChoice::Open;
    });
  });
}

}  // namespace tavrel::desktop::dialogs
