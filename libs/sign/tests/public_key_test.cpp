// Public keys: every certificate of the system's CA bundle and keys made by
// openssl on each curve, compared with what openssl shows, and hand-made
// SubjectPublicKeyInfo elements for the lenient and failing readings.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "sign/keys.h"
#include "sign/x509.h"
#include "sign_test.h"

namespace tavrel::sign::keys {
namespace {

using testing::hex;
using testing::unhex;

// The key description openssl's text form implies: RSA by its size, curves
// by their names, Ed25519 by its heading.
std::string described_by_openssl(const std::string& text) {
  // Openssl's curve names on the left, the text describe() should give on the right. A curve that
  // is not listed comes back as "curve" and its name, so a mismatch shows what openssl printed.
  static const std::pair<const char*, const char*> kCurves[] = {
      {"prime256v1", "ECDSA P-256"},
      {"secp384r1", "ECDSA P-384"},
      {"secp521r1", "ECDSA P-521"},
      {"brainpoolP256r1", "ECDSA brainpoolP256r1"},
      {"brainpoolP384r1", "ECDSA brainpoolP384r1"},
      {"brainpoolP512r1", "ECDSA brainpoolP512r1"},
  };
  if (text.find("ED25519 Public-Key:") != std::string::npos) return "Ed25519";
  // Curves are looked for before the size, because openssl prints both for an EC key: "Public-Key:
  // (256 bit)" and further down "ASN1 OID: prime256v1". With the two tests swapped, a P-256 key
  // would be described as "RSA 256-bit".
  if (const auto at = text.find("ASN1 OID: "); at != std::string::npos) {
    const std::string curve = text.substr(at + 10, text.find('\n', at) - at - 10);
    for (const auto& [name, description] : kCurves)
      if (curve == name) return description;
    return "curve " + curve;
  }
  // The 13 skipped characters are "Public-Key: (" itself and the number ends at the next space, so
  // "Public-Key: (2048 bit)" gives "RSA 2048-bit".
  if (const auto at = text.find("Public-Key: ("); at != std::string::npos) {
    return "RSA " + text.substr(at + 13, text.find(' ', at + 13) - at - 13) + "-bit";
  }
  return "unknown key";
}

// The first commonName of openssl's multi-line subject, else the first
// organizationName.
std::string subject_name_by_openssl(const std::string& text) {
  // Reading stops at the first PEM block. The bundle test asks openssl for the subject before the
  // public key and the text dump, so the issuer's fields in that dump are not taken for the
  // subject's. Without a PEM block the whole text is read.
  std::istringstream lines(text.substr(0, text.find("-----BEGIN")));
  std::string line;
  std::optional<std::string> cn;
  std::optional<std::string> o;
  while (std::getline(lines, line)) {
    const auto eq = line.find(" = ");
    // The "subject=" heading has no " = " and is skipped. Splitting at the first " = " keeps a
    // value that contains the same characters whole.
    if (eq == std::string::npos) continue;
    std::string field = line.substr(0, eq);
    field.erase(0, field.find_first_not_of(' '));
    field.erase(field.find_last_not_of(' ') + 1);
    const std::string value = line.substr(eq + 3);
    if (field == "commonName" && !cn) cn = value;
    if (field == "organizationName" && !o) o = value;
  }
  return cn ? *cn : o.value_or("");
}

TEST(PublicKey, EveryCertificateOfTheCaBundleAgreesWithOpenssl) {
  const auto certs = testing::ca_bundle();
  // Guards against an empty or truncated bundle, with which the loops below would pass without
  // checking anything.
  ASSERT_GT(certs.size(), 100u);
  const testing::TempDir dir;
  // The slots exist before the work starts, and each index has its own slot and its own file name,
  // so calls that overlap do not share data.
  std::vector<std::string> shown(certs.size());
  testing::four_at_a_time(certs.size(), [&](std::size_t i) {
    const std::string path = testing::write(dir, "cert" + std::to_string(i) + ".pem", testing::view(certs[i].text));
    // One run gives the subject, the key as PEM and the text form. The options utf8 and -esc_msb
    // leave names outside ASCII as plain UTF-8 instead of escapes, so they can be compared with
    // display_name().
    shown[i] = testing::openssl(
        {"x509", "-in", path, "-noout", "-subject", "-nameopt", "multiline,utf8,-esc_msb", "-pubkey", "-text"});
  });
  std::size_t rsa = 0;
  std::size_t ec = 0;
  for (std::size_t i = 0; i < certs.size(); ++i) {
    SCOPED_TRACE("certificate " + std::to_string(i));
    // Certificate, TBSCertificate, then the subject and the key after the
    // optional version, serial, signature algorithm, issuer and validity.
    const auto cert = der::Tlv::only(certs[i].der, false);
    ASSERT_TRUE(cert) << cert.error().display();
    const auto parts = cert->children();
    ASSERT_TRUE(parts && parts->size() == 3);
    const auto tbs = (*parts)[0].children();
    ASSERT_TRUE(tbs);
    // The version is an optional [0] element. With it, first is 1, the subject is child 5 and the
    // key child 6; without it, the serial number comes first and they are children 4 and 5.
    const std::size_t first = (*tbs)[0].tag == 0xA0 ? 1 : 0;
    ASSERT_GE(tbs->size(), first + 6);
    const auto subject = x509::Name::parse((*tbs)[first + 4]);
    ASSERT_TRUE(subject) << subject.error().display();
    const auto key = PublicKey::from_spki((*tbs)[first + 5]);
    ASSERT_TRUE(key) << key.error().display();
    EXPECT_TRUE(signature_algorithm((*parts)[1]));

    // The search starts at the key's own section, so that the text of earlier fields cannot be
    // taken for a curve or a key size.
    EXPECT_EQ(key->describe(), described_by_openssl(shown[i].substr(shown[i].find("Subject Public Key Info:"))));
    EXPECT_EQ(subject->display_name(), subject_name_by_openssl(shown[i]));
    const auto pubkey = testing::pem_blocks(shown[i], "PUBLIC KEY");
    ASSERT_EQ(pubkey.size(), 1u);
    EXPECT_EQ(hex(key->spki()), hex(pubkey[0].der));
    EXPECT_EQ(key->spki(), Bytes((*tbs)[first + 5].raw.begin(), (*tbs)[first + 5].raw.end()));
    rsa += key->get<PublicKey::Rsa>() != nullptr;
    ec += key->get<PublicKey::P256>() || key->get<PublicKey::P384>();
  }
  // The bundle holds keys of both kinds.
  EXPECT_GT(rsa, 50u);
  EXPECT_GT(ec, 5u);
}

TEST(PublicKey, KeysMadeByOpensslOnEachCurve) {
  struct Case {
    const char* curve;  // empty: Ed25519
    const char* description;
  } cases[] = {
      {"P-256", "ECDSA P-256"},
      {"P-384", "ECDSA P-384"},
      {"P-521", "ECDSA P-521"},
      {"brainpoolP256r1", "ECDSA brainpoolP256r1"},
      {"brainpoolP384r1", "ECDSA brainpoolP384r1"},
      {"brainpoolP512r1", "ECDSA brainpoolP512r1"},
      {"", "Ed25519"},
  };
  const testing::TempDir dir;
  const std::string key_path = (dir / "key.pem").string();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.description);
    // An empty name selects Ed25519. For the others, named_curve makes openssl write the curve as
    // an OID, which is how the reader tells curves apart, rather than spell out its parameters.
    if (*c.curve)
      testing::openssl({"genpkey", "-algorithm", "EC", "-pkeyopt", std::string("ec_paramgen_curve:") + c.curve,
                        "-pkeyopt", "ec_param_enc:named_curve", "-out", key_path});
    else
      testing::openssl({"genpkey", "-algorithm", "ED25519", "-out", key_path});
    const std::string shown = testing::openssl({"pkey", "-in", key_path, "-pubout", "-text_pub"});
    const auto pem = testing::pem_blocks(shown, "PUBLIC KEY");
    ASSERT_EQ(pem.size(), 1u);
    const auto key = PublicKey::from_spki(testing::element(pem[0].der));
    ASSERT_TRUE(key) << key.error().display();
    EXPECT_EQ(key->describe(), c.description);
    EXPECT_EQ(described_by_openssl(shown), c.description);
    EXPECT_EQ(hex(key->spki()), hex(pem[0].der));
    // The second child is the BIT STRING; key_bits() must equal its content without the leading
    // count of unused bits.
    const auto bits = testing::element(pem[0].der).children()->at(1).bits();
    EXPECT_EQ(hex(key->key_bits()), hex(*bits));
  }
}

Bytes spki(const Bytes& algorithm, const Bytes& bits) { return der::seq({algorithm, bits}); }
// No value leaves the parameters out altogether, which differs from passing der::null(): below,
// the first reads as an unsupported curve and the second is malformed.
Bytes ec_algorithm(std::optional<Bytes> params) {
  const Bytes id = der::oid("1.2.840.10045.2.1");
  return params ? der::seq({id, *params}) : der::seq({id});
}

TEST(PublicKey, ReadingsOfHandMadeKeys) {
  // Far too short for a point on these curves. The reader stores point bytes unchecked, which is
  // why the P-256 case with it, and the P-384 case with a lone ff, are expected to read.
  const Bytes point = unhex("04 01 02 03");
  // 0xC5 has its top bit set, so a DER INTEGER needs a zero byte before it to stay positive: 1 +
  // 256 = 257 bytes.
  Bytes modulus(257, 0xC5);
  modulus[0] = 0;  // the sign byte before a 2048-bit modulus
  const Bytes rsa_key = der::seq({der::tlv(der::kInteger, modulus), der::tlv(der::kInteger, unhex("01 00 01"))});
  const Bytes rsa_id = der::algorithm("1.2.840.113549.1.1.1", der::null());
  Bytes rsa_trailing = rsa_key;
  rsa_trailing.push_back(0);
  // Two zero bytes before the 256 of the number. One is dropped on reading and the size counts the
  // bytes left: 257 * 8 = 2056.
  Bytes padded(258, 0xC5);
  padded[0] = padded[1] = 0;
  const Bytes dsa_key =
      spki(der::seq({der::oid("1.2.840.10040.4.1"),
                     der::seq({der::uint(unhex("0b")), der::uint(unhex("05")), der::uint(unhex("03"))})}),
           der::bit_string(der::uint(unhex("07"))));
  // The expected text holds either outcome, a description or an error. Ed25519 is read here in
  // spite of its NULL parameters and a key of four bytes, so neither is checked on reading.
  struct Case {
    const char* what;
    Bytes spki;
    const char* expected;  // describe(), or the error
  } cases[] = {
      {"rsa with sign byte", spki(rsa_id, der::bit_string(rsa_key)), "RSA 2048-bit"},
      {"rsa with two zeros",
       spki(rsa_id, der::bit_string(der::seq({der::tlv(der::kInteger, padded), der::tlv(der::kInteger, unhex("03"))}))),
       "RSA 2056-bit"},
      {"p-256", spki(ec_algorithm(der::oid("1.2.840.10045.3.1.7")), der::bit_string(point)), "ECDSA P-256"},
      {"garbage point", spki(ec_algorithm(der::oid("1.3.132.0.34")), der::bit_string(unhex("ff"))), "ECDSA P-384"},
      {"null curve", spki(ec_algorithm(der::null()), der::bit_string(point)), "malformed data: expected an OID"},
      {"no curve", spki(ec_algorithm(std::nullopt), der::bit_string(point)), "unsupported (elliptic curve ?)"},
      {"other curve", spki(ec_algorithm(der::oid("1.3.132.0.10")), der::bit_string(point)),
       "unsupported (elliptic curve 1.3.132.0.10)"},
      {"dsa", dsa_key, "unsupported (public key algorithm 1.2.840.10040.4.1)"},
      {"ed25519 with parameters", spki(der::seq({der::oid("1.3.101.112"), der::null()}), der::bit_string(point)),
       "Ed25519"},
      {"three children", der::seq({rsa_id, der::bit_string(rsa_key), der::null()}),
       "malformed data: SubjectPublicKeyInfo"},
      {"one child", der::seq({rsa_id}), "malformed data: SubjectPublicKeyInfo"},
      {"empty algorithm", spki(der::seq({}), der::bit_string(point)), "malformed data: key algorithm"},
      {"algorithm not an oid", spki(der::seq({der::null()}), der::bit_string(point)),
       "malformed data: expected an OID"},
      {"unused bits", spki(rsa_id, der::tlv(der::kBitString, unhex("01 80"))),
       "malformed data: expected a whole-byte BIT STRING"},
      {"bits not a bit string", spki(rsa_id, der::tlv(der::kOctetString, rsa_key)),
       "malformed data: expected a whole-byte BIT STRING"},
      {"rsa with trailing bytes", spki(rsa_id, der::bit_string(rsa_trailing)),
       "malformed data: trailing bytes after DER element"},
      {"rsa with one integer", spki(rsa_id, der::bit_string(der::seq({der::uint(unhex("05"))}))),
       "malformed data: RSAPublicKey"},
  };
  for (const Case& c : cases) {
    const auto key = PublicKey::from_spki(testing::element(c.spki));
    EXPECT_EQ(key ? key->describe() : key.error().display(), c.expected) << c.what;
  }
}

TEST(PublicKey, WritingBackAndKeyBits) {
  // The modulus loses its sign byte when read and gets it back when written.
  Bytes modulus(257, 0xC5);
  modulus[0] = 0;
  const Bytes rsa_key = der::seq({der::tlv(der::kInteger, modulus), der::tlv(der::kInteger, unhex("01 00 01"))});
  const Bytes rsa = der::seq({der::algorithm("1.2.840.113549.1.1.1", der::null()), der::bit_string(rsa_key)});
  const PublicKey key = *PublicKey::from_spki(testing::element(rsa));
  ASSERT_TRUE(key.get<PublicKey::Rsa>());
  EXPECT_EQ(key.get<PublicKey::Rsa>()->modulus.size(), 256u);
  EXPECT_EQ(key.key_bits(), rsa_key);
  EXPECT_EQ(key.spki(), rsa);

  // An unsupported key keeps and writes back its element unchanged.
  const Bytes dsa =
      der::seq({der::seq({der::oid("1.2.840.10040.4.1"), der::null()}), der::bit_string(unhex("02 01 07"))});
  // An unknown algorithm is no reading error: the key is made all the same, and key_bits() still
  // finds the bits in the element it kept.
  const PublicKey unsupported = *PublicKey::from_spki(testing::element(dsa));
  EXPECT_EQ(unsupported.spki(), dsa);
  EXPECT_EQ(hex(unsupported.key_bits()), "020107");
  // The stored element has no BIT STRING to find: here it is a SEQUENCE with just an INTEGER, and
  // in the next check a byte that is no DER. Both give empty bits rather than a failure.
  EXPECT_TRUE(PublicKey(PublicKey::Unsupported{"x", unhex("30 03 02 01 05")}).key_bits().empty());
  EXPECT_TRUE(PublicKey(PublicKey::Unsupported{"x", unhex("ff")}).key_bits().empty());
}

TEST(PublicKey, EqualityByVariantAndStoredBytes) {
  const Bytes uncompressed = unhex("04 0102 0304");
  // The same x as above, with the prefix for an even y (0x0304). Equality compares stored bytes,
  // so two encodings of one point are different keys.
  const Bytes compressed = unhex("02 0102");
  const PublicKey p256 = PublicKey::P256{uncompressed};
  EXPECT_EQ(p256, PublicKey(PublicKey::P256{uncompressed}));
  EXPECT_NE(p256, PublicKey(PublicKey::P384{uncompressed}));
  EXPECT_NE(p256, PublicKey(PublicKey::P256{compressed}));
  EXPECT_NE(PublicKey(PublicKey::Rsa{unhex("c5"), unhex("03")}),
            PublicKey(PublicKey::Rsa{unhex("c5"), unhex("01 00 01")}));
  const PublicKey copy = p256;
  EXPECT_EQ(copy, p256);
}

}  // namespace
}  // namespace tavrel::sign::keys
