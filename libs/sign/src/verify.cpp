// Signature verification, dispatched on the key: RSA here (PKCS #1 v1.5 and
// PSS, strictly), the curves and Ed25519 in their own files.
#include <algorithm>

#include "ec512.h"
#include "sign/rsa_pad.h"
#include "verify.h"

namespace tavrel::sign::keys {

namespace {

// EMSA-PKCS1-v1_5, compared byte for byte with the one encoding of the
// DigestInfo: with its NULL parameter. A DigestInfo without it, which some
// older signers wrote, does not verify, as openssl and pdfsig refuse it.
SignResult<bool> verify_pkcs1(const PublicKey::Rsa& key, DigestAlg alg, ByteView digest, ByteView signature) {
  auto em = rsa_pad::encoded_message(key.modulus, key.exponent, signature);
  if (!em) return std::unexpected(std::move(em.error()));
  if (!*em) return false;
  const Bytes& m = **em;
  const Bytes t = rsa_pad::digest_info(alg, digest, true);
  if (m.size() < t.size() + 11) return false;
  const std::size_t padding = m.size() - t.size() - 3;
  return m[0] == 0x00 && m[1] == 0x01 &&
         std::all_of(m.begin() + 2, m.begin() + 2 + static_cast<std::ptrdiff_t>(padding),
                     [](std::uint8_t b) { return b == 0xFF; }) &&
         m[2 + padding] == 0x00 && std::equal(t.begin(), t.end(), m.begin() + 3 + static_cast<std::ptrdiff_t>(padding));
}

SignResult<bool> verify_pss(const PublicKey::Rsa& key, const Scheme::RsaPss& pss, DigestAlg alg, ByteView digest,
                            ByteView signature) {
  auto em = rsa_pad::encoded_message(key.modulus, key.exponent, signature);
  if (!em) return std::unexpected(std::move(em.error()));
  if (!*em) return false;
  return rsa_pad::pss_verify(**em, key.modulus, alg, digest, pss.mgf_digest, pss.salt_len);
}

}  // namespace

SignResult<bool> PublicKey::verify_noting(const Scheme& scheme, DigestAlg digest_alg, ByteView digest,
                                          ByteView signature, Notes& notes) const {
  if (const auto* rsa = get<Rsa>()) {
    if (scheme.get<Scheme::RsaPkcs1v15>()) return verify_pkcs1(*rsa, digest_alg, digest, signature);
    if (const auto* pss = scheme.get<Scheme::RsaPss>()) return verify_pss(*rsa, *pss, digest_alg, digest, signature);
    return false;
  }
  if (get<Ed25519>()) return std::unexpected(SignError::not_supported("Ed25519 signs the message, not a digest"));
  if (const auto* unsupported = get<Unsupported>()) return std::unexpected(SignError::not_supported(unsupported->what));
  if (!scheme.get<Scheme::Ecdsa>()) return false;
  if (const auto* key = get<BrainpoolP512r1>()) return ec512::verify(key->point, digest, signature, notes);
  // The other five curves are variants 1 to 5, rows 0 to 4 of the curve table.
  return verify_ecdsa(key_.index() - 1, key_bits(), digest, signature, notes);
}

SignResult<bool> PublicKey::verify_message(const Scheme& scheme, ByteView message, ByteView signature) const {
  if (const auto* unsupported = get<Unsupported>()) return std::unexpected(SignError::not_supported(unsupported->what));
  const auto* key = get<Ed25519>();
  if (!key || !scheme.get<Scheme::Ed25519>()) return false;
  return verify_ed25519(key->key, message, signature);
}

}  // namespace tavrel::sign::keys
