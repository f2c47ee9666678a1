// brainpoolP512r1 arithmetic on libcrypto's big integers, in ordinary form,
// every product reduced right after it is made.
#include "ec512.h"

#include <algorithm>
#include <array>

#include "sign/der.h"

namespace tavrel::sign::ec512 {

namespace {

// RFC 5639, section 3.7: p, A, B, the base point x and y, and the order q.
constexpr std::string_view kP =
    "AADD9DB8DBE9C48B3FD4E6AE33C9FC07CB308DB3B3C9D20ED6639CCA703308717D4D9B009B"
    "C66842AECDA12AE6A380E62881FF2F2D82C68528AA"
    "6056583A48F3";
constexpr std::string_view kA =
    "7830A3318B603B89E2327145AC234CC594CBDD8D3DF91610A83441CAEA9863BC2DED5D5AA8"
    "253AA10A2EF1C98B9AC8B57F1117A72BF2C7B9E7"
    "C1AC4D77FC94CA";
constexpr std::string_view kB =
    "3DF91610A83441CAEA9863BC2DED5D5AA8253AA10A2EF1C98B9AC8B57F1117A72BF2C7B9E7"
    "C1AC4D77FC94CADC083E67984050B75EBAE5DD28"
    "09BD638016F723";
constexpr std::string_view kGx =
    "81AEE4BDD82ED9645A21322E9C4C6A9385ED9F70B5D916C1B43B62EEF4D0098EFF3B1F78E2"
    "D0D48D50D1687B93B97D5F7C6D5047406A5E688B"
    "352209BCB9F822";
constexpr std::string_view kGy =
    "7DDE385D566332ECC0EABFA9CF7822FDF209F70024A57B1AA000C55B881F8111B2DCDE494A"
    "5F485E5BCA4BD88A2763AED1CA2B2FA8F0540678"
    "CD1E0F3AD80892";
constexpr std::string_view kN =
    "AADD9DB8DBE9C48B3FD4E6AE33C9FC07CB308DB3B3C9D20ED6639CCA70330870553E5C414C"
    "A92619418661197FAC10471DB1D381085DDADDB5"
    "8796829CA90069";

constexpr std::size_t kBytes = 64;

void check(int ok) {
  if (ok != 1) throw std::bad_alloc();
}

// The modular operations, each on reduced operands.
Int add_mod(const Int& a, const Int& b, const Int& m, BN_CTX* ctx) {
  Int r;
  check(BN_mod_add(r.get(), a.get(), b.get(), m.get(), ctx));
  return r;
}
Int sub_mod(const Int& a, const Int& b, const Int& m, BN_CTX* ctx) {
  Int r;
  check(BN_mod_sub(r.get(), a.get(), b.get(), m.get(), ctx));
  return r;
}
Int mul_mod(const Int& a, const Int& b, const Int& m, BN_CTX* ctx) {
  Int r;
  check(BN_mod_mul(r.get(), a.get(), b.get(), m.get(), ctx));
  return r;
}
Int reduce(const Int& a, const Int& m, BN_CTX* ctx) {
  Int r;
  check(BN_nnmod(r.get(), a.get(), m.get(), ctx));
  return r;
}
// Inversion is the one operation of every addition and doubling that
// libcrypto's general big integers make slow (its binary algorithm makes a
// call per bit). Here it is the binary extended Euclidean algorithm with the
// steps batched (Pornin, "Optimized Binary GCD for Modular Inversion",
// 2020): 31 steps at a time run on 64-bit approximations of a and b (their
// low 31 bits and top 33 bits, which decide every parity and comparison),
// and their combined effect is then applied to the 512-bit values once.
using Limbs = std::array<std::uint64_t, 8>;
// A signed value in two's complement, one limb wider.
using Wide = std::array<std::uint64_t, 9>;

constexpr int kBatch = 31;
constexpr std::uint64_t kBatchMask = (std::uint64_t{1} << kBatch) - 1;

Limbs limbs_of(const Int& v) {
  std::array<std::uint8_t, kBytes> le{};
  if (BN_bn2lebinpad(v.get(), le.data(), static_cast<int>(le.size())) < 0) throw std::bad_alloc();
  Limbs out{};
  for (std::size_t i = 0; i < kBytes; ++i) out[i / 8] |= std::uint64_t{le[i]} << (8 * (i % 8));
  return out;
}

Int int_of(const Limbs& v) {
  std::array<std::uint8_t, kBytes> le{};
  for (std::size_t i = 0; i < kBytes; ++i) le[i] = static_cast<std::uint8_t>(v[i / 8] >> (8 * (i % 8)));
  return Int(bn::Num(bn::made(BN_lebin2bn(le.data(), static_cast<int>(le.size()), nullptr))));
}

int bit_length(const Limbs& v) {
  for (std::size_t i = v.size(); i-- > 0;)
    if (v[i] != 0) return static_cast<int>(64 * i) + 64 - __builtin_clzll(v[i]);
  return 0;
}

// 64 bits of v from bit `at` on (bits past the top are zero).
std::uint64_t bits_at(const Limbs& v, int at) {
  const auto word = static_cast<std::size_t>(at / 64);
  const int shift = at % 64;
  std::uint64_t out = v[word] >> shift;
  if (shift != 0 && word + 1 < v.size()) out |= v[word + 1] << (64 - shift);
  return out;
}

bool negative(const Wide& w) { return (w.back() >> 63) != 0; }

void negate(Wide& w) {
  unsigned __int128 carry = 1;
  for (auto& limb : w) {
    carry += static_cast<std::uint64_t>(~limb);
    limb = static_cast<std::uint64_t>(carry);
    carry >>= 64;
  }
}

// x·f + y·g for unsigned x, y and signed factors below 2^32 in size.
Wide combine(const Limbs& x, std::int64_t f, const Limbs& y, std::int64_t g) {
  Wide out{};
  __int128 carry = 0;
  for (std::size_t i = 0; i < x.size(); ++i) {
    carry += static_cast<__int128>(x[i]) * f + static_cast<__int128>(y[i]) * g;
    out[i] = static_cast<std::uint64_t>(carry);
    carry >>= 64;  // arithmetic: the floor, so the sign carries on
  }
  out.back() = static_cast<std::uint64_t>(carry);
  return out;
}

// w + t·m for the unsigned t below 2^32.
void add_multiple(Wide& w, const Limbs& m, std::uint64_t t) {
  unsigned __int128 carry = 0;
  for (std::size_t i = 0; i < m.size(); ++i) {
    carry += static_cast<unsigned __int128>(m[i]) * t + w[i];
    w[i] = static_cast<std::uint64_t>(carry);
    carry >>= 64;
  }
  w.back() += static_cast<std::uint64_t>(carry);
}

// w / 2^31, rounding down; exact where the callers use it.
void shift_down(Wide& w) {
  for (std::size_t i = 0; i + 1 < w.size(); ++i) w[i] = w[i] >> kBatch | w[i + 1] << (64 - kBatch);
  w.back() = static_cast<std::uint64_t>(static_cast<std::int64_t>(w.back()) >> kBatch);
}

// w ± m, and whether w ≥ m for a non-negative w.
void add_m(Wide& w, const Limbs& m, bool subtract) {
  __int128 carry = 0;
  for (std::size_t i = 0; i < w.size(); ++i) {
    const __int128 term = i < m.size() ? static_cast<__int128>(m[i]) : 0;
    carry += static_cast<__int128>(w[i]) + (subtract ? -term : term);
    w[i] = static_cast<std::uint64_t>(carry);
    carry >>= 64;
  }
}
bool at_least(const Wide& w, const Limbs& m) {
  if (w.back() != 0) return true;
  for (std::size_t i = m.size(); i-- > 0;)
    if (w[i] != m[i]) return w[i] > m[i];
  return true;
}

// (x·f + y·g) / 2^31 modulo m, for x and y in [0, m): the division by
// adding the multiple of m that clears the low 31 bits.
Limbs combine_mod(const Limbs& x, std::int64_t f, const Limbs& y, std::int64_t g, const Limbs& m,
                  std::uint64_t m_neg_inv) {
  Wide w = combine(x, f, y, g);
  add_multiple(w, m, (w[0] * m_neg_inv) & kBatchMask);
  shift_down(w);
  while (negative(w)) add_m(w, m, false);
  while (at_least(w, m)) add_m(w, m, true);
  Limbs out{};
  std::copy(w.begin(), w.begin() + static_cast<std::ptrdiff_t>(out.size()), out.begin());
  return out;
}

// The inverse of y in [0, m) modulo the odd m of at most 512 bits, keeping
// a = u·y and b = v·y modulo m; nothing when there is none (or, never seen,
// when the batches did not bring a to zero).
std::optional<Limbs> batched_inverse(const Limbs& y, const Limbs& m) {
  // -m^-1 modulo 2^64 by Newton's iteration (each step doubles the bits).
  std::uint64_t inv = m[0];
  for (int i = 0; i < 5; ++i) inv *= 2 - m[0] * inv;
  const std::uint64_t m_neg_inv = 0 - inv;

  Limbs a = y;
  Limbs b = m;
  Limbs u{1};
  Limbs v{};
  // 2·512 - 1 steps suffice; the bound only keeps a fault from looping.
  constexpr int kRounds = 3 * ((2 * 512 - 1 + kBatch - 1) / kBatch);
  for (int round = 0; round < kRounds && bit_length(a) != 0; ++round) {
    const int n = std::max({bit_length(a), bit_length(b), 64});
    std::uint64_t fa = (a[0] & kBatchMask) | bits_at(a, n - kBatch - 2) << kBatch;
    std::uint64_t fb = (b[0] & kBatchMask) | bits_at(b, n - kBatch - 2) << kBatch;
    std::int64_t f0 = 1, g0 = 0, f1 = 0, g1 = 1;
    for (int j = 0; j < kBatch; ++j) {
      if ((fa & 1) != 0) {
        if (fa < fb) {
          std::swap(fa, fb);
          std::swap(f0, f1);
          std::swap(g0, g1);
        }
        fa = (fa - fb) >> 1;
        f0 -= f1;
        g0 -= g1;
      } else {
        fa >>= 1;
      }
      f1 *= 2;
      g1 *= 2;
    }
    Wide na = combine(a, f0, b, g0);
    Wide nb = combine(a, f1, b, g1);
    shift_down(na);
    shift_down(nb);
    if (negative(na)) {
      negate(na);
      f0 = -f0;
      g0 = -g0;
    }
    if (negative(nb)) {
      negate(nb);
      f1 = -f1;
      g1 = -g1;
    }
    if (na.back() != 0 || nb.back() != 0) return std::nullopt;  // not reached: a and b only shrink
    std::copy(na.begin(), na.begin() + 8, a.begin());
    std::copy(nb.begin(), nb.begin() + 8, b.begin());
    const Limbs nu = combine_mod(u, f0, v, g0, m, m_neg_inv);
    v = combine_mod(u, f1, v, g1, m, m_neg_inv);
    u = nu;
  }
  const Limbs one{1};
  if (bit_length(a) != 0 || b != one) return std::nullopt;  // b is gcd(y, m)
  return v;
}

}  // namespace

std::optional<Int> inverse(const Int& a, const Int& m) {
  const bn::Ctx ctx = bn::context();
  const Int reduced = reduce(a, m, ctx.get());
  if (BN_is_zero(reduced.get())) return std::nullopt;
  if (BN_is_odd(m.get()) && BN_num_bits(m.get()) <= static_cast<int>(8 * kBytes) && BN_num_bits(m.get()) > 1) {
    if (auto r = batched_inverse(limbs_of(reduced), limbs_of(m))) return int_of(*r);
  }
  // Any other modulus, and the last word where the batches found none.
  const bn::QuietErrors quiet;
  bn::Num r(BN_mod_inverse(nullptr, reduced.get(), m.get(), ctx.get()));
  if (!r) return std::nullopt;
  return Int(std::move(r));
}

namespace {

Int small(std::uint8_t v) { return *big(ByteView(&v, 1)); }

}  // namespace

std::optional<Int> big(ByteView bytes) {
  if (bytes.size() > kBytes) return std::nullopt;
  return Int(bn::from_bytes(bytes));
}

std::optional<Int> hex(std::string_view text) {
  if (text.size() != 2 * kBytes) return std::nullopt;
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  Bytes bytes(kBytes);
  for (std::size_t i = 0; i < kBytes; ++i) {
    const int high = digit(text[2 * i]);
    const int low = digit(text[2 * i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    bytes[i] = static_cast<std::uint8_t>(high << 4 | low);
  }
  return big(bytes);
}

bool Field::is_reduced(const Int& v) const { return BN_cmp(v.get(), p.get()) < 0; }

Curve::Curve(Field field, Int a, Int b, Affine g, Int n)
    : field(std::move(field)),
      a(std::move(a)),
      b(std::move(b)),
      g(std::move(g)),
      n(std::move(n)),
      ctx_(bn::context()) {}

std::optional<Curve> Curve::brainpool_p512r1() {
  auto p = hex(kP);
  auto a = hex(kA);
  auto b = hex(kB);
  auto gx = hex(kGx);
  auto gy = hex(kGy);
  auto n = hex(kN);
  if (!p || !a || !b || !gx || !gy || !n) return std::nullopt;
  return Curve(Field{std::move(*p)}, std::move(*a), std::move(*b), Affine{std::move(*gx), std::move(*gy)},
               std::move(*n));
}

bool Curve::on_curve(const Int& x, const Int& y) const {
  BN_CTX* ctx = ctx_.get();
  const Int& p = field.p;
  const Int left = mul_mod(y, y, p, ctx);
  Int right = mul_mod(mul_mod(x, x, p, ctx), x, p, ctx);
  right = add_mod(right, mul_mod(a, x, p, ctx), p, ctx);
  right = add_mod(right, b, p, ctx);
  return left == right;
}

Point Curve::add(const Point& pp, const Point& qq) const {
  if (!pp) return qq;
  if (!qq) return pp;
  const Affine& P = *pp;
  const Affine& Q = *qq;
  if (P.x == Q.x) {
    if (P.y == Q.y) return double_(pp);
    return std::nullopt;  // Q = -P
  }
  BN_CTX* ctx = ctx_.get();
  const Int& p = field.p;
  const auto inv = inverse(sub_mod(Q.x, P.x, p, ctx), p);
  if (!inv) return std::nullopt;
  const Int lambda = mul_mod(sub_mod(Q.y, P.y, p, ctx), *inv, p, ctx);
  Int x = sub_mod(sub_mod(mul_mod(lambda, lambda, p, ctx), P.x, p, ctx), Q.x, p, ctx);
  Int y = sub_mod(mul_mod(lambda, sub_mod(P.x, x, p, ctx), p, ctx), P.y, p, ctx);
  return Affine{std::move(x), std::move(y)};
}

Point Curve::double_(const Point& pp) const {
  if (!pp || pp->y.is_zero()) return std::nullopt;
  const Affine& P = *pp;
  BN_CTX* ctx = ctx_.get();
  const Int& p = field.p;
  const auto inv = inverse(mul_mod(small(2), P.y, p, ctx), p);
  if (!inv) return std::nullopt;
  const Int numerator = add_mod(mul_mod(small(3), mul_mod(P.x, P.x, p, ctx), p, ctx), a, p, ctx);
  const Int lambda = mul_mod(numerator, *inv, p, ctx);
  Int x = sub_mod(sub_mod(mul_mod(lambda, lambda, p, ctx), P.x, p, ctx), P.x, p, ctx);
  Int y = sub_mod(mul_mod(lambda, sub_mod(P.x, x, p, ctx), p, ctx), P.y, p, ctx);
  return Affine{std::move(x), std::move(y)};
}

Point Curve::mul(const Int& k, const Point& pp) const {
  Point r;
  for (int bit = BN_num_bits(k.get()) - 1; bit >= 0; --bit) {
    r = double_(r);
    if (BN_is_bit_set(k.get(), bit)) r = add(r, pp);
  }
  return r;
}

SignResult<bool> verify(ByteView point, ByteView digest, ByteView signature, keys::Notes& notes) {
  const std::optional<Bytes> rs = keys::ecdsa_rs(signature, kBytes, notes);
  if (!rs) return false;
  const auto error = [] { return der::bad("brainpoolP512r1 key or signature"); };
  std::optional<Curve> curve = Curve::brainpool_p512r1();
  if (!curve) return error();
  if (point.size() != 1 + 2 * kBytes || point[0] != 0x04 || rs->size() != 2 * kBytes) return error();
  const Int x = *big(point.subspan(1, kBytes));
  const Int y = *big(point.subspan(1 + kBytes));
  if (!curve->field.is_reduced(x) || !curve->field.is_reduced(y) || !curve->on_curve(x, y)) return error();

  const Int r = *big(ByteView(*rs).first(kBytes));
  const Int s = *big(ByteView(*rs).subspan(kBytes));
  const Int& n = curve->n;
  if (r.is_zero() || s.is_zero()) return false;
  if (BN_cmp(r.get(), n.get()) >= 0 || BN_cmp(s.get(), n.get()) >= 0) return false;

  const bn::Ctx ctx = bn::context();
  const Int e = reduce(*big(digest.first(std::min(digest.size(), kBytes))), n, ctx.get());
  const auto w = inverse(s, n);
  if (!w) return error();
  const Int u1 = mul_mod(e, *w, n, ctx.get());
  const Int u2 = mul_mod(r, *w, n, ctx.get());
  const Point sum = curve->add(curve->mul(u1, curve->g), curve->mul(u2, Affine{x, y}));
  if (!sum) return false;
  return reduce(sum->x, n, ctx.get()) == r;
}

}  // namespace tavrel::sign::ec512
