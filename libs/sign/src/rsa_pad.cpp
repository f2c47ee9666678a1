// RSA verification steps. The public operation is ours on libcrypto's big
// integers, so that what is tolerated (and noted) is exactly what we choose,
// never what a library's RSA verification happens to accept.
#include "sign/rsa_pad.h"

#include <fmt/format.h>

#include <algorithm>
#include <compare>

#include "libcrypto.h"
#include "sign/der.h"

namespace tavrel::sign::rsa_pad {

namespace {

// Both limits bound the cost of the modular exponentiation, which grows with the modulus and the
// exponent.
constexpr std::size_t kMaxModulusBits = 8192;
constexpr std::uint64_t kMaxExponent = (std::uint64_t{1} << 33) - 1;

// Zero becomes an empty view, however many zero bytes it had; the helpers below rely on that.
ByteView without_leading_zeros(ByteView v) {
  while (!v.empty() && v.front() == 0) v = v.subspan(1);
  return v;
}

// Significant bits of a big-endian number.
std::size_t bit_length(ByteView v) {
  v = without_leading_zeros(v);
  if (v.empty()) return 0;
  // The bytes after the first count in full, then the loop adds the first byte's own bits: 01 00
  // 01 gives 16 + 1 = 17.
  std::size_t bits = 8 * (v.size() - 1);
  for (std::uint8_t top = v.front(); top != 0; top >>= 1) ++bits;
  return bits;
}

// The order of two big-endian numbers by value.
std::strong_ordering compare(ByteView a, ByteView b) {
  a = without_leading_zeros(a);
  b = without_leading_zeros(b);
  // With leading zeros gone, the longer number is the larger one; byte order decides only between
  // equal lengths.
  if (a.size() != b.size()) return a.size() <=> b.size();
  return std::lexicographical_compare_three_way(a.begin(), a.end(), b.begin(), b.end());
}

// An empty number is zero and so even, which makes encoded_message refuse an empty modulus or
// exponent.
bool is_even(ByteView v) { return v.empty() || (v.back() & 1) == 0; }

std::unexpected<SignError> bad_key(std::string_view reason) { return der::bad(fmt::format("RSA key: {}", reason)); }

}  // namespace

// The hash algorithm can be written with NULL parameters or with none, and the two differ in
// bytes; `with_null` selects the form to build.
Bytes digest_info(keys::DigestAlg alg, ByteView digest, bool with_null) {
  const Bytes null = der::null();
  return der::seq({der::algorithm(alg.oid(), with_null ? std::optional<ByteView>(null) : std::nullopt),
                   der::tlv(der::kOctetString, digest)});
}

// An error means the key is unusable, nullopt that the signature cannot belong to this key, and
// bytes are the recovered message, its padding still unchecked.
SignResult<std::optional<Bytes>> encoded_message(ByteView modulus, ByteView exponent, ByteView signature) {
  if (bit_length(modulus) > kMaxModulusBits) return bad_key("modulus too large");
  if (compare(modulus, exponent) != std::strong_ordering::greater || is_even(modulus))
    return bad_key("invalid modulus");
  if (is_even(exponent)) return bad_key("invalid exponent");
  // The modulus is longer than the exponent, so both are small now.
  const ByteView e = without_leading_zeros(exponent);
  std::uint64_t e_value = 0;
  // Eight bytes fill e_value exactly. A longer exponent leaves it at 0, so both tests below also
  // look at the size; otherwise it would be reported as too small.
  if (e.size() <= 8)
    for (const std::uint8_t b : e) e_value = e_value << 8 | b;
  if (e.size() <= 8 && e_value < 2) return bad_key("public exponent too small");
  if (e.size() > 8 || e_value > kMaxExponent) return bad_key("public exponent too large");

  // Exactly the modulus's length, as openssl and pdfsig want it: zero bytes
  // added in front or dropped would let one signature stand in many
  // encodings.
  if (signature.size() != without_leading_zeros(modulus).size()) return std::nullopt;
  const ByteView s = without_leading_zeros(signature);
  if (s.empty()) return std::nullopt;
  // s and s + n give the same power modulo n, so only the value below n is accepted.
  if (compare(s, modulus) != std::strong_ordering::less) return std::nullopt;

  // s^e mod n: the time depends on the public exponent only.
  const bn::Ctx ctx = bn::context();
  const bn::Num n = bn::from_bytes(modulus);
  const bn::Num base = bn::from_bytes(s);
  const bn::Num power = bn::from_bytes(e);
  const bn::Num m = bn::zero();
  if (BN_mod_exp(m.get(), base.get(), power.get(), n.get(), ctx.get()) != 1) throw std::bad_alloc();
  // As long as the modulus was passed in, including any leading zeros it had.
  return bn::to_bytes(m.get(), modulus.size());
}

// Hashes the seed with a big-endian counter and joins the blocks. With SHA-256 and length 223,
// seven blocks give 224 bytes and the last one is cut off.
Bytes mgf1(keys::DigestAlg alg, ByteView seed, std::size_t length) {
  Bytes out;
  out.reserve(length + alg.size());
  for (std::uint32_t counter = 0; out.size() < length; ++counter) {
    const std::uint8_t c[4] = {static_cast<std::uint8_t>(counter >> 24), static_cast<std::uint8_t>(counter >> 16),
                               static_cast<std::uint8_t>(counter >> 8), static_cast<std::uint8_t>(counter)};
    const Bytes block = alg.digest({seed, ByteView(c)});
    out.insert(out.end(), block.begin(), block.end());
  }
  out.resize(length);
  return out;
}

bool pss_verify(ByteView em, ByteView modulus, keys::DigestAlg digest_alg, ByteView digest, keys::DigestAlg mgf_digest,
                std::uint64_t salt_len) {
  if (modulus.empty()) return false;
  std::size_t leading_zero_bits = 0;
  // The bound of 8 ends the loop when the first byte is zero.
  for (std::uint8_t top = modulus.front(); leading_zero_bits < 8 && (top & 0x80) == 0; top <<= 1) ++leading_zero_bits;
  const std::size_t mod_bits = 8 * modulus.size() - leading_zero_bits;
  if (mod_bits == 0) return false;
  // The encoded message is one bit shorter than the modulus. 2048 bits give em_bits 2047 and
  // em_len 256; 2049 bits give 2048 and again 256, so one of the 257 bytes is dropped and must be
  // zero.
  const std::size_t em_bits = mod_bits - 1;
  const std::size_t em_len = (em_bits + 7) / 8;
  if (em_len > em.size()) return false;
  const ByteView dropped = em.first(em.size() - em_len);
  if (std::any_of(dropped.begin(), dropped.end(), [](std::uint8_t b) { return b != 0; })) return false;
  em = em.subspan(em.size() - em_len);

  const std::size_t h_len = digest_alg.size();
  // The layout is masked data, hash, 0xBC. The minimum length leaves at least one byte of masked
  // data, so front() below is valid.
  if (digest.size() != h_len || em_len < h_len + 2 || em.back() != 0xBC) return false;
  const ByteView masked_db = em.first(em_len - h_len - 1);
  const ByteView h = em.subspan(em_len - h_len - 1, h_len);
  const std::size_t z = 8 * em_len - em_bits;
  // The low byte masks the z unused top bits: z = 1 gives 0x7F80 and so 0x80, z = 0 gives 0.
  const auto top_mask = static_cast<std::uint8_t>(0xFF00 >> z);
  if ((masked_db.front() & top_mask) != 0) return false;

  Bytes db = mgf1(mgf_digest, h, masked_db.size());
  for (std::size_t i = 0; i < db.size(); ++i) db[i] ^= masked_db[i];
  // The mask also fills the unused top bits, which must be cleared before the search for the first
  // non-zero byte.
  db.front() &= static_cast<std::uint8_t>(~top_mask);
  // The data is zeros, 01, then the salt. For 2048 bits, SHA-256 and a 32-byte salt these are 190
  // + 1 + 32 = 223 bytes.
  const auto one = std::find_if(db.begin(), db.end(), [](std::uint8_t b) { return b != 0; });
  if (one == db.end() || *one != 0x01) return false;
  const ByteView salt(&*one + 1, static_cast<std::size_t>(db.end() - one - 1));
  if (salt.size() != salt_len) return false;

  static constexpr std::uint8_t kZeros[8] = {};
  // The message digest enters only here: eight zero bytes, digest and recovered salt must hash to
  // the value in the signature.
  const Bytes h2 = digest_alg.digest({ByteView(kZeros), digest, salt});
  return std::equal(h2.begin(), h2.end(), h.begin(), h.end());
}

}  // namespace tavrel::sign::rsa_pad
