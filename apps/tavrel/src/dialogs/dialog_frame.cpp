// The dialog frame, once a frame from the drawing step: the password prompt,
// the save prompt, the link prompt, the rooms' windows and the one open
// dialog, in this order, each in a modal of its own when its state asks for
// it, and each answer acted on right after its modal. Later modals lie
// above earlier ones; only the top-most one answers Escape, and only its
// backdrop can be clicked.
#include <array>
#include <string>
#include <utility>

#include "app/tavrel_app.h"
#include "dialogs/dialogs.h"
#include "dialogs/result_apply.h"
#include "engine/link_safety.h"
#include "panels/regions.h"
#include "ui/i18n.h"
#include "ui/icons.h"
#include "ui/widgets.h"

namespace tavrel::desktop {
namespace dialogs {
namespace {

namespace i18n = ui::i18n;
namespace links = engine::links;

// One identifier per modal, the same in every frame.
const ui::Id kPasswordModal = ui::Id::from("tavrel-password-prompt");
const ui::Id kSaveModal = ui::Id::from("tavrel-save-prompt");
const ui::Id kLinkModal = ui::Id::from("tavrel-link-prompt");
const ui::Id kDialogModal = ui::Id::from("tavrel-dialog");

enum class Modal : std::uint8_t { None, Password, Save, Link, Room, Dialog };

// The document the save prompt asks about: the request's own tab, or for the
// window and for every tab the first tab with unsaved work.
const engine::Document* close_target(const TavrelApp& app) {
  std::optional<engine::DocId> id;
  if (const auto* tab = std::get_if<pending_close::Tab>(&*app.pending_close)) {
    for (const DocView& view : app.tabs) {
      if (view.doc_id == tab->id) {
        id = view.doc_id;
        break;
      }
    }
  } else {
    for (std::size_t i = 0; i < app.tabs.size(); ++i) {
      if (app.has_unsaved_work(i)) {
        id = app.tabs[i].doc_id;
        break;
      }
    }
  }
  return id ? app.session.get(*id) : nullptr;
}

// The link waiting for the user, checked again: an address the link check
// refuses is never shown or opened; the prompt goes and the status says why.
// The address shown and opened is the checked one.
void recheck_link(TavrelApp& app) {
  if (!app.pending_link) return;
  auto checked = links::document_url(app.pending_link->address);
  if (checked) {
    app.pending_link->address = std::move(*checked);
    return;
  }
  const LinkSource source = app.pending_link->source;
  app.pending_link.reset();
  app.notify(link_refusal(source, checked.error()));
}

void drop_drafts(TavrelApp& app) {
  app.description_draft.reset();
  app.initial_view_draft.reset();
  app.dialog_kinds.all_closed();
}

// Document Properties edits the active document's description and open
// view: read when the dialog first shows for a document.
void fill_properties_drafts(TavrelApp& app) {
  const std::optional<engine::DocId> active = app.active_doc();
  if (!active || (app.description_draft && app.description_draft->doc == *active)) return;
  const engine::Document* doc = app.session.get(*active);
  if (doc == nullptr) return;
  DescriptionDraft description{*active, {}};
  for (std::size_t i = 0; i < kDescriptionKeys.size(); ++i) {
    description.texts[i] = doc->info_value(kDescriptionKeys[i]).value_or(std::string());
  }
  app.description_draft = std::move(description);
  app.initial_view_draft = InitialViewDraft{*active, doc->initial_view()};
}

}  // namespace

// The status that says why an address a document asked for was not opened.
std::string link_refusal(LinkSource source, const links::BlockedLink& blocked) {
  const std::string_view who = source_text(source);
  const std::string reason = blocked.display();
  using Kind = links::BlockedLink::Kind;
  const bool mail = blocked.kind == Kind::MailAttachment || blocked.kind == Kind::MailEncodedText;
  const std::string_view tpl =
      mail ? i18n::t("{who} in this document tried to open an address Tavrel won't open: {e}.")
           : i18n::t(
                 "{who} in this document tried to open an address Tavrel won't open: {e}. Only web (http, "
                 "https) and email (mailto) links open from documents.");
  return i18n::fmt(tpl, {{"who", who}, {"e", reason}});
}

void show(TavrelApp& app, ui::Context& ctx) {
  const ui::Tokens colours = ui::Tokens::get(ctx);
  recheck_link(app);
  const engine::Document* closing = app.pending_close ? close_target(app) : nullptr;
  // The modal shown last this frame lies on top and alone answers Escape.
  Modal top = Modal::None;
  if (app.password_prompt) top = Modal::Password;
  if (closing != nullptr) top = Modal::Save;
  if (app.pending_link) top = Modal::Link;
  // The last room window shown lies above the others.
  const RoomModal* top_room = nullptr;
  for (const RoomModal& m : app.dialog_kinds.modals()) {
    if (m.open && m.open()) top_room = &m;
  }
  if (top_room != nullptr) top = Modal::Room;
  if (app.dialog) top = Modal::Dialog;

  // 1. The password for a protected file.
  if (app.password_prompt) {
    bool submitted = false;
    bool cancelled = false;
    const bool asks_close = ctx.modal(kPasswordModal, top == Modal::Password, [&](ui::Ui& ui) {
      password(ui, colours, *app.password_prompt, submitted, cancelled);
    });
    if (submitted || cancelled || asks_close) {
      std::optional<std::string> typed;
      if (submitted) typed = app.password_prompt->password;
      app.submit_password(std::move(typed));
      // The field's own copy of what was typed goes with the prompt.
      ctx.forget_text_editing();
    }
  }

  // 2. Save before closing; a request whose tab or document is gone ends as
  // Don't save, so it never holds the window.
  if (app.pending_close) {
    if (closing == nullptr) {
      app.resolve_close(CloseChoice::DontSave);
    } else {
      const std::string name = closing->name;
      const std::string shown = display_name(name);
      std::optional<CloseChoice> choice;
      const bool asks_close =
          ctx.modal(kSaveModal, top == Modal::Save, [&](ui::Ui& ui) { save_prompt(ui, colours, name, shown, choice); });
      if (!choice && asks_close) choice = CloseChoice::Cancel;
      if (choice) app.resolve_close(*choice);
    }
  }

  // 3. Leave to open an address.
  if (app.pending_link) {
    const std::string address = app.pending_link->address;
    const bool email = is_email_address(address);
    const std::string_view title = email ? i18n::t("Write this email?") : i18n::t("Open this web page?");
    const std::string_view open_text = email ? i18n::t("Open email app") : i18n::t("Open link");
    LinkChoice choice = LinkChoice::Undecided;
    const bool asks_close = ctx.modal(kLinkModal, top == Modal::Link, [&](ui::Ui& ui) {
      link_prompt(ui, colours, title, email, address, app.pending_link->source, open_text, choice);
    });
    if (choice == LinkChoice::Undecided && asks_close) choice = LinkChoice::Cancel;
    if (choice != LinkChoice::Undecided) {
      const LinkSource source = app.pending_link->source;
      app.pending_link.reset();
      if (choice == LinkChoice::Open) {
        if (auto checked = links::document_url(address)) {
          app.open_url(std::move(*checked));
        } else {
          app.notify(link_refusal(source, checked.error()));
        }
      }
    }
  }

  // 4. The rooms' windows.
  for (const RoomModal& m : app.dialog_kinds.modals()) {
    if (!m.open || !m.open()) continue;
    const bool dismissed =
        ctx.modal(m.id, top == Modal::Room && &m == top_room, [&](ui::Ui& ui) { m.body(ui, colours); });
    if (m.answer) m.answer(dismissed);
  }

  // 5. The open dialog.
  if (!app.dialog) {
    drop_drafts(app);
    return;
  }
  const Dialog current = *app.dialog;
  if (current.kind == Dialog::Kind::Properties) fill_properties_drafts(app);
  DialogOutcome outcome;
  outcome.next = current;
  const bool asks_close = ctx.modal(kDialogModal, top == Modal::Dialog,
                                    [&](ui::Ui& ui) { app.dialog_body(ui, current, colours, outcome); });
  // A "protect." command opens a dialog of its own: this one closes first,
  // so that the command's dialog is the one left open.
  const bool protect = outcome.command && outcome.command->starts_with("protect.");
  apply_before_close(app, outcome, current);
  const bool closing_dialog = outcome.close || outcome.revision || protect || asks_close;
  if (closing_dialog) {
    app.dialog.reset();
  } else {
    app.dialog = outcome.next;
  }
  if (outcome.command) (void)app.execute(*outcome.command);
  if (outcome.revision) app.requests.push(asks::OpenRevision{*outcome.revision});
  apply_after_close(app, outcome, current);
  // The drafts go after the second group, which still takes some of them.
  if (closing_dialog) drop_drafts(app);
}

}  // namespace dialogs
}  // namespace tavrel::desktop
