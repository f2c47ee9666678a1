// Strict Ed25519. libcrypto checks the equation but takes small-order keys
// and signature points (the identity key with R the identity and S = 0
// verifies any message there), so the RFC 8032 checks it leaves out are made
// here first, on plain big integers: the values are public.
#include <openssl/evp.h>

#include <algorithm>
#include <array>

#include "libcrypto.h"
#include "sign/der.h"
#include "verify.h"

namespace tavrel::sign::keys {

namespace {

void check(int ok) {
  if (ok != 1) throw std::bad_alloc();
}

bn::Num from_hex(const char* text) {
  BIGNUM* n = nullptr;
  if (BN_hex2bn(&n, text) == 0) throw std::bad_alloc();
  return bn::Num(n);
}

// The prime 2^255 - 19, the curve constant d and the group order L.
struct Constants {
  bn::Num p = from_hex("7fffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffed");
  bn::Num d = from_hex("52036cee2b6ffe738cc740797779e89800700a4d4141d8ab75eb4dca135978a3");
  bn::Num l = from_hex("1000000000000000000000000000000014def9dea2f79cd65812631a5cf5d3ed");
};

const Constants& constants() {
  static const Constants c;
  return c;
}

struct Point {
  bn::Num x;
  bn::Num y;
};

// A 32-byte little-endian number.
bn::Num from_le(ByteView bytes) {
  return bn::Num(bn::made(BN_lebin2bn(bytes.data(), static_cast<int>(bytes.size()), nullptr)));
}

// RFC 8032, section 5.1.3: y below p, x recovered from y with the sign bit.
std::optional<Point> decode(ByteView encoded, BN_CTX* ctx) {
  const Constants& c = constants();
  std::array<std::uint8_t, 32> le{};
  std::copy(encoded.begin(), encoded.end(), le.begin());
  const bool x_odd = (le[31] & 0x80) != 0;
  le[31] &= 0x7F;
  bn::Num y = from_le(le);
  if (BN_cmp(y.get(), c.p.get()) >= 0) return std::nullopt;
  const bn::Num yy = bn::zero();
  const bn::Num u = bn::zero();
  const bn::Num v = bn::zero();
  check(BN_mod_sqr(yy.get(), y.get(), c.p.get(), ctx));
  check(BN_mod_sub(u.get(), yy.get(), BN_value_one(), c.p.get(), ctx));
  check(BN_mod_mul(v.get(), c.d.get(), yy.get(), c.p.get(), ctx));
  check(BN_mod_add(v.get(), v.get(), BN_value_one(), c.p.get(), ctx));
  // x^2 = u / v; v is never zero (d is not a square), but stay safe.
  const bn::Num v_inv(BN_mod_inverse(nullptr, v.get(), c.p.get(), ctx));
  if (!v_inv) return std::nullopt;
  check(BN_mod_mul(u.get(), u.get(), v_inv.get(), c.p.get(), ctx));
  bn::Num x(BN_mod_sqrt(nullptr, u.get(), c.p.get(), ctx));
  if (!x) return std::nullopt;
  if (BN_is_zero(x.get()) && x_odd) return std::nullopt;
  if ((BN_is_odd(x.get()) != 0) != x_odd) check(BN_sub(x.get(), c.p.get(), x.get()));
  return Point{std::move(x), std::move(y)};
}

// 2P: x' = 2xy / (1 + d x^2 y^2), y' = (y^2 + x^2) / (1 - d x^2 y^2).
std::optional<Point> twice(const Point& pt, BN_CTX* ctx) {
  const Constants& c = constants();
  const BIGNUM* p = c.p.get();
  Point out{bn::zero(), bn::zero()};
  const bn::Num xx = bn::zero();
  const bn::Num yy = bn::zero();
  const bn::Num t = bn::zero();
  const bn::Num den = bn::zero();
  check(BN_mod_sqr(xx.get(), pt.x.get(), p, ctx));
  check(BN_mod_sqr(yy.get(), pt.y.get(), p, ctx));
  check(BN_mod_mul(t.get(), xx.get(), yy.get(), p, ctx));
  check(BN_mod_mul(t.get(), t.get(), c.d.get(), p, ctx));
  check(BN_mod_add(den.get(), BN_value_one(), t.get(), p, ctx));
  bn::Num inv(BN_mod_inverse(nullptr, den.get(), p, ctx));
  if (!inv) return std::nullopt;
  check(BN_mod_mul(out.x.get(), pt.x.get(), pt.y.get(), p, ctx));
  check(BN_mod_lshift1(out.x.get(), out.x.get(), p, ctx));
  check(BN_mod_mul(out.x.get(), out.x.get(), inv.get(), p, ctx));
  check(BN_mod_sub(den.get(), BN_value_one(), t.get(), p, ctx));
  inv.reset(BN_mod_inverse(nullptr, den.get(), p, ctx));
  if (!inv) return std::nullopt;
  check(BN_mod_add(out.y.get(), yy.get(), xx.get(), p, ctx));
  check(BN_mod_mul(out.y.get(), out.y.get(), inv.get(), p, ctx));
  return out;
}

// Whether 8P is the identity (0, 1): the point has order 1, 2, 4 or 8.
bool small_order(const Point& pt, BN_CTX* ctx) {
  std::optional<Point> q = twice(pt, ctx);
  for (int i = 0; i < 2 && q; ++i) q = twice(*q, ctx);
  return !q || (BN_is_zero(q->x.get()) && BN_is_one(q->y.get()));
}

}  // namespace

SignResult<bool> verify_ed25519(ByteView key, ByteView message, ByteView signature) {
  const bn::QuietErrors quiet;
  const bn::Ctx ctx = bn::context();
  const std::optional<Point> a = key.size() == 32 ? decode(key, ctx.get()) : std::nullopt;
  if (!a) return der::bad("Ed25519 key");
  if (signature.size() != 64) return false;
  if (small_order(*a, ctx.get())) return false;
  const std::optional<Point> r = decode(signature.first(32), ctx.get());
  if (!r || small_order(*r, ctx.get())) return false;
  const bn::Num s = from_le(signature.subspan(32));
  if (BN_cmp(s.get(), constants().l.get()) >= 0) return false;

  const evp::Pkey pkey(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key.data(), key.size()));
  const evp::MdCtx md(bn::made(EVP_MD_CTX_new()));
  if (!pkey || EVP_DigestVerifyInit(md.get(), nullptr, nullptr, nullptr, pkey.get()) != 1)
    return std::unexpected(SignError::failed("Ed25519 verification failed to start"));
  static constexpr std::uint8_t kNothing = 0;
  const std::uint8_t* tbs = message.empty() ? &kNothing : message.data();
  return EVP_DigestVerify(md.get(), signature.data(), signature.size(), tbs, message.size()) == 1;
}

}  // namespace tavrel::sign::keys
