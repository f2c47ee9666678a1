// The Sign action: the chosen ID opened, the options made from the draft,
// the output file asked for, then the document signed into that file,
// written atomically and continued from there.
#include <fmt/format.h>

#include "app/room_context.h"
#include "canvas/view/doc_view.h"
#include "files/editing.h"
#include "platform/text.h"
#include "signing/signing.h"

namespace tavrel::desktop::sign_ui {

namespace {

// Text of nothing but white space becomes nullopt, so a reason of "  " leaves the option unset
// while " ok " becomes "ok".
std::optional<std::string> trimmed(std::string_view text) {
  const std::string_view t = platform::trim_white_space(text);
  return t.empty() ? std::nullopt : std::optional<std::string>(t);
}

// What the picker says when it will not show a dialog: then it has taken
// nothing and the signing dialog stays open.
bool picker_refused(const ui::widgets::StatusRecord& status) {
  // Text with a nonzero status_since is not taken for a refusal, whatever it says.
  if (!status.status || status.status_since != 0) return false;
  // The refusal is recognised by its translated text, so both literals must stay word for word
  // what the picker reports. With a mismatch finish_signing would return true and the dialog would
  // close with nothing asked.
  return *status.status == ui::i18n::t("Another file dialog is still open. Finish with it first.") ||
         *status.status == ui::i18n::t("Couldn't show the file picker. Please try again.");
}

}  // namespace

sign::pdf::SignOptions sign_options(const SignDraft& draft) {
  sign::pdf::SignOptions o;
  o.rect = draft.placement;
  o.field = draft.field;
  o.reason = trimmed(draft.reason);
  o.location = trimmed(draft.location);
  o.page_index = draft.page_index;
  o.certify = draft.certify;
  o.mdp_level = draft.mdp_level;
  o.show_name = draft.show_name;
  o.show_date = draft.show_date;
  o.show_reason = draft.show_reason;
  o.show_location = draft.show_location;
  o.show_dn = draft.show_dn;
  o.show_labels = draft.show_labels;
  return o;
}

// Repeated endings go too: "scan.pdf.pdf" gives "scan_signed.pdf". An ending in mixed case such as
// ".Pdf" is kept as part of the stem.
std::string proposed_name(std::string_view display_name) {
  std::string_view stem = display_name;
  while (stem.ends_with(".pdf")) stem.remove_suffix(4);
  while (stem.ends_with(".PDF")) stem.remove_suffix(4);
  return fmt::format("{}_signed.pdf", stem);
}

// True means that the save question was handed on, not that anything is signed yet: signing
// happens in the callback. False keeps the dialog open, with the cause in draft.error; an empty
// string there means failure without a line of text, as error_line skips it.
bool finish_signing(RoomContext cx, Signing& s) {
  if (!s.draft) return false;
  SignDraft& draft = *s.draft;
  if (!cx.host.commit_form_typing()) {
    draft.error = std::string();
    return false;
  }
  const std::optional<engine::DocId> doc = cx.active_doc();
  const engine::Document* document = doc ? cx.session.get(*doc) : nullptr;
  if (document == nullptr) {
    draft.error = "no document";
    return false;
  }
  // The index was stored earlier and the list is shared through a pointer, so it is checked
  // against the list as it is now before being used.
  if (!draft.selected || *draft.selected >= s.ids->size() || (*s.ids)[*draft.selected].unusable) {
    draft.error = "Choose a digital ID.";
    return false;
  }
  // The prefix of the path picks the key's source: "keychain:" fails here, "windows:" is looked up
  // in the store, and anything else is opened as a file with the typed password.
  const std::string path = (*s.ids)[*draft.selected].path;
  std::expected<sign::pkcs12::DigitalId, std::string> id = std::unexpected(std::string());
  if (path.starts_with("keychain:")) {
    id = std::unexpected(fmt::format("{}: Keychain identities are only available on macOS", path));
  } else if (path.starts_with("windows:")) {
    auto found = s.find_store(path);
    if (found)
      id = std::move(*found);
    else
      id = std::unexpected(found.error().display());
  } else {
    id = open_id_file(path, draft.password);
  }
  if (!id) {
    draft.error = id.error();
    return false;
  }
  Ask request;
  request.kind = AskKind::Save;
  request.file_name = proposed_name(document->name);
  request.filters = {{"PDF", {"pdf"}}};
  // The opened ID and the options move into a shared job because the callback may run after the
  // dialog has closed and its draft is gone. It must not refer to the draft.
  auto job =
      std::make_shared<std::pair<sign::pkcs12::DigitalId, sign::pdf::SignOptions>>(std::move(*id), sign_options(draft));
  const engine::DocId target = *doc;
  // The old status is put aside and cleared so that any text found after ask_one came from that
  // call. An earlier refusal left standing would otherwise be read as a new one.
  const std::optional<std::string> before = cx.status.status;
  cx.status.status.reset();
  // The target is fixed here, so a change of active tab while the picker is open does not change
  // which document is signed. s is held by reference and must outlive the question.
  cx.ask_one(std::move(request), target, [&s, job, target](RoomContext later, std::filesystem::path chosen) {
    if (auto done = sign_and_save(later, s, target, job->first, job->second, chosen); !done && !done.error().empty())
      later.notify(done.error());
  });
  if (picker_refused(cx.status)) {
    draft.error = std::string();
    return false;
  }
  if (!cx.status.status) cx.status.status = before;
  return true;
}

// The signed bytes are made in memory before the path is touched, so a failed commit or signature
// writes nothing there. An empty error means stop without a message, and the callback in
// finish_signing honours that.
std::expected<void, std::string> sign_and_save(RoomContext cx, Signing& s, engine::DocId doc,
                                               const sign::pkcs12::DigitalId& id, const sign::pdf::SignOptions& options,
                                               const std::filesystem::path& path) {
  if (!cx.host.commit_typing(doc)) return std::unexpected(std::string());
  auto bytes = cx.session.sign(doc, engine::LibraryRecord(id), engine::LibraryRecord(options));
  if (!bytes) return std::unexpected(bytes.error().display());
  const std::string shown = platform::utf8_lossy(path.native());
  if (auto written = editing::write_atomically(path, **bytes); !written)
    return std::unexpected(fmt::format("Could not save: {}", written.error().text()));
  // The session is given the same bytes that were just written. A failure here is reported
  // although the signed file is already on disk.
  if (auto marked = cx.session.mark_signed(doc, *bytes, path); !marked)
    return std::unexpected(marked.error().display());
  for (DocView& view : cx.tabs)
    if (view.doc_id == doc) {
      view.invalidate_content();
      break;
    }
  if (s.hooks.show_signatures) s.hooks.show_signatures();
  cx.notify_fmt("Signed and saved to {path}", {{"path", shown}});
  return {};
}

}  // namespace tavrel::desktop::sign_ui
