// The certificates' texts and names, and the Signatures page's and the
// certificate viewer's actions.
#include "signing/certs.h"

#include <fmt/format.h>

#include <algorithm>
#include <any>
#include <memory>

#include "app/room_context.h"
#include "canvas/view/doc_view.h"
#include "platform/text.h"
#include "sign/digest.h"
#include "sign/pdf.h"

namespace tavrel::desktop::sign_ui {

namespace i18n = ui::i18n;

std::string hex(std::span<const std::uint8_t> bytes) {
  std::string out;
  for (const std::uint8_t b : bytes) out += fmt::format("{}{:02X}", out.empty() ? "" : " ", b);
  return out;
}

std::string key_usage(std::uint16_t bits) {
  static constexpr std::string_view kNames[] = {"Digital Signature", "Non-Repudiation", "Key Encipherment",
                                                "Data Encipherment", "Key Agreement",   "Certificate Signing",
                                                "CRL Signing",       "Encipher Only",   "Decipher Only"};
  std::string out;
  for (std::size_t bit = 0; bit < std::size(kNames); ++bit)
    if ((bits >> bit) & 1u) out += fmt::format("{}{}", out.empty() ? "" : ", ", kNames[bit]);
  return out.empty() ? std::string(i18n::t("None")) : out;
}

namespace {

std::string usage_or(const Certificate& c, std::string_view absent) {
  return c.extensions.key_usage ? key_usage(*c.extensions.key_usage) : std::string(i18n::t(absent));
}

}  // namespace

std::vector<CertRow> summary_rows(const Certificate& c) {
  return {{"Issued to", c.subject.display()},
          {"Issued by", c.issuer.display()},
          {"Valid from", c.not_before.display()},
          {"Valid to", c.not_after.display()},
          {"Intended usage", usage_or(c, "Any")}};
}

std::vector<CertRow> details_rows(const Certificate& c) {
  using sign::keys::DigestAlg;
  const bool self_signed = c.issuer.der == c.subject.der && c.signed_by(c);
  return {{"Version", "3"},
          {"Serial number", c.serial_hex()},
          {"Issuer", c.issuer.display()},
          {"Subject", c.subject.display()},
          {"Validity starts", c.not_before.display()},
          {"Validity ends", c.not_after.display()},
          {"Public key", c.public_key.describe()},
          {"Basic constraints", std::string(i18n::t(c.extensions.is_ca ? "Certificate authority" : "End entity"))},
          {"Key usage", usage_or(c, "Not present")},
          {"Self-signed", std::string(i18n::t(self_signed ? "Yes" : "No"))},
          {"SHA-1 digest", hex(DigestAlg(DigestAlg::Sha1).digest({sign::ByteView(c.der)}))},
          {"SHA-256 digest", hex(DigestAlg(DigestAlg::Sha256).digest({sign::ByteView(c.der)}))}};
}

bool is_trusted(const Certificate& c, std::span<const Certificate> trusted) {
  return std::ranges::any_of(trusted, [&](const Certificate& t) { return t.der == c.der; });
}

std::string_view trust_text(const CertViewer& v, std::span<const Certificate> trusted) {
  if (v.selected < v.chain.size() && is_trusted(v.chain[v.selected], trusted))
    return "This certificate is in your list of trusted certificates.";
  for (std::size_t i = v.selected + 1; i < v.chain.size(); ++i)
    if (is_trusted(v.chain[i], trusted))
      return "This certificate is trusted through a certificate above it in the chain.";
  return "This certificate is not trusted. Signatures made with it show an unknown identity.";
}

std::vector<std::size_t> chain_order(std::size_t count) {
  std::vector<std::size_t> order;
  for (std::size_t i = count; i-- > 0;) order.push_back(i);
  return order;
}

std::vector<Certificate> trusted_of(const engine::Session& session) {
  std::vector<Certificate> out;
  if (const engine::SharedTrustStore& store = session.trusted_certificates())
    for (const std::any& record : store->certificates)
      if (const auto* c = std::any_cast<Certificate>(&record)) out.push_back(*c);
  return out;
}

std::vector<std::string> trust_question(const Certificate& c) {
  std::vector<std::string> lines{c.subject.display(),
                                 i18n::fmt(i18n::t("SHA-256 fingerprint: {f}"), {{"f", c.fingerprint()}})};
  if (c.extensions.is_ca) lines.emplace_back(i18n::t("It will vouch for every certificate it issues."));
  return lines;
}

std::optional<Certificate> trust_offer(const sign::pdf::SignatureInfo& info) {
  if (info.status != sign::pdf::SignatureStatus::Unknown) return std::nullopt;
  return info.certificate;
}

std::vector<Certificate> shown_chain(const sign::pdf::SignatureInfo& info) {
  std::vector<Certificate> out;
  if (!info.certificate) return out;
  out.push_back(*info.certificate);
  for (const Certificate& c : info.chain)
    if (c.der != info.certificate->der) out.push_back(c);
  return out;
}

std::vector<std::string> detail_lines(const sign::pdf::SignatureInfo& info) {
  std::vector<std::string> lines;
  const auto add = [&](std::string_view label, const std::optional<std::string>& value) {
    if (value) lines.push_back(fmt::format("{}: {}", i18n::t(label), *value));
  };
  add("Reason", info.reason);
  add("Location", info.location);
  add("Signing time", info.date ? std::optional(sign::pdf::display_date(*info.date)) : std::nullopt);
  add("Algorithm", info.algorithm);
  if (const auto& c = info.certificate) {
    add("Signer", c->subject.display());
    add("Issued by", c->issuer.display());
    add("Valid", fmt::format("{}{}{}", c->not_before.display(), i18n::t(" to "), c->not_after.display()));
  }
  return lines;
}

std::string export_name(std::string_view display_name) {
  std::string stem;
  for (std::size_t i = 0; i < display_name.size();) {
    const std::size_t start = i;
    bool ok = true;
    const char32_t cp = platform::next_code_point(display_name, i, ok);
    const bool bad =
        !ok || cp < 0x20 || cp == 0x7f || std::u32string_view(U"\\/:*?\"<>|").find(cp) != std::u32string_view::npos;
    if (stem.empty() && (cp == '.' || cp == ' ')) continue;
    const std::string_view piece = bad ? std::string_view("_") : display_name.substr(start, i - start);
    if (stem.size() + piece.size() > 200) break;
    stem += piece;
  }
  return (stem.empty() ? std::string("certificate") : stem) + ".cer";
}

std::string signed_version_name(std::string_view display_name) {
  while (display_name.ends_with(".pdf")) display_name.remove_suffix(4);
  return fmt::format("{}{}.pdf", display_name, i18n::t(" (signed version)"));
}

void trust_certificate(RoomContext cx, const Certificate& c) {
  engine::TrustStore store;
  if (const engine::SharedTrustStore& now = cx.session.trusted_certificates()) store = *now;
  const bool known = std::ranges::any_of(store.certificates, [&](const std::any& record) {
    const auto* t = std::any_cast<Certificate>(&record);
    return t != nullptr && t->der == c.der;
  });
  if (!known) store.certificates.emplace_back(c);
  cx.session.set_trusted_certificates(std::move(store));
}

void export_certificate(RoomContext cx, const Certificate& c) {
  const std::string pem = sign::x509::to_pem(c);
  WriteList files{
      {export_name(c.display_name()), cos::SharedBuffer(std::make_shared<cos::Buffer>(pem.begin(), pem.end()))}};
  cx.host.write_files(std::move(files), std::string(i18n::t("Export certificate")),
                      cx.active_doc().value_or(engine::DocId{}), {});
}

void view_signed_version(RoomContext cx, std::uint64_t covered_length) {
  const engine::Document* doc = cx.document();
  if (doc == nullptr || !doc->bytes) return;
  const std::span<const std::uint8_t> all = doc->bytes->span();
  const std::size_t length = static_cast<std::size_t>(std::min<std::uint64_t>(covered_length, all.size()));
  cos::SharedBuffer bytes(
      std::make_shared<cos::Buffer>(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(length)));
  auto opened = cx.session.open_like(signed_version_name(doc->display_name()), std::nullopt, std::move(bytes), *doc);
  if (!opened) {
    cx.notify_fmt("Couldn't open the signed version: {e}", {{"e", opened.error().display()}});
    return;
  }
  cx.host.show_document(*opened);
}

void open_revision(RoomContext cx, std::uint64_t n) {
  const std::optional<engine::DocId> doc = cx.active_doc();
  if (!doc) return;
  auto opened = cx.session.open_revision(*doc, static_cast<std::size_t>(n));
  if (!opened) {
    cx.notify_fmt("Couldn't open revision {n}: {e}", {{"n", std::to_string(n)}, {"e", opened.error()}});
    return;
  }
  cx.host.show_document(*opened);
}

void carry_out(RoomContext cx, Certs& certs, const SignatureAct& act) {
  using Kind = SignatureAct::Kind;
  switch (act.kind) {
    case Kind::GoToPage:
      if (cx.active && *cx.active < cx.tabs.size()) cx.tabs[*cx.active].go_to_page(act.page);
      break;
    case Kind::Trust:
      if (!act.certificates.empty()) {
        certs.asking = act.certificates.front();
        certs.asking_in_viewer = false;
      }
      break;
    case Kind::ViewSignedVersion: view_signed_version(cx, act.covered_length); break;
    case Kind::ShowCertificates:
      certs.viewer = CertViewer{act.certificates, 0, CertTab::Summary};
      certs.asking.reset();
      cx.dialog = Dialog{Dialog::Kind::CertificateViewer};
      break;
    case Kind::ExportCertificate:
      if (!act.certificates.empty()) export_certificate(cx, act.certificates.front());
      break;
  }
}

}  // namespace tavrel::desktop::sign_ui
