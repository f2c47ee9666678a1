// The Signatures page's signed entries, the certificate viewer and the
// question before trusting: their texts, names and actions on the
// application, and the exports and signed versions read back by the peers.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <deque>
#include <fstream>

#include "app/tavrel_app.h"
#include "canvas/area/requests.h"
#include "engine/signatures.h"
#include "engine_fixture.h"
#include "panels/inspector/inspector.h"
#include "panels/workspace/regions.h"
#include "peer_tools.h"
#include "recording_app.h"
#include "sign/new_id.h"
#include "sign/pkcs12.h"
#include "sign/private_key.h"
#include "signing/certs.h"
#include "test_files.h"

namespace tavrel::desktop::sign_ui {
namespace {

namespace fs = std::filesystem;

// Each call makes a fresh P-256 key, so two certificates differ even when name and serial agree.
// The subject is also the issuer, the start is 2026-07-01 and the term five years. The serial is
// the single byte passed in, so the default of 1 reads as "01" in the viewer's rows.
Certificate certificate(std::string_view name, std::uint8_t serial = 1) {
  auto key = sign::keys::PrivateKey::generate_p256();
  EXPECT_TRUE(key);
  const std::uint8_t bytes[] = {serial};
  auto c = Certificate::self_signed(sign::x509::Name::build(name, "", "", "", ""), *key,
                                    sign::der::Time{2026, 7, 1, 0, 0, 0}, 5, bytes);
  EXPECT_TRUE(c);
  return *c;
}

TEST(CertViewerTexts, HexUsageAndTimes) {
  const std::uint8_t bytes[] = {0x0A, 0x1B, 0xFF};
  EXPECT_EQ(hex(bytes), "0A 1B FF");
  EXPECT_EQ(hex({}), "");
  // The names come out in key_usage's own order, since OR-ing the flags keeps none: kDecipherOnly
  // | kKeyCertSign still gives "Certificate Signing, Decipher Only". A value whose set bits have
  // no name, such as 1u << 9, reads the same as no bits at all.
  const std::pair<std::uint16_t, std::string_view> usages[] = {
      {sign::x509::kDigitalSignature | sign::x509::kNonRepudiation, "Digital Signature, Non-Repudiation"},
      {1u << 9, "None"},
      {0, "None"},
      {sign::x509::kDecipherOnly | sign::x509::kKeyCertSign, "Certificate Signing, Decipher Only"},
  };
  for (const auto& [bits, text] : usages) EXPECT_EQ(key_usage(bits), text) << bits;
  // The extra parentheses keep the commas inside the braces from being taken as separate macro
  // arguments.
  EXPECT_EQ((sign::der::Time{2031, 6, 30, 23, 59, 59}.display()), "2031.06.30 23:59:59 UTC");
}

// Returns the value of the first row with the label. The "(absent)" answer keeps a row that is
// missing apart from one that is there with an empty value. The peer test further down also takes
// the digest and the serial through this, so it compares what the viewer shows.
std::string value_of(const std::vector<CertRow>& rows, std::string_view label) {
  for (const CertRow& r : rows)
    if (r.label == label) return r.value;
  return "(absent)";
}

TEST(CertViewerTexts, RowsOfACertificate) {
  Certificate c = certificate("Jane Doe");
  EXPECT_EQ(value_of(summary_rows(c), "Intended usage"), "Digital Signature, Non-Repudiation");
  EXPECT_EQ(value_of(details_rows(c), "Key usage"), "Digital Signature, Non-Repudiation");
  EXPECT_EQ(value_of(details_rows(c), "Version"), "3");
  EXPECT_EQ(value_of(details_rows(c), "Self-signed"), "Yes");
  EXPECT_EQ(value_of(details_rows(c), "SHA-256 digest"), c.fingerprint());
  EXPECT_EQ(value_of(details_rows(c), "Serial number"), "01");
  // Five years after the start that certificate() sets: 2026-07-01 00:00:00 becomes 2031.07.01
  // 00:00:00.
  EXPECT_EQ(value_of(summary_rows(c), "Valid to"), "2031.07.01 00:00:00 UTC");
  EXPECT_EQ(value_of(details_rows(c), "Basic constraints"), "End entity");

  // No key usage extension and an extension without a known bit are different answers. With the
  // optional reset the summary says "Any" and the details "Not present"; with it set to 1u << 12
  // the details say "None".
  Certificate no_usage = c;
  no_usage.extensions.key_usage.reset();
  EXPECT_EQ(value_of(summary_rows(no_usage), "Intended usage"), "Any");
  EXPECT_EQ(value_of(details_rows(no_usage), "Key usage"), "Not present");
  Certificate no_known_bit = c;
  no_known_bit.extensions.key_usage = 1u << 12;
  EXPECT_EQ(value_of(details_rows(no_known_bit), "Key usage"), "None");
  Certificate forged = c;
  // One flipped bit in the last signature byte leaves subject and issuer equal. The row must still
  // turn to "No", so it has to depend on the signature and not just on matching names.
  forged.signature.back() ^= 0x01;
  EXPECT_EQ(value_of(details_rows(forged), "Self-signed"), "No");
}

TEST(CertViewerTexts, TrustSentencesAndOrder) {
  const Certificate signer = certificate("Signer", 1), middle = certificate("Middle", 2), root = certificate("Root", 3);
  // The chain runs from the signer at index 0 to the root at index 2, while chain_order gives the
  // order of display, root first. `selected` indexes the chain and not the displayed rows. The
  // three certificates are each signed with their own key, so trust_text can only be going by
  // their places in the chain here.
  CertViewer v{{signer, middle, root}, 0, CertTab::Trust};
  EXPECT_EQ(chain_order(3), (std::vector<std::size_t>{2, 1, 0}));
  const std::vector<Certificate> own{signer};
  const std::vector<Certificate> top{root};
  EXPECT_EQ(trust_text(v, own), "This certificate is in your list of trusted certificates.");
  EXPECT_EQ(trust_text(v, top), "This certificate is trusted through a certificate above it in the chain.");
  EXPECT_EQ(trust_text(v, {}), "This certificate is not trusted. Signatures made with it show an unknown identity.");
  // Trust passes down the chain and not up. With the root selected and just the signer in the
  // trusted list, nothing at or above index 2 is trusted, so the sentence is the untrusted one.
  v.selected = 2;
  EXPECT_EQ(trust_text(v, own), "This certificate is not trusted. Signatures made with it show an unknown identity.");
}

TEST(CertNames, ExportsAndSignedVersions) {
  std::string accents;
  for (int i = 0; i < 300; ++i) accents += "\u00e9";
  // Leading dots and spaces go, and separators, control characters and the like each become an
  // underscore: "../x" loses its two dots, the slash turns into "_", and "_x.cer" remains. A
  // subject with nothing left, such as "...", falls back to "certificate".
  const std::pair<std::string, std::string> names[] = {
      {"Jane Doe", "Jane Doe.cer"}, {"a/b:c", "a_b_c.cer"},
      {"../x", "_x.cer"},           {"", "certificate.cer"},
      {"...", "certificate.cer"},   {" .Jane", "Jane.cer"},
      {"a\tb|c?", "a_b_c_.cer"},    {accents, accents.substr(0, 200) + ".cer"},
  };
  for (const auto& [subject, file] : names) EXPECT_EQ(export_name(subject), file) << subject;
  // Repeated ".pdf" endings are all removed before the suffix is added, so these three names meet
  // in one result.
  for (const std::string_view name : {"a.pdf", "a", "a.pdf.pdf"})
    EXPECT_EQ(signed_version_name(name), "a (signed version).pdf") << name;
}

// A document whose signature list the tests give: the inspector drawn on
// one harness, the window (its dialog and prompts) on another.
struct PanelFrames {
  // The tall narrow harness holds just the inspector, and `h` the whole application window. Both
  // draw from the one `app`, so a click in the panel can open a dialog that is then found in the
  // window.
  ui::Harness page{{360, 900}};
  ui::Harness h;
  testing::RecordingApp app;
  engine::Document* doc = nullptr;
  // File pickers take their answers from the front of this queue, and `asked` records what each
  // one was asked for. Tests push an answer before the action that opens the picker.
  std::deque<Paths> answers;
  std::vector<Ask> asked;
  // The pickers are wired up before the application starts, and the tab is added by hand because
  // the document is opened directly on the session. `doc` stays the document of this first tab,
  // also after a test has opened a second one.
  explicit PanelFrames(cos::SharedBuffer bytes = engine::testing::make_pdf(3)) {
    testing::answer_at_once(app.pickers, answers, asked);
    testing::start_quickly(h, app);
    auto id = app.session.open("a.pdf", std::nullopt, std::move(bytes), std::nullopt);
    EXPECT_TRUE(id);
    app.tabs.emplace_back(*id, app.session.get(*id)->info.pages, app.view_defaults);
    app.active = 0;
    doc = app.session.get(*id);
    app.right_panel = RightPanel::Signatures;
  }
  void list(std::vector<sign::pdf::SignatureInfo> infos) {
    std::vector<engine::SignatureInfo> records;
    // The braces are evaluated left to right, so the name and the flag are read before `info` is
    // moved into the record's details. The finished list then replaces the document's old one as a
    // whole, because the shared vector is const.
    for (auto& info : infos) records.push_back({info.field_name, info.is_signed, std::move(info)});
    doc->signatures = std::make_shared<const std::vector<engine::SignatureInfo>>(std::move(records));
  }
  Certs& certs() { return app.room().state<Certs>(); }
  // The order matters: the panel is drawn first, the requests it made are drained, and then the
  // window is drawn. A dialog asked for on the page can therefore show in the same call.
  void frame() {
    page.frame([&](ui::Ui& ui) { panels::right_panel(app.panel_context(), ui); });
    app.requests.drain();
    h.frame(app);
  }
  // The widget on the page, else in the window.
  std::pair<ui::Harness*, const ui::AccessNode*> find(std::string_view label, ui::Role role) {
    // The page wins when both harnesses have a widget of that label and role. The harness is
    // returned with the node because a click has to be sent to the one that owns it. When neither
    // has it, the node is null.
    if (const ui::AccessNode* n = testing::widget(page, label, role)) return {&page, n};
    return {&h, testing::widget(h, label, role)};
  }
  bool shown(std::string_view label, ui::Role role = ui::Role::Button) { return find(label, role).second != nullptr; }
  void click(std::string_view label, ui::Role role = ui::Role::Button) {
    const auto [where, n] = find(label, role);
    // The assertion leaves just this helper when the widget is missing; the calling test is marked
    // failed but runs on.
    ASSERT_NE(n, nullptr) << label;
    where->access_request(ui::Id{n->id}, ui::AccessAction::Click, {});
    // The request is handled while the first frame is drawn, and the second frame shows the state
    // it left behind.
    frame();
    frame();
  }
};

// The first widget of any kind labelled `label`.
const ui::AccessNode* any_node(const ui::Harness& h, std::string_view label) {
  // The role is not looked at, which is what finding the viewer's chain rows by name needs, where
  // click() and shown() default to buttons. The first match in tree order is returned, or null.
  for (const ui::AccessNode& n : h.access_tree().nodes)
    if (n.label == label) return &n;
  return nullptr;
}

sign::pdf::SignatureInfo signed_info(std::string field, sign::pdf::SignatureStatus status,
                                     std::optional<Certificate> signer, std::vector<Certificate> chain = {}) {
  sign::pdf::SignatureInfo info;
  info.field_name = std::move(field);
  info.is_signed = true;
  info.revision = 1;
  info.status = status;
  info.certificate = std::move(signer);
  info.chain = std::move(chain);
  info.page = 1;
  // 2^30 bytes is far more than a test document holds, so opening the signed version has to cut
  // the covered length down to the file's own size.
  info.covered_length = 1u << 30;
  info.messages = {"The document has not been changed since it was signed."};
  return info;
}

TEST(SignaturePanel, ButtonsFollowTheVerdictAndTheCertificate) {
  using Status = sign::pdf::SignatureStatus;
  const Certificate jane = certificate("Jane Doe");
  struct Case {
    Status status;
    bool certificate;
    bool trust, show;
  };
  // The trust button needs both an unknown verdict and a certificate to trust. Show and export
  // depend on the certificate alone, and the signed version can be viewed in each case, even
  // without one.
  const Case cases[] = {
      {Status::Unknown, true, true, true},
      {Status::Valid, true, false, true},
      {Status::Invalid, true, false, true},
      {Status::Unknown, false, false, false},
  };
  for (const Case& c : cases) {
    // Gives each case its own number in a failure message: a status of value s traces as 2s + 1
    // with a certificate and as 2s without.
    SCOPED_TRACE(static_cast<int>(c.status) * 2 + c.certificate);
    PanelFrames p;
    p.list({signed_info("S", c.status, c.certificate ? std::optional(jane) : std::nullopt)});
    p.app.expanded_signatures = {"S"};
    p.frame();
    EXPECT_EQ(p.shown("Add to trusted certificates"), c.trust);
    EXPECT_EQ(p.shown("Show certificate\u2026"), c.show);
    EXPECT_EQ(p.shown("Export certificate\u2026"), c.show);
    EXPECT_TRUE(p.shown("View signed version"));
    EXPECT_EQ(p.shown("Signer: CN=Jane Doe", ui::Role::Label), c.certificate);
  }
}

TEST(SignaturePanel, TheViewerListsTheChainOnceRootOnTop) {
  const Certificate signer = certificate("Signer", 1), middle = certificate("Middle", 2), root = certificate("Root", 3);
  PanelFrames p;
  p.list({signed_info("S", sign::pdf::SignatureStatus::Valid, signer, {signer, middle, root})});
  p.app.expanded_signatures = {"S"};
  p.frame();
  p.click("Show certificate\u2026");
  ASSERT_TRUE(p.app.dialog);
  EXPECT_EQ(p.app.dialog->kind, Dialog::Kind::CertificateViewer);
  ASSERT_TRUE(p.certs().viewer);
  // The signature's chain already starts with the signer, which `certificate` holds as well. The
  // viewer must not put it in front a second time.
  EXPECT_EQ(p.certs().viewer->chain, (std::vector<Certificate>{signer, middle, root}));
  EXPECT_EQ(p.certs().viewer->selected, 0u);
  // Each level of the chain is indented by 12 from the one above, so Middle sits at x + 12 and
  // Signer at x + 24. A row that is missing yields -1, and missing rows would differ by 0, so they
  // can't pass for an indentation.
  const auto left = [&](std::string_view name) {
    const ui::AccessNode* n = any_node(p.h, name);
    return n == nullptr || !n->bounds ? -1.0F : n->bounds->min.x;
  };
  const float x = left("Root");
  EXPECT_EQ(left("Middle") - x, 12);
  EXPECT_EQ(left("Signer") - x, 24);
  EXPECT_LT(any_node(p.h, "Root")->bounds->min.y, any_node(p.h, "Signer")->bounds->min.y);

  // Details stays when another certificate is chosen.
  p.click("Details");
  const ui::AccessNode* root_row = any_node(p.h, "Root");
  ASSERT_NE(root_row, nullptr);
  p.h.access_request(ui::Id{root_row->id}, ui::AccessAction::Click, {});
  p.frame();
  p.frame();
  // Root is drawn as the top row but is the last of the chain, so choosing it selects index 2.
  EXPECT_EQ(p.certs().viewer->selected, 2u);
  EXPECT_EQ(p.certs().viewer->tab, CertTab::Details);
  EXPECT_NE(testing::widget(p.h, "SHA-256 digest", ui::Role::Label), nullptr);
  p.click("OK");
  EXPECT_FALSE(p.app.dialog);
  EXPECT_FALSE(p.certs().viewer);

  // An empty chain leaves only OK.
  p.certs().viewer = CertViewer{};
  p.app.dialog = Dialog{Dialog::Kind::CertificateViewer};
  p.frame();
  EXPECT_FALSE(p.shown("Summary"));
  EXPECT_FALSE(p.shown("Export\u2026"));
  p.click("OK");
  EXPECT_FALSE(p.app.dialog);
}

TEST(TrustPrompt, AsksFirstAndTrustsOnce) {
  const Certificate jane = certificate("Jane Doe");
  PanelFrames p;
  p.list({signed_info("S", sign::pdf::SignatureStatus::Unknown, jane)});
  p.app.expanded_signatures = {"S"};
  p.frame();
  p.click("Add to trusted certificates");
  ASSERT_TRUE(p.certs().asking);
  EXPECT_TRUE(p.shown("Trust this certificate?", ui::Role::Label));
  EXPECT_TRUE(p.shown("CN=Jane Doe", ui::Role::Label));
  EXPECT_EQ(testing::widget(p.h, "It will vouch for every certificate it issues.", ui::Role::Label), nullptr);
  p.click("Cancel");
  EXPECT_FALSE(p.certs().asking);
  EXPECT_TRUE(trusted_of(p.app.session).empty());

  // The second pass trusts a certificate that is already trusted. The list must still hold it
  // once, which the comparison with a one-element vector checks.
  for (int i = 0; i < 2; ++i) {
    // Trusting validates again, which replaces the list the test gave.
    p.list({signed_info("S", sign::pdf::SignatureStatus::Unknown, jane)});
    p.frame();
    p.click("Add to trusted certificates");
    p.click("Trust");
  }
  EXPECT_EQ(trusted_of(p.app.session), std::vector<Certificate>{jane}) << "one copy";
  // The PEM header line has 27 characters and a newline, so offset 28 is where the base64 text
  // begins. Forty characters stay within its first line of 64, so the way the settings write line
  // breaks has no influence on the search.
  EXPECT_NE(p.app.persist().find(sign::x509::to_pem(jane).substr(28, 40)), std::string::npos) << "kept in the settings";
  EXPECT_FALSE(p.certs().asking);

  // The viewer's own question, for an authority, says what it vouches for.
  Certificate root = certificate("Root", 3);
  // Being an authority is what adds the sentence about vouching; the question for Jane above had
  // to come without it. The viewer then opens with index 1, the root, already selected.
  root.extensions.is_ca = true;
  p.certs().viewer = CertViewer{{jane, root}, 1, CertTab::Trust};
  p.app.dialog = Dialog{Dialog::Kind::CertificateViewer};
  p.frame();
  EXPECT_NE(testing::widget(p.h, "This certificate is not trusted. Signatures made with it show an unknown identity.",
                            ui::Role::Label),
            nullptr);
  p.click("Add to Trusted Certificates");
  EXPECT_NE(testing::widget(p.h, "It will vouch for every certificate it issues.", ui::Role::Label), nullptr);
  p.click("Trust");
  EXPECT_EQ(trusted_of(p.app.session).size(), 2u);
  EXPECT_NE(testing::widget(p.h, "This certificate is in your list of trusted certificates.", ui::Role::Label),
            nullptr);
  EXPECT_FALSE(p.shown("Add to Trusted Certificates"));
}

TEST(SignaturePanel, SignedVersionAndRevisions) {
  PanelFrames p;
  p.list({signed_info("S", sign::pdf::SignatureStatus::Valid, std::nullopt)});
  p.app.expanded_signatures = {"S"};
  p.frame();
  p.click("View signed version");
  ASSERT_EQ(p.app.tabs.size(), 2u) << p.app.status.value_or("");
  EXPECT_EQ(p.app.active, 1u);
  const engine::Document* opened = p.app.session.get(p.app.tabs[1].doc_id);
  ASSERT_NE(opened, nullptr);
  EXPECT_EQ(opened->name, "a (signed version).pdf");
  EXPECT_FALSE(opened->path);
  // signed_info claims 2^30 covered bytes, so the opened version is as long as the document
  // itself. It has no path, as it is not yet a file of its own.
  EXPECT_EQ(opened->bytes->size(), p.doc->bytes->size()) << "a covered length past the file takes the whole file";

  p.app.active = 0;
  // The list has a single signature, of revision 1, so revision 5 can't be opened. The failure
  // goes to the status line and leaves the tabs as they were.
  p.app.requests.push(asks::OpenRevision{5});
  p.app.requests.drain();
  EXPECT_TRUE(p.app.status.value_or("").starts_with("Couldn't open revision 5: ")) << p.app.status.value_or("");
  EXPECT_EQ(p.app.tabs.size(), 2u);
}

// Bytes of a file.
cos::SharedBuffer file_bytes(const fs::path& path) {
  const std::string text = testing::read_all(path);
  return cos::SharedBuffer(std::make_shared<cos::Buffer>(text.begin(), text.end()));
}

TEST(SignaturePanel, ExportsAndSignedVersionsAsThePeersReadThem) {
  testing::TempDir dir;
  auto id = sign::new_self_signed_id("p256", sign::x509::Name::build("Jane Doe", "", "", "", ""), "Jane Doe",
                                     1'780'000'000, 5);
  ASSERT_TRUE(id);
  const auto p12 = sign::pkcs12::write(*id, "secret1");
  ASSERT_TRUE(p12);
  std::ofstream(dir / "jane.p12", std::ios::binary)
      .write(reinterpret_cast<const char*>(p12->data()), static_cast<std::streamsize>(p12->size()));
  const cos::SharedBuffer pdf = engine::testing::make_pdf(2);
  std::ofstream(dir / "in.pdf", std::ios::binary)
      .write(reinterpret_cast<const char*>(pdf->data()), static_cast<std::streamsize>(pdf->size()));
  // Signed, then changed by a second signature.
  const auto sign_step = [&](int doc, const fs::path& out) {
    // Doubled braces are literal ones to fmt, single pairs are filled in. `doc` is the number the
    // console gives a document in the order of opening: in.pdf is 1 and once.pdf is 2.
    return fmt::format(
        R"({{"tool": "sign_document", "args": {{"doc": {}, "id": "{}", "password": "secret1", "out": "{}"}}}})", doc,
        (dir / "jane.p12").string(), out.string());
  };
  std::ofstream(dir / "sign.json") << fmt::format(
      R"([{{"tool": "doc_open", "args": {{"path": "{}"}}}}, {}, {{"tool": "doc_open", "args": {{"path": "{}"}}}}, {}])",
      (dir / "in.pdf").string(), sign_step(1, dir / "once.pdf"), (dir / "once.pdf").string(),
      sign_step(2, dir / "twice.pdf"));
  // The output is not looked at here; the second signed file existing is the proof that all four
  // steps ran.
  testing::peer_output({TAVREL_CLI, "run", "--script", (dir / "sign.json").string()});
  ASSERT_TRUE(fs::exists(dir / "twice.pdf"));

  PanelFrames p(file_bytes(dir / "twice.pdf"));
  ASSERT_TRUE(p.doc->signatures);
  ASSERT_EQ(p.doc->signatures->size(), 2u);
  // Nothing called list() in this test, so these records come from validating the real file on
  // opening. Index 0 is the earlier signature, which covers the file as it was before the second
  // one was appended.
  const auto& first = std::any_cast<const sign::pdf::SignatureInfo&>((*p.doc->signatures)[0].details);
  ASSERT_TRUE(first.certificate);
  p.app.expanded_signatures = {first.field_name};
  p.frame();

  // The export, read back by openssl, has the viewer's digest and serial.
  fs::create_directories(dir / "certs");
  // The picker is answered with a folder, so the file name is the application's choice, made from
  // the subject: "Jane Doe.cer".
  p.answers.push_back({dir / "certs"});
  p.click("Export certificate\u2026");
  // The file may not be there after the click's two frames, so up to 100 more are drawn, stopping
  // as soon as it exists.
  for (int i = 0; i < 100 && !fs::exists(dir / "certs" / "Jane Doe.cer"); ++i) p.frame();
  const fs::path cer = dir / "certs" / "Jane Doe.cer";
  const std::string seen = testing::peer_output(
      {"/usr/bin/openssl", "x509", "-noout", "-fingerprint", "-sha256", "-serial", "-in", cer.string()});
  std::string digest = value_of(details_rows(*first.certificate), "SHA-256 digest");
  // The viewer puts spaces between the bytes of a digest and openssl puts colons, so "0A 1B"
  // becomes "0A:1B" before the search. The serial below is compared without such a step, so the
  // viewer has to show it with no separators.
  std::ranges::replace(digest, ' ', ':');
  EXPECT_NE(seen.find("Fingerprint=" + digest), std::string::npos) << seen;
  EXPECT_NE(seen.find("serial=" + value_of(details_rows(*first.certificate), "Serial number")), std::string::npos)
      << seen;

  // The signed version is the file's start and has its pages.
  p.click("View signed version");
  ASSERT_EQ(p.app.tabs.size(), 2u) << p.app.status.value_or("");
  const engine::Document* version = p.app.session.get(p.app.tabs[1].doc_id);
  const std::string whole = testing::read_all(dir / "twice.pdf");
  // The second signature was appended to the first signed file, so the first covers just a leading
  // part. The opened version must equal exactly that part, byte for byte.
  ASSERT_LT(first.covered_length, whole.size());
  const std::string head = whole.substr(0, first.covered_length);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(version->bytes->data()), version->bytes->size()), head);
  std::ofstream(dir / "version.pdf", std::ios::binary) << head;
  EXPECT_NE(testing::peer_output({"/usr/bin/pdfinfo", (dir / "version.pdf").string()}).find("Pages:           2\n"),
            std::string::npos);

  // The console trusts the exported file as the page's Trust does.
  std::ofstream(dir / "trust.json") << fmt::format(
      R"([{{"tool": "sign_trust", "args": {{"paths": ["{}"]}}}}, {{"tool": "doc_open", "args": {{"path": "{}"}}}},
          {{"tool": "sign_list", "args": {{"doc": 1}}}}])",
      cer.string(), (dir / "once.pdf").string());
  // The script trusts the certificate before it opens the document, so the validation on opening
  // already knows it. It uses once.pdf, whose single signature is the one that "valid" must belong
  // to.
  const std::string listed = testing::peer_output({TAVREL_CLI, "run", "--script", (dir / "trust.json").string()});
  EXPECT_NE(listed.find("\"status\": \"valid\""), std::string::npos) << listed;
  trust_certificate(p.app.room(), *first.certificate);
  // Fetched again from the session instead of read through `first`, because trusting validates
  // again and puts a new list in the old one's place.
  const auto& after =
      std::any_cast<const sign::pdf::SignatureInfo&>((*p.app.session.get(p.app.tabs[0].doc_id)->signatures)[0].details);
  EXPECT_EQ(after.status, sign::pdf::SignatureStatus::Valid) << "trusted on the page as well";
}

}  // namespace
}  // namespace tavrel::desktop::sign_ui
