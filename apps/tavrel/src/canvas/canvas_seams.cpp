// What the canvas asks the application for at the end of its frame, as far
// as the features behind it exist: dialogs open without their drafts, and
// the rest waits for its feature.
#include "app/tavrel_app.h"

namespace tavrel::desktop {

void TavrelApp::start_signing_at(std::size_t page, std::optional<std::array<double, 4>>, std::optional<std::string>,
                                 bool certify) {
  start_signing(page, certify);
}

void TavrelApp::attach_file_comment(std::size_t, std::array<double, 2>) {}

void TavrelApp::open_comment_props(std::size_t, std::size_t) { dialog = Dialog{Dialog::Kind::CommentProps}; }

void TavrelApp::make_comment_default(std::size_t, std::size_t) {}

void TavrelApp::open_field_props(std::string, std::size_t) { dialog = Dialog{Dialog::Kind::FieldProps}; }

void TavrelApp::open_duplicate_field(std::string, std::size_t, std::size_t) {
  dialog = Dialog{Dialog::Kind::DuplicateField};
}

void TavrelApp::open_link_props(std::size_t, std::optional<std::array<double, 4>>, std::optional<std::size_t>) {
  dialog = Dialog{Dialog::Kind::LinkProps};
}

void TavrelApp::replace_page_image(std::size_t, std::size_t, std::filesystem::path) {}

void TavrelApp::open_signature_pad(bool, std::string) { dialog = Dialog{Dialog::Kind::Signature}; }

void TavrelApp::open_page_boxes(std::size_t) { dialog = Dialog{Dialog::Kind::PageBoxes}; }

void TavrelApp::form_button_requests(std::size_t) {}

std::vector<SignatureState> TavrelApp::notice_signatures(const engine::Document& doc) const {
  std::vector<SignatureState> out;
  if (!doc.signatures) return out;
  for (const engine::SignatureInfo& s : *doc.signatures) out.push_back(SignatureState{s.is_signed});
  return out;
}

}  // namespace tavrel::desktop
