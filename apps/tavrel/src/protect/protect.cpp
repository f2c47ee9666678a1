#include <string>
#include <utility>

#include "app/room_context.h"
#include "engine/secrets.h"
#include "platform/secret.h"
#include "platform/text.h"
#include "protect/protect_draft.h"
#include "ui/context.h"

namespace tavrel::desktop::protect_ui {
namespace {

constexpr std::size_t kPasswordRoom = 256;

// A letter that has a case of the other kind: upper-case letters have a
// lower-case form and lower-case letters an upper-case one, in any script.
bool changes_by(char32_t c, void (*map)(std::string&, char32_t)) {
  if (!platform::is_alphabetic(c)) return false;
  std::string mapped;
  map(mapped, c);
  std::string same;
  platform::append_utf8(same, c);
  return mapped != same;
}

}  // namespace

Strength strength(std::string_view password) {
  bool digit = false;
  bool upper = false;
  bool lower = false;
  bool other = false;
  std::size_t length = 0;
  for (std::size_t i = 0; i < password.size();) {
    bool ok = true;
    const char32_t c = platform::next_code_point(password, i, ok);
    ++length;
    if (c >= U'0' && c <= U'9') {
      digit = true;
    } else if (changes_by(c, platform::append_lower)) {
      upper = true;
    } else if (changes_by(c, platform::append_upper)) {
      lower = true;
    } else if (!platform::is_alphanumeric(c)) {
      other = true;
    }
  }
  const int classes = int{digit} + int{upper} + int{lower} + int{other};
  if (classes >= 3 && length >= 12) return Strength::Strong;
  if (classes >= 2 && length >= 8) return Strength::Medium;
  return Strength::Weak;
}

std::string_view strength_word(Strength s) {
  switch (s) {
    case Strength::Strong: return "Strong";
    case Strength::Medium: return "Medium";
    case Strength::Weak: break;
  }
  return "Weak";
}

std::string_view level_label(std::uint8_t method) {
  switch (method) {
    case 0: return "Acrobat 3.0 and later (40-bit RC4)";
    case 1: return "Acrobat 5.0 and later (128-bit RC4)";
    case 2: return "Acrobat 7.0 and later (128-bit AES)";
    default: return "Acrobat X and later (256-bit AES)";
  }
}

std::optional<std::string_view> ProtectDraft::problem() const {
  if (password.empty()) return "Type a password.";
  if (password != confirm) return "The passwords don't match.";
  if (protection.method >= 3) return std::nullopt;
  for (const char c : password) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 32 || byte > 126) return "This compatibility level supports only plain ASCII passwords.";
  }
  return std::nullopt;
}

engine::Edit ProtectDraft::edit() const {
  engine::Protection request = protection;
  request.open_password.reset();
  request.permissions_password.reset();
  if (open_password) {
    request.open_password.emplace(password);
  } else {
    request.permissions_password.emplace(password);
  }
  return engine::Edit::Protect{std::move(request)};
}

void ProtectDraft::forget() {
  platform::wipe_secret(password);
  platform::wipe_secret(confirm);
  // Room for any password typed, so that typing never moves the text to a
  // larger buffer and leaves the old one behind unwiped.
  password.reserve(kPasswordRoom);
  confirm.reserve(kPasswordRoom);
  protection = fresh_protection();
  open_password = true;
  advanced_open = false;
}

bool apply(RoomContext cx, ProtectDraft& draft) {
  engine::Edit request = draft.edit();
  draft.forget();
  if (ui::Context* window = cx.host.window()) window->forget_text_editing();
  // The edit path wipes the request's passwords once the encryption has
  // them; only the moved-from request is left here, and what a short
  // password kept in its own buffer is wiped with it.
  const bool applied = cx.host.apply_edit(std::move(request));
  engine::forget_secrets(request);
  if (applied) cx.notify_tr("Password protection will be applied when you save");
  return applied;
}

}  // namespace tavrel::desktop::protect_ui
