// OCSP responses and CRLs: what `openssl ca` and `openssl ocsp` make reads
// as openssl itself shows it and answers for the right certificate, the
// reader's error for each malformed shape, and the checker's answers for
// responders, time windows, repeated answers and serial numbers.
#include <gtest/gtest.h>

#include "revocation_fixture.h"
#include "sign/revocation.h"

namespace tavrel::sign::revocation {
namespace {

using testing::CaFixture;
using testing::must;

// "unknown" stands both for a responder's own unknown and for the checker finding no answer it may
// use, so the tests here cannot tell the two apart.
std::string shown(const CertStatus& s) {
  if (s.good()) return "good";
  if (const auto* r = s.revoked()) return "revoked " + r->time.display();
  return "unknown";
}

// The value after `label` on its line of openssl's text.
std::string line_after(const std::string& text, std::string_view label) {
  const std::size_t at = text.find(label);
  if (at == std::string::npos) return "(missing " + std::string(label) + ")";
  const std::size_t start = at + label.size();
  return text.substr(start, text.find('\n', start) - start);
}

CaFixture& pki() {
  // Built on the first call and shared by the tests, since each key and certificate costs runs of
  // openssl. The tests write files into its folder but issue and revoke nothing more; the CRL test
  // relies on that when it expects exactly one entry.
  static CaFixture* made = [] {
    auto* f = new CaFixture;
    f->issue("revoked", "Revoked Signer");
    f->issue("kept", "Kept Signer");
    // Its extension section grants OCSPSigning, while that of "plain" does not; the OCSP test
    // needs both to show that this usage decides whether a delegate is accepted.
    f->issue("responder", "Delegated Responder", "responder");
    f->issue("plain", "Plain Responder", "plain");
    // Must come after the certificate is issued, because openssl marks it as revoked in the CA's
    // database, which later crl() and ocsp() calls read.
    f->revoke("revoked");
    return f;
  }();
  return *made;
}

TEST(Revocation, OpensslCrlReadsAsOpensslShowsIt) {
  CaFixture& ca = pki();
  // crl() also leaves these bytes in crl.der, which openssl reads for its text below, so both
  // readings are of the same list.
  const Bytes der = ca.crl();
  const CertificateList list = must(CertificateList::parse(der));
  const std::string text = testing::openssl({"crl", "-inform", "DER", "-in", ca.path("crl.der"), "-noout", "-text"});
  EXPECT_EQ(list.issuer, ca["ca"].subject.der);
  EXPECT_EQ(testing::openssl_time(list.this_update), line_after(text, "Last Update: "));
  ASSERT_TRUE(list.next_update);
  EXPECT_EQ(testing::openssl_time(*list.next_update), line_after(text, "Next Update: "));
  ASSERT_EQ(list.revoked.size(), 1u);
  // The parser stores serials in normalised form, so the certificate's serial goes through the
  // same normalising before the two are compared.
  EXPECT_EQ(testing::hex(list.revoked[0].serial), testing::hex(normalised_serial(ca["revoked"].serial)));
  EXPECT_EQ(line_after(text, "Serial Number: "), ca["revoked"].serial_hex());
  EXPECT_EQ(testing::openssl_time(list.revoked[0].time), line_after(text, "Revocation Date: "));

  const der::Time at{2025, 6, 1, 0, 0, 0};
  const auto& issuer = ca["ca"];
  EXPECT_EQ(shown(CertificateList::check(list, ca["revoked"], issuer, at)),
            "revoked " + list.revoked[0].time.display());
  EXPECT_EQ(shown(CertificateList::check(list, ca["kept"], issuer, at)), "good");
  // The window holds both ends; a second outside it is no answer.
  EXPECT_EQ(shown(CertificateList::check(list, ca["kept"], issuer, list.this_update)), "good");
  EXPECT_EQ(shown(CertificateList::check(list, ca["kept"], issuer, *list.next_update)), "good");
  EXPECT_EQ(shown(CertificateList::check(list, ca["kept"], issuer, list.this_update.add_seconds(-1))), "unknown");
  EXPECT_EQ(shown(CertificateList::check(list, ca["kept"], issuer, list.next_update->add_seconds(1))), "unknown");
  // Another issuer's list, and a list whose signature was damaged.
  EXPECT_EQ(shown(CertificateList::check(list, ca["revoked"], ca["kept"], at)), "unknown");
  // The parsed entries stay as they were and just the last signed byte changes, by its lowest bit.
  // The answer must then go from revoked to unknown: entries of a list whose signature fails are
  // not used.
  CertificateList damaged = list;
  damaged.tbs.back() ^= 1;
  EXPECT_EQ(shown(CertificateList::check(damaged, ca["revoked"], issuer, at)), "unknown");
}

TEST(Revocation, OpensslOcspReadsAsOpensslShowsIt) {
  CaFixture& ca = pki();
  const auto& issuer = ca["ca"];
  // Openssl stamps each response with the clock as it is made, after this line, and a response is
  // no answer before its thisUpdate. The minute ahead covers the runs in the loop; the other end
  // of the window is 30 days off.
  const der::Time soon = testing::clock_plus(60);
  // The status is what the checker should say, not what the response says: the response signed by
  // "plain" still reads as revoked, yet the checker's answer is expected to be unknown.
  const struct {
    const char* name;
    std::string cert;
    std::string responder;
    std::vector<std::string> options;
    std::string status;  // "revoked", "good" or "unknown" (the checker's)
  } cases[] = {
      {"the issuer, by name", "revoked", "ca", {}, "revoked"},
      {"the issuer, by key", "revoked", "ca", {"-resp_key_id"}, "revoked"},
      {"a good one", "kept", "ca", {}, "good"},
      {"a delegated responder", "revoked", "responder", {}, "revoked"},
      {"a delegated responder by key", "kept", "responder", {"-resp_key_id"}, "good"},
      {"a delegate without OCSPSigning", "revoked", "plain", {}, "unknown"},
      {"a delegate whose certificate is left out", "revoked", "responder", {"-resp_no_certs"}, "unknown"},
  };
  for (const auto& c : cases) {
    const Bytes der = ca.ocsp(c.cert, c.responder, c.options);
    const OcspResponse response = must(OcspResponse::parse(der));
    const std::string text = testing::openssl({"ocsp", "-respin", ca.path("resp.der"), "-resp_text", "-noverify"});
    ASSERT_EQ(response.responses.size(), 1u) << c.name;
    const SingleResponse& single = response.responses[0];
    EXPECT_EQ(testing::openssl_time(single.this_update), line_after(text, "This Update: ")) << c.name;
    ASSERT_TRUE(single.next_update) << c.name;
    EXPECT_EQ(testing::openssl_time(*single.next_update), line_after(text, "Next Update: ")) << c.name;
    EXPECT_EQ(testing::hex(single.cert_id.serial), testing::hex(normalised_serial(ca[c.cert].serial))) << c.name;
    const bool by_key = std::holds_alternative<ResponderId::ByKey>(response.responder.value);
    // A key hash is 20 bytes of SHA-1, printed as 40 hex digits; the names used here print to
    // other lengths.
    EXPECT_EQ(by_key, line_after(text, "Responder Id: ").size() == 40) << c.name;
    if (const auto* revoked = single.status.revoked()) {
      EXPECT_EQ(line_after(text, "Cert Status: "), "revoked") << c.name;
      EXPECT_EQ(testing::openssl_time(revoked->time), line_after(text, "Revocation Time: ")) << c.name;
    } else {
      EXPECT_EQ(line_after(text, "Cert Status: "), single.status.good() ? "good" : "unknown") << c.name;
    }
    // The parsed status follows the CA's database whoever signed the response; whether the signer
    // counts is left to check().
    EXPECT_EQ(single.status.revoked() != nullptr, c.cert == "revoked") << c.name;
    // The revocation time is known only at run time, so the expected text is made from the parsed
    // status, whose time was compared with openssl's above.
    const std::string expected = c.status == "revoked" ? shown(single.status) : c.status;
    EXPECT_EQ(shown(OcspResponse::check(response, ca[c.cert], issuer, soon)), expected) << c.name;
    // Before it was made and after its next update: no answer.
    EXPECT_EQ(shown(OcspResponse::check(response, ca[c.cert], issuer, single.this_update.add_seconds(-1))), "unknown")
        << c.name;
    EXPECT_EQ(shown(OcspResponse::check(response, ca[c.cert], issuer, single.next_update->add_seconds(1))), "unknown")
        << c.name;
    // The answer is for its own certificate only.
    const std::string other = c.cert == "kept" ? "revoked" : "kept";
    EXPECT_EQ(shown(OcspResponse::check(response, ca[other], issuer, soon)), "unknown") << c.name;
  }
}

// --- Readers ---

Bytes seq(std::initializer_list<Bytes> parts) {
  std::vector<Bytes> v(parts);
  return der::seq(v);
}
const Bytes kTime = der::Time{2024, 1, 1, 0, 0, 0}.encode();
// Serves as the CertID's hash algorithm and also as the signature algorithm of the hand-made
// shells. The readers do not verify signatures, so no real one is needed.
const Bytes kSha1 = der::algorithm("1.3.14.3.2.26", der::null());
const Bytes kStatusOk = der::tlv(0x0A, Bytes{0});

// The outer layers of a successful response: the status, then [0] with the response type and the
// basic response inside an OCTET STRING. Cases that break an inner layer use it so that reading
// gets that far.
Bytes basic_response(const Bytes& basic) {
  return seq({kStatusOk, der::tlv(der::context_constructed(0),
                                  seq({der::oid("1.3.6.1.5.5.7.48.1.1"), der::tlv(der::kOctetString, basic)}))});
}
Bytes with_data(const Bytes& tbs) { return basic_response(seq({tbs, kSha1, der::bit_string(Bytes{1, 2})})); }
Bytes by_key() { return der::tlv(der::context_constructed(2), der::tlv(der::kOctetString, Bytes(20, 7))); }
Bytes cert_id(const Bytes& hash_alg = kSha1) {
  return seq({hash_alg, der::tlv(der::kOctetString, Bytes(20, 1)), der::tlv(der::kOctetString, Bytes(20, 2)),
              der::uint(Bytes{5})});
}
// Puts elements side by side without a SEQUENCE, as needed inside the [1] of a revoked status,
// where the time and the reason are direct children.
Bytes joined(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
Bytes with_single(const Bytes& single) { return with_data(seq({by_key(), kTime, seq({single})})); }

// A list of `size` bytes exactly: one entry padded with an extension.
Bytes crl_of_size(std::size_t size) {
  // A first guess, corrected below. The size must be at least 100, or the unsigned subtraction
  // would wrap.
  std::size_t pad = size - 100;
  for (int round = 0; round < 8; ++round) {
    // The padding stands where an entry's extensions would, after the date, and the reader passes
    // over it.
    const Bytes entry = seq({der::uint(Bytes{1}), kTime, der::tlv(der::kOctetString, Bytes(pad, 0))});
    const Bytes tbs = seq({kSha1, x509::Name::build("CA", "", "", "", "").der, kTime, seq({entry})});
    const Bytes list = seq({tbs, kSha1, der::bit_string(Bytes{1})});
    if (list.size() == size) return list;
    // Moves the padding by the amount the list missed. With 130 bytes around the padding, the
    // first list is 30 too long and the padding becomes size - 130, which fits. More rounds are
    // needed when the change alters the length of a DER length field, which shifts the total
    // again.
    pad = pad + size - list.size();
  }
  // Reached when the rounds do not settle, for example on a size that a growing length field
  // skips. A near miss is no use, since the limit tests need the size to the byte.
  throw std::runtime_error("no list of that size");
}

TEST(Revocation, ReaderErrors) {
  const Bytes name = x509::Name::build("CA", "", "", "", "").der;
  const Bytes ok_crl = seq({seq({name, kTime}), kSha1, der::bit_string(Bytes{1})});
  const Bytes ok_single = seq({cert_id(), der::tlv(der::context(0), {}), kTime});
  const Bytes basic_oid = der::oid("1.3.6.1.5.5.7.48.1.1");
  // Errors of the revocation reader itself carry this prefix. Those raised while decoding DER
  // elements do not, so the expected text also shows which layer refused the input.
  const std::string r = "malformed data: revocation: ";
  // Some inputs break more than one rule, so the expected error also fixes the order of the
  // checks. The response over the limit is 2 MiB + 1 bytes of 0x30, not one DER element, yet the
  // size is what must be reported. The response whose signature is no BIT STRING has empty
  // response data too, and the signature comes first. The oversized CRL, in contrast, is a proper
  // list one byte too long, which nothing but the limit refuses.
  const struct {
    const char* name;
    bool ocsp;
    Bytes input;
    std::string expected;
  } cases[] = {
      {"an empty response", true, {}, r + "OCSP response is empty or exceeds the 2 MiB limit"},
      {"a response over 2 MiB", true, Bytes(kMaxItemSize + 1, 0x30),
       r + "OCSP response is empty or exceeds the 2 MiB limit"},
      {"bytes after the response", true, [&] { Bytes b = with_single(ok_single); b.push_back(0); return b; }(),
       "malformed data: trailing bytes after DER element"},
      {"not a SEQUENCE", true, der::tlv(der::kSet, {}), "malformed data: OCSPResponse: expected tag 0x30, found 0x31"},
      {"no status", true, seq({}), r + "missing responseStatus"},
      {"tryLater", true, seq({der::tlv(0x0A, Bytes{3})}), r + "responder reported an error (status 3)"},
      {"a status that is no ENUMERATED", true, seq({der::uint(Bytes{0})}), r + "responseStatus"},
      {"a status of ten bytes", true, seq({der::tlv(0x0A, Bytes(10, 0))}), r + "responseStatus"},
      {"only a status", true, seq({kStatusOk}), r + "successful response has no responseBytes"},
      {"responseBytes untagged", true, seq({kStatusOk, seq({})}),
       "malformed data: responseBytes: expected tag 0xa0, found 0x30"},
      {"responseBytes of one part", true,
       seq({kStatusOk, der::tlv(der::context_constructed(0), seq({basic_oid}))}), r + "responseBytes"},
      {"another response type", true,
       seq({kStatusOk, der::tlv(der::context_constructed(0),
                                seq({der::oid("1.3.6.1.5.5.7.48.1.2"), der::tlv(der::kOctetString, seq({}))}))}),
       r + "unsupported response type"},
      {"a basic response of two parts", true, basic_response(seq({seq({}), kSha1})), r + "BasicOCSPResponse"},
      {"a signature that is no BIT STRING", true, basic_response(seq({seq({}), kSha1, der::null()})),
       "malformed data: signature: expected tag 0x03, found 0x05"},
      {"empty response data", true, with_data(seq({})), r + "ResponseData"},
      {"a version alone", true, with_data(seq({der::tlv(der::context_constructed(0), der::uint(Bytes{0}))})),
       r + "ResponseData"},
      {"a responder of tag [3]", true, with_data(seq({der::tlv(der::context_constructed(3), {}), kTime, seq({})})),
       r + "responderID"},
      {"a key responder that is no OCTET STRING", true,
       with_data(seq({der::tlv(der::context_constructed(2), der::null()), kTime, seq({})})),
       "malformed data: byKey responderID: expected tag 0x04, found 0x05"},
      {"no producedAt", true, with_data(seq({by_key()})), r + "ResponseData"},
      {"no responses", true, with_data(seq({by_key(), kTime})), r + "ResponseData"},
      {"an empty SingleResponse", true, with_single(seq({})), r + "SingleResponse"},
      {"a CertID of three parts", true, with_single(seq({seq({kSha1, seq({}), seq({})})})), r + "CertID"},
      {"an empty hash algorithm", true,
       with_single(seq({seq({seq({}), der::null(), der::null(), der::uint(Bytes{1})})})), r + "CertID"},
      {"an unknown CertID hash", true, with_single(seq({cert_id(der::algorithm("1.2.3.4", std::nullopt))})),
       r + "unsupported CertID hash"},
      {"no certStatus", true, with_single(seq({cert_id()})), r + "certStatus"},
      {"a certStatus of tag [1]", true, with_single(seq({cert_id(), der::tlv(der::context(1), {}), kTime})),
       r + "certStatus"},
      {"no thisUpdate", true, with_single(seq({cert_id(), der::tlv(der::context(0), {})})), r + "SingleResponse"},
      {"an empty CRL", false, {}, r + "CRL is empty or exceeds the 2 MiB limit"},
      {"a CRL over 2 MiB", false, crl_of_size(kMaxItemSize + 1), r + "CRL is empty or exceeds the 2 MiB limit"},
      {"bytes after the CRL", false, [&] { Bytes b = ok_crl; b.push_back(0); return b; }(),
       "malformed data: trailing bytes after DER element"},
      {"a CRL that is no SEQUENCE", false, der::tlv(der::kSet, {}),
       "malformed data: CertificateList: expected tag 0x30, found 0x31"},
      {"a CRL of two parts", false, seq({seq({}), kSha1}), r + "CertificateList"},
      {"an empty tbsCertList", false, seq({seq({}), kSha1, der::bit_string(Bytes{1})}), r + "tbsCertList"},
      {"no thisUpdate", false, seq({seq({kSha1, name}), kSha1, der::bit_string(Bytes{1})}), r + "tbsCertList"},
      {"a version and no issuer", false, seq({seq({der::uint(Bytes{1}), kSha1}), kSha1, der::bit_string(Bytes{1})}),
       r + "tbsCertList"},
      {"an empty entry", false, seq({seq({kSha1, name, kTime, kTime, seq({seq({})})}), kSha1, der::bit_string(Bytes{1})}),
       r + "revoked entry"},
      {"an entry without a date", false,
       seq({seq({kSha1, name, kTime, seq({seq({der::uint(Bytes{1})})})}), kSha1, der::bit_string(Bytes{1})}),
       r + "revoked entry"},
  };
  for (const auto& c : cases) {
    // The parsers return different types, so each result is turned into text here: "read" on
    // success, otherwise the error. An input wrongly accepted then shows up as "read" in the
    // failure.
    const std::string got = c.ocsp
                                ? testing::outcome(OcspResponse::parse(c.input), [](const auto&) { return "read"; })
                                : testing::outcome(CertificateList::parse(c.input), [](const auto&) { return "read"; });
    EXPECT_EQ(got, c.expected) << c.name;
  }
}

TEST(Revocation, ReaderShapes) {
  // 2 MiB exactly is read.
  const CertificateList big = must(CertificateList::parse(crl_of_size(kMaxItemSize)));
  EXPECT_EQ(big.revoked.size(), 1u);
  EXPECT_FALSE(big.next_update);
  // A list with extensions and no entries, and one with nextUpdate.
  const Bytes name = x509::Name::build("CA", "", "", "", "").der;
  // The extensions come where the entries would, after nextUpdate, and must not be read as revoked
  // certificates.
  const Bytes extensions = der::tlv(der::context_constructed(0), seq({}));
  const auto no_entries = must(
      CertificateList::parse(seq({seq({kSha1, name, kTime, kTime, extensions}), kSha1, der::bit_string(Bytes{1})})));
  EXPECT_TRUE(no_entries.revoked.empty());
  EXPECT_TRUE(no_entries.next_update);
  // Certificates in a response: the first that reads is kept, and none
  // reading leaves none.
  CaFixture& ca = pki();
  // An empty list of responses reads, whereas a missing one is an error in the cases above.
  const Bytes tbs = seq({by_key(), kTime, seq({})});
  const auto carrying = [&](std::vector<Bytes> certs) {
    return basic_response(
        seq({tbs, kSha1, der::bit_string(Bytes{1}), der::tlv(der::context_constructed(0), der::seq(certs))}));
  };
  // The empty SEQUENCE is no certificate and is passed over; of the two that read, the earlier one
  // is kept.
  const auto first = must(OcspResponse::parse(carrying({seq({}), ca["responder"].der, ca["plain"].der})));
  ASSERT_TRUE(first.certificate);
  EXPECT_EQ(first.certificate->display_name(), "Delegated Responder");
  EXPECT_FALSE(must(OcspResponse::parse(carrying({seq({}), der::null()}))).certificate);
  // A revoked status with its reason.
  const auto revoked = must(OcspResponse::parse(with_single(
      seq({cert_id(), der::tlv(der::context_constructed(1), joined(kTime, der::tlv(der::context_constructed(0), {}))),
           kTime, der::tlv(der::context_constructed(0), kTime)}))));
  ASSERT_TRUE(revoked.responses.at(0).status.revoked());
  // The time is the first element inside [1]; the reason after it, here an empty [0], does not
  // disturb the reading.
  EXPECT_EQ(revoked.responses[0].status.revoked()->time, (der::Time{2024, 1, 1, 0, 0, 0}));
  EXPECT_EQ(revoked.responses[0].next_update, (der::Time{2024, 1, 1, 0, 0, 0}));
}

// --- Checkers over responses and lists built here ---

testing::CrlParts crl_parts(const Bytes& issuer) {
  testing::CrlParts parts;
  parts.issuer = issuer;
  return parts;
}

TEST(Revocation, CheckerCases) {
  CaFixture& ca = pki();
  const x509::Certificate& issuer = ca["ca"];
  const keys::PrivateKey ca_key = ca.private_key("ca");
  const keys::PrivateKey responder_key = ca.private_key("responder");
  const x509::Certificate& kept = ca["kept"];
  // The two iterators come from separate calls, so they form a range only as long as
  // normalised_serial returns a view into kept.serial and not fresh bytes.
  const Bytes serial(normalised_serial(kept.serial).begin(), normalised_serial(kept.serial).end());
  const der::Time at{2025, 6, 1, 0, 0, 0};
  const der::Time later{2031, 1, 1, 0, 0, 0};
  const Bytes revoked_status = der::tlv(der::context_constructed(1), der::Time{2025, 2, 3, 4, 5, 6}.encode());

  // A certificate of the issuer with a chosen serial (its own signature is
  // not checked here).
  const auto with_serial = [&](Bytes content) {
    // The content goes in raw, leading zero bytes and a set top bit included, since those are what
    // the serial cases compare.
    testing::Parts p;
    p.serial = der::tlv(der::kInteger, content);
    p.issuer = issuer.subject.der;
    return must(x509::Certificate::parse(p.der()));
  };
  // Another "Test CA", of another key.
  testing::openssl(
      {"genpkey", "-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:P-256", "-out", ca.path("impostor.key")});
  // The name is the CA's but the key is not, and -x509 makes the certificate sign itself, so the
  // CA's database has no entry for it.
  testing::openssl({"req", "-config", ca.path("ca.cnf"), "-x509", "-new", "-key", ca.path("impostor.key"), "-subj",
                    "/CN=Test CA", "-days", "3650", "-out", ca.path("impostor.pem")});
  const x509::Certificate impostor = must(x509::load_certificates(testing::read_file(ca.path("impostor.pem")))).at(0);
  const keys::PrivateKey impostor_key = ca.private_key("impostor");

  using testing::SingleParts;
  // An answer that stands: the serial of "kept", a CertID over SHA-1, good status, and a window
  // from 2020 to 2035. The variants below each change one field of it, so a different outcome
  // comes from that field.
  const SingleParts good{serial};
  SingleParts outside = good;
  outside.this_update = later;
  SingleParts revoked = good;
  revoked.status = revoked_status;
  SingleParts sha256_id = good;
  sha256_id.hash = keys::DigestAlg::Sha256;
  SingleParts other_serial = good;
  other_serial.serial = Bytes{0x7F};
  SingleParts unknown = good;
  unknown.status = der::tlv(der::context(2), {});
  SingleParts padded_serial = good;
  padded_serial.serial.insert(padded_serial.serial.begin(), 2, 0x00);

  // Two of these pin down how several answers are handled. The first with the right serial decides
  // even when it is outside its window, and the good one after it is not consulted; one with
  // another serial is skipped. The impostor's response is signed correctly, names its signer and
  // carries a certificate with the issuer's name, and must still be unknown, because the key is
  // not the CA's and the CA did not sign that certificate.
  const struct {
    const char* name;
    Bytes response;
    const x509::Certificate* certificate;
    std::string expected;
  } ocsp[] = {
      {"signed by the issuer", testing::ocsp_response(issuer, {good}, ca_key), &kept, "good"},
      {"a CertID over SHA-256", testing::ocsp_response(issuer, {sha256_id}, ca_key), &kept, "good"},
      {"the responder's unknown", testing::ocsp_response(issuer, {unknown}, ca_key), &kept, "unknown"},
      {"a serial after two zero bytes", testing::ocsp_response(issuer, {padded_serial}, ca_key), &kept, "good"},
      {"revoked", testing::ocsp_response(issuer, {revoked}, ca_key), &kept, "revoked 2025.02.03 04:05:06 UTC"},
      {"the first matching answer decides", testing::ocsp_response(issuer, {outside, good}, ca_key), &kept, "unknown"},
      {"answers for others are passed over", testing::ocsp_response(issuer, {other_serial, revoked}, ca_key), &kept,
       "revoked 2025.02.03 04:05:06 UTC"},
      {"signed by another key", testing::ocsp_response(issuer, {good}, responder_key), &kept, "unknown"},
      {"a delegate", testing::ocsp_response(issuer, {good}, responder_key, {ca["responder"].der}, &ca["responder"]),
       &kept, "good"},
      {"a responder under the issuer's name with another key",
       testing::ocsp_response(issuer, {good}, impostor_key, {impostor.der}, &impostor), &kept, "unknown"},
  };
  for (const auto& c : ocsp)
    EXPECT_EQ(shown(OcspResponse::check(must(OcspResponse::parse(c.response)), *c.certificate, issuer, at)), c.expected)
        << c.name;

  // FF alone is a negative number as a DER INTEGER, and 00 FF is 255. The checker is expected to
  // treat both as the same serial.
  const x509::Certificate serial_ff = with_serial({0xFF});
  const x509::Certificate serial_00 = with_serial({0x00});
  const x509::Certificate serial_00ff = with_serial({0x00, 0xFF});
  const x509::Certificate serial_0000ff = with_serial({0x00, 0x00, 0xFF});
  const der::Time when{2025, 2, 3, 4, 5, 6};
  // Builds a list that revokes these serials in the given order, all at one time. It bears the
  // CA's name and real signature, so the serial comparison alone decides the answer.
  const auto crl = [&](std::vector<Bytes> serials) {
    testing::CrlParts parts = crl_parts(issuer.subject.der);
    for (Bytes& s : serials) parts.revoked.emplace_back(std::move(s), when);
    return must(CertificateList::parse(parts.build(ca_key)));
  };
  const std::string revoked_text = "revoked " + when.display();
  // Leading zeros are dropped on both sides, but the last byte stays even when it is zero: 00 00
  // FF becomes FF, while 00 00 becomes 00 and not empty. A list that passes its checks and does
  // not hold the serial gives good, not unknown.
  const struct {
    const char* name;
    CertificateList list;
    const x509::Certificate* certificate;
    std::string expected;
  } lists[] = {
      {"00 FF against FF", crl({{0x00, 0xFF}}), &serial_ff, revoked_text},
      {"FF against 00 FF", crl({{0xFF}}), &serial_00ff, revoked_text},
      {"00 stays 00", crl({{0x00}}), &serial_00, revoked_text},
      // Zero bytes before a number do not change it, however many.
      {"00 00 FF against FF", crl({{0x00, 0x00, 0xFF}}), &serial_ff, revoked_text},
      {"FF against 00 00 FF", crl({{0xFF}}), &serial_0000ff, revoked_text},
      {"00 00 against 00", crl({{0x00, 0x00}}), &serial_00, revoked_text},
      {"00 00 01 is not FF", crl({{0x00, 0x00, 0x01}}), &serial_ff, "good"},
      {"00 is not FF", crl({{0x00}}), &serial_ff, "good"},
      {"no entries", crl({}), &kept, "good"},
      {"the first entry of a serial", crl({{0x7F}, Bytes(serial), Bytes(serial)}), &kept, revoked_text},
  };
  for (const auto& c : lists)
    EXPECT_EQ(shown(CertificateList::check(c.list, *c.certificate, issuer, at)), c.expected) << c.name;

  // A list signed by another key, and one of another issuer's name.
  const testing::CrlParts forged = crl_parts(issuer.subject.der);
  EXPECT_EQ(shown(CertificateList::check(must(CertificateList::parse(forged.build(impostor_key))), kept, issuer, at)),
            "unknown");
  // Here the signature is right and the name is not; either mismatch alone is enough to refuse the
  // list.
  const testing::CrlParts renamed = crl_parts(kept.subject.der);
  EXPECT_EQ(shown(CertificateList::check(must(CertificateList::parse(renamed.build(ca_key))), kept, issuer, at)),
            "unknown");
}

TEST(Revocation, VerifySignatureDoubts) {
  CaFixture& ca = pki();
  const keys::PrivateKey key = ca.private_key("ca");
  const Bytes message = {1, 2, 3};
  const Bytes alg = key.signature_algorithm(keys::DigestAlg::Sha256);
  const Bytes signature = must(key.sign(keys::DigestAlg::Sha256, message));
  // The accepted case comes first. The refusals below each change one argument of it, which shows
  // that this argument is what made the difference.
  EXPECT_TRUE(verify_signature(message, alg, signature, ca["ca"]));
  EXPECT_FALSE(verify_signature(Bytes{1, 2, 4}, alg, signature, ca["ca"]));
  EXPECT_FALSE(verify_signature(message, alg, signature, ca["kept"]));
  Bytes trailing = alg;
  trailing.push_back(0);
  EXPECT_FALSE(verify_signature(message, trailing, signature, ca["ca"]));
  // A tag with no length: an algorithm that cannot be decoded gives false, like a signature that
  // does not match.
  EXPECT_FALSE(verify_signature(message, Bytes{0x30}, signature, ca["ca"]));
  // An identifier that names no digest (Ed25519).
  EXPECT_FALSE(verify_signature(message, der::algorithm("1.3.101.112", std::nullopt), signature, ca["ca"]));
}

}  // namespace
}  // namespace tavrel::sign::revocation
