// What the canvas asks the application for at the end of its frame, as far
// as the features behind it exist: dialogs open without their drafts, and
// the rest waits for its feature.
#include <algorithm>
#include <any>

#include "app/tavrel_app.h"
#include "engine/signatures.h"

namespace tavrel::desktop {

void TavrelApp::start_signing_at(std::size_t page, std::optional<std::array<double, 4>>, std::optional<std::string>,
                                 bool certify) {
  start_signing(page, certify);
}

void TavrelApp::attach_file_comment(std::size_t, std::array<double, 2>) {}

void TavrelApp::open_comment_props(std::size_t, std::size_t) { dialog = Dialog{Dialog::Kind::CommentProps}; }

void TavrelApp::make_comment_default(std::size_t, std::size_t) {}

void TavrelApp::open_field_props(std::string name, std::size_t) {
  // Several selected fields, the asked one among them, share one dialog.
  const std::vector<std::string> names =
      active && *active < tabs.size() ? tabs[*active].prepare.names() : std::vector<std::string>{};
  const bool bulk = names.size() > 1 && std::ranges::find(names, name) != names.end();
  dialog = Dialog{bulk ? Dialog::Kind::BulkFieldProps : Dialog::Kind::FieldProps};
}

void TavrelApp::open_link_props(std::size_t, std::optional<std::array<double, 4>>, std::optional<std::size_t>) {
  dialog = Dialog{Dialog::Kind::LinkProps};
}

void TavrelApp::replace_page_image(std::size_t, std::size_t, std::filesystem::path) {}

void TavrelApp::open_signature_pad(bool, std::string) { dialog = Dialog{Dialog::Kind::Signature}; }

std::vector<SignatureState> TavrelApp::notice_signatures(const engine::Document& doc) const {
  std::vector<SignatureState> out;
  if (!doc.signatures) return out;
  for (const engine::SignatureInfo& s : *doc.signatures) {
    SignatureState state{s.is_signed};
    if (const auto* info = std::any_cast<sign::pdf::SignatureInfo>(&s.details)) {
      state.certification = info->certified;
      state.status = static_cast<SignatureState::Status>(info->status);
      if (info->signer) {
        SignatureState::Signer signer{*info->signer, std::nullopt, std::nullopt};
        if (info->certificate) {
          signer.organization = info->certificate->subject.organization();
          signer.issuer_cn = info->certificate->issuer.common_name();
        }
        state.signer = std::move(signer);
      }
    }
    out.push_back(std::move(state));
  }
  return out;
}

}  // namespace tavrel::desktop
