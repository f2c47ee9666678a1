// The window's modals, once a frame from the drawing step: the application's
// prompts (the password for a protected file, save before closing, leave to
// open an address), each in a modal of its own when its state asks for it
// and answered right after it, then the dialog host's rooms' windows and one
// open dialog above them (dialogs/dialog_frame.h). Later modals lie above
// earlier ones; only the top-most one answers Escape, and only its backdrop
// can be clicked.
#include <string>
#include <utility>

#include "app/tavrel_app.h"
#include "dialogs/dialog_frame.h"
#include "dialogs/dialogs.h"
#include "engine/link_safety.h"
#include "ui/i18n.h"

namespace tavrel::desktop {
namespace {

namespace i18n = ui::i18n;
namespace links = engine::links;

// One identifier per prompt, the same in every frame.
const ui::Id kPasswordModal = ui::Id::from("tavrel-password-prompt");
const ui::Id kSaveModal = ui::Id::from("tavrel-save-prompt");
const ui::Id kLinkModal = ui::Id::from("tavrel-link-prompt");

enum class Prompt : std::uint8_t { None, Password, Save, Link };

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
  app.notify(dialogs::link_refusal(source, checked.error()));
}

}  // namespace

void TavrelApp::modals_step(ui::Context& ctx) {
  const ui::Tokens colours = ui::Tokens::get(ctx);
  recheck_link(*this);
  const engine::Document* closing = pending_close ? close_target(*this) : nullptr;
  // The modal shown last this frame lies on top and alone answers Escape:
  // the dialog host's lie above the prompts.
  const dialogs::Stack stack = dialogs::stack_of(dialog_kinds, dialog);
  Prompt top = Prompt::None;
  if (!stack.any()) {
    if (password_prompt) top = Prompt::Password;
    if (closing != nullptr) top = Prompt::Save;
    if (pending_link) top = Prompt::Link;
  }

  // 1. The password for a protected file.
  if (password_prompt) {
    bool submitted = false;
    bool cancelled = false;
    const bool asks_close = ctx.modal(kPasswordModal, top == Prompt::Password, [&](ui::Ui& ui) {
      dialogs::password(ui, colours, *password_prompt, submitted, cancelled);
    });
    if (submitted || cancelled || asks_close) {
      std::optional<std::string> typed;
      if (submitted) typed = password_prompt->password;
      submit_password(std::move(typed));
      // The field's own copy of what was typed goes with the prompt.
      ctx.forget_text_editing();
    }
  }

  // 2. Save before closing; a request whose tab or document is gone ends as
  // Don't save, so it never holds the window.
  if (pending_close) {
    if (closing == nullptr) {
      resolve_close(CloseChoice::DontSave);
    } else {
      const std::string name = closing->name;
      const std::string shown = dialogs::display_name(name);
      std::optional<CloseChoice> choice;
      const bool asks_close = ctx.modal(kSaveModal, top == Prompt::Save,
                                        [&](ui::Ui& ui) { dialogs::save_prompt(ui, colours, name, shown, choice); });
      if (!choice && asks_close) choice = CloseChoice::Cancel;
      if (choice) resolve_close(*choice);
    }
  }

  // 3. Leave to open an address.
  if (pending_link) {
    const std::string address = pending_link->address;
    const bool email = dialogs::is_email_address(address);
    const std::string_view title = email ? i18n::t("Write this email?") : i18n::t("Open this web page?");
    const std::string_view open_text = email ? i18n::t("Open email app") : i18n::t("Open link");
    dialogs::LinkChoice choice = dialogs::LinkChoice::Undecided;
    const bool asks_close = ctx.modal(kLinkModal, top == Prompt::Link, [&](ui::Ui& ui) {
      dialogs::link_prompt(ui, colours, title, email, address, pending_link->source, open_text, choice);
    });
    if (choice == dialogs::LinkChoice::Undecided && asks_close) choice = dialogs::LinkChoice::Cancel;
    if (choice != dialogs::LinkChoice::Undecided) {
      const LinkSource source = pending_link->source;
      pending_link.reset();
      if (choice == dialogs::LinkChoice::Open) {
        if (auto checked = links::document_url(address)) {
          open_url(std::move(*checked));
        } else {
          notify(dialogs::link_refusal(source, checked.error()));
        }
      }
    }
  }

  // 4 and 5. The rooms' windows and the open dialog.
  dialogs::show(room(), ctx, stack, [this](ui::Ui& ui, Dialog shown, const ui::Tokens& c, DialogOutcome& outcome) {
    dialog_body(ui, shown, c, outcome);
  });
}

}  // namespace tavrel::desktop
