// Public test vectors and the classes of malformed signatures they test: the
// Wycheproof verification suites of ECDSA, RSA PKCS #1 v1.5, RSA-PSS and
// Ed25519 and the NIST CAVP verification files (tables in tests/data, made
// by make_vector_tables.py there), then ECDSA values in
// every BER and non-minimal encoding of a good signature and RSA PKCS #1
// v1.5 encoded messages with each kind of padding fault, made here. A
// vector marked valid must verify, one marked invalid must not; what the
// verifier accepts beyond the strict reading is listed with its note.
#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/obj_mac.h>

#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>

#include "platform/base64.h"
#include "sign/keys.h"
#include "sign/rsa_pad.h"
#include "sign_test.h"

namespace tavrel::sign::keys {
namespace {

using testing::hex;
using testing::unhex;

// The rows of a table in tests/data: fields split at single spaces, "-"
// read as empty, comments left out.
std::vector<std::vector<std::string>> table(const std::string& name) {
  std::ifstream in(std::string(TAVREL_TEST_DATA_DIR) + "/" + name);
  if (!in) throw std::runtime_error("no table " + name);
  std::vector<std::vector<std::string>> rows;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::vector<std::string> row;
    for (std::string f; fields >> f;) row.push_back(f == "-" ? "" : f);
    rows.push_back(std::move(row));
  }
  return rows;
}

DigestAlg digest_named(const std::string& name) {
  static const std::map<std::string, DigestAlg> kNames = {{"SHA224", DigestAlg::Sha224},
                                                          {"SHA256", DigestAlg::Sha256},
                                                          {"SHA384", DigestAlg::Sha384},
                                                          {"SHA512", DigestAlg::Sha512}};
  return kNames.at(name);
}

// "true", "false" or the error's display text, with the notes after it.
std::string outcome(const SignResult<bool>& r, const Notes& notes = {}) {
  std::string out = testing::outcome(r, [](bool b) { return b ? "true" : "false"; });
  for (const std::string_view n : notes) out += " | " + std::string(n);
  return out;
}

bool verified(const SignResult<bool>& r) { return r && *r; }

// The groups of a Wycheproof table in tests/data/wycheproof (made by
// make_vector_tables.py): the fields of each "key" line with the key read
// from its DER, then the vectors under it, bytes decoded. The table's header
// states how many vectors its suite has; all of them must be there.
struct WycheproofVector {
  std::string id;
  std::string result;
  Bytes message;
  Bytes signature;
  std::string flags;
};
struct WycheproofGroup {
  PublicKey key;
  std::vector<std::string> fields;  // after the key: digest, MGF1 digest, salt length
  std::vector<WycheproofVector> vectors;
};

Bytes base64(const std::string& text) {
  auto bytes = platform::base64_decode(text);
  if (!bytes) throw std::runtime_error("not Base64: " + text);
  return *bytes;
}

std::vector<WycheproofGroup> wycheproof(const std::string& suite) {
  const std::string name = "wycheproof/" + suite + ".txt";
  const auto rows = table(name);
  // "# Wycheproof NAME (generator VERSION, COUNT tests), ..."
  std::ifstream in(std::string(TAVREL_TEST_DATA_DIR) + "/" + name);
  std::string header;
  std::getline(in, header);
  const std::size_t stated = std::stoul(header.substr(header.find(", ") + 2));
  std::vector<WycheproofGroup> groups;
  std::size_t count = 0;
  for (const auto& row : rows) {
    if (row[0] == "key") {
      const Bytes der = base64(row[1]);
      groups.push_back({testing::must(PublicKey::from_spki(testing::element(der))), {row.begin() + 2, row.end()}, {}});
    } else {
      ++count;
      groups.back().vectors.push_back({row[0], row[1], base64(row[2]), base64(row[3]), row[4]});
    }
  }
  EXPECT_EQ(count, stated) << name;
  return groups;
}

DigestAlg digest_titled(const std::string& name) {
  for (const DigestAlg d : DigestAlg::all())
    if (d.name() == name) return d;
  throw std::runtime_error("no digest " + name);
}

// Runs every vector of the suites: `verify` gives a vector's outcome, notes
// included. A valid vector gives `valid`, an invalid one a false answer
// (with whatever notes), and one that the suites leave to the verifier
// (acceptable) the outcome `acceptable` names for its flags.
void run_suites(const std::vector<std::string>& suites,
                const std::function<std::string(const WycheproofGroup&, const WycheproofVector&)>& verify,
                const std::string& valid, const std::map<std::string, std::string>& acceptable = {}) {
  for (const std::string& suite : suites) {
    SCOPED_TRACE(suite);
    for (const WycheproofGroup& group : wycheproof(suite)) {
      for (const WycheproofVector& v : group.vectors) {
        const std::string got = verify(group, v);
        if (v.result == "valid") {
          EXPECT_EQ(got, valid) << "tcId " << v.id;
        } else if (v.result == "invalid") {
          EXPECT_TRUE(got == "false" || got.starts_with("false | "))
              << "tcId " << v.id << " " << v.flags << ": " << got;
        } else {
          ASSERT_TRUE(acceptable.contains(v.flags)) << "tcId " << v.id << " " << v.flags;
          EXPECT_EQ(got, acceptable.at(v.flags)) << "tcId " << v.id << " " << v.flags;
        }
      }
    }
  }
}

// Over the digest of the vector's message, as a signer's digest reaches the
// verifier.
std::string verify_digest(const WycheproofGroup& group, const WycheproofVector& v, const Scheme& scheme) {
  const DigestAlg digest = digest_titled(group.fields.at(0));
  Notes notes;
  return outcome(group.key.verify_noting(scheme, digest, digest.digest({v.message}), v.signature, notes), notes);
}

std::string ecdsa(const WycheproofGroup& group, const WycheproofVector& v) {
  return verify_digest(group, v, Scheme::Ecdsa{});
}

// DER values. The legacy encodings left to the verifier are INTEGERs without
// the sign byte their top bit needs: DER reads them as negative, so strict
// DER refuses them, as openssl does.
TEST(Wycheproof, EcdsaDer) {
  run_suites({"ecdsa_secp256r1_sha256", "ecdsa_secp256r1_sha512", "ecdsa_secp384r1_sha384", "ecdsa_secp384r1_sha512",
              "ecdsa_secp521r1_sha512", "ecdsa_brainpoolP256r1_sha256", "ecdsa_brainpoolP384r1_sha384",
              "ecdsa_brainpoolP512r1_sha512"},
             ecdsa, "true", {{"MissingZero", "false"}});
}

// Raw r and s (IEEE P1363), which the plain-ECDSA identifiers carry: read
// with their note. A value of another size, left to the verifier, is not
// read: raw values are exactly twice the curve's scalar length.
TEST(Wycheproof, EcdsaRaw) {
  run_suites({"ecdsa_secp256r1_sha256_p1363", "ecdsa_secp256r1_sha512_p1363", "ecdsa_secp384r1_sha384_p1363",
              "ecdsa_secp384r1_sha512_p1363", "ecdsa_secp521r1_sha512_p1363", "ecdsa_brainpoolP256r1_sha256_p1363",
              "ecdsa_brainpoolP384r1_sha384_p1363", "ecdsa_brainpoolP512r1_sha512_p1363"},
             ecdsa, "true | " + std::string(kNoteEcdsaRaw), {{"SigSize", "false"}});
}

TEST(Wycheproof, RsaPkcs1v15) {
  // Left to the verifier, and what it decides:
  // - a DigestInfo without the NULL parameter, which older signers wrote:
  //   refused, as openssl and pdfsig refuse it;
  // - small signature values (leading zero bytes within the modulus length)
  //   and values close to n: ordinary signatures, they verify;
  // - 1024 and 1536-bit keys and SHA-1 in the signing suite: they verify;
  //   the verifier answers whether the signature holds and sets no lower
  //   limit on keys.
  run_suites({"rsa_signature_2048_sha224", "rsa_signature_2048_sha256", "rsa_signature_2048_sha384",
              "rsa_signature_2048_sha512", "rsa_signature_2048_sha512_224", "rsa_signature_2048_sha512_256",
              "rsa_signature_3072_sha256", "rsa_signature_3072_sha384", "rsa_signature_3072_sha512",
              "rsa_signature_3072_sha512_256", "rsa_signature_4096_sha384", "rsa_signature_4096_sha512",
              "rsa_signature_4096_sha512_256", "rsa_sig_gen_misc"},
             [](const WycheproofGroup& group, const WycheproofVector& v) {
               return verify_digest(group, v, Scheme::RsaPkcs1v15{});
             },
             "true",
             {{"MissingNull", "false"},
              {"SmallPublicKey", "true"},
              {"SmallModulus", "true"},
              {"SmallModulus,SmallPublicKey", "true"},
              {"WeakHash", "true"},
              {"SmallModulus,WeakHash", "true"}});
}

TEST(Wycheproof, RsaPss) {
  // SHA-1, left to the verifier, verifies: it is one of the digests
  // validation recognises.
  run_suites({"rsa_pss_2048_sha1_mgf1_20", "rsa_pss_2048_sha256_mgf1_0", "rsa_pss_2048_sha256_mgf1_32",
              "rsa_pss_2048_sha512_256_mgf1_28", "rsa_pss_2048_sha512_256_mgf1_32", "rsa_pss_3072_sha256_mgf1_32",
              "rsa_pss_4096_sha256_mgf1_32", "rsa_pss_4096_sha512_mgf1_32", "rsa_pss_misc"},
             [](const WycheproofGroup& group, const WycheproofVector& v) {
               const Scheme pss = Scheme::RsaPss{std::stoull(group.fields.at(2)), digest_titled(group.fields.at(1))};
               return verify_digest(group, v, pss);
             },
             "true", {{"WeakHash", "true"}});
}

// Ed25519 over the whole message, strictly: no vector is left to the
// verifier.
TEST(Wycheproof, Ed25519) {
  run_suites(
      {"eddsa"},
      [](const WycheproofGroup& group, const WycheproofVector& v) {
        return outcome(group.key.verify_message(Scheme::Ed25519{}, v.message, v.signature));
      },
      "true");
}

// An uncompressed point of the curve's width from its coordinates.
Bytes point(std::size_t width, const std::string& x, const std::string& y) {
  Bytes out{0x04};
  for (const std::string& c : {x, y}) {
    Bytes v = unhex(c);
    while (v.size() > width && v.front() == 0) v.erase(v.begin());
    out.insert(out.end(), width - v.size(), 0);
    out.insert(out.end(), v.begin(), v.end());
  }
  return out;
}

struct Curve {
  std::string name;
  std::size_t width;
  int nid;
  PublicKey key(const Bytes& point) const {
    if (name == "P-256") return PublicKey::P256{point};
    if (name == "P-384") return PublicKey::P384{point};
    return PublicKey::P521{point};
  }
};
const std::vector<Curve> kCurves = {
    {"P-256", 32, NID_X9_62_prime256v1}, {"P-384", 48, NID_secp384r1}, {"P-521", 66, NID_secp521r1}};
const Curve& curve_named(const std::string& name) {
  for (const Curve& c : kCurves)
    if (c.name == name) return c;
  throw std::runtime_error("no curve " + name);
}

Bytes ecdsa_der(const Bytes& r, const Bytes& s) { return der::seq({der::uint(r), der::uint(s)}); }

TEST(CavpEcdsa, EveryValidVerifiesAndNoInvalidDoes) {
  std::size_t rows = 0;
  for (const auto& row : table("ecdsa_cavp.txt")) {
    ++rows;
    const Curve& curve = curve_named(row[0]);
    const PublicKey key = curve.key(point(curve.width, row[3], row[4]));
    Notes notes;
    const auto r = key.verify_noting(Scheme::Ecdsa{}, digest_named(row[1]), unhex(row[7]),
                                     ecdsa_der(unhex(row[5]), unhex(row[6])), notes);
    if (row[2] == "valid")
      EXPECT_EQ(outcome(r, notes), "true") << row[0] << " " << row[1] << " R " << row[5];
    else
      EXPECT_FALSE(verified(r)) << row[0] << " " << row[1] << " R " << row[5];
  }
  EXPECT_EQ(rows, 84u);
}

// The group order n of a curve, big-endian.
Bytes order_of(int nid) {
  const std::unique_ptr<EC_GROUP, decltype(&EC_GROUP_free)> group(EC_GROUP_new_by_curve_name(nid), EC_GROUP_free);
  const BIGNUM* n = EC_GROUP_get0_order(group.get());
  Bytes out(static_cast<std::size_t>(BN_num_bytes(n)));
  BN_bn2bin(n, out.data());
  return out;
}

// a + b (sign = 1) or a - b (sign = -1, a >= b) of big-endian magnitudes.
Bytes add(const Bytes& a, const Bytes& b, int sign) {
  const std::unique_ptr<BIGNUM, decltype(&BN_free)> x(BN_bin2bn(a.data(), static_cast<int>(a.size()), nullptr),
                                                      BN_free);
  const std::unique_ptr<BIGNUM, decltype(&BN_free)> y(BN_bin2bn(b.data(), static_cast<int>(b.size()), nullptr),
                                                      BN_free);
  if (sign > 0 ? BN_add(x.get(), x.get(), y.get()) != 1 : BN_sub(x.get(), x.get(), y.get()) != 1)
    throw std::bad_alloc();
  Bytes out(static_cast<std::size_t>(BN_num_bytes(x.get())));
  BN_bn2bin(x.get(), out.data());
  return out;
}

// The encodings of INTEGER contents: as DER wants them (a sign byte when
// the top bit is set), and the two's complement of the negated value.
Bytes int_contents(const Bytes& magnitude) {
  const Bytes encoded = der::uint(magnitude);
  return Bytes(encoded.begin() + 2, encoded.end());
}
Bytes negated(const Bytes& magnitude) {
  Bytes v = int_contents(magnitude);
  for (std::uint8_t& b : v) b = static_cast<std::uint8_t>(~b);
  for (std::size_t i = v.size(); i-- > 0;)
    if (++v[i] != 0) break;
  return v;
}

Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// A header of `tag` with the length written in `form`: "short" (DER),
// "long" (0x81 where one byte would do, else two zero bytes in front of the
// length's bytes), "padded" (one zero byte in front of them), "more" and
// "less" (off by one).
Bytes header(std::uint8_t tag, std::size_t length, const std::string& form) {
  if (form == "more") ++length;
  if (form == "less") --length;
  Bytes digits;
  for (std::size_t v = length; v > 0; v >>= 8) digits.insert(digits.begin(), static_cast<std::uint8_t>(v & 0xFF));
  if (form == "padded" || (form == "long" && length >= 0x80)) digits.insert(digits.begin(), 0);
  if (form == "long" && length >= 0x80) digits.insert(digits.begin(), 0);
  if (form == "long" || form == "padded" || length >= 0x80)
    return cat({{tag, static_cast<std::uint8_t>(0x80 + digits.size())}, digits});
  return {tag, static_cast<std::uint8_t>(length)};
}

Bytes element(std::uint8_t tag, const Bytes& contents, const std::string& form = "short") {
  return cat({header(tag, contents.size(), form), contents});
}

// Every malformed encoding of the good signature (r, s), the classes that
// the Wycheproof ECDSA suites test: none may verify. `n` is the group order.
std::vector<std::pair<std::string, Bytes>> malformed_ecdsa(const Bytes& r, const Bytes& s, const Bytes& n) {
  const Bytes ri = int_contents(r);
  const Bytes si = int_contents(s);
  const auto ints = [&](const Bytes& a, const Bytes& b) {
    return cat({element(der::kInteger, a), element(der::kInteger, b)});
  };
  const Bytes body = ints(ri, si);
  const Bytes good = element(der::kSequence, body);
  std::vector<std::pair<std::string, Bytes>> out;
  for (const std::string form : {"long", "padded", "more", "less"}) {
    out.emplace_back("sequence length " + form, element(der::kSequence, body, form));
    out.emplace_back("r length " + form,
                     element(der::kSequence, cat({element(der::kInteger, ri, form), element(der::kInteger, si)})));
    out.emplace_back("s length " + form,
                     element(der::kSequence, cat({element(der::kInteger, ri), element(der::kInteger, si, form)})));
  }
  out.emplace_back("indefinite sequence length", cat({{der::kSequence, 0x80}, body, {0, 0}}));
  out.emplace_back("r with a superfluous zero", element(der::kSequence, ints(cat({{0}, ri}), si)));
  out.emplace_back("s with a superfluous zero", element(der::kSequence, ints(ri, cat({{0}, si}))));
  if (ri[0] == 0)
    out.emplace_back("r without its sign byte", element(der::kSequence, ints(Bytes(ri.begin() + 1, ri.end()), si)));
  if (si[0] == 0)
    out.emplace_back("s without its sign byte", element(der::kSequence, ints(ri, Bytes(si.begin() + 1, si.end()))));
  out.emplace_back("r negated", element(der::kSequence, ints(negated(r), si)));
  out.emplace_back("s negated", element(der::kSequence, ints(ri, negated(s))));
  out.emplace_back("r + n", ecdsa_der(add(r, n, 1), s));
  out.emplace_back("s + n", ecdsa_der(r, add(s, n, 1)));
  out.emplace_back("r = 0", element(der::kSequence, ints({0}, si)));
  out.emplace_back("s = 0", element(der::kSequence, ints(ri, {0})));
  out.emplace_back("r empty", element(der::kSequence, ints({}, si)));
  out.emplace_back("r = n", ecdsa_der(n, s));
  out.emplace_back("s = n", ecdsa_der(r, n));
  out.emplace_back("r and s swapped", ecdsa_der(s, r));
  out.emplace_back("a zero byte appended", cat({good, {0}}));
  out.emplace_back("two zero bytes appended", cat({good, {0, 0}}));
  out.emplace_back("NULL appended", cat({good, {0x05, 0x00}}));
  out.emplace_back("a zero byte appended inside", element(der::kSequence, cat({body, {0}})));
  out.emplace_back("NULL appended inside", element(der::kSequence, cat({body, {0x05, 0x00}})));
  out.emplace_back("a third INTEGER", element(der::kSequence, cat({body, element(der::kInteger, {1})})));
  out.emplace_back("only r", element(der::kSequence, element(der::kInteger, ri)));
  out.emplace_back("an empty SEQUENCE", element(der::kSequence, {}));
  out.emplace_back("nothing", Bytes{});
  out.emplace_back("the last byte cut", Bytes(good.begin(), good.end() - 1));
  out.emplace_back("a SET", element(der::kSet, body));
  out.emplace_back("r as a BIT STRING",
                   element(der::kSequence, cat({element(der::kBitString, ri), element(der::kInteger, si)})));
  out.emplace_back("r as an OCTET STRING",
                   element(der::kSequence, cat({element(der::kOctetString, ri), element(der::kInteger, si)})));
  out.emplace_back(
      "r as a constructed INTEGER",
      element(der::kSequence, cat({element(0x22, element(der::kInteger, ri)), element(der::kInteger, si)})));
  return out;
}

// The first valid vector of each curve and digest, re-encoded in every
// malformed way: none verifies. Raw r and s, which the verifier reads for
// the plain-ECDSA identifiers, is accepted with its note.
TEST(EcdsaEncodings, NoMalformedEncodingOfAGoodSignatureVerifies) {
  std::map<std::string, bool> done;
  for (const auto& row : table("ecdsa_cavp.txt")) {
    if (row[2] != "valid" || done[row[0] + row[1]]) continue;
    done[row[0] + row[1]] = true;
    SCOPED_TRACE(row[0] + " " + row[1]);
    const Curve& curve = curve_named(row[0]);
    const PublicKey key = curve.key(point(curve.width, row[3], row[4]));
    const DigestAlg digest = digest_named(row[1]);
    const Bytes hash = unhex(row[7]);
    Bytes r = unhex(row[5]);
    Bytes s = unhex(row[6]);
    for (Bytes* v : {&r, &s})
      while (v->size() > 1 && v->front() == 0) v->erase(v->begin());
    const auto check = [&](const Bytes& signature) {
      Notes notes;
      const auto result = key.verify_noting(Scheme::Ecdsa{}, digest, hash, signature, notes);
      return outcome(result, notes);
    };
    ASSERT_EQ(check(ecdsa_der(r, s)), "true");
    for (const auto& [what, signature] : malformed_ecdsa(r, s, order_of(curve.nid)))
      EXPECT_EQ(check(signature), "false") << what << ": " << hex(signature);
    Bytes raw(curve.width - r.size(), 0);
    raw.insert(raw.end(), r.begin(), r.end());
    raw.insert(raw.end(), curve.width - s.size(), 0);
    raw.insert(raw.end(), s.begin(), s.end());
    EXPECT_EQ(check(raw), "true | " + std::string(kNoteEcdsaRaw));
  }
  EXPECT_EQ(done.size(), 12u);
}

PublicKey::Rsa rsa_key(const std::string& n, const std::string& e) { return {unhex(n), unhex(e)}; }

TEST(CavpRsa, EveryValidVerifiesAndNoInvalidDoes) {
  for (const bool pss : {false, true}) {
    SCOPED_TRACE(pss ? "PSS" : "PKCS #1 v1.5");
    std::string modulus;
    std::size_t rows = 0;
    for (const auto& row : table(pss ? "pss_cavp.txt" : "pkcs1_v1.5_cavp.txt")) {
      if (row[0] == "n") {
        modulus = row[1];
        continue;
      }
      ++rows;
      const DigestAlg digest = digest_named(row[0]);
      const PublicKey key = rsa_key(modulus, row[2]);
      const Scheme scheme = pss ? Scheme(Scheme::RsaPss{std::stoull(row[5]), digest}) : Scheme(Scheme::RsaPkcs1v15{});
      Notes notes;
      const auto r = key.verify_noting(scheme, digest, unhex(row[4]), unhex(row[3]), notes);
      const std::string where = std::to_string(modulus.size() * 4) + " bits, " + row[0] + ", e " + row[2];
      if (row[1] == "valid")
        EXPECT_EQ(outcome(r, notes), "true") << where;
      else
        EXPECT_FALSE(verified(r)) << where << ": " << outcome(r, notes);
    }
    EXPECT_EQ(rows, pss ? 27u : 33u);
  }
}

// Signs an encoded message with RSA and no padding of openssl's own.
struct RawRsa {
  testing::TempDir dir;
  std::string key = (dir / "key.pem").string();
  PublicKey::Rsa public_key = [this] {
    testing::openssl({"genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:2048", "-out", key});
    const auto pem = testing::pem_blocks(testing::openssl({"pkey", "-in", key, "-pubout"}), "PUBLIC KEY");
    const PublicKey k = testing::must(PublicKey::from_spki(testing::element(pem.at(0).der)));
    return *k.get<PublicKey::Rsa>();
  }();
  Bytes sign(const Bytes& em) const {
    const std::string in = testing::write(dir, "em.bin", em);
    const std::string out = (dir / "sig.bin").string();
    // The private-key operation without padding: what signing does to an EM.
    testing::openssl(
        {"pkeyutl", "-decrypt", "-inkey", key, "-pkeyopt", "rsa_padding_mode:none", "-in", in, "-out", out});
    return testing::read_file(out);
  }
};

// 00 01 FF.. 00 T for a k-byte modulus, the padding of `pad` bytes chosen
// by the caller through the length of T.
Bytes pkcs1_em(std::size_t k, const Bytes& t, std::uint8_t type = 0x01, std::uint8_t fill = 0xFF) {
  Bytes em{0x00, type};
  em.insert(em.end(), k - t.size() - 3, fill);
  em.push_back(0x00);
  em.insert(em.end(), t.begin(), t.end());
  return em;
}

// RSA PKCS #1 v1.5 encoded messages with each padding fault of the
// Wycheproof RSA signature suites, signed with the raw RSA operation: none
// verifies, nor a DigestInfo without its NULL or a signature with a zero
// byte added in front.
TEST(RsaPkcs1Encodings, NoMalformedPaddingVerifies) {
  const RawRsa rsa;
  const PublicKey key = rsa.public_key;
  const std::size_t k = rsa.public_key.modulus.size();
  const DigestAlg sha256 = DigestAlg::Sha256;
  const Bytes digest = sha256.digest({testing::view("Tavrel")});
  const Bytes t = rsa_pad::digest_info(sha256, digest, true);
  const Bytes oid = der::oid(sha256.oid());
  const auto info = [&](const Bytes& algorithm, const Bytes& octets, const std::string& form = "short") {
    return element(der::kSequence, cat({algorithm, octets}), form);
  };
  const Bytes algorithm = element(der::kSequence, cat({oid, der::null()}));
  const Bytes octets = element(der::kOctetString, digest);
  Bytes flipped = digest;
  flipped.back() ^= 1;
  Bytes wrong_pad = pkcs1_em(k, t);
  wrong_pad[5] = 0xFE;

  const std::vector<std::pair<std::string, Bytes>> malformed = {
      {"block type 2", pkcs1_em(k, t, 0x02)},
      {"block type 0", pkcs1_em(k, t, 0x00, 0x00)},
      {"a padding byte not FF", wrong_pad},
      {"padding of zeros", pkcs1_em(k, t, 0x01, 0x00)},
      {"no zero separator", pkcs1_em(k, cat({{0xFF}, t}))},
      {"padding too short (7 bytes)", pkcs1_em(10 + t.size(), t)},
      {"the hash moved left", pkcs1_em(k, cat({t, {0x00}}))},
      {"a zero byte before the DigestInfo", pkcs1_em(k, cat({{0x00}, t}))},
      {"the DigestInfo's length in long form", pkcs1_em(k, info(algorithm, octets, "long"))},
      {"the algorithm's length in long form",
       pkcs1_em(k, info(element(der::kSequence, cat({oid, der::null()}), "long"), octets))},
      {"the digest's length in long form", pkcs1_em(k, info(algorithm, element(der::kOctetString, digest, "long")))},
      {"the DigestInfo's length padded", pkcs1_em(k, info(algorithm, octets, "padded"))},
      {"an indefinite DigestInfo", pkcs1_em(k, cat({{der::kSequence, 0x80}, algorithm, octets, {0, 0}}))},
      {"NULL with contents", pkcs1_em(k, info(element(der::kSequence, cat({oid, {0x05, 0x01, 0x00}})), octets))},
      {"SHA-1's identifier",
       pkcs1_em(k, info(element(der::kSequence, cat({der::oid("1.3.14.3.2.26"), der::null()})), octets))},
      {"a digest bit flipped", pkcs1_em(k, rsa_pad::digest_info(sha256, flipped, true))},
      {"a DigestInfo without its NULL", pkcs1_em(k, rsa_pad::digest_info(sha256, digest, false))},
      {"the digest cut short",
       pkcs1_em(k, info(algorithm, element(der::kOctetString, Bytes(digest.begin(), digest.end() - 1))))},
      {"garbage after the digest", pkcs1_em(k, info(algorithm, cat({octets, {0x00}})))},
      {"the digest as a BIT STRING", pkcs1_em(k, info(algorithm, element(der::kBitString, digest)))},
  };
  const auto check = [&](const Bytes& signature) {
    Notes notes;
    return outcome(key.verify_noting(Scheme::RsaPkcs1v15{}, sha256, digest, signature, notes), notes);
  };
  ASSERT_EQ(check(rsa.sign(pkcs1_em(k, t))), "true");
  for (const auto& [what, em] : malformed) {
    Bytes padded(k - std::min(k, em.size()), 0);  // a short EM stands for its value
    EXPECT_EQ(check(rsa.sign(cat({padded, em}))), "false") << what;
  }
  const Bytes n = rsa.public_key.modulus;
  for (const auto& [what, signature] : std::vector<std::pair<std::string, Bytes>>{{"s = 0", Bytes(k, 0)},
                                                                                  {"s = n", n},
                                                                                  {"s = n + 1", add(n, {1}, 1)},
                                                                                  {"s = n - 1", add(n, {1}, -1)},
                                                                                  {"nothing", {}}}) {
    EXPECT_EQ(check(signature), "false") << what;
  }
  EXPECT_EQ(check(cat({{0x00}, rsa.sign(pkcs1_em(k, t))})), "false");
}

}  // namespace
}  // namespace tavrel::sign::keys
