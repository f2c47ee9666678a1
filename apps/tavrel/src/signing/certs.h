// What the Signatures page and the certificate viewer show of a signature
// and its certificates, the names their exports and the signed version
// get, and what their buttons do: trusting a certificate (after asking),
// exporting it, opening the signed version or an earlier revision.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/session.h"
#include "sign/validation.h"
#include "sign/x509.h"

namespace tavrel::ui {
class Ui;
struct Tokens;
}  // namespace tavrel::ui

namespace tavrel::desktop {

struct RoomContext;

namespace sign_ui {

using sign::x509::Certificate;

enum class CertTab : std::uint8_t { Summary, Details, Trust };

// The certificate viewer: the signer's certificate first, each further one
// the issuer of the one before it.
struct CertViewer {
  std::vector<Certificate> chain;
  std::size_t selected = 0;
  CertTab tab = CertTab::Summary;
};

// What the viewer asks for in a frame.
struct CertAction {
  enum class Kind : std::uint8_t { Trust, Export };
  Kind kind = Kind::Trust;
  Certificate certificate;
};

// What a signed entry of the Signatures page asks for; carried out once the
// page is drawn.
struct SignatureAct {
  enum class Kind : std::uint8_t { GoToPage, Trust, ViewSignedVersion, ShowCertificates, ExportCertificate };
  Kind kind = Kind::GoToPage;
  std::size_t page = 0;
  std::uint64_t covered_length = 0;
  std::vector<Certificate> certificates;
};

// The room's state for the certificates: the open viewer and the question
// asked before trusting (in the viewer when it came from there).
struct Certs {
  std::optional<CertViewer> viewer;
  std::optional<Certificate> asking;
  bool asking_in_viewer = false;
};

// --- Texts ---

// Each byte as two upper-case digits, pairs joined by single spaces.
std::string hex(std::span<const std::uint8_t> bytes);
// The names of the set key-usage bits 0 to 8 joined by ", "; "None".
std::string key_usage(std::uint16_t bits);
struct CertRow {
  std::string_view label;
  std::string value;
};
std::vector<CertRow> summary_rows(const Certificate& c);
std::vector<CertRow> details_rows(const Certificate& c);
// Byte for byte among the trusted ones.
bool is_trusted(const Certificate& c, std::span<const Certificate> trusted);
// The Trust page's sentence for the selected certificate.
std::string_view trust_text(const CertViewer& v, std::span<const Certificate> trusted);
// The chain column's certificates from the top (the farthest from the
// signer) down to the signer.
std::vector<std::size_t> chain_order(std::size_t count);
// The session's trusted certificates.
std::vector<Certificate> trusted_of(const engine::Session& session);
// The trust question's lines: the subject, the SHA-256 fingerprint and,
// for an authority, what trusting it means.
std::vector<std::string> trust_question(const Certificate& c);

// --- The Signatures page ---

// The certificate "Add to trusted certificates" offers: the signer's own,
// only while the verdict is unknown.
std::optional<Certificate> trust_offer(const sign::pdf::SignatureInfo& info);
// The signer's certificate, then the chain's others (each once).
std::vector<Certificate> shown_chain(const sign::pdf::SignatureInfo& info);
// "Reason: …", "Signing time: …", "Signer: …", in their order, those known.
std::vector<std::string> detail_lines(const sign::pdf::SignatureInfo& info);

// --- Names ---

// "{subject}.cer": characters that cannot stand in a file name become "_",
// leading dots and spaces go, at most 200 bytes (whole characters),
// "certificate" when nothing is left.
std::string export_name(std::string_view display_name);
// "a.pdf", "a" and "a.pdf.pdf" all give "a (signed version).pdf".
std::string signed_version_name(std::string_view display_name);

// --- Drawing ---

// A page's heading (the signing dialog's, the viewer's): the text in the
// semibold face at 18 points over a separator.
void title(ui::Ui& ui, std::string_view text);
struct CertViewerResult {
  bool close = false;
  std::optional<CertAction> action;
};
// The certificate viewer's body for its state and the trusted certificates.
CertViewerResult cert_viewer(ui::Ui& ui, CertViewer& viewer, std::span<const Certificate> trusted,
                             const ui::Tokens& tokens);
// Draws the Signatures page's signed entries, answers asks::OpenRevision,
// and fills the certificate viewer's dialog kind and the trust question.
void plug_in_certs(RoomContext cx);

// --- What the buttons do ---

// Adds the certificate to the trusted list (once) and has every open
// document's signatures validated again.
void trust_certificate(RoomContext cx, const Certificate& c);
// Asks for a folder and writes the certificate's PEM text there.
void export_certificate(RoomContext cx, const Certificate& c);
// The active document's first `covered_length` bytes (at most the file) as
// a new tab.
void view_signed_version(RoomContext cx, std::uint64_t covered_length);
// Revision `n` (from 1) of the active document as a new tab.
void open_revision(RoomContext cx, std::uint64_t n);
void carry_out(RoomContext cx, Certs& certs, const SignatureAct& act);

}  // namespace sign_ui
}  // namespace tavrel::desktop
