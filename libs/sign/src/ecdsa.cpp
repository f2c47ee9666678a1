// ECDSA on P-256, P-384, P-521, brainpoolP256r1 and brainpoolP384r1. The
// point is decoded here (libcrypto knows no compact form and takes the
// infinity encoding as a key); libcrypto then verifies over the digest as
// given, without hashing it again.
#include <fmt/format.h>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/obj_mac.h>

#include <array>
#include <string>

#include "libcrypto.h"
#include "oids.h"
#include "sign/der.h"
#include "verify.h"

namespace tavrel::sign::keys {

namespace {

struct CurveInfo {
  int nid;
  const char* group_name;
  std::size_t field_len;
};
// In the order of oids::kCurves.
constexpr std::array<CurveInfo, 5> kInfo = {{
    {NID_X9_62_prime256v1, "prime256v1", 32},
    {NID_secp384r1, "secp384r1", 48},
    {NID_secp521r1, "secp521r1", 66},
    {NID_brainpoolP256r1, "brainpoolP256r1", 32},
    {NID_brainpoolP384r1, "brainpoolP384r1", 48},
}};

// The curve y^2 = x^3 + ax + b over the prime p, and the group order n.
struct Params {
  bn::Num p = bn::zero();
  bn::Num a = bn::zero();
  bn::Num b = bn::zero();
  bn::Num n = bn::zero();
};

const Params& params(std::size_t curve) {
  static const std::array<Params, kInfo.size()> all = [] {
    std::array<Params, kInfo.size()> out;
    const bn::Ctx ctx = bn::context();
    for (std::size_t i = 0; i < out.size(); ++i) {
      const std::unique_ptr<EC_GROUP, decltype(&EC_GROUP_free)> group(
          bn::made(EC_GROUP_new_by_curve_name(kInfo[i].nid)), EC_GROUP_free);
      if (EC_GROUP_get_curve(group.get(), out[i].p.get(), out[i].a.get(), out[i].b.get(), ctx.get()) != 1 ||
          BN_copy(out[i].n.get(), EC_GROUP_get0_order(group.get())) == nullptr)
        throw std::bad_alloc();
    }
    return out;
  }();
  return all[curve];
}

void check(int ok) {
  if (ok != 1) throw std::bad_alloc();
}

// The SEC 1 point as 04 || X || Y, or nothing when it is not a point on the
// curve in one of the three forms.
std::optional<Bytes> decode_point(const Params& c, std::size_t len, ByteView point) {
  if (point.empty()) return std::nullopt;
  const std::uint8_t form = point[0];
  const bool uncompressed = form == 0x04;
  if (uncompressed ? point.size() != 1 + 2 * len
                   : (form != 0x02 && form != 0x03 && form != 0x05) || point.size() != 1 + len)
    return std::nullopt;
  const bn::QuietErrors quiet;
  const bn::Ctx ctx = bn::context();
  const bn::Num x = bn::from_bytes(point.subspan(1, len));
  if (BN_cmp(x.get(), c.p.get()) >= 0) return std::nullopt;
  // x^3 + ax + b
  const bn::Num rhs = bn::zero();
  const bn::Num t = bn::zero();
  check(BN_mod_sqr(rhs.get(), x.get(), c.p.get(), ctx.get()));
  check(BN_mod_add(rhs.get(), rhs.get(), c.a.get(), c.p.get(), ctx.get()));
  check(BN_mod_mul(rhs.get(), rhs.get(), x.get(), c.p.get(), ctx.get()));
  check(BN_mod_add(rhs.get(), rhs.get(), c.b.get(), c.p.get(), ctx.get()));

  bn::Num y;
  if (uncompressed) {
    y = bn::from_bytes(point.subspan(1 + len));
    if (BN_cmp(y.get(), c.p.get()) >= 0) return std::nullopt;
  } else {
    y.reset(BN_mod_sqrt(nullptr, rhs.get(), c.p.get(), ctx.get()));
    if (!y) return std::nullopt;  // x^3 + ax + b is no square: no point has this x
    const bn::Num other = bn::zero();
    check(BN_sub(other.get(), c.p.get(), y.get()));
    const bool swap =
        form == 0x05 ? !BN_is_zero(y.get()) && BN_cmp(other.get(), y.get()) < 0 : BN_is_odd(y.get()) != (form == 0x03);
    if (swap) {
      if (BN_is_zero(y.get())) return std::nullopt;  // y = 0 has no odd twin
      y.reset(bn::made(BN_dup(other.get())));
    }
  }
  check(BN_mod_sqr(t.get(), y.get(), c.p.get(), ctx.get()));
  if (BN_cmp(t.get(), rhs.get()) != 0) return std::nullopt;

  Bytes out{0x04};
  const Bytes xb = bn::to_bytes(x.get(), len);
  const Bytes yb = bn::to_bytes(y.get(), len);
  out.insert(out.end(), xb.begin(), xb.end());
  out.insert(out.end(), yb.begin(), yb.end());
  return out;
}

}  // namespace

SignResult<bool> verify_ecdsa(std::size_t curve, ByteView point, ByteView digest, ByteView signature, Notes& notes) {
  const CurveInfo& info = kInfo.at(curve);
  const Params& c = params(curve);
  std::optional<Bytes> q = decode_point(c, info.field_len, point);
  if (!q) {
    // "ECDSA P-256" names the key "P-256 key".
    const std::string_view what = oids::kCurves[curve].description;
    return der::bad(fmt::format("{} key", what.substr(what.find(' ') + 1)));
  }
  const std::optional<Bytes> rs = ecdsa_rs(signature, info.field_len, notes);
  if (!rs) return false;
  const ByteView r = ByteView(*rs).first(info.field_len);
  const ByteView s = ByteView(*rs).subspan(info.field_len);
  for (const ByteView v : {r, s}) {
    const bn::Num value = bn::from_bytes(v);
    if (BN_is_zero(value.get()) || BN_cmp(value.get(), c.n.get()) >= 0) return false;
  }
  const Bytes sig = der::seq({der::uint(r), der::uint(s)});

  const bn::QuietErrors quiet;
  std::string group(info.group_name);
  OSSL_PARAM key_params[] = {
      OSSL_PARAM_construct_utf8_string(OSSL_PKEY_PARAM_GROUP_NAME, group.data(), 0),
      OSSL_PARAM_construct_octet_string(OSSL_PKEY_PARAM_PUB_KEY, q->data(), q->size()),
      OSSL_PARAM_construct_end(),
  };
  const evp::PkeyCtx make(bn::made(EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr)));
  EVP_PKEY* raw = nullptr;
  if (EVP_PKEY_fromdata_init(make.get()) != 1 ||
      EVP_PKEY_fromdata(make.get(), &raw, EVP_PKEY_PUBLIC_KEY, key_params) != 1)
    return std::unexpected(SignError::failed("libcrypto refused a decoded elliptic-curve key"));
  const evp::Pkey key(raw);
  const evp::PkeyCtx ctx(bn::made(EVP_PKEY_CTX_new_from_pkey(nullptr, key.get(), nullptr)));
  if (EVP_PKEY_verify_init(ctx.get()) != 1)
    return std::unexpected(SignError::failed("ECDSA verification failed to start"));
  // An empty digest still needs a valid pointer.
  static constexpr std::uint8_t kNothing = 0;
  const std::uint8_t* tbs = digest.empty() ? &kNothing : digest.data();
  return EVP_PKEY_verify(ctx.get(), sig.data(), sig.size(), tbs, digest.size()) == 1;
}

}  // namespace tavrel::sign::keys
