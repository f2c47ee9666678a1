// The certificate object of the signing tools: every key of a certificate
// made here, a self-issued certificate whose signature does not verify, and
// a subject with two e-mail addresses.
#include <gtest/gtest.h>

#include "automation/signing.h"
#include "json/write.h"
#include "sign/der.h"
#include "sign/private_key.h"

namespace tavrel::automation::signing {
namespace {

namespace der = sign::der;
using sign::Bytes;

// Generated once and shared by the tests. It differs from run to run, so fingerprints and
// signatures can't be written down as constants.
const sign::keys::PrivateKey& key() {
  static const sign::keys::PrivateKey k = *sign::keys::PrivateKey::generate_p256();
  return k;
}

sign::x509::Certificate certificate(const sign::x509::Name& subject) {
  // Valid for five years from the given time. The serial starts with a zero byte because 0x8A has
  // its top bit set, and a DER integer would otherwise be negative. The zero stays visible as
  // "008A01".
  return *sign::x509::Certificate::self_signed(subject, key(), der::Time{2024, 5, 5, 9, 3, 7}, 5,
                                               Bytes{0x00, 0x8A, 0x01});
}

// A name of one RDN per attribute, in the order given.
sign::x509::Name name_of(std::initializer_list<std::pair<const char*, std::string_view>> attributes) {
  std::vector<Bytes> rdns;
  for (const auto& [oid, value] : attributes) {
    const Bytes text(value.begin(), value.end());
    rdns.push_back(der::set_of({der::seq({der::oid(oid), der::tlv(der::kUtf8String, text)})}));
  }
  // Wraps the RDNs in the outer sequence and parses the result, so the name goes through the same
  // reader as one from a real certificate. Both results are used unchecked, so the attributes must
  // be well formed.
  return *sign::x509::Name::parse(*der::Tlv::only(der::seq(rdns), false));
}

TEST(CertJson, EveryKeyOfACertificate) {
  const sign::x509::Certificate cert =
      certificate(sign::x509::Name::build("Ann Example", "Signing", "Acme", "ann@example.com", "za"));
  const json::Value shown = cert_json(cert);
  // Taken from the result, as the key is random, and then checked below for its form and against
  // the certificate's own fingerprint.
  const std::string sha256 = *shown["sha256"].as_string();
  EXPECT_EQ(json::write(shown), json::write(json::Object{
                                    {"email", "ann@example.com"},
                                    {"issuer", "C=ZA, O=Acme, OU=Signing, CN=Ann Example, E=ann@example.com"},
                                    {"key", "ECDSA P-256"},
                                    {"name", "Ann Example"},
                                    {"self_signed", true},
                                    {"serial", "008A01"},
                                    {"sha256", sha256},
                                    {"subject", "C=ZA, O=Acme, OU=Signing, CN=Ann Example, E=ann@example.com"},
                                    {"valid_from", "2024.05.05 09:03:07 UTC"},
                                    {"valid_to", "2029.05.05 09:03:07 UTC"},
                                }));
  // 32 bytes of two digits each and 31 spaces between them: 64 + 31 = 95.
  ASSERT_EQ(sha256.size(), 95u);
  for (std::size_t i = 0; i < sha256.size(); ++i)
    EXPECT_TRUE(i % 3 == 2 ? sha256[i] == ' ' : (std::isdigit(sha256[i]) || (sha256[i] >= 'A' && sha256[i] <= 'F')))
        << i;
  EXPECT_EQ(sha256, cert.fingerprint());
}

TEST(CertJson, SelfSignedOnlyWhenTheSignatureVerifies) {
  const sign::x509::Certificate cert = certificate(sign::x509::Name::build("Ann", "", "", "", ""));
  Bytes broken = cert.der;
  // The signature is the last element of the certificate. Flipping one bit of its number leaves
  // all lengths intact, so parsing still succeeds and only verification can fail.
  broken[broken.size() - 5] ^= 0x01;  // inside the signature's s
  const auto damaged = sign::x509::Certificate::parse(broken);
  ASSERT_TRUE(damaged);
  EXPECT_EQ(cert_json(cert)["self_signed"], json::Value(true));
  // Issuer and subject still match, so equal names alone do not make a certificate self-signed
  // here.
  EXPECT_EQ(cert_json(*damaged)["self_signed"], json::Value(false));
  // An empty address is left out of the subject and shown as null, not as an empty string.
  EXPECT_TRUE(cert_json(cert)["email"].is_null());
}

TEST(CertJson, TheFirstOfTwoEmailAddresses) {
  // Common name, then the e-mail attribute twice. The subject builder used above takes a single
  // address, so this name is put together by hand.
  const sign::x509::Certificate cert = certificate(name_of({{"2.5.4.3", "Ann"},
                                                            {"1.2.840.113549.1.9.1", "first@example.com"},
                                                            {"1.2.840.113549.1.9.1", "second@example.com"}}));
  EXPECT_EQ(cert_json(cert)["email"], json::Value("first@example.com"));
}

}  // namespace
}  // namespace tavrel::automation::signing
