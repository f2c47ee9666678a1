// brainpoolP512r1: our curve arithmetic against libcrypto's own curve, the
// verification's refusals on hand-made keys and signatures, and a
// differential run against libcrypto's verification on random keys.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/obj_mac.h>

#include <atomic>
#include <mutex>
#include <random>
#include <thread>

#include "ec512.h"
#include "sign/keys.h"
#include "sign_test.h"

namespace tavrel::sign::ec512 {
namespace {

// Keeps three outcomes apart in one string: "true", "false", or the text of the error. A refused
// key and a signature that does not match can then be told apart in a table.
std::string shown(const SignResult<bool>& r) {
  return testing::outcome(r, [](bool b) { return b ? "true" : "false"; });
}

Curve curve() { return *Curve::brainpool_p512r1(); }

// libcrypto's own brainpoolP512r1, the oracle.
struct Oracle {
  std::unique_ptr<EC_GROUP, decltype(&EC_GROUP_free)> group{EC_GROUP_new_by_curve_name(NID_brainpoolP512r1),
                                                            EC_GROUP_free};
  // Scratch space that the calls of mul_g share. A BN_CTX must not serve two threads at once, so
  // an Oracle has to stay on one thread.
  bn::Ctx ctx = bn::context();

  // k·G, affine.
  Point mul_g(const Int& k) const {
    const std::unique_ptr<EC_POINT, decltype(&EC_POINT_free)> r(EC_POINT_new(group.get()), EC_POINT_free);
    // The call computes k·G plus m·Q; with null for Q and m only the generator's part is left.
    EC_POINT_mul(group.get(), r.get(), k.get(), nullptr, nullptr, ctx.get());
    // Infinity has no affine coordinates, so it is tested before they are asked for. It becomes
    // nullopt, the form our own curve code uses, and the two results can be compared directly.
    if (EC_POINT_is_at_infinity(group.get(), r.get())) return std::nullopt;
    Int x;
    Int y;
    EC_POINT_get_affine_coordinates(group.get(), r.get(), x.get(), y.get(), ctx.get());
    return Affine{std::move(x), std::move(y)};
  }
};

using evp::Pkey;
using evp::PkeyCtx;

// A new key pair and its uncompressed public point.
struct KeyPair {
  Pkey key;
  // 129 bytes: 04, then x and y at 64 bytes each.
  Bytes point;
};

KeyPair new_key() {
  Pkey key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "brainpoolP512r1"));
  if (!key) throw std::runtime_error("key generation failed");
  // Room to spare for the 129 bytes; the call puts the true length in len, and the buffer is cut
  // to it afterwards.
  Bytes point(200);
  std::size_t len = 0;
  if (EVP_PKEY_get_octet_string_param(key.get(), OSSL_PKEY_PARAM_PUB_KEY, point.data(), point.size(), &len) != 1)
    throw std::runtime_error("no public point");
  point.resize(len);
  return {std::move(key), std::move(point)};
}

// A DER signature of the digest as it stands.
Bytes sign(const KeyPair& pair, ByteView digest) {
  const PkeyCtx ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, pair.key.get(), nullptr));
  // Each INTEGER takes at most 67 bytes (a header of 2, a zero octet, 64 of value) and the
  // SEQUENCE header 3, so 137 is the longest signature. len goes in as the room available and
  // comes back as the length used.
  Bytes sig(160);
  std::size_t len = sig.size();
  if (!ctx || EVP_PKEY_sign_init(ctx.get()) != 1 ||
      EVP_PKEY_sign(ctx.get(), sig.data(), &len, digest.data(), digest.size()) != 1)
    throw std::runtime_error("signing failed");
  sig.resize(len);
  return sig;
}

// libcrypto's verification with the public point alone; a point it does not
// take is a false answer.
bool oracle_verify(const Bytes& point, const Bytes& digest, const Bytes& signature) {
  // The parameter constructors take pointers to writable memory and keep them without copying, so
  // the group name and the point are local copies that live past EVP_PKEY_fromdata.
  char group[] = "brainpoolP512r1";
  Bytes q = point;
  OSSL_PARAM params[] = {
      OSSL_PARAM_construct_utf8_string(OSSL_PKEY_PARAM_GROUP_NAME, group, 0),
      OSSL_PARAM_construct_octet_string(OSSL_PKEY_PARAM_PUB_KEY, q.data(), q.size()),
      OSSL_PARAM_construct_end(),
  };
  const PkeyCtx make(EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr));
  EVP_PKEY* raw = nullptr;
  if (EVP_PKEY_fromdata_init(make.get()) != 1 || EVP_PKEY_fromdata(make.get(), &raw, EVP_PKEY_PUBLIC_KEY, params) != 1)
    return false;
  // From here the key is owned and is freed on either way out.
  const Pkey key(raw);
  const PkeyCtx ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, key.get(), nullptr));
  // EVP_PKEY_verify gives 1 for a match, 0 for a mismatch and a negative value for errors such as
  // an unreadable signature; comparing with 1 makes the last two false.
  return EVP_PKEY_verify_init(ctx.get()) == 1 &&
         EVP_PKEY_verify(ctx.get(), signature.data(), signature.size(), digest.data(), digest.size()) == 1;
}

// The unqualified hex reads text into an integer, while testing::hex prints bytes. big goes by the
// number of bytes, not the value: 65 zero bytes are refused though they only say zero, and no
// bytes at all read as zero.
TEST(Ec512, IntegersFromBytesAndHexadecimalText) {
  const std::string digits(128, 'a');
  EXPECT_TRUE(hex(digits));
  EXPECT_EQ(*hex(digits), *hex(std::string(128, 'A')));
  EXPECT_EQ(testing::hex(hex(digits)->bytes(64)), digits);
  EXPECT_FALSE(hex(std::string(127, 'a')));
  EXPECT_FALSE(hex(std::string(130, 'a')));
  EXPECT_FALSE(hex(std::string(127, 'a') + "g"));
  EXPECT_TRUE(big(Bytes(64, 0xFF)));
  EXPECT_FALSE(big(Bytes(65, 0x00)));
  EXPECT_TRUE(big({})->is_zero());
  EXPECT_EQ(*big(Bytes{0x00, 0x01}), *big(Bytes{0x01}));

  const Curve c = curve();
  Int below_p = c.field.p;
  // BN_sub_word changes its operand in place, hence the copy. p - 1 is the largest reduced value;
  // p itself is not reduced.
  BN_sub_word(below_p.get(), 1);
  EXPECT_TRUE(c.field.is_reduced(below_p));
  EXPECT_FALSE(c.field.is_reduced(c.field.p));
}

// A value has an inverse only when it shares no factor with the modulus. Modulo 257 the inverse of
// 2 is 129, as 2 * 129 = 258; modulo 256 no even value has one, so the even modulus tests the
// empty answer often.
TEST(Ec512, InversesAgreeWithLibcrypto) {
  const Curve c = curve();
  const bn::Ctx ctx = bn::context();
  std::mt19937_64 rng(5);
  // Both moduli of the curve, a small odd one and an even one.
  std::vector<Int> moduli = {c.field.p, c.n, *big(Bytes{0x01, 0x01}), *big(Bytes{0x01, 0x00})};
  for (const Int& m : moduli) {
    std::vector<Int> values = {Int(), *big(Bytes{1}), *big(Bytes{2})};
    Int below = m;
    BN_sub_word(below.get(), 1);
    values.push_back(below);
    values.push_back(m);  // zero modulo m
    for (int i = 0; i < 300; ++i) {
      // 1 to 64 bytes, the most that big takes. Against the two small moduli most of these values
      // are far larger than m, so inverse must also cope with input that is not reduced.
      Bytes bytes(1 + rng() % 64);
      for (auto& b : bytes) b = static_cast<std::uint8_t>(rng());
      values.push_back(*big(bytes));
    }
    for (const Int& v : values) {
      bn::Num expected(BN_mod_inverse(nullptr, v.get(), m.get(), ctx.get()));
      const auto ours = inverse(v, m);
      // Having no inverse must agree as well. The check comes before expected is moved from and
      // before either result is used.
      ASSERT_EQ(ours.has_value(), expected != nullptr) << testing::hex(v.bytes(64));
      if (ours) {
        EXPECT_EQ(*ours, Int(std::move(expected))) << testing::hex(v.bytes(64));
      }
    }
  }
}

// An empty Point is the point at infinity, the neutral element of addition, so the checks cover it
// on either side of add, in double_ and as the result of mul.
TEST(Ec512, CurveArithmeticAgreesWithLibcrypto) {
  const Curve c = curve();
  const Oracle oracle;
  const Point g = c.g;
  EXPECT_TRUE(c.on_curve(c.g.x, c.g.y));
  // The negative of a point (x, y) is (x, p - y).
  Int neg_y;
  BN_sub(neg_y.get(), c.field.p.get(), c.g.y.get());
  EXPECT_EQ(c.add(g, Affine{c.g.x, neg_y}), std::nullopt) << "P + (-P)";
  // For equal points the slope through both would divide by zero, so add has to turn to doubling.
  // P + (-P) has the same equal x, yet must give infinity.
  EXPECT_EQ(c.add(g, g), c.double_(g));
  EXPECT_EQ(c.add(std::nullopt, g), g);
  EXPECT_EQ(c.add(g, std::nullopt), g);
  EXPECT_EQ(c.double_(std::nullopt), std::nullopt);
  // n is the order of the generator, so n·G comes round to infinity.
  EXPECT_EQ(c.mul(c.n, g), std::nullopt) << "n·G";
  EXPECT_EQ(c.mul(Int(), g), std::nullopt) << "0·G";
  EXPECT_EQ(c.mul(*big(Bytes{1}), g), g);
  // 3 is 11 in binary, the smallest scalar that takes both a doubling and an addition.
  EXPECT_EQ(c.mul(*big(Bytes{3}), g), c.add(c.double_(g), g));

  // Random scalars, and n - 1 (whose multiple is -G).
  std::mt19937_64 rng(7);
  std::vector<Int> scalars;
  Int n_minus_1 = c.n;
  BN_sub_word(n_minus_1.get(), 1);
  scalars.push_back(n_minus_1);
  for (int i = 0; i < 6; ++i) {
    Bytes k(64);
    for (auto& b : k) b = static_cast<std::uint8_t>(rng());
    // A 64-byte scalar can exceed n, which is itself 512 bits long, so mul also meets scalars that
    // are not reduced.
    scalars.push_back(*big(k));
  }
  for (const Int& k : scalars) {
    SCOPED_TRACE(testing::hex(k.bytes(64)));
    const Point ours = c.mul(k, g);
    // Must stop here on infinity, since the next line reads the coordinates.
    ASSERT_TRUE(ours);
    EXPECT_TRUE(c.on_curve(ours->x, ours->y));
    EXPECT_EQ(ours, oracle.mul_g(k));
  }
  // This expected value comes from the generator's coordinates alone and does not depend on the
  // oracle.
  EXPECT_EQ(c.mul(n_minus_1, g), (Point{Affine{c.g.x, neg_y}}));
}

// A key that is not accepted is an error, while a signature that is not accepted is a plain false.
// The signature is read first: with both unreadable, the answer is false.
TEST(Ec512, VerificationRefusals) {
  const KeyPair pair = new_key();
  Bytes digest(64);
  std::mt19937_64 rng(11);
  for (auto& b : digest) b = static_cast<std::uint8_t>(rng());
  const Bytes signature = sign(pair, digest);
  keys::Notes ignored;
  // Turns the DER signature into r and s at a fixed 64 bytes each, 128 in all, so they can be cut
  // apart by position.
  const Bytes rs = *keys::ecdsa_rs(signature, 64, ignored);
  const Bytes r(rs.begin(), rs.begin() + 64);
  const Bytes s(rs.begin() + 64, rs.end());
  const Curve c = curve();
  const Bytes p = c.field.p.bytes(64);
  const Bytes n = c.n.bytes(64);
  const Bytes& point = pair.point;
  // Offset 1 steps over the leading 04.
  const Bytes x(point.begin() + 1, point.begin() + 65);
  const Bytes y(point.begin() + 65, point.end());
  Int neg_y;
  // The negated key still lies on the curve, so it passes the key checks and fails only in the
  // signature equation: false, not an error.
  BN_sub(neg_y.get(), c.field.p.get(), big(y)->get());

  auto join = [](std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
  };
  // A DER ECDSA-Sig-Value of r and s.
  auto der_sig = [&](const Bytes& a, const Bytes& b) { return der::seq({der::uint(a), der::uint(b)}); };
  // The low 64 bytes are still r, so code that cut the number to 64 bytes would accept it; it has
  // to be refused as out of range.
  Bytes r65 = join({{0x01}, r});
  Bytes flipped_digest = digest;
  flipped_digest[5] ^= 0x10;
  Bytes off_curve = point;
  // Changes y by one. For a given x only y and p - y are on the curve, so the point leaves it.
  off_curve.back() ^= 0x01;
  // One text for each refused key. The compressed and the 06 form describe the very same point and
  // are refused too: only 04 with both coordinates, each below p, is taken.
  const std::string error = "malformed data: brainpoolP512r1 key or signature";

  struct Case {
    const char* name;
    Bytes point;
    Bytes digest;
    // Either DER or the plain 128 bytes of r and s; the table has a matching case for both.
    Bytes signature;
    std::string expected;
  } cases[] = {
      {"as signed", point, digest, signature, "true"},
      {"one bit of the digest flipped", point, flipped_digest, signature, "false"},
      {"compressed key", join({{static_cast<std::uint8_t>(0x02 | (y.back() & 1))}, x}), digest, signature, error},
      {"y replaced by p - y", join({{0x04}, x, neg_y.bytes(64)}), digest, signature, "false"},
      {"off the curve", off_curve, digest, signature, error},
      {"x equal to p", join({{0x04}, p, y}), digest, signature, error},
      {"y equal to p", join({{0x04}, x, p}), digest, signature, error},
      {"130-byte key", join({point, {0x00}}), digest, signature, error},
      {"hybrid form 06", join({{0x06}, x, y}), digest, signature, error},
      {"unreadable signature before a bad key", {0x00}, digest, {0x30, 0x01}, "false"},
      {"r = n", point, digest, der_sig(n, s), "false"},
      {"s = n", point, digest, der_sig(r, n), "false"},
      {"r = 0", point, digest, der_sig({}, s), "false"},
      {"s = 0", point, digest, der_sig(r, {}), "false"},
      {"r of 65 significant bytes", point, digest, der_sig(r65, s), "false"},
      {"raw r and s", point, digest, join({r, s}), "true"},
      {"digest longer than the order: its first 64 bytes count", point, join({digest, {0xAB, 0xCD}}), signature,
       "true"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    keys::Notes notes;
    EXPECT_EQ(shown(verify(k.point, k.digest, k.signature, notes)), k.expected);
    // The same through the public key.
    const keys::PublicKey key = keys::PublicKey::BrainpoolP512r1{k.point};
    keys::Notes notes2;
    // The digest is passed ready made, and its length is not held to the 64 bytes of SHA-512: the
    // 66-byte case has to verify here too.
    EXPECT_EQ(shown(key.verify_noting(keys::Scheme::Ecdsa{}, keys::DigestAlg::Sha512, k.digest, k.signature, notes2)),
              k.expected);
  }
}

// Each case compares the two verifiers twice, first on a genuine signature and then after a single
// bit flip. Keys are new on each run, so a failure message carries the key, digest and signature
// needed to repeat it.
TEST(Ec512, AgreesWithLibcryptoOnRandomKeysAndSignatures) {
  constexpr int kCases = 1000;
  constexpr int kThreads = 4;
  // 80 bytes is longer than the order, so that size also compares how both sides shorten a digest.
  const std::size_t kDigestSizes[] = {20, 32, 48, 64, 80};
  // Hands out the case numbers: next++ gives each number to one thread, and a thread stops at its
  // first number from kCases up.
  std::atomic<int> next = 0;
  std::atomic<int> agreed_true = 0;
  // Guards the failure list, which the threads append to; it is reported from the main thread
  // after the joins.
  std::mutex failures_lock;
  std::vector<std::string> failures;
  auto run = [&](unsigned seed) {
    std::mt19937_64 rng(seed);
    for (int i = next++; i < kCases; i = next++) {
      const KeyPair pair = new_key();
      Bytes digest(kDigestSizes[rng() % std::size(kDigestSizes)]);
      for (auto& b : digest) b = static_cast<std::uint8_t>(rng());
      Bytes signature = sign(pair, digest);
      Bytes point = pair.point;
      // The genuine round must come first, because the flip changes the digest, signature or point
      // in place.
      for (const bool flip : {false, true}) {
        if (flip) {
          // One bit of the digest, the signature or the key's coordinates.
          switch (rng() % 3) {
            // Within the first 64 bytes: the rest of a longer digest is not used.
            case 0:
              digest[rng() % std::min<std::size_t>(digest.size(), 64)] ^= static_cast<std::uint8_t>(1u << (rng() % 8));
              break;
            // The flip can land in the DER headers as well as in r or s, so both parsers are
            // compared on damaged encodings too.
            case 1: signature[rng() % signature.size()] ^= static_cast<std::uint8_t>(1u << (rng() % 8)); break;
            // Offsets 1 to 128, so the leading 04 stays and only x or y changes.
            default: point[1 + rng() % 128] ^= static_cast<std::uint8_t>(1u << (rng() % 8)); break;
          }
        }
        keys::Notes notes;
        const auto ours = verify(point, digest, signature, notes);
        const bool theirs = oracle_verify(point, digest, signature);
        // Our error and our false both count as a refusal here, as the oracle has no third answer.
        if (ours.value_or(false) != theirs) {
          const std::lock_guard lock(failures_lock);
          failures.push_back(fmt::format("case {}: ours {}, libcrypto {}; key {} digest {} signature {}", i,
                                         shown(ours), theirs, testing::hex(point), testing::hex(digest),
                                         testing::hex(signature)));
        }
        // Adds 1 only when both accept.
        agreed_true += theirs && ours.value_or(false);
      }
    }
  };
  std::vector<std::thread> threads;
  // Each thread seeds its own generator, 100 to 103. The lambda refers to locals of this test, so
  // the threads must be joined before it returns.
  for (int t = 0; t < kThreads; ++t) threads.emplace_back(run, 100 + t);
  for (auto& t : threads) t.join();
  for (const std::string& f : failures) ADD_FAILURE() << f;
  // One acceptance per case is expected, from the genuine round; a flipped input that both accept
  // would not be listed as a failure but would raise this count.
  EXPECT_EQ(agreed_true.load(), kCases) << "every unflipped signature verifies, every flipped one fails";
}

}  // namespace
}  // namespace tavrel::sign::ec512
