// ECDSA signing on P-256 and P-384 (SEC 1) with the nonce of RFC 6979,
// section 3.2. libcrypto does the point multiplication k·G (its ladder and
// its P-256 code are constant-time) and the Montgomery products; the
// inversion of k is a constant-time exponentiation, and the one sum that
// involves the secret scalar is added here without branches.
#include "ec_sign.h"

#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/obj_mac.h>

#include <array>
#include <memory>
#include <stdexcept>

#include "libcrypto.h"
#include "sign/der.h"
#include "sign/private_key.h"

namespace tavrel::sign::keys::ec {

namespace {

struct GroupFree {
  void operator()(EC_GROUP* g) const { EC_GROUP_free(g); }
};
struct MontFree {
  void operator()(BN_MONT_CTX* m) const { BN_MONT_CTX_free(m); }
};
struct PointFree {
  void operator()(EC_POINT* p) const { EC_POINT_free(p); }
};
struct MacCtxFree {
  void operator()(EVP_MAC_CTX* c) const { EVP_MAC_CTX_free(c); }
};
using Point = std::unique_ptr<EC_POINT, PointFree>;

// Process-wide and read-only once made: libcrypto allows sharing them
// between threads.
struct Group {
  std::unique_ptr<EC_GROUP, GroupFree> group;
  std::unique_ptr<BN_MONT_CTX, MontFree> mont;  // modulo the order n
  bn::Num n_minus_2 = bn::zero();
  std::array<std::uint8_t, 48> n_bytes{};
  std::size_t len = 0;
  const char* hmac_digest = nullptr;

  const BIGNUM* n() const { return EC_GROUP_get0_order(group.get()); }
};

const Group& group(Curve curve) {
  static const std::array<Group, 2> groups = [] {
    std::array<Group, 2> out;
    const std::array<std::pair<int, const char*>, 2> made = {
        {{NID_X9_62_prime256v1, "SHA256"}, {NID_secp384r1, "SHA384"}}};
    const bn::Ctx ctx = bn::context();
    for (std::size_t i = 0; i < out.size(); ++i) {
      Group& g = out[i];
      g.group.reset(bn::made(EC_GROUP_new_by_curve_name(made[i].first)));
      g.len = i == 0 ? 32 : 48;
      g.hmac_digest = made[i].second;
      g.mont.reset(bn::made(BN_MONT_CTX_new()));
      if (BN_MONT_CTX_set(g.mont.get(), g.n(), ctx.get()) != 1 || BN_copy(g.n_minus_2.get(), g.n()) == nullptr ||
          BN_sub_word(g.n_minus_2.get(), 2) != 1 || BN_bn2binpad(g.n(), g.n_bytes.data(), static_cast<int>(g.len)) < 0)
        throw std::bad_alloc();
    }
    return out;
  }();
  return groups[static_cast<std::size_t>(curve)];
}

void check(int ok) {
  if (ok != 1) throw std::bad_alloc();
}

// A big integer that holds a secret: computed in constant time where
// libcrypto offers it, and cleared when freed.
bn::SecretNum secret() {
  bn::SecretNum n(bn::made(BN_new()));
  BN_set_flags(n.get(), BN_FLG_CONSTTIME);
  return n;
}

// HMAC over one hash function, rekeyed for every value (HMAC_K(...) of RFC
// 6979).
class Hmac {
 public:
  explicit Hmac(const char* digest) {
    static EVP_MAC* const mac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
    ctx_.reset(bn::made(EVP_MAC_CTX_new(bn::made(mac))));
    OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, const_cast<char*>(digest), 0),
        OSSL_PARAM_construct_end(),
    };
    check(EVP_MAC_CTX_set_params(ctx_.get(), params));
  }

  // HMAC_key(parts...) into `out`, which has the hash's length.
  void operator()(ByteView key, std::initializer_list<ByteView> parts, SecretBytes& out) {
    check(EVP_MAC_init(ctx_.get(), key.data(), key.size(), nullptr));
    for (const ByteView part : parts) check(EVP_MAC_update(ctx_.get(), part.data(), part.size()));
    std::size_t written = 0;
    check(EVP_MAC_final(ctx_.get(), out.data(), &written, out.size()));
    if (written != out.size()) throw std::runtime_error("HMAC length");
  }

 private:
  std::unique_ptr<EVP_MAC_CTX, MacCtxFree> ctx_;
};

// (a + b) mod n for a, b < n, all `len` big-endian bytes, with no branch or
// index that depends on the values.
void add_mod(std::uint8_t* out, const std::uint8_t* a, const std::uint8_t* b, const std::uint8_t* n, std::size_t len) {
  std::array<std::uint8_t, 48> sum{};
  std::array<std::uint8_t, 48> diff{};
  unsigned carry = 0;
  for (std::size_t i = len; i-- > 0;) {
    const unsigned t = unsigned{a[i]} + b[i] + carry;
    sum[i] = static_cast<std::uint8_t>(t);
    carry = t >> 8;
  }
  unsigned borrow = 0;
  for (std::size_t i = len; i-- > 0;) {
    const unsigned t = unsigned{sum[i]} - n[i] - borrow;
    diff[i] = static_cast<std::uint8_t>(t);
    borrow = (t >> 8) & 1;
  }
  // The sum reaches n when it carried out, or when subtracting n borrowed
  // nothing.
  const auto mask = static_cast<std::uint8_t>(0 - (carry | (borrow ^ 1)));
  for (std::size_t i = 0; i < len; ++i) out[i] = static_cast<std::uint8_t>((diff[i] & mask) | (sum[i] & ~mask));
  wipe(sum.data(), sum.size());
  wipe(diff.data(), diff.size());
}

// The leftmost `len` bytes of a digest as an integer (bits2int of RFC 6979
// for a group order of whole bytes), reduced modulo n once: the result of
// bits2octets, and the e of ECDSA.
Bytes reduced_digest(const Group& g, ByteView digest) {
  const ByteView left = digest.size() > g.len ? digest.first(g.len) : digest;
  const bn::Num e = bn::from_bytes(left);
  if (BN_cmp(e.get(), g.n()) >= 0) check(BN_sub(e.get(), e.get(), g.n()));
  return bn::to_bytes(e.get(), g.len);
}

}  // namespace

std::size_t scalar_len(Curve curve) { return group(curve).len; }

bool in_range(Curve curve, ByteView scalar) {
  const Group& g = group(curve);
  const bn::Num v = bn::from_bytes(scalar);
  return !BN_is_zero(v.get()) && BN_cmp(v.get(), g.n()) < 0;
}

Bytes public_point(Curve curve, ByteView d) {
  const Group& g = group(curve);
  const bn::Ctx ctx = bn::context();
  const bn::SecretNum scalar = secret();
  check(BN_bin2bn(d.data(), static_cast<int>(d.size()), scalar.get()) != nullptr);
  const Point point(bn::made(EC_POINT_new(g.group.get())));
  check(EC_POINT_mul(g.group.get(), point.get(), scalar.get(), nullptr, nullptr, ctx.get()));
  Bytes out(1 + 2 * g.len);
  if (EC_POINT_point2oct(g.group.get(), point.get(), POINT_CONVERSION_UNCOMPRESSED, out.data(), out.size(),
                         ctx.get()) != out.size())
    throw std::bad_alloc();
  return out;
}

Bytes sign(Curve curve, ByteView d, ByteView digest) {
  const Group& g = group(curve);
  const std::size_t len = g.len;
  const bn::Ctx ctx = bn::context();
  const Bytes e = reduced_digest(g, digest);

  // HMAC-DRBG seeded with the key and the digest (RFC 6979, 3.2 b to g).
  Hmac hmac(g.hmac_digest);
  SecretBytes v(len, 0x01);
  SecretBytes k_mac(len, 0x00);
  const std::uint8_t zero = 0x00;
  const std::uint8_t one = 0x01;
  hmac(k_mac, {v, ByteView(&zero, 1), d, e}, k_mac);
  hmac(k_mac, {v}, v);
  hmac(k_mac, {v, ByteView(&one, 1), d, e}, k_mac);
  hmac(k_mac, {v}, v);

  const bn::SecretNum dn = secret();
  const bn::SecretNum k = secret();
  const bn::SecretNum k_inv = secret();
  const bn::SecretNum rd = secret();
  const bn::SecretNum sum = secret();
  const bn::Num r = bn::zero();
  const bn::Num s = bn::zero();
  const bn::Num x = bn::zero();
  check(BN_bin2bn(d.data(), static_cast<int>(d.size()), dn.get()) != nullptr);
  check(BN_to_montgomery(dn.get(), dn.get(), g.mont.get(), ctx.get()));
  const Point point(bn::made(EC_POINT_new(g.group.get())));
  SecretBytes rd_bytes(len);
  SecretBytes sum_bytes(len);
  for (;;) {
    // The HMAC's output has the order's length, so one block is a candidate.
    hmac(k_mac, {v}, v);
    check(BN_bin2bn(v.data(), static_cast<int>(len), k.get()) != nullptr);
    if (!BN_is_zero(k.get()) && BN_cmp(k.get(), g.n()) < 0) {
      check(EC_POINT_mul(g.group.get(), point.get(), k.get(), nullptr, nullptr, ctx.get()));
      check(EC_POINT_get_affine_coordinates(g.group.get(), point.get(), x.get(), nullptr, ctx.get()));
      check(BN_nnmod(r.get(), x.get(), g.n(), ctx.get()));
      if (!BN_is_zero(r.get())) {
        // s = k^-1 (e + r d) mod n; the inverse by Fermat, n being prime.
        check(BN_mod_exp_mont_consttime(k_inv.get(), k.get(), g.n_minus_2.get(), g.n(), ctx.get(), g.mont.get()));
        check(BN_mod_mul_montgomery(rd.get(), r.get(), dn.get(), g.mont.get(), ctx.get()));
        check(BN_bn2binpad(rd.get(), rd_bytes.data(), static_cast<int>(len)) >= 0);
        add_mod(sum_bytes.data(), e.data(), rd_bytes.data(), g.n_bytes.data(), len);
        check(BN_bin2bn(sum_bytes.data(), static_cast<int>(len), sum.get()) != nullptr);
        check(BN_to_montgomery(k_inv.get(), k_inv.get(), g.mont.get(), ctx.get()));
        check(BN_mod_mul_montgomery(s.get(), k_inv.get(), sum.get(), g.mont.get(), ctx.get()));
        if (!BN_is_zero(s.get())) break;
      }
    }
    // Another candidate (RFC 6979, 3.2 h.3).
    hmac(k_mac, {v, ByteView(&zero, 1)}, k_mac);
    hmac(k_mac, {v}, v);
  }
  return der::seq({der::uint(bn::to_bytes(r.get(), len)), der::uint(bn::to_bytes(s.get(), len))});
}

std::optional<Bytes> der_from_raw(Curve curve, ByteView raw) {
  const std::size_t len = scalar_len(curve);
  if (raw.size() != 2 * len) return std::nullopt;
  const ByteView r = raw.first(len);
  const ByteView s = raw.subspan(len);
  if (!in_range(curve, r) || !in_range(curve, s)) return std::nullopt;
  return der::seq({der::uint(r), der::uint(s)});
}

}  // namespace tavrel::sign::keys::ec
