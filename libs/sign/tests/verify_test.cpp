// Signature verification: signatures made by the openssl program with keys
// it makes (RSA PKCS #1 v1.5 and PSS, ECDSA on six curves, Ed25519), each
// verified and then refused with one byte flipped; and RSA values read
// strictly, as openssl reads them, the key refusals, the point forms and the
// strict Ed25519 checks on hand-made values.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/files.h"
#include "sign/keys.h"
#include "sign/rsa_pad.h"
#include "sign_test.h"

namespace tavrel::sign::keys {
namespace {

using testing::hex;
using testing::read_file;
using testing::unhex;

// The one message that the signing tests hash or sign. The loop that looks for a leading zero byte
// appends a number to it to get other signatures.
const std::string kMessage = "Tavrel signs this line, and nothing else.";

// "true", "false" or the error's display text.
std::string shown(const SignResult<bool>& r) {
  // Errors and verdicts become one string, so a test can tell a signature that was refused
  // ("false") from a key or scheme that could not be used (an error text), and compares the exact
  // wording.
  return testing::outcome(r, [](bool b) { return b ? "true" : "false"; });
}

// A private key made by openssl, and its public key as we read it.
struct Signer {
  // The private key file, inside the TempDir given to make_signer. sign, sign_raw and
  // openssl_verifies pass this path to openssl, so that directory must outlive the Signer's use.
  std::string path;
  // Read from the public half that openssl prints, so the tests also go through
  // PublicKey::from_spki and not only through keys built by hand.
  PublicKey key;
};

// Runs genpkey with the caller's options, then has openssl print the public key and parses that.
// The name becomes the file name, so two signers in one directory need different names or the
// second key replaces the first. Failures throw, because this helper returns a value and cannot
// use gtest's ASSERT macros.
Signer make_signer(const testing::TempDir& dir, const std::string& name, std::vector<std::string> options) {
  const std::string path = (dir / (name + ".pem")).string();
  std::vector<std::string> args = {"genpkey"};
  args.insert(args.end(), options.begin(), options.end());
  args.insert(args.end(), {"-out", path});
  testing::openssl(args);
  const auto pem = testing::pem_blocks(testing::openssl({"pkey", "-in", path, "-pubout"}), "PUBLIC KEY");
  // Exactly one PUBLIC KEY block is expected; with none, pem[0] below would read past the end.
  if (pem.size() != 1) throw std::runtime_error("no public key for " + name);
  auto key = PublicKey::from_spki(testing::element(pem[0].der));
  if (!key) throw std::runtime_error(key.error().display());
  return {path, *key};
}

// The size goes into both the file name and the openssl option, so keys of different sizes can
// share a directory, while a second key of the same size would overwrite the first.
Signer rsa_signer(const testing::TempDir& dir, int bits) {
  return make_signer(dir, "rsa" + std::to_string(bits),
                     {"-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:" + std::to_string(bits)});
}

// The curve name doubles as the file name. The parameters are written as a named curve, so the key
// refers to its curve by identifier and does not spell out the curve's numbers.
Signer ec_signer(const testing::TempDir& dir, const std::string& curve) {
  return make_signer(
      dir, curve,
      {"-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:" + curve, "-pkeyopt", "ec_param_enc:named_curve"});
}

// `openssl dgst -MD -sign` over the message, with signature options.
Bytes sign(const testing::TempDir& dir, const Signer& signer, const std::string& md, std::string_view message,
           const std::vector<std::string>& sigopts = {}) {
  // The message and signature files have fixed names and are overwritten by each call. That is why
  // the signature is returned as bytes: the file holds only the latest one.
  const std::string in = testing::write(dir, "message.bin", testing::view(message));
  const std::string out = (dir / "signature.bin").string();
  std::vector<std::string> args = {"dgst", "-" + md, "-sign", signer.path, "-out", out};
  for (const std::string& opt : sigopts) args.insert(args.end(), {"-sigopt", opt});
  // The input file is a positional argument of dgst, so it has to follow the options.
  args.push_back(in);
  testing::openssl(args);
  return read_file(out);
}

// `openssl pkeyutl -sign` of the bytes as they stand (RSA: type-1 padding
// around them; Ed25519 with -rawin: the message).
Bytes sign_raw(const testing::TempDir& dir, const Signer& signer, ByteView input, bool rawin = false) {
  // Unlike sign, no digest is computed here for RSA: what the caller passes is what gets padded
  // and signed. This lets a test sign a DigestInfo that openssl would not build by itself.
  const std::string in = testing::write(dir, "input.bin", input);
  const std::string out = (dir / "signature.bin").string();
  std::vector<std::string> args = {"pkeyutl", "-sign", "-inkey", signer.path, "-in", in, "-out", out};
  if (rawin) args.push_back("-rawin");
  testing::openssl(args);
  return read_file(out);
}

// Takes its own copy, so the caller's bytes stay intact for the next case. Flipping one bit always
// changes the byte, and at() throws for a position past the end, so a wrong offset cannot pass
// unnoticed.
Bytes flipped(Bytes bytes, std::size_t at) {
  bytes.at(at) ^= 0x01;
  return bytes;
}

// The same curve key with another encoding of its point.
PublicKey with_point(const PublicKey& key, Bytes point) {
  // The lambda receives a copy of the key's alternative, so the original key is untouched. An
  // alternative with no point member comes back unchanged, which means a caller that passes an RSA
  // key gets the same key again.
  return std::visit(
      [&](auto k) -> PublicKey {
        if constexpr (requires { k.point; }) k.point = std::move(point);
        return PublicKey(std::move(k));
      },
      key.variant());
}

// 02 or 03 by the parity of y, then x.
Bytes compressed(const Bytes& point) {
  // Expects the uncompressed form, 04 then x then y, of equal widths. For P-256 that is 65 bytes,
  // so len is (65 - 1) / 2 = 32 and the result has 33 bytes.
  const std::size_t len = (point.size() - 1) / 2;
  // y is big-endian, so its parity is the low bit of the last byte: a y ending in a7 gives 02 | 1
  // = 03, one ending in a6 gives 02.
  Bytes out{static_cast<std::uint8_t>(0x02 | (point.back() & 1))};
  out.insert(out.end(), point.begin() + 1, point.begin() + 1 + static_cast<std::ptrdiff_t>(len));
  return out;
}

TEST(Verify, SignaturesMadeByOpensslVerifyAndOneFlippedByteFails) {
  const testing::TempDir dir;
  const Signer rsa2048 = rsa_signer(dir, 2048);
  const Signer rsa3072 = rsa_signer(dir, 3072);
  // One bit above a byte boundary: the modulus takes 257 bytes, but PSS encodes into 2049 - 1 =
  // 2048 bits, which is 256 bytes. The encoded block is then a byte shorter than the signature,
  // which the 2048-bit key does not exercise.
  const Signer rsa2049 = rsa_signer(dir, 2049);
  const Signer p256 = ec_signer(dir, "P-256");
  const Signer p384 = ec_signer(dir, "P-384");
  const Signer p521 = ec_signer(dir, "P-521");
  const Signer bp256 = ec_signer(dir, "brainpoolP256r1");
  const Signer bp384 = ec_signer(dir, "brainpoolP384r1");
  const Signer bp512 = ec_signer(dir, "brainpoolP512r1");
  const std::vector<std::string> pss32 = {"rsa_padding_mode:pss", "rsa_pss_saltlen:32"};
  const std::vector<std::string> pss20 = {"rsa_padding_mode:pss", "rsa_pss_saltlen:20"};
  // md is the digest's name for openssl and alg is the same digest for our side; the two must
  // agree in each row. For PSS the salt length also appears twice, in scheme and in sigopts.
  struct Case {
    const char* name;
    const Signer* signer;
    const char* md;
    DigestAlg alg;
    Scheme scheme;
    std::vector<std::string> sigopts;
    bool compressed;  // the compressed form of the key verifies too
  } cases[] = {
      {"RSA-2048 SHA-1", &rsa2048, "sha1", DigestAlg::Sha1, Scheme::RsaPkcs1v15{}, {}, false},
      {"RSA-2048 SHA-256", &rsa2048, "sha256", DigestAlg::Sha256, Scheme::RsaPkcs1v15{}, {}, false},
      {"RSA-2048 SHA-384", &rsa2048, "sha384", DigestAlg::Sha384, Scheme::RsaPkcs1v15{}, {}, false},
      {"RSA-2048 SHA-512", &rsa2048, "sha512", DigestAlg::Sha512, Scheme::RsaPkcs1v15{}, {}, false},
      {"RSA-3072 SHA-1", &rsa3072, "sha1", DigestAlg::Sha1, Scheme::RsaPkcs1v15{}, {}, false},
      {"RSA-3072 SHA-256", &rsa3072, "sha256", DigestAlg::Sha256, Scheme::RsaPkcs1v15{}, {}, false},
      {"RSA-3072 SHA-384", &rsa3072, "sha384", DigestAlg::Sha384, Scheme::RsaPkcs1v15{}, {}, false},
      {"RSA-3072 SHA-512", &rsa3072, "sha512", DigestAlg::Sha512, Scheme::RsaPkcs1v15{}, {}, false},
      {"PSS-2048 salt 32", &rsa2048, "sha256", DigestAlg::Sha256, Scheme::RsaPss{32, DigestAlg::Sha256}, pss32, false},
      {"PSS-2048 salt 20", &rsa2048, "sha256", DigestAlg::Sha256, Scheme::RsaPss{20, DigestAlg::Sha256}, pss20, false},
      {"PSS-2049 salt 32", &rsa2049, "sha256", DigestAlg::Sha256, Scheme::RsaPss{32, DigestAlg::Sha256}, pss32, false},
      {"PSS-2049 salt 20", &rsa2049, "sha256", DigestAlg::Sha256, Scheme::RsaPss{20, DigestAlg::Sha256}, pss20, false},
      {"PSS-2048 SHA-512",
       &rsa2048,
       "sha512",
       DigestAlg::Sha512,
       Scheme::RsaPss{64, DigestAlg::Sha512},
       {"rsa_padding_mode:pss", "rsa_pss_saltlen:64"},
       false},
      {"P-256", &p256, "sha256", DigestAlg::Sha256, Scheme::Ecdsa{}, {}, true},
      {"P-384", &p384, "sha384", DigestAlg::Sha384, Scheme::Ecdsa{}, {}, true},
      {"P-521", &p521, "sha512", DigestAlg::Sha512, Scheme::Ecdsa{}, {}, true},
      {"brainpoolP256r1", &bp256, "sha256", DigestAlg::Sha256, Scheme::Ecdsa{}, {}, true},
      {"brainpoolP384r1", &bp384, "sha384", DigestAlg::Sha384, Scheme::Ecdsa{}, {}, true},
      {"brainpoolP512r1", &bp512, "sha512", DigestAlg::Sha512, Scheme::Ecdsa{}, {}, false},
      {"P-256 over SHA-512", &p256, "sha512", DigestAlg::Sha512, Scheme::Ecdsa{}, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes signature = sign(dir, *c.signer, c.md, kMessage, c.sigopts);
    // The digest is computed by our own code while openssl hashes the message itself, so a row
    // passes only if both hashes agree.
    const Bytes digest = c.alg.digest({testing::view(kMessage)});
    std::vector<PublicKey> keys = {c.signer->key};
    // key_bits gives the point as openssl wrote it, uncompressed, which is what compressed needs.
    // The signature is reused as is, since both encodings name the same key.
    if (c.compressed) keys.push_back(with_point(c.signer->key, compressed(c.signer->key.key_bits())));
    for (const PublicKey& key : keys) {
      Notes notes;
      EXPECT_EQ(shown(key.verify_noting(c.scheme, c.alg, digest, signature, notes)), "true");
      // Checked before the altered calls below, which share this Notes object and whose notes are
      // not examined.
      EXPECT_TRUE(notes.empty());
      // First, middle and last byte. In an ECDSA signature the first is the tag of the DER
      // sequence, so that flip makes it unreadable, while the last lies in s.
      for (const std::size_t at : {std::size_t{0}, signature.size() / 2, signature.size() - 1})
        EXPECT_EQ(shown(key.verify_noting(c.scheme, c.alg, digest, flipped(signature, at), notes)), "false") << at;
      // The second offset stays in the first half so that it still counts when the digest is
      // longer than the curve's order. For P-256 over SHA-512 it is 64 / 2 - 1 = 31, the last byte
      // of the 32 that are read.
      for (const std::size_t at : {std::size_t{0}, digest.size() / 2 - 1})
        EXPECT_EQ(shown(key.verify_noting(c.scheme, c.alg, flipped(digest, at), signature, notes)), "false") << at;
    }
  }

  // ECDSA reads only the digest's leftmost bits, as many as the order has.
  const Bytes digest = DigestAlg(DigestAlg::Sha512).digest({testing::view(kMessage)});
  const Bytes signature512 = sign(dir, p256, "sha512", kMessage);
  Notes notes;
  // Byte 40 lies beyond the first 32 bytes, all that P-256's 256-bit order takes from a SHA-512
  // digest, so this change must make no difference.
  EXPECT_EQ(shown(p256.key.verify_noting(Scheme::Ecdsa{}, DigestAlg::Sha512, flipped(digest, 40), signature512, notes)),
            "true");

  const Signer ed = make_signer(dir, "ed25519", {"-algorithm", "ED25519"});
  // Ed25519 takes the message itself and not a digest, hence the raw input and verify_message
  // below.
  const Bytes signature = sign_raw(dir, ed, testing::view(kMessage), true);
  const Bytes message(kMessage.begin(), kMessage.end());
  EXPECT_EQ(shown(ed.key.verify_message(Scheme::Ed25519{}, message, signature)), "true");
  // A signature is 64 bytes, R then S. Offset 0 falls in R, while 40 and 63 fall in S, the last
  // being its most significant byte.
  for (const std::size_t at : {std::size_t{0}, std::size_t{40}, std::size_t{63}})
    EXPECT_EQ(shown(ed.key.verify_message(Scheme::Ed25519{}, message, flipped(signature, at))), "false") << at;
  EXPECT_EQ(shown(ed.key.verify_message(Scheme::Ed25519{}, flipped(message, 3), signature)), "false");
}

// Whether `openssl pkeyutl -verify` accepts the signature over the digest.
bool openssl_verifies(const testing::TempDir& dir, const Signer& signer, ByteView digest, ByteView signature,
                      const Scheme& scheme) {
  // The digest is handed over ready-made and declared as SHA-256 in the options, so callers must
  // pass a 32-byte SHA-256 digest.
  const std::string in = testing::write(dir, "digest.bin", digest);
  const std::string sig = testing::write(dir, "checked.bin", signature);
  std::vector<std::string> args = {"pkeyutl", "-verify",  "-inkey", signer.path, "-in",
                                   in,        "-sigfile", sig,      "-pkeyopt",  "digest:sha256"};
  // Without these options pkeyutl checks RSA signatures as PKCS #1 v1.5, so that scheme needs
  // nothing added. For PSS the mask digest must be SHA-1 or SHA-256, the two that are told apart
  // here.
  if (const auto* pss = scheme.get<Scheme::RsaPss>())
    args.insert(args.end(),
                {"-pkeyopt", "rsa_padding_mode:pss", "-pkeyopt", "rsa_pss_saltlen:" + std::to_string(pss->salt_len),
                 "-pkeyopt", pss->mgf_digest == DigestAlg::Sha1 ? "rsa_mgf1_md:sha1" : "rsa_mgf1_md:sha256"});
  // A nonzero exit code is an expected result here, so the run must not throw. Refusals and input
  // that openssl cannot process both count as not verified.
  return testing::openssl_run(args).code == 0;
}

// Every reading is strict, as openssl's (checked on each case): a DigestInfo
// without its NULL and a value with a zero byte added or dropped in front
// do not verify, and nothing leaves a note.
TEST(Verify, RsaValuesReadStrictlyAndSignaturesOutOfRange) {
  const testing::TempDir dir;
  // 2041 bits: the modulus's first byte is 01, so half of all signatures
  // begin with a zero byte.
  const Signer signer = rsa_signer(dir, 2041);
  const Bytes& modulus = signer.key.get<PublicKey::Rsa>()->modulus;
  // 2041 is 255 * 8 + 1, so the modulus needs 256 bytes and its first holds a single bit. The
  // cases below rely on both facts, so the test stops if either fails.
  ASSERT_EQ(modulus.size(), 256u);
  ASSERT_EQ(modulus[0], 0x01);
  const Bytes digest = DigestAlg(DigestAlg::Sha256).digest({testing::view(kMessage)});
  const Bytes with_null = sign(dir, signer, "sha256", kMessage);
  // The signature is genuine over a DigestInfo that lacks the NULL. A refusal therefore comes from
  // the encoding and not from a bad RSA value.
  const Bytes without_null = sign_raw(dir, signer, rsa_pad::digest_info(DigestAlg::Sha256, digest, false));
  // A signature that begins with a zero byte, over one of a few messages.
  Bytes leading_zero;
  Bytes leading_zero_digest;
  // At least half of the signatures are below 2^2040 and so begin with zero, which makes 40 misses
  // in a row less likely than one in 2^40. Each try changes the message because PKCS #1 v1.5 is
  // deterministic: the same message would give the same signature again.
  for (int i = 0; i < 40 && leading_zero.empty(); ++i) {
    const std::string message = kMessage + std::to_string(i);
    Bytes s = sign(dir, signer, "sha256", message);
    if (s[0] == 0) {
      leading_zero = std::move(s);
      // The digest is kept with its signature, since this message differs from kMessage.
      leading_zero_digest = DigestAlg(DigestAlg::Sha256).digest({testing::view(message)});
    }
  }
  ASSERT_FALSE(leading_zero.empty());
  // The added and the dropped zero leave the number itself unchanged and only alter the length, to
  // 257 and 255 bytes. A reader that looked only at the number would accept both.
  Bytes one_more_zero{0x00};
  one_more_zero.insert(one_more_zero.end(), with_null.begin(), with_null.end());
  const Bytes one_zero_less(leading_zero.begin() + 1, leading_zero.end());
  const Bytes pss = sign(dir, signer, "sha256", kMessage, {"rsa_padding_mode:pss", "rsa_pss_saltlen:32"});

  Bytes leading_zero_pss = pss;
  leading_zero_pss.insert(leading_zero_pss.begin(), 0x00);
  // digest is a pointer because the rows built on leading_zero belong to another message than the
  // rest.
  struct Case {
    const char* name;
    Bytes signature;
    const Bytes* digest;
    Scheme scheme;
    bool valid;
  } cases[] = {
      {"DigestInfo with NULL", with_null, &digest, Scheme::RsaPkcs1v15{}, true},
      {"a leading zero byte", leading_zero, &leading_zero_digest, Scheme::RsaPkcs1v15{}, true},
      {"DigestInfo without NULL", without_null, &digest, Scheme::RsaPkcs1v15{}, false},
      {"one leading zero byte too many", one_more_zero, &digest, Scheme::RsaPkcs1v15{}, false},
      {"one leading zero byte missing", one_zero_less, &leading_zero_digest, Scheme::RsaPkcs1v15{}, false},
      {"all zero bytes", Bytes(256, 0), &digest, Scheme::RsaPkcs1v15{}, false},
      {"all zero bytes, one too many", Bytes(257, 0), &digest, Scheme::RsaPkcs1v15{}, false},
      {"nothing", Bytes{}, &digest, Scheme::RsaPkcs1v15{}, false},
      {"the modulus itself", modulus, &digest, Scheme::RsaPkcs1v15{}, false},
      {"above the modulus", Bytes(256, 0xFF), &digest, Scheme::RsaPkcs1v15{}, false},
      {"a byte longer than the modulus", Bytes(257, 0x01), &digest, Scheme::RsaPkcs1v15{}, false},
      {"PSS with its salt length", pss, &digest, Scheme::RsaPss{32, DigestAlg::Sha256}, true},
      {"PSS with a leading zero byte too many", leading_zero_pss, &digest, Scheme::RsaPss{32, DigestAlg::Sha256},
       false},
      {"PSS with another salt length", pss, &digest, Scheme::RsaPss{20, DigestAlg::Sha256}, false},
      {"PSS with another mask digest", pss, &digest, Scheme::RsaPss{32, DigestAlg::Sha1}, false},
      {"PSS signature as PKCS #1 v1.5", pss, &digest, Scheme::RsaPkcs1v15{}, false},
      {"PKCS #1 v1.5 signature as PSS", with_null, &digest, Scheme::RsaPss{32, DigestAlg::Sha256}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Notes notes;
    EXPECT_EQ(shown(signer.key.verify_noting(c.scheme, DigestAlg::Sha256, *c.digest, c.signature, notes)),
              c.valid ? "true" : "false");
    EXPECT_TRUE(notes.empty());
    // The same expectation is put to openssl, so a row where the two sides disagree fails even if
    // our own answer is the expected one.
    EXPECT_EQ(openssl_verifies(dir, signer, *c.digest, c.signature, c.scheme), c.valid);
  }
  // The digest is placed as it stands: a shorter one does not match.
  Notes notes;
  // With 31 bytes in place of 32, the DigestInfo built for the comparison differs from the signed
  // one. The result is a plain refusal, not an error.
  const Bytes cut(digest.begin(), digest.end() - 1);
  EXPECT_EQ(shown(signer.key.verify_noting(Scheme::RsaPkcs1v15{}, DigestAlg::Sha256, cut, with_null, notes)), "false");
}

TEST(Verify, RsaKeysThatCannotBeUsed) {
  // The low bit of the fill byte decides parity: C5 is odd, C4 even. The high bit is set, so both
  // are full 2048-bit numbers.
  Bytes odd(256, 0xC5);
  Bytes even(256, 0xC4);
  // An expected "false" means that the key was accepted and only the signature did not match,
  // while an error text means that the key itself was refused. Rows come in pairs around the
  // limits: 1024 bytes of FF are 8192 bits and pass, 1125 bytes are 9000 bits and do not. Likewise
  // 2^33 - 1 is the last odd exponent taken, and 2^33 + 1 is too large.
  struct Case {
    const char* name;
    Bytes modulus;
    Bytes exponent;
    const char* expected;
  } cases[] = {
      {"9000-bit modulus", Bytes(1125, 0xFF), {0x01, 0x00, 0x01}, "malformed data: RSA key: modulus too large"},
      {"8192-bit modulus", Bytes(1024, 0xFF), {0x01, 0x00, 0x01}, "false"},
      {"exponent 3", odd, {0x03}, "false"},
      {"exponent 1", odd, {0x01}, "malformed data: RSA key: public exponent too small"},
      {"exponent 65536", odd, {0x01, 0x00, 0x00}, "malformed data: RSA key: invalid exponent"},
      {"no exponent", odd, {}, "malformed data: RSA key: invalid exponent"},
      {"even modulus", even, {0x01, 0x00, 0x01}, "malformed data: RSA key: invalid modulus"},
      {"modulus below the exponent", {0x03}, {0x05}, "malformed data: RSA key: invalid modulus"},
      {"exponent 2^33 - 1", odd, {0x01, 0xFF, 0xFF, 0xFF, 0xFF}, "false"},
      {"exponent 2^33 + 1", odd, {0x02, 0x00, 0x00, 0x00, 0x01}, "malformed data: RSA key: public exponent too large"},
      {"exponent of nine bytes",
       odd,
       {0x01, 0, 0, 0, 0, 0, 0, 0, 0x01},
       "malformed data: RSA key: public exponent too large"},
  };
  const Bytes digest(32, 0x5A);
  // Fits the 2048-bit moduli only. For the 9000-bit and the one-byte modulus the length is wrong
  // too, yet the key's error is expected, so the key has to be checked before the signature's
  // length.
  const Bytes signature(256, 0x01);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Built straight from its fields, without from_spki, so the refusal must come from
    // verification itself.
    const PublicKey key = PublicKey::Rsa{c.modulus, c.exponent};
    Notes notes;
    EXPECT_EQ(shown(key.verify_noting(Scheme::RsaPkcs1v15{}, DigestAlg::Sha256, digest, signature, notes)), c.expected);
    // Key checks do not depend on the padding, so PSS must give the same answer as PKCS #1 v1.5.
    EXPECT_EQ(shown(key.verify_noting(Scheme::RsaPss{}, DigestAlg::Sha256, digest, signature, notes)), c.expected);
  }
}

TEST(Verify, SchemesAndKeysThatDoNotBelongTogether) {
  const PublicKey rsa = PublicKey::Rsa{Bytes(256, 0xC5), {0x01, 0x00, 0x01}};
  const PublicKey p256 = PublicKey::P256{{0x01, 0x02}};  // garbage: never decoded for other schemes
  const PublicKey bp512 = PublicKey::BrainpoolP512r1{{0x01, 0x02}};
  const PublicKey ed = PublicKey::Ed25519{Bytes(32, 0x03)};
  const PublicKey dsa = PublicKey::Unsupported{"public key algorithm 1.2.840.10040.4.1", {}};
  const Bytes digest(32, 0x5A);
  const Bytes signature(64, 0x01);
  // A scheme of another key type yields "false" and not an error. The exceptions depend on the key
  // alone: Ed25519 asked about a digest, whatever the scheme, and an unsupported key, whose stored
  // description becomes part of the error text.
  struct Case {
    const char* name;
    const PublicKey* key;
    Scheme scheme;
    bool message;  // verify_message rather than verify_noting
    const char* expected;
  } cases[] = {
      {"RSA under ECDSA", &rsa, Scheme::Ecdsa{}, false, "false"},
      {"RSA under Ed25519", &rsa, Scheme::Ed25519{}, false, "false"},
      {"RSA over a message", &rsa, Scheme::Ed25519{}, true, "false"},
      {"P-256 under PKCS #1 v1.5", &p256, Scheme::RsaPkcs1v15{}, false, "false"},
      {"P-256 under PSS", &p256, Scheme::RsaPss{}, false, "false"},
      {"P-256 over a message", &p256, Scheme::Ed25519{}, true, "false"},
      {"brainpoolP512r1 under PKCS #1 v1.5", &bp512, Scheme::RsaPkcs1v15{}, false, "false"},
      {"Ed25519 over a digest", &ed, Scheme::Ed25519{}, false,
       "not supported: Ed25519 signs the message, not a digest"},
      {"Ed25519 over a digest, ECDSA", &ed, Scheme::Ecdsa{}, false,
       "not supported: Ed25519 signs the message, not a digest"},
      {"Ed25519 under ECDSA over a message", &ed, Scheme::Ecdsa{}, true, "false"},
      {"unsupported key over a digest", &dsa, Scheme::Ecdsa{}, false,
       "not supported: public key algorithm 1.2.840.10040.4.1"},
      {"unsupported key over a message", &dsa, Scheme::Ed25519{}, true,
       "not supported: public key algorithm 1.2.840.10040.4.1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Notes notes;
    // For verify_message the 32 digest bytes simply serve as the message; no signature here is
    // meant to verify.
    const auto result = c.message ? c.key->verify_message(c.scheme, digest, signature)
                                  : c.key->verify_noting(c.scheme, DigestAlg::Sha256, digest, signature, notes);
    EXPECT_EQ(shown(result), c.expected);
  }
}

TEST(Verify, EcdsaPointFormsAndSignatureRanges) {
  const testing::TempDir dir;
  // (p - 1) / 2 and the order n of P-256.
  const Bytes half = unhex("7fffffff80000000800000000000000000000000 7fffffffffffffffffffffff");
  // Coordinates must be below p. Used as x or y, p stands for zero in a form that is not reduced,
  // and has to be refused.
  const Bytes p = unhex("ffffffff00000001000000000000000000000000ffffffffffffffffffffffff");
  const Bytes n = unhex("ffffffff00000000ffffffffffffffffbce6faada7179e84f3b9cac2fc632551");
  // A key whose y is the smaller of y and p - y, so that the compact form
  // names it.
  std::optional<Signer> signer;
  // About half of all keys qualify, so 30 tries fail together about once in 2^30 runs.
  for (int i = 0; i < 30 && !signer; ++i) {
    Signer s = ec_signer(dir, "P-256");
    const Bytes point = s.key.key_bits();
    // y is bytes 33 to 64 of the 65-byte point. Both numbers are big-endian and 32 bytes long, so
    // comparing byte by byte compares their values: a y starting with 80 is above half and is
    // skipped, one starting with 12 is kept.
    if (!std::lexicographical_compare(half.begin(), half.end(), point.begin() + 33, point.end())) signer = s;
  }
  ASSERT_TRUE(signer);
  const Bytes point = signer->key.key_bits();
  const Bytes x(point.begin() + 1, point.begin() + 33);
  const Bytes digest = DigestAlg(DigestAlg::Sha256).digest({testing::view(kMessage)});
  const Bytes signature = sign(dir, *signer, "sha256", kMessage);
  Notes ignored;
  // Turns openssl's DER signature into r and s of 32 bytes each, padded to fixed width, so that
  // the cases can swap either half for a chosen value.
  const auto rs = ecdsa_rs(signature, 32, ignored);
  ASSERT_TRUE(rs);
  const Bytes r(rs->begin(), rs->begin() + 32);
  const Bytes s(rs->begin() + 32, rs->end());
  auto join = [](std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
  };
  // For a given x only y and p - y lie on the curve, so changing y by one leaves it.
  Bytes off_curve = point;
  off_curve.back() ^= 0x01;
  // Turns 02 into 03 or back, which selects p - y. That is a valid point, so the expected result
  // is "false" and not a malformed key.
  Bytes wrong_parity = compressed(point);
  wrong_parity[0] ^= 0x01;

  // Key faults give an error and signature faults give "false". When both are bad, as in the row
  // with an unreadable signature, the key's error comes first. r and s must lie between 1 and n -
  // 1, so 0 and n are tried for each.
  struct Case {
    const char* name;
    Bytes point;
    Bytes signature;
    const char* expected;
  } cases[] = {
      {"uncompressed", point, signature, "true"},
      {"compressed", compressed(point), signature, "true"},
      {"compact", join({{0x05}, x}), signature, "true"},
      {"compressed with the other parity: the negated key", wrong_parity, signature, "false"},
      {"infinity", {0x00}, signature, "malformed data: P-256 key"},
      {"empty", {}, signature, "malformed data: P-256 key"},
      {"unknown form", join({{0x06}, x}), signature, "malformed data: P-256 key"},
      {"uncompressed, one byte short", Bytes(point.begin(), point.end() - 1), signature, "malformed data: P-256 key"},
      {"off the curve", off_curve, signature, "malformed data: P-256 key"},
      {"x equal to p", join({{0x02}, p}), signature, "malformed data: P-256 key"},
      {"y equal to p", join({{0x04}, x, p}), signature, "malformed data: P-256 key"},
      {"bad key before an unreadable signature", {0x00}, {0x30}, "malformed data: P-256 key"},
      {"raw r and s", point, join({r, s}), "true"},
      {"s = 0", point, join({r, Bytes(32, 0)}), "false"},
      {"r = 0", point, join({Bytes(32, 0), s}), "false"},
      {"r = n", point, join({n, s}), "false"},
      {"s = n", point, join({r, n}), "false"},
      {"unreadable signature", point, {0x30, 0x00}, "false"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Notes notes;
    const PublicKey key = PublicKey::P256{c.point};
    EXPECT_EQ(shown(key.verify_noting(Scheme::Ecdsa{}, DigestAlg::Sha256, digest, c.signature, notes)), c.expected);
  }
  // The raw form is noted.
  Notes notes;
  EXPECT_EQ(shown(signer->key.verify_noting(Scheme::Ecdsa{}, DigestAlg::Sha256, digest, join({r, s}), notes)), "true");
  EXPECT_EQ(notes, std::vector<std::string_view>{kNoteEcdsaRaw});
}

// Little-endian addition of two 32-byte numbers (the carry out is dropped).
Bytes add_le(const Bytes& a, const Bytes& b) {
  Bytes out(32);
  unsigned carry = 0;
  for (std::size_t i = 0; i < 32; ++i) {
    // carry holds the whole sum for this byte, at most 255 + 255 + 1 = 511. For ed + 20 it is 10d:
    // 0d is stored and 1 moves on to the next byte.
    carry += a[i] + b[i];
    out[i] = static_cast<std::uint8_t>(carry);
    carry >>= 8;
  }
  return out;
}

TEST(Verify, Ed25519IsStrict) {
  const testing::TempDir dir;
  const Signer signer = make_signer(dir, "ed25519", {"-algorithm", "ED25519"});
  const Bytes message(kMessage.begin(), kMessage.end());
  const Bytes signature = sign_raw(dir, signer, message, true);
  const Bytes key = signer.key.get<PublicKey::Ed25519>()->key;
  // The neutral point has x = 0 and y = 1. The encoding is y in little-endian order with the sign
  // of x in the top bit, hence 01 followed by zeros.
  const Bytes identity = unhex("0100000000000000000000000000000000000000000000000000000000000000");
  // The order of the base point. Adding it to S leaves S times the base point unchanged, so S + L
  // satisfies the same equation and only a range check on S can refuse it. S is below L, a little
  // over 2^252, so the sum fits in 32 bytes and add_le drops no carry.
  const Bytes l = unhex(
      "edd3f55c1a631258d69cf7a2def9de140000000000000000000000"
      "0000000010");  // little-endian
  const Bytes zero(32, 0);
  auto join = [](const Bytes& a, const Bytes& b) {
    Bytes out = a;
    out.insert(out.end(), b.begin(), b.end());
    return out;
  };
  const Bytes r(signature.begin(), signature.begin() + 32);
  const Bytes s(signature.begin() + 32, signature.end());

  // As with the other key types, a key that cannot be decoded is an error, and a bad R, S or
  // length is "false". The last row has both faults and expects the key's error.
  struct Case {
    const char* name;
    Bytes key;
    Bytes signature;
    const char* expected;
  } cases[] = {
      {"the signature made by openssl", key, signature, "true"},
      // libcrypto alone takes this one for any message.
      {"identity key, R the identity, S = 0", identity, join(identity, zero), "false"},
      {"S + L", key, join(r, add_le(s, l)), "false"},
      {"R not canonical (y = p)", key,
       join(unhex("edffffffffffffffffffffffffffffffffffffffffffffffffffffffffff"
                  "ff7f"),
            s),
       "false"},
      {"R of small order", key, join(identity, s), "false"},
      {"63-byte signature", key, Bytes(signature.begin(), signature.end() - 1), "false"},
      {"65-byte signature", key, join(signature, {0x00}), "false"},
      {"31-byte key", Bytes(key.begin(), key.end() - 1), signature, "malformed data: Ed25519 key"},
      {"33-byte key", join(key, {0x00}), signature, "malformed data: Ed25519 key"},
      {"key not canonical (y = p)", unhex("edffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f"),
       signature, "malformed data: Ed25519 key"},
      {"key with x = 0 and the sign bit", unhex("0100000000000000000000000000000000000000000000000000000000000080"),
       signature, "malformed data: Ed25519 key"},
      {"key whose y has no x", unhex("0200000000000000000000000000000000000000000000000000000000000000"), signature,
       "malformed data: Ed25519 key"},
      {"bad key before a short signature", Bytes(31, 0), Bytes(3, 0), "malformed data: Ed25519 key"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PublicKey k = PublicKey::Ed25519{c.key};
    EXPECT_EQ(shown(k.verify_message(Scheme::Ed25519{}, message, c.signature)), c.expected);
  }

  // Every key of small order (orders 1, 2, 4 and 8) is refused, not an error.
  for (const char* small : {
           "0100000000000000000000000000000000000000000000000000000000000000",
           "ecffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f",
           "0000000000000000000000000000000000000000000000000000000000000000",
           "0000000000000000000000000000000000000000000000000000000000000080",
           "26e8958fc2b227b045c3f489f2ef98f0d5dfac05d3c63339b13802886d53fc05",
           "26e8958fc2b227b045c3f489f2ef98f0d5dfac05d3c63339b13802886d53fc85",
           "c7176a703d4dd84fba3c0b760d10670f2a2053fa2c39ccc64ec7fd7792ac037a",
           "c7176a703d4dd84fba3c0b760d10670f2a2053fa2c39ccc64ec7fd7792ac03fa",
       }) {
    SCOPED_TRACE(small);
    const PublicKey k = PublicKey::Ed25519{unhex(small)};
    // R is the identity and S is zero, so the equation holds whenever the hash times the key is
    // the identity. For the key of order 1 that is true of any message, so the refusal has to come
    // from a check on the key or on R.
    EXPECT_EQ(shown(k.verify_message(Scheme::Ed25519{}, message, join(identity, zero))), "false");
  }
}

TEST(RsaPad, DigestInfoAndMgf1) {
  const Bytes digest = unhex("000102030405060708090a0b0c0d0e0f10111213");
  // The length 21 (33 bytes) covers the algorithm's 11 bytes and the digest's 2 + 20.
  EXPECT_EQ(hex(rsa_pad::digest_info(DigestAlg::Sha1, digest, true)),
            "3021300906052b0e03021a05000414000102030405060708090a0b0c0d0e0f10111213");
  // Leaving out the two bytes 05 00 shortens both enclosing lengths as well: 21 becomes 1f and 09
  // becomes 07.
  EXPECT_EQ(hex(rsa_pad::digest_info(DigestAlg::Sha1, digest, false)),
            "301f300706052b0e03021a0414000102030405060708090a0b0c0d0e0f10111213");
  // MGF1 is the digests of seed || counter, cut to the length.
  const Bytes seed = {0x61, 0x62, 0x63};
  const DigestAlg sha256 = DigestAlg::Sha256;
  // The counter is four bytes, big-endian, and starts at zero.
  Bytes expected = sha256.digest({seed, Bytes{0, 0, 0, 0}});
  const Bytes second = sha256.digest({seed, Bytes{0, 0, 0, 1}});
  // 40 bytes need two SHA-256 blocks: all 32 bytes of the first and 8 of the second. A length that
  // is no multiple of 32 tests the cut.
  expected.insert(expected.end(), second.begin(), second.begin() + 8);
  EXPECT_EQ(hex(rsa_pad::mgf1(sha256, seed, 40)), hex(expected));
  EXPECT_TRUE(rsa_pad::mgf1(sha256, seed, 0).empty());
}

}  // namespace
}  // namespace tavrel::sign::keys
