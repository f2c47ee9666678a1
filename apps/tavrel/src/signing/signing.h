// The signing dialog's state and what it does: the digital IDs it offers,
// making a new self-signed ID into a file of the digital-ID folder, and
// signing the active document into a file the user chooses.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/saved_signatures.h"
#include "dialogs/prompts.h"
#include "engine/session.h"
#include "sign/error.h"
#include "sign/pdf.h"
#include "sign/pkcs12.h"
#include "sign/windows.h"
#include "signing/plug_in.h"

namespace tavrel::desktop {

struct RoomContext;

namespace asks {
struct SignAt;
}
namespace canvas {
struct PageStepCx;
}

namespace sign_ui {

// The Sign tool on a page (the row "signature rectangle"): a rectangle of
// at least 8 by 8 screen points dragged on the page becomes the view's
// `sign_rect` in user space; a smaller one, or a click, nothing.
bool sign_rect_step(ui::Ui& ui, canvas::PageStepCx& cx);

enum class SignPage : std::uint8_t { Choose, Configure, SignAs };

struct KeyAlgorithm {
  std::string_view label;
  std::string_view id;
};
inline constexpr std::array<KeyAlgorithm, 4> KEY_ALGORITHMS{{
    {"2048-bit RSA", "rsa2048"},
    {"3072-bit RSA", "rsa3072"},
    {"4096-bit RSA", "rsa4096"},
    {"256-bit ECDSA (P-256)", "p256"},
}};

// The configure page's two forms; both keep what was typed while the other
// is shown.
struct NewIdDraft {
  std::string name, unit, organization, email, country;
  std::string password, confirm_password;
  std::string file_path, file_password;
  // Into KEY_ALGORITHMS; above 3 counts as 3.
  std::uint64_t key_algorithm = 0;
  bool create_new = true;

  const KeyAlgorithm& algorithm() const { return KEY_ALGORITHMS[key_algorithm > 3 ? 3 : key_algorithm]; }
  // Empties every text, the passwords overwritten first.
  void clear();

  NewIdDraft() = default;
  NewIdDraft(const NewIdDraft&) = default;
  NewIdDraft& operator=(const NewIdDraft&) = default;
  // Every copy's passwords are overwritten when it goes.
  ~NewIdDraft() { clear(); }
};

struct SignDraft {
  // A new visible signature's box on page `page_index` (user space).
  std::optional<std::array<double, 4>> placement;
  std::optional<std::size_t> selected;
  std::string password;
  std::string reason;
  std::string location;
  NewIdDraft new_id;
  std::optional<std::string> field;
  std::optional<std::string> error;
  std::size_t page_index = 0;
  bool certify = false;
  std::uint8_t mdp_level = 2;
  bool show_name = true, show_date = true, show_reason = false, show_location = false, show_dn = false,
       show_labels = true;
  SignPage page = SignPage::Choose;

  SignDraft() = default;
  SignDraft(const SignDraft&) = default;
  SignDraft& operator=(const SignDraft&) = default;
  // The sign-as password is overwritten when a draft is discarded.
  ~SignDraft();
};

// Where signing opens: a page, an optional box, an optional existing field,
// certify or sign and the permission level of a certification.
struct Opening {
  std::size_t page = 0;
  std::optional<std::array<double, 4>> placement;
  std::optional<std::string> field;
  bool certify = false;
  std::uint8_t mdp_level = 2;
};

// The room's state for the whole run.
struct Signing {
  // Present while the dialog is open.
  std::optional<SignDraft> draft;
  // The application's list of digital IDs.
  std::vector<DigitalIdEntry>* ids = nullptr;
  Hooks hooks;
  // The system store's identities (tests give a store of their own).
  std::function<sign::SignResult<sign::windows::Listing>()> list_store = [] { return sign::windows::list(); };
  std::function<sign::SignResult<sign::pkcs12::DigitalId>(std::string_view)> find_store =
      [](std::string_view reference) { return sign::windows::find(reference); };
  // The modal generation a Browse answer must still find.
  std::uint64_t generation = 0;
};

// --- Digital IDs ---

bool is_store_path(std::string_view path);
DigitalIdEntry entry_for(std::string path, const sign::x509::Certificate& certificate);
// Remembers an ID file: the entry of the same path is replaced in place,
// else one is appended; its index.
std::size_t add_digital_id(std::vector<DigitalIdEntry>& ids, std::string path,
                           const sign::x509::Certificate& certificate);
// The store's entries of this opening in place of the last one's.
std::optional<std::string> relist_store(Signing& s);
// The configure page's checks before a new ID is made; the first message.
std::optional<std::string> check_new_id(const NewIdDraft& form);
// The file-name stem of a holder's name: letters, digits (any script),
// hyphens and spaces kept, everything else "_".
std::string id_stem(std::string_view name);
// Writes a new file "{stem}.p12", else "{stem} N.p12" for N from 2 to
// 10000, never replacing anything; the system's text on failure, and no
// file left behind.
std::expected<std::filesystem::path, std::string> save_new_id_file(const std::filesystem::path& folder,
                                                                   std::string_view stem,
                                                                   std::span<const std::uint8_t> bytes);
// Makes, saves and remembers a new ID; its index.
std::expected<std::size_t, std::string> create_digital_id(Signing& s, std::int64_t now_secs, const NewIdDraft& form);
// Opens a listed ID file (read bounded) with its password; the dialog's
// message on failure.
std::expected<sign::pkcs12::DigitalId, std::string> open_id_file(std::string_view path, std::string_view password);

// --- The dialog ---

// Opens the dialog on a fresh draft.
void start_signing(RoomContext cx, Signing& s, Opening opening);
// The configure page's Save or Continue; true when it succeeded (back on
// the choose page with the new entry selected).
bool save_or_continue(Signing& s, std::int64_t now_secs);
// Browse: asks for an ID file, taken into the form only while the same
// opening of the dialog is on show.
void browse(RoomContext cx, Signing& s);
// The preview's detail lines.
std::vector<std::string> preview_lines(const SignDraft& draft, std::string_view name);
// The text as it fits in `width` by `measure`: whole, or the longest start
// (by characters, inside a word too) that fits with "…" after it; `cut`
// says which.
struct FittedLine {
  std::string text;
  bool cut = false;
};
FittedLine fit_line(std::string_view text, float width, const std::function<float(std::string_view)>& measure);
// The second line of a row: the kind of store, then the ID's holder
// particulars or why it cannot sign.
std::string row_details(const DigitalIdEntry& entry);
// The text of a certification's permission level (2 for any other).
std::string_view permission_text(std::uint8_t level);

// --- Signing and saving ---

sign::pdf::SignOptions sign_options(const SignDraft& draft);
// The save dialog's proposed file name.
std::string proposed_name(std::string_view display_name);
// The Sign action: true when the save dialog took the job (the dialog
// closes); otherwise the draft's error says why (empty: the status does).
bool finish_signing(RoomContext cx, Signing& s);
// Signs into `path`, writes atomically and continues from that file; the
// failure text (empty: already said).
std::expected<void, std::string> sign_and_save(RoomContext cx, Signing& s, engine::DocId doc,
                                               const sign::pkcs12::DigitalId& id, const sign::pdf::SignOptions& options,
                                               const std::filesystem::path& path);

}  // namespace sign_ui
}  // namespace tavrel::desktop
