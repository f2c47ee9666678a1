// Self-signed document-signing certificates: openssl verifies them and shows
// their extensions; validity ends (GeneralizedTime from 2050, 29 February
// into a common year), serials, identical output for identical input, and
// a refusal of the key passed through.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "sign/private_key.h"
#include "sign/x509.h"
#include "sign_test.h"

namespace tavrel::sign::x509 {
namespace {

using keys::DigestAlg;
using keys::PrivateKey;
using testing::hex;
using testing::must;
using testing::unhex;

// The name is built on the first call and shared by every certificate here, so comparing
// `cert->issuer.der` and `cert->subject.der` with `subject().der` compares with the very bytes
// that went in.
const Name& subject() {
  static const Name name = Name::build("Test Signer", "Signing", "Tavrel Tests", "signer@example.com", "za");
  return name;
}

const der::Time kStart{2024, 3, 5, 10, 20, 30};
// The first byte, 0x11, is neither zero nor has its top bit set, so this serial is encoded as it
// stands. Zero stripping and the sign byte get a row of their own in the test of validity ends.
const Bytes kSerial = unhex("1122334455667788");

TEST(SelfSigned, OpensslVerifiesItAndShowsItsExtensions) {
  struct Key {
    const char* name;
    PrivateKey key;
    const char* algorithm;  // the signature algorithm's OID
  };
  // The P-384 key is fixed: 48 bytes of 0x42 fill a scalar of that curve and stay below its order,
  // which begins with 0xFF. The other two are new on every run, so nothing below may depend on
  // their values.
  const Key keys[] = {
      {"RSA", must(PrivateKey::generate_rsa(2048)), "1.2.840.113549.1.1.11"},
      {"P-256", must(PrivateKey::generate_p256()), "1.2.840.10045.4.3.2"},
      {"P-384", must(PrivateKey::from_pkcs8(testing::ec_pkcs8(Bytes(48, 0x42), testing::kP384))),
       "1.2.840.10045.4.3.3"},
  };
  const testing::TempDir dir;
  for (const Key& k : keys) {
    SCOPED_TRACE(k.name);
    const auto cert = Certificate::self_signed(subject(), k.key, kStart, 5, kSerial);
    ASSERT_TRUE(cert) << cert.error().display();
    EXPECT_EQ(cert->issuer.der, subject().der);
    EXPECT_EQ(cert->subject.der, subject().der);
    // X.509 counts versions from zero, so 2 means version 3, the one that allows extensions.
    EXPECT_EQ(cert->version, 2u);
    EXPECT_EQ(cert->public_key, k.key.public_key());
    // The RSA algorithm identifier carries an explicit NULL as its parameters, while the ECDSA
    // ones leave the parameters out. The first letter of the row's name makes that choice, so a
    // renamed or added row must keep to it.
    EXPECT_EQ(cert->signature_algorithm,
              der::algorithm(k.algorithm, k.name[0] == 'R' ? std::optional<ByteView>(der::null()) : std::nullopt));
    EXPECT_TRUE(cert->is_self_signed());
    EXPECT_EQ(cert->signing_problem(), std::nullopt);
    EXPECT_EQ(cert->extensions.key_usage, kDigitalSignature | kNonRepudiation);
    EXPECT_FALSE(cert->extensions.has_basic_constraints);
    const Bytes key_id = DigestAlg(DigestAlg::Sha1).digest({k.key.public_key().spki()});
    EXPECT_EQ(cert->extensions.subject_key_id, key_id) << "the SHA-1 of the whole SubjectPublicKeyInfo";
    // The comparison covers the order too. The text check further down relies on the same order,
    // with openssl showing the first purpose by name and the second by number.
    EXPECT_EQ(cert->extensions.extended_key_usage,
              std::optional(std::vector<std::string>{"1.3.6.1.5.5.7.3.4", "1.2.840.113583.1.1.5"}));
    EXPECT_EQ(cert->not_after, (der::Time{2029, 3, 5, 10, 20, 30}));

    const std::string path = testing::write(dir, fmt::format("{}.pem", k.name), testing::view(to_pem(*cert)));
    // The same file is both the trust anchor and the certificate to check, so the chain has a
    // single link and ends at the certificate itself.
    const auto verified = testing::openssl_run({"verify", "-CAfile", path, path});
    EXPECT_EQ(verified.code, 0) << verified.out << verified.err;
    EXPECT_EQ(verified.out, path + ": OK\n");
    const std::string text = testing::openssl({"x509", "-in", path, "-noout", "-text"});
    // The line break after the last usage is part of the match, so a further usage bit would fail
    // here, as would an extension not marked critical.
    EXPECT_NE(text.find("X509v3 Key Usage: critical\n                Digital Signature, Non Repudiation\n"),
              std::string::npos)
        << text;
    // This rebuilds openssl's way of showing the bytes: upper-case pairs with a colon before each
    // but the first, so 0A and FF become "0A:FF".
    std::string shown_id;
    for (const std::uint8_t b : key_id) shown_id += fmt::format("{}{:02X}", shown_id.empty() ? "" : ":", b);
    EXPECT_NE(text.find("X509v3 Subject Key Identifier: \n                " + shown_id + "\n"), std::string::npos)
        << text;
    EXPECT_NE(text.find("X509v3 Extended Key Usage: \n                E-mail Protection, 1.2.840.113583.1.1.5\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("Serial Number: 1234605616436508552 (0x1122334455667788)"), std::string::npos) << text;
  }
}

// The end keeps the month, day and time and adds the years. Only 29 February needs care: 2024 + 5
// gives 2029, which has no such day, so it becomes the 28th; 2024 + 4 gives 2028 and keeps it;
// 2096 + 4 gives 2100, divisible by 100 but not by 400, so the 28th again.
TEST(SelfSigned, ValidityEndsAndSerials) {
  const PrivateKey key = must(PrivateKey::generate_p256());
  struct Case {
    const char* name;
    der::Time start;
    std::uint32_t years;
    Bytes serial;
    std::string validity;  // the encoded start and end, in hexadecimal
    // Leading zeros go, except one that keeps the number positive: 00008001 becomes 008001,
    // because 0x80 has its top bit set.
    std::string serial_hex;
    std::string openssl_dates;
  } cases[] = {
      {"UTCTime to GeneralizedTime",
       {2046, 6, 1, 0, 0, 0},
       5,
       kSerial,
       hex(der::seq({der::Time{2046, 6, 1, 0, 0, 0}.encode(), der::Time{2051, 6, 1, 0, 0, 0}.encode()})),
       "1122334455667788",
       "notBefore=Jun  1 00:00:00 2046 GMT\nnotAfter=Jun  1 00:00:00 2051 GMT\n"},
      {"29 February into a common year",
       {2024, 2, 29, 12, 0, 0},
       5,
       kSerial,
       hex(der::seq({der::Time{2024, 2, 29, 12, 0, 0}.encode(), der::Time{2029, 2, 28, 12, 0, 0}.encode()})),
       "1122334455667788",
       "notBefore=Feb 29 12:00:00 2024 GMT\nnotAfter=Feb 28 12:00:00 2029 GMT\n"},
      {"29 February into a leap year",
       {2024, 2, 29, 12, 0, 0},
       4,
       kSerial,
       hex(der::seq({der::Time{2024, 2, 29, 12, 0, 0}.encode(), der::Time{2028, 2, 29, 12, 0, 0}.encode()})),
       "1122334455667788",
       "notBefore=Feb 29 12:00:00 2024 GMT\nnotAfter=Feb 29 12:00:00 2028 GMT\n"},
      {"29 February into 2100, not a leap year",
       {2096, 2, 29, 0, 0, 0},
       4,
       kSerial,
       hex(der::seq({der::Time{2096, 2, 29, 0, 0, 0}.encode(), der::Time{2100, 2, 28, 0, 0, 0}.encode()})),
       "1122334455667788",
       "notBefore=Feb 29 00:00:00 2096 GMT\nnotAfter=Feb 28 00:00:00 2100 GMT\n"},
      {"a serial with leading zeros and a top bit", kStart, 5, unhex("00008001"),
       hex(der::seq({kStart.encode(), der::Time{2029, 3, 5, 10, 20, 30}.encode()})), "008001",
       "notBefore=Mar  5 10:20:30 2024 GMT\nnotAfter=Mar  5 10:20:30 2029 GMT\n"},
  };
  const testing::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto cert = Certificate::self_signed(subject(), key, c.start, c.years, c.serial);
    ASSERT_TRUE(cert) << cert.error().display();
    // The expected bytes come from the same `der::Time` encoder as the certificate's, so this
    // checks the two dates and their place side by side. The openssl dates below are the
    // independent check.
    EXPECT_NE(testing::hex(cert->tbs).find(c.validity), std::string::npos);
    EXPECT_EQ(cert->serial_hex(), c.serial_hex);
    const std::string path = testing::write(dir, "dates.pem", testing::view(to_pem(*cert)));
    EXPECT_EQ(testing::openssl({"x509", "-in", path, "-noout", "-dates"}), c.openssl_dates);
  }
  // The serial as written: 02 03 00 80 01.
  const auto cert = Certificate::self_signed(subject(), key, kStart, 5, unhex("00008001"));
  ASSERT_TRUE(cert);
  // Nine bytes come before the serial: four of SEQUENCE tag and length (the content is between 256
  // and 65,535 bytes long), then the five of the version, A0 03 02 01 02.
  EXPECT_EQ(hex(ByteView(cert->tbs).subspan(9, 5)), "0203008001");
}

// A key kept elsewhere that refuses to sign.
class RefusingKey final : public keys::ExternalKey {
 public:
  SignResult<Bytes> sign(DigestAlg, ByteView) const override {
    return std::unexpected(SignError::failed("the request was cancelled"));
  }
};

TEST(SelfSigned, SameInputsSameCertificateAndRefusalsPassThrough) {
  // Equal certificates need equal signatures, which ECDSA gives only when the nonce is derived
  // from the key and digest; a random nonce would make `first->der` and `second->der` differ.
  const PrivateKey key = must(PrivateKey::generate_p256());
  const auto first = Certificate::self_signed(subject(), key, kStart, 5, kSerial);
  const auto second = Certificate::self_signed(subject(), key, kStart, 5, kSerial);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->der, second->der);

  // The public key is a real one, so the certificate's contents can be put together and signing is
  // the step that fails. The error must come back unchanged, with no text added.
  const PrivateKey refusing = PrivateKey::external(std::make_shared<RefusingKey>(), key.public_key());
  const auto refused = Certificate::self_signed(subject(), refusing, kStart, 5, kSerial);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), SignError::failed("the request was cancelled"));
}

}  // namespace
}  // namespace tavrel::sign::x509
