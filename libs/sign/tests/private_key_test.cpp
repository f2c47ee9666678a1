// Private keys: keys made by openssl load with the public key openssl gives;
// hand-made PKCS #8 cases and their messages; generated keys; signatures of
// every kind checked by openssl and by our own verification; the digests
// that may sign; signature algorithm identifiers; and raw signatures of a key
// store turned into DER.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <atomic>

#include "oids.h"
#include "sign/keys.h"
#include "sign/private_key.h"
#include "sign_test.h"

namespace tavrel::sign::keys {
namespace {

using testing::ec_pkcs8;
using testing::hex;
using testing::must;
using testing::unhex;
using testing::view;

const std::string kMessage = "A document's signed byte ranges, in short.";

// "ok" and the public key's description, or the error's display text.
std::string loaded(const SignResult<PrivateKey>& key) {
  return testing::outcome(key, [](const PrivateKey& k) { return "ok " + k.public_key().describe(); });
}

// A key made by `openssl genpkey`: its PKCS #8 DER and its public key.
struct OpensslKey {
  std::string name;
  Bytes pkcs8;
  PublicKey public_key;
};

// The expected public key comes from openssl's own -pubout and not from our private key loader, so
// comparing the two is a real check. A failure throws, so no half-filled key reaches a test.
OpensslKey openssl_key(const testing::TempDir& dir, const std::string& name, std::vector<std::string> options) {
  const std::string pem = (dir / (name + ".pem")).string();
  std::vector<std::string> args = {"genpkey", "-out", pem};
  args.insert(args.end(), options.begin(), options.end());
  testing::openssl(args);
  testing::openssl(
      {"pkcs8", "-topk8", "-nocrypt", "-in", pem, "-outform", "DER", "-out", (dir / (name + ".der")).string()});
  const auto pub = testing::pem_blocks(testing::openssl({"pkey", "-in", pem, "-pubout"}), "PUBLIC KEY");
  if (pub.size() != 1) throw std::runtime_error("no public key for " + name);
  auto key = PublicKey::from_spki(testing::element(pub[0].der));
  if (!key) throw std::runtime_error(key.error().display());
  return {name, testing::read_file((dir / (name + ".der")).string()), *key};
}

// The keys of the tests, made once: RSA-2048 and 3072, P-256 and P-384.
const std::vector<OpensslKey>& openssl_keys() {
  // The directory is declared before the keys because the initializer below writes into it. Both
  // live for the process, so the keys are generated once for all the tests.
  static const testing::TempDir dir;
  static const std::vector<OpensslKey> keys = [] {
    // The four entries are placeholders that the workers overwrite, so this count must match the
    // list below. Tests pick keys by position: 0 is RSA-2048, 1 is RSA-3072, 2 is P-256 and 3 is
    // P-384. Reordering the list would break them.
    std::vector<OpensslKey> out(4, {"", {}, PublicKey(PublicKey::Ed25519{})});
    const std::vector<std::pair<std::string, std::vector<std::string>>> made = {
        {"rsa2048", {"-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:2048"}},
        {"rsa3072", {"-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:3072"}},
        {"p256", {"-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:P-256"}},
        {"p384", {"-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:P-384"}},
    };
    // Each worker assigns only its own slot, so no lock is needed and the order holds whichever
    // key is finished first. The distinct names keep their files apart in the shared directory.
    testing::four_at_a_time(made.size(),
                            [&](std::size_t i) { out[i] = openssl_key(dir, made[i].first, made[i].second); });
    return out;
  }();
  return keys;
}

Bytes join(std::initializer_list<ByteView> parts) {
  Bytes out;
  for (const ByteView p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

using testing::kP256;
using testing::kP384;
// Valid scalars, and valid r and s values, run from 1 to n - 1. This is n itself, the smallest
// value too large to accept.
const Bytes kP256Order = unhex("FFFFFFFF00000000FFFFFFFFFFFFFFFFBCE6FAADA7179E84F3B9CAC2FC632551");

TEST(PrivateKey, KeysMadeByOpensslLoadWithTheirPublicKeys) {
  for (const OpensslKey& made : openssl_keys()) {
    SCOPED_TRACE(made.name);
    const auto key = PrivateKey::from_pkcs8(made.pkcs8);
    ASSERT_TRUE(key) << key.error().display();
    EXPECT_EQ(key->public_key(), made.public_key);
    // The PKCS #8 bytes come back exactly as they were given, not encoded anew.
    EXPECT_EQ(Bytes(key->pkcs8().begin(), key->pkcs8().end()), made.pkcs8);
  }
  EXPECT_EQ(loaded(PrivateKey::from_pkcs8(openssl_keys()[3].pkcs8)), "ok ECDSA P-384");
}

TEST(PrivateKey, ReadingCases) {
  // Together d31 and d32 are one number written in 31 bytes and in 32 with a leading zero. Loading
  // both must therefore give the same public key.
  const Bytes d31 = unhex("11223344556677889900AABBCCDDEEFF00112233445566778899AABBCCDDEE");
  Bytes d32(1, 0);
  d32.insert(d32.end(), d31.begin(), d31.end());
  // At 48 bytes this scalar fits P-384 but is too long for P-256. The row that names both curves
  // can thus succeed only if the algorithm's curve is the one used.
  const Bytes d48(48, 0x42);
  const PublicKey expected_point = must(PrivateKey::from_pkcs8(ec_pkcs8(d32, kP256))).public_key();

  // The key is well formed, with its 32 bytes in an OCTET STRING inside another, so the refusal is
  // about the algorithm and not the encoding.
  const Bytes ed25519 = der::seq({der::uint(Bytes{0}), der::seq({der::oid(oids::kEd25519)}),
                                  der::tlv(der::kOctetString, der::tlv(der::kOctetString, Bytes(32, 7)))});
  Bytes trailing = ec_pkcs8(d32, kP256);
  trailing.push_back(0);
  // The inner sequence has a version and one integer. It stops at our own count of the fields, as
  // the fixed message in the table shows.
  const Bytes rsa_two_fields =
      der::seq({der::uint(Bytes{0}), der::algorithm(oids::kRsaEncryption, der::null()),
                der::tlv(der::kOctetString, der::seq({der::uint(Bytes{0}), der::uint(Bytes{0xC5, 0x01})}))});
  // Modulus and exponent alone: neither PKCS #8 nor PKCS #1 for libcrypto.
  const Bytes rsa_public_only =
      der::seq({der::uint(Bytes{0}), der::algorithm(oids::kRsaEncryption, der::null()),
                der::tlv(der::kOctetString,
                         der::seq({der::uint(Bytes{0}), der::uint(Bytes(256, 0xC5)), der::uint(Bytes{1, 0, 1})}))});

  // The scalar rows mark the limits. P-256 takes 24 to 32 bytes, with short ones padded on the
  // left, and refuses 23 and 33. Zero and the group order have the right length but are out of
  // range, so they fail with the same message as a bad length.
  struct Case {
    const char* name;
    Bytes der;
    // The full text is compared, so a row also shows which check refused the key. In "expected tag
    // 0x04, found 0x05", for instance, an OCTET STRING was wanted and a NULL was there.
    std::string expected;
  } cases[] = {
      {"P-256 named in the algorithm only", ec_pkcs8(d32, kP256), "ok ECDSA P-256"},
      {"P-256 named in the key only", ec_pkcs8(d32, std::nullopt, der::oid(kP256)), "ok ECDSA P-256"},
      {"the algorithm's curve wins over the key's", ec_pkcs8(d48, kP384, der::oid(kP256)), "ok ECDSA P-384"},
      {"no curve anywhere", ec_pkcs8(d32, std::nullopt), "malformed data: EC curve"},
      {"the key's [0] holds no OID", ec_pkcs8(d32, std::nullopt, der::null()), "malformed data: EC curve"},
      {"the key's [0] holds two elements", ec_pkcs8(d32, std::nullopt, join({der::oid(kP256), der::null()})),
       "malformed data: EC curve"},
      {"a 31-byte scalar", ec_pkcs8(d31, kP256), "ok ECDSA P-256"},
      {"a 24-byte scalar", ec_pkcs8(Bytes(24, 1), kP256), "ok ECDSA P-256"},
      {"a 23-byte scalar", ec_pkcs8(Bytes(23, 1), kP256), "malformed data: P-256 key"},
      {"a 33-byte scalar", ec_pkcs8(Bytes(33, 1), kP256), "malformed data: P-256 key"},
      {"a zero scalar", ec_pkcs8(Bytes(32, 0), kP256), "malformed data: P-256 key"},
      {"the group order as scalar", ec_pkcs8(kP256Order, kP256), "malformed data: P-256 key"},
      {"a 47-byte P-384 scalar", ec_pkcs8(Bytes(47, 0x42), kP384), "ok ECDSA P-384"},
      {"a 49-byte P-384 scalar", ec_pkcs8(Bytes(49, 0x42), kP384), "malformed data: P-384 key"},
      {"P-521", ec_pkcs8(Bytes(66, 1), "1.3.132.0.35"), "not supported: elliptic curve 1.3.132.0.35"},
      {"Ed25519", ed25519, "not supported: private key algorithm 1.3.101.112"},
      {"a byte after the key", trailing, "malformed data: trailing bytes after DER element"},
      {"two fields", der::seq({der::uint(Bytes{0}), der::seq({der::oid(oids::kEcPublicKey)})}),
       "malformed data: PrivateKeyInfo"},
      {"an empty algorithm", der::seq({der::uint(Bytes{0}), der::seq({}), der::tlv(der::kOctetString, Bytes{})}),
       "malformed data: key algorithm"},
      {"an algorithm that is no OID",
       der::seq({der::uint(Bytes{0}), der::seq({der::null()}), der::tlv(der::kOctetString, Bytes{})}),
       "malformed data: expected an OID"},
      {"a key that is no OCTET STRING",
       der::seq({der::uint(Bytes{0}), der::seq({der::oid(oids::kEcPublicKey)}), der::null()}),
       "malformed data: private key: expected tag 0x04, found 0x05"},
      {"an ECPrivateKey of one field",
       der::seq({der::uint(Bytes{0}), der::seq({der::oid(oids::kEcPublicKey), der::oid(kP256)}),
                 der::tlv(der::kOctetString, der::seq({der::uint(Bytes{1})}))}),
       "malformed data: ECPrivateKey"},
      {"a scalar that is no OCTET STRING",
       der::seq({der::uint(Bytes{0}), der::seq({der::oid(oids::kEcPublicKey), der::oid(kP256)}),
                 der::tlv(der::kOctetString, der::seq({der::uint(Bytes{1}), der::uint(d32)}))}),
       "malformed data: EC private key: expected tag 0x04, found 0x02"},
      {"an RSAPrivateKey of two fields", rsa_two_fields, "malformed data: RSAPrivateKey"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(loaded(PrivateKey::from_pkcs8(c.der)), c.expected);
  }
  // The dropped leading zero is put back: the same key.
  EXPECT_EQ(must(PrivateKey::from_pkcs8(ec_pkcs8(d31, kP256))).public_key(), expected_point);
  // Naming the curve in the key instead of the algorithm changes only where it is read from, so
  // the point must be the same.
  EXPECT_EQ(must(PrivateKey::from_pkcs8(ec_pkcs8(d32, std::nullopt, der::oid(kP256)))).public_key(), expected_point);
  // libcrypto's own reason follows ours.
  const std::string refused = loaded(PrivateKey::from_pkcs8(rsa_public_only));
  // Only our prefix is fixed, because the words after it are libcrypto's and may differ between
  // its releases. The size check below makes sure that something does follow.
  EXPECT_TRUE(refused.starts_with("malformed data: RSA private key: ")) << refused;
  EXPECT_GT(refused.size(), std::string_view("malformed data: RSA private key: ").size());
}

TEST(PrivateKey, RsaKeysReadAsPkcs1WhenLibcryptoRefusesThePkcs8) {
  // A fourth field that PKCS #8 does not know: libcrypto refuses the whole,
  // and then reads the RSAPrivateKey inside.
  const OpensslKey& rsa = openssl_keys()[0];
  // The key is taken apart and put together again with one more field, so that everything but the
  // extra INTEGER is what openssl wrote.
  const der::Tlv info = testing::element(rsa.pkcs8);
  auto fields = info.children();
  ASSERT_TRUE(fields);
  std::vector<Bytes> parts;
  // The raw bytes include tag and length, so each field goes back into the new sequence unchanged.
  for (const der::Tlv& f : *fields) parts.emplace_back(f.raw.begin(), f.raw.end());
  parts.push_back(der::uint(Bytes{5}));
  const auto key = PrivateKey::from_pkcs8(der::seq(parts));
  ASSERT_TRUE(key) << key.error().display();
  EXPECT_EQ(key->public_key(), rsa.public_key);
  // A matching public key alone would not show that the private part was read properly, so the key
  // also has to make a signature that the original public key accepts.
  const auto signature = key->sign(DigestAlg::Sha256, view(kMessage));
  ASSERT_TRUE(signature);
  Notes notes;
  EXPECT_EQ(rsa.public_key.verify_noting(Scheme::RsaPkcs1v15{}, DigestAlg::Sha256,
                                         DigestAlg(DigestAlg::Sha256).digest({view(kMessage)}), *signature, notes),
            true);
}

TEST(PrivateKey, GeneratedKeys) {
  const PrivateKey p256 = must(PrivateKey::generate_p256());
  const ByteView pkcs8 = p256.pkcs8();
  // The encoding has a fixed size: 36 bytes of headers, 32 of scalar, 6 of headers for the public
  // key and 64 of coordinates, 138 in all. The offsets 68 and 74 below follow from this.
  ASSERT_EQ(pkcs8.size(), 138u);
  EXPECT_EQ(hex(pkcs8.first(36)), "308187020100301306072a8648ce3d020106082a8648ce3d030107046d306b0201010420");
  // The bytes a1 44 open the [1] field and 03 42 a BIT STRING of 66 bytes: 00 for no unused bits,
  // 04 for an uncompressed point, then the 64 coordinate bytes.
  EXPECT_EQ(hex(pkcs8.subspan(68, 6)), "a14403420004");
  const PrivateKey again = must(PrivateKey::from_pkcs8(pkcs8));
  EXPECT_EQ(again.public_key(), p256.public_key());
  const auto* point = p256.public_key().get<PublicKey::P256>();
  ASSERT_NE(point, nullptr);
  // The stored point starts with its own 04 byte. It is skipped here because the header check
  // above has already covered that byte.
  EXPECT_EQ(hex(pkcs8.subspan(74)), hex(ByteView(point->point).subspan(1)));
  // A second key must differ from the first, which would fail if the generator gave fixed output.
  EXPECT_NE(must(PrivateKey::generate_p256()).public_key(), p256.public_key());

  const PrivateKey rsa = must(PrivateKey::generate_rsa(2048));
  const auto* modulus = rsa.public_key().get<PublicKey::Rsa>();
  ASSERT_NE(modulus, nullptr);
  EXPECT_EQ(modulus->modulus.size(), 256u);
  EXPECT_EQ(hex(modulus->exponent), "010001");
  // PKCS #8 version 1 (INTEGER 0), which openssl reads as it is.
  EXPECT_EQ(hex(rsa.pkcs8().subspan(4, 3)), "020100");
  const testing::TempDir dir;
  const std::string path = testing::write(dir, "rsa.der", rsa.pkcs8());
  // With -check openssl also tests that the numbers of the key belong together, which reading it
  // alone would not show.
  EXPECT_EQ(testing::openssl_run({"pkey", "-inform", "DER", "-in", path, "-check", "-noout"}).code, 0);
  EXPECT_EQ(must(PrivateKey::from_pkcs8(rsa.pkcs8())).public_key(), rsa.public_key());

  // Sizes below and above the accepted ones are refused, and the message repeats the size that was
  // asked for.
  for (const std::uint64_t bits : {1024u, 1023u, 8192u})
    EXPECT_EQ(loaded(PrivateKey::generate_rsa(bits)), fmt::format("not supported: {}-bit RSA keys", bits));
}

// A key kept elsewhere: answers with fixed bytes and counts its calls.
class CountingKey final : public ExternalKey {
 public:
  SignResult<Bytes> sign(DigestAlg digest, ByteView message) const override {
    ++calls;
    // The first byte marks the answer as this key's own. The second carries the digest, so a test
    // can see which one was passed on.
    return Bytes{0xAB, static_cast<std::uint8_t>(digest.value())};
  }
  // It is mutable because sign is const, and atomic so that calls from several threads would still
  // be counted correctly.
  mutable std::atomic<int> calls = 0;
};

TEST(PrivateKey, SignaturesVerifyWithOpensslAndOurs) {
  struct Key {
    std::string name;
    PrivateKey key;
  };
  // The four openssl keys come first, in their usual order, and the generated ones after them. The
  // indices used further down depend on this.
  std::vector<Key> keys;
  for (const OpensslKey& made : openssl_keys()) keys.push_back({made.name, must(PrivateKey::from_pkcs8(made.pkcs8))});
  keys.push_back({"generated p256", must(PrivateKey::generate_p256())});
  keys.push_back({"generated rsa2048", must(PrivateKey::generate_rsa(2048))});

  struct Made {
    // This points into the keys vector, which must not grow once signatures are being collected,
    // or the pointers would dangle.
    const Key* key;
    DigestAlg digest;
    Bytes signature;
  };
  std::vector<Made> made;
  for (const Key& k : keys) {
    for (const DigestAlg digest : {DigestAlg::Sha256, DigestAlg::Sha384, DigestAlg::Sha512}) {
      SCOPED_TRACE(k.name + " " + std::string(digest.name()));
      const auto signature = k.key.sign(digest, view(kMessage));
      ASSERT_TRUE(signature) << signature.error().display();
      if (const auto* rsa = k.key.public_key().get<PublicKey::Rsa>()) {
        // An RSA signature is as long as the modulus, leading zeros included: 256 bytes for
        // RSA-2048.
        EXPECT_EQ(signature->size(), rsa->modulus.size());
      } else {
        // Deterministic: the same bytes again.
        EXPECT_EQ(k.key.sign(digest, view(kMessage)), signature);
        // These are the longest DER forms. A P-256 integer has at most 33 content bytes and a
        // header of 2, so two of them and the outer header make 2 * 35 + 2 = 72. For P-384 it is 2
        // * 51 + 2 = 104. Short values make a signature smaller, hence an upper limit and not an
        // exact size.
        EXPECT_LE(signature->size(), k.key.public_key().get<PublicKey::P256>() ? 72u : 104u);
      }
      // The identifier says what our verification should check.
      const Bytes alg_der = k.key.signature_algorithm(digest);
      // The identifier written by the key is read back by the parser, and the scheme found there
      // drives the verification. Signer and verifier must therefore agree on it.
      const auto alg = signature_algorithm(testing::element(alg_der));
      ASSERT_TRUE(alg);
      EXPECT_EQ(alg->digest, digest);
      Notes notes;
      EXPECT_EQ(
          k.key.public_key().verify_noting(alg->scheme, digest, digest.digest({view(kMessage)}), *signature, notes),
          true);
      // A good signature must pass without remarks as well, so nothing may have been noted.
      EXPECT_TRUE(notes.empty());
      made.push_back({&k, digest, *signature});
    }
  }
  // Each key adds three entries, one for each digest, so index 3 is the second key with the first
  // digest. Its size is 3072 / 8 = 384 bytes.
  EXPECT_EQ(made[3].signature.size(), 384u) << "RSA-3072 with SHA-256";

  // A P-384 key over SHA-256 uses the whole 256-bit digest.
  const PrivateKey& p384 = keys[3].key;
  // ECDSA shortens only digests longer than the group order. This one has 32 bytes against 48, so
  // it must go in whole.
  const auto short_digest = p384.sign(DigestAlg::Sha256, view(kMessage));
  ASSERT_TRUE(short_digest);
  Notes notes;
  EXPECT_EQ(
      p384.public_key().verify_noting(Scheme::Ecdsa{}, DigestAlg::Sha256,
                                      DigestAlg(DigestAlg::Sha256).digest({view(kMessage)}), *short_digest, notes),
      true);

  // openssl checks every signature against the public key it is given.
  const testing::TempDir dir;
  const std::string message = testing::write(dir, "message", view(kMessage));
  // The workers only store exit codes, each in its own element. The expectations run afterwards on
  // the test's own thread, where a failure can name the key and digest.
  std::vector<int> codes(made.size());
  testing::four_at_a_time(made.size(), [&](std::size_t i) {
    // The index goes into the file names, so the commands running side by side don't overwrite
    // each other's files.
    const std::string n = std::to_string(i);
    // The PEM is made from the bytes our own key reports, so openssl tests our encoding of the
    // public key along with the signature.
    const Bytes pem = [&] {
      const std::string text = "-----BEGIN PUBLIC KEY-----\n" +
                               platform::base64_encode(std::string_view(
                                   reinterpret_cast<const char*>(made[i].key->key.public_key().spki().data()),
                                   made[i].key->key.public_key().spki().size())) +
                               "\n-----END PUBLIC KEY-----\n";
      return Bytes(text.begin(), text.end());
    }();
    const std::string pub = testing::write(dir, "pub" + n + ".pem", pem);
    const std::string sig = testing::write(dir, "sig" + n, made[i].signature);
    // Only three digests occur in the list, so what is neither SHA-256 nor SHA-384 is SHA-512.
    const std::string digest = made[i].digest == DigestAlg::Sha256   ? "-sha256"
                               : made[i].digest == DigestAlg::Sha384 ? "-sha384"
                                                                     : "-sha512";
    codes[i] = testing::openssl_run({"dgst", digest, "-verify", pub, "-signature", sig, message}).code;
  });
  for (std::size_t i = 0; i < made.size(); ++i)
    EXPECT_EQ(codes[i], 0) << made[i].key->name << " " << made[i].digest.name();
}

TEST(PrivateKey, OnlySha2DigestsMakeNewSignatures) {
  auto external = std::make_shared<CountingKey>();
  std::vector<PrivateKey> keys;
  for (const OpensslKey& made : openssl_keys()) keys.push_back(must(PrivateKey::from_pkcs8(made.pkcs8)));
  // The external key is added last, which lets the checks after the loop reach it as keys.back().
  keys.push_back(PrivateKey::external(external, openssl_keys()[0].public_key));
  for (const PrivateKey& key : keys) {
    for (const DigestAlg digest : DigestAlg::all()) {
      const bool allowed = digest == DigestAlg::Sha256 || digest == DigestAlg::Sha384 || digest == DigestAlg::Sha512;
      // The three allowed digests are covered by the test above. The others must be refused for
      // keys in memory and for the external one alike, with a message that names the digest.
      if (allowed) continue;
      EXPECT_EQ(testing::outcome(key.sign(digest, view(kMessage)), [](const Bytes& b) { return hex(b); }),
                fmt::format("not supported: {} for new signatures", digest.name()));
    }
  }
  EXPECT_EQ(external->calls, 0) << "refused before the keeper is asked";
  // What the keeper answers comes back unchanged.
  EXPECT_EQ(keys.back().sign(DigestAlg::Sha384, view(kMessage)), Bytes({0xAB, DigestAlg::Sha384}));
  // The count goes from 0 to 1, so one sign call leads to exactly one request to the keeper.
  EXPECT_EQ(external->calls, 1);
  // The private part is not in the process, so there are no PKCS #8 bytes to give, and the result
  // is empty instead of an error.
  EXPECT_TRUE(keys.back().pkcs8().empty());
}

TEST(PrivateKey, SignatureAlgorithmIdentifiers) {
  const PrivateKey rsa = must(PrivateKey::from_pkcs8(openssl_keys()[0].pkcs8));
  const PrivateKey ec = must(PrivateKey::from_pkcs8(openssl_keys()[2].pkcs8));
  // In the order of the digests: the RSA and the ECDSA identifier.
  const std::pair<const char*, const char*> rows[] = {
      {"1.2.840.113549.1.1.5", "1.2.840.10045.4.1"},          {"1.2.840.113549.1.1.14", "1.2.840.10045.4.3.1"},
      {"1.2.840.113549.1.1.11", "1.2.840.10045.4.3.2"},       {"1.2.840.113549.1.1.12", "1.2.840.10045.4.3.3"},
      {"1.2.840.113549.1.1.13", "1.2.840.10045.4.3.4"},       {"1.2.840.113549.1.1.15", "1.2.840.10045.4.3.2"},
      {"1.2.840.113549.1.1.16", "1.2.840.10045.4.3.2"},       {"2.16.840.1.101.3.4.3.13", "2.16.840.1.101.3.4.3.9"},
      {"2.16.840.1.101.3.4.3.14", "2.16.840.1.101.3.4.3.10"}, {"2.16.840.1.101.3.4.3.15", "2.16.840.1.101.3.4.3.11"},
      {"2.16.840.1.101.3.4.3.16", "2.16.840.1.101.3.4.3.12"}, {"1.3.36.3.3.1.2", "0.4.0.127.0.7.1.1.4.1.6"},
  };
  for (const DigestAlg digest : DigestAlg::all()) {
    SCOPED_TRACE(digest.name());
    // The digest's numeric value selects the row, so the table must keep the order of those values
    // and needs a new row for a new digest. Having a row doesn't mean that the digest may sign:
    // SHA-1 is listed here though sign refuses it.
    const auto& [rsa_oid, ec_oid] = rows[digest.value()];
    // RSA identifiers carry an explicit NULL as parameters and ECDSA identifiers have none. In the
    // fixed bytes below, the RSA one ends in 0500 and has length 0d, while the ECDSA one ends with
    // its OID and has length 0a.
    EXPECT_EQ(rsa.signature_algorithm(digest), der::algorithm(rsa_oid, der::null()));
    EXPECT_EQ(ec.signature_algorithm(digest), der::algorithm(ec_oid, std::nullopt));
  }
  EXPECT_EQ(hex(rsa.signature_algorithm(DigestAlg::Sha256)), "300d06092a864886f70d01010b0500");
  EXPECT_EQ(hex(ec.signature_algorithm(DigestAlg::Sha512_256)), "300a06082a8648ce3d040302");
  // An external key takes the row of its public key.
  EXPECT_EQ(PrivateKey::external(std::make_shared<CountingKey>(), openssl_keys()[0].public_key)
                .signature_algorithm(DigestAlg::Sha384),
            rsa.signature_algorithm(DigestAlg::Sha384));
}

TEST(PrivateKey, StoreSignaturesToDer) {
  const PublicKey rsa = openssl_keys()[0].public_key;
  const PublicKey p256 = openssl_keys()[2].public_key;
  const PublicKey p384 = openssl_keys()[3].public_key;
  // The two values exercise the DER integer rules. The leading 00 of r has to stay because FF has
  // its high bit set, which gives 32 content bytes. For s, which starts with 80, a 00 is added,
  // which gives 33.
  const Bytes r = unhex("00FF00000000000000000000000000000000000000000000000000000000002A");
  const Bytes s = unhex("8000000000000000000000000000000000000000000000000000000000000001");
  // The contents of this key and the next are filler of the proper length, 1 + 2 * 66 = 133 bytes
  // here. The answer depends only on the kind of key.
  const PublicKey p521(PublicKey::P521{Bytes(133, 4)});
  const PublicKey ed25519(PublicKey::Ed25519{Bytes(32, 1)});
  const Bytes r48(48, 0x11);
  // Wrong lengths and values out of range give the same message, so the P-256 rows share it.
  const std::string bad256 = "the key store returned an invalid P-256 signature: signature error";
  struct Case {
    const char* name;
    const PublicKey* key;
    // Raw is what a key store returns: r and s side by side, each as wide as the curve, so 64
    // bytes for P-256 and 96 for P-384. RSA signatures have no such form and pass through
    // unchanged, even the four bytes used here.
    Bytes raw;
    std::string expected;
  } cases[] = {
      {"RSA: unchanged", &rsa, Bytes{0, 1, 2, 3}, "00010203"},
      {"P-256 r and s", &p256, join({r, s}), hex(der::seq({der::uint(r), der::uint(s)}))},
      {"P-256 63 bytes", &p256, Bytes(63, 1), bad256},
      {"P-256 65 bytes", &p256, Bytes(65, 1), bad256},
      {"P-256 r = 0", &p256, join({Bytes(32, 0), s}), bad256},
      {"P-256 s = n", &p256, join({r, kP256Order}), bad256},
      {"P-384 r and s", &p384, join({r48, r48}), hex(der::seq({der::uint(r48), der::uint(r48)}))},
      {"P-384 with P-256 sizes", &p384, join({r, s}),
       "the key store returned an invalid P-384 signature: signature error"},
      {"P-521", &p521, Bytes(132, 1), "not supported: signing with ECDSA P-521 keys"},
      {"Ed25519", &ed25519, Bytes(64, 1), "not supported: signing with Ed25519 keys"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Success is turned into hex and failure into its message, so one string comparison serves
    // both kinds of row.
    EXPECT_EQ(testing::outcome(c.key->store_signature_der(c.raw), [](const Bytes& b) { return hex(b); }), c.expected);
  }
}

}  // namespace
}  // namespace tavrel::sign::keys
